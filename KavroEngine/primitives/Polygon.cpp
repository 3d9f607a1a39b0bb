/*
 * Defines a polygon primitive: a face whose vertex list follows its count property, with its face
 * settings held in m_Face. Reading and writing go through the section table, except the count
 * section, which ReadSection handles itself so the list has its new length before the vertices
 * section fills it. UpdateDrawData caches float-safe vertices, derives their normals and fills the
 * OpenGL buffer, and ExportVertices hands the cached vertices to a vertex buffer as points or as
 * zig-zag triangles.
 */
#include "Polygon.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"

#include <initializer_list>
#include "Geometry.h"

using namespace kavro;

KAVRO_REGISTER_CLASS(CPolygon, TC_POLYGON, RenderObject, &IID_IPolygon, NULL, true, true);

CPolygon::CPolygon()
{
    SetNameText(L"Polygon");
    RegisterProperties();
    // Runs after RegisterProperties, as the frame requires; when it has an owner, the count
    // property's SetValue then resizes the list to four random vertices through SetVertexCount.
    m_VertexCount.SetValue(4);
    m_Face.SetDefaults(2);
    m_Draw.drawVertices.SetOwner(static_cast<IPolygon *>(this));
}

STDMETHODIMP CPolygon::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CPolygon::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Face.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CPolygon::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CPolygon::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

STDMETHODIMP CPolygon::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

STDMETHODIMP CPolygon::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

STDMETHODIMP CPolygon::GetVertex(DWORD index, IVERTEX3DCTProperty **out)
{
    return HandOutAt(m_Vertices.GetData(), m_Vertices.GetCount(), index, out);
}

STDMETHODIMP CPolygon::GetVertexCount(IDWORDProperty **out)
{
    return HandOut(m_VertexCount, out);
}

void CPolygon::SetVertexCount(DWORD count)
{
    // Same bound as the count property's SetValue, because the two largest counts are commands to
    // the growable arrays; direct callers such as ReadSection rely on it too.
    if (count >= KV_SHRINK)
        return;
    ResizeRandomVertexList(m_Vertices, count);
    // Resizing may move the vertex properties, so they are registered again in index order.
    RegisterProperties();
}

void CPolygon::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Face.NormalInverted);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterProperty(m_Face.Texture[0]);
    RegisterProperty(m_VertexCount);
    RegisterProperty(VertexShaderProperty());
    RegisterAll(m_Vertices);
    UpdateLinkedFlag();
}

void CPolygon::DescribeClassSections(SectionTable &table)
{
    // The order of the table, not the ids, sets the writing order, so the count (id 3) is written
    // before the vertices (id 4) that depend on it.
    table.Add(5, "SN_POLYGON_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(6, "SN_POLYGON_ALPHAFUNC"));
    table.Add(0, "SN_POLYGON_CULLMODE").Records(m_Face.CullMode);
    table.Add(7, "SN_POLYGON_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(8, "SN_POLYGON_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(1, "SN_POLYGON_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(2, "SN_POLYGON_TEXTURE").Records(m_Face.Texture);
    table.Add(kVertexCountSection, "SN_POLYGON_VERTEXCOUNT").Records(m_VertexCount);
    table.Add(4, "SN_POLYGON_VERTICES").Records(m_Vertices);
}

// The count resizes the list at once, so vertices read later fill a list of that length.
void CPolygon::ReadSection(int64_t id, PayloadReader &payload)
{
    if (id != kVertexCountSection) {
        Base::ReadSection(id, payload);
        return;
    }
    int32_t link;
    DWORD count;
    // A short record, or a count whose vertex records would not fit the object's data, leaves the
    // list length, the link and the count as they were.
    if (!ReadStoredCount(payload, CodecOf<CVERTEX3DCTProperty>().size, "SN_POLYGON_VERTEXCOUNT",
                         m_Vertices.GetCount(), link, count))
        return;
    m_VertexCount.Assign(link, count);
    SetVertexCount(count);
}

void CPolygon::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Face.EnumIndexProperties(visitor);
}

void CPolygon::CompactArrays()
{
    Base::CompactArrays();
    m_Vertices.Compact();
    m_Draw.vertices.Compact();
    // Compacting may reallocate the vertex list, so the properties are registered again
    // afterwards.
    RegisterProperties();
}

uint32_t CPolygon::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Vertices.GetAllocatedBytes() + m_Draw.vertices.GetAllocatedBytes();
}

void CPolygon::UpdateDrawData()
{
    Base::UpdateDrawData();
    m_Face.Cache(0, IndexHolder(), m_Draw.settings);
    m_Draw.normalSign = m_Face.NormalSign();
    // Takes the smallest of the effective count, the own count and the list length: an own count
    // of 6, linked down to 4, with 6 vertices draws 4.
    uint32_t n = DrawnCount(m_VertexCount, m_Vertices.GetCount());
    m_Draw.vertices.SetSize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_Draw.vertices[i] = m_Vertices[i].GetFloatSafeValue();
    std_vector<VECTOR3D, 2> normals;
    normals.SetSize(n);
    BuildPolygonNormals(m_Draw.vertices.GetData(), n, m_Draw.normalSign, normals.GetData());
    BuildFaceStrip(m_Draw.settings.renderState, m_Draw.vertices.GetData(), normals.GetData(), n,
                   m_Draw.drawVertices.Vertices());
}

void kavro::BuildPolygonNormals(const VERTEX3DCT *v, uint32_t n, int32_t sign, VECTOR3D *normals)
{
    for (uint32_t j = 0; j < n; ++j)
        normals[j] = VECTOR3D(0, 0, 0);
    // With fewer than three corners there is no triangle, so the zero normals stand.
    if (n < 3)
        return;
    // Triangle k of the strip pairs (V_k, V_k+1, V_n-1-k), skipping the middle one.
    const uint32_t m = (n - 1) / 2;
    std_vector<VECTOR3D, 2> triangles;
    triangles.SetSize(n - 2);
    // The k values 0..n-2 without m give n-2 triangles; for n = 4, m = 1, so t0 = (V0, V1, V3) and
    // t1 = (V2, V3, V1).
    for (uint32_t k = 0; k + 1 < n; ++k) {
        if (k == m)
            continue;
        const VERTEX3DCT &a = v[k], &b = v[k + 1], &c = v[n - 1 - k];
        // Indices after the skipped k shift down by one so the triangle list stays dense.
        triangles[k < m ? k : k - 1] =
            Normalized(Cross(VECTOR3D(b.x - a.x, b.y - a.y, b.z - a.z), VECTOR3D(c.x - a.x, c.y - a.y, c.z - a.z)));
    }
    const VECTOR3D *t = triangles.GetData();
    auto mean = [](std::initializer_list<VECTOR3D> parts) {
        VECTOR3D sum(0, 0, 0);
        for (const VECTOR3D &p : parts) {
            sum.x += p.x;
            sum.y += p.y;
            sum.z += p.z;
        }
        // Divides by three even for two parts; once the normals are normalised below, only the
        // direction counts.
        return VECTOR3D(sum.x / 3, sum.y / 3, sum.z / 3);
    };
    normals[0] = t[0];
    for (uint32_t j = 1; j + 1 <= m; ++j)
        normals[j] = mean({t[j - 1], t[j], t[n - 2 - j]});
    // For n = 4 this gives V1 the mean of t0 and t1 and V2 only t1; for n = 3, V1 gets t0 alone.
    if (n & 1) {
        normals[m] = t[m - 1];
        if (n > 3)
            normals[m + 1] = mean({t[m - 1], t[m]});
    } else {
        normals[m] = mean({t[m - 1], t[m]});
        normals[m + 1] = t[m];
    }
    for (uint32_t j = m + 2; j + 2 <= n; ++j)
        normals[j] = mean({t[j - 2], t[j - 1], t[n - 1 - j]});
    // The last corner belongs to the first and last triangles; for n = 3 both are t0.
    normals[n - 1] = mean({t[0], t[n - 3]});
    for (uint32_t j = 0; j < n; ++j) {
        const VECTOR3D unit = Normalized(normals[j]);
        // A sign of -1 points every normal to the other side of the face.
        normals[j] = VECTOR3D(unit.x * sign, unit.y * sign, unit.z * sign);
    }
}

void CPolygon::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    const uint32_t n = m_Draw.vertices.GetCount();
    if (mode == VERTEXBUFFER_VERTICES) {
        for (const VERTEX3DCT &vertex : m_Draw.vertices)
            sink->AddVertex(&vertex, VERTEXFORMAT_VERTEX3DCT);
        return;
    }
    // Each triangle k takes strip positions k, k+1 and k+2, so consecutive triangles share two
    // vertices.
    for (uint32_t k = 0; k < ZigZagTriangleCount(n); ++k)
        for (uint32_t c = 0; c < 3; ++c)
            sink->AddVertex(&m_Draw.vertices[ZigZagIndex(n, k + c)], VERTEXFORMAT_VERTEX3DCT);
}
