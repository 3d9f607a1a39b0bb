/*
 * Builds and draws a tube swept along cubic curves through a list of control vertices, each with a
 * colour, a direction vector, a handle size and a radius pair, plus a global radius pair at the
 * end of the radius list. SetVertexCount keeps the per-vertex lists sized to the count, with two
 * radii per vertex plus the two global ones, and ReadSection calls it as soon as a stored count is
 * read. UpdateDrawData turns the effective properties into draw data. BuildLattice samples the
 * path and lays a ring of corners at each path point, and BuildDrawVertices lays that lattice out
 * as vertices and strips for the render state. ExportVertices hands out the same lattice as points
 * or as triangles.
 */
#include "Pipeline.h"

#include "ClassRegistry.h"
#include "Geometry.h"
#include "SolidGeometry.h"

#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CPipeline, TC_PIPELINE, RenderObject, &IID_IPipeline, NULL, true, true);

namespace {

// Named because ReadSection must tell this section apart from all the others that
// DescribeClassSections lists.
constexpr int64_t kVertexCountSection = 17;

// A random colour with alpha 255.
COLORREF RandomOpaqueColor()
{
    // Only the top byte is forced, and the lower three bytes come from Random32 as they are.
    return Random32() | 0xFF000000u;
}

VERTEX3D Offset(const VERTEX3D &p, const VECTOR3D &v, double scale)
{
    return VERTEX3D(p.x + v.x * scale, p.y + v.y * scale, p.z + v.z * scale);
}

} // namespace

CPipeline::CPipeline()
{
    SetNameText(L"Pipeline");
    RegisterProperties();
    m_VertexCount.SetValue(2);

    m_Face.SetDefaults(2);
    m_Angles[0].AssignValue(0.0);
    m_Angles[1].AssignValue(0.0);
    m_CornerCounts[0].AssignValue(2);
    m_CornerCounts[1].AssignValue(8);
    m_Diffusion.AssignValue(0.005);
    // Radius entries follow the per-vertex layout that GetRadius uses: entries 0 and 1 belong to
    // vertex 0, and entries 2 and 3 to vertex 1.
    m_Radii[0].AssignValue(0.04);
    m_Radii[1].AssignValue(0.03);
    m_Vertices[0].AssignValue(VERTEX3DC(-0.7, -0.7, -0.2, RandomOpaqueColor()));
    m_Vectors[0].AssignValue(VECTOR3D(0.0, 0.5, 0.0));
    m_VectorSizes[0].AssignValue(0.3);
    m_Radii[2].AssignValue(0.02);
    m_Radii[3].AssignValue(0.01);
    m_Vertices[1].AssignValue(VERTEX3DC(0.8, 0.8, 0.4, RandomOpaqueColor()));
    m_Vectors[1].AssignValue(VECTOR3D(-0.5, 0.5, 0.5));
    m_VectorSizes[1].AssignValue(0.5);
    for (CBOOLProperty &state : m_States)
        state.AssignValue(FALSE);
    VertexShaderProperty().AssignValue(-1);
    m_Draw.vertices.SetOwner(static_cast<IPipeline *>(this));
}

// ---- Accessors -------------------------------------------------------------------------------------

STDMETHODIMP CPipeline::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CPipeline::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Face.GetAlphaFunc(which, 0, out);
}

// Selector 0 is the turn of each ring in its own plane and selector 1 the offset of its first
// corner, both in degrees, as BuildLattice converts them.
STDMETHODIMP CPipeline::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Angles, 2, which, out);
}

// Selector 0 counts the path points inserted between neighbouring control vertices, and selector 1
// counts the corners of each ring.
STDMETHODIMP CPipeline::GetCornerCount(DWORD which, IDWORDProperty **out)
{
    return HandOutAt(m_CornerCounts, 2, which, out);
}

STDMETHODIMP CPipeline::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CPipeline::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CPipeline::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

// Vertex -1 names the global pair; a selector other than 0 or 1 is refused whatever the vertex.
STDMETHODIMP CPipeline::GetRadius(DWORD vertex, DWORD which, IDOUBLEProperty **out)
{
    if (!out)
        return E_POINTER;
    const uint32_t count = m_Radii.GetCount();
    if (which > 1 || count < 2) {
        *out = NULL;
        return E_INVALIDARG;
    }
    // With 6 entries (two vertices), vertex -1 with selector 1 gives index 5, and vertex 1 with
    // selector 0 gives index 2. Vertex 3 gives 6, which is passed on as the count, one past the
    // last entry. Computing in 64 bits keeps vertex*2 from wrapping.
    const uint64_t index = vertex == 0xFFFFFFFFu ? count - 2 + which : static_cast<uint64_t>(vertex) * 2 + which;
    return HandOutAt(m_Radii.GetData(), count, index < count ? static_cast<DWORD>(index) : count, out);
}

STDMETHODIMP CPipeline::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

// Selectors, as BuildLattice reads them: 0 cornered between, 1 cornered tube, 2 diffused, 3
// elliptic, 4 variable radii.
STDMETHODIMP CPipeline::GetState(DWORD which, IBOOLProperty **out)
{
    return HandOutAt(m_States, 5, which, out);
}

STDMETHODIMP CPipeline::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

STDMETHODIMP CPipeline::GetVector(DWORD index, IVECTOR3DProperty **out)
{
    return HandOutAt(m_Vectors.GetData(), m_Vectors.GetCount(), index, out);
}

STDMETHODIMP CPipeline::GetVectorSize(DWORD index, IDOUBLEProperty **out)
{
    return HandOutAt(m_VectorSizes.GetData(), m_VectorSizes.GetCount(), index, out);
}

STDMETHODIMP CPipeline::GetVertex(DWORD index, IVERTEX3DCProperty **out)
{
    return HandOutAt(m_Vertices.GetData(), m_Vertices.GetCount(), index, out);
}

STDMETHODIMP CPipeline::GetVertexCount(IDWORDProperty **out)
{
    return HandOut(m_VertexCount, out);
}

// ---- Vertex count ----------------------------------------------------------------------------------

void CPipeline::SetVertexCount(DWORD count)
{
    if (count > kMaxVertexCount) {
        // No list can hold that many; the stored count goes back to the lists' length.
        m_VertexCount.AssignValue(m_Vertices.GetCount());
        return;
    }
    // Fewer than two vertices would leave no segment, so the stored count is raised to 2 as well.
    if (count < 2) {
        count = 2;
        m_VertexCount.AssignValue(2);
    }
    const uint32_t oldRadii = m_Radii.GetCount();
    const uint32_t oldVertices = m_Vertices.GetCount();
    const uint32_t oldVectors = m_Vectors.GetCount();
    const uint32_t oldSizes = m_VectorSizes.GetCount();
    // The global pair, which always ends the list.
    int32_t globalLinks[2] = {-1, -1};
    double globalValues[2] = {1.0, 1.0};
    // The global pair is saved by its link and its own value, because resizing moves the end of
    // the list.
    if (oldRadii >= 2) {
        for (int k = 0; k < 2; ++k) {
            globalLinks[k] = m_Radii[oldRadii - 2 + k].Link();
            globalValues[k] = m_Radii[oldRadii - 2 + k].OwnValue();
        }
    }

    // Growing from 2 to 4 vertices takes the list from 6 to 10 entries. Entries 6 and 7 get random
    // values, entries 4 and 5 keep the old global values and become vertex 2's pair, and the
    // global pair is written to 8 and 9. Growing by one vertex draws nothing random, and shrinking
    // only rewrites the global pair at the new end.
    const uint32_t radii = 2 * count + 2;
    m_Radii.SetSize(radii);
    for (uint32_t e = oldRadii; e < 2 * count; ++e) {
        const double r1 = RandomDraw() / 32767.0;
        const double r2 = RandomDraw() / 32767.0;
        m_Radii[e].AssignValue(0.1 * (r1 - r2));
    }
    if (oldRadii >= 2)
        for (int k = 0; k < 2; ++k)
            m_Radii[radii - 2 + k].Assign(globalLinks[k], globalValues[k]);

    m_Vectors.SetSize(count);
    for (uint32_t i = oldVectors; i < count; ++i)
        m_Vectors[i].AssignValue(VECTOR3D(0.0, 1.0, 0.0));
    m_VectorSizes.SetSize(count);
    for (uint32_t i = oldSizes; i < count; ++i)
        m_VectorSizes[i].AssignValue(0.1);
    m_Vertices.SetSize(count);
    for (uint32_t i = oldVertices; i < count; ++i)
        m_Vertices[i].AssignValue(VERTEX3DC(0.0, 0.0, 0.0, RandomOpaqueColor()));
    // The lists may have changed length, so registration is redone over their current elements.
    RegisterProperties();
}

// ---- Properties and sections -----------------------------------------------------------------------

void CPipeline::RegisterProperties()
{
    // The lists sized by the vertex count are registered after every fixed property.
    // UpdateLinkedFlag runs only once all of them are in.
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterAll(m_Angles);
    RegisterAll(m_CornerCounts);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Face.NormalInverted);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterAll(m_States);
    RegisterProperty(m_Face.Texture[0]);
    RegisterProperty(m_VertexCount);
    RegisterProperty(VertexShaderProperty());
    RegisterAll(m_Radii);
    RegisterAll(m_Vectors);
    RegisterAll(m_VectorSizes);
    RegisterAll(m_Vertices);
    UpdateLinkedFlag();
}

void CPipeline::DescribeClassSections(SectionTable &table)
{
    // The count section is described first, next to the list sections whose lengths it sets.
    table.Add(kVertexCountSection, "SN_PIPELINE_VERTEXCOUNT").Records(m_VertexCount);
    table.Add(19, "SN_PIPELINE_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(20, "SN_PIPELINE_ALPHAFUNC"));
    table.Add(0, "SN_PIPELINE_ANGLE_AXE").Records(m_Angles[0]);
    table.Add(1, "SN_PIPELINE_ANGLE_CORNERS").Records(m_Angles[1]);
    table.Add(3, "SN_PIPELINE_CORNERCOUNT_BETWEEN").Records(m_CornerCounts[0]);
    table.Add(4, "SN_PIPELINE_CORNERCOUNT_TUBE").Records(m_CornerCounts[1]);
    table.Add(5, "SN_PIPELINE_CULLMODE").Records(m_Face.CullMode);
    table.Add(6, "SN_PIPELINE_DIFFUSION").Records(m_Diffusion);
    table.Add(21, "SN_PIPELINE_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(22, "SN_PIPELINE_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(7, "SN_PIPELINE_RADIUSES").Records(m_Radii);
    table.Add(8, "SN_PIPELINE_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(9, "SN_PIPELINE_STATE_CORNERED_BETWEEN").Records(m_States[0]);
    table.Add(10, "SN_PIPELINE_STATE_CORNERED_TUBE").Records(m_States[1]);
    table.Add(11, "SN_PIPELINE_STATE_DIFFUSED").Records(m_States[2]);
    table.Add(12, "SN_PIPELINE_STATE_ELLIPTIC").Records(m_States[3]);
    table.Add(13, "SN_PIPELINE_STATE_VARIABLE_RADS").Records(m_States[4]);
    table.Add(14, "SN_PIPELINE_TEXTURE").Records(m_Face.Texture);
    table.Add(15, "SN_PIPELINE_VECTORS").Records(m_Vectors);
    table.Add(16, "SN_PIPELINE_VECTOR_SIZES").Records(m_VectorSizes);
    table.Add(18, "SN_PIPELINE_VERTICES").Records(m_Vertices);
}

// The count resizes the lists at once, so the list sections read later fill lists of its length.
// A count is believed only when that many vertex records fit the object's data.
void CPipeline::ReadSection(int64_t id, PayloadReader &payload)
{
    if (id != kVertexCountSection) {
        Base::ReadSection(id, payload);
        return;
    }
    int32_t link;
    DWORD count;
    // ReadStoredCount gets the size of one vertex record and the current list length to judge the
    // stored count. When it refuses, nothing here is changed.
    if (!ReadStoredCount(payload, CodecOf<CVERTEX3DCProperty>().size, "SN_PIPELINE_VERTEXCOUNT",
                         m_Vertices.GetCount(), link, count))
        return;
    m_VertexCount.Assign(link, count);
    // SetVertexCount may still clamp the count and rewrite the stored value, for instance to 2
    // when fewer was read.
    SetVertexCount(count);
}

void CPipeline::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Face.EnumIndexProperties(visitor);
}

void CPipeline::CompactArrays()
{
    Base::CompactArrays();
    m_Radii.Compact();
    m_Vectors.Compact();
    m_VectorSizes.Compact();
    m_Vertices.Compact();
    m_Draw.lattice.Compact();
    m_Draw.normals.Compact();
    RegisterProperties();
}

uint32_t CPipeline::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Radii.GetAllocatedBytes() + m_Vectors.GetAllocatedBytes() +
           m_VectorSizes.GetAllocatedBytes() + m_Vertices.GetAllocatedBytes() + m_Draw.lattice.GetAllocatedBytes() +
           m_Draw.normals.GetAllocatedBytes() + m_Draw.vertices.Vertices().GetAllocatedBytes() +
           m_Draw.stripStarts.GetAllocatedBytes() + m_Draw.stripLengths.GetAllocatedBytes();
}

// ---- Draw data -------------------------------------------------------------------------------------

void CPipeline::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_Face.Cache(0, IndexHolder(), m_Draw.face);
    // The sign is 1 when normals are inverted and -1 otherwise, so the default faces use -1.
    m_Draw.normalSign = m_Face.NormalInverted.GetEffectiveValue() ? 1 : -1;
    // n comes from the effective, possibly linked, count together with the list length, so it can
    // differ from the stored count.
    const uint32_t n = DrawnCount(m_VertexCount, m_Vertices.GetCount());
    m_Draw.vertexCount = n;
    m_Draw.stripStarts.SetSize(0);
    m_Draw.stripLengths.SetSize(0);
    if (n < 2) {
        // A link can lower the count below two: there is no path to draw.
        m_Draw.samples = 0;
        m_Draw.lattice.SetSize(0);
        m_Draw.normals.SetSize(0);
        m_Draw.vertices.Vertices().SetSize(0);
        Bounds::AroundOrigin().Corners(m_Draw.boundingCorners);
        return;
    }
    BuildLattice(n);
    BuildDrawVertices();
    // Bounds start around the origin and grow by every lattice point, so the origin always lies
    // inside the box.
    Bounds bounds = Bounds::AroundOrigin();
    for (const VERTEX3DCT &p : m_Draw.lattice)
        bounds.Add(p.x, p.y, p.z);
    bounds.Corners(m_Draw.boundingCorners);
    // The draw vertices already hold copies of the normals, so the normal list is kept only while
    // the object has links.
    if (!HasLinks())
        m_Draw.normals.Free();
}

// The path through the control vertices, a ring of corners at every path point, the normals and
// the wobble.
void CPipeline::BuildLattice(uint32_t n)
{
    // Both angles are stored in degrees. The first turns every ring in its plane, and the second
    // shifts where corner 0 sits.
    const double axisTurn = m_Angles[0].GetFloatSafeValue() * kPi / 180.0;
    const double cornerOffset = m_Angles[1].GetFloatSafeValue() * kPi / 180.0;
    const BOOL variable = m_States[4].GetEffectiveValue();
    const BOOL elliptic = m_States[3].GetEffectiveValue();
    const PolygonCountSettings polygons = PolygonCountOf(GetFactoryObject());
    const uint32_t between = TessellationCount(m_States[0].GetEffectiveValue(), m_CornerCounts[0].GetEffectiveValue(),
                                               polygons.divisor, polygons.reduceFixedCounts);
    const uint32_t corners = CornerCountInUse(m_States[1].GetEffectiveValue(),
                                              m_CornerCounts[1].GetEffectiveValue(), polygons);

    // Radii: a pair per control vertex, or the global pair.
    std_vector<double, 1> radii(variable ? 2 * n : 2);
    auto radius = [&](uint32_t entry) { return m_Radii[entry].GetFloatSafeValue(); };
    if (variable) {
        for (uint32_t i = 0; i < n; ++i) {
            radii[2 * i] = radius(2 * i);
            radii[2 * i + 1] = elliptic ? radius(2 * i + 1) : radii[2 * i];
        }
    } else {
        // With fixed radii, the last two entries, the global pair, give the radii. Without the
        // elliptic state, the second radius repeats the first, so the ring is a circle.
        const uint32_t last = m_Radii.GetCount() - 1;
        radii[0] = radius(last - 1);
        radii[1] = elliptic ? radius(last) : radii[0];
    }

    // Control polygon of the cubic segments: the outgoing handle is the vertex's vector as it is,
    // the incoming one has the vertex's size.
    std_vector<VERTEX3DC, 1> controls(n);
    std_vector<VECTOR3D, 1> directions(n);
    std_vector<double, 1> sizes(n);
    for (uint32_t i = 0; i < n; ++i) {
        controls[i] = m_Vertices[i].GetFloatSafeValue();
        directions[i] = m_Vectors[i].GetFloatSafeValue();
        sizes[i] = m_VectorSizes[i].GetFloatSafeValue();
    }
    std_vector<VERTEX3D, 1> bezier(3 * (n - 1) + 1);
    auto position = [&](uint32_t i) { return VERTEX3D(controls[i].x, controls[i].y, controls[i].z); };
    bezier[0] = position(0);
    for (uint32_t i = 1; i < n; ++i) {
        bezier[3 * i - 2] = Offset(position(i - 1), directions[i - 1], 1.0);
        const double length = VectorLength(directions[i]);
        // Only the direction of the vertex's vector is used here. For a vector (0,2,0) and a size
        // of 0.5, the handle sits at the point minus (0,0.5,0). A zero vector puts the handle on
        // the point itself.
        bezier[3 * i - 1] = length != 0 ? Offset(position(i), directions[i], -sizes[i] / length) : position(i);
        bezier[3 * i] = position(i);
    }

    // Path points with blended colours (and radii).
    const uint32_t samples = n + (n - 1) * between;
    std_vector<VERTEX3DC, 1> path(samples);
    std_vector<double, 1> pathRadii(variable ? 2 * samples : 0);
    for (uint32_t i = 0; i < n; ++i) {
        // Control vertex i lands at path index i*(between+1). With n=2 and between=3 there are 5
        // samples, and the two vertices sit at 0 and 4.
        const uint32_t m = i * (between + 1);
        const VERTEX3D p = bezier[3 * i];
        path[m] = VERTEX3DC(p.x, p.y, p.z, controls[i].color);
        if (variable) {
            pathRadii[2 * m] = radii[2 * i];
            pathRadii[2 * m + 1] = radii[2 * i + 1];
        }
        if (i + 1 == n)
            break;
        for (uint32_t j = 1; j <= between; ++j) {
            // For between=3, t takes 0.25, 0.5 and 0.75, so t never reaches 0 or 1 here.
            const double t = static_cast<double>(j) / (between + 1);
            const VERTEX3D q = CubicBezierPoint(bezier[3 * i], bezier[3 * i + 1], bezier[3 * i + 2], bezier[3 * i + 3], t);
            COLORREF color = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int from = (controls[i].color >> shift) & 0xFF, to = (controls[i + 1].color >> shift) & 0xFF;
                // Each byte, alpha included, is blended separately and truncated toward its start.
                // From 0 to 255 at t=0.25 gives 63, and from 255 to 0 gives 255-63=192.
                const int channel = from + static_cast<int>((to - from) * t);
                color |= static_cast<COLORREF>(channel & 0xFF) << shift;
            }
            path[m + j] = VERTEX3DC(q.x, q.y, q.z, color);
            if (variable) {
                for (int k = 0; k < 2; ++k) {
                    const double r = radii[2 * i + k], next = radii[2 * i + 2 + k];
                    pathRadii[2 * (m + j) + k] = r + (next - r) * t;
                }
            }
        }
    }

    // Ring in the x-z plane, then turned onto the path's direction at every path point.
    std_vector<VECTOR3D, 1> ring(corners);
    auto buildRing = [&](double main, double second) {
        for (uint32_t k = 0; k < corners; ++k) {
            // For 4 corners with no offset, a is 0, π/2, π and 3π/2, so the ring points fall on
            // the main and second radii in turn.
            const double a = k * 2.0 * kPi / corners + cornerOffset;
            double x = main * cos(a), z = second * sin(a);
            RotatePoint2D(x, z, 0.0, 0.0, axisTurn);
            ring[k] = VECTOR3D(x, 0.0, z);
        }
    };
    // With fixed radii, one ring serves every path point. Otherwise the ring is rebuilt per point
    // from the interpolated pair.
    if (!variable)
        buildRing(radii[0], radii[1]);
    m_Draw.between = between;
    m_Draw.samples = samples;
    m_Draw.corners = corners;
    m_Draw.lattice.SetSize(samples * corners);
    double theta = 0;
    VECTOR3D axis(0, 0, 0);
    for (uint32_t m = 0; m < samples; ++m) {
        if (variable)
            buildRing(pathRadii[2 * m], pathRadii[2 * m + 1]);
        // The last path point has no next edge, so it keeps the angle and axis of the edge before
        // it.
        if (m + 1 < samples) {
            const VECTOR3D e(path[m + 1].x - path[m].x, path[m + 1].y - path[m].y, path[m + 1].z - path[m].z);
            theta = AngleBetweenVectors(kDefaultAxis, e);
            axis = Cross(e, kDefaultAxis);
        }
        for (uint32_t k = 0; k < corners; ++k) {
            // Each ring point is turned by the angle between kDefaultAxis and the edge, about
            // their cross product, then moved to the path point.
            const VECTOR3D turned = RotateAroundAxis(ring[k], axis, theta);
            m_Draw.lattice[m * corners + k] =
                VERTEX3DCT(turned.x + path[m].x, turned.y + path[m].y, turned.z + path[m].z, path[m].color,
                           static_cast<double>(k) / corners, 1.0 - static_cast<double>(m) / (samples - 1));
        }
    }

    m_Draw.normals.SetSize(samples * corners);
    BuildLatticeNormals(m_Draw.lattice.GetData(), sizeof(VERTEX3DCT), corners, samples, true, false,
                        m_Draw.normalSign, m_Draw.normals.GetData());
    // The normals were built from the lattice before this wobble, so Diffuse moves the points but
    // not their normals.
    if (m_States[2].GetEffectiveValue()) {
        const double diffusion = m_Diffusion.GetFloatSafeValue();
        ResetDiffusionOffsets();
        for (VERTEX3DCT &p : m_Draw.lattice)
            Diffuse(p, diffusion);
    }
}

void CPipeline::BuildDrawVertices()
{
    const uint32_t samples = m_Draw.samples, corners = m_Draw.corners;
    std_vector<VERTEX3FNCT, 1> &vertices = m_Draw.vertices.Vertices();
    auto vertex = [&](uint32_t m, uint32_t k, bool seam) {
        // Lattice and normals share the index m*corners+k, row m being the ring at path point m.
        // The colour is unpacked low byte first.
        const VERTEX3DCT &p = m_Draw.lattice[m * corners + k];
        const VECTOR3D &nv = m_Draw.normals[m * corners + k];
        const VERTEX3FNCT out = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                                 static_cast<float>(nv.x), static_cast<float>(nv.y), static_cast<float>(nv.z),
                                 static_cast<uint8_t>(p.color), static_cast<uint8_t>(p.color >> 8),
                                 static_cast<uint8_t>(p.color >> 16), static_cast<uint8_t>(p.color >> 24),
                                 seam ? 1.0f : static_cast<float>(p.u), static_cast<float>(p.v)};
        return out;
    };
    auto strip = [&](uint32_t start, uint32_t length) {
        m_Draw.stripStarts.Append(static_cast<int32_t>(start));
        m_Draw.stripLengths.Append(static_cast<int32_t>(length));
    };
    uint32_t v = 0;
    switch (m_Draw.face.renderState) {
    // A triangle strip for each pair of neighbouring rings. For 5 samples and 8 corners that makes
    // 4 strips of 18 vertices, 72 in all.
    case 3:
    case 4:
        vertices.SetSize(2 * (samples - 1) * (corners + 1));
        for (uint32_t m = 0; m + 1 < samples; ++m) {
            for (uint32_t k = 0; k < corners; ++k) {
                vertices[v++] = vertex(m, k, false);
                vertices[v++] = vertex(m + 1, k, false);
            }
            // Corner 0 is repeated to close the tube, with u forced to 1 so the texture ends the
            // ring at 1 instead of jumping back to 0.
            vertices[v++] = vertex(m, 0, true);
            vertices[v++] = vertex(m + 1, 0, true);
            strip(2 * (corners + 1) * m, 2 * corners + 2);
        }
        break;
    case 2:
        // Line strips: each ring closed by repeating corner 0 without the seam u, followed by one
        // line along the path per corner. That gives samples*(corners+1) + corners*samples
        // vertices.
        vertices.SetSize(samples * (2 * corners + 1));
        for (uint32_t m = 0; m < samples; ++m) {
            for (uint32_t k = 0; k < corners; ++k)
                vertices[v++] = vertex(m, k, false);
            vertices[v++] = vertex(m, 0, false);
            strip((corners + 1) * m, corners + 1);
        }
        for (uint32_t k = 0; k < corners; ++k) {
            for (uint32_t m = 0; m < samples; ++m)
                vertices[v++] = vertex(m, k, false);
            // The strips along the path start after all the ring strips, samples apart.
            strip((corners + 1) * samples + k * samples, samples);
        }
        break;
    case 1:
        // Each lattice point appears once, and no strips are recorded.
        vertices.SetSize(samples * corners);
        for (uint32_t m = 0; m < samples; ++m)
            for (uint32_t k = 0; k < corners; ++k)
                vertices[v++] = vertex(m, k, false);
        break;
    // Any other render state adds no vertices or strips here.
    default:
        break;
    }
}

void CPipeline::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    // Point mode hands out the lattice, diffusion included, in row order.
    if (mode == VERTEXBUFFER_VERTICES) {
        for (const VERTEX3DCT &p : m_Draw.lattice)
            sink->AddVertex(&p, VERTEXFORMAT_VERTEX3DCT);
        return;
    }
    const uint32_t samples = m_Draw.samples, corners = m_Draw.corners;
    // Samples is 0 when fewer than two vertices are drawn, so nothing is exported.
    if (samples < 2)
        return;
    for (uint32_t s = 0; s + 1 < samples; ++s) {
        for (uint32_t k = 0; k < corners; ++k) {
            const uint32_t next = k + 1 < corners ? k + 1 : 0;
            // Two triangles per quad between rings s and s+1, wrapping from the last corner back
            // to corner 0. For 5 samples and 8 corners that gives 4*8*6=192 vertices.
            const uint32_t quad[6][2] = {{s, k}, {s + 1, k}, {s, next}, {s + 1, k}, {s, next}, {s + 1, next}};
            for (const auto &q : quad)
                sink->AddVertex(&m_Draw.lattice[q[0] * corners + q[1]], VERTEXFORMAT_VERTEX3DCT);
        }
    }
}
