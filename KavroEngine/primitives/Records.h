// The stored form of property records and the section tables of the primitive classes.
//
// A record is a SerializedProperty: the link index as int64 (sign-extended), then the value:
// BOOL and INT sign-extended to int64, DWORD zero-extended, doubles as they are, colours as four
// uint16 channels of byte * 257, x, y, z, colour, u, v in that order. Reading takes the low 32
// bits of the integers, makes every double float-safe and divides each colour channel by 257.
//
// A section table lists a class's sections in its writing order. Each section is one to three
// blocks of records; a block is a run of properties of one type, read and written record after
// record. The table drives writing, reading and the order of the not-found warnings.
#pragma once

#include "ObjectStream.h"
#include "Property.h"
#include "Vector.h"

#include <cstdint>
#include <cstring>

namespace kavro {

// Encodes and decodes one record of a property type.
struct RecordCodec
{
    uint32_t size;  // bytes of one record
    void (*encode)(const void *property, uint8_t *out);
    void (*decode)(void *property, const uint8_t *in);
};

constexpr uint32_t kMaxRecordBytes = 56;

namespace record {

inline void PutInt64(uint8_t *&out, int64_t value)
{
    memcpy(out, &value, 8);
    out += 8;
}

inline void PutDouble(uint8_t *&out, double value)
{
    memcpy(out, &value, 8);
    out += 8;
}

inline void PutColor(uint8_t *&out, COLORREF color)
{
    SerializedColor stored = SerializeColor(color);
    uint16_t channels[4] = {stored.red, stored.green, stored.blue, stored.alpha};
    memcpy(out, channels, 8);
    out += 8;
}

inline uint32_t GetLow32(const uint8_t *&in)
{
    int64_t value;
    memcpy(&value, in, 8);
    in += 8;
    return static_cast<uint32_t>(value);
}

inline double GetDouble(const uint8_t *&in)
{
    double value;
    memcpy(&value, in, 8);
    in += 8;
    return FloatSafe(value);
}

inline COLORREF GetColor(const uint8_t *&in)
{
    uint16_t channels[4];
    memcpy(channels, in, 8);
    in += 8;
    return DeserializeColor(SerializedColor{channels[0], channels[1], channels[2], channels[3]});
}

// Adapts a record buffer to the value encoder of the properties.
struct RecordSink
{
    uint8_t *&out;
    void PutInt64(int64_t value) { record::PutInt64(out, value); }
    void PutDouble(double value) { record::PutDouble(out, value); }
    void PutColor(COLORREF color) { record::PutColor(out, color); }
};

template <TYPECODE TC>
void PutValue(uint8_t *&out, const typename PropertyTraits<TC>::Value &value)
{
    RecordSink sink{out};
    kavro::PutValue<TC>(sink, value);
}

template <TYPECODE TC>
void GetValue(const uint8_t *&in, typename PropertyTraits<TC>::Value &value)
{
    using Traits = PropertyTraits<TC>;
    using Value = typename Traits::Value;
    if constexpr (TC == TC_BOOL || TC == TC_INT || TC == TC_DWORD) {
        value = static_cast<Value>(GetLow32(in));
    } else if constexpr (TC == TC_DOUBLE) {
        value = GetDouble(in);
    } else if constexpr (TC == TC_COLORREF) {
        value = GetColor(in);
    } else {
        if constexpr (Traits::hasXYZ) {
            value.x = GetDouble(in);
            value.y = GetDouble(in);
            value.z = GetDouble(in);
        }
        if constexpr (Traits::hasColor)
            value.color = GetColor(in);
        if constexpr (Traits::hasUV) {
            value.u = GetDouble(in);
            value.v = GetDouble(in);
        }
    }
}

template <class P>
void Encode(const void *property, uint8_t *out)
{
    const P &p = *static_cast<const P *>(property);
    PutInt64(out, p.Link());
    PutValue<P::kTypeCode>(out, p.OwnValue());
}

// Stores link and value without a setter: nothing is checked and the owner is not told.
template <class P>
void Decode(void *property, const uint8_t *in)
{
    P &p = *static_cast<P *>(property);
    int32_t link = static_cast<int32_t>(GetLow32(in));
    typename P::Value value = p.OwnValue();
    GetValue<P::kTypeCode>(in, value);
    p.Assign(link, value);
}

} // namespace record

template <class P>
const RecordCodec &CodecOf()
{
    static const RecordCodec codec = {SerializedPropertySize(P::kTypeCode), &record::Encode<P>, &record::Decode<P>};
    return codec;
}

// The alpha-test reference: a DWORD record whose value is stored as reference * 257 (a 32-bit
// product, so references up to 16,711,935 come back) and read back divided by 257.
const RecordCodec &AlphaReferenceCodec();

// ---- Section tables ----------------------------------------------------------------------------

struct RecordBlock
{
    const RecordCodec *codec;
    uint8_t *first;
    uint32_t count;
    uint32_t stride;
};

class SectionDef
{
public:
    static constexpr uint32_t kMaxBlocks = 3;

    template <class P>
    SectionDef &Records(P &property)
    {
        return Records(&property, 1);
    }
    template <class P, size_t N>
    SectionDef &Records(P (&properties)[N])
    {
        return Records(properties, static_cast<uint32_t>(N));
    }
    template <class P>
    SectionDef &Records(P *first, uint32_t count)
    {
        return Block(CodecOf<P>(), first, count, sizeof(P));
    }
    template <class P, uint32_t G>
    SectionDef &Records(std_vector<P, G> &list)
    {
        return Records(list.GetData(), list.GetCount());
    }
    SectionDef &AlphaReferences(CDWORDProperty *first, uint32_t count)
    {
        return Block(AlphaReferenceCodec(), first, count, sizeof(CDWORDProperty));
    }
    // The payload is the object's own (ReadCustomSection, WriteCustomSection).
    SectionDef &Custom()
    {
        m_bCustom = true;
        return *this;
    }

    int64_t GetId() const { return m_Id; }
    const char *GetName() const { return m_pName; }
    bool IsCustom() const { return m_bCustom; }
    uint32_t GetBlockCount() const { return m_nBlocks; }
    const RecordBlock &GetBlock(uint32_t i) const { return m_Blocks[i]; }
    // Payload bytes of the records.
    uint32_t GetRecordBytes() const;

private:
    friend class SectionTable;
    SectionDef &Block(const RecordCodec &codec, void *first, uint32_t count, uint32_t stride);

    void Reset(int64_t id, const char *name)
    {
        m_Id = id;
        m_pName = name;
        m_nBlocks = 0;
        m_bCustom = false;
    }

    int64_t m_Id = 0;
    const char *m_pName = "";
    RecordBlock m_Blocks[kMaxBlocks];   // the first m_nBlocks are set
    uint32_t m_nBlocks = 0;
    bool m_bCustom = false;
};

// The sections of a class in their writing order. Built on the stack whenever it is needed, so
// it always points at the object's current members; building one writes only the entries added.
class SectionTable
{
public:
    static constexpr uint32_t kCapacity = 48;

    SectionDef &Add(int64_t id, const char *name);
    uint32_t GetCount() const { return m_nCount; }
    const SectionDef &At(uint32_t i) const { return m_Sections[i]; }
    const SectionDef *Find(int64_t id) const;

private:
    SectionDef m_Sections[kCapacity];
    SectionDef m_Overflow;
    uint32_t m_nCount = 0;
};

// Writes every record of the section, block after block.
void WriteRecords(const SectionDef &section, PayloadWriter &writer);
// Reads the blocks in order, each record after the other. A record that the payload does not
// hold whole gives the block's beyond-end warning and keeps its value, as do the records after
// it in that block; the next block tries again (so each block is reported on its own).
void ReadRecords(const SectionDef &section, PayloadReader &payload);

// Reads one DWORD record (link and value, low 32 bits) without storing it; false after a
// beyond-end warning.
bool ReadDWORDRecord(PayloadReader &payload, int32_t &link, DWORD &value);

} // namespace kavro
