/*
 * CMesh keeps a triangle mesh as four lists: points, texture coordinates, and two lists of
 * per-corner entries (three per triangle), one naming a point and the other a texture coordinate.
 * The editing methods check pointers and index ranges and call MarkChanged after a change.
 * UpdateDrawData rebuilds flat-shaded draw vertices from the lists. Four custom sections save and
 * load the lists, with index entries widened to uint64 on disk. The texture-coordinate entry list
 * may be shorter than the point entry list; PadTexCoordIndices lengthens it with MESH_NO_TEXCOORD
 * before a triangle is set or added.
 */
#include "Mesh.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"

#include <algorithm>

using namespace kavro;

KAVRO_REGISTER_CLASS(CMesh, TC_MESH, RenderObject, &IID_IMesh, NULL, true, true);

namespace {

// The custom section ids 8 to 11 sit between the property sections 0 to 7 and 12 to 15 in
// DescribeClassSections.
constexpr int64_t kVerticesSection = 8;
constexpr int64_t kVertexIndicesSection = 9;
constexpr int64_t kTexCoordsSection = 10;
constexpr int64_t kTexCoordIndicesSection = 11;

// The indices in ascending order, each once.
std_vector<DWORD, 2> SortUniqueIndices(const DWORD *indices, DWORD count)
{
    // For example, {5, 2, 5, 0} becomes {0, 2, 5}, and a count of 0 gives an empty list.
    std_vector<DWORD, 2> list(count);
    std::copy(indices, indices + count, list.GetData());
    std::sort(list.begin(), list.end());
    const DWORD *last = std::unique(list.begin(), list.end());
    list.SetSize(static_cast<uint32_t>(last - list.begin()));
    return list;
}

// Removes count elements at position (the list's RemoveAt rule: at or beyond the last element
// removes the last one).
void RemoveRun(std_vector<DWORD, 2> &list, uint64_t position, int count)
{
    // A position beyond 32 bits clamps to 0xFFFFFFFF, which RemoveAt treats as the last element.
    // For example, a 4-entry list with position 6 and count 3 loses its last three entries. The
    // loop also stops once the list is empty.
    const uint32_t at = position < 0xFFFFFFFFull ? static_cast<uint32_t>(position) : 0xFFFFFFFFu;
    for (int i = 0; i < count && list.GetCount() > 0; ++i)
        list.RemoveAt(at);
}

// A stored list count, believed as far as whole records of recordBytes follow it in the payload;
// a larger count gives the beyond-end warning and the records present.
uint32_t ReadListCount(PayloadReader &payload, uint32_t recordBytes)
{
    // For example, a stored count of 10 with 40 bytes left and 8-byte records gives 5 and a
    // warning; a negative stored count becomes huge as uint64 and is cut the same way.
    const uint64_t stored = static_cast<uint64_t>(payload.GetInt64());
    const uint64_t present = static_cast<uint64_t>(payload.Remaining()) / recordBytes;
    if (stored > present) {
        payload.WarnBeyondEnd();
        return static_cast<uint32_t>(present);
    }
    return static_cast<uint32_t>(stored);
}

// An index list: the count, then each entry as uint64 (zero-extended); entries read back as their
// low 32 bits.
void WriteIndexList(PayloadWriter &writer, const std_vector<DWORD, 2> &list)
{
    // The count is always written; the entry bytes only when there are entries.
    writer.PutInt64(list.GetCount());
    if (list.GetCount() == 0)
        return;
    std_vector<uint64_t, 1> wide(list.GetCount());
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        wide[i] = list[i];
    writer.PutBytes(wide.GetData(), wide.GetUsedBytes());
}

void ReadIndexList(PayloadReader &payload, std_vector<DWORD, 2> &list)
{
    const uint32_t count = ReadListCount(payload, 8);
    std_vector<uint64_t, 1> wide(count);
    payload.GetBytes(wide.GetData(), wide.GetUsedBytes());
    list.SetSize(count);
    for (uint32_t i = 0; i < count; ++i)
        list[i] = static_cast<DWORD>(wide[i]);
}

template <class T>
void WriteValueList(PayloadWriter &writer, const std_vector<T, 2> &list)
{
    writer.PutInt64(list.GetCount());
    // The records are written as their raw in-memory bytes, so the section layout is T's layout.
    writer.PutBytes(list.GetData(), list.GetUsedBytes());
}

template <class T>
void ReadValueList(PayloadReader &payload, std_vector<T, 2> &list)
{
    // The size is set first, so GetBytes reads exactly the records that were counted.
    list.SetSize(ReadListCount(payload, sizeof(T)));
    payload.GetBytes(list.GetData(), list.GetUsedBytes());
}

VERTEX3FNT MakeDrawVertex(const VERTEX3D &p, const VECTOR3D &n, const TEXCOORD &t)
{
    return VERTEX3FNT{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                      static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                      static_cast<float>(t.u), static_cast<float>(t.v)};
}

} // namespace

CMesh::CMesh()
{
    SetNameText(L"Mesh");
    RegisterProperties();
    m_Angle.AssignValue(0.0);
    m_Face.AlphaBlend[0].AssignValue(FALSE);
    m_Color.AssignValue(0xFFFF7F3F);
    m_Face.FragmentShader[0].AssignValue(-1);
    m_Face.NormalInverted.AssignValue(FALSE);
    m_Centre.AssignValue(VERTEX3D(0, 0, 0));
    m_Scale.AssignValue(VECTOR3D(1, 1, 1));
    m_Face.Texture[0].AssignValue(-1);
    VertexShaderProperty().AssignValue(-1);
    m_Vector.AssignValue(VECTOR3D(0, 1, 0));
    m_Draw.vertices.SetOwner(static_cast<IMesh *>(this));
}

// ---- Accessors -------------------------------------------------------------------------------------

STDMETHODIMP CMesh::GetAlphaBlend(IBOOLProperty **out)
{
    return HandOut(m_Face.AlphaBlend[0], out);
}

STDMETHODIMP CMesh::GetAlphaFunc(DWORD which, IProperty **out)
{
    return m_Face.GetAlphaFunc(which, 0, out);
}

STDMETHODIMP CMesh::GetAngle(IDOUBLEProperty **out)
{
    return HandOut(m_Angle, out);
}

STDMETHODIMP CMesh::GetCentre(IVERTEX3DProperty **out)
{
    return HandOut(m_Centre, out);
}

STDMETHODIMP CMesh::GetColor(ICOLORREFProperty **out)
{
    return HandOut(m_Color, out);
}

STDMETHODIMP CMesh::GetCullMode(IDWORDProperty **out)
{
    return HandOut(m_Face.CullMode[0], out);
}

STDMETHODIMP CMesh::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Face.NormalInverted, out);
}

STDMETHODIMP CMesh::GetRenderState(IDWORDProperty **out)
{
    return HandOut(m_Face.RenderState[0], out);
}

STDMETHODIMP CMesh::GetScale(IVECTOR3DProperty **out)
{
    return HandOut(m_Scale, out);
}

STDMETHODIMP CMesh::GetTexture(IINTProperty **out)
{
    return HandOut(m_Face.Texture[0], out);
}

STDMETHODIMP CMesh::GetVector(IVECTOR3DProperty **out)
{
    return HandOut(m_Vector, out);
}

STDMETHODIMP CMesh::GetScaleOrientation(double *out)
{
    if (!out)
        return E_POINTER;
    // The caller's buffer must hold four doubles.
    std::copy(m_ScaleOrientation, m_ScaleOrientation + 4, out);
    return S_OK;
}

STDMETHODIMP CMesh::SetScaleOrientation(const double *in)
{
    if (!in)
        return E_POINTER;
    std::copy(in, in + 4, m_ScaleOrientation);
    return S_OK;
}

// ---- Points ----------------------------------------------------------------------------------------

STDMETHODIMP CMesh::GetVertex(DWORD index, VERTEX3D *out)
{
    if (!out)
        return E_POINTER;
    if (index >= m_Vertices.GetCount())
        return E_INVALIDARG;
    *out = m_Vertices[index];
    return S_OK;
}

STDMETHODIMP CMesh::SetVertex(DWORD index, const VERTEX3D *in)
{
    if (!in)
        return E_POINTER;
    if (index >= m_Vertices.GetCount())
        return E_INVALIDARG;
    m_Vertices[index] = *in;
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::AddVertices(const VERTEX3D *points, DWORD count)
{
    if (!points)
        return E_POINTER;
    const uint32_t old = m_Vertices.GetCount();
    // The sum is taken in 64 bits, so it cannot wrap; the grown list must stay below KV_SHRINK.
    if (static_cast<uint64_t>(old) + count >= KV_SHRINK)
        return E_INVALIDARG;
    m_Vertices.SetSize(old + count);
    std::copy(points, points + count, m_Vertices.GetData() + old);
    MarkChanged();
    return S_OK;
}

// Each listed point goes, largest index first, with every triangle that names it. The entries of
// the remaining triangles are not renumbered.
STDMETHODIMP CMesh::RemoveVertices(const DWORD *indices, DWORD count)
{
    if (!indices)
        return E_POINTER;
    std_vector<DWORD, 2> order = SortUniqueIndices(indices, count);
    // Points go from the largest index down, so the smaller indices still waiting in order go on
    // naming the same points.
    for (uint32_t i = order.GetCount(); i-- > 0;) {
        const DWORD v = order[i];
        m_Vertices.RemoveAt(v);
        // t advances only when a triangle is kept, because a removal shifts the next triangle into
        // position t.
        for (uint32_t t = 0; t < TriangleCount();) {
            const DWORD *corner = m_VertexIndices.GetData() + 3 * t;
            if (corner[0] == v || corner[1] == v || corner[2] == v) {
                RemoveRun(m_VertexIndices, 3ull * t, 3);
                // The texture-coordinate entries are removed at the same position; when that list
                // is shorter, RemoveRun takes its last entries instead.
                RemoveRun(m_TexCoordIndices, 3ull * t, 3);
            } else {
                ++t;
            }
        }
    }
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::GetVertexCount(DWORD *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Vertices.GetCount();
    return S_OK;
}

// ---- Texture coordinates ---------------------------------------------------------------------------

STDMETHODIMP CMesh::GetTexCoord(DWORD index, TEXCOORD *out)
{
    if (!out)
        return E_POINTER;
    if (index >= m_TexCoords.GetCount())
        return E_INVALIDARG;
    *out = m_TexCoords[index];
    return S_OK;
}

STDMETHODIMP CMesh::SetTexCoord(DWORD index, const TEXCOORD *in)
{
    if (!in)
        return E_POINTER;
    if (index >= m_TexCoords.GetCount())
        return E_INVALIDARG;
    m_TexCoords[index] = *in;
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::AddTexCoords(const TEXCOORD *coords, DWORD count)
{
    // Unlike AddVertices, a null list returns S_OK and leaves the mesh unchanged.
    if (!coords)
        return S_OK;
    const uint32_t old = m_TexCoords.GetCount();
    if (static_cast<uint64_t>(old) + count >= KV_SHRINK)
        return E_INVALIDARG;
    m_TexCoords.SetSize(old + count);
    std::copy(coords, coords + count, m_TexCoords.GetData() + old);
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::RemoveTexCoords(const DWORD *indices, DWORD count)
{
    if (!indices)
        return E_POINTER;
    std_vector<DWORD, 2> order = SortUniqueIndices(indices, count);
    for (uint32_t i = order.GetCount(); i-- > 0;) {
        const DWORD c = order[i];
        m_TexCoords.RemoveAt(c);
        // Entries naming the removed coordinate become MESH_NO_TEXCOORD; entries naming higher
        // coordinates keep their old numbers.
        for (DWORD &entry : m_TexCoordIndices)
            if (entry == c)
                entry = MESH_NO_TEXCOORD;
    }
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::GetTexCoordCount(DWORD *out)
{
    if (!out)
        return E_POINTER;
    *out = m_TexCoords.GetCount();
    return S_OK;
}

// ---- Triangles -------------------------------------------------------------------------------------

bool CMesh::IndicesExist(const DWORD *vertexIndices, const DWORD *texCoordIndices, uint64_t count) const
{
    for (uint64_t i = 0; i < count; ++i) {
        // A null list skips its own check, and MESH_NO_TEXCOORD always passes as a
        // texture-coordinate entry.
        if (vertexIndices && vertexIndices[i] >= m_Vertices.GetCount())
            return false;
        if (texCoordIndices && texCoordIndices[i] != MESH_NO_TEXCOORD && texCoordIndices[i] >= m_TexCoords.GetCount())
            return false;
    }
    return true;
}

void CMesh::PadTexCoordIndices()
{
    uint32_t old = m_TexCoordIndices.GetCount();
    // Padding only lengthens the list up to the number of point entries; it never shortens it.
    if (old >= m_VertexIndices.GetCount())
        return;
    m_TexCoordIndices.SetSize(m_VertexIndices.GetCount());
    for (uint32_t i = old; i < m_TexCoordIndices.GetCount(); ++i)
        m_TexCoordIndices[i] = MESH_NO_TEXCOORD;
}

STDMETHODIMP CMesh::GetTriangle(DWORD index, DWORD *vertexIndices, DWORD *texCoordIndices)
{
    // The range check comes before the pointer check, so a bad index gives E_INVALIDARG even when
    // both outputs are null.
    if (index >= TriangleCount())
        return E_INVALIDARG;
    if (!vertexIndices && !texCoordIndices)
        return E_POINTER;
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t entry = 3 * index + j;
        if (vertexIndices)
            vertexIndices[j] = m_VertexIndices[entry];
        if (texCoordIndices)
            texCoordIndices[j] = entry < m_TexCoordIndices.GetCount() ? m_TexCoordIndices[entry] : MESH_NO_TEXCOORD;
    }
    return S_OK;
}

STDMETHODIMP CMesh::SetTriangle(DWORD index, const DWORD *vertexIndices, const DWORD *texCoordIndices)
{
    if (index >= TriangleCount())
        return E_INVALIDARG;
    if (!vertexIndices && !texCoordIndices)
        return E_POINTER;
    if (!IndicesExist(vertexIndices, texCoordIndices, 3))
        return E_INVALIDARG;
    // Padding first makes sure position 3 * index + j exists in the texture-coordinate list.
    if (texCoordIndices)
        PadTexCoordIndices();
    for (uint32_t j = 0; j < 3; ++j) {
        if (vertexIndices)
            m_VertexIndices[3 * index + j] = vertexIndices[j];
        if (texCoordIndices)
            m_TexCoordIndices[3 * index + j] = texCoordIndices[j];
    }
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::AddTriangles(const DWORD *vertexIndices, const DWORD *texCoordIndices, DWORD count)
{
    if (!vertexIndices)
        return E_POINTER;
    const uint64_t entries = 3ull * count;
    // Every one of the 3 * count entries is checked before anything changes, so a failing call
    // leaves the lists as they were.
    if (m_VertexIndices.GetCount() + entries >= KV_SHRINK / 2 || !IndicesExist(vertexIndices, texCoordIndices, entries))
        return E_INVALIDARG;
    // Padding first keeps both lists the same length. For example, with 6 point entries and 3
    // texture-coordinate entries, adding one triangle pads the second list to 6, then grows both
    // to 9.
    PadTexCoordIndices();
    const uint32_t old = m_VertexIndices.GetCount();
    m_VertexIndices.SetSize(old + static_cast<uint32_t>(entries));
    m_TexCoordIndices.SetSize(old + static_cast<uint32_t>(entries));
    for (uint32_t i = 0; i < entries; ++i) {
        m_VertexIndices[old + i] = vertexIndices[i];
        m_TexCoordIndices[old + i] = texCoordIndices ? texCoordIndices[i] : MESH_NO_TEXCOORD;
    }
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::RemoveTriangles(const DWORD *indices, DWORD count)
{
    if (!indices)
        return E_POINTER;
    std_vector<DWORD, 2> order = SortUniqueIndices(indices, count);
    // Triangles go from the highest index down, so the positions of triangles still waiting do not
    // shift.
    for (uint32_t i = order.GetCount(); i-- > 0;) {
        RemoveRun(m_VertexIndices, 3ull * order[i], 3);
        RemoveRun(m_TexCoordIndices, 3ull * order[i], 3);
    }
    MarkChanged();
    return S_OK;
}

STDMETHODIMP CMesh::GetTriangleCount(DWORD *out)
{
    if (!out)
        return E_POINTER;
    *out = TriangleCount();
    return S_OK;
}

const VERTEX3D &CMesh::PointOfEntry(uint32_t entry) const
{
    const DWORD index = m_VertexIndices[entry];
    // An entry naming a missing point reads point 0, so callers must first make sure at least one
    // point exists, as UpdateDrawData and ExportVertices do.
    return m_Vertices[index < m_Vertices.GetCount() ? index : 0];
}

uint32_t CMesh::ValidateIndices() const
{
    // This counts entries whose point index is out of range; 0 means every entry names an existing
    // point.
    uint32_t naming = 0;
    for (uint32_t entry = 0; entry < 3 * TriangleCount(); ++entry)
        if (m_VertexIndices[entry] >= m_Vertices.GetCount())
            ++naming;
    return naming;
}

// ---- Properties and sections -----------------------------------------------------------------------

void CMesh::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Face.AlphaBlend[0]);
    RegisterProperty(m_Face.AlphaEnable[0]);
    RegisterProperty(m_Face.AlphaFunction[0]);
    RegisterProperty(m_Face.AlphaReference[0]);
    RegisterProperty(m_Angle);
    RegisterProperty(m_Centre);
    RegisterProperty(m_Color);
    RegisterProperty(m_Face.CullMode[0]);
    RegisterProperty(m_Face.FragmentShader[0]);
    RegisterProperty(m_Face.NormalInverted);
    RegisterProperty(m_Face.RenderState[0]);
    RegisterProperty(m_Scale);
    RegisterProperty(m_Face.Texture[0]);
    RegisterProperty(m_Vector);
    RegisterProperty(VertexShaderProperty());
    UpdateLinkedFlag();
}

void CMesh::DescribeClassSections(SectionTable &table)
{
    // Ids 12 to 15 were added after 0 to 7; ids 8 to 11 are written and read by WriteCustomSection
    // and ReadCustomSection.
    table.Add(12, "SN_MESH_ALPHABLEND").Records(m_Face.AlphaBlend);
    m_Face.AlphaFuncSection(table.Add(13, "SN_MESH_ALPHAFUNC"));
    table.Add(0, "SN_MESH_ANGLE").Records(m_Angle);
    table.Add(1, "SN_MESH_CENTRE").Records(m_Centre);
    table.Add(2, "SN_MESH_COLOR").Records(m_Color);
    table.Add(3, "SN_MESH_CULLMODE").Records(m_Face.CullMode);
    table.Add(14, "SN_MESH_FRAGMENTSHADER").Records(m_Face.FragmentShader);
    table.Add(15, "SN_MESH_NORMAL_INVERTED_STATE").Records(m_Face.NormalInverted);
    table.Add(4, "SN_MESH_RENDERSTATE").Records(m_Face.RenderState);
    table.Add(5, "SN_MESH_SCALE").Records(m_Scale);
    table.Add(6, "SN_MESH_TEXTURE").Records(m_Face.Texture);
    table.Add(7, "SN_MESH_VECTOR").Records(m_Vector);
    table.Add(kVerticesSection, "SN_MESH_VERTICES").Custom();
    table.Add(kVertexIndicesSection, "SN_MESH_VERTEX_INDICES").Custom();
    table.Add(kTexCoordsSection, "SN_MESH_TEXCOORDS").Custom();
    table.Add(kTexCoordIndicesSection, "SN_MESH_TEXCOORD_INDICES").Custom();
}

void CMesh::WriteCustomSection(int64_t id, PayloadWriter &writer)
{
    switch (id) {
    case kVerticesSection:
        WriteValueList(writer, m_Vertices);
        break;
    case kVertexIndicesSection:
        WriteIndexList(writer, m_VertexIndices);
        break;
    case kTexCoordsSection:
        WriteValueList(writer, m_TexCoords);
        break;
    case kTexCoordIndicesSection:
        WriteIndexList(writer, m_TexCoordIndices);
        break;
    default:
        break;
    }
}

// Lists are grown only as far as the records present in the section.
void CMesh::ReadCustomSection(int64_t id, PayloadReader &payload)
{
    switch (id) {
    case kVerticesSection:
        ReadValueList(payload, m_Vertices);
        break;
    case kVertexIndicesSection:
        ReadIndexList(payload, m_VertexIndices);
        break;
    case kTexCoordsSection:
        ReadValueList(payload, m_TexCoords);
        break;
    case kTexCoordIndicesSection: {
        // Fitted to the vertex indices: cut, or extended with the first triangle's entries.
        std_vector<DWORD, 2> stored;
        ReadIndexList(payload, stored);
        // The fit uses the point entries already in m_VertexIndices, so that section must be read
        // first to get the loaded count.
        const uint32_t count = m_VertexIndices.GetCount();
        m_TexCoordIndices.SetSize(count);
        for (uint32_t p = 0; p < count; ++p)
            m_TexCoordIndices[p] = p < stored.GetCount() ? stored[p] : stored.GetCount() >= 3 ? stored[p % 3] : 0;
        break;
    }
    default:
        break;
    }
}

void CMesh::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Face.EnumIndexProperties(visitor);
}

void CMesh::CompactArrays()
{
    Base::CompactArrays();
    m_Vertices.Compact();
    m_VertexIndices.Compact();
    m_TexCoords.Compact();
    m_TexCoordIndices.Compact();
}

uint32_t CMesh::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_Vertices.GetAllocatedBytes() + m_VertexIndices.GetAllocatedBytes() +
           m_TexCoords.GetAllocatedBytes() + m_TexCoordIndices.GetAllocatedBytes() +
           m_Draw.vertices.Vertices().GetAllocatedBytes();
}

// ---- Draw data -------------------------------------------------------------------------------------

void CMesh::UpdateDrawData()
{
    Base::UpdateDrawData();
    // The face settings are cached first, because renderState is read from the cache below.
    m_Face.Cache(0, IndexHolder(), m_Draw.face);
    m_Draw.angle = m_Angle.GetFloatSafeValue();
    m_Draw.centre = m_Centre.GetFloatSafeValue();
    m_Draw.color = m_Color.GetEffectiveValue();
    m_Draw.normalSign = m_Face.NormalInverted.GetEffectiveValue() ? -1 : 1;
    m_Draw.scale = m_Scale.GetFloatSafeValue();
    m_Draw.vector = m_Vector.GetFloatSafeValue();

    // The bounds start at the origin, so the box always holds it; with no points, all eight
    // corners are the origin.
    Bounds bounds = Bounds::AroundOrigin();
    for (const VERTEX3D &p : m_Vertices)
        bounds.Add(FloatSafe(p.x), FloatSafe(p.y), FloatSafe(p.z));
    bounds.Corners(m_Draw.boundingCorners);

    std_vector<VERTEX3FNT, 1> &vertices = m_Draw.vertices.Vertices();
    const int32_t state = m_Draw.face.renderState;
    // Only render states 1 to 4 produce draw vertices, and only state 4 reads texture coordinates;
    // any other state leaves the buffer empty.
    if (state < 1 || state > 4) {
        vertices.SetSize(0);
        return;
    }
    static const TEXCOORD kCornerDefaults[3] = {TEXCOORD(0, 0), TEXCOORD(0, 1), TEXCOORD(1, 0)};
    // Without points no entry names anything: nothing to draw.
    const uint32_t triangles = m_Vertices.IsEmpty() ? 0 : TriangleCount();
    vertices.SetSize(3 * triangles);
    uint32_t v = 0;
    for (uint32_t t = 0; t < triangles; ++t) {
        VERTEX3D p[3];
        TEXCOORD uv[3];
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t entry = 3 * t + j;
            const VERTEX3D &point = PointOfEntry(entry);
            p[j] = VERTEX3D(FloatSafe(point.x), FloatSafe(point.y), FloatSafe(point.z));
            uv[j] = TEXCOORD(0, 0);
            if (state == 4) {
                // An entry naming no texture coordinate (none, or one removed) stands for the
                // first one; only a corner without an entry, or a mesh without texture
                // coordinates, takes the corner's default.
                const bool named = entry < m_TexCoordIndices.GetCount() && !m_TexCoords.IsEmpty();
                const DWORD index = named ? m_TexCoordIndices[entry] : 0;
                uv[j] = named ? m_TexCoords[index < m_TexCoords.GetCount() ? index : 0] : kCornerDefaults[j];
            }
        }
        // Each triangle gets a flat normal from (p1 - p0) x (p2 - p0), shared by its three
        // vertices, so the normal follows the order of its corners.
        const VECTOR3D normal = Normalized(Cross(VECTOR3D(p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z),
                                                 VECTOR3D(p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z)));
        const VECTOR3D signedNormal(normal.x * m_Draw.normalSign, normal.y * m_Draw.normalSign,
                                    normal.z * m_Draw.normalSign);
        for (uint32_t j = 0; j < 3; ++j)
            vertices[v++] = MakeDrawVertex(p[j], signedNormal, uv[j]);
    }
}

void CMesh::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    if (mode == VERTEXBUFFER_VERTICES) {
        // In vertex mode the centre comes first, as a VERTEX3DCT with zero texture coordinates,
        // followed by every point once, whether or not a triangle names it.
        const VERTEX3DCT centre(m_Draw.centre.x, m_Draw.centre.y, m_Draw.centre.z, 0xFF7F7F7F, 0.0, 0.0);
        sink->AddVertex(&centre, VERTEXFORMAT_VERTEX3DCT);
        for (const VERTEX3D &p : m_Vertices)
            sink->AddVertex(&p, VERTEXFORMAT_VERTEX3D);
        return;
    }
    if (m_Vertices.IsEmpty())
        return;
    // In other modes each triangle contributes three raw points in entry order; these are not
    // passed through FloatSafe.
    for (uint32_t entry = 0; entry < 3 * TriangleCount(); ++entry)
        sink->AddVertex(&PointOfEntry(entry), VERTEXFORMAT_VERTEX3D);
}
