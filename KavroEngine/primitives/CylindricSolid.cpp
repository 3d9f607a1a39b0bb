/*
 * Implements the cylindric solid, a primitive whose stored values are registered for editing,
 * mapped to numbered stream sections and handed out through interface getters. The stored values
 * are radii, height, angles, bevellings, per-face settings and states. UpdateDrawData turns them
 * into draw data in a fixed order: it caches the per-face settings, BuildRings computes the
 * outline rings in the solid's own frame, BuildCap and BuildMantle turn those rings into vertex
 * buffers, and a bounding box is taken from the outer rings. ExportVertices reads the same rings,
 * so it reflects the last rebuild. The variant lives only in the type code, which Convert and
 * ConvertCylindricSolid change and the TYPE section stores.
 */
#include "CylindricSolid.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"
#include "TypeCodes.h"

#include <KavroEngine/KavroEngine.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

using namespace kavro;

// The same class is registered under three type codes and class ids, one per variant; nothing else
// in the object tells the variants apart.
KAVRO_REGISTER_CLASS(CCylindricSolid, TC_CYLINDRICSOLID_CYLINDER, RenderObject, &IID_ICylindricSolid,
                     &CLSID_CylindricSolidCylinder, true, true);
KAVRO_REGISTER_CLASS(CCylindricSolid, TC_CYLINDRICSOLID_CONE, RenderObject, &IID_ICylindricSolid,
                     &CLSID_CylindricSolidCone, true, true);
KAVRO_REGISTER_CLASS(CCylindricSolid, TC_CYLINDRICSOLID_FREE, RenderObject, &IID_ICylindricSolid,
                     &CLSID_CylindricSolidFree, true, true);

namespace {

// Default colours indexed by face number, assigned face by face in the constructor.
constexpr COLORREF kDefaultColors[4] = {0xFFFF7F3F, 0xFFAF9F2F, 0xFF9F7F5F, 0xFF7F3F0F};

// Cull modes 1 and 2 exchanged (the inner mantle faces inward); other values stay.
int32_t SwappedCullMode(int32_t mode)
{
    return mode == 1 ? 2 : mode == 2 ? 1 : mode;
}

} // namespace

// Properties are registered before any default is assigned. The defaults are bottom radii 0.5 and
// 0.4, top radii 0.3 and 0.1, height 0.5, corner count 8, every state FALSE and the axis along +y.
CCylindricSolid::CCylindricSolid()
{
    SetNameText(L"CylindricSolid");
    RegisterProperties();
    m_Faces.SetDefaults(2);
    for (CDOUBLEProperty &angle : m_Angles)
        angle.AssignValue(0.0);
    for (CDOUBLEProperty &bevelling : m_Bevellings)
        bevelling.AssignValue(0.0);
    // The single-precision value nearest 0.01, as the stored default has always been.
    m_BorderWidth.AssignValue(static_cast<double>(0.01f));
    m_CornerCount.AssignValue(8);
    m_Centre.AssignValue(VERTEX3D(0.0, 0.0, 0.0));
    m_Diffusion.AssignValue(0.005);
    m_Height.AssignValue(0.5);
    for (uint32_t f = 0; f < FACE_COUNT; ++f) {
        m_Colors[f].AssignValue(kDefaultColors[f]);
        m_TexCoords[f].AssignValue(TEXCOORD(1.0, 1.0));
    }
    m_Radii[RADIUS_BOTTOM_MAIN].AssignValue(0.5);
    m_Radii[RADIUS_BOTTOM_2ND].AssignValue(0.4);
    m_Radii[RADIUS_TOP_MAIN].AssignValue(0.3);
    m_Radii[RADIUS_TOP_2ND].AssignValue(0.1);
    for (CBOOLProperty &state : m_States)
        state.AssignValue(FALSE);
    m_Vectors[VECTOR_AXE].AssignValue(VECTOR3D(0.0, 1.0, 0.0));
    m_Vectors[VECTOR_ROTATING].AssignValue(VECTOR3D(1.0, 0.0, 0.0));
    // The four draw buffers all get the same owner pointer, taken through the ICylindricSolid base
    // of this object.
    IUnknown *self = static_cast<ICylindricSolid *>(this);
    m_Draw.bottomCap.SetOwner(self);
    m_Draw.topCap.SetOwner(self);
    m_Draw.mantle.SetOwner(self);
    m_Draw.innerMantle.SetOwner(self);
}

// ---- Accessors ----------------------------------------------------------------------------------

STDMETHODIMP CCylindricSolid::GetAlphaBlend(DWORD face, IBOOLProperty **out)
{
    // Per-face getters pass FACE_COUNT as the array length, so face selects one of the four faces
    // numbered as in the face enum.
    return HandOutAt(m_Faces.AlphaBlend, FACE_COUNT, face, out);
}

STDMETHODIMP CCylindricSolid::GetAlphaFunc(DWORD which, DWORD face, IProperty **out)
{
    // Takes a second index besides the face, so the lookup is left to the face settings object
    // rather than HandOutAt.
    return m_Faces.GetAlphaFunc(which, face, out);
}

STDMETHODIMP CCylindricSolid::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Angles, ANGLE_COUNT, which, out);
}

STDMETHODIMP CCylindricSolid::GetBevelling(DWORD which, IDOUBLEProperty **out)
{
    // The literal counts here and in GetRadius and GetVector equal the declared lengths of
    // m_Bevellings, m_Radii and m_Vectors; changing those arrays means changing these counts too.
    return HandOutAt(m_Bevellings, 2, which, out);
}

STDMETHODIMP CCylindricSolid::GetBorderWidth(IDOUBLEProperty **out)
{
    return HandOut(m_BorderWidth, out);
}

STDMETHODIMP CCylindricSolid::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CCylindricSolid::GetColor(DWORD face, ICOLORREFProperty **out)
{
    return HandOutAt(m_Colors, FACE_COUNT, face, out);
}

STDMETHODIMP CCylindricSolid::GetCornerCount(IDWORDProperty **out)
{
    return HandOut(m_CornerCount, out);
}

STDMETHODIMP CCylindricSolid::GetCullMode(DWORD face, IDWORDProperty **out)
{
    return HandOutAt(m_Faces.CullMode, FACE_COUNT, face, out);
}

STDMETHODIMP CCylindricSolid::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CCylindricSolid::GetHeight(IDOUBLEProperty **out)
{
    return HandOut(m_Height, out);
}

STDMETHODIMP CCylindricSolid::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Faces.NormalInverted, out);
}

STDMETHODIMP CCylindricSolid::GetRadius(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Radii, 4, which, out);
}

STDMETHODIMP CCylindricSolid::GetRenderState(DWORD face, IDWORDProperty **out)
{
    return HandOutAt(m_Faces.RenderState, FACE_COUNT, face, out);
}

STDMETHODIMP CCylindricSolid::GetState(DWORD which, IBOOLProperty **out)
{
    return HandOutAt(m_States, STATE_COUNT, which, out);
}

STDMETHODIMP CCylindricSolid::GetTexCoord(DWORD face, ITEXCOORDProperty **out)
{
    return HandOutAt(m_TexCoords, FACE_COUNT, face, out);
}

STDMETHODIMP CCylindricSolid::GetTexture(DWORD face, IINTProperty **out)
{
    return HandOutAt(m_Faces.Texture, FACE_COUNT, face, out);
}

STDMETHODIMP CCylindricSolid::GetVector(DWORD which, IVECTOR3DProperty **out)
{
    return HandOutAt(m_Vectors, 2, which, out);
}

// ---- Properties and sections --------------------------------------------------------------------

void CCylindricSolid::RegisterProperties()
{
    // Base properties come first, then this class's in a fixed order; the numbering given in the
    // header follows this order, so inserting a property here shifts every later one.
    Base::RegisterProperties();
    RegisterAll(m_Angles);
    RegisterAll(m_Bevellings);
    RegisterProperty(m_BorderWidth);
    RegisterProperty(m_CornerCount);
    RegisterProperty(m_Centre);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Height);
    RegisterProperty(m_Faces.NormalInverted);
    // Ten properties are registered per face in turn, so face f's group starts ten entries after
    // face f - 1's.
    for (uint32_t f = 0; f < FACE_COUNT; ++f) {
        RegisterProperty(m_Faces.AlphaBlend[f]);
        RegisterProperty(m_Faces.AlphaEnable[f]);
        RegisterProperty(m_Faces.AlphaFunction[f]);
        RegisterProperty(m_Faces.AlphaReference[f]);
        RegisterProperty(m_Colors[f]);
        RegisterProperty(m_Faces.CullMode[f]);
        RegisterProperty(m_Faces.FragmentShader[f]);
        RegisterProperty(m_Faces.RenderState[f]);
        RegisterProperty(m_TexCoords[f]);
        RegisterProperty(m_Faces.Texture[f]);
    }
    RegisterAll(m_Radii);
    RegisterAll(m_States);
    RegisterAll(m_Vectors);
    RegisterProperty(VertexShaderProperty());
    UpdateLinkedFlag();
}

void CCylindricSolid::DescribeClassSections(SectionTable &table)
{
    // Section 0 is custom: its payload is the type code written by WriteCustomSection and checked
    // by ReadCustomSection. The other sections record properties directly. Ids run from 0 to 34
    // with none used twice, and the listing order does not follow the ids.
    table.Add(0, "SN_CYLINDRICSOLID_TYPE").Custom();
    table.Add(29, "SN_CYLINDRICSOLID_ALPHABLENDS").Records(m_Faces.AlphaBlend);
    // The alpha function section is filled in by the face settings object, which holds those
    // properties.
    m_Faces.AlphaFuncSection(table.Add(30, "SN_CYLINDRICSOLID_ALPHAFUNC"));
    table.Add(1, "SN_CYLINDRICSOLID_ANGLE_AXE").Records(m_Angles[ANGLE_AXE]);
    table.Add(2, "SN_CYLINDRICSOLID_ANGLE_ROTVECTOR").Records(m_Angles[ANGLE_ROTVECTOR]);
    table.Add(3, "SN_CYLINDRICSOLID_ANGLE_CORNERS").Records(m_Angles[ANGLE_CORNERS]);
    table.Add(4, "SN_CYLINDRICSOLID_ANGLE_BOTTOMBEV").Records(m_Angles[ANGLE_BOTTOMBEV]);
    table.Add(5, "SN_CYLINDRICSOLID_ANGLE_TOPBEV").Records(m_Angles[ANGLE_TOPBEV]);
    table.Add(6, "SN_CYLINDRICSOLID_ANGLE_BOTTOMTEX").Records(m_Angles[ANGLE_BOTTOMTEX]);
    table.Add(7, "SN_CYLINDRICSOLID_ANGLE_TOPTEX").Records(m_Angles[ANGLE_TOPTEX]);
    table.Add(8, "SN_CYLINDRICSOLID_BEVELLING_BOTTOM").Records(m_Bevellings[BEVELLING_BOTTOM]);
    table.Add(9, "SN_CYLINDRICSOLID_BEVELLING_TOP").Records(m_Bevellings[BEVELLING_TOP]);
    table.Add(10, "SN_CYLINDRICSOLID_BORDERWIDTH").Records(m_BorderWidth);
    table.Add(11, "SN_CYLINDRICSOLID_CENTRE").Records(m_Centre);
    table.Add(12, "SN_CYLINDRICSOLID_COLORS").Records(m_Colors);
    table.Add(13, "SN_CYLINDRICSOLID_CORNERCOUNT").Records(m_CornerCount);
    table.Add(14, "SN_CYLINDRICSOLID_CULLMODES").Records(m_Faces.CullMode);
    table.Add(15, "SN_CYLINDRICSOLID_DIFFUSION").Records(m_Diffusion);
    table.Add(32, "SN_CYLINDRICSOLID_FRAGMENTSHADERS").Records(m_Faces.FragmentShader);
    table.Add(16, "SN_CYLINDRICSOLID_HEIGHT").Records(m_Height);
    table.Add(33, "SN_CYLINDRICSOLID_NORMAL_INVERTED_STATE").Records(m_Faces.NormalInverted);
    table.Add(17, "SN_CYLINDRICSOLID_RADIUS_BOTTOM_MAIN").Records(m_Radii[RADIUS_BOTTOM_MAIN]);
    table.Add(18, "SN_CYLINDRICSOLID_RADIUS_BOTTOM_2ND").Records(m_Radii[RADIUS_BOTTOM_2ND]);
    table.Add(19, "SN_CYLINDRICSOLID_RADIUS_TOP_MAIN").Records(m_Radii[RADIUS_TOP_MAIN]);
    table.Add(20, "SN_CYLINDRICSOLID_RADIUS_TOP_2ND").Records(m_Radii[RADIUS_TOP_2ND]);
    table.Add(21, "SN_CYLINDRICSOLID_RENDERSTATES").Records(m_Faces.RenderState);
    table.Add(22, "SN_CYLINDRICSOLID_STATE_CORNERED").Records(m_States[STATE_CORNERED]);
    table.Add(23, "SN_CYLINDRICSOLID_STATE_DIFFUSED").Records(m_States[STATE_DIFFUSED]);
    table.Add(24, "SN_CYLINDRICSOLID_STATE_BORDERED").Records(m_States[STATE_BORDERED]);
    table.Add(25, "SN_CYLINDRICSOLID_STATE_ELLIPTIC").Records(m_States[STATE_ELLIPTIC]);
    table.Add(34, "SN_CYLINDRICSOLID_TEXCOORDS").Records(m_TexCoords);
    table.Add(26, "SN_CYLINDRICSOLID_TEXTURES").Records(m_Faces.Texture);
    table.Add(27, "SN_CYLINDRICSOLID_VECTOR_AXE").Records(m_Vectors[VECTOR_AXE]);
    table.Add(28, "SN_CYLINDRICSOLID_VECTOR_ROTATING").Records(m_Vectors[VECTOR_ROTATING]);
    table.Add(31, "SN_CYLINDRICSOLID_STATE_BLENDED_COLORS").Records(m_States[STATE_BLENDED_COLORS]);
}

// TYPE: the type code as int64, no link index.
void CCylindricSolid::WriteCustomSection(int64_t, PayloadWriter &writer)
{
    // Widened to int64 so the payload is eight bytes, the size ReadCustomSection reads back.
    writer.PutInt64(static_cast<int64_t>(GetTypeCodeValue()));
}

// A stored code that is no cylindric-solid code would make the object pass for another class:
// it is refused with a warning and the variant stays.
void CCylindricSolid::ReadCustomSection(int64_t, PayloadReader &payload)
{
    int64_t stored = 0;
    // A payload too short for eight bytes ends the read without a warning and leaves the type code
    // unchanged.
    if (!payload.GetBytes(&stored, sizeof(stored)))
        return;
    const TYPECODE code = static_cast<TYPECODE>(stored);
    if (IsCylindricSolidCode(code)) {
        SetTypeCodeValue(code);
        return;
    }
    // In this file m_pReadMessages is set only inside ReadFromStream, so outside a read, or when
    // the caller passes no list, a refused code is dropped without a message.
    if (m_pReadMessages) {
        char name[KAVRO_MESSAGE_CHARS];
        GetNameNarrow(name, sizeof(name));
        char text[KAVRO_MESSAGE_CHARS];
        snprintf(text, sizeof(text),
                 "Section \"SN_CYLINDRICSOLID_TYPE\" of object \"%s\" holds type code 0x%08X, which is no cylindric "
                 "solid; the object stays 0x%08X.",
                 name, static_cast<unsigned>(code), static_cast<unsigned>(GetTypeCodeValue()));
        AddWarning(m_pReadMessages, text);
    }
}

STDMETHODIMP CCylindricSolid::ReadFromStream(IStdStream *stream, LONG size, IStrings *messages)
{
    // The previous list is saved and put back rather than cleared, so a nested read hands the
    // outer read's list back on return.
    IStrings *saved = m_pReadMessages;
    m_pReadMessages = messages;
    HRESULT hr = Base::ReadFromStream(stream, size, messages);
    m_pReadMessages = saved;
    return hr;
}

void CCylindricSolid::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Faces.EnumIndexProperties(visitor);
}

void CCylindricSolid::CompactArrays()
{
    Base::CompactArrays();
    // These are the same four ring arrays that GetArraysMemorySize counts; the cap and mantle
    // buffers are not compacted here.
    m_Draw.bottomRing.Compact();
    m_Draw.topRing.Compact();
    m_Draw.innerBottomRing.Compact();
    m_Draw.innerTopRing.Compact();
}

uint32_t CCylindricSolid::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Draw.bottomRing.GetAllocatedBytes() + m_Draw.topRing.GetAllocatedBytes() +
           m_Draw.innerBottomRing.GetAllocatedBytes() + m_Draw.innerTopRing.GetAllocatedBytes();
}

HRESULT CCylindricSolid::Convert(TYPECODE typeCode)
{
    if (!IsCylindricSolidCode(typeCode))
        return E_INVALIDARG;
    // Converting to the current variant reports E_ABORT and does not mark the object changed.
    if (typeCode == GetTypeCodeValue())
        return E_ABORT;
    // Only the code changes; the radii stay as stored, and the new variant rule picks among them
    // at the next UpdateDrawData.
    SetTypeCodeValue(typeCode);
    MarkChanged();
    return S_OK;
}

// ---- Draw data ----------------------------------------------------------------------------------

void CCylindricSolid::UpdateDrawData()
{
    // Order matters. The per-face loop comes first because BuildRings reads textureScales and
    // BuildMantle reads colors. BuildRings must run before the cap and mantle builders because it
    // sets ringCount and bordered and fills the rings they read.
    Base::UpdateDrawData();
    ObjectCore *holder = IndexHolder();
    for (uint32_t f = 0; f < FACE_COUNT; ++f) {
        m_Faces.Cache(f, holder, m_Draw.faces[f]);
        m_Draw.colors[f] = m_Colors[f].GetEffectiveValue();
        m_Draw.textureScales[f] = m_TexCoords[f].GetFloatSafeValue();
    }
    m_Draw.faces[FACE_INNER_MANTLE].cullMode = SwappedCullMode(m_Draw.faces[FACE_INNER_MANTLE].cullMode);
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.axisVector = m_Vectors[VECTOR_AXE].GetFloatSafeValue();
    m_Draw.rotatingVector = m_Vectors[VECTOR_ROTATING].GetFloatSafeValue();
    m_Draw.axeAngle = m_Angles[ANGLE_AXE].GetFloatSafeValue();
    m_Draw.rotatingAngle = m_Angles[ANGLE_ROTVECTOR].GetFloatSafeValue();
    const VECTOR3D &axis = m_Draw.axisVector;
    // Example: an axis of (0, -2, 0) or (0, 0, 0) gives 0, while (0.001, -1, 0) or (0, 1, 0) gives
    // 1.
    m_Draw.drawable = axis.x == 0.0 && axis.z == 0.0 && axis.y <= 0.0 ? 0 : 1;
    m_Draw.normalSign = m_Faces.NormalSign();
    m_Draw.blendedColors = m_States[STATE_BLENDED_COLORS].GetEffectiveValue();

    BuildRings();

    // The bottom cap gets the negated sign, so with the default sign 1 the bottom faces -y and the
    // top +y. The inner mantle likewise gets the negated sign, so its horizontal normals point
    // towards the axis.
    BuildCap(FACE_BOTTOM, m_Draw.bottomRing, m_Draw.innerBottomRing, -m_Draw.normalSign, m_Draw.bottomCap);
    BuildCap(FACE_TOP, m_Draw.topRing, m_Draw.innerTopRing, m_Draw.normalSign, m_Draw.topCap);
    BuildMantle(FACE_MANTLE, m_Draw.bottomRing, m_Draw.topRing, m_Draw.normalSign, m_Draw.mantle);
    // Inner rings exist only while bordered, so the inner mantle is built only then.
    if (m_Draw.bordered)
        BuildMantle(FACE_INNER_MANTLE, m_Draw.innerBottomRing, m_Draw.innerTopRing, -m_Draw.normalSign,
                    m_Draw.innerMantle);

    // Only the origin and the outer rings enter the box; the inner rings are not added.
    Bounds box = Bounds::AroundOrigin();
    for (const VERTEX3DT &p : m_Draw.bottomRing)
        box.Add(p);
    for (const VERTEX3DT &p : m_Draw.topRing)
        box.Add(p);
    box.Corners(m_Draw.bounds);
}

// The outline rings of the solid's own frame. Outline point i lies at angle 2 pi i / n less the
// corner angle; each end is a plane through (0, +-h/2, 0) tilted by its bevelling towards its
// bevel angle; the texture of an end is the disc inscribed in its texture scale, turned by its
// texture angle. The top ring is stored in reverse order. Inner rings (bordered) lie the border
// width inside.
void CCylindricSolid::BuildRings()
{
    const TYPECODE variant = GetTypeCodeValue();
    const bool elliptic = m_States[STATE_ELLIPTIC].GetEffectiveValue() != 0;
    const double b = m_Radii[RADIUS_BOTTOM_MAIN].GetFloatSafeValue();
    const double b2 = m_Radii[RADIUS_BOTTOM_2ND].GetFloatSafeValue();
    const double t = m_Radii[RADIUS_TOP_MAIN].GetFloatSafeValue();
    const double t2 = m_Radii[RADIUS_TOP_2ND].GetFloatSafeValue();
    double rb = b, rb2 = b2, rt = t, rt2 = t2;
    // Worked with the default radii b 0.5, b2 0.4, t 0.3, t2 0.1. The cylinder gives 0.5 for all
    // four when not elliptic, and 0.5, 0.4, 0.5, 0.4 when elliptic. The cone keeps t and, when
    // elliptic, scales it by b2 / b to 0.3 × 0.8 = 0.24, so the top keeps the bottom's aspect. The
    // free solid takes 0.5, 0.4, 0.3, 0.1 whatever the elliptic state.
    if (variant != TC_CYLINDRICSOLID_FREE) {
        rb2 = elliptic ? b2 : b;
        if (variant == TC_CYLINDRICSOLID_CONE) {
            rt = t;
            // A zero bottom main radius gives a zero second top radius instead of dividing by
            // zero.
            rt2 = elliptic ? (b != 0.0 ? t * (b2 / b) : 0.0) : t;
        } else {
            rt = rb;
            rt2 = rb2;
        }
    }

    const double h = m_Height.GetFloatSafeValue();
    const double w = m_BorderWidth.GetFloatSafeValue();
    const double corners = -m_Angles[ANGLE_CORNERS].GetFloatSafeValue() * kDegrees;
    const double bevelBottom = m_Bevellings[BEVELLING_BOTTOM].GetFloatSafeValue();
    const double bevelTop = m_Bevellings[BEVELLING_TOP].GetFloatSafeValue();
    const double bevelAngleBottom = m_Angles[ANGLE_BOTTOMBEV].GetFloatSafeValue() * kDegrees;
    const double bevelAngleTop = m_Angles[ANGLE_TOPBEV].GetFloatSafeValue() * kDegrees;
    const double textureBottom = m_Angles[ANGLE_BOTTOMTEX].GetFloatSafeValue() * kDegrees;
    const double textureTop = m_Angles[ANGLE_TOPTEX].GetFloatSafeValue() * kDegrees;
    const TEXCOORD scaleBottom = m_Draw.textureScales[FACE_BOTTOM];
    const TEXCOORD scaleTop = m_Draw.textureScales[FACE_TOP];

    // The cornered state, the stored corner count and the factory object's polygon count all go
    // into CornerCountInUse, so n need not equal m_CornerCount.
    const uint32_t n = CornerCountInUse(m_States[STATE_CORNERED].GetEffectiveValue(), m_CornerCount.GetEffectiveValue(),
                                        PolygonCountOf(GetFactoryObject()));
    const bool bordered = m_States[STATE_BORDERED].GetEffectiveValue() != 0;
    m_Draw.ringCount = n;
    m_Draw.bordered = bordered ? 1 : 0;
    m_Draw.bottomRing.SetSize(n);
    m_Draw.topRing.SetSize(n);
    if (bordered) {
        m_Draw.innerBottomRing.SetSize(n);
        m_Draw.innerTopRing.SetSize(n);
    }

    struct End
    {
        double main, second, bevel, bevelAngle, textureAngle, height;
        TEXCOORD scale;
    };
    // The ends sit symmetric about the origin, e.g. at -0.25 and 0.25 for the default height 0.5.
    const End bottom = {rb, rb2, bevelBottom, bevelAngleBottom, textureBottom, -h / 2, scaleBottom};
    const End top = {rt, rt2, bevelTop, bevelAngleTop, textureTop, h / 2, scaleTop};
    // x and z follow the ellipse with semi-axes main and second. y adds a tilt term that is zero
    // for bevelling 0, which keeps the end flat; otherwise it peaks at bevel × main where a +
    // bevelAngle is 0, e.g. 0.2 × 0.5 = 0.1 above the end height. The texture uses ti, so with
    // scale (1, 1) and texture angle 0, point 0 maps to (1, 0.5).
    auto outer = [](const End &end, double a, double ti) {
        return VERTEX3DT(end.main * cos(a), end.bevel * end.main * cos(a + end.bevelAngle) + end.height,
                         end.second * sin(a), (0.5 + 0.5 * cos(ti + end.textureAngle)) * end.scale.u,
                         (0.5 + 0.5 * sin(ti + end.textureAngle)) * end.scale.v);
    };
    // Radii shrink by w, and k rescales the tilt so the inner point lies on the same tilted plane:
    // k × bevel × main equals bevel × (main - w). With main 0.5 and w 0.01, k is 0.98, and the
    // texture disc shrinks by the same factor. A zero radius skips the division and puts that
    // coordinate at the end height or the texture centre.
    auto inner = [w](const End &end, double a, double ti) {
        const double k = end.main != 0.0 ? (end.main - w) / end.main : 0.0;
        const double k2 = end.second != 0.0 ? (end.second - w) / end.second : 0.0;
        return VERTEX3DT((end.main - w) * cos(a),
                         end.main != 0.0 ? k * (end.bevel * end.main) * cos(a + end.bevelAngle) + end.height
                                         : end.height,
                         (end.second - w) * sin(a),
                         end.main != 0.0 ? (0.5 + 0.5 * k * cos(ti + end.textureAngle)) * end.scale.u
                                         : 0.5 * end.scale.u,
                         end.second != 0.0 ? (0.5 + 0.5 * k2 * sin(ti + end.textureAngle)) * end.scale.v
                                           : 0.5 * end.scale.v);
    };

    // Worked with n 8: ti steps by 45 degrees, and point i goes to bottomRing[i] and topRing[7 -
    // i]. So topRing[n - 1 - i] is the point above bottomRing[i], which is how BuildMantle and
    // ExportVertices index it.
    for (uint32_t i = 0; i < n; ++i) {
        const double ti = i * (2.0 * kPi / n);
        // Only the outline angle a carries the corner offset; the texture angle ti does not, so
        // turning the corners leaves the cap texture in place.
        const double a = ti + corners;
        m_Draw.bottomRing[i] = outer(bottom, a, ti);
        m_Draw.topRing[n - 1 - i] = outer(top, a, ti);
        if (bordered) {
            m_Draw.innerBottomRing[i] = inner(bottom, a, ti);
            m_Draw.innerTopRing[n - 1 - i] = inner(top, a, ti);
        }
    }

    // Diffusion runs only after all rings are built, on outer and inner points alike, with the
    // offsets reset before the pass.
    if (m_States[STATE_DIFFUSED].GetEffectiveValue()) {
        const double amount = m_Diffusion.GetFloatSafeValue();
        ResetDiffusionOffsets();
        for (uint32_t j = 0; j < n; ++j) {
            Diffuse(m_Draw.bottomRing[j], amount);
            Diffuse(m_Draw.topRing[j], amount);
            if (bordered) {
                Diffuse(m_Draw.innerBottomRing[j], amount);
                Diffuse(m_Draw.innerTopRing[j], amount);
            }
        }
    }
}

// The draw vertices of a cap by its render state: filled or textured a strip around the rim
// (bordered) or a zig-zag strip across the outline; outline the closed outer (and inner) loop;
// points the ring points. Other states leave the vertices as they were.
void CCylindricSolid::BuildCap(uint32_t face, const std_vector<VERTEX3DT, 2> &outer,
                               const std_vector<VERTEX3DT, 2> &inner, double normalY,
                               TGLBufferObject<VERTEX3FNT> &target)
{
    const uint32_t n = m_Draw.ringCount;
    const bool bordered = m_Draw.bordered != 0;
    const VECTOR3D normal(0.0, normalY, 0.0);
    std_vector<VERTEX3FNT, 1> &out = target.Vertices();
    // With n 8 this gives 18 vertices for a bordered fill, 8 for an unbordered one, 9 or 18 for
    // outlines and 8 or 16 for points.
    switch (m_Draw.faces[face].renderState) {
    case 3:
    case 4:
        // Inner and outer points alternate, and j = n repeats point 0 so the strip closes.
        if (bordered) {
            out.SetSize(2 * n + 2);
            for (uint32_t j = 0; j <= n; ++j) {
                out[2 * j] = DrawVertex(inner[j % n], normal);
                out[2 * j + 1] = DrawVertex(outer[j % n], normal);
            }
        } else {
            // The vertices follow the same ZigZagIndex order that ExportVertices walks in triples
            // for its caps.
            out.SetSize(n);
            for (uint32_t k = 0; k < n; ++k)
                out[k] = DrawVertex(outer[ZigZagIndex(n, k)], normal);
        }
        break;
    case 2: {
        const uint32_t loops = bordered ? 2 : 1;
        // Each loop gets n + 1 vertices, the last repeating point 0 to close it; the inner loop
        // starts at index n + 1.
        out.SetSize(loops * (n + 1));
        for (uint32_t j = 0; j <= n; ++j) {
            out[j] = DrawVertex(outer[j % n], normal);
            if (bordered)
                out[n + 1 + j] = DrawVertex(inner[j % n], normal);
        }
        break;
    }
    case 1:
        out.SetSize((bordered ? 2 : 1) * n);
        for (uint32_t j = 0; j < n; ++j) {
            out[j] = DrawVertex(outer[j], normal);
            if (bordered)
                out[n + j] = DrawVertex(inner[j], normal);
        }
        break;
    default:
        break;
    }
}

// The draw vertices of a mantle: pairs of the lower point j and the upper point above it, the
// lower one in the bottom colour and the upper one in the top colour, with the horizontal
// direction of the point as normal.
void CCylindricSolid::BuildMantle(uint32_t face, const std_vector<VERTEX3DT, 2> &lower,
                                  const std_vector<VERTEX3DT, 2> &upper, int32_t sign,
                                  TGLBufferObject<VERTEX3FNCT> &target)
{
    const uint32_t n = m_Draw.ringCount;
    const TEXCOORD scale = m_Draw.textureScales[face];
    const COLORREF lowColor = m_Draw.colors[FACE_BOTTOM], highColor = m_Draw.colors[FACE_TOP];
    // Horizontal normals point away from the axis for sign 1 and towards it for -1; the line and
    // point states use a fixed +y normal instead.
    auto vertex = [sign](const VERTEX3DT &p, COLORREF color, double u, double v, bool horizontalNormal) {
        const VECTOR3D normal =
            horizontalNormal ? Normalized(VECTOR3D(sign * p.x, 0.0, sign * p.z)) : VECTOR3D(0.0, 1.0, 0.0);
        return DrawVertex(VERTEX3DCT(p.x, p.y, p.z, color, u, v), normal);
    };
    std_vector<VERTEX3FNCT, 1> &out = target.Vertices();
    const int32_t state = m_Draw.faces[face].renderState;
    // In the filled strip u rises by scale.u / n per pair, e.g. 0, 0.125, up to 0.875 for n 8 and
    // scale 1. The closing pair repeats point 0 at u = scale.u, so the texture wraps once around
    // instead of jumping back to 0 across the last quad.
    if (state == 3 || state == 4) {
        out.SetSize(2 * n + 2);
        for (uint32_t j = 0; j < n; ++j) {
            const double u = j * scale.u / n;
            out[2 * j] = vertex(lower[j], lowColor, u, scale.v, true);
            out[2 * j + 1] = vertex(upper[n - 1 - j], highColor, u, 0.0, true);
        }
        out[2 * n] = vertex(lower[0], lowColor, scale.u, scale.v, true);
        out[2 * n + 1] = vertex(upper[n - 1], highColor, scale.u, 0.0, true);
    } else if (state == 1 || state == 2) {
        out.SetSize(2 * n);
        for (uint32_t j = 0; j < n; ++j) {
            out[2 * j] = vertex(lower[j], lowColor, 0.0, 0.0, false);
            out[2 * j + 1] = vertex(upper[n - 1 - j], highColor, 0.0, 0.0, false);
        }
    }
}

// ---- Export -------------------------------------------------------------------------------------

void CCylindricSolid::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    const std_vector<VERTEX3DT, 2> &bottom = m_Draw.bottomRing, &top = m_Draw.topRing;
    const uint32_t n = bottom.GetCount();
    auto add = [sink](const VERTEX3DT &v) { sink->AddVertex(&v, VERTEXFORMAT_VERTEX3DT); };
    if (mode == VERTEXBUFFER_VERTICES) {
        // The origin comes first, so exported ring points start at index 1 and the top ring at n +
        // 1, still in its reversed order.
        add(VERTEX3DT(0, 0, 0, 0, 0));
        for (const VERTEX3DT &p : bottom)
            add(p);
        for (const VERTEX3DT &p : top)
            add(p);
        return;
    }

    // Mantle: the quad between outline points i and i + 1 as two triangles of a strip.
    for (uint32_t i = 0; i < n; ++i) {
        // k wraps the last quad back to point 0; each quad is six vertices, so the mantle exports
        // 6n vertices.
        const uint32_t k = (i + 1) % n;
        add(bottom[i]);
        add(top[n - 1 - i]);
        add(bottom[k]);
        add(top[n - 1 - i]);
        add(bottom[k]);
        add(top[n - 1 - k]);
    }
    if (!m_Draw.bordered) {
        // Unbordered caps: zig-zag triangle j takes the outline points at zig-zag positions j, j +
        // 1 and j + 2.
        for (const std_vector<VERTEX3DT, 2> *ring : {&bottom, &top})
            for (uint32_t j = 0; j < ZigZagTriangleCount(n); ++j)
                for (uint32_t c = 0; c < 3; ++c)
                    add((*ring)[ZigZagIndex(n, j + c)]);
        return;
    }
    // While bordered, each rim is exported as quads between the outer ring and its inner ring, six
    // vertices per segment, bottom rim first and then top.
    const std_vector<VERTEX3DT, 2> *rims[2][2] = {{&bottom, &m_Draw.innerBottomRing}, {&top, &m_Draw.innerTopRing}};
    for (auto &rim : rims) {
        const std_vector<VERTEX3DT, 2> &r = *rim[0], &q = *rim[1];
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t k = (i + 1) % n;
            add(r[i]);
            add(q[i]);
            add(r[k]);
            add(q[i]);
            add(r[k]);
            add(q[k]);
        }
    }
}

// ---- Export of the library ----------------------------------------------------------------------

// Switches a cylindric solid to another variant. Only objects of this class are converted, so no
// other engine object can come to pass for a cylindric solid.
extern "C" HRESULT WINAPI ConvertCylindricSolid(IKavroEngineObject *object, TYPECODE typeCode)
{
    // Returns E_POINTER for no object and E_INVALIDARG for a bad target code or an object that is
    // no cylindric solid; otherwise it returns Convert's result, including E_ABORT for the present
    // variant.
    if (!object)
        return E_POINTER;
    if (!IsCylindricSolidCode(typeCode))
        return E_INVALIDARG;
    ObjectCore *core = CoreOf(object);
    if (!core || !IsCylindricSolidCode(core->GetTypeCodeValue()))
        return E_INVALIDARG;
    // The cast rests on the check above: the three cylindric codes are the ones registered to
    // CCylindricSolid at the top of this file.
    return static_cast<CCylindricSolid *>(core)->Convert(typeCode);
}
