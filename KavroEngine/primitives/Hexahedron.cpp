/*
 * Builds a closed body from eight corners that are stored directly and owns no centre, size or
 * turn of its own. The constructor registers the properties first and then places each corner, so
 * a new object is the cube of edge 1 around the origin. Each rebuild copies the normal sign and
 * the eight corners into the shared face draw data and then calls BuildFaces. ExportVertices reads
 * back the face vertices from the last rebuild.
 */
#include "Hexahedron.h"

#include "ClassRegistry.h"

using namespace kavro;

KAVRO_REGISTER_CLASS(CHexahedron, TC_HEXAHEDRON, RenderObject, &IID_IHexahedron, NULL, true, true);

CHexahedron::CHexahedron()
{
    SetNameText(L"Hexahedron");
    RegisterProperties();
    // Each sign triple is scaled by 0.5, so every coordinate is +0.5 or -0.5.
    for (uint32_t c = 0; c < kSolidCorners; ++c)
        m_Vertices[c].AssignValue(
            VERTEX3D(kSolidCornerSigns[c][0] * 0.5, kSolidCornerSigns[c][1] * 0.5, kSolidCornerSigns[c][2] * 0.5));
}

STDMETHODIMP CHexahedron::GetVertex(DWORD corner, IVERTEX3DProperty **out)
{
    return HandOutAt(m_Vertices, kSolidCorners, corner, out);
}

void CHexahedron::RegisterProperties()
{
    TPrimitive::RegisterProperties();
    RegisterFaceSettings();
    RegisterCornerEntries();
    // The order of these calls sets the property indices the header lists (normal inverted 97,
    // vertex shader 98, corners from 99), so inserting a call shifts every later index.
    RegisterProperty(m_Faces.NormalInverted);
    RegisterProperty(VertexShaderProperty());
    RegisterAll(m_Vertices);
    UpdateLinkedFlag();
}

void CHexahedron::DescribeClassSections(SectionTable &table)
{
    // The numeric ids pair each section with its records, not the order of the Add calls, so alpha
    // blend is 6 although it is listed first.
    table.Add(6, "SN_HEXAHEDRON_ALPHABLENDS").Records(m_Faces.AlphaBlend);
    m_Faces.AlphaFuncSection(table.Add(7, "SN_HEXAHEDRON_ALPHAFUNC"));
    table.Add(0, "SN_HEXAHEDRON_COLORS").Records(m_Colors);
    table.Add(1, "SN_HEXAHEDRON_CULLMODES").Records(m_Faces.CullMode);
    table.Add(8, "SN_HEXAHEDRON_FRAGMENTSHADERS").Records(m_Faces.FragmentShader);
    table.Add(9, "SN_HEXAHEDRON_NORMAL_INVERTED_STATE").Records(m_Faces.NormalInverted);
    table.Add(2, "SN_HEXAHEDRON_RENDERSTATES").Records(m_Faces.RenderState);
    table.Add(3, "SN_HEXAHEDRON_TEXCOORDS").Records(m_TexCoords);
    table.Add(4, "SN_HEXAHEDRON_TEXTURES").Records(m_Faces.Texture);
    table.Add(5, "SN_HEXAHEDRON_VERTICES").Records(m_Vertices);
}

void CHexahedron::UpdateDrawData()
{
    TPrimitive::UpdateDrawData();
    // Both values go into m_FacesDraw before BuildFaces is called.
    m_FacesDraw.normalSign = m_Faces.NormalSign();
    for (uint32_t c = 0; c < kSolidCorners; ++c)
        m_FacesDraw.corners[c] = m_Vertices[c].GetFloatSafeValue();
    BuildFaces();
}

void CHexahedron::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    if (mode == VERTEXBUFFER_VERTICES) {
        // Faces 4 and 5 together hold every corner once, each with its axis-2 entry.
        for (uint32_t k = 16; k < 24; ++k)
            sink->AddVertex(&m_FacesDraw.faceVertices[k], VERTEXFORMAT_VERTEX3DCT);
        return;
    }
    // Any other mode hands the faces built by the last rebuild to the shared export.
    ExportSolidFaces(m_FacesDraw, sink);
}
