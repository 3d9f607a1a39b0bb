/*
 * Implements CVertex, a single coloured point. It registers the class, defaults the point to the
 * origin with a fixed colour and hands out its properties. On rebuild it copies the point into the
 * draw data, and the export writes that point to the sink as one VERTEX3DC.
 */
#include "Vertex.h"

#include "ClassRegistry.h"

using namespace kavro;

KAVRO_REGISTER_CLASS(CVertex, TC_VERTEX, RenderObject, &IID_IVertex, NULL, true, true);

// Properties are registered before their defaults are assigned.
CVertex::CVertex()
{
    SetNameText(L"Vertex");
    RegisterProperties();
    m_Vertex.AssignValue(VERTEX3DC(0.0, 0.0, 0.0, 0xFFFF7F3F));
    m_Settings.SetDefaults(1);
}

STDMETHODIMP CVertex::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Settings.AlphaBlend[0], out);
}

STDMETHODIMP CVertex::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Settings.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CVertex::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Settings.RenderState[0], out);
}

STDMETHODIMP CVertex::GetVertex(IVERTEX3DCProperty **out)
{
    return HandOut(m_Vertex, out);
}

void CVertex::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Settings.AlphaBlend[0]);
    RegisterProperty(m_Settings.AlphaFunction[0]);
    RegisterProperty(m_Settings.AlphaEnable[0]);
    RegisterProperty(m_Settings.AlphaReference[0]);
    RegisterProperty(m_Settings.RenderState[0]);
    RegisterProperty(m_Vertex);
    UpdateLinkedFlag();
}

// The ids 0 to 3 are each used once, and they do not follow the registration order.
void CVertex::DescribeClassSections(SectionTable &table)
{
    table.Add(2, "SN_VERTEX_ALPHABLEND").Records(m_Settings.AlphaBlend);
    m_Settings.AlphaFuncSection(table.Add(3, "SN_VERTEX_ALPHAFUNC"));
    table.Add(0, "SN_VERTEX_RENDERSTATE").Records(m_Settings.RenderState);
    table.Add(1, "SN_VERTEX_VERTEX").Records(m_Vertex);
}

void CVertex::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_Settings.Cache(0, m_Draw.settings);
    m_Draw.vertex = m_Vertex.GetFloatSafeValue();
}

// The mode is ignored, so every mode adds the same single vertex. That vertex is the one from the
// last UpdateDrawData, or the all-zero initial value if no rebuild has run.
void CVertex::ExportVertices(UINT, IVertexBuffer *sink)
{
    sink->AddVertex(&m_Draw.vertex, VERTEXFORMAT_VERTEX3DC);
}
