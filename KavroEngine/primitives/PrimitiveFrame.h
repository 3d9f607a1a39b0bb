// The frame of every primitive class (points, lines, faces, solids, grids, sweeps, meshes).
//
// A class derives from TPrimitive<IClass, IIDList_Class> and supplies:
//   DescribeClassSections  its object-stream sections in writing order (Records.h); the table
//                          drives writing, reading and the order of the not-found warnings
//   RegisterProperties     the render base's registration, then its properties in index order
//   UpdateDrawData         the render base's step, then its cached draw data (no OpenGL call)
//   ExportVertices         the vertices AddToVertexBuffer appends, from that cache
//   HasSurface             false for the classes that have no triangle list
// The creator constructs the members, sets the default name, calls RegisterProperties and then
// stores its defaults straight into the properties.
#pragma once

#include "EngineObject.h"
#include "FaceSettings.h"
#include "Records.h"

#include <KavroEngine/KavroPrimitives.h>

namespace kavro {

// What one read of an object tells its sections beyond their own payload.
struct ReadScope
{
    int64_t objectBytes = -1;   // bytes of the object's data present in the stream; -1 unknown
    IStrings *messages = nullptr;
};

// Bytes of an object's data of size bytes at the stream's position that the stream holds; size
// itself when the stream cannot tell (a decompressing stream), so every count stays bounded.
int64_t PresentObjectBytes(IStdStream *stream, LONG size);

// A count of records of recordBytes each, read from an object's data, is believed only when that
// many records fit the object's bytes; otherwise a warning naming the section goes to the
// messages and the caller keeps its count.
bool AcceptStoredCount(ObjectCore &object, const ReadScope &scope, uint32_t count, uint32_t recordBytes,
                       const char *sectionName, uint32_t keptCount);
// The same for a count whose records take storedBytes in all.
bool AcceptStoredBytes(ObjectCore &object, const ReadScope &scope, uint32_t count, uint64_t storedBytes,
                       const char *sectionName, uint32_t keptCount);

} // namespace kavro

template <class I, const IID *IIDList>
class TPrimitive : public TRenderObject<I, IIDList>
{
    using Base = TRenderObject<I, IIDList>;

public:
    // ---- Object stream -----------------------------------------------------------------------

    virtual void DescribeClassSections(kavro::SectionTable &table) = 0;
    // Payloads of the sections marked Custom.
    virtual void WriteCustomSection(int64_t, kavro::PayloadWriter &) {}
    virtual void ReadCustomSection(int64_t, kavro::PayloadReader &) {}

    void DescribeSections(kavro::SectionList &sections) override
    {
        Base::DescribeSections(sections);
        kavro::SectionTable table;
        DescribeClassSections(table);
        for (uint32_t i = 0; i < table.GetCount(); ++i)
            sections.Add(table.At(i).GetId(), table.At(i).GetName());
    }

    void ReadSection(int64_t id, kavro::PayloadReader &payload) override
    {
        kavro::SectionTable table;
        DescribeClassSections(table);
        const kavro::SectionDef *section = table.Find(id);
        if (!section)
            Base::ReadSection(id, payload);
        else if (section->IsCustom())
            ReadCustomSection(id, payload);
        else
            kavro::ReadRecords(*section, payload);
    }

    void WriteSections(kavro::SectionWriter &writer) override
    {
        Base::WriteSections(writer);
        kavro::SectionTable table;
        DescribeClassSections(table);
        for (uint32_t i = 0; i < table.GetCount(); ++i) {
            const kavro::SectionDef &section = table.At(i);
            writer.Section(section.GetId(), [&](kavro::PayloadWriter &w) {
                if (section.IsCustom())
                    WriteCustomSection(section.GetId(), w);
                else
                    kavro::WriteRecords(section, w);
            });
        }
    }

    // Both ways into the reader note how many bytes the object's data really has.
    STDMETHODIMP ReadFromStream(IStdStream *stream, LONG size, IStrings *messages) override
    {
        ScopedRead scope(*this, stream, size, messages);
        return Base::ReadFromStream(stream, size, messages);
    }
    HRESULT LoadForCopy(IStdStream *stream, LONG size) override
    {
        ScopedRead scope(*this, stream, size, NULL);
        return Base::LoadForCopy(stream, size);
    }

    // ---- Vertex buffers ----------------------------------------------------------------------

    STDMETHODIMP AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) override
    {
        if (!sink)
            return E_POINTER;
        if (mode > VERTEXBUFFER_TRIANGLES)
            return E_INVALIDARG;
        if (mode == VERTEXBUFFER_TRIANGLES && !HasSurface())
            return E_NOTIMPL;
        if (clear)
            sink->Clear();
        if (this->IsChanged())
            this->UpdateDrawData();
        ExportVertices(mode, sink);
        return S_OK;
    }

    // Draws nothing: the class's drawing takes this slot.
    STDMETHODIMP Render() override { return S_OK; }

protected:
    virtual bool HasSurface() const { return true; }
    // Appends the cached draw vertices of the mode (0 vertices, 1 triangles).
    virtual void ExportVertices(UINT mode, IVertexBuffer *sink) = 0;

    template <class P>
    void RegisterAll(P *properties, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            this->RegisterProperty(properties[i]);
    }
    template <class P, size_t N>
    void RegisterAll(P (&properties)[N])
    {
        RegisterAll(properties, static_cast<uint32_t>(N));
    }
    template <class P, uint32_t G>
    void RegisterAll(std_vector<P, G> &list)
    {
        RegisterAll(list.GetData(), list.GetCount());
    }

    // The model that packed indices of this object start from.
    kavro::ObjectCore *IndexHolder() { return kavro::PackedIndexHolder(this); }

    // Reads a vertex-count record. True with link and count when count records of recordBytes
    // fit the object's data; false (after a warning) when the record is short or the count is
    // damaged, and the caller keeps what it has.
    bool ReadStoredCount(kavro::PayloadReader &payload, uint32_t recordBytes, const char *sectionName,
                         uint32_t keptCount, int32_t &link, DWORD &count)
    {
        if (!kavro::ReadDWORDRecord(payload, link, count))
            return false;
        return kavro::AcceptStoredCount(*this, m_ReadScope, count, recordBytes, sectionName, keptCount);
    }

    // A count read from a section of its own, believed only when count records of recordBytes
    // fit the object's data (see AcceptStoredCount).
    bool AcceptCount(uint32_t count, uint32_t recordBytes, const char *sectionName, uint32_t keptCount)
    {
        return kavro::AcceptStoredCount(*this, m_ReadScope, count, recordBytes, sectionName, keptCount);
    }

    // Where the read in progress puts its warnings (NULL outside a read or without a list).
    IStrings *ReadMessages() const { return m_ReadScope.messages; }

private:
    class ScopedRead
    {
    public:
        ScopedRead(TPrimitive &object, IStdStream *stream, LONG size, IStrings *messages)
            : m_Object(object), m_Saved(object.m_ReadScope)
        {
            object.m_ReadScope.objectBytes = stream ? kavro::PresentObjectBytes(stream, size) : -1;
            object.m_ReadScope.messages = messages;
        }
        ~ScopedRead() { m_Object.m_ReadScope = m_Saved; }

    private:
        TPrimitive &m_Object;
        kavro::ReadScope m_Saved;
    };

    kavro::ReadScope m_ReadScope;
};

// ---- Vertex lists of variable length ------------------------------------------------------------

// The vertex-count property of the classes whose vertex list follows a count: setting its value
// stores it, marks the owner changed and then resizes the owner's list (C::SetVertexCount).
// Linking it resizes nothing. The growable arrays take the counts 0xFFFFFFFE and 0xFFFFFFFF as
// commands of their own, so those are refused with E_INVALIDARG and change nothing.
template <class C>
class TDWORDPropertyVXC : public CDWORDProperty
{
public:
    STDMETHODIMP SetValue(DWORD value) override
    {
        if (value >= KV_SHRINK)
            return E_INVALIDARG;
        HRESULT hr = CDWORDProperty::SetValue(value);
        if (kavro::ObjectCore *owner = GetOwner())
            static_cast<C *>(owner)->SetVertexCount(value);
        return hr;
    }
};

namespace kavro {

// Position x, y, z each in [0, 1] and a colour, from four draws of the random source in that
// order; u and v (where the type has them) 0. The link index stays as it was.
template <class P>
void RandomizeVertex(P &vertex)
{
    typename P::Value value = vertex.OwnValue();
    value.x = RandomUnit();
    value.y = RandomUnit();
    value.z = RandomUnit();
    if constexpr (P::Traits::hasUV) {
        value.u = 0.0;
        value.v = 0.0;
    }
    value.color = Random32();
    vertex.AssignValue(value);
}

// Resizes a vertex list to count and gives the vertices from the old count on random values.
// Storage grows to exactly the count and is kept when the count falls, so vertices taken back
// from it keep their link indices.
template <class P>
void ResizeRandomVertexList(std_vector<P, 1> &list, uint32_t count)
{
    uint32_t old = list.GetCount();
    list.SetSize(count);
    for (uint32_t i = old; i < count; ++i)
        RandomizeVertex(list[i]);
}

// Vertices a list draws: the smaller of the count property's effective and own values (a link
// can lower the count, never raise it past the list).
inline uint32_t DrawnCount(CDWORDProperty &count, uint32_t listCount)
{
    uint32_t n = count.GetEffectiveValue();
    if (n > count.OwnValue())
        n = count.OwnValue();
    return n < listCount ? n : listCount;
}

} // namespace kavro
