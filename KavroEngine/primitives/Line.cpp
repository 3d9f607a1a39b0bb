/*
 * CLine registers its class and properties, sets two default end points, and hands out its draw
 * settings and end points through the ILine getters. UpdateDrawData copies both end points into
 * the draw data twice, as float-safe doubles for ExportVertices and converted for the GL buffer.
 */
#include "Line.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"

using namespace kavro;

KAVRO_REGISTER_CLASS(CLine, TC_LINE, RenderObject, &IID_ILine, NULL, true, true);

CLine::CLine()
{
    SetNameText(L"Line");
    RegisterProperties();
    // By default the two ends are opposite corners of a unit cube centred on the origin.
    m_Vertices[0].AssignValue(VERTEX3DC(-0.5, -0.5, -0.5, 0xFFFFAF7F));
    m_Vertices[1].AssignValue(VERTEX3DC(0.5, 0.5, 0.5, 0xFFFF7F3F));
    m_Settings.SetDefaults(2);
    m_Draw.drawVertices.SetOwner(static_cast<ILine *>(this));
}

STDMETHODIMP CLine::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Settings.AlphaBlend[0], out);
}

STDMETHODIMP CLine::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Settings.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CLine::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Settings.RenderState[0], out);
}

STDMETHODIMP CLine::GetVertex(DWORD index, IVERTEX3DCProperty **out)
{
    return HandOutAt(m_Vertices, 2, index, out);
}

void CLine::RegisterProperties()
{
    // The base registers its properties first, so the ones registered here take the indices after
    // the base's.
    Base::RegisterProperties();
    RegisterProperty(m_Settings.AlphaBlend[0]);
    RegisterProperty(m_Settings.AlphaFunction[0]);
    RegisterProperty(m_Settings.AlphaEnable[0]);
    RegisterProperty(m_Settings.AlphaReference[0]);
    RegisterProperty(m_Settings.RenderState[0]);
    RegisterProperty(VertexShaderProperty());
    RegisterAll(m_Vertices);
    // This runs after every property is registered, so the flag reflects the whole set.
    UpdateLinkedFlag();
}

void CLine::DescribeClassSections(SectionTable &table)
{
    // Section ids do not follow registration order: render state is 0, vertices 1, alpha blend 2
    // and alpha function 3.
    table.Add(2, "SN_LINE_ALPHABLEND").Records(m_Settings.AlphaBlend);
    m_Settings.AlphaFuncSection(table.Add(3, "SN_LINE_ALPHAFUNC"));
    table.Add(0, "SN_LINE_RENDERSTATE").Records(m_Settings.RenderState);
    table.Add(1, "SN_LINE_VERTICES").Records(m_Vertices);
}

void CLine::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_Settings.Cache(0, m_Draw.settings);
    std_vector<VERTEX3FC, 1> &out = m_Draw.drawVertices.Vertices();
    // The buffer always holds exactly two vertices, one per end point.
    out.SetSize(2);
    for (int i = 0; i < 2; ++i) {
        // The float-safe doubles kept here are what ExportVertices hands out; the buffer gets
        // their DrawVertex form.
        m_Draw.vertices[i] = m_Vertices[i].GetFloatSafeValue();
        out[i] = DrawVertex(m_Draw.vertices[i]);
    }
}

void CLine::ExportVertices(UINT, IVertexBuffer *sink)
{
    // Both end points are exported whatever the mode.
    for (const VERTEX3DC &vertex : m_Draw.vertices)
        sink->AddVertex(&vertex, VERTEXFORMAT_VERTEX3DC);
}
