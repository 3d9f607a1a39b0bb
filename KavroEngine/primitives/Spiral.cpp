/*
 * Builds a tube swept along a helix and turns it into draw data. UpdateDrawData caches the face
 * settings and placement, picks the helix step count ns and the tube corner count nt, and resizes
 * the draw data. It then builds the tube's cross-section once and places every profile point at
 * every helix step in m_Draw.lattice; FinishSweptTube completes the draw data from that lattice.
 * ExportVertices hands the same draw data to ExportSweptTube, and CompactArrays and
 * GetArraysMemorySize defer to the draw data's own methods.
 */
#include "Spiral.h"

#include "ClassRegistry.h"

#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CSpiral, TC_SPIRAL, RenderObject, &IID_ISpiral, NULL, true, true);

CSpiral::CSpiral()
{
    SetNameText(L"Spiral");
    RegisterProperties();
    m_Face.SetDefaults(2);
    for (CDOUBLEProperty &angle : m_Angles)
        angle.AssignValue(0.0);
    m_Centre.AssignValue(VERTEX3D(0.0, 0.0, 0.0));
    // The defaults are ten coils of pitch 0.3, a helix of radius 0.7 and a tube of radius 0.07.
    // The second radii, 0.5 and 0.03, apply only when the matching elliptic state is set, and all
    // six states start off.
    m_CoilCount.AssignValue(10.0);
    m_Color.AssignValue(0xFFFF7F3F);
    for (CDWORDProperty &count : m_CornerCounts)
        count.AssignValue(8);
    m_Diffusion.AssignValue(0.005);
    m_Pitch.AssignValue(0.3);
    m_Radii[RADIUS_SPIRAL_MAIN].AssignValue(0.7);
    m_Radii[RADIUS_SPIRAL_2ND].AssignValue(0.5);
    m_Radii[RADIUS_TUBE_MAIN].AssignValue(0.07);
    m_Radii[RADIUS_TUBE_2ND].AssignValue(0.03);
    for (CBOOLProperty &state : m_States)
        state.AssignValue(FALSE);
    // VECTOR_AXE defaults to +y, which UpdateDrawData counts as drawable; VECTOR_ROTATING defaults
    // to +x.
    m_Vectors[VECTOR_AXE].AssignValue(VECTOR3D(0.0, 1.0, 0.0));
    m_Vectors[VECTOR_ROTATING].AssignValue(VECTOR3D(1.0, 0.0, 0.0));
    m_Draw.drawVertices.SetOwner(static_cast<ISpiral *>(this));
}

STDMETHODIMP CSpiral::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CSpiral::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Face.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CSpiral::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    // 4 is the length of m_Angles: axis, rotating vector, coil axis and tube corners.
    return HandOutAt(m_Angles, 4, which, out);
}

STDMETHODIMP CSpiral::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CSpiral::GetCoilCount(IDOUBLEProperty **out)
{
    return HandOut(m_CoilCount, out);
}

STDMETHODIMP CSpiral::GetColor(ICOLORREFProperty **out)
{
    return HandOut(m_Color, out);
}

STDMETHODIMP CSpiral::GetCornerCount(DWORD which, IDWORDProperty **out)
{
    return HandOutAt(m_CornerCounts, 2, which, out);
}

STDMETHODIMP CSpiral::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CSpiral::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CSpiral::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

STDMETHODIMP CSpiral::GetPitch(IDOUBLEProperty **out)
{
    return HandOut(m_Pitch, out);
}

STDMETHODIMP CSpiral::GetRadius(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Radii, 4, which, out);
}

STDMETHODIMP CSpiral::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

STDMETHODIMP CSpiral::GetState(DWORD which, IBOOLProperty **out)
{
    // The six states are cornered spiral, cornered tube, diffused, elliptic spiral, elliptic tube
    // and sense of rotation.
    return HandOutAt(m_States, 6, which, out);
}

STDMETHODIMP CSpiral::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

STDMETHODIMP CSpiral::GetVector(DWORD which, IVECTOR3DProperty **out)
{
    return HandOutAt(m_Vectors, 2, which, out);
}

void CSpiral::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterAll(m_Angles);
    RegisterProperty(m_Centre);
    RegisterProperty(m_CoilCount);
    RegisterProperty(m_Color);
    RegisterAll(m_CornerCounts);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Face.NormalInverted);
    RegisterProperty(m_Pitch);
    RegisterAll(m_Radii);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterAll(m_States);
    RegisterProperty(m_Face.Texture[0]);
    RegisterAll(m_Vectors);
    RegisterProperty(VertexShaderProperty());
    UpdateLinkedFlag();
}

void CSpiral::DescribeClassSections(SectionTable &table)
{
    // The section numbers do not follow the call order: 26 to 29 go to alpha blend, alpha
    // function, fragment shader and normal-inverted state, and 0 to 25 to the rest.
    table.Add(26, "SN_SPIRAL_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(27, "SN_SPIRAL_ALPHAFUNC"));
    table.Add(0, "SN_SPIRAL_ANGLE_AXE").Records(m_Angles[ANGLE_AXE]);
    table.Add(1, "SN_SPIRAL_ANGLE_ROTVECTOR").Records(m_Angles[ANGLE_ROTVECTOR]);
    table.Add(2, "SN_SPIRAL_ANGLE_COIL_AXE").Records(m_Angles[ANGLE_COIL_AXE]);
    table.Add(3, "SN_SPIRAL_ANGLE_TUBE_CORNERS").Records(m_Angles[ANGLE_TUBE_CORNERS]);
    table.Add(4, "SN_SPIRAL_CENTRE").Records(m_Centre);
    table.Add(5, "SN_SPIRAL_COILCOUNT").Records(m_CoilCount);
    table.Add(6, "SN_SPIRAL_COLOR").Records(m_Color);
    table.Add(7, "SN_SPIRAL_CORNERCOUNT_SPIRAL").Records(m_CornerCounts[CORNERCOUNT_SPIRAL]);
    table.Add(8, "SN_SPIRAL_CORNERCOUNT_TUBE").Records(m_CornerCounts[CORNERCOUNT_TUBE]);
    table.Add(9, "SN_SPIRAL_CULLMODE").Records(m_Face.CullMode);
    table.Add(10, "SN_SPIRAL_DIFFUSION").Records(m_Diffusion);
    table.Add(28, "SN_SPIRAL_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(29, "SN_SPIRAL_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(11, "SN_SPIRAL_PITCH").Records(m_Pitch);
    table.Add(12, "SN_SPIRAL_RADIUS_SPIRAL_MAIN").Records(m_Radii[RADIUS_SPIRAL_MAIN]);
    table.Add(13, "SN_SPIRAL_RADIUS_SPIRAL_2ND").Records(m_Radii[RADIUS_SPIRAL_2ND]);
    table.Add(14, "SN_SPIRAL_RADIUS_TUBE_MAIN").Records(m_Radii[RADIUS_TUBE_MAIN]);
    table.Add(15, "SN_SPIRAL_RADIUS_TUBE_2ND").Records(m_Radii[RADIUS_TUBE_2ND]);
    table.Add(16, "SN_SPIRAL_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(17, "SN_SPIRAL_STATE_CORNERED_SPIRAL").Records(m_States[STATE_CORNERED_SPIRAL]);
    table.Add(18, "SN_SPIRAL_STATE_CORNERED_TUBE").Records(m_States[STATE_CORNERED_TUBE]);
    table.Add(19, "SN_SPIRAL_STATE_DIFFUSED").Records(m_States[STATE_DIFFUSED]);
    table.Add(20, "SN_SPIRAL_STATE_ELLIPTIC_SPIRAL").Records(m_States[STATE_ELLIPTIC_SPIRAL]);
    table.Add(21, "SN_SPIRAL_STATE_ELLIPTIC_TUBE").Records(m_States[STATE_ELLIPTIC_TUBE]);
    table.Add(22, "SN_SPIRAL_STATE_SENSE_OF_ROT").Records(m_States[STATE_SENSE_OF_ROT]);
    table.Add(23, "SN_SPIRAL_TEXTURE").Records(m_Face.Texture);
    table.Add(24, "SN_SPIRAL_VECTOR_AXE").Records(m_Vectors[VECTOR_AXE]);
    table.Add(25, "SN_SPIRAL_VECTOR_ROTATING").Records(m_Vectors[VECTOR_ROTATING]);
}

void CSpiral::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Face.EnumIndexProperties(visitor);
}

void CSpiral::CompactArrays()
{
    Base::CompactArrays();
    // The draw data compacts its own arrays, and GetArraysMemorySize asks it for their size.
    m_Draw.CompactArrays();
}

uint32_t CSpiral::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Draw.GetArraysMemorySize();
}

// Helix step s of n_s at angle sigma 2 pi C s / (n_s - 1) and height P C s / (n_s - 1): the helix
// starts at height 0 and ends at P C whichever way it turns. The profile point (p, q) of the tube
// sits at distance R + p from the axis along x (R2 + p along z), q above the helix.
void CSpiral::UpdateDrawData()
{
    Base::UpdateDrawData();
    // Index 0 caches the single face's settings into m_Draw.settings.
    m_Face.Cache(0, IndexHolder(), m_Draw.settings);
    m_Draw.axeAngle = m_Angles[ANGLE_AXE].GetFloatSafeValue();
    m_Draw.rotatingAngle = m_Angles[ANGLE_ROTVECTOR].GetFloatSafeValue();
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.color = m_Color.GetEffectiveValue();
    m_Draw.axisVector = m_Vectors[VECTOR_AXE].GetFloatSafeValue();
    m_Draw.rotatingVector = m_Vectors[VECTOR_ROTATING].GetFloatSafeValue();
    const VECTOR3D &axis = m_Draw.axisVector;
    // drawable is 0 when the axis has no x or z part and a y that is not positive. For example,
    // (0, -1, 0) and the zero vector give 0, while (0.1, -1, 0) gives 1.
    m_Draw.drawable = axis.x == 0.0 && axis.z == 0.0 && axis.y <= 0.0 ? 0 : 1;
    // The lattice normals of the helix point inward as built: the spiral's sign is the opposite
    // of the other faces'.
    m_Draw.normalSign = -m_Face.NormalSign();

    const double coils = m_CoilCount.GetFloatSafeValue();
    const double pitch = m_Pitch.GetFloatSafeValue();
    // Setting STATE_SENSE_OF_ROT makes sigma -1, which reverses the direction of turn while the
    // height still rises from 0.
    const double sigma = m_States[STATE_SENSE_OF_ROT].GetEffectiveValue() ? -1.0 : 1.0;
    const double r1 = m_Radii[RADIUS_SPIRAL_MAIN].GetFloatSafeValue();
    const double r2 = m_States[STATE_ELLIPTIC_SPIRAL].GetEffectiveValue()
                          ? m_Radii[RADIUS_SPIRAL_2ND].GetFloatSafeValue()
                          : r1;
    const double t1 = m_Radii[RADIUS_TUBE_MAIN].GetFloatSafeValue();
    const double t2 = m_States[STATE_ELLIPTIC_TUBE].GetEffectiveValue() ? m_Radii[RADIUS_TUBE_2ND].GetFloatSafeValue()
                                                                          : t1;
    const PolygonCountSettings settings = PolygonCountOf(GetFactoryObject());
    // Example coils = 10: SmoothHelixCount gives 320, which is within the 8192 cap.
    // SegmentCountInUse also weighs the cornered state, the stored count and the factory's
    // settings.
    const uint32_t ns = SegmentCountInUse(m_States[STATE_CORNERED_SPIRAL].GetEffectiveValue(),
                                          m_CornerCounts[CORNERCOUNT_SPIRAL].GetEffectiveValue(),
                                          SmoothHelixCount(coils), kMaxHelixCount, settings);
    const uint32_t nt = CornerCountInUse(m_States[STATE_CORNERED_TUBE].GetEffectiveValue(),
                                         m_CornerCounts[CORNERCOUNT_TUBE].GetEffectiveValue(), settings);
    // Resize runs before the profile and the lattice are written by index below.
    m_Draw.Resize(ns, nt);
    // The profile uses t1 across and t2 along, its corners offset by the tube-corner angle and
    // tilted by the coil-axis angle. The loop below reuses it at every helix step.
    BuildTubeProfile(m_Draw.profile, nt, t1, t2, m_Angles[ANGLE_TUBE_CORNERS].GetFloatSafeValue() * kDegrees,
                     m_Angles[ANGLE_COIL_AXE].GetFloatSafeValue() * kDegrees);
    for (uint32_t e = 0; e < ns; ++e) {
        // Example coils = 10, ns = 320: step 319 gives phi = 20 pi, which is ten full turns, and
        // height 0.3 x 10 = 3.
        const double phi = sigma * 2.0 * kPi * coils * e / (ns - 1);
        const double height = pitch * coils * e / (ns - 1);
        for (uint32_t j = 0; j < nt; ++j) {
            const VERTEX3D &p = m_Draw.profile[j];
            // Each profile point's run along the helix is one contiguous row at index j * ns + e.
            // u goes from 0 to 1 along the helix, and v = j / nt stays below 1.
            m_Draw.lattice[j * ns + e] = VERTEX3DT((p.x + r1) * cos(phi), p.y + height, (p.x + r2) * sin(phi),
                                                   static_cast<double>(e) / (ns - 1), static_cast<double>(j) / nt);
        }
    }
    // The false passed here is the same flag ExportSweptTube receives below.
    FinishSweptTube(m_Draw, false, m_States[STATE_DIFFUSED].GetEffectiveValue() != 0, m_Diffusion.GetFloatSafeValue(),
                    HasLinks() != 0);
}

void CSpiral::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    ExportSweptTube(m_Draw, false, mode, sink);
}
