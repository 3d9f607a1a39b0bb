/*
 * Builds a body of revolution from a profile of coloured vertices. Each rebuild turns every drawn
 * profile point about the local y axis into a ring of corner points, or an open arc when cutting
 * is on. The points are stored in a lattice with normals and with one colour per profile vertex;
 * the positions can then be diffused. The lattice is packed into float vertices and strip ranges
 * according to the face's render state, and the bounding corners are cached. SetVertexCount and
 * CompactArrays re-register all properties, and a stored vertex count read from a stream resizes
 * the profile at once.
 */
#include "Lathe.h"

#include "ClassRegistry.h"
#include "Geometry.h"
#include "SolidGeometry.h"

#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CLathe, TC_LATHE, RenderObject, &IID_ILathe, NULL, true, true);

namespace {
// DescribeClassSections and ReadSection must agree on this id, because the count section is read
// by its own path.
constexpr int64_t kVertexCountSection = 18;
constexpr uint32_t kDefaultProfile = 8;
} // namespace

CLathe::CLathe()
{
    SetNameText(L"Lathe");
    RegisterProperties();
    m_VertexCount.SetValue(kDefaultProfile);

    // Indices 0 to 4 are the axis, rotation, corner-offset, first-cut and second-cut angles, in
    // degrees; by default a cut runs from 0 to 360.
    const double angles[5] = {0, 0, 0, 0, 360};
    for (int i = 0; i < 5; ++i)
        m_Angles[i].AssignValue(angles[i]);
    m_Face.SetDefaults(2);
    m_CornerCount.AssignValue(8);
    for (CBOOLProperty &state : m_States)
        state.AssignValue(FALSE);
    m_Centre.AssignValue(VERTEX3D(0, 0, 0));
    m_Diffusion.AssignValue(0.005);
    m_Scale.AssignValue(VECTOR3D(1, 1, 1));
    m_Vectors[0].AssignValue(kDefaultAxis);
    m_Vectors[1].AssignValue(VECTOR3D(1, 0, 0));
    VertexShaderProperty().AssignValue(-1);
    // The default profile: a bowl of radius up to 1 from y = 1 down to y = -0.75.
    for (uint32_t k = 0; k < kDefaultProfile; ++k) {
        const COLORREF color = Random32();
        // z stores the texture v, so k / 7 runs from 0 at the top point to 1 at the eighth.
        const double x = -RandomUnit();
        m_Vertices[k].AssignValue(VERTEX3DC(x, 1.0 - 0.25 * k, k / 7.0, color));
    }
    m_Draw.vertices.SetOwner(static_cast<ILathe *>(this));
}

// ---- Accessors -------------------------------------------------------------------------------------

STDMETHODIMP CLathe::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CLathe::GetAlphaFunc(DWORD which, IProperty **out)
{
    // The lathe has a single face setting, so the face index is always 0.
    return m_Face.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CLathe::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Angles, 5, which, out);
}

STDMETHODIMP CLathe::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CLathe::GetCornerCount(IDWORDProperty **out)
{
    return HandOut(m_CornerCount, out);
}

STDMETHODIMP CLathe::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CLathe::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CLathe::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

STDMETHODIMP CLathe::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

STDMETHODIMP CLathe::GetScale(IVECTOR3DProperty **out)
{
    return HandOut(m_Scale, out);
}

STDMETHODIMP CLathe::GetState(DWORD which, IBOOLProperty **out)
{
    return HandOutAt(m_States, 4, which, out);
}

STDMETHODIMP CLathe::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

STDMETHODIMP CLathe::GetVector(DWORD which, IVECTOR3DProperty **out)
{
    return HandOutAt(m_Vectors, 2, which, out);
}

STDMETHODIMP CLathe::GetVertex(DWORD index, IVERTEX3DCProperty **out)
{
    // Bounded by the number of vertices the profile holds, not by the value of m_VertexCount.
    return HandOutAt(m_Vertices.GetData(), m_Vertices.GetCount(), index, out);
}

STDMETHODIMP CLathe::GetVertexCount(IDWORDProperty **out)
{
    return HandOut(m_VertexCount, out);
}

// ---- Profile ---------------------------------------------------------------------------------------

void CLathe::SetVertexCount(DWORD count)
{
    // A count at or above KV_SHRINK is refused, and the property is set back to the actual profile
    // length.
    if (count >= KV_SHRINK) {
        m_VertexCount.AssignValue(m_Vertices.GetCount());
        return;
    }
    ResizeRandomVertexList(m_Vertices, count);
    // RegisterAll(m_Vertices) adds one property per profile vertex, so resizing the profile
    // changes the registered list and must be followed by re-registering.
    RegisterProperties();
}

void CLathe::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterAll(m_Angles);
    RegisterProperty(m_CornerCount);
    RegisterProperty(m_Centre);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Face.NormalInverted);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterProperty(m_Scale);
    RegisterAll(m_States);
    RegisterProperty(m_Face.Texture[0]);
    RegisterAll(m_Vectors);
    RegisterProperty(m_VertexCount);
    RegisterProperty(VertexShaderProperty());
    RegisterAll(m_Vertices);
    UpdateLinkedFlag();
}

void CLathe::DescribeClassSections(SectionTable &table)
{
    // Sections are matched by these ids; ids 20 to 23 belong to settings that are listed first
    // here.
    table.Add(20, "SN_LATHE_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(21, "SN_LATHE_ALPHAFUNC"));
    table.Add(0, "SN_LATHE_ANGLE_AXE").Records(m_Angles[0]);
    table.Add(1, "SN_LATHE_ANGLE_ROTVECTOR").Records(m_Angles[1]);
    table.Add(2, "SN_LATHE_ANGLE_CORNERS").Records(m_Angles[2]);
    table.Add(3, "SN_LATHE_ANGLE_CUTTED_FIRST").Records(m_Angles[3]);
    table.Add(4, "SN_LATHE_ANGLE_CUTTED_SECOND").Records(m_Angles[4]);
    table.Add(5, "SN_LATHE_CENTRE").Records(m_Centre);
    table.Add(6, "SN_LATHE_CORNERCOUNT").Records(m_CornerCount);
    table.Add(7, "SN_LATHE_CULLMODE").Records(m_Face.CullMode);
    table.Add(8, "SN_LATHE_DIFFUSION").Records(m_Diffusion);
    table.Add(22, "SN_LATHE_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(23, "SN_LATHE_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(9, "SN_LATHE_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(10, "SN_LATHE_SCALE").Records(m_Scale);
    table.Add(11, "SN_LATHE_STATE_CORNERED").Records(m_States[0]);
    table.Add(12, "SN_LATHE_STATE_DIFFUSED").Records(m_States[1]);
    table.Add(13, "SN_LATHE_STATE_CUTTED").Records(m_States[2]);
    table.Add(14, "SN_LATHE_STATE_TEXCOORDS_CUSTOM").Records(m_States[3]);
    table.Add(15, "SN_LATHE_TEXTURE").Records(m_Face.Texture);
    table.Add(16, "SN_LATHE_VECTOR_AXE").Records(m_Vectors[0]);
    table.Add(17, "SN_LATHE_VECTOR_ROTATING").Records(m_Vectors[1]);
    table.Add(kVertexCountSection, "SN_LATHE_VERTEXCOUNT").Records(m_VertexCount);
    table.Add(19, "SN_LATHE_VERTICES").Records(m_Vertices);
}

// The count resizes the profile at once; it is believed only when that many vertex records fit
// the object's data.
void CLathe::ReadSection(int64_t id, PayloadReader &payload)
{
    if (id != kVertexCountSection) {
        Base::ReadSection(id, payload);
        return;
    }
    int32_t link;
    DWORD count;
    // If the stored count is rejected, neither the count property nor the profile changes. If it
    // is accepted, the link and count are stored first and then the profile is resized to that
    // count.
    if (!ReadStoredCount(payload, CodecOf<CVERTEX3DCProperty>().size, "SN_LATHE_VERTEXCOUNT", m_Vertices.GetCount(),
                         link, count))
        return;
    m_VertexCount.Assign(link, count);
    SetVertexCount(count);
}

void CLathe::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Face.EnumIndexProperties(visitor);
}

void CLathe::CompactArrays()
{
    Base::CompactArrays();
    m_Vertices.Compact();
    m_Draw.lattice.Compact();
    m_Draw.normals.Compact();
    m_Draw.colors.Compact();
    // Re-registers after compacting, as after any other change to the profile array.
    RegisterProperties();
}

uint32_t CLathe::GetArraysMemorySize()
{
    // Adds the bytes allocated by the profile and by every draw array to the base total.
    return Base::GetArraysMemorySize() + m_Vertices.GetAllocatedBytes() + m_Draw.lattice.GetAllocatedBytes() +
           m_Draw.normals.GetAllocatedBytes() + m_Draw.colors.GetAllocatedBytes() +
           m_Draw.vertices.Vertices().GetAllocatedBytes() + m_Draw.stripStarts.GetAllocatedBytes() +
           m_Draw.stripLengths.GetAllocatedBytes();
}

// ---- Draw data -------------------------------------------------------------------------------------

void CLathe::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_Face.Cache(0, IndexHolder(), m_Draw.face);
    m_Draw.axisAngle = m_Angles[0].GetFloatSafeValue();
    m_Draw.rotationAngle = m_Angles[1].GetFloatSafeValue();
    // Only the corner offset and the two cut angles are turned into radians; the axis and rotation
    // angles are cached as given.
    const double cornerOffset = m_Angles[2].GetFloatSafeValue() * kPi / 180.0;
    const double firstCut = m_Angles[3].GetFloatSafeValue() * kPi / 180.0;
    const double secondCut = m_Angles[4].GetFloatSafeValue() * kPi / 180.0;
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.normalSign = m_Face.NormalInverted.GetEffectiveValue() ? -1 : 1;
    m_Draw.scale = m_Scale.GetFloatSafeValue();
    m_Draw.axis = m_Vectors[0].GetFloatSafeValue();
    m_Draw.rotatingVector = m_Vectors[1].GetFloatSafeValue();
    const bool customTexCoords = m_States[3].GetEffectiveValue() != 0;
    m_Draw.cut = m_States[2].GetEffectiveValue() ? 1 : 0;
    // The lathe is not drawable when the axis has no x or z part and its y is zero or negative,
    // for example (0, -1, 0) or (0, 0, 0).
    m_Draw.drawable = m_Draw.axis.x == 0 && m_Draw.axis.z == 0 && m_Draw.axis.y <= 0 ? 0 : 1;
    const uint32_t n = DrawnCount(m_VertexCount, m_Vertices.GetCount());
    const uint32_t corners = CornerCountInUse(m_States[0].GetEffectiveValue(), m_CornerCount.GetEffectiveValue(),
                                              PolygonCountOf(GetFactoryObject()));
    m_Draw.vertexCount = n;
    m_Draw.corners = corners;

    // The lattice holds n rings of corners points each, with point (i, k) at i * corners + k;
    // colours are kept once per profile vertex.
    m_Draw.lattice.SetSize(n * corners);
    m_Draw.normals.SetSize(n * corners);
    m_Draw.colors.SetSize(n);
    const int32_t cut = m_Draw.cut;
    for (uint32_t i = 0; i < n; ++i) {
        VERTEX3DC p = m_Vertices[i].GetFloatSafeValue();
        // Without custom coordinates v runs evenly down the profile (0 for a single vertex).
        if (!customTexCoords)
            p.z = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        m_Draw.colors[i] = p.color;
        for (uint32_t k = 0; k < corners; ++k) {
            // With a closed ring of 8 corners and offset 0, the angles step back 0, -45, ..., -315
            // degrees. With cutting on, first 0, second 360 and 5 corners, they run 0, 90, 180,
            // 270, 360 degrees, so the last point reaches the second cut.
            const double angle = cut ? k * (secondCut - firstCut) / (corners - 1) - firstCut - cornerOffset
                                     : -(k * 2.0 * kPi / corners) - cornerOffset;
            // u = 1 - k / (corners - cut). A closed ring of 8 gives 1, 0.875, ..., 0.125, and the
            // seam copy later supplies 0. A cut arc of 5 gives 1, 0.75, ..., 0.
            m_Draw.lattice[i * corners + k] = VERTEX3DT(p.x * cos(angle), p.y, p.x * sin(angle),
                                                        1.0 - static_cast<double>(k) / (corners - cut), p.z);
        }
    }
    // Normals are computed before diffusion, so diffusion moves positions but leaves the normals
    // of the undiffused surface.
    BuildLatticeNormals(m_Draw.lattice.GetData(), sizeof(VERTEX3DT), corners, n, true, false, m_Draw.normalSign,
                        m_Draw.normals.GetData());
    if (m_States[1].GetEffectiveValue()) {
        const double diffusion = m_Diffusion.GetFloatSafeValue();
        ResetDiffusionOffsets();
        for (VERTEX3DT &p : m_Draw.lattice)
            Diffuse(p, diffusion);
    }
    // BuildDrawVertices only appends strip ranges, so both lists are emptied first.
    m_Draw.stripStarts.SetSize(0);
    m_Draw.stripLengths.SetSize(0);
    BuildDrawVertices();
    Bounds bounds = Bounds::AroundOrigin();
    // The bounds are taken after diffusion, so they enclose the displaced points.
    for (const VERTEX3DT &p : m_Draw.lattice)
        bounds.Add(p.x, p.y, p.z);
    bounds.Corners(m_Draw.boundingCorners);
    // BuildDrawVertices reads the normals, so they are freed only after it runs and only when
    // nothing is linked.
    if (!HasLinks())
        m_Draw.normals.Free();
}

void CLathe::BuildDrawVertices()
{
    const uint32_t n = m_Draw.vertexCount, corners = m_Draw.corners, c = static_cast<uint32_t>(m_Draw.cut);
    // A closed ring repeats corner 0 as a seam vertex, so 8 corners give 9 vertices; a cut arc
    // gives exactly corners vertices.
    const uint32_t ring = corners + 1 - c;   // vertices of a closed ring or an open arc
    std_vector<VERTEX3FNCT, 1> &vertices = m_Draw.vertices.Vertices();
    auto vertex = [&](uint32_t i, uint32_t k, bool seam) {
        const VERTEX3DT &p = m_Draw.lattice[i * corners + k];
        const VECTOR3D &nv = m_Draw.normals[i * corners + k];
        const COLORREF color = m_Draw.colors[i];
        // The colour is split into its four bytes from low to high. A seam vertex gets u 0 so that
        // the texture ends there instead of jumping back to corner 0's u of 1.
        const VERTEX3FNCT out = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                                 static_cast<float>(nv.x), static_cast<float>(nv.y), static_cast<float>(nv.z),
                                 static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                                 static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 24),
                                 seam ? 0.0f : static_cast<float>(p.u), static_cast<float>(p.v)};
        return out;
    };
    auto strip = [&](uint32_t start, uint32_t length) {
        m_Draw.stripStarts.Append(static_cast<int32_t>(start));
        m_Draw.stripLengths.Append(static_cast<int32_t>(length));
    };
    uint32_t v = 0;
    // For states 3 and 4, each band between rings i and i + 1 is one strip of 2 * ring vertices,
    // alternating between the two rings. With 8 profile vertices and a closed ring of 8 corners
    // this gives 7 strips of 18, or 126 vertices.
    switch (m_Draw.face.renderState) {
    case 3:
    case 4:
        vertices.SetSize(n < 2 ? 0 : 2 * (n - 1) * ring);
        for (uint32_t i = 0; i + 1 < n; ++i) {
            for (uint32_t k = 0; k < corners; ++k) {
                vertices[v++] = vertex(i, k, false);
                vertices[v++] = vertex(i + 1, k, false);
            }
            if (!c) {
                vertices[v++] = vertex(i, 0, true);
                vertices[v++] = vertex(i + 1, 0, true);
            }
            strip(2 * ring * i, 2 * ring);
        }
        break;
    // For state 2, each ring comes first as one strip, and then each corner's meridian as a strip
    // of n. The meridians start after the n * ring ring vertices, at (ring + k) * n.
    case 2:
        vertices.SetSize(n * (2 * corners + 1 - c));
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t k = 0; k < corners; ++k)
                vertices[v++] = vertex(i, k, false);
            if (!c)
                vertices[v++] = vertex(i, 0, false);
            strip(ring * i, ring);
        }
        for (uint32_t k = 0; k < corners; ++k) {
            for (uint32_t i = 0; i < n; ++i)
                vertices[v++] = vertex(i, k, false);
            strip((ring + k) * n, n);
        }
        break;
    // For state 1, the plain lattice is written with no strip ranges.
    case 1:
        vertices.SetSize(n * corners);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < corners; ++k)
                vertices[v++] = vertex(i, k, false);
        break;
    default:
        break;
    }
}

void CLathe::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    if (mode == VERTEXBUFFER_VERTICES) {
        // The centre is added first, so lattice point j has export index j + 1.
        sink->AddVertex(&m_Draw.centre, VERTEXFORMAT_VERTEX3D);
        for (const VERTEX3DT &p : m_Draw.lattice)
            sink->AddVertex(&p, VERTEXFORMAT_VERTEX3DT);
        return;
    }
    const uint32_t n = m_Draw.vertexCount, corners = m_Draw.corners;
    // With fewer than two rings there is no band to turn into triangles.
    if (n < 2)
        return;
    auto add = [&](uint32_t i, uint32_t k) {
        const VERTEX3DT &p = m_Draw.lattice[i * corners + k];
        const VERTEX3DCT out(p.x, p.y, p.z, m_Draw.colors[i], p.u, p.v);
        sink->AddVertex(&out, VERTEXFORMAT_VERTEX3DCT);
    };
    // A cut arc leaves its last corner unjoined; a closed ring joins the last corner back to 0
    // through next.
    const uint32_t quads = m_Draw.cut ? corners - 1 : corners;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t k = 0; k < quads; ++k) {
            const uint32_t next = k + 1 < corners ? k + 1 : 0;
            // Each quad becomes two triangles, (i,k) (i+1,k) (i,next) and (i+1,k) (i,next)
            // (i+1,next). With 8 rings of 8 closed corners this gives 7 * 8 * 6 = 336 vertices.
            add(i, k);
            add(i + 1, k);
            add(i, next);
            add(i + 1, k);
            add(i, next);
            add(i + 1, next);
        }
    }
}
