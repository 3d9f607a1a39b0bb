/*
 * Implements CTorus. It registers the class, sets the default properties, hands them out through
 * the ITorus getters, describes them for storage and rebuilds the swept-tube draw data from them.
 * UpdateDrawData copies the placement properties into m_Draw, derives the ring and tube corner
 * counts, and builds the tube profile and then the ring lattice. It hands the lattice to
 * FinishSweptTube with a closed sweep. ExportVertices passes the same draw data and closed sweep
 * to ExportSweptTube, so the export carries no placement.
 */
#include "Torus.h"

#include "ClassRegistry.h"

#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CTorus, TC_TORUS, RenderObject, &IID_ITorus, NULL, true, true);

// Properties are registered before their defaults are assigned. The second ring and tube radii
// (0.6, 0.1) only take effect while the matching elliptic state is on, and every state starts off.
CTorus::CTorus()
{
    SetNameText(L"Torus");
    RegisterProperties();
    m_Face.SetDefaults(2);
    for (CDOUBLEProperty &angle : m_Angles)
        angle.AssignValue(0.0);
    m_Centre.AssignValue(VERTEX3D(0.0, 0.0, 0.0));
    m_Color.AssignValue(0xFFFF7F3F);
    for (CDWORDProperty &count : m_CornerCounts)
        count.AssignValue(8);
    m_Diffusion.AssignValue(0.005);
    m_Radii[RADIUS_RING_MAIN].AssignValue(0.8);
    m_Radii[RADIUS_RING_2ND].AssignValue(0.6);
    m_Radii[RADIUS_TUBE_MAIN].AssignValue(0.15);
    m_Radii[RADIUS_TUBE_2ND].AssignValue(0.1);
    for (CBOOLProperty &state : m_States)
        state.AssignValue(FALSE);
    m_Vectors[VECTOR_AXE].AssignValue(VECTOR3D(0.0, 1.0, 0.0));
    m_Vectors[VECTOR_ROTATING].AssignValue(VECTOR3D(1.0, 0.0, 0.0));
    m_Draw.drawVertices.SetOwner(static_cast<ITorus *>(this));
}

STDMETHODIMP CTorus::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CTorus::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Face.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CTorus::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    // The which argument picks one of the five ANGLE_ entries. The count passed to HandOutAt is
    // the array length, and the other indexed getters follow the same pattern.
    return HandOutAt(m_Angles, 5, which, out);
}

STDMETHODIMP CTorus::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CTorus::GetColor(ICOLORREFProperty **out)
{
    return HandOut(m_Color, out);
}

STDMETHODIMP CTorus::GetCornerCount(DWORD which, IDWORDProperty **out)
{
    return HandOutAt(m_CornerCounts, 2, which, out);
}

STDMETHODIMP CTorus::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CTorus::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CTorus::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

STDMETHODIMP CTorus::GetRadius(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Radii, 4, which, out);
}

STDMETHODIMP CTorus::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

STDMETHODIMP CTorus::GetState(DWORD which, IBOOLProperty **out)
{
    return HandOutAt(m_States, 5, which, out);
}

STDMETHODIMP CTorus::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

STDMETHODIMP CTorus::GetVector(DWORD which, IVECTOR3DProperty **out)
{
    return HandOutAt(m_Vectors, 2, which, out);
}

// The registration order matches the index list in the class declaration, where the vertex shader
// comes first from Base. UpdateLinkedFlag runs only after every property is in.
void CTorus::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterAll(m_Angles);
    RegisterProperty(m_Centre);
    RegisterProperty(m_Color);
    RegisterAll(m_CornerCounts);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Face.NormalInverted);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterAll(m_Radii);
    RegisterAll(m_States);
    RegisterProperty(m_Face.Texture[0]);
    RegisterAll(m_Vectors);
    RegisterProperty(VertexShaderProperty());
    UpdateLinkedFlag();
}

// The ids are not in call order. Each id from 0 to 27 is used once, and ring corners (23), alpha
// blend (24), alpha function (25), fragment shader (26) and normal inverted (27) sit after the
// older ids.
void CTorus::DescribeClassSections(SectionTable &table)
{
    table.Add(24, "SN_TORUS_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(25, "SN_TORUS_ALPHAFUNC"));
    table.Add(0, "SN_TORUS_ANGLE_AXE").Records(m_Angles[ANGLE_AXE]);
    table.Add(1, "SN_TORUS_ANGLE_ROTVECTOR").Records(m_Angles[ANGLE_ROTVECTOR]);
    table.Add(2, "SN_TORUS_ANGLE_RING_AXE").Records(m_Angles[ANGLE_RING_AXE]);
    table.Add(23, "SN_TORUS_ANGLE_RING_CORNERS").Records(m_Angles[ANGLE_RING_CORNERS]);
    table.Add(3, "SN_TORUS_ANGLE_TUBE_CORNERS").Records(m_Angles[ANGLE_TUBE_CORNERS]);
    table.Add(4, "SN_TORUS_CENTRE").Records(m_Centre);
    table.Add(5, "SN_TORUS_COLOR").Records(m_Color);
    table.Add(6, "SN_TORUS_CORNERCOUNT_RING").Records(m_CornerCounts[CORNERCOUNT_RING]);
    table.Add(7, "SN_TORUS_CORNERCOUNT_TUBE").Records(m_CornerCounts[CORNERCOUNT_TUBE]);
    table.Add(8, "SN_TORUS_CULLMODE").Records(m_Face.CullMode);
    table.Add(9, "SN_TORUS_DIFFUSION").Records(m_Diffusion);
    table.Add(26, "SN_TORUS_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(27, "SN_TORUS_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(10, "SN_TORUS_RADIUS_RING_MAIN").Records(m_Radii[RADIUS_RING_MAIN]);
    table.Add(11, "SN_TORUS_RADIUS_RING_2ND").Records(m_Radii[RADIUS_RING_2ND]);
    table.Add(12, "SN_TORUS_RADIUS_TUBE_MAIN").Records(m_Radii[RADIUS_TUBE_MAIN]);
    table.Add(13, "SN_TORUS_RADIUS_TUBE_2ND").Records(m_Radii[RADIUS_TUBE_2ND]);
    table.Add(14, "SN_TORUS_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(15, "SN_TORUS_STATE_CORNERED_RING").Records(m_States[STATE_CORNERED_RING]);
    table.Add(16, "SN_TORUS_STATE_CORNERED_TUBE").Records(m_States[STATE_CORNERED_TUBE]);
    table.Add(17, "SN_TORUS_STATE_DIFFUSED").Records(m_States[STATE_DIFFUSED]);
    table.Add(18, "SN_TORUS_STATE_ELLIPTIC_RING").Records(m_States[STATE_ELLIPTIC_RING]);
    table.Add(19, "SN_TORUS_STATE_ELLIPTIC_TUBE").Records(m_States[STATE_ELLIPTIC_TUBE]);
    table.Add(20, "SN_TORUS_TEXTURE").Records(m_Face.Texture);
    table.Add(21, "SN_TORUS_VECTOR_AXE").Records(m_Vectors[VECTOR_AXE]);
    table.Add(22, "SN_TORUS_VECTOR_ROTATING").Records(m_Vectors[VECTOR_ROTATING]);
}

void CTorus::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Face.EnumIndexProperties(visitor);
}

void CTorus::CompactArrays()
{
    Base::CompactArrays();
    m_Draw.CompactArrays();
}

uint32_t CTorus::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Draw.GetArraysMemorySize();
}

// Ring step e at angle 2 pi e / n_s less the ring-corner angle; the profile point (p, q) of the
// tube sits at distance R + p from the axis along x (R2 + p along z) and at height q.
void CTorus::UpdateDrawData()
{
    // Base runs first, then the face settings are cached into m_Draw.settings before any geometry
    // is built.
    Base::UpdateDrawData();
    m_Face.Cache(0, IndexHolder(), m_Draw.settings);
    m_Draw.axeAngle = m_Angles[ANGLE_AXE].GetFloatSafeValue();
    m_Draw.rotatingAngle = m_Angles[ANGLE_ROTVECTOR].GetFloatSafeValue();
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.color = m_Color.GetEffectiveValue();
    m_Draw.axisVector = m_Vectors[VECTOR_AXE].GetFloatSafeValue();
    m_Draw.rotatingVector = m_Vectors[VECTOR_ROTATING].GetFloatSafeValue();
    const VECTOR3D &axis = m_Draw.axisVector;
    // An axis of (0, 0, 0) or one along negative y, such as (0, -2, 0), gives 0. Any x or z
    // component, as in (0.01, -1, 0), gives 1.
    m_Draw.drawable = axis.x == 0.0 && axis.z == 0.0 && axis.y <= 0.0 ? 0 : 1;
    m_Draw.normalSign = m_Face.NormalSign();

    const double r1 = m_Radii[RADIUS_RING_MAIN].GetFloatSafeValue();
    // While the ring is not elliptic, r2 equals r1 and the ring is a circle. The tube radii t1 and
    // t2 follow the same rule.
    const double r2 = m_States[STATE_ELLIPTIC_RING].GetEffectiveValue() ? m_Radii[RADIUS_RING_2ND].GetFloatSafeValue()
                                                                          : r1;
    const double t1 = m_Radii[RADIUS_TUBE_MAIN].GetFloatSafeValue();
    const double t2 = m_States[STATE_ELLIPTIC_TUBE].GetEffectiveValue() ? m_Radii[RADIUS_TUBE_2ND].GetFloatSafeValue()
                                                                          : t1;
    const PolygonCountSettings settings = PolygonCountOf(GetFactoryObject());
    // The ring count becomes n_s and the tube count n_t. Each depends on its cornered state, its
    // stored count and the factory's polygon count settings.
    const uint32_t ns = CornerCountInUse(m_States[STATE_CORNERED_RING].GetEffectiveValue(),
                                         m_CornerCounts[CORNERCOUNT_RING].GetEffectiveValue(), settings);
    const uint32_t nt = CornerCountInUse(m_States[STATE_CORNERED_TUBE].GetEffectiveValue(),
                                         m_CornerCounts[CORNERCOUNT_TUBE].GetEffectiveValue(), settings);
    // Resize must come before the profile and the lattice are written, since it sizes both.
    m_Draw.Resize(ns, nt);
    // Both angles are stored in degrees and converted with kDegrees. The tube-corner angle and the
    // ring-axe angle shape the cross-section itself.
    BuildTubeProfile(m_Draw.profile, nt, t1, t2, m_Angles[ANGLE_TUBE_CORNERS].GetFloatSafeValue() * kDegrees,
                     m_Angles[ANGLE_RING_AXE].GetFloatSafeValue() * kDegrees);
    const double ringCorners = m_Angles[ANGLE_RING_CORNERS].GetFloatSafeValue() * kDegrees;
    for (uint32_t e = 0; e < ns; ++e) {
        // Example with n_s = 4 and no ring-corner angle: phi is 0, pi/2, pi and 3 pi/2. With a
        // profile point x = 0.15, r1 = 0.8 and r2 = 0.6, step e = 1 lands at x = 0 and z = 0.75.
        const double phi = 2.0 * kPi * e / ns - ringCorners;
        for (uint32_t j = 0; j < nt; ++j) {
            const VERTEX3D &p = m_Draw.profile[j];
            // u = e / n_s and v = j / n_t both stay below 1. The strip builder supplies the value
            // 1 at the seams.
            m_Draw.lattice[j * ns + e] = VERTEX3DT((p.x + r1) * cos(phi), p.y, (p.x + r2) * sin(phi),
                                                   static_cast<double>(e) / ns, static_cast<double>(j) / nt);
        }
    }
    // The sweep is closed because the ring returns to its start. HasLinks decides whether
    // FinishSweptTube frees the profile and the normals afterwards.
    FinishSweptTube(m_Draw, true, m_States[STATE_DIFFUSED].GetEffectiveValue() != 0, m_Diffusion.GetFloatSafeValue(),
                    HasLinks() != 0);
}

void CTorus::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    // Exports the lattice in the torus's own frame. The centre, the axis vectors and the angles
    // held in m_Draw are not applied.
    ExportSweptTube(m_Draw, true, mode, sink);
}
