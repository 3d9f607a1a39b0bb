// The grid: property indices, dimensions and resampling, accessors, vertex-buffer export, the
// object stream and damaged streams.
#include "PrimitiveTest.h"
#include "ZStreamBytes.h"

#include "Grid.h"

#include <cmath>

namespace {

// Holds at most one grid, m_pGrid. NewGrid releases the previous one and TearDown the last, and
// the helpers below act on whichever grid is current.
class GridTest : public PrimitiveTest
{
protected:
    // The current grid is released before the base fixture's teardown runs.
    void TearDown() override
    {
        if (m_pGrid)
            m_pGrid->Release();
        PrimitiveTest::TearDown();
    }

    IGrid *NewGrid()
    {
        if (m_pGrid)
            m_pGrid->Release();
        m_pGrid = Create<IGrid>(IID_IGrid);
        return m_pGrid;
    }

    // A failed lookup is recorded with its coordinates and yields a zeroed vertex instead of
    // ending the test.
    VERTEX3D Point(DWORD col, DWORD row)
    {
        IVERTEX3DProperty *p = nullptr;
        EXPECT_EQ(m_pGrid->GetVertex(col, row, &p), S_OK) << col << "," << row;
        VERTEX3D v{};
        if (p)
            p->GetValue(&v);
        return v;
    }
    // On failure, ASSERT_EQ returns only from this helper, since gtest's fatal assertions return
    // from the function that contains them.
    void SetPoint(DWORD col, DWORD row, const VERTEX3D &v)
    {
        IVERTEX3DProperty *p = nullptr;
        ASSERT_EQ(m_pGrid->GetVertex(col, row, &p), S_OK);
        p->SetValue(&v);
    }
    void Dimensions(DWORD &cols, DWORD &rows) { ASSERT_EQ(m_pGrid->GetDimensions(&cols, &rows), S_OK); }

    // Exports through a fresh VERTEX3DCT sink and copies its vertices out before releasing it.
    std::vector<VERTEX3DCT> Export(UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(m_pGrid->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }

    IGrid *m_pGrid = nullptr;
};

// The default is 2 x 2 fields, so there are 14 + 17 * 4 + 3 * 3 = 91 properties, and index 13 + 17
// * 4 = 81 gives back the same property as index 0.
TEST_F(GridTest, NewGridHasTheDefaultSheetAndPropertyLayout)
{
    IGrid *grid = NewGrid();
    DWORD cols = 0, rows = 0;
    Dimensions(cols, rows);
    EXPECT_EQ(cols, 2u);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(PropertyCount(grid), 91u);
    EXPECT_EQ(PropertyAt(grid, 0), PropertyAt(grid, 81));
    char name[32] = {};
    grid->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Grid");
    // The 3 x 3 lattice spans -0.5..0.5 in x and y in steps of 0.5, flat at z = 0.
    for (DWORD row = 0; row <= 2; ++row)
        for (DWORD col = 0; col <= 2; ++col) {
            VERTEX3D p = Point(col, row);
            EXPECT_DOUBLE_EQ(p.x, -0.5 + 0.5 * col);
            EXPECT_DOUBLE_EQ(p.y, -0.5 + 0.5 * row);
            EXPECT_DOUBLE_EQ(p.z, 0.0);
        }
    IDWORDProperty *state = nullptr;
    DWORD value = 0;
    // The whole-grid render state defaults to 2.
    ASSERT_EQ(grid->GetRenderState(GRID_WHOLE, 0, &state), S_OK);
    state->GetValue(&value);
    EXPECT_EQ(value, 2u);
    BOOL regular = TRUE;
    EXPECT_EQ(grid->GetRegular(&regular), S_OK);
    EXPECT_FALSE(regular);
}

// Property index of field property k of field (col, row) is 13 + 17 f + k with f = row * cols + col;
// the lattice follows the second vertex-shader entry.
TEST_F(GridTest, PropertyIndicesFollowTheFieldFormula)
{
    IGrid *grid = NewGrid();
    ASSERT_EQ(grid->SetDimensions(3, 2), S_OK);
    const DWORD cols = 3, rows = 2, fields = cols * rows;
    // For 3 x 2 this is 14 + 17 * 6 + 4 * 3 = 128 properties.
    EXPECT_EQ(PropertyCount(grid), 14 + 17 * fields + (cols + 1) * (rows + 1));
    struct Case
    {
        DWORD col, row;
    } cases[] = {{0, 0}, {2, 0}, {1, 1}, {2, 1}};
    for (const Case &c : cases) {
        const UINT f = c.row * cols + c.col;
        IBOOLProperty *blend = nullptr;
        grid->GetAlphaBlend(c.col, c.row, &blend);
        // Offsets inside a field's block of 17 are: 0 alpha blend, 3 alpha reference, 4..7 colors,
        // 11 field state, 12..15 texture coordinates, 16 texture.
        EXPECT_EQ(PropertyAt(grid, 13 + 17 * f + 0), blend);
        IProperty *reference = nullptr;
        grid->GetAlphaFunc(ALPHAFUNC_REFERENCE, c.col, c.row, &reference);
        EXPECT_EQ(PropertyAt(grid, 13 + 17 * f + 3), reference);
        for (DWORD corner = 0; corner < 4; ++corner) {
            ICOLORREFProperty *color = nullptr;
            grid->GetColor(c.col, c.row, corner, &color);
            EXPECT_EQ(PropertyAt(grid, 13 + 17 * f + 4 + corner), color);
            ITEXCOORDProperty *tc = nullptr;
            grid->GetTexCoord(c.col, c.row, corner, &tc);
            EXPECT_EQ(PropertyAt(grid, 13 + 17 * f + 12 + corner), tc);
        }
        IDWORDProperty *fieldState = nullptr;
        grid->GetFieldState(c.col, c.row, &fieldState);
        EXPECT_EQ(PropertyAt(grid, 13 + 17 * f + 11), fieldState);
        IINTProperty *texture = nullptr;
        grid->GetTexture(c.col, c.row, &texture);
        EXPECT_EQ(PropertyAt(grid, 13 + 17 * f + 16), texture);
    }
    EXPECT_EQ(PropertyAt(grid, 13 + 17 * fields), PropertyAt(grid, 0));
    IVERTEX3DProperty *point = nullptr;
    grid->GetVertex(2, 1, &point);
    // Lattice point (col, row) sits at 14 + 17 * fields + row * (cols + 1) + col. For (2, 1) that
    // is 14 + 102 + 4 + 2 = 122.
    EXPECT_EQ(PropertyAt(grid, 14 + 17 * fields + 1 * (cols + 1) + 2), point);
    // Whole-grid properties stand before the fields; render state and texture before the
    // normal-inverted state.
    IDWORDProperty *gridState = nullptr;
    grid->GetRenderState(GRID_WHOLE, 0, &gridState);
    EXPECT_EQ(PropertyAt(grid, 8), gridState);
    IBOOLProperty *inverted = nullptr;
    grid->GetNormalInvertedState(&inverted);
    EXPECT_EQ(PropertyAt(grid, 10), inverted);
}

TEST_F(GridTest, SetDimensionsKeepsZeroCountsAndRefusesBothZero)
{
    // A zero count keeps that side's old value, e.g. 0 x 5 on the 2 x 2 default gives 2 x 5. Both
    // zero is refused, as are 0xFFFFFFFF and 0x10000 per side, and a refusal leaves 2 x 2.
    struct Case
    {
        DWORD cols, rows;
        HRESULT result;
        DWORD wantCols, wantRows;
    } cases[] = {{0, 5, S_OK, 2, 5}, {3, 0, S_OK, 3, 2}, {0, 0, E_INVALIDARG, 2, 2}, {1, 1, S_OK, 1, 1},
                 {0xFFFFFFFF, 0xFFFFFFFF, E_INVALIDARG, 2, 2}, {0x10000, 0x10000, E_INVALIDARG, 2, 2}};
    for (const Case &c : cases) {
        IGrid *grid = NewGrid();
        EXPECT_EQ(grid->SetDimensions(c.cols, c.rows), c.result) << c.cols << " x " << c.rows;
        DWORD cols = 0, rows = 0;
        Dimensions(cols, rows);
        EXPECT_EQ(cols, c.wantCols);
        EXPECT_EQ(rows, c.wantRows);
    }
    IGrid *grid = NewGrid();
    grid->SetDimensions(1, 1);
    // 1 x 1 gives 14 + 17 + 2 * 2 = 35 properties, and index 13 + 17 = 30 repeats property 0.
    EXPECT_EQ(PropertyCount(grid), 35u);
    EXPECT_EQ(PropertyAt(grid, 30), PropertyAt(grid, 0));
}

TEST_F(GridTest, SameSizeResetsFieldsAndKeepsLatticeWithLinks)
{
    IGrid *grid = NewGrid();
    IDWORDProperty *state = nullptr;
    grid->GetRenderState(1, 1, &state);
    state->SetValue(4);
    state->SetLink(3);
    IVERTEX3DProperty *point = nullptr;
    grid->GetVertex(1, 2, &point);
    VERTEX3D moved(7, 8, 9);
    point->SetValue(&moved);
    point->SetLink(5);

    // Resizing to the current 2 x 2 still resets the fields: the render state returns to its
    // default 2 with link -1. The lattice keeps the moved point and its link 5.
    ASSERT_EQ(grid->SetDimensions(2, 2), S_OK);
    grid->GetRenderState(1, 1, &state);
    DWORD value = 0;
    int link = 0;
    state->GetValue(&value);
    state->GetLink(&link);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(link, -1);
    grid->GetVertex(1, 2, &point);
    VERTEX3D p{};
    point->GetValue(&p);
    point->GetLink(&link);
    EXPECT_DOUBLE_EQ(p.x, 7);
    EXPECT_DOUBLE_EQ(p.z, 9);
    EXPECT_EQ(link, 5);
}

TEST_F(GridTest, ResizingResamplesTheOldLattice)
{
    // The default sheet resized to 4 x 4 keeps its square, evenly.
    NewGrid()->SetDimensions(4, 4);
    for (DWORD row = 0; row <= 4; ++row)
        for (DWORD col = 0; col <= 4; ++col) {
            VERTEX3D p = Point(col, row);
            EXPECT_NEAR(p.x, -0.5 + 0.25 * col, 1e-12);
            EXPECT_NEAR(p.y, -0.5 + 0.25 * row, 1e-12);
        }

    // A 2 x 1 grid with point (col, row) at (col, row, 0) resized to 4 x 1: new point (0, 0) is the
    // weighted mean of old (0, 0) (weight 1) and old (1, 0) (weight 0.5).
    IGrid *grid = NewGrid();
    grid->SetDimensions(2, 1);
    for (DWORD row = 0; row <= 1; ++row)
        for (DWORD col = 0; col <= 2; ++col)
            SetPoint(col, row, VERTEX3D(col, row, 0));
    // Worked: (0 * 1 + 1 * 0.5) / (1 + 0.5) = 1/3 for x. y stays 0 because both old points weighed
    // in lie on row 0.
    grid->SetDimensions(4, 1);
    VERTEX3D p = Point(0, 0);
    EXPECT_NEAR(p.x, 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    // The far corner lands on the old far corner.
    p = Point(4, 1);
    EXPECT_NEAR(p.x, 2.0, 1e-12);
    EXPECT_NEAR(p.y, 1.0, 1e-12);
}

TEST_F(GridTest, RegularFlagLaysOutTheNextResize)
{
    IGrid *grid = NewGrid();
    // The middle point is lifted off the sheet before the flag is set, so the resize below must
    // ignore it in x and z.
    SetPoint(1, 1, VERTEX3D(0, 0, 0.25));
    ASSERT_EQ(grid->SetRegular(TRUE), S_OK);
    // The flag alone moves nothing.
    EXPECT_DOUBLE_EQ(Point(2, 2).x, 0.5);
    // With the flag set, the resize lays x out evenly over -1..1 in four steps of 0.5 and z over
    // -1..1 in two steps of 1.
    ASSERT_EQ(grid->SetDimensions(4, 2), S_OK);
    const double xs[5] = {-1, -0.5, 0, 0.5, 1}, zs[3] = {-1, 0, 1};
    for (DWORD row = 0; row <= 2; ++row)
        for (DWORD col = 0; col <= 4; ++col) {
            VERTEX3D p = Point(col, row);
            EXPECT_DOUBLE_EQ(p.x, xs[col]);
            EXPECT_DOUBLE_EQ(p.z, zs[row]);
        }
    // y comes from the resampling of the old sheet.
    EXPECT_NEAR(Point(0, 0).y, -0.5, 1e-12);
}

TEST_F(GridTest, AccessorsAnswerOutsideFieldsAsSpecified)
{
    IGrid *grid = NewGrid();
    ICOLORREFProperty *color = nullptr;
    // With GRID_WHOLE, corners 0..3 are valid and corner 3 is whole-grid property 5. Corner 4 is
    // refused and the out pointer set to null.
    EXPECT_EQ(grid->GetColor(GRID_WHOLE, 0, 3, &color), S_OK);
    EXPECT_EQ(PropertyAt(grid, 5), color);
    EXPECT_EQ(grid->GetColor(GRID_WHOLE, 0, 4, &color), E_INVALIDARG);
    EXPECT_EQ(color, nullptr);

    // 0x1234 only marks the out pointer, so the test can see whether a refused call left it alone.
    // Alpha blend, cull mode and alpha function with a field outside 2 x 2 leave it.
    // Alpha-function selector 3, a field state for GRID_WHOLE and vertex column 3 set it to null.
    IBOOLProperty *marker = reinterpret_cast<IBOOLProperty *>(0x1234);
    IBOOLProperty *blend = marker;
    EXPECT_EQ(grid->GetAlphaBlend(5, 0, &blend), E_INVALIDARG);
    EXPECT_EQ(blend, marker);
    IDWORDProperty *cull = reinterpret_cast<IDWORDProperty *>(0x1234);
    EXPECT_EQ(grid->GetCullMode(0, 2, &cull), E_INVALIDARG);
    EXPECT_EQ(cull, reinterpret_cast<IDWORDProperty *>(0x1234));
    IProperty *func = reinterpret_cast<IProperty *>(0x1234);
    EXPECT_EQ(grid->GetAlphaFunc(0, 2, 0, &func), E_INVALIDARG);
    EXPECT_EQ(func, reinterpret_cast<IProperty *>(0x1234));
    EXPECT_EQ(grid->GetAlphaFunc(3, 0, 0, &func), E_INVALIDARG);
    EXPECT_EQ(func, nullptr);

    IDWORDProperty *fieldState = reinterpret_cast<IDWORDProperty *>(0x1234);
    EXPECT_EQ(grid->GetFieldState(GRID_WHOLE, 0, &fieldState), E_INVALIDARG);
    EXPECT_EQ(fieldState, nullptr);
    IVERTEX3DProperty *point = nullptr;
    EXPECT_EQ(grid->GetVertex(2, 2, &point), S_OK);
    EXPECT_EQ(grid->GetVertex(3, 0, &point), E_INVALIDARG);
    EXPECT_EQ(point, nullptr);
    ITEXCOORDProperty *tc = nullptr;
    EXPECT_EQ(grid->GetTexCoord(GRID_WHOLE, 0, 0, &tc), E_INVALIDARG);
    IBOOLProperty *state = nullptr;
    EXPECT_EQ(grid->GetState(2, &state), E_INVALIDARG);
    EXPECT_EQ(state, nullptr);

    EXPECT_EQ(grid->GetAlphaBlend(0, 0, nullptr), E_POINTER);
    // Either dimension pointer may be null, but not both.
    EXPECT_EQ(grid->GetDimensions(nullptr, nullptr), E_POINTER);
    DWORD rows = 0;
    EXPECT_EQ(grid->GetDimensions(nullptr, &rows), S_OK);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(grid->GetRegular(nullptr), E_POINTER);

    // Field defaults.
    ITEXCOORDProperty *corner = nullptr;
    // Default texture coordinates of a field's four corners, in corner order.
    const TEXCOORD want[4] = {TEXCOORD(0, 1), TEXCOORD(1, 1), TEXCOORD(1, 0), TEXCOORD(0, 0)};
    for (DWORD k = 0; k < 4; ++k) {
        ASSERT_EQ(grid->GetTexCoord(1, 1, k, &corner), S_OK);
        TEXCOORD value{};
        corner->GetValue(&value);
        EXPECT_DOUBLE_EQ(value.u, want[k].u);
        EXPECT_DOUBLE_EQ(value.v, want[k].v);
    }
    grid->GetColor(1, 0, 2, &color);
    COLORREF c = 0;
    color->GetValue(&c);
    EXPECT_EQ(c, 0xFFAFAFAFu);
    grid->GetAlphaFunc(ALPHAFUNC_FUNCTION, 1, 1, &func);
    DWORD function = 0;
    static_cast<IDWORDProperty *>(func)->GetValue(&function);
    EXPECT_EQ(function, 7u);
}

TEST_F(GridTest, ExportsTheLatticeAndTwoTrianglesAField)
{
    IGrid *grid = NewGrid();
    // Lattice points come row by row, so index 3 is (0, 1) and index 5 is (2, 1), whose texture
    // coordinate is (2, 1).
    std::vector<VERTEX3DCT> points = Export(VERTEXBUFFER_VERTICES);
    ASSERT_EQ(points.size(), 9u);
    ExpectPoint(points[0], -0.5, -0.5, 0);
    ExpectPoint(points[1], 0.0, -0.5, 0);
    ExpectPoint(points[3], -0.5, 0.0, 0);
    EXPECT_DOUBLE_EQ(points[5].u, 2.0);   // texture coordinate (col, row)
    EXPECT_DOUBLE_EQ(points[5].v, 1.0);

    std::vector<VERTEX3DCT> triangles = Export(VERTEXBUFFER_TRIANGLES);
    // Four fields of two triangles of three corners give 24 vertices.
    ASSERT_EQ(triangles.size(), 24u);
    // Field (0, 0), then field (0, 1): fields go column by column.
    const double first[6][2] = {{-0.5, -0.5}, {0, -0.5}, {-0.5, 0}, {0, -0.5}, {-0.5, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i)
        ExpectPoint(triangles[i], first[i][0], first[i][1], 0);
    ExpectPoint(triangles[6], -0.5, 0, 0);

    // A moved point shows after the change; mode 2 and a NULL sink are refused untouched.
    SetPoint(0, 0, VERTEX3D(-2, -2, 1));
    ExpectPoint(Export(VERTEXBUFFER_VERTICES)[0], -2, -2, 1);
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
    // The FALSE call fills the sink with the 9 points, and the refused mode-2 call leaves exactly
    // those 9.
    grid->AddToVertexBuffer(VERTEXBUFFER_VERTICES, sink, FALSE);
    EXPECT_EQ(grid->AddToVertexBuffer(2, sink, TRUE), E_INVALIDARG);
    EXPECT_EQ(SinkCount(sink), 9u);
    EXPECT_EQ(grid->AddToVertexBuffer(0, nullptr, TRUE), E_POINTER);
    sink->Release();
}

TEST_F(GridTest, DrawDataOfBothModes)
{
    IGrid *grid = NewGrid();
    // This is the draw data the export builds, so each Export below refreshes what the test reads
    // from it.
    CGrid::DrawData &draw = static_cast<CGrid *>(grid)->GetDrawData();
    IDWORDProperty *state = nullptr;
    grid->GetRenderState(GRID_WHOLE, 0, &state);
    // Render state 3 gives two strips of 6, one per row of fields, pairing the 3 points of a
    // lattice row with the 3 above. State 2 gives six strips of 3, 18 vertices. State 1 gives the
    // 9 lattice points with no strips.
    struct Case
    {
        DWORD renderState;
        uint32_t vertices;
        std::vector<int32_t> starts, lengths;
    } cases[] = {{3, 12, {0, 6}, {6, 6}}, {2, 18, {0, 3, 6, 9, 12, 15}, {3, 3, 3, 3, 3, 3}}, {1, 9, {}, {}}};
    for (const Case &c : cases) {
        state->SetValue(c.renderState);
        Export(VERTEXBUFFER_VERTICES);
        EXPECT_EQ(draw.vertices.Vertices().GetCount(), c.vertices) << c.renderState;
        std::vector<int32_t> starts(draw.stripStarts.begin(), draw.stripStarts.end());
        std::vector<int32_t> lengths(draw.stripLengths.begin(), draw.stripLengths.end());
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(lengths, c.lengths);
    }
    // Filled strips pair each point with the one a row up; the default normals face -z.
    state->SetValue(3);
    Export(VERTEXBUFFER_VERTICES);
    const VERTEX3FNCT *v = draw.vertices.Vertices().GetData();
    EXPECT_FLOAT_EQ(v[0].x, -0.5f);
    EXPECT_FLOAT_EQ(v[1].y, 0.0f);
    EXPECT_FLOAT_EQ(v[0].nz, -1.0f);
    IBOOLProperty *inverted = nullptr;
    grid->GetNormalInvertedState(&inverted);
    inverted->SetValue(TRUE);
    Export(VERTEXBUFFER_VERTICES);
    // With the inverted flag set, vertex 4's normal faces +z.
    EXPECT_FLOAT_EQ(draw.vertices.Vertices()[4].nz, 1.0f);

    // Separated fields: five vertices a field, filled ones in strip order, others as an outline.
    IBOOLProperty *separated = nullptr;
    grid->GetState(GRIDSTATE_SEPARATED_FIELDS, &separated);
    separated->SetValue(TRUE);
    IDWORDProperty *fieldState = nullptr;
    grid->GetRenderState(1, 0, &fieldState);
    fieldState->SetValue(3);
    ICOLORREFProperty *color = nullptr;
    grid->GetColor(1, 0, 3, &color);
    color->SetValue(0x80402010);
    // Separated fields give five vertices for each of the four fields, 20 in all. Only field (1,
    // 0) is set to render state 3, with its corner 3 color changed.
    Export(VERTEXBUFFER_VERTICES);
    ASSERT_EQ(draw.vertices.Vertices().GetCount(), 20u);
    // The settings hold one entry per field.
    EXPECT_EQ(draw.settings.GetCellCount(), 4u);
    const VERTEX3FNCT *field = draw.vertices.Vertices().GetData() + 5;   // field (1, 0), filled
    const float filled[5][2] = {{0, -0.5f}, {0.5f, -0.5f}, {0, 0}, {0.5f, 0}, {0.5f, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(field[i].x, filled[i][0]) << i;
        EXPECT_FLOAT_EQ(field[i].y, filled[i][1]) << i;
    }
    // Corner 3's color lands on the third vertex in strip order. Red is the low byte of 0x80402010
    // and alpha the top byte.
    EXPECT_EQ(field[2].r, 0x10);
    EXPECT_EQ(field[2].a, 0x80);
    const VERTEX3FNCT *outline = draw.vertices.Vertices().GetData();   // field (0, 0), outline
    // The outline closes by repeating its first point.
    const float outlined[5][2] = {{-0.5f, -0.5f}, {-0.5f, 0}, {0, 0}, {0, -0.5f}, {-0.5f, -0.5f}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(outline[i].x, outlined[i][0]) << i;
        EXPECT_FLOAT_EQ(outline[i].y, outlined[i][1]) << i;
    }
    EXPECT_EQ(draw.settings.At(1, 0).renderState, 3);
    EXPECT_DOUBLE_EQ(draw.corners[7].x, 0.5);
    EXPECT_DOUBLE_EQ(draw.corners[0].y, -0.5);
}

TEST_F(GridTest, WholeTexturedGridStretchesOrRepeatsTheTexture)
{
    IGrid *grid = NewGrid();
    IDWORDProperty *state = nullptr;
    grid->GetRenderState(GRID_WHOLE, 0, &state);
    // Render state 4 on the whole grid stretches the texture once over it, with v running from 1
    // at row 0 down to 0 at the last row.
    state->SetValue(4);
    std::vector<VERTEX3DCT> points = Export(VERTEXBUFFER_VERTICES);
    EXPECT_DOUBLE_EQ(points[0].u, 0.0);
    EXPECT_DOUBLE_EQ(points[0].v, 1.0);
    EXPECT_DOUBLE_EQ(points[8].u, 1.0);
    EXPECT_DOUBLE_EQ(points[8].v, 0.0);
    IBOOLProperty *single = nullptr;
    grid->GetState(GRIDSTATE_TEXTURE_ON_SINGLE_FIELDS, &single);
    // With texture on single fields each field repeats it, so the far point (2, 2) takes its
    // lattice coordinates (2, 2).
    single->SetValue(TRUE);
    points = Export(VERTEXBUFFER_VERTICES);
    EXPECT_DOUBLE_EQ(points[8].u, 2.0);
    EXPECT_DOUBLE_EQ(points[8].v, 2.0);
}

// ---- Object stream -------------------------------------------------------------------------------

TEST_F(GridTest, WritesSectionsInOrderWithTheirSizes)
{
    IGrid *grid = NewGrid();
    // In write order, four sections come before the dimension section 0, which therefore sits at
    // index 4; later tests rely on that.
    std::vector<Section> sections = ParseSections(Write(grid));
    std::vector<int64_t> ids;
    for (const Section &s : sections)
        ids.push_back(s.id);
    const std::vector<int64_t> want = {0x10000, 0x30000, 0x30001, 0x30002, 0, 13, 15, 1, 2, 18, 3, 4, 5,
                                       6, 14, 16, 7, 8, 19, 21, 9, 10, 11, 17, 12, 20};
    EXPECT_EQ(ids, want);
    // Field sections are made of 16-byte records with the value at offset 8, so 64 bytes cover
    // four fields and 192 bytes three blocks of them. The lattice section 12 holds nine 32-byte
    // points, 288 bytes.
    struct Size
    {
        int64_t id;
        size_t bytes;
    } sizes[] = {{0, 16},  {13, 64}, {15, 192}, {1, 256}, {2, 64},  {18, 64}, {3, 64}, {4, 64},
                 {5, 384}, {6, 64},  {14, 16},  {16, 48}, {7, 16},  {12, 288}, {20, 8}};
    for (const Size &s : sizes) {
        const Section *section = FindSection(sections, s.id);
        ASSERT_NE(section, nullptr) << s.id;
        EXPECT_EQ(section->payload.size(), s.bytes) << s.id;
    }
    const Section *dims = FindSection(sections, 0);
    // Section 0 holds columns then rows as two 64-bit integers.
    EXPECT_EQ(Int64At(dims->payload, 0), 2);
    EXPECT_EQ(Int64At(dims->payload, 8), 2);
    // A field's alpha reference is stored times 257 in the third block.
    EXPECT_EQ(Int64At(FindSection(sections, 15)->payload, 128 + 8), 127 * 257);
}

TEST_F(GridTest, RoundTripKeepsDimensionsValuesLinksAndFlag)
{
    IGrid *grid = NewGrid();
    grid->SetDimensions(3, 2);
    grid->SetRegular(TRUE);
    IDWORDProperty *fieldState = nullptr;
    grid->GetFieldState(2, 1, &fieldState);
    fieldState->SetValue(1);
    fieldState->SetLink(4);
    ICOLORREFProperty *color = nullptr;
    grid->GetColor(1, 1, 2, &color);
    color->SetValue(0x12345678);
    IProperty *reference = nullptr;
    grid->GetAlphaFunc(ALPHAFUNC_REFERENCE, 0, 1, &reference);
    static_cast<IDWORDProperty *>(reference)->SetValue(200);
    ITEXCOORDProperty *tc = nullptr;
    grid->GetTexCoord(2, 0, 1, &tc);
    // 1e39 is beyond float range and reads back as 0, as the NaN y below does.
    TEXCOORD uv(0.25, 1e39);
    tc->SetValue(&uv);
    SetPoint(3, 2, VERTEX3D(1.5, NAN, 2.5));
    IVERTEX3DProperty *point = nullptr;
    grid->GetVertex(3, 2, &point);
    point->SetLink(2);
    const Bytes written = Write(grid);

    IGrid *copy = Create<IGrid>(IID_IGrid);
    Read(copy, written);
    // A well-formed stream reads without any warning.
    EXPECT_TRUE(Warnings().empty());
    DWORD cols = 0, rows = 0;
    copy->GetDimensions(&cols, &rows);
    EXPECT_EQ(cols, 3u);
    EXPECT_EQ(rows, 2u);
    BOOL regular = FALSE;
    copy->GetRegular(&regular);
    EXPECT_TRUE(regular);
    copy->GetFieldState(2, 1, &fieldState);
    DWORD value = 0;
    int link = 0;
    fieldState->GetValue(&value);
    fieldState->GetLink(&link);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(link, 4);
    copy->GetColor(1, 1, 2, &color);
    COLORREF c = 0;
    color->GetValue(&c);
    EXPECT_EQ(c, 0x12345678u);
    copy->GetAlphaFunc(ALPHAFUNC_REFERENCE, 0, 1, &reference);
    static_cast<IDWORDProperty *>(reference)->GetValue(&value);
    EXPECT_EQ(value, 200u);
    copy->GetTexCoord(2, 0, 1, &tc);
    tc->GetValue(&uv);
    EXPECT_DOUBLE_EQ(uv.u, 0.25);
    EXPECT_DOUBLE_EQ(uv.v, 0.0);
    copy->GetVertex(3, 2, &point);
    VERTEX3D p{};
    point->GetValue(&p);
    point->GetLink(&link);
    EXPECT_DOUBLE_EQ(p.x, 1.5);
    EXPECT_DOUBLE_EQ(p.y, 0.0);
    EXPECT_EQ(link, 2);
    BOOL linked = FALSE;
    copy->HasLinkedProperties(&linked);
    // The stored links make the copy report linked properties.
    EXPECT_TRUE(linked);

    // Writing the copy gives the same bytes but for the NaN made float-safe.
    IKavroEngineObject *clone = nullptr;
    ASSERT_EQ(copy->Clone(&clone), S_OK);
    EXPECT_EQ(Write(clone), Write(copy));
    clone->Release();
    copy->Release();
}

// Counts of a damaged stream never reach the array's reserved sizes nor outgrow the data.
TEST_F(GridTest, StoredDimensionsAreBoundedByTheObjectData)
{
    // Section 0 of a 2 x 1 grid is rewritten with each pair. Only the low 32 bits of each count
    // are kept, so 0x100000002 x 0x100000001 becomes 2 x 1 and matches the source, while a
    // rejected pair leaves the 2 x 2 default.
    struct Case
    {
        int64_t cols, rows;
        bool accepted;
    } cases[] = {{0xFFFFFFFF, 0xFFFFFFFF, false}, {0xFFFFFFFE, 1, false}, {100000, 100000, false},
                 {15, 1, false} /* the lattice's 32 bytes a point fit; the fields' records do not */,
                 {0x100000002, 0x100000001, true} /* low words 2 x 1 */, {0, 0, false}};
    IGrid *source = NewGrid();
    source->SetDimensions(2, 1);
    const std::vector<Section> written = ParseSections(Write(source));
    for (const Case &c : cases) {
        std::vector<Section> sections = written;
        ASSERT_EQ(sections[4].id, 0);
        sections[4].payload.clear();
        AppendInt64(sections[4].payload, c.cols);
        AppendInt64(sections[4].payload, c.rows);
        IGrid *grid = NewGrid();
        ClearWarnings();
        // Serialize rebuilds the stream from the edited sections, so only the dimension payload
        // differs from what was written.
        Read(grid, Serialize(sections));
        DWORD cols = 0, rows = 0;
        grid->GetDimensions(&cols, &rows);
        if (c.accepted) {
            EXPECT_EQ(cols, 2u);
            EXPECT_EQ(rows, 1u);
        } else {
            EXPECT_EQ(cols, 2u) << c.cols;
            EXPECT_EQ(rows, 2u) << c.rows;
        }
        bool warned = false;
        for (const std::string &w : Warnings())
            warned |= w.find("SN_GRID_DIMENSIONS") != std::string::npos && w.find("exceeds") != std::string::npos;
        // A rejection warns with SN_GRID_DIMENSIONS and "exceeds", except 0 x 0, which is refused
        // without that warning.
        EXPECT_EQ(warned, !c.accepted && (c.cols || c.rows)) << c.cols;
    }
}

TEST_F(GridTest, ShortAndLongFieldSectionsWarnAndStayInsideTheArrays)
{
    IGrid *grid = NewGrid();
    std::vector<Section> sections = ParseSections(Write(grid));
    // Five render-state records for four fields; three lattice records for nine points.
    Bytes states;
    // Each Record(-1, 3) is one field record with link -1 and value 3.
    for (int i = 0; i < 5; ++i) {
        Bytes r = Record(-1, 3);
        states.insert(states.end(), r.begin(), r.end());
    }
    Bytes vertices;
    // Each lattice record is a link of -1 followed by three doubles, 32 bytes.
    for (int i = 0; i < 3; ++i) {
        AppendInt64(vertices, -1);
        AppendDouble(vertices, 9);
        AppendDouble(vertices, 9);
        AppendDouble(vertices, 9);
    }
    for (Section &s : sections) {
        if (s.id == 3)
            s.payload = states;
        if (s.id == 12)
            s.payload = vertices;
    }
    IGrid *copy = Create<IGrid>(IID_IGrid);
    Read(copy, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    // The render-state section is written, and so read, before the lattice section, so its warning
    // comes first.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("SN_GRID_FIELD_RENDERSTATES didn't reach end"), std::string::npos);
    EXPECT_NE(warnings[1].find("SN_GRID_VERTICES\" beyond end of stream"), std::string::npos);
    IDWORDProperty *state = nullptr;
    copy->GetRenderState(1, 1, &state);
    DWORD value = 0;
    state->GetValue(&value);
    // Field (1, 1) is the fourth of four, so it still gets a record from the overlong section.
    EXPECT_EQ(value, 3u);
    IVERTEX3DProperty *point = nullptr;
    copy->GetVertex(2, 0, &point);
    VERTEX3D p{};
    point->GetValue(&p);
    // Point (2, 0) is the third lattice record, the last one present.
    EXPECT_DOUBLE_EQ(p.x, 9);
    copy->Release();
}

} // namespace

// A decompressing stream of damaged data cannot tell its size: the object's announced size
// bounds the counts instead.
TEST_F(GridTest, StoredDimensionsAreBoundedAlsoWhenTheStreamCannotTellItsSize)
{
    IGrid *source = NewGrid();
    std::vector<Section> sections = ParseSections(Write(source));
    ASSERT_EQ(sections[4].id, 0);
    sections[4].payload.clear();
    AppendInt64(sections[4].payload, 3000);
    AppendInt64(sections[4].payload, 3000);
    const Bytes data = Serialize(sections);
    Bytes packed = CompressedBytes(data);
    packed.resize(packed.size() - 4);       // the zlib check value cut off: the size is unknown
    IStdStream *stream = DecompressingStreamOf(packed);
    ASSERT_NE(stream, nullptr);
    LONG size = 0;
    // The size query fails, so the remaining stream length cannot bound the counts.
    ASSERT_TRUE(FAILED(stream->GetSize(&size)));

    IGrid *grid = NewGrid();
    ClearWarnings();
    // The data size passed here bounds the 3000 x 3000 counts: they are rejected with the
    // dimension warning and leave 2 x 2.
    grid->ReadFromStream(stream, static_cast<LONG>(data.size()), m_pWarnings);
    stream->Release();
    DWORD cols = 0, rows = 0;
    grid->GetDimensions(&cols, &rows);
    EXPECT_EQ(cols, 2u);
    EXPECT_EQ(rows, 2u);
    bool warned = false;
    for (const std::string &w : Warnings())
        warned |= w.find("SN_GRID_DIMENSIONS") != std::string::npos && w.find("exceeds") != std::string::npos;
    EXPECT_TRUE(warned);
}
