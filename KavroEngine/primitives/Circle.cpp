/*
 * Builds a flat ring primitive from its properties. The constructor registers the properties, sets
 * their defaults and makes this object the owner of the draw-vertex buffer. The getters hand out
 * the properties; the face ones come from the single face settings at index 0. UpdateDrawData
 * caches those face settings and the effective values into m_Draw. It then calls BuildRing, which
 * computes the corners and bounds and finishes by calling BuildFan to turn the ring into draw
 * vertices for the render state. ExportVertices and the array-size methods read the ring that was
 * built last.
 */
#include "Circle.h"

#include "ClassRegistry.h"
#include "Geometry.h"
#include "SolidGeometry.h"

#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CCircle, TC_CIRCLE, RenderObject, &IID_ICircle, NULL, true, true);

CCircle::CCircle()
{
    SetNameText(L"Circle");
    RegisterProperties();
    m_Face.SetDefaults(2);
    for (CDOUBLEProperty &angle : m_Angles)
        angle.AssignValue(0.0);
    m_Centre.AssignValue(VERTEX3D(0.0, 0.0, 0.0));
    m_Colors[COLOR_CENTRE].AssignValue(0xFFFF7F3F);
    m_Colors[COLOR_BORDER].AssignValue(0xFF7F0000);
    m_CornerCount.AssignValue(8);
    m_Diffusion.AssignValue(0.005);
    m_Normal.AssignValue(VECTOR3D(0.0, 1.0, 0.0));
    m_Radii[RADIUS_MAIN].AssignValue(0.5);
    m_Radii[RADIUS_2ND].AssignValue(0.25);
    for (CBOOLProperty &state : m_States)
        state.AssignValue(FALSE);
    // The buffer's owner is this object, seen through its ICircle interface.
    m_Draw.drawVertices.SetOwner(static_cast<ICircle *>(this));
}

STDMETHODIMP CCircle::GetAlphaBlend(IBOOLProperty **out)
{
    // The face settings hold one face, so every face getter uses index 0.
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CCircle::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Face.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CCircle::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Angles, 3, which, out);
}

STDMETHODIMP CCircle::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CCircle::GetColor(DWORD which, ICOLORREFProperty **out)
{
    return HandOutAt(m_Colors, 2, which, out);
}

STDMETHODIMP CCircle::GetCornerCount(IDWORDProperty **out)
{
    return HandOut(m_CornerCount, out);
}

STDMETHODIMP CCircle::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CCircle::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CCircle::GetNormal(IVECTOR3DProperty **out)
{
    return HandOut(m_Normal, out);
}

STDMETHODIMP CCircle::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

STDMETHODIMP CCircle::GetRadius(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Radii, 2, which, out);
}

STDMETHODIMP CCircle::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

STDMETHODIMP CCircle::GetState(DWORD which, IBOOLProperty **out)
{
    return HandOutAt(m_States, 3, which, out);
}

STDMETHODIMP CCircle::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

void CCircle::RegisterProperties()
{
    // The base registers first, and this order fixes the indices listed in the header.
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterAll(m_Angles);
    RegisterProperty(m_Centre);
    RegisterAll(m_Colors);
    RegisterProperty(m_CornerCount);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Normal);
    RegisterProperty(m_Face.NormalInverted);
    RegisterAll(m_Radii);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterAll(m_States);
    RegisterProperty(m_Face.Texture[0]);
    RegisterProperty(VertexShaderProperty());
    UpdateLinkedFlag();
}

void CCircle::DescribeClassSections(SectionTable &table)
{
    table.Add(17, "SN_CIRCLE_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(18, "SN_CIRCLE_ALPHAFUNC"));
    table.Add(0, "SN_CIRCLE_ANGLE_NORMAL").Records(m_Angles[ANGLE_NORMAL]);
    table.Add(1, "SN_CIRCLE_ANGLE_CORNERS").Records(m_Angles[ANGLE_CORNERS]);
    table.Add(2, "SN_CIRCLE_ANGLE_TEXTURE").Records(m_Angles[ANGLE_TEXTURE]);
    table.Add(3, "SN_CIRCLE_CENTRE").Records(m_Centre);
    table.Add(4, "SN_CIRCLE_COLOR_CENTRE").Records(m_Colors[COLOR_CENTRE]);
    table.Add(5, "SN_CIRCLE_COLOR_BORDER").Records(m_Colors[COLOR_BORDER]);
    table.Add(6, "SN_CIRCLE_CORNERCOUNT").Records(m_CornerCount);
    table.Add(7, "SN_CIRCLE_CULLMODE").Records(m_Face.CullMode);
    table.Add(8, "SN_CIRCLE_DIFFUSION").Records(m_Diffusion);
    table.Add(19, "SN_CIRCLE_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(9, "SN_CIRCLE_NORMAL").Records(m_Normal);
    table.Add(20, "SN_CIRCLE_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(10, "SN_CIRCLE_RADIUS_MAIN").Records(m_Radii[RADIUS_MAIN]);
    table.Add(11, "SN_CIRCLE_RADIUS_2ND").Records(m_Radii[RADIUS_2ND]);
    table.Add(12, "SN_CIRCLE_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(13, "SN_CIRCLE_STATE_CORNERED").Records(m_States[STATE_CORNERED]);
    table.Add(14, "SN_CIRCLE_STATE_DIFFUSED").Records(m_States[STATE_DIFFUSED]);
    table.Add(15, "SN_CIRCLE_STATE_ELLIPTIC").Records(m_States[STATE_ELLIPTIC]);
    table.Add(16, "SN_CIRCLE_TEXTURE").Records(m_Face.Texture);
}

void CCircle::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    // The face settings' index properties are visited after the base's.
    m_Face.EnumIndexProperties(visitor);
}

void CCircle::CompactArrays()
{
    Base::CompactArrays();
    // Only the ring is compacted here; the draw-vertex buffer is left as it is.
    m_Draw.ring.Compact();
}

uint32_t CCircle::GetArraysMemorySize()
{
    // Adds the ring's allocated bytes to the base's total.
    return Base::GetArraysMemorySize() + m_Draw.ring.GetAllocatedBytes();
}

void CCircle::UpdateDrawData()
{
    Base::UpdateDrawData();
    // This must come before BuildRing, because BuildFan reads the render state from this cache.
    m_Face.Cache(0, IndexHolder(), m_Draw.settings);
    m_Draw.normalSign = m_Face.NormalSign();
    m_Draw.normalAngle = m_Angles[ANGLE_NORMAL].GetFloatSafeValue();
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.centreColor = m_Colors[COLOR_CENTRE].GetEffectiveValue();
    m_Draw.borderColor = m_Colors[COLOR_BORDER].GetEffectiveValue();
    m_Draw.normal = m_Normal.GetFloatSafeValue();
    // A normal of (0, -2, 0) or (0, 0, 0) gives 0, while (0.1, -1, 0) gives 1 because x is not
    // zero.
    m_Draw.drawable = m_Draw.normal.x == 0.0 && m_Draw.normal.z == 0.0 && m_Draw.normal.y <= 0.0 ? 0 : 1;
    BuildRing();
}

// The ring from the effective values: corner i at angle 2 pi i / n less the corner angle, on
// the radii along local x and z; its texture coordinate on the circle inscribed in the texture,
// turned by the texture angle. Diffusion moves each corner by the next offset of the sequence.
void CCircle::BuildRing()
{
    const uint32_t n = CornerCountInUse(m_States[STATE_CORNERED].GetEffectiveValue(), m_CornerCount.GetEffectiveValue(),
                                        PolygonCountOf(GetFactoryObject()));
    const double rx = m_Radii[RADIUS_MAIN].GetFloatSafeValue();
    // When the circle is not elliptic, both axes use the main radius, so the ring is round.
    const double rz = m_States[STATE_ELLIPTIC].GetEffectiveValue() ? m_Radii[RADIUS_2ND].GetFloatSafeValue() : rx;
    const double step = 2.0 * kPi / n;
    // The two angles are stored in degrees and converted to radians here.
    const double corners = m_Angles[ANGLE_CORNERS].GetFloatSafeValue() * kPi / 180.0;
    const double texture = m_Angles[ANGLE_TEXTURE].GetFloatSafeValue() * kPi / 180.0;

    m_Draw.cornerCount = n;
    m_Draw.ring.SetSize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double a = i * step;
        // With defaults (n = 8, radius 0.5, both angles 0), i = 2 gives a = pi/2, so the position
        // is (0, 0, 0.5) and the texture coordinate is (0.5, 1.0). The corner angle is subtracted
        // from the position only and the texture angle is added to the coordinates only, so each
        // turns separately.
        m_Draw.ring[i] = VERTEX3DT(cos(a - corners) * rx, 0.0, sin(a - corners) * rz, cos(a + texture) * 0.5 + 0.5,
                                   sin(a + texture) * 0.5 + 0.5);
    }
    if (m_States[STATE_DIFFUSED].GetEffectiveValue()) {
        const double amount = m_Diffusion.GetFloatSafeValue();
        // The offsets restart on each rebuild, so the same diffusion amount moves the corners the
        // same way every time.
        ResetDiffusionOffsets();
        for (VERTEX3DT &corner : m_Draw.ring)
            Diffuse(corner, amount);
    }

    // The box starts at the origin, where the fan's centre vertex lies, and grows by each ring
    // corner.
    Bounds box = Bounds::AroundOrigin();
    for (const VERTEX3DT &corner : m_Draw.ring)
        box.Add(corner);
    box.Corners(m_Draw.bounds);
    // BuildFan must follow the ring because it reads the finished corners.
    BuildFan();
}

// The draw vertices for the render state: filled and textured a fan (the centre, the ring and
// its first corner again), outline the ring closed, points the ring; the rim takes the border
// colour in a fan and no colour otherwise. Other states keep what was built before.
void CCircle::BuildFan()
{
    const int32_t state = m_Draw.settings.renderState;
    if (state < 1 || state > 4)
        return;
    // The normal lies along local y, flipped to -y when the face's normal sign is -1.
    const VECTOR3D normal(0.0, m_Draw.normalSign, 0.0);
    const std_vector<VERTEX3DT, 2> &ring = m_Draw.ring;
    const uint32_t n = ring.GetCount();
    const bool fan = state >= 3;
    const COLORREF rim = fan ? m_Draw.borderColor : 0;
    std_vector<VERTEX3FNCT, 1> &out = m_Draw.drawVertices.Vertices();
    // For n = 8: state 1 gives 8 vertices, state 2 gives 9 (the outline closed), and states 3 and
    // 4 give 10 (the centre, the 8 corners and the first corner again).
    out.SetSize(fan ? n + 2 : state == 2 ? n + 1 : n);
    uint32_t k = 0;
    if (fan)
        out[k++] = DrawVertex(VERTEX3DCT(0.0, 0.0, 0.0, m_Draw.centreColor, 0.5, 0.5), normal);
    for (uint32_t i = 0; i < n; ++i)
        out[k++] = DrawVertex(VERTEX3DCT(ring[i].x, ring[i].y, ring[i].z, rim, ring[i].u, ring[i].v), normal);
    // The closing copy repeats the first ring corner, which is out[1] after the centre in a fan
    // and out[0] in an outline. Points have exactly n slots, so nothing is copied for them.
    if (state != 1)
        out[k] = out[fan ? 1 : 0];
}

void CCircle::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    const VERTEX3DT centre(0.0, 0.0, 0.0, 0.5, 0.5);
    const std_vector<VERTEX3DT, 2> &ring = m_Draw.ring;
    const uint32_t n = ring.GetCount();
    // This mode writes n + 1 vertices: the centre, then each corner.
    if (mode == VERTEXBUFFER_VERTICES) {
        sink->AddVertex(&centre, VERTEXFORMAT_VERTEX3DT);
        for (const VERTEX3DT &corner : ring)
            sink->AddVertex(&corner, VERTEXFORMAT_VERTEX3DT);
        return;
    }
    // Each triangle is (centre, i, i + 1 mod n), so the last one wraps to corner 0. For n = 8 this
    // writes 24 vertices.
    for (uint32_t i = 0; i < n; ++i) {
        sink->AddVertex(&centre, VERTEXFORMAT_VERTEX3DT);
        sink->AddVertex(&ring[i], VERTEXFORMAT_VERTEX3DT);
        sink->AddVertex(&ring[(i + 1) % n], VERTEXFORMAT_VERTEX3DT);
    }
}
