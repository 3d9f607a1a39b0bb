/*
 * Builds a ball or ellipsoid as an n by n grid of latitude rows and longitude columns, then turns
 * it into draw data. UpdateDrawData caches the face settings and placement first. BuildGrid then
 * fills m_Draw.grid and cornerCount. BuildDrawVertices reads both, with the cached render state
 * and normal sign, to fill the vertex buffer and the strip start and length lists, so that order
 * is required. ExportVertices reads the same grid, and CompactArrays and GetArraysMemorySize cover
 * the grid and both strip lists.
 */
#include "Sphere.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"

#include <cmath>
#include <vector>

using namespace kavro;

KAVRO_REGISTER_CLASS(CSphere, TC_SPHERE, RenderObject, &IID_ISphere, NULL, true, true);

CSphere::CSphere()
{
    SetNameText(L"Sphere");
    // Every property is registered before the defaults below are assigned to it.
    RegisterProperties();
    m_Face.SetDefaults(2);
    for (CDOUBLEProperty &angle : m_Angles)
        angle.AssignValue(0.0);
    m_Centre.AssignValue(VERTEX3D(0.0, 0.0, 0.0));
    m_Color.AssignValue(0xFFFF7F3F);
    m_CornerCount.AssignValue(8);
    m_Diffusion.AssignValue(0.005);
    // The defaults give a ball of radius 0.8 with 8 corners and every state off. The 0.5 and 0.3
    // radii take effect only once STATE_ELLIPTIC is set.
    m_Radii[RADIUS_MAIN].AssignValue(0.8);
    m_Radii[RADIUS_2ND].AssignValue(0.5);
    m_Radii[RADIUS_3RD].AssignValue(0.3);
    for (CBOOLProperty &state : m_States)
        state.AssignValue(FALSE);
    m_Vector.AssignValue(VECTOR3D(1.0, 0.0, 0.0));
    // The vertex buffer's owner is this object seen through its ISphere interface.
    m_Draw.drawVertices.SetOwner(static_cast<ISphere *>(this));
}

STDMETHODIMP CSphere::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CSphere::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Face.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CSphere::GetAngle(DWORD which, IDOUBLEProperty **out)
{
    // which picks ANGLE_VECTOR or ANGLE_CORNERS; 2 is the length of m_Angles, handed to HandOutAt
    // with it.
    return HandOutAt(m_Angles, 2, which, out);
}

STDMETHODIMP CSphere::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CSphere::GetColor(ICOLORREFProperty **out)
{
    return HandOut(m_Color, out);
}

STDMETHODIMP CSphere::GetCornerCount(IDWORDProperty **out)
{
    return HandOut(m_CornerCount, out);
}

STDMETHODIMP CSphere::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CSphere::GetDiffusion(IDOUBLEProperty **out)
{
    return HandOut(m_Diffusion, out);
}

STDMETHODIMP CSphere::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

STDMETHODIMP CSphere::GetRadius(DWORD which, IDOUBLEProperty **out)
{
    return HandOutAt(m_Radii, 3, which, out);
}

STDMETHODIMP CSphere::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

STDMETHODIMP CSphere::GetState(DWORD which, IBOOLProperty **out)
{
    return HandOutAt(m_States, 3, which, out);
}

STDMETHODIMP CSphere::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

STDMETHODIMP CSphere::GetVector(IVECTOR3DProperty **out)
{
    return HandOut(m_Vector, out);
}

void CSphere::RegisterProperties()
{
    // The base class registers first; UpdateLinkedFlag is left until every property is registered.
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterAll(m_Angles);
    RegisterProperty(m_Centre);
    RegisterProperty(m_Color);
    RegisterProperty(m_CornerCount);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Diffusion);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Face.NormalInverted);
    RegisterAll(m_Radii);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterAll(m_States);
    RegisterProperty(m_Face.Texture[0]);
    RegisterProperty(m_Vector);
    RegisterProperty(VertexShaderProperty());
    UpdateLinkedFlag();
}

void CSphere::DescribeClassSections(SectionTable &table)
{
    // The section numbers do not follow the call order: 16 to 19 go to alpha blend, alpha
    // function, fragment shader and normal-inverted state, and 0 to 15 to the rest.
    table.Add(16, "SN_SPHERE_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(17, "SN_SPHERE_ALPHAFUNC"));
    table.Add(0, "SN_SPHERE_ANGLE_VECTOR").Records(m_Angles[ANGLE_VECTOR]);
    table.Add(1, "SN_SPHERE_ANGLE_CORNERS").Records(m_Angles[ANGLE_CORNERS]);
    table.Add(2, "SN_SPHERE_CENTRE").Records(m_Centre);
    table.Add(3, "SN_SPHERE_COLOR").Records(m_Color);
    table.Add(4, "SN_SPHERE_CORNERCOUNT").Records(m_CornerCount);
    table.Add(5, "SN_SPHERE_CULLMODE").Records(m_Face.CullMode);
    table.Add(6, "SN_SPHERE_DIFFUSION").Records(m_Diffusion);
    table.Add(18, "SN_SPHERE_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(19, "SN_SPHERE_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(7, "SN_SPHERE_RADIUS_MAIN").Records(m_Radii[RADIUS_MAIN]);
    table.Add(8, "SN_SPHERE_RADIUS_2ND").Records(m_Radii[RADIUS_2ND]);
    table.Add(9, "SN_SPHERE_RADIUS_3RD").Records(m_Radii[RADIUS_3RD]);
    table.Add(10, "SN_SPHERE_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(11, "SN_SPHERE_STATE_CORNERED").Records(m_States[STATE_CORNERED]);
    table.Add(12, "SN_SPHERE_STATE_DIFFUSED").Records(m_States[STATE_DIFFUSED]);
    table.Add(13, "SN_SPHERE_STATE_ELLIPTIC").Records(m_States[STATE_ELLIPTIC]);
    table.Add(14, "SN_SPHERE_TEXTURE").Records(m_Face.Texture);
    table.Add(15, "SN_SPHERE_VECTOR").Records(m_Vector);
}

void CSphere::EnumIndexProperties(IndexVisitor &visitor)
{
    // The face settings' index properties are visited after the base class's.
    Base::EnumIndexProperties(visitor);
    m_Face.EnumIndexProperties(visitor);
}

void CSphere::CompactArrays()
{
    // Only the three plain arrays are compacted, because the draw vertices sit in the buffer
    // object. GetArraysMemorySize counts the same three, so the two methods change together.
    Base::CompactArrays();
    m_Draw.grid.Compact();
    m_Draw.stripStarts.Compact();
    m_Draw.stripLengths.Compact();
}

uint32_t CSphere::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Draw.grid.GetAllocatedBytes() + m_Draw.stripStarts.GetAllocatedBytes() +
           m_Draw.stripLengths.GetAllocatedBytes();
}

void CSphere::UpdateDrawData()
{
    Base::UpdateDrawData();
    // Index 0 caches the single face's settings into m_Draw.settings, whose renderState
    // BuildDrawVertices reads.
    m_Face.Cache(0, IndexHolder(), m_Draw.settings);
    // normalSign has to be set before BuildDrawVertices, which multiplies every normal by it.
    m_Draw.normalSign = m_Face.NormalSign();
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.color = m_Color.GetEffectiveValue();
    m_Draw.rotationAngle = m_Angles[ANGLE_VECTOR].GetFloatSafeValue();
    m_Draw.rotationVector = m_Vector.GetFloatSafeValue();
    // BuildGrid sets cornerCount and grid, and BuildDrawVertices reads both, so these two calls
    // cannot swap.
    BuildGrid();
    BuildDrawVertices();
    // The box grows from Bounds::AroundOrigin over the grid in the sphere's own frame; centre and
    // rotation are not applied to it.
    Bounds box = Bounds::AroundOrigin();
    for (const VERTEX3DT &p : m_Draw.grid)
        box.Add(p);
    box.Corners(m_Draw.bounds);
}

// Row i at latitude pi/2 - i pi / (n - 1) (row 0 the +y pole), column j at longitude
// 2 pi j / n plus the corner angle; u = j / n, v = i / (n - 1). Diffusion moves the inner rows
// only, row by row; the poles stay exact.
void CSphere::BuildGrid()
{
    // n comes only through CornerCountInUse, which weighs the cornered state and the factory's
    // polygon-count settings along with the stored count.
    const uint32_t n = CornerCountInUse(m_States[STATE_CORNERED].GetEffectiveValue(), m_CornerCount.GetEffectiveValue(),
                                        PolygonCountOf(GetFactoryObject()));
    const double rx = m_Radii[RADIUS_MAIN].GetFloatSafeValue();
    const bool elliptic = m_States[STATE_ELLIPTIC].GetEffectiveValue() != 0;
    // Without STATE_ELLIPTIC all three radii equal RADIUS_MAIN, so the second and third radii have
    // no effect.
    const double ry = elliptic ? m_Radii[RADIUS_2ND].GetFloatSafeValue() : rx;
    const double rz = elliptic ? m_Radii[RADIUS_3RD].GetFloatSafeValue() : rx;
    // The corner angle is stored in degrees and shifts every longitude by the same amount.
    const double corners = m_Angles[ANGLE_CORNERS].GetFloatSafeValue() * kDegrees;

    m_Draw.cornerCount = n;
    // Example n = 8: 64 points, longitudes 45 degrees apart, latitudes pi/7 apart from +pi/2 down
    // to -pi/2. Row 0 then has y = ry and row 7 has y = -ry.
    m_Draw.grid.SetSize(n * n);
    // The sines and cosines of the n longitudes and latitudes, each worked out once.
    std::vector<double> cosL(n), sinL(n);
    for (uint32_t j = 0; j < n; ++j) {
        const double l = j * (2.0 * kPi / n) + corners;
        cosL[j] = cos(l);
        sinL[j] = sin(l);
    }
    for (uint32_t i = 0; i < n; ++i) {
        // 1.5707963267948966 is pi/2. After n - 1 steps, row n - 1 reaches -pi/2, so each pole row
        // holds n points that meet at the pole up to rounding.
        const double b = 1.5707963267948966 - i * (kPi / (n - 1));
        const double cosB = cos(b), sinB = sin(b);
        for (uint32_t j = 0; j < n; ++j)
            m_Draw.grid[i * n + j] = VERTEX3DT(cosL[j] * rx * cosB, sinB * ry, sinL[j] * rz * cosB,
                                               (1.0 / n) * j, (1.0 / (n - 1)) * i);
    }
    if (m_States[STATE_DIFFUSED].GetEffectiveValue()) {
        const double amount = m_Diffusion.GetFloatSafeValue();
        // The offsets are reset once per build, before any point moves.
        ResetDiffusionOffsets();
        // k runs from n to n(n - 1) - 1, which skips row 0 and row n - 1; for n = 8 that is points
        // 8 to 55.
        for (uint32_t k = n; k < n * (n - 1); ++k)
            Diffuse(m_Draw.grid[k], amount);
    }
}

// Filled and textured: one strip per band (row c + 1 and row c side by side, closed at the seam
// with u = 1); outline: a closed strip per row, then an open strip per column; points: the grid.
void CSphere::BuildDrawVertices()
{
    const uint32_t n = m_Draw.cornerCount;
    const std_vector<VERTEX3DT, 2> &grid = m_Draw.grid;
    const double sign = m_Draw.normalSign;
    // Each grid point's normal once: the strips use most points twice.
    std::vector<VECTOR3D> normals(grid.GetCount());
    // Each normal is the unit direction from the origin to the point, times sign. A point at the
    // origin keeps a zero normal, since Normalized leaves a zero vector unchanged.
    for (uint32_t k = 0; k < grid.GetCount(); ++k) {
        const VERTEX3DT &p = grid[k];
        normals[k] = Normalized(VECTOR3D(p.x * sign, p.y * sign, p.z * sign));
    }
    // seam replaces u with 1, so the closing pair of a band reaches the texture's right edge
    // instead of going back to 0.
    auto vertex = [&](uint32_t row, uint32_t column, bool seam) {
        const VERTEX3DT &p = grid[row * n + column];
        return DrawVertex(p, normals[row * n + column], seam ? 1.0 : p.u, p.v);
    };
    std_vector<VERTEX3FNT, 1> &out = m_Draw.drawVertices.Vertices();
    std_vector<int, 2> &starts = m_Draw.stripStarts, &lengths = m_Draw.stripLengths;
    // The strip lists are cleared on every build; the points state and any other state leave them
    // empty.
    starts.SetSize(0);
    lengths.SetSize(0);
    const int32_t state = m_Draw.settings.renderState;
    if (state == 3 || state == 4) {
        // Each of the n - 1 bands takes n pairs plus a seam pair. For n = 8 that is 7 bands of 18
        // vertices, 126 in all, and band c starts at 2c(n + 1): 0, 18, 36 and so on.
        out.SetSize(2 * (n - 1) * (n + 1));
        uint32_t k = 0;
        for (uint32_t c = 0; c + 1 < n; ++c) {
            for (uint32_t j = 0; j < n; ++j) {
                // In each pair, row c + 1 (nearer -y) comes before row c, which sets the strip's
                // winding.
                out[k++] = vertex(c + 1, j, false);
                out[k++] = vertex(c, j, false);
            }
            out[k++] = vertex(c + 1, 0, true);
            out[k++] = vertex(c, 0, true);
            starts.Append(static_cast<int>(2 * c * (n + 1)));
            lengths.Append(static_cast<int>(2 * n + 2));
        }
    } else if (state == 2) {
        // This state writes n closed rings of n + 1 vertices, then n open columns of n vertices.
        // For n = 8 that is 72 + 64 = 136 = 8 x 17, and column d starts at n(n + 1) + dn.
        out.SetSize(n * (2 * n + 1));
        uint32_t k = 0;
        for (uint32_t c = 0; c < n; ++c) {
            for (uint32_t j = 0; j <= n; ++j)
                out[k++] = vertex(c, j % n, false);
            starts.Append(static_cast<int>(c * (n + 1)));
            lengths.Append(static_cast<int>(n + 1));
        }
        for (uint32_t d = 0; d < n; ++d) {
            for (uint32_t i = 0; i < n; ++i)
                out[k++] = vertex(i, d, false);
            starts.Append(static_cast<int>(n * (n + 1 + d)));
            lengths.Append(static_cast<int>(n));
        }
    } else if (state == 1) {
        // Points follow the grid order, one vertex each, with no strips. A render state other than
        // 1 to 4 writes no vertices at all.
        out.SetSize(n * n);
        for (uint32_t k = 0; k < n * n; ++k)
            out[k] = vertex(k / n, k % n, false);
    }
}

void CSphere::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    const std_vector<VERTEX3DT, 2> &grid = m_Draw.grid;
    auto add = [sink](const VERTEX3DT &v) { sink->AddVertex(&v, VERTEXFORMAT_VERTEX3DT); };
    if (mode == VERTEXBUFFER_VERTICES) {
        // The origin leads, so grid point k becomes vertex k + 1 in this mode.
        add(VERTEX3DT(0, 0, 0, 0, 0));
        for (const VERTEX3DT &p : grid)
            add(p);
        return;
    }
    // Any mode other than VERTEXBUFFER_VERTICES exports triangles: 6 vertices per band and column,
    // 6n(n - 1) in all, which is 336 for n = 8.
    const uint32_t n = m_Draw.cornerCount;
    for (uint32_t r = 0; r + 1 < n; ++r) {
        for (uint32_t j = 0; j < n; ++j) {
            // next wraps column n - 1 back to 0, and that point keeps its u of 0 rather than the
            // draw strips' seam value.
            const uint32_t next = (j + 1) % n;
            add(grid[(r + 1) * n + j]);
            add(grid[r * n + j]);
            add(grid[(r + 1) * n + next]);
            add(grid[r * n + j]);
            add(grid[(r + 1) * n + next]);
            add(grid[r * n + next]);
        }
    }
}
