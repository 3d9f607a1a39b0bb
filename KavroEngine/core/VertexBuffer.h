// CPU-side vertex buffers: the sink into which objects export their geometry. A buffer holds
// vertices of one format and converts from and to the other formats on the way in and out.
#pragma once

#include "Unknown.h"
#include "Vector.h"

#include <KavroEngine/KavroInterfaces.h>

class CKavroEngineFactory;

inline constexpr IID IIDList_VertexBuffer[] = {IID_IVertexBuffer, IID_IUnknownEntry};

namespace kavro {

// Converts one vertex record between formats 0..3: the same format is copied whole; otherwise
// the target is cleared, then x, y, z, the colour (both coloured) and u, v (both textured) copied.
void ConvertVertex(const void *source, int sourceFormat, void *target, int targetFormat);
bool IsVertexFormat(int format);

} // namespace kavro

// What the factory needs of every buffer, whatever its format.
class CVertexBufferBase : public TUnknown<IVertexBuffer, IIDList_VertexBuffer>
{
public:
    explicit CVertexBufferBase(CKavroEngineFactory *factory) : m_pFactory(factory) {}
    ~CVertexBufferBase() override;
    virtual void CompactVertices() = 0;
    virtual uint32_t GetVertexCount() const = 0;

protected:
    CKavroEngineFactory *m_pFactory;
};

template <class T, int Format>
class TVertexBuffer : public CVertexBufferBase
{
public:
    explicit TVertexBuffer(CKavroEngineFactory *factory) : CVertexBufferBase(factory) {}
    ~TVertexBuffer() override { m_Vertices.Free(); }

    STDMETHODIMP GetFormat(int *out) override
    {
        if (!out)
            return E_POINTER;
        *out = Format;
        return S_OK;
    }
    STDMETHODIMP GetVertex(UINT index, void *out, int format) override
    {
        if (!out)
            return E_POINTER;
        if (index >= m_Vertices.GetCount() || !kavro::IsVertexFormat(format))
            return E_INVALIDARG;
        kavro::ConvertVertex(&m_Vertices[index], Format, out, format);
        return S_OK;
    }
    STDMETHODIMP AddVertex(const void *vertex, int format) override
    {
        if (!vertex)
            return E_POINTER;
        if (!kavro::IsVertexFormat(format))
            return E_INVALIDARG;
        T converted;
        kavro::ConvertVertex(vertex, format, &converted, Format);
        m_Vertices.Append(converted);
        return S_OK;
    }
    STDMETHODIMP RemoveVertex(UINT index) override
    {
        if (index >= m_Vertices.GetCount())
            return E_INVALIDARG;
        m_Vertices.RemoveAt(index);
        return S_OK;
    }
    STDMETHODIMP GetCount(UINT *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_Vertices.GetCount();
        return S_OK;
    }
    STDMETHODIMP Clear() override
    {
        m_Vertices.SetSize(0);
        return S_OK;
    }

    void CompactVertices() override { m_Vertices.Compact(); }
    uint32_t GetVertexCount() const override { return m_Vertices.GetCount(); }

private:
    std_vector<T, 2> m_Vertices;
};

// A new buffer of format 0..3 with reference count 0, or NULL for another format.
CVertexBufferBase *NewVertexBuffer(CKavroEngineFactory *factory, UINT format);
