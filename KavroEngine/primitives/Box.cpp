/*
 * Builds a six-faced box from its properties. The constructor registers the properties and then
 * gives them their defaults. The IBox getters hand those properties out, and DescribeClassSections
 * pairs each one with a numbered, named section. UpdateDrawData copies the effective values into a
 * placement and eight corner points, then builds the faces from those corners. ExportVertices
 * writes either the origin and the corners, or the faces, from the data that UpdateDrawData built
 * last, so it must run first for the output to reflect current values.
 */
#include "Box.h"

#include "ClassRegistry.h"

using namespace kavro;

KAVRO_REGISTER_CLASS(CBox, TC_BOX, RenderObject, &IID_IBox, NULL, true, true);

CBox::CBox()
{
    SetNameText(L"Box");
    // Properties are registered here, before any default below is assigned.
    RegisterProperties();
    for (CDOUBLEProperty &angle : m_Angles)
        angle.AssignValue(0.0);
    m_Centre.AssignValue(VERTEX3D(0.0, 0.0, 0.0));
    // The single-precision value nearest 0.005, as the stored default has always been.
    m_Diffusion.AssignValue(static_cast<double>(0.005f));
    m_Dimensions.AssignValue(VECTOR3D(0.2, 0.2, 0.2));
    m_Diffused.AssignValue(FALSE);
    m_Vectors[VECTOR_AXE].AssignValue(VECTOR3D(0.0, 1.0, 0.0));
    m_Vectors[VECTOR_ROTATING].AssignValue(VECTOR3D(1.0, 0.0, 0.0));
}

STDMETHODIMP CBox::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    // The length 2 matches the two ANGLE_ values that index m_Angles.
    return HandOutAt(m_Angles, 2, which, out);
}

STDMETHODIMP CBox::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CBox::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CBox::GetDimensions(IVECTOR3DProperty **out)
{
    return HandOut(m_Dimensions, out);
}

STDMETHODIMP CBox::GetState(DWORD which, IBOOLProperty **out)
{
    // The single diffused flag is passed as a one-element array, so 0 is the only index that names
    // an element.
    return HandOutAt(&m_Diffused, 1, which, out);
}

STDMETHODIMP CBox::GetVector(DWORD which, IVECTOR3DProperty **out)
{
    return HandOutAt(m_Vectors, 2, which, out);
}

void CBox::RegisterProperties()
{
    // The base registers first, so this registration order fixes the index list given in the
    // header.
    TPrimitive::RegisterProperties();
    RegisterAll(m_Angles);
    RegisterProperty(m_Centre);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Dimensions);
    RegisterProperty(m_Faces.NormalInverted);
    RegisterFaceSettings();
    RegisterCornerEntries();
    RegisterProperty(m_Diffused);
    RegisterAll(m_Vectors);
    RegisterProperty(VertexShaderProperty());
    UpdateLinkedFlag();
}

void CBox::DescribeClassSections(SectionTable &table)
{
    table.Add(13, "SN_BOX_ALPHABLENDS").Records(m_Faces.AlphaBlend);
    m_Faces.AlphaFuncSection(table.Add(14, "SN_BOX_ALPHAFUNC"));
    table.Add(0, "SN_BOX_ANGLE_AXE").Records(m_Angles[ANGLE_AXE]);
    table.Add(1, "SN_BOX_ANGLE_ROTVECTOR").Records(m_Angles[ANGLE_ROTVECTOR]);
    table.Add(2, "SN_BOX_CENTRE").Records(m_Centre);
    table.Add(3, "SN_BOX_COLORS").Records(m_Colors);
    table.Add(4, "SN_BOX_CULLMODES").Records(m_Faces.CullMode);
    table.Add(5, "SN_BOX_DIFFUSION").Records(m_Diffusion);
    table.Add(6, "SN_BOX_DIMENSIONS").Records(m_Dimensions);
    table.Add(15, "SN_BOX_FRAGMENTSHADERS").Records(m_Faces.FragmentShader);
    table.Add(16, "SN_BOX_NORMAL_INVERTED_STATE").Records(m_Faces.NormalInverted);
    table.Add(7, "SN_BOX_RENDERSTATES").Records(m_Faces.RenderState);
    table.Add(9, "SN_BOX_TEXCOORDS").Records(m_TexCoords);
    table.Add(10, "SN_BOX_TEXTURES").Records(m_Faces.Texture);
    table.Add(11, "SN_BOX_VECTOR_AXE").Records(m_Vectors[VECTOR_AXE]);
    table.Add(12, "SN_BOX_VECTOR_ROTATING").Records(m_Vectors[VECTOR_ROTATING]);
}

// Corners from half the dimensions (negative dimensions swap the signs), moved by the diffusion
// offsets 1 to 8 while diffused; then the shared faces.
void CBox::UpdateDrawData()
{
    TPrimitive::UpdateDrawData();
    // Placement keeps only what drawing applies; the corners below are built in the box's own
    // frame.
    m_Placement.angleAxe = m_Angles[ANGLE_AXE].GetFloatSafeValue();
    m_Placement.angleRotation = m_Angles[ANGLE_ROTVECTOR].GetFloatSafeValue();
    m_Placement.centre = m_Centre.GetFloatSafeValue();
    m_Placement.vectorAxe = m_Vectors[VECTOR_AXE].GetFloatSafeValue();
    m_Placement.vectorRotating = m_Vectors[VECTOR_ROTATING].GetFloatSafeValue();
    m_FacesDraw.normalSign = m_Faces.NormalSign();

    const VECTOR3D size = m_Dimensions.GetFloatSafeValue();
    // Each corner takes a sign per axis from kSolidCornerSigns and half the size. With the default
    // 0.2 on every axis, each coordinate is +0.1 or -0.1.
    for (uint32_t c = 0; c < kSolidCorners; ++c)
        m_FacesDraw.corners[c] = VERTEX3D(kSolidCornerSigns[c][0] * size.x / 2, kSolidCornerSigns[c][1] * size.y / 2,
                                          kSolidCornerSigns[c][2] * size.z / 2);
    if (m_Diffused.GetEffectiveValue()) {
        const double amount = m_Diffusion.GetFloatSafeValue();
        // The offsets restart on every rebuild, so each corner gets the same offset each time for
        // a given amount.
        ResetDiffusionOffsets();
        for (VERTEX3D &corner : m_FacesDraw.corners)
            Diffuse(corner, amount);
    }
    // Runs last because the faces are built from the finished, possibly diffused, corners.
    BuildFaces();
}

void CBox::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    if (mode == VERTEXBUFFER_VERTICES) {
        // The origin comes first as a coloured textured vertex and is followed by the eight plain
        // corners, giving nine vertices in all.
        const VERTEX3DCT origin(0, 0, 0, 0, 0, 0);
        sink->AddVertex(&origin, VERTEXFORMAT_VERTEX3DCT);
        for (const VERTEX3D &corner : m_FacesDraw.corners)
            sink->AddVertex(&corner, VERTEXFORMAT_VERTEX3D);
        return;
    }
    // Any mode other than VERTEXBUFFER_VERTICES writes the faces.
    ExportSolidFaces(m_FacesDraw, sink);
}
