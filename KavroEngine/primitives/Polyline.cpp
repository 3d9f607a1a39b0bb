/*
 * Defines a polyline primitive: an open chain of coloured vertices whose list follows its count
 * property, with alpha and render settings held in m_Settings. ReadSection reads the count section
 * itself, so the list is resized before the vertices section fills it. UpdateDrawData caches
 * float-safe copies and their draw-format vertices for the OpenGL buffer, and ExportVertices hands
 * the copies to a vertex buffer.
 */
#include "Polyline.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"

using namespace kavro;

KAVRO_REGISTER_CLASS(CPolyline, TC_POLYLINE, RenderObject, &IID_IPolyline, NULL, true, true);

CPolyline::CPolyline()
{
    SetNameText(L"Polyline");
    RegisterProperties();
    // Set after registration; when it has an owner, the property's SetValue resizes the list to
    // four random vertices.
    m_VertexCount.SetValue(4);
    m_Settings.SetDefaults(2);
    m_Draw.drawVertices.SetOwner(static_cast<IPolyline *>(this));
}

STDMETHODIMP CPolyline::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Settings.AlphaBlend[0], out);
}

STDMETHODIMP CPolyline::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Settings.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CPolyline::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Settings.RenderState[0], out);
}

STDMETHODIMP CPolyline::GetVertex(DWORD index, IVERTEX3DCProperty **out)
{
    return HandOutAt(m_Vertices.GetData(), m_Vertices.GetCount(), index, out);
}

STDMETHODIMP CPolyline::GetVertexCount(IDWORDProperty **out)
{
    return HandOut(m_VertexCount, out);
}

void CPolyline::SetVertexCount(DWORD count)
{
    // Same bound as the count property, because the two largest counts are growable-array
    // commands.
    if (count >= KV_SHRINK)
        return;
    ResizeRandomVertexList(m_Vertices, count);
    RegisterProperties();
}

void CPolyline::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Settings.AlphaBlend[0]);
    // Enable comes before function here, the reverse of the polygon, so the property indices
    // differ between the two classes.
    RegisterProperty(m_Settings.AlphaEnable[0]);
    RegisterProperty(m_Settings.AlphaFunction[0]);
    RegisterProperty(m_Settings.AlphaReference[0]);
    RegisterProperty(m_Settings.RenderState[0]);
    RegisterProperty(m_VertexCount);
    RegisterProperty(VertexShaderProperty());
    RegisterAll(m_Vertices);
    UpdateLinkedFlag();
}

void CPolyline::DescribeClassSections(SectionTable &table)
{
    table.Add(3, "SN_POLYLINE_ALPHABLEND").Records(m_Settings.AlphaBlend);
    m_Settings.AlphaFuncSection(table.Add(4, "SN_POLYLINE_ALPHAFUNC"));
    table.Add(0, "SN_POLYLINE_RENDERSTATE").Records(m_Settings.RenderState);
    table.Add(kVertexCountSection, "SN_POLYLINE_VERTEXCOUNT").Records(m_VertexCount);
    table.Add(2, "SN_POLYLINE_VERTICES").Records(m_Vertices);
}

// The count resizes the list at once, so vertices read later fill a list of that length.
void CPolyline::ReadSection(int64_t id, PayloadReader &payload)
{
    if (id != kVertexCountSection) {
        Base::ReadSection(id, payload);
        return;
    }
    int32_t link;
    DWORD count;
    // On a short record, or a count whose records would overflow the object's data, the list keeps
    // its length and the count is not assigned.
    if (!ReadStoredCount(payload, CodecOf<CVERTEX3DCProperty>().size, "SN_POLYLINE_VERTEXCOUNT",
                         m_Vertices.GetCount(), link, count))
        return;
    m_VertexCount.Assign(link, count);
    SetVertexCount(count);
}

void CPolyline::CompactArrays()
{
    Base::CompactArrays();
    m_Vertices.Compact();
    m_Draw.vertices.Compact();
    // Compacting may reallocate the vertex list, so the properties are registered again.
    RegisterProperties();
}

uint32_t CPolyline::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Vertices.GetAllocatedBytes() + m_Draw.vertices.GetAllocatedBytes();
}

void CPolyline::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_Settings.Cache(0, m_Draw.settings);
    uint32_t n = DrawnCount(m_VertexCount, m_Vertices.GetCount());
    m_Draw.vertices.SetSize(n);
    std_vector<VERTEX3FC, 1> &out = m_Draw.drawVertices.Vertices();
    // The GL buffer and the float-safe copy are both sized to n, so index i refers to the same
    // vertex in each.
    out.SetSize(n);
    for (uint32_t i = 0; i < n; ++i) {
        m_Draw.vertices[i] = m_Vertices[i].GetFloatSafeValue();
        out[i] = DrawVertex(m_Draw.vertices[i]);
    }
}

// The mode is ignored: HasSurface is false, so AddToVertexBuffer answers the triangle mode with
// E_NOTIMPL before reaching this method.
void CPolyline::ExportVertices(UINT, IVertexBuffer *sink)
{
    for (const VERTEX3DC &vertex : m_Draw.vertices)
        sink->AddVertex(&vertex, VERTEXFORMAT_VERTEX3DC);
}
