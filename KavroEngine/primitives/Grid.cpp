/*
 * Implements a grid of cols x rows fields over a lattice of (cols + 1) x (rows + 1) points, where
 * each field has its own face settings, state, four corner colours and four texture coordinates,
 * and the whole grid has one set of the same settings. SetDimensions resets every field to the
 * defaults, rebuilds the lattice by restoring, laying out fresh or resampling the old points, and
 * then registers every property again because the arrays were reallocated. ReadFromStream and
 * LoadForCopy scope m_ReadBounds, so stored dimensions can be checked against the object's bytes
 * before any resize. UpdateDrawData turns the lattice into float points and normals, then builds
 * either five vertices per field (separated fields) or strips over the whole lattice using the
 * grid's settings.
 */
#include "Grid.h"

#include "ClassRegistry.h"
#include "SolidGeometry.h"

#include <algorithm>
#include <cmath>

using namespace kavro;

KAVRO_REGISTER_CLASS(CGrid, TC_GRID, RenderObject, &IID_IGrid, NULL, true, true);

// DescribeClassSections walks all fields' corners as one run of 4 * fields records, starting from
// the first field's first corner. This holds only while a cell is exactly its four properties with
// no padding.
static_assert(sizeof(GridCellColors) == 4 * sizeof(CCOLORREFProperty), "corner colours lie back to back");
static_assert(sizeof(GridCellTexCoords) == 4 * sizeof(CTEXCOORDProperty), "corner coordinates lie back to back");

namespace {

// Field defaults.
constexpr DWORD kAlphaFunctionDefault = 7;
constexpr DWORD kAlphaReferenceDefault = 127;
constexpr COLORREF kColorDefault = 0xFFAFAFAF;
constexpr DWORD kRenderStateDefault = 2;
// Corners 0 and 1 lie on the field's first lattice row and take v 1; corners 2 and 3 lie on the
// next row and take v 0, which matches the whole grid's flipped v.
const TEXCOORD kCornerTexCoords[4] = {TEXCOORD(0, 1), TEXCOORD(1, 1), TEXCOORD(1, 0), TEXCOORD(0, 0)};
// Lattice points of a field's corners 0 to 3, relative to the field.
constexpr uint32_t kCornerCol[4] = {0, 1, 1, 0};
// Corners go round the field: 0 at (col, row), 1 at (col + 1, row), 2 at (col + 1, row + 1), 3 at
// (col, row + 1).
constexpr uint32_t kCornerRow[4] = {0, 0, 1, 1};

template <class P, class V>
void FillDefaults(std_vector2d<P> &cells, const V &value)
{
    // Assigns the value to every cell through the flat data, whatever the width.
    for (uint32_t i = 0; i < cells.GetCellCount(); ++i)
        cells.GetData()[i].AssignValue(value);
}

// Accessor answer for a per-field property with a whole-grid form. A field outside answers
// E_INVALIDARG and sets *out to NULL only when asked to.
template <class I, class P, class G>
HRESULT FieldOrGrid(std_vector2d<P> &cells, G &whole, DWORD col, DWORD row, bool nullOnFailure, I **out)
{
    if (!out)
        return E_POINTER;
    // The whole-grid form is chosen before the row is looked at, so any row works with GRID_WHOLE.
    if (col == GRID_WHOLE) {
        *out = static_cast<I *>(&whole);
        return S_OK;
    }
    if (col >= cells.GetWidth() || row >= cells.GetHeight()) {
        // Callers that pass false (alpha blend, cull mode) leave *out untouched on a field outside
        // the grid; the others set it to NULL.
        if (nullOnFailure)
            *out = NULL;
        return E_INVALIDARG;
    }
    *out = static_cast<I *>(&cells.At(col, row));
    return S_OK;
}

VERTEX3FNCT MakeDrawVertex(const VERTEX3DT &point, const VECTOR3D &normal, COLORREF color, double u, double v)
{
    VERTEX3FNCT out;
    out.x = static_cast<float>(point.x);
    out.y = static_cast<float>(point.y);
    out.z = static_cast<float>(point.z);
    out.nx = static_cast<float>(normal.x);
    out.ny = static_cast<float>(normal.y);
    out.nz = static_cast<float>(normal.z);
    // Colour bytes from lowest to highest become r, g, b, a: 0x80FF0000 gives r 0, g 0, b 255, a
    // 128. Coordinates and normals are narrowed to float.
    out.r = static_cast<uint8_t>(color & 0xFF);
    out.g = static_cast<uint8_t>((color >> 8) & 0xFF);
    out.b = static_cast<uint8_t>((color >> 16) & 0xFF);
    out.a = static_cast<uint8_t>((color >> 24) & 0xFF);
    out.s = static_cast<float>(u);
    out.t = static_cast<float>(v);
    return out;
}

// Whether a grid of cols x rows fields fits the engine's 32-bit array and property counts.
bool DimensionsFit(uint64_t cols, uint64_t rows)
{
    // Products are taken in 64 bits, so large counts cannot wrap before the limits are checked.
    // The 17 per field match the field properties RegisterProperties adds: blend, enable,
    // function, reference, four colours, cull, shader, render state, state, four texture
    // coordinates and texture. Each lattice point adds one more. Example: a 2 x 2 grid has 4
    // fields and 9 points, so 14 + 68 + 9 = 91 properties.
    const uint64_t fields = cols * rows;
    const uint64_t points = (cols + 1) * (rows + 1);
    const uint64_t properties = 14 + 17 * fields + points;
    return cols > 0 && rows > 0 && cols < 0xFFFFFFFFull && rows < 0xFFFFFFFFull &&
           fields <= 0xFFFFFFF0ull / sizeof(GridCellTexCoords) && points <= 0xFFFFFFF0ull / sizeof(CVERTEX3DProperty) &&
           properties <= 0x7FFFFFF0ull / sizeof(IProperty *);
}

} // namespace

CGrid::CGrid()
{
    SetNameText(L"Grid");
    // Registration comes first; SetDimensions registers again once the arrays have their size.
    RegisterProperties();
    // The lattice starts empty, so this takes the fresh-layout branch; the loop below then
    // replaces those points.
    SetDimensions(2, 2);
    m_Grid.SetDefaults(kRenderStateDefault);
    m_Grid.AlphaEnable[0].AssignValue(FALSE);
    m_Grid.AlphaFunction[0].AssignValue(kAlphaFunctionDefault);
    m_Grid.AlphaReference[0].AssignValue(kAlphaReferenceDefault);
    m_GridColor.AssignValue(kColorDefault);
    m_States[0].AssignValue(FALSE);
    m_States[1].AssignValue(FALSE);
    // The 3 x 3 lattice of a 2 x 2 grid gets x and y at -0.5, 0 and 0.5, with z 0.
    for (uint32_t row = 0; row < m_Lattice.GetHeight(); ++row)
        for (uint32_t col = 0; col < m_Lattice.GetWidth(); ++col)
            m_Lattice.At(col, row).AssignValue(VERTEX3D(-0.5 + 0.5 * col, -0.5 + 0.5 * row, 0.0));
    m_Draw.vertices.SetOwner(static_cast<IGrid *>(this));
}

// ---- Accessors -------------------------------------------------------------------------------------

STDMETHODIMP CGrid::GetAlphaBlend(DWORD col, DWORD row, IBOOLProperty **out)
{
    return FieldOrGrid(m_FieldAlphaBlend, m_Grid.AlphaBlend[0], col, row, false, out);
}

STDMETHODIMP CGrid::GetAlphaFunc(DWORD which, DWORD col, DWORD row, IProperty **out)
{
    // An invalid field fails before which is checked and leaves *out untouched; an invalid which
    // sets *out to NULL.
    if (!out)
        return E_POINTER;
    if (col != GRID_WHOLE && !IsField(col, row))
        return E_INVALIDARG;
    if (which > ALPHAFUNC_REFERENCE) {
        *out = NULL;
        return E_INVALIDARG;
    }
    // The whole grid's settings are face 0 of m_Grid.
    if (col == GRID_WHOLE)
        return m_Grid.GetAlphaFunc(which, 0, out);
    if (which == ALPHAFUNC_ENABLE)
        *out = &m_FieldAlphaEnable.At(col, row);
    else if (which == ALPHAFUNC_FUNCTION)
        *out = &m_FieldAlphaFunction.At(col, row);
    else
        *out = &m_FieldAlphaReference.At(col, row);
    return S_OK;
}

STDMETHODIMP CGrid::GetColor(DWORD col, DWORD row, DWORD corner, ICOLORREFProperty **out)
{
    if (!out)
        return E_POINTER;
    // The corner is checked even for GRID_WHOLE, which answers the single grid colour for any
    // corner from 0 to 3.
    if (corner > 3 || (col != GRID_WHOLE && !IsField(col, row))) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = col == GRID_WHOLE ? &m_GridColor : &m_FieldColors.At(col, row).corner[corner];
    return S_OK;
}

STDMETHODIMP CGrid::GetCullMode(DWORD col, DWORD row, IDWORDProperty **out)
{
    return FieldOrGrid(m_FieldCullMode, m_Grid.CullMode[0], col, row, false, out);
}

STDMETHODIMP CGrid::GetFieldState(DWORD col, DWORD row, IDWORDProperty **out)
{
    if (!out)
        return E_POINTER;
    // There is no whole-grid form: the column goes straight to IsField.
    if (!IsField(col, row)) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = &m_FieldState.At(col, row);
    return S_OK;
}

STDMETHODIMP CGrid::GetNormalInvertedState(IBOOLProperty **out)
{
    return HandOut(m_Grid.NormalInverted, out);
}

STDMETHODIMP CGrid::GetRenderState(DWORD col, DWORD row, IDWORDProperty **out)
{
    return FieldOrGrid(m_FieldRenderState, m_Grid.RenderState[0], col, row, true, out);
}

STDMETHODIMP CGrid::GetState(DWORD which, IBOOLProperty **out)
{
    return HandOutAt(m_States, 2, which, out);
}

STDMETHODIMP CGrid::GetTexCoord(DWORD col, DWORD row, DWORD corner, ITEXCOORDProperty **out)
{
    if (!out)
        return E_POINTER;
    if (corner > 3 || !IsField(col, row)) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = &m_FieldTexCoords.At(col, row).corner[corner];
    return S_OK;
}

STDMETHODIMP CGrid::GetTexture(DWORD col, DWORD row, IINTProperty **out)
{
    return FieldOrGrid(m_FieldTexture, m_Grid.Texture[0], col, row, true, out);
}

HRESULT CGrid::GetFragmentShader(DWORD col, DWORD row, IINTProperty **out)
{
    return FieldOrGrid(m_FieldFragmentShader, m_Grid.FragmentShader[0], col, row, true, out);
}

STDMETHODIMP CGrid::GetVertex(DWORD col, DWORD row, IVERTEX3DProperty **out)
{
    if (!out)
        return E_POINTER;
    // Lattice indices run to cols and rows inclusive, one more than the field indices.
    if (col >= m_Lattice.GetWidth() || row >= m_Lattice.GetHeight()) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = &m_Lattice.At(col, row);
    return S_OK;
}

STDMETHODIMP CGrid::GetDimensions(DWORD *cols, DWORD *rows)
{
    // Either pointer may be null; only the case where both are null is refused.
    if (!cols && !rows)
        return E_POINTER;
    if (cols)
        *cols = Cols();
    if (rows)
        *rows = Rows();
    return S_OK;
}

STDMETHODIMP CGrid::GetRegular(BOOL *out)
{
    if (!out)
        return E_POINTER;
    *out = m_bRegular;
    return S_OK;
}

STDMETHODIMP CGrid::SetRegular(BOOL value)
{
    // Only stores the flag; the regular layout is applied at the next SetDimensions.
    m_bRegular = value;
    return S_OK;
}

// ---- Dimensions ------------------------------------------------------------------------------------

void CGrid::ResetFields(uint32_t cols, uint32_t rows)
{
    // Every resize, even to the same size, puts every field back to the defaults, so per-field
    // edits do not survive SetDimensions.
    m_FieldAlphaBlend.SetSize(cols, rows);
    m_FieldAlphaEnable.SetSize(cols, rows);
    m_FieldAlphaFunction.SetSize(cols, rows);
    m_FieldAlphaReference.SetSize(cols, rows);
    m_FieldColors.SetSize(cols, rows);
    m_FieldCullMode.SetSize(cols, rows);
    m_FieldFragmentShader.SetSize(cols, rows);
    m_FieldRenderState.SetSize(cols, rows);
    m_FieldState.SetSize(cols, rows);
    m_FieldTexCoords.SetSize(cols, rows);
    m_FieldTexture.SetSize(cols, rows);

    FillDefaults(m_FieldAlphaBlend, FALSE);
    FillDefaults(m_FieldAlphaEnable, FALSE);
    FillDefaults(m_FieldAlphaFunction, kAlphaFunctionDefault);
    FillDefaults(m_FieldAlphaReference, kAlphaReferenceDefault);
    FillDefaults(m_FieldCullMode, 0u);
    FillDefaults(m_FieldFragmentShader, -1);
    FillDefaults(m_FieldRenderState, kRenderStateDefault);
    FillDefaults(m_FieldState, 0u);
    FillDefaults(m_FieldTexture, -1);
    // The product fits 32 bits because DimensionsFit has already bounded the field count.
    const uint32_t fields = cols * rows;
    for (uint32_t f = 0; f < fields; ++f) {
        for (int k = 0; k < 4; ++k) {
            m_FieldColors.GetData()[f].corner[k].AssignValue(kColorDefault);
            m_FieldTexCoords.GetData()[f].corner[k].AssignValue(kCornerTexCoords[k]);
        }
    }
}

STDMETHODIMP CGrid::SetDimensions(DWORD cols, DWORD rows)
{
    // A zero count keeps the current one, so SetDimensions(0, 5) on a 2 x 2 grid gives 2 x 5; both
    // zero is refused.
    if (cols == 0 && rows == 0)
        return E_INVALIDARG;
    if (cols == 0)
        cols = Cols();
    if (rows == 0)
        rows = Rows();
    if (!DimensionsFit(cols, rows))
        return E_INVALIDARG;

    ResetFields(cols, rows);

    // The old lattice's coordinates and links, kept while the lattice is rebuilt.
    const uint32_t oldWidth = m_Lattice.GetWidth(), oldHeight = m_Lattice.GetHeight();
    // Own values and links are copied out because resizing the lattice can discard the old cells.
    std_vector<VERTEX3D, 1> oldPoints(oldWidth * oldHeight);
    std_vector<int32_t, 1> oldLinks(oldWidth * oldHeight);
    for (uint32_t i = 0; i < oldWidth * oldHeight; ++i) {
        oldPoints[i] = m_Lattice.GetData()[i].OwnValue();
        oldLinks[i] = m_Lattice.GetData()[i].Link();
    }

    const uint32_t width = cols + 1, height = rows + 1;
    m_Lattice.SetSize(width, height);
    // At the same lattice size, each point gets back its link and its own value.
    if (width == oldWidth && height == oldHeight) {
        for (uint32_t i = 0; i < width * height; ++i)
            m_Lattice.GetData()[i].Assign(oldLinks[i], oldPoints[i]);
    } else if (oldWidth < 2 || oldHeight < 2) {
        // An old lattice without two points in each direction, such as the empty one of a new
        // grid, gets a fresh layout from 0 to 0.8 in x and y.
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t col = 0; col < width; ++col)
                m_Lattice.At(col, row).AssignValue(
                    VERTEX3D(0.8 * col / cols, 0.8 * row / rows, 0.0));
    } else {
        // Each new point is a weighted mean of the four old points around its relative place,
        // weighted by how much nearer than R = max(1/K, 1/M) they are.
        const uint32_t k = oldWidth - 1, m = oldHeight - 1;
        // R is the larger old spacing in unit coordinates; only old points nearer than R get
        // weight. Example: an old grid of 2 x 2 fields gives R = 0.5.
        const double reach = std::max(1.0 / k, 1.0 / m);
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t col = 0; col < width; ++col) {
                const double s = static_cast<double>(col) / cols, t = static_cast<double>(row) / rows;
                // c0 and r0 name the old cell the relative place falls in. At s = 1, c0 is k and
                // c1 is clamped to k, so all four candidates collapse onto the last column.
                const uint32_t c0 = static_cast<uint32_t>(k * s), r0 = static_cast<uint32_t>(m * t);
                const uint32_t c1 = std::min(c0 + 1, k), r1 = std::min(r0 + 1, m);
                const uint32_t cs[4] = {c0, c1, c0, c1}, rs[4] = {r0, r0, r1, r1};
                double sum[3] = {0, 0, 0}, weights = 0;
                for (int q = 0; q < 4; ++q) {
                    const double ds = s - static_cast<double>(cs[q]) / k, dt = t - static_cast<double>(rs[q]) / m;
                    // Example: a new corner at s = t = 0 sits exactly on old point (0, 0) with
                    // weight R, while the others are at least R away and weigh 0, so lattice
                    // corners keep their old points.
                    const double w = std::max(reach - sqrt(ds * ds + dt * dt), 0.0);
                    const VERTEX3D &p = oldPoints[rs[q] * oldWidth + cs[q]];
                    sum[0] += w * p.x;
                    sum[1] += w * p.y;
                    sum[2] += w * p.z;
                    weights += w;
                }
                m_Lattice.At(col, row).AssignValue(VERTEX3D(sum[0] / weights, sum[1] / weights, sum[2] / weights));
            }
        }
    }
    // Applied after the rebuild, so x and z come from the new size while y stays as computed.
    if (m_bRegular)
        ApplyRegularLayout();
    // Registered again because the field arrays and the lattice were reallocated.
    RegisterProperties();
    MarkChanged();
    return S_OK;
}

void CGrid::ApplyRegularLayout()
{
    const uint32_t width = m_Lattice.GetWidth(), height = m_Lattice.GetHeight();
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t col = 0; col < width; ++col) {
            VERTEX3D p = m_Lattice.At(col, row).OwnValue();
            // x and z spread evenly from -1 to 1, so a width of 3 gives -1, 0 and 1; y is kept.
            p.x = 2.0 * col / (width - 1) - 1.0;
            p.z = 2.0 * row / (height - 1) - 1.0;
            m_Lattice.At(col, row).AssignValue(p);
        }
    }
}

// ---- Properties ------------------------------------------------------------------------------------

void CGrid::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Grid.AlphaBlend[0]);
    RegisterProperty(m_Grid.AlphaEnable[0]);
    RegisterProperty(m_Grid.AlphaFunction[0]);
    RegisterProperty(m_Grid.AlphaReference[0]);
    RegisterProperty(m_GridColor);
    RegisterProperty(m_Grid.CullMode[0]);
    RegisterProperty(m_Grid.FragmentShader[0]);
    RegisterProperty(m_Grid.RenderState[0]);
    RegisterProperty(m_Grid.Texture[0]);
    RegisterProperty(m_Grid.NormalInverted);
    RegisterProperty(m_States[0]);
    RegisterProperty(m_States[1]);
    // Every field array has this count, because ResetFields sizes them all together.
    const uint32_t fields = m_FieldRenderState.GetCellCount();
    for (uint32_t f = 0; f < fields; ++f) {
        RegisterProperty(m_FieldAlphaBlend.GetData()[f]);
        RegisterProperty(m_FieldAlphaEnable.GetData()[f]);
        RegisterProperty(m_FieldAlphaFunction.GetData()[f]);
        RegisterProperty(m_FieldAlphaReference.GetData()[f]);
        RegisterAll(m_FieldColors.GetData()[f].corner);
        RegisterProperty(m_FieldCullMode.GetData()[f]);
        RegisterProperty(m_FieldFragmentShader.GetData()[f]);
        RegisterProperty(m_FieldRenderState.GetData()[f]);
        RegisterProperty(m_FieldState.GetData()[f]);
        RegisterAll(m_FieldTexCoords.GetData()[f].corner);
        RegisterProperty(m_FieldTexture.GetData()[f]);
    }
    RegisterProperty(VertexShaderProperty());
    RegisterAll(m_Lattice.GetData(), m_Lattice.GetCellCount());
    UpdateLinkedFlag();
}

void CGrid::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    m_Grid.EnumIndexProperties(visitor);
    // After the whole grid's pair, each field's texture and then its fragment shader, in field
    // order.
    for (uint32_t f = 0; f < m_FieldTexture.GetCellCount(); ++f) {
        visitor.VisitProperty(IndexKind::Texture, m_FieldTexture.GetData()[f]);
        visitor.VisitProperty(IndexKind::FragmentShader, m_FieldFragmentShader.GetData()[f]);
    }
}

uint32_t CGrid::GetArraysMemorySize()
{
    return Base::GetArraysMemorySize() + m_FieldAlphaBlend.GetByteSize() + m_FieldAlphaEnable.GetByteSize() +
           m_FieldAlphaFunction.GetByteSize() + m_FieldAlphaReference.GetByteSize() + m_FieldColors.GetByteSize() +
           m_FieldCullMode.GetByteSize() + m_FieldFragmentShader.GetByteSize() + m_FieldRenderState.GetByteSize() +
           m_FieldState.GetByteSize() + m_FieldTexCoords.GetByteSize() + m_FieldTexture.GetByteSize() +
           m_Lattice.GetByteSize() + m_Draw.settings.GetByteSize() + m_Draw.lattice.GetByteSize() +
           m_Draw.normals.GetByteSize() + m_Draw.vertices.Vertices().GetAllocatedBytes() +
           m_Draw.stripStarts.GetAllocatedBytes() + m_Draw.stripLengths.GetAllocatedBytes();
}

// ---- Object stream ---------------------------------------------------------------------------------

namespace {
constexpr int64_t kDimensionsSection = 0;
constexpr int64_t kRegularSection = 20;
// Stored bytes of one lattice point (a VERTEX3D record) and of one field (its alpha blend,
// alpha function (3 records), 4 colours, cull mode, fragment shader, render state, state,
// 4 texture coordinates of 24 bytes and texture).
constexpr uint64_t kLatticeRecordBytes = 32;
// Bytes as counted here: 16 + 48 + 64 + 64 + 96 + 16 = 304 per field.
constexpr uint64_t kFieldRecordBytes = 16 + 3 * 16 + 4 * 16 + 16 + 16 + 16 + 16 + 4 * 24 + 16;
} // namespace

void CGrid::DescribeClassSections(SectionTable &table)
{
    const uint32_t fields = m_FieldRenderState.GetCellCount();
    table.Add(kDimensionsSection, "SN_GRID_DIMENSIONS").Custom();
    table.Add(13, "SN_GRID_FIELD_ALPHABLENDS").Records(m_FieldAlphaBlend.GetData(), fields);
    table.Add(15, "SN_GRID_FIELD_ALPHAFUNC")
        .Records(m_FieldAlphaEnable.GetData(), fields)
        .Records(m_FieldAlphaFunction.GetData(), fields)
        .AlphaReferences(m_FieldAlphaReference.GetData(), fields);
    // With no fields, a null start and 0 records are passed instead of reading the empty array.
    table.Add(1, "SN_GRID_FIELD_COLORS")
        .Records(fields ? m_FieldColors.GetData()->corner : static_cast<CCOLORREFProperty *>(nullptr), 4 * fields);
    table.Add(2, "SN_GRID_FIELD_CULLMODES").Records(m_FieldCullMode.GetData(), fields);
    table.Add(18, "SN_GRID_FIELD_FRAGMENTSHADERS").Records(m_FieldFragmentShader.GetData(), fields);
    table.Add(3, "SN_GRID_FIELD_RENDERSTATES").Records(m_FieldRenderState.GetData(), fields);
    table.Add(4, "SN_GRID_FIELD_STATES").Records(m_FieldState.GetData(), fields);
    table.Add(5, "SN_GRID_FIELD_TEXCOORDS")
        .Records(fields ? m_FieldTexCoords.GetData()->corner : static_cast<CTEXCOORDProperty *>(nullptr), 4 * fields);
    table.Add(6, "SN_GRID_FIELD_TEXTURES").Records(m_FieldTexture.GetData(), fields);
    table.Add(14, "SN_GRID_GRID_ALPHABLEND").Records(m_Grid.AlphaBlend);
    m_Grid.AlphaFuncSection(table.Add(16, "SN_GRID_GRID_ALPHAFUNC"));
    table.Add(7, "SN_GRID_GRID_COLOR").Records(m_GridColor);
    table.Add(8, "SN_GRID_GRID_CULLMODE").Records(m_Grid.CullMode);
    table.Add(19, "SN_GRID_GRID_FRAGMENTSHADER").Records(m_Grid.FragmentShader);
    table.Add(21, "SN_GRID_NORMAL_INVERTED_STATE").Records(m_Grid.NormalInverted);
    table.Add(9, "SN_GRID_GRID_RENDERSTATE").Records(m_Grid.RenderState);
    table.Add(10, "SN_GRID_GRID_TEXTURE").Records(m_Grid.Texture);
    table.Add(11, "SN_GRID_STATE_SEPARATED_FIELDS").Records(m_States[0]);
    table.Add(17, "SN_GRID_GRID_STATE_TEXTURE_ON_SINGLE_FIELDS").Records(m_States[1]);
    table.Add(12, "SN_GRID_VERTICES").Records(m_Lattice.GetData(), m_Lattice.GetCellCount());
    table.Add(kRegularSection, "SN_GRID_REGULAR").Custom();
}

void CGrid::WriteCustomSection(int64_t id, PayloadWriter &writer)
{
    if (id == kDimensionsSection) {
        // The column count and row count, each as a 32-bit value.
        writer.PutUInt32(Cols());
        writer.PutUInt32(Rows());
    } else if (id == kRegularSection) {
        writer.PutInt32(m_bRegular);
    }
}

void CGrid::ReadCustomSection(int64_t id, PayloadReader &payload)
{
    if (id == kRegularSection) {
        m_bRegular = payload.GetInt32();
        return;
    }
    if (id != kDimensionsSection)
        return;
    const uint32_t cols = static_cast<uint32_t>(payload.GetInt64());
    const uint32_t rows = static_cast<uint32_t>(payload.GetInt64());
    // Both zero does nothing; a single zero keeps the current count, as in SetDimensions.
    if (cols == 0 && rows == 0)
        return;
    // The stored counts are believed only when the lattice and the fields they make, each point
    // and field with its records, fit the object's data.
    const uint64_t width = static_cast<uint64_t>(cols ? cols : Cols()) + 1;
    const uint64_t height = static_cast<uint64_t>(rows ? rows : Rows()) + 1;
    // Division is checked first so that width * height cannot overflow. A lattice at or beyond
    // KV_SHRINK is claimed as KV_FREE with UINT64_MAX stored bytes. Example: 2 x 2 fields claim 9
    // points and 9 * 32 + 4 * 304 = 1504 bytes.
    const uint32_t claimed =
        width <= KV_SHRINK / height && width * height < KV_SHRINK ? static_cast<uint32_t>(width * height) : KV_FREE;
    const uint64_t stored = claimed == KV_FREE ? UINT64_MAX
                                               : claimed * kLatticeRecordBytes + (width - 1) * (height - 1) * kFieldRecordBytes;
    // When AcceptStoredBytes refuses the claim, the grid keeps its current size and field data.
    if (!AcceptStoredBytes(*this, m_ReadBounds, claimed, stored, "SN_GRID_DIMENSIONS", m_Lattice.GetCellCount()))
        return;
    SetDimensions(cols, rows);
}

void CGrid::NoteObjectBytes(IStdStream *stream, LONG size, IStrings *messages)
{
    // Without a stream, the object's byte count is -1.
    m_ReadBounds.objectBytes = stream ? PresentObjectBytes(stream, size) : -1;
    m_ReadBounds.messages = messages;
}

STDMETHODIMP CGrid::ReadFromStream(IStdStream *stream, LONG size, IStrings *messages)
{
    // The bounds are saved and restored around the base read, so after it the bounds of any outer
    // read are back in place.
    const ReadScope saved = m_ReadBounds;
    NoteObjectBytes(stream, size, messages);
    HRESULT hr = Base::ReadFromStream(stream, size, messages);
    m_ReadBounds = saved;
    return hr;
}

HRESULT CGrid::LoadForCopy(IStdStream *stream, LONG size)
{
    const ReadScope saved = m_ReadBounds;
    NoteObjectBytes(stream, size, NULL);
    HRESULT hr = Base::LoadForCopy(stream, size);
    m_ReadBounds = saved;
    return hr;
}

// ---- Draw data -------------------------------------------------------------------------------------

namespace {

// Effective face settings of one field (or of the whole grid), textures and fragment shaders
// resolved from holder.
void CacheFace(ObjectCore *holder, CBOOLProperty &blend, CBOOLProperty &enable, CDWORDProperty &function,
               CDWORDProperty &reference, CDWORDProperty &cull, CINTProperty &shader, CDWORDProperty &state,
               CINTProperty &texture, FaceSettingsCache &out)
{
    // Takes the same steps as TFaceSettings::Cache, but over one field's separate properties.
    out.alphaBlend = blend.GetEffectiveValue();
    out.alphaTest = enable.GetEffectiveValue();
    out.alphaFunction = static_cast<int32_t>(function.GetEffectiveValue());
    out.alphaReference = reference.GetEffectiveValue();
    out.cullMode = static_cast<int32_t>(cull.GetEffectiveValue());
    ObjectCore *found = ResolvePackedIndex(holder, shader.GetEffectiveValue(), ModelList::Shaders);
    // A resolved shader is kept only when its type code is TC_FRAGMENTSHADER.
    out.fragmentShader = found && found->GetTypeCodeValue() == TC_FRAGMENTSHADER ? found : nullptr;
    out.renderState = static_cast<int32_t>(state.GetEffectiveValue());
    out.texture = ResolvePackedIndex(holder, texture.GetEffectiveValue(), ModelList::Textures);
}

} // namespace

void CGrid::UpdateDrawData()
{
    Base::UpdateDrawData();
    const uint32_t width = m_Lattice.GetWidth(), height = m_Lattice.GetHeight();
    // Draw arrays are reallocated only when the lattice size has changed.
    if (m_Draw.lattice.GetWidth() != width || m_Draw.lattice.GetHeight() != height)
        m_Draw.lattice.SetSize(width, height);
    if (m_Draw.normals.GetWidth() != width || m_Draw.normals.GetHeight() != height)
        m_Draw.normals.SetSize(width, height);

    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t col = 0; col < width; ++col) {
            const VERTEX3D p = m_Lattice.At(col, row).GetFloatSafeValue();
            // Each point's u and v start as its column and row; the whole-grid path may overwrite
            // them.
            m_Draw.lattice.At(col, row) = VERTEX3DT(p.x, p.y, p.z, col, row);
        }
    }
    // The lattice normal builder's normals face the front of the separated fields; by default the
    // grid turns them round.
    m_Draw.normalSign = m_Grid.NormalInverted.GetEffectiveValue() ? 1 : -1;
    BuildLatticeNormals(m_Draw.lattice.GetData(), sizeof(VERTEX3DT), width, height, false, false, m_Draw.normalSign,
                        m_Draw.normals.GetData());

    // Seam of a mirror in x: edge normals on the mirror plane lose their x component.
    int32_t operation = -1;
    double translation = 0;
    // Only mirroring operation 0 (in x) is mended, and only points lying exactly on x =
    // translation change.
    if (FindMirroringObject(this, operation, translation) && operation == 0) {
        auto mend = [&](uint32_t col, uint32_t row) {
            VECTOR3D &n = m_Draw.normals.At(col, row);
            // A normal with no y or z part is left as it is, since dropping x would leave a zero
            // vector.
            if (m_Draw.lattice.At(col, row).x == translation && (n.y != 0 || n.z != 0))
                n = Normalized(VECTOR3D(0, n.y, n.z));
        };
        for (uint32_t col = 0; col < width; ++col) {
            mend(col, 0);
            mend(col, height - 1);
        }
        for (uint32_t row = 0; row < height; ++row) {
            mend(0, row);
            mend(width - 1, row);
        }
    }

    // The strip lists start empty on each rebuild; only the whole-grid path appends to them.
    m_Draw.stripStarts.SetSize(0);
    m_Draw.stripLengths.SetSize(0);
    // State 0 chooses separated fields; both paths read m_Draw.normals, so the normals must be
    // built before this point.
    m_Draw.separated = m_States[0].GetEffectiveValue();
    if (m_Draw.separated)
        BuildSeparatedVertices(width);
    else
        BuildWholeGridVertices(width, height);

    // Empty bounds make the box fit the lattice alone, without also holding the origin.
    Bounds bounds = Bounds::Empty();
    for (uint32_t i = 0; i < width * height; ++i) {
        const VERTEX3DT &p = m_Draw.lattice.GetData()[i];
        bounds.Add(p.x, p.y, p.z);
    }
    bounds.Corners(m_Draw.corners);

    // Normals are kept after the build only while HasLinks answers true; the drawing vertices
    // already hold copies.
    if (!HasLinks())
        m_Draw.normals.Free();
}

// Five vertices a field: a strip of four and the closing vertex of its outline.
void CGrid::BuildSeparatedVertices(uint32_t width)
{
    const uint32_t cols = Cols(), rows = Rows();
    if (m_Draw.settings.GetWidth() != cols || m_Draw.settings.GetHeight() != rows)
        m_Draw.settings.SetSize(cols, rows);
    std_vector<VERTEX3FNCT, 1> &vertices = m_Draw.vertices.Vertices();
    // Five vertices per field, with field (col, row) starting at 5 * (row * cols + col).
    vertices.SetSize(5 * cols * rows);
    ObjectCore *holder = IndexHolder();
    // Filled order: corners 0, 1, 3, 2 make a strip of two triangles, and the fifth vertex repeats
    // corner 2. Outline order: 0, 3, 2, 1, 0 goes round the field and back to the start.
    static const int kFilledOrder[5] = {0, 1, 3, 2, 2};
    static const int kOutlineOrder[5] = {0, 3, 2, 1, 0};
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t col = 0; col < cols; ++col) {
            FaceSettingsCache &face = m_Draw.settings.At(col, row);
            CacheFace(holder, m_FieldAlphaBlend.At(col, row), m_FieldAlphaEnable.At(col, row),
                      m_FieldAlphaFunction.At(col, row), m_FieldAlphaReference.At(col, row),
                      m_FieldCullMode.At(col, row), m_FieldFragmentShader.At(col, row),
                      m_FieldRenderState.At(col, row), m_FieldTexture.At(col, row), face);
            // Render states 3 and 4 are filled; every other state, hidden included, takes the
            // outline order.
            const bool filled = face.renderState == 3 || face.renderState == 4;
            const int *order = filled ? kFilledOrder : kOutlineOrder;
            VERTEX3FNCT *out = vertices.GetData() + 5 * (row * cols + col);
            for (int v = 0; v < 5; ++v) {
                const int corner = order[v];
                const uint32_t pc = col + kCornerCol[corner], pr = row + kCornerRow[corner];
                const VERTEX3DT &point = m_Draw.lattice.At(pc, pr);
                const COLORREF color = m_FieldColors.At(col, row).corner[corner].GetEffectiveValue();
                // Untextured fields carry the lattice indices as coordinates; state 4 uses the
                // field's own corner coordinate.
                double u = point.u, tv = point.v;
                if (face.renderState == 4) {
                    const TEXCOORD tc = m_FieldTexCoords.At(col, row).corner[corner].GetFloatSafeValue();
                    u = tc.u;
                    tv = tc.v;
                }
                // The normal's index uses the lattice width passed in, not the field count.
                out[v] = MakeDrawVertex(point, m_Draw.normals.GetData()[pr * width + pc], color, u, tv);
            }
        }
    }
}

// One strip list over the lattice with the whole grid's settings.
void CGrid::BuildWholeGridVertices(uint32_t width, uint32_t height)
{
    if (m_Draw.settings.GetWidth() != 1 || m_Draw.settings.GetHeight() != 1)
        m_Draw.settings.SetSize(1, 1);
    FaceSettingsCache &face = m_Draw.settings.At(0, 0);
    m_Grid.Cache(0, IndexHolder(), face);
    m_Draw.textureOnSingleFields = m_States[1].GetEffectiveValue();
    m_Draw.gridColor = m_GridColor.GetEffectiveValue();
    // When the grid is textured but not per field, u and v span 0 to 1 over the lattice, with v
    // flipped so row 0 has v 1; a width of 3 gives u 0, 0.5 and 1. Otherwise u and v stay the
    // lattice indices, one unit per field.
    if (face.renderState == 4 && !m_Draw.textureOnSingleFields) {
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t col = 0; col < width; ++col)
                m_Draw.lattice.At(col, row).SetTexCoord(static_cast<double>(col) / (width - 1),
                                                        static_cast<double>(height - 1 - row) / (height - 1));
    }

    std_vector<VERTEX3FNCT, 1> &vertices = m_Draw.vertices.Vertices();
    auto vertex = [&](uint32_t col, uint32_t row) {
        const VERTEX3DT &p = m_Draw.lattice.At(col, row);
        // Whole-grid vertices carry colour 0; the grid colour is kept separately in gridColor.
        return MakeDrawVertex(p, m_Draw.normals.At(col, row), 0, p.u, p.v);
    };
    auto strip = [&](uint32_t start, uint32_t length) {
        m_Draw.stripStarts.Append(static_cast<int32_t>(start));
        m_Draw.stripLengths.Append(static_cast<int32_t>(length));
    };
    uint32_t n = 0;
    switch (face.renderState) {
    case 3:
    case 4:
        // Filled: one strip per pair of lattice rows, with 2 * width vertices each; a 3 x 3
        // lattice gives 12 vertices in strips starting at 0 and 6.
        vertices.SetSize(2 * width * (height - 1));
        for (uint32_t row = 0; row + 1 < height; ++row) {
            for (uint32_t col = 0; col < width; ++col) {
                vertices[n++] = vertex(col, row);
                vertices[n++] = vertex(col, row + 1);
            }
            strip(2 * width * row, 2 * width);
        }
        break;
    case 2:
        // Outline: row strips first, then column strips that start after all the row vertices; a 3
        // x 3 lattice gives row strips at 0, 3 and 6 and column strips at 9, 12 and 15.
        vertices.SetSize(2 * width * height);
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t col = 0; col < width; ++col)
                vertices[n++] = vertex(col, row);
            strip(width * row, width);
        }
        for (uint32_t col = 0; col < width; ++col) {
            for (uint32_t row = 0; row < height; ++row)
                vertices[n++] = vertex(col, row);
            strip(width * height + height * col, height);
        }
        break;
    case 1:
        // Points: every lattice point once, with no strips recorded.
        vertices.SetSize(width * height);
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t col = 0; col < width; ++col)
                vertices[n++] = vertex(col, row);
        break;
    default:
        break;
    }
}

void CGrid::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    const uint32_t width = m_Draw.lattice.GetWidth(), height = m_Draw.lattice.GetHeight();
    // Vertex mode: every lattice point in row order, with its current u and v.
    if (mode == VERTEXBUFFER_VERTICES) {
        for (uint32_t i = 0; i < width * height; ++i)
            sink->AddVertex(&m_Draw.lattice.GetData()[i], VERTEXFORMAT_VERTEX3DT);
        return;
    }
    // Two triangles per field: (c, r), (c + 1, r), (c, r + 1) and (c + 1, r), (c, r + 1), (c + 1,
    // r + 1); the fields go column by column.
    static const uint32_t kTriangleCols[6] = {0, 1, 0, 1, 0, 1};
    static const uint32_t kTriangleRows[6] = {0, 0, 1, 0, 1, 1};
    for (uint32_t col = 0; col + 1 < width; ++col)
        for (uint32_t row = 0; row + 1 < height; ++row)
            for (int v = 0; v < 6; ++v)
                sink->AddVertex(&m_Draw.lattice.At(col + kTriangleCols[v], row + kTriangleRows[v]),
                                VERTEXFORMAT_VERTEX3DT);
}
