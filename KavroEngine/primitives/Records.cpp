/*
 * Holds the record codec for alpha references, the filling of section tables, and the loops that
 * move records between properties and a payload. SectionTable::Add hands out a SectionDef, and
 * chained Records or AlphaReferences calls fill it through Block. WriteRecords and ReadRecords
 * then walk those blocks in order. They encode or decode one fixed-size record per property
 * through a stack buffer.
 */
#include "Records.h"

namespace kavro {

namespace {

// Writes the link, then the reference times 257 in 32-bit arithmetic, 8 bytes each; a reference of
// 255 is stored as 65535, and the two fields make the 16 bytes the codec declares.
void EncodeAlphaReference(const void *property, uint8_t *out)
{
    const CDWORDProperty &p = *static_cast<const CDWORDProperty *>(property);
    record::PutInt64(out, p.Link());
    uint32_t stored = static_cast<uint32_t>(p.OwnValue()) * 257u;
    record::PutInt64(out, static_cast<int64_t>(stored));
}

void DecodeAlphaReference(void *property, const uint8_t *in)
{
    CDWORDProperty &p = *static_cast<CDWORDProperty *>(property);
    int32_t link = static_cast<int32_t>(record::GetLow32(in));
    uint32_t stored = record::GetLow32(in);
    // The division truncates, so a stored 65535 gives 255 back while a stored 300 gives 1.
    p.Assign(link, stored / 257u);
}

} // namespace

const RecordCodec &AlphaReferenceCodec()
{
    static const RecordCodec codec = {16, &EncodeAlphaReference, &DecodeAlphaReference};
    return codec;
}

SectionDef &SectionDef::Block(const RecordCodec &codec, void *first, uint32_t count, uint32_t stride)
{
    // A fourth block is reported and dropped; the section keeps its first three.
    if (m_nBlocks == kMaxBlocks) {
        ShowMessage("Section %s has more than %u blocks of records.", m_pName, kMaxBlocks);
        return *this;
    }
    m_Blocks[m_nBlocks++] = RecordBlock{&codec, static_cast<uint8_t *>(first), count, stride};
    return *this;
}

uint32_t SectionDef::GetRecordBytes() const
{
    // Stride only spaces the properties in memory, so the payload size is record size times count
    // for each block.
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < m_nBlocks; ++i)
        bytes += m_Blocks[i].codec->size * m_Blocks[i].count;
    return bytes;
}

SectionDef &SectionTable::Add(int64_t id, const char *name)
{
    SectionDef *section = &m_Overflow;
    // Once all kCapacity entries are used, the section is written into the shared overflow slot.
    // That slot is reset and returned so chained calls still work, but At, GetCount and Find never
    // see it.
    if (m_nCount < kCapacity)
        section = &m_Sections[m_nCount++];
    else
        ShowMessage("Section table full at %s.", name);
    section->Reset(id, name);
    return *section;
}

const SectionDef *SectionTable::Find(int64_t id) const
{
    for (uint32_t i = 0; i < m_nCount; ++i)
        if (m_Sections[i].GetId() == id)
            return &m_Sections[i];
    return nullptr;
}

void WriteRecords(const SectionDef &section, PayloadWriter &writer)
{
    // 56 bytes hold the largest record: an 8-byte link, then x, y, z (24), a colour (8) and u, v
    // (16).
    uint8_t bytes[kMaxRecordBytes];
    for (uint32_t b = 0; b < section.GetBlockCount(); ++b) {
        const RecordBlock &block = section.GetBlock(b);
        for (uint32_t i = 0; i < block.count; ++i) {
            block.codec->encode(block.first + static_cast<size_t>(i) * block.stride, bytes);
            writer.PutBytes(bytes, block.codec->size);
        }
    }
}

void ReadRecords(const SectionDef &section, PayloadReader &payload)
{
    uint8_t bytes[kMaxRecordBytes];
    for (uint32_t b = 0; b < section.GetBlockCount(); ++b) {
        const RecordBlock &block = section.GetBlock(b);
        for (uint32_t i = 0; i < block.count; ++i) {
            if (!payload.GetBytes(bytes, block.codec->size))
                break;
            block.codec->decode(block.first + static_cast<size_t>(i) * block.stride, bytes);
        }
    }
}

bool ReadDWORDRecord(PayloadReader &payload, int32_t &link, DWORD &value)
{
    uint8_t bytes[16];
    if (!payload.GetBytes(bytes, sizeof(bytes)))
        return false;
    const uint8_t *in = bytes;
    link = static_cast<int32_t>(record::GetLow32(in));
    value = record::GetLow32(in);
    return true;
}

} // namespace kavro
