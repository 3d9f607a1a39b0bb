// Compiling a level's environment: the split into spatial cells, the baked shading, and a whole
// scene compiled through its twin.
#include <App.h>
#include <Common.h>

#include <AllocationGuard.h>
#include <MessageCapture.h>
#include <ModelUtil.h>
#include <World.h>

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroPrimitives.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSolids.h>

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The name goes into a fixed 256-byte buffer that starts empty, so an object whose name cannot be
// read answers "".
std::string NameOf(IKavroEngineObject *object)
{
    char name[256] = "";
    object->GetName(name, sizeof(name), FALSE);
    return name;
}

// Answers 0 when the model does not report a count.
int ChildCount(IModel *model)
{
    int count = 0;
    model->GetChildCount(&count);
    return count;
}

// The child at index (the model keeps it; no reference returned).
IRenderObject *Child(IModel *model, int index)
{
    IRenderObject *child = nullptr;
    model->GetChild(static_cast<UINT>(index), &child);
    if (child)
        child->Release();
    return child;
}

// ChildCount is asked on every pass, so the list reflects the model as it is while the names are
// gathered.
std::vector<std::string> ChildNames(IModel *model)
{
    std::vector<std::string> names;
    for (int i = 0; i < ChildCount(model); ++i)
        names.push_back(NameOf(Child(model, i)));
    return names;
}

// Adds a child of the given type code, names it, and queries the wanted interface through
// QueryBorrowed before dropping the reference that AddChild gave. Like Child, the result is
// borrowed from the parent. A failed add is recorded as a failed expectation and answers nullptr.
template <class I>
I *AddChild(IModel *parent, TYPECODE code, const GUID &iid, const char *name)
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(S_OK, parent->AddChild(code, &child));
    if (!child)
        return nullptr;
    child->SetName(name, FALSE);
    I *out = QueryBorrowed<I>(child, iid);
    child->Release();
    return out;
}

IModel *AddModel(IModel *parent, const char *name) { return AddChild<IModel>(parent, TC_MODEL, IID_IModel, name); }

// Every one of the six faces gets renderState, 3 unless given. Tests pass 0 for undrawn faces, or
// 2 or 4 to see how GenerateShadows treats those states.
IBox *AddBox(IModel *parent, const char *name, VERTEX3D centre, VECTOR3D size, DWORD renderState = 3)
{
    IBox *box = AddChild<IBox>(parent, TC_BOX, IID_IBox, name);
    IVERTEX3DProperty *c = nullptr;
    box->GetCentre(&c);
    set_vertex3d(c, &centre);
    IVECTOR3DProperty *d = nullptr;
    box->GetDimensions(&d);
    set_vector3d(d, &size);
    for (DWORD face = 0; face < 6; ++face) {
        IDWORDProperty *state = nullptr;
        box->GetRenderState(face, &state);
        set_dword(state, renderState);
    }
    return box;
}

// A grid of one field whose lattice points are (0, 0), (1, 0), (0, 1), (1, 1) of corners.
IGrid *AddField(IModel *parent, const char *name, const VERTEX3D (&corners)[2][2], DWORD renderState)
{
    IGrid *grid = AddChild<IGrid>(parent, TC_GRID, IID_IGrid, name);
    grid->SetDimensions(1, 1);
    for (DWORD c = 0; c <= 1; ++c)
        for (DWORD r = 0; r <= 1; ++r) {
            IVERTEX3DProperty *vertex = nullptr;
            grid->GetVertex(c, r, &vertex);
            set_vertex3d(vertex, &corners[r][c]);
        }
    IDWORDProperty *state = nullptr;
    grid->GetRenderState(GRID_WHOLE, 0, &state);
    set_dword(state, renderState);
    return grid;
}

DWORD RenderState(IBox *box, DWORD face)
{
    IDWORDProperty *state = nullptr;
    box->GetRenderState(face, &state);
    return get_dword(state);
}

// The alpha byte of a box corner's colour on the face of an axis.
uint32_t CornerAlpha(IBox *box, DWORD corner, DWORD axis)
{
    ICOLORREFProperty *colour = nullptr;
    box->GetColor(corner, axis, &colour);
    return get_color(colour) >> 24;
}

// An engine, a scene and its root model as the game holds them.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CreateKavroEngineFactory(&IID_IKavroEngineFactory, &g_pFactory));
        ASSERT_EQ(S_OK, g_pFactory->CreateScene(&IID_IScene, &g_pScene));
        g_pScene->GetRootModel(&g_pRootModel);
        // The "<size=200>" tag is part of the root's name. The turned-solids test expects this
        // exact name at the head of the object paths in its warnings.
        g_pRootModel->SetName("level <size=200>", FALSE);
        g_pRootModel->GetLightPosition(&g_pLightPosition);
        m_environment = AddModel(g_pRootModel, "<environment>");
    }
    void TearDown() override
    {
        // The light position is borrowed from the root model, so it is only cleared here, not
        // released.
        g_pLightPosition = nullptr;
        g_pRootModel->Release();
        g_pScene->Release();
        g_pFactory->Release();
        g_pRootModel = nullptr;
        g_pScene = nullptr;
        g_pFactory = nullptr;
    }
    void SetLight(VERTEX3D light) { set_vertex3d(g_pLightPosition, &light); }

    IModel *m_environment = nullptr;
    // Captures every message raised during the test, so each test can expect an empty report or a
    // given warning.
    MessageCapture m_messages;
};

// ---- Cell split ---------------------------------------------------------------------------------

using CellSplit = EngineTest;

// The return value counts the objects moved into cells: 2 into the middle cell and 1 into the
// corner cell make 3. The cells appear to be a 3 by 3 by 3 split of -1..1, each of side 2/3 with
// centres at 0 and plus or minus 2/3.
TEST_F(CellSplit, ObjectsWhollyInsideACellMoveIntoItsModel)
{
    // Backwards through the children: the cell models end up at the front, the last made first,
    // and each cell keeps the order of its objects.
    AddBox(m_environment, "middle", VERTEX3D(0, 0, 0), VECTOR3D(0.5, 0.5, 0.5));
    // Its x range 0.233..0.433 crosses the cell border at 1/3, so it stays in the environment.
    AddBox(m_environment, "straddles x = 1/3", VERTEX3D(1.0 / 3, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    // It spans exactly -1/3..1/3. Touching both borders still counts as inside, so it moves into
    // the middle cell.
    AddBox(m_environment, "touches both x borders", VERTEX3D(0, 0, 0), VECTOR3D(2.0 / 3, 0.2, 0.2));
    AddBox(m_environment, "corner", VERTEX3D(-0.7, 0.7, 0.6), VECTOR3D(0.1, 0.1, 0.1));
    // It lies wholly inside the middle cell yet is expected to stay where it is.
    AddBox(m_environment, "100% kept", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    // At x = 1.5 it lies beyond the split range, so it stays.
    AddBox(m_environment, "outside", VERTEX3D(1.5, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    AddModel(m_environment, "sub-model");

    EXPECT_EQ(3u, OptimizeEnvironment(m_environment, 3));
    // Going backwards, "corner" makes its cell first and "touches both x borders" makes the middle
    // cell afterwards. Each new cell goes to the front, so the middle cell comes first. Cell names
    // carry their centres with six decimals.
    const std::vector<std::string> expected = {
        "OptModel(3) 0.000000 , 0.000000 , 0.000000", "OptModel(3) -0.666667 , 0.666667 , 0.666667",
        "straddles x = 1/3", "100% kept", "outside", "sub-model"};
    EXPECT_EQ(expected, ChildNames(m_environment));

    IModel *middle = QueryBorrowed<IModel>(Child(m_environment, 0), IID_IModel);
    ASSERT_NE(nullptr, middle);
    EXPECT_EQ((std::vector<std::string>{"middle", "touches both x borders"}), ChildNames(middle));
    IVERTEX3DProperty *centre = nullptr;
    middle->GetCentre(&centre);
    EXPECT_EQ(0.0, get_x(centre));
    IVECTOR3DProperty *scales = nullptr;
    middle->GetScales(&scales);
    // A cell's scale of 1/3 maps its side of 2/3 onto -1..1 in its own frame, so sizes in the
    // cell's frame are three times the world sizes.
    EXPECT_DOUBLE_EQ(1.0 / 3, get_vector3d(scales).x);
    EXPECT_DOUBLE_EQ(1.0 / 3, get_vector3d(scales).z);
    // In the cell's frame the cube of side 0.5 about the centre has side 1.5.
    IBox *box = QueryBorrowed<IBox>(Child(middle, 0), IID_IBox);
    IVECTOR3DProperty *size = nullptr;
    box->GetDimensions(&size);
    EXPECT_DOUBLE_EQ(1.5, get_vector3d(size).x);

    IModel *corner = QueryBorrowed<IModel>(Child(m_environment, 1), IID_IModel);
    corner->GetCentre(&centre);
    const VERTEX3D cell = get_vertex3d(centre);
    EXPECT_DOUBLE_EQ(-2.0 / 3, cell.x);
    EXPECT_DOUBLE_EQ(2.0 / 3, cell.y);
    EXPECT_DOUBLE_EQ(2.0 / 3, cell.z);
    box = QueryBorrowed<IBox>(Child(corner, 0), IID_IBox);
    box->GetCentre(&centre);
    const VERTEX3D moved = get_vertex3d(centre);
    // Moved centres are (world position minus cell centre) times 3. For x: (-0.7 + 2/3) * 3 =
    // -0.1.
    EXPECT_NEAR((-0.7 + 2.0 / 3) * 3, moved.x, 1e-12);
    EXPECT_NEAR((0.7 - 2.0 / 3) * 3, moved.y, 1e-12);
    EXPECT_NEAR((0.6 - 2.0 / 3) * 3, moved.z, 1e-12);
}

// An acid or lava surface and the outline polygon after it (the level loader reads them as a
// pair) move into one cell together, or both stay where they are.
TEST_F(CellSplit, APoolSurfaceAndItsOutlineMoveTogetherOrStay)
{
    // Lays four vertices on y = 0 as the rectangle x0..x1 by z0..z1. It is generic, so it serves
    // both the quad surface and the polygon outline.
    auto rectangle = [](auto *object, double x0, double z0, double x1, double z1) {
        const double xz[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
        for (DWORD i = 0; i < 4; ++i) {
            IVERTEX3DCTProperty *v = nullptr;
            object->GetVertex(i, &v);
            set_x(v, xz[i][0]);
            set_y(v, 0.0);
            set_z(v, xz[i][1]);
        }
    };
    struct Pool
    {
        const char *surface, *outline;
        double surfaceBox[4], outlineBox[4];
    };
    // Only the first pair fits one cell together. The second's outline crosses x = -1/3, the
    // third's two parts lie in different cells, and the fourth's surface crosses x = 1/3. So 2
    // objects move, into the single cell at (2/3, 0, 2/3).
    const Pool pools[] = {
        {"<lava> both fit", "lava region> 1", {0.4, 0.4, 0.6, 0.6}, {0.4, 0.4, 0.6, 0.6}},
        {"<acid> outline across a border", "acid region> 2", {-0.9, -0.9, -0.5, -0.5}, {-0.9, -0.9, -0.2, -0.5}},
        {"<lava> other cells", "lava region> 3", {-0.9, 0.4, -0.5, 0.6}, {-0.1, 0.4, 0.1, 0.6}},
        {"<acid> surface across a border", "acid region> 4", {-0.1, -0.9, 0.5, -0.5}, {0.4, -0.9, 0.5, -0.8}},
    };
    for (const Pool &pool : pools) {
        rectangle(AddChild<IQuad>(m_environment, TC_QUAD, IID_IQuad, pool.surface), pool.surfaceBox[0],
                  pool.surfaceBox[1], pool.surfaceBox[2], pool.surfaceBox[3]);
        IPolygon *outline = AddChild<IPolygon>(m_environment, TC_POLYGON, IID_IPolygon, pool.outline);
        IDWORDProperty *count = nullptr;
        outline->GetVertexCount(&count);
        set_dword(count, 4);
        rectangle(outline, pool.outlineBox[0], pool.outlineBox[1], pool.outlineBox[2], pool.outlineBox[3]);
    }
    EXPECT_EQ(2u, OptimizeEnvironment(m_environment, 3));
    EXPECT_EQ((std::vector<std::string>{"OptModel(3) 0.666667 , 0.000000 , 0.666667", "<acid> outline across a border",
                                        "acid region> 2", "<lava> other cells", "lava region> 3",
                                        "<acid> surface across a border", "acid region> 4"}),
              ChildNames(m_environment));
    IModel *cell = QueryBorrowed<IModel>(Child(m_environment, 0), IID_IModel);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ((std::vector<std::string>{"<lava> both fit", "lava region> 1"}), ChildNames(cell));
}

// The box's centre is tied to property link 0 of the environment, which keeps it in place. With
// nothing else to move, the count is 0.
TEST_F(CellSplit, LinkedObjectsAndEnvironmentsWithoutPrimitivesStay)
{
    IBox *animated = AddBox(m_environment, "animated", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    IPropertyLink *link = nullptr;
    ASSERT_EQ(S_OK, m_environment->AddPropertyLink(TC_VERTEX3D, &link));
    link->Release();
    IVERTEX3DProperty *centre = nullptr;
    animated->GetCentre(&centre);
    set_link(centre, 0);
    AddModel(m_environment, "only a model");
    EXPECT_EQ(0u, OptimizeEnvironment(m_environment, 3));
    EXPECT_EQ((std::vector<std::string>{"animated", "only a model"}), ChildNames(m_environment));
}

// Texture and shader indices are packed: the high 16 bits appear to count models upwards and the
// low 16 bits an index. A move into a cell adds 1 to the high part, so 0 becomes 0x00010000 and
// 0x00020000 becomes 0x00030000, while -1 (none) stays -1.
TEST_F(CellSplit, PackedIndicesClimbOneModelMore)
{
    IBox *box = AddBox(m_environment, "box", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    const int given[6] = {-1, 0, 2, 0x00010002, 0x00020000, -1};
    for (DWORD face = 0; face < 6; ++face) {
        IINTProperty *texture = nullptr;
        box->GetTexture(face, &texture);
        set_int(texture, given[face]);
    }
    IINTProperty *fragment = nullptr;
    ASSERT_EQ(S_OK, GetFragmentShader(box, 1, 0, &fragment));
    set_int(fragment, 0x00010002);
    IINTProperty *vertexShader = nullptr;
    ASSERT_EQ(S_OK, GetVertexShader(box, &vertexShader));
    set_int(vertexShader, 3);
    // The grid lies at x and z 0.5..0.6, inside the cell centred at (2/3, 0, 2/3). The box at the
    // origin goes to the middle cell, so there are two cells with one object each.
    IGrid *grid = AddField(m_environment, "grid", {{{0.5, 0, 0.5}, {0.6, 0, 0.5}}, {{0.5, 0, 0.6}, {0.6, 0, 0.6}}}, 3);
    IINTProperty *gridTexture = nullptr;
    grid->GetTexture(GRID_WHOLE, 0, &gridTexture);
    set_int(gridTexture, 1);

    EXPECT_EQ(2u, OptimizeEnvironment(m_environment, 3));
    // Going backwards, the grid's cell is made first, and the box's cell is then put in front of
    // it.
    IModel *boxCell = QueryBorrowed<IModel>(Child(m_environment, 0), IID_IModel);
    IModel *gridCell = QueryBorrowed<IModel>(Child(m_environment, 1), IID_IModel);
    ASSERT_TRUE(boxCell && gridCell);
    box = QueryBorrowed<IBox>(Child(boxCell, 0), IID_IBox);
    const int expected[6] = {-1, 0x00010000, 0x00010002, 0x00020002, 0x00030000, -1};
    for (DWORD face = 0; face < 6; ++face) {
        IINTProperty *texture = nullptr;
        box->GetTexture(face, &texture);
        EXPECT_EQ(expected[face], get_int(texture)) << "face " << face;
    }
    GetFragmentShader(box, 1, 0, &fragment);
    EXPECT_EQ(0x00020002, get_int(fragment));
    GetVertexShader(box, &vertexShader);
    EXPECT_EQ(0x00010003, get_int(vertexShader));
    grid = QueryBorrowed<IGrid>(Child(gridCell, 0), IID_IGrid);
    grid->GetTexture(GRID_WHOLE, 0, &gridTexture);
    EXPECT_EQ(0x00010001, get_int(gridTexture));
}

// ---- Shading ------------------------------------------------------------------------------------

using Shading = EngineTest;

// A copy named "#name SHADOW" follows each shaded object, with no second "#" for a name that
// already starts with one. A corner's alpha is its angle to the light over pi, times 255,
// truncated: a face turned straight at the light gets 0, one turned away gets 255, and one seen
// edge-on gets 0.5 * 255 = 127.
TEST_F(Shading, BoxCopiesFollowTheirCasterWithFaceAlphasOfTheAngleToTheLight)
{
    SetLight(VERTEX3D(0, 10, 0));
    AddBox(m_environment, "crate", VERTEX3D(0, 0, 0), VECTOR3D(1, 1, 1));
    // Its +x face lies in the plane x = 0 under the light: seen edge-on.
    AddBox(m_environment, "#side", VERTEX3D(-0.5, 0, 0), VECTOR3D(1, 1, 1));
    // Only face 2 of this box is given state 4. Its copy is expected to draw face 2 with state 3
    // and no other face.
    IBox *top = AddBox(m_environment, "top only", VERTEX3D(0.5, 0, 0.5), VECTOR3D(0.2, 0.2, 0.2), 0);
    IDWORDProperty *state = nullptr;
    top->GetRenderState(2, &state);
    set_dword(state, 4);
    // State 2 on every face keeps this box from being copied at all.
    AddBox(m_environment, "outline", VERTEX3D(0.5, 0, -0.5), VECTOR3D(0.2, 0.2, 0.2), 2);

    GenerateShadows(m_environment);
    EXPECT_EQ((std::vector<std::string>{"crate", "#crate SHADOW", "#side", "#side SHADOW", "top only",
                                        "#top only SHADOW", "outline"}),
              ChildNames(m_environment));
    EXPECT_EQ("", m_messages.Text());

    IBox *crate = QueryBorrowed<IBox>(Child(m_environment, 1), IID_IBox);
    for (DWORD corner : {2u, 3u, 7u, 6u})
        EXPECT_EQ(0u, CornerAlpha(crate, corner, 1)) << "top corner " << corner;
    for (DWORD corner : {4u, 0u, 1u, 5u})
        EXPECT_EQ(255u, CornerAlpha(crate, corner, 1)) << "bottom corner " << corner;
    IBOOLProperty *blend = nullptr;
    crate->GetAlphaBlend(2, &blend);
    EXPECT_TRUE(get_bool(blend));
    EXPECT_EQ(3u, RenderState(crate, 2));

    IBox *side = QueryBorrowed<IBox>(Child(m_environment, 3), IID_IBox);
    // The +x face lies in the plane x = 0, which holds the light, so all four corners get 127.
    for (DWORD corner : {5u, 1u, 2u, 6u})
        EXPECT_EQ(127u, CornerAlpha(side, corner, 0)) << "corner " << corner;

    IBox *topOnly = QueryBorrowed<IBox>(Child(m_environment, 5), IID_IBox);
    for (DWORD face = 0; face < 6; ++face)
        EXPECT_EQ(face == 2 ? 3u : 0u, RenderState(topOnly, face)) << "face " << face;
}

// A hexahedron's faces are each two triangles, (a, b, c) and (c, d, a) of the face's corners:
// corner b takes the first triangle's alpha, d the second's, a and c 254 times the first's.
// One of its top corners is raised, so the two triangles of the top face turn differently.
TEST_F(Shading, HexahedronCornersTakeTheAlphasOfTheirFacesTriangles)
{
    // The light is off-centre so that no face sees it at a round angle.
    const VERTEX3D light(0.3, 2, -0.2);
    SetLight(light);
    static const int kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    IHexahedron *caster = AddChild<IHexahedron>(m_environment, TC_HEXAHEDRON, IID_IHexahedron, "wedge");
    VERTEX3D corners[8];
    VERTEX3D centre(0, 0, 0);
    for (DWORD k = 0; k < 8; ++k) {
        // Corner 6 is raised by 0.07, which tips the top face's second triangle away from the
        // first. The centre is the mean of the eight corners and is used to turn each normal
        // outwards.
        corners[k] = VERTEX3D(0.1 * kSigns[k][0], 0.1 * kSigns[k][1] + (k == 6 ? 0.07 : 0), 0.1 * kSigns[k][2]);
        centre = VERTEX3D(centre.x + corners[k].x / 8, centre.y + corners[k].y / 8, centre.z + corners[k].z / 8);
        IVERTEX3DProperty *vertex = nullptr;
        caster->GetVertex(k, &vertex);
        set_vertex3d(vertex, &corners[k]);
    }
    for (DWORD face = 0; face < 6; ++face) {
        IDWORDProperty *state = nullptr;
        caster->GetRenderState(face, &state);
        set_dword(state, face == 3 ? 0 : 3);    // the bottom face is not drawn
    }
    GenerateShadows(m_environment);
    ASSERT_EQ((std::vector<std::string>{"wedge", "#wedge SHADOW"}), ChildNames(m_environment));
    EXPECT_EQ("", m_messages.Text());
    IHexahedron *shade = QueryBorrowed<IHexahedron>(Child(m_environment, 1), IID_IHexahedron);
    ASSERT_NE(shade, nullptr);

    // t of a triangle: the angle between its outward normal and the way to the light, over pi.
    auto sub = [](const VERTEX3D &a, const VERTEX3D &b) { return VECTOR3D(a.x - b.x, a.y - b.y, a.z - b.z); };
    auto dot = [](const VECTOR3D &a, const VECTOR3D &b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The cross product gives a normal of either sign. It is flipped when it points back towards
    // the centre, then compared with the way from the triangle's midpoint to the light.
    auto t = [&](int i, int j, int k) {
        const VECTOR3D u = sub(corners[j], corners[i]), v = sub(corners[k], corners[i]);
        VECTOR3D n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        const VERTEX3D m((corners[i].x + corners[j].x + corners[k].x) / 3,
                         (corners[i].y + corners[j].y + corners[k].y) / 3,
                         (corners[i].z + corners[j].z + corners[k].z) / 3);
        if (dot(n, sub(m, centre)) < 0)
            n = VECTOR3D(-n.x, -n.y, -n.z);
        const VECTOR3D l = sub(light, m);
        return std::acos(dot(n, l) / std::sqrt(dot(n, n) * dot(l, l))) / GAME_PI;
    };
    const struct
    {
        DWORD face, axis;
        int a, b, c, d;
    } faces[] = {{4, 2, 1, 0, 3, 2}, {0, 0, 3, 0, 4, 7}, {5, 2, 7, 4, 5, 6},
                 {1, 0, 5, 1, 2, 6}, {2, 1, 2, 3, 7, 6}, {3, 1, 4, 0, 1, 5}};
    for (const auto &f : faces) {
        SCOPED_TRACE(testing::Message() << "face " << f.face);
        IDWORDProperty *state = nullptr;
        shade->GetRenderState(f.face, &state);
        if (f.face == 3) {
            EXPECT_EQ(get_dword(state), 0u);
            continue;
        }
        EXPECT_EQ(get_dword(state), 3u);
        IBOOLProperty *blend = nullptr;
        shade->GetAlphaBlend(f.face, &blend);
        EXPECT_TRUE(get_bool(blend));
        const double t1 = t(f.a, f.b, f.c), t2 = t(f.c, f.d, f.a);
        auto alpha = [&](int corner) {
            ICOLORREFProperty *colour = nullptr;
            shade->GetColor(static_cast<DWORD>(corner), f.axis, &colour);
            return get_color(colour);
        };
        // Corner b gets the first triangle's alpha times 255 and d the second's. Corners a and c
        // use 254 instead of 255, so their alpha can come out one lower than b's.
        EXPECT_EQ(alpha(f.b), static_cast<uint32_t>(t1 * 255) << 24);
        EXPECT_EQ(alpha(f.d), static_cast<uint32_t>(t2 * 255) << 24);
        EXPECT_EQ(alpha(f.a), static_cast<uint32_t>(t1 * 254) << 24);
        EXPECT_EQ(alpha(f.c), static_cast<uint32_t>(t1 * 254) << 24);
        if (f.face == 2) {
            EXPECT_GT(std::fabs(t1 - t2), 0.01) << "the raised corner turns the top's second triangle";
        }
    }
}

// Rotated or tilted solids are warned about with their full path from the root, unless the name
// ends in "!". They are shaded all the same: three boxes and three copies.
TEST_F(Shading, TurnedSolidsAreReportedUnlessMarked)
{
    IBox *turned = AddBox(m_environment, "turned", VERTEX3D(0, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    IBox *marked = AddBox(m_environment, "marked!", VERTEX3D(0, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    IBox *tilted = AddBox(m_environment, "tilted", VERTEX3D(0, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    for (IBox *box : {turned, marked}) {
        IDOUBLEProperty *angle = nullptr;
        box->GetAngle(1, &angle);
        set_double(angle, 30);
    }
    IVECTOR3DProperty *vector = nullptr;
    tilted->GetVector(0, &vector);
    const VECTOR3D sideways(1, 1, 0);
    set_vector3d(vector, &sideways);

    GenerateShadows(m_environment);
    const std::string text = m_messages.Text();
    EXPECT_NE(std::string::npos, text.find("GenerateShadows(): Warning - ")) << text;
    EXPECT_NE(std::string::npos, text.find("level <size=200>/<environment>/turned has non-uniformed angle")) << text;
    EXPECT_NE(std::string::npos, text.find("<environment>/tilted has non-uniformed vector")) << text;
    EXPECT_EQ(std::string::npos, text.find("marked")) << text;
    // Warned objects are shaded all the same.
    EXPECT_EQ(6, ChildCount(m_environment));
}

TEST_F(Shading, MarkedSubtreesAndTreesAreNotShaded)
{
    // A "$" anywhere in a model's or object's name, or a "<trees>" model, keeps it and everything
    // under it from being shaded. The nested model's box is copied inside that model, not in the
    // environment.
    AddBox(AddModel(m_environment, "props $"), "crate", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    AddBox(AddModel(m_environment, "<trees>"), "trunk", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    AddBox(m_environment, "$ lamp", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    IModel *nested = AddModel(m_environment, "nested");
    AddBox(nested, "shaded", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    GenerateShadows(m_environment);
    EXPECT_EQ(4, ChildCount(m_environment));
    EXPECT_EQ((std::vector<std::string>{"shaded", "#shaded SHADOW"}), ChildNames(nested));
}

TEST_F(Shading, GridCopiesGetSeparateFieldsAndCornerAlphas)
{
    // The light stands 5 above the corner (-0.5, 0, -0.5) of the flat floor. The copy gets
    // SeparatedFields set, and the source is warned about for lacking it.
    const VERTEX3D light(-0.5, 5, -0.5);
    SetLight(light);
    AddField(m_environment, "floor", {{{-0.5, 0, -0.5}, {0.5, 0, -0.5}}, {{-0.5, 0, 0.5}, {0.5, 0, 0.5}}}, 3);

    GenerateShadows(m_environment);
    EXPECT_NE(std::string::npos,
              m_messages.Text().find("Warning: GenerateShadows() - grid \"floor\" doesn't have set "
                                     "'SeparatedFields' property"));
    ASSERT_EQ(2, ChildCount(m_environment));
    EXPECT_EQ("#floor SHADOW", NameOf(Child(m_environment, 1)));
    IGrid *copy = QueryBorrowed<IGrid>(Child(m_environment, 1), IID_IGrid);
    IBOOLProperty *separate = nullptr;
    copy->GetState(GRIDSTATE_SEPARATED_FIELDS, &separate);
    EXPECT_TRUE(get_bool(separate));
    // The light stands straight above the field's first corner; the far corner sees it at an angle.
    const double distant = std::acos(5 / std::sqrt(27.0)) / GAME_PI;
    const uint32_t expected[4] = {0, static_cast<uint32_t>(distant / 2 * 255), static_cast<uint32_t>(distant * 255),
                                  static_cast<uint32_t>(distant / 2 * 255)};
    for (DWORD corner = 0; corner < 4; ++corner) {
        ICOLORREFProperty *colour = nullptr;
        copy->GetColor(0, 0, corner, &colour);
        EXPECT_EQ(expected[corner], get_color(colour) >> 24) << "corner " << corner;
    }
}

// A texture of the model filled with one grey value; answers its index.
int AddGreyTexture(IModel *model, UINT width, UINT height, uint8_t grey)
{
    std::vector<uint8_t> pixels(width * height * 3, grey);
    IKavroEngineTexture *texture = nullptr;
    EXPECT_EQ(S_OK, model->AddTexture(TC_TEXTURE_RGB24, width, height, pixels.data(), TEXTURESOURCE_RAW, &texture));
    int index = -1;
    model->GetChildIndex(texture, &index);
    texture->Release();
    return index;
}

// The size comes from the texture itself: 3 bytes per pixel for the grey RGB24 textures and 4 for
// the shading textures that curved solids get.
std::vector<uint8_t> Pixels(IModel *model, int index)
{
    IKavroEngineTexture *texture = nullptr;
    model->GetTexture(static_cast<UINT>(index), &texture);
    UINT size = 0;
    texture->GetPixelDataSize(&size);
    std::vector<uint8_t> pixels(size);
    texture->GetPixels(pixels.data(), size);
    texture->Release();
    return pixels;
}

TEST_F(Shading, GroundTextureIsDarkenedThroughAWideBoxFilterAndGrassByItsAverageLoss)
{
    // The field split along either diagonal, as its state chooses.
    for (DWORD split : {0u, 1u}) {
        SCOPED_TRACE(split ? "split from (-1, -1) to (1, 1)" : "split from (-1, 1) to (1, -1)");
        if (split) {
            // The second pass removes the first pass's environment, with its textures, grid and
            // grass, and starts a fresh one.
            g_pRootModel->RemoveChild(0);
            m_environment = AddModel(g_pRootModel, "<environment>");
        }
        // One field over the world with its far corner raised; the light straight above the centre.
        const VERTEX3D light(0, 1, 0);
        SetLight(light);
        const UINT W = 64, H = 2;
        const int groundTexture = AddGreyTexture(m_environment, W, H, 200);
        const int grassTexture = AddGreyTexture(m_environment, 2, 2, 100);
        // The field covers -1..1 in x and z at y = -1, with the corner (1, 1) raised to y = 0.5.
        // State 4 and "<regular>" mark it as ground, whose shading goes into its texture, so the
        // environment still has exactly one child afterwards.
        IGrid *ground =
            AddField(m_environment, "<regular> ground", {{{-1, -1, -1}, {1, -1, -1}}, {{-1, -1, 1}, {1, 0.5, 1}}}, 4);
        IDWORDProperty *state = nullptr;
        ground->GetFieldState(0, 0, &state);
        set_dword(state, split);
        IINTProperty *texture = nullptr;
        ground->GetTexture(GRID_WHOLE, 0, &texture);
        set_int(texture, groundTexture);
        IRenderObject *object = nullptr;
        ASSERT_EQ(S_OK, AddAdvancedObject(m_environment, TC_GRASS, &object));
        IGrass *grass = QueryBorrowed<IGrass>(object, IID_IGrass);
        UINT swards = 0;
        grass->GetSwardTypeCount(&swards);
        // A grass object that comes without a sward type gets one, so there is a texture to
        // darken.
        if (swards == 0) {
            grass->AddSwardType(nullptr);
            swards = 1;
        }
        for (UINT n = 0; n < swards; ++n) {
            SWARDTYPE sward = {};
            grass->GetSwardType(n, &sward);
            sward.Texture = grassTexture;
            grass->SetSwardType(n, &sward);
        }
        object->Release();

        GenerateShadows(m_environment);
        EXPECT_EQ(1, ChildCount(m_environment));

        // State 0 splits the field along the diagonal from (-1, 1) to (1, -1): texels beyond it lie
        // on the raised half. Otherwise along (-1, -1) to (1, 1), both halves touching the raised
        // corner.
        const VECTOR3D flat(0, 1, 0), raised(-3, 4, -3), right(0, 4, -3), left(-3, 4, 0);
        std::vector<double> value(W * H);
        for (UINT k = 0; k < H; ++k)
            for (UINT i = 0; i < W; ++i) {
                // Texel centres span -1..1: i runs along +x, and row k = 0 lies at z = +0.5 while
                // row 1 lies at z = -0.5. Each texel takes the normal of the triangle its point
                // falls in, under the field's split state.
                const VERTEX3D p((i + 0.5) * 2 / W - 1, -1, (H - k - 0.5) * 2 / H - 1);
                const VECTOR3D normal = split ? (p.z <= p.x ? right : left) : (p.z <= -p.x ? flat : raised);
                value[k * W + i] = grimvale::AngleBetween(normal, VECTOR3D(light.x - p.x, light.y - p.y, light.z - p.z)) /
                                   GAME_PI;
            }
        const std::vector<uint8_t> pixels = Pixels(m_environment, groundTexture);
        long removed = 0;
        for (UINT k = 0; k < H; ++k)
            for (UINT i = 0; i < W; ++i) {
                double sum = 0;
                int n = 0;
                // A box filter of plus or minus 15 texels, cut at the texture's edges. With H = 2
                // it always covers both rows, so texel 0 averages columns 0..15 (n = 32) and texel
                // 30 averages columns 15..45 (n = 62).
                for (int kk = 0; kk < static_cast<int>(H); ++kk)
                    for (int ii = 0; ii < static_cast<int>(W); ++ii)
                        if (std::abs(ii - static_cast<int>(i)) <= 15 && std::abs(kk - static_cast<int>(k)) <= 15) {
                            sum += value[kk * W + ii];
                            ++n;
                        }
                // The darkened value is 200 times one minus the mean angle over pi, truncated.
                // Each channel may differ from it by 1.
                const int expected = static_cast<int>((1 - sum / n) * 200);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(expected, pixels[(k * W + i) * 3 + ch], 1) << "texel " << i << ", " << k;
                removed += 3 * (200 - pixels[(k * W + i) * 3]);
            }
        EXPECT_NE(pixels[0], pixels[(W - 1) * 3]);
        // The mean loss per byte, in whole steps by integer division. The grass texture is
        // darkened by exactly that much from 100.
        const long loss = removed / (W * H * 3);
        ASSERT_GT(loss, 0);
        for (uint8_t byte : Pixels(m_environment, grassTexture))
            EXPECT_EQ(100 - loss, byte);
    }
}

using ShadingDeathTest = EngineTest;

// The per-texel tables of the ground's shading come from the program's allocation: when it fails,
// the program ends with its out-of-memory message and exit code 1, never an abort.
TEST_F(ShadingDeathTest, NoMemoryForTheGroundTablesEndsWithTheMessage)
{
    // The shading needs per-texel tables for the 64 by 64 ground texture, and every allocation
    // after the first call fails.
    SetLight(VERTEX3D(0, 1, 0));
    const int groundTexture = AddGreyTexture(m_environment, 64, 64, 200);
    IGrid *ground =
        AddField(m_environment, "<regular> ground", {{{-1, -1, -1}, {1, -1, -1}}, {{-1, -1, 1}, {1, -1, 1}}}, 4);
    IINTProperty *texture = nullptr;
    ground->GetTexture(GRID_WHOLE, 0, &texture);
    set_int(texture, groundTexture);
    // The block is run in a child process that must end with code 1 and the out-of-memory text. If
    // GenerateShadows returned, the block would print "shaded" and end with 0 instead.
    EXPECT_EXIT(
        {
            KavroFailAllocationAfter(0);
            GenerateShadows(m_environment);
            KavroFailAllocationAfter(-1);
            fprintf(stderr, "shaded\n");
            exit(0);
        },
        ::testing::ExitedWithCode(1), "Fatal Error: Out of memory");
}

TEST_F(Shading, CurvedSolidsGetShadingTexturesTurnedTowardsTheLight)
{
    // The light level with the solids and on their -x side.
    SetLight(VERTEX3D(-5, 0, 0));
    // The pillar's three faces have state 4 and the ball has state 3. Each copy is expected to get
    // its own new texture, two in all.
    ICylindricSolid *pillar =
        AddChild<ICylindricSolid>(m_environment, TC_CYLINDRICSOLID_CYLINDER, IID_ICylindricSolid, "pillar");
    for (DWORD face = 0; face < 3; ++face) {
        IDWORDProperty *state = nullptr;
        pillar->GetRenderState(face, &state);
        set_dword(state, 4);
    }
    ISphere *ball = AddChild<ISphere>(m_environment, TC_SPHERE, IID_ISphere, "ball");
    IDWORDProperty *state = nullptr;
    ball->GetRenderState(&state);
    set_dword(state, 3);

    GenerateShadows(m_environment);
    ASSERT_EQ((std::vector<std::string>{"pillar", "#pillar SHADOW", "ball", "#ball SHADOW"}),
              ChildNames(m_environment));
    int textures = 0;
    m_environment->GetTextureCount(&textures);
    ASSERT_EQ(2, textures);

    ICylindricSolid *mantle = QueryBorrowed<ICylindricSolid>(Child(m_environment, 1), IID_ICylindricSolid);
    IINTProperty *texture = nullptr;
    mantle->GetTexture(0, &texture);
    const int mantleTexture = get_int(texture);
    IKavroEngineTexture *t = nullptr;
    m_environment->GetTexture(static_cast<UINT>(mantleTexture), &t);
    EXPECT_EQ(0u, NameOf(t).find("CylindricSolid_Shadow_"));
    t->Release();
    // Column 8 faces the light, column 0 faces away.
    std::vector<uint8_t> pixels = Pixels(m_environment, mantleTexture);
    ASSERT_EQ(16u * 4 * 4, pixels.size());
    // Each column of 16 steps by 24 in alpha as it turns from the light: column 8 faces the light
    // (0), and column 0 faces away (8 * 24 = 192). Colour bytes are 0, so the texture only
    // darkens.
    const int columnAlpha[16] = {192, 168, 144, 120, 96, 72, 48, 24, 0, 24, 48, 72, 96, 120, 144, 168};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 16; ++column) {
            EXPECT_EQ(columnAlpha[column], pixels[(row * 16 + column) * 4 + 3]) << row << ", " << column;
            EXPECT_EQ(0, pixels[(row * 16 + column) * 4]);
        }
    ITEXCOORDProperty *coordinate = nullptr;
    mantle->GetTexCoord(0, &coordinate);
    EXPECT_EQ(1.0, get_u(coordinate));
    // The caps see the light edge-on.
    for (DWORD face = 1; face <= 2; ++face) {
        ICOLORREFProperty *colour = nullptr;
        mantle->GetColor(face, &colour);
        // The light is level with the solid, so both caps see it edge-on and get 127.
        EXPECT_EQ(127u, get_color(colour) >> 24);
    }

    ISphere *shell = QueryBorrowed<ISphere>(Child(m_environment, 3), IID_ISphere);
    shell->GetTexture(&texture);
    pixels = Pixels(m_environment, get_int(texture));
    ASSERT_EQ(16u * 16 * 4, pixels.size());
    // All four checked texels of the 16 by 16 sphere texture agree with 24 times the larger of
    // their row and column distances from texel (8, 8). For example, (12, 6) is 4 rows away,
    // giving 96.
    EXPECT_EQ(0, pixels[(8 * 16 + 8) * 4 + 3]);
    EXPECT_EQ(192, pixels[(0 * 16 + 0) * 4 + 3]);
    EXPECT_EQ(168, pixels[(8 * 16 + 15) * 4 + 3]);
    EXPECT_EQ(96, pixels[(12 * 16 + 6) * 4 + 3]);
}

// ---- A scene compiled through its twin ----------------------------------------------------------

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers the twin's bytes after decompression, or "" when the twin cannot be opened.
std::string Decompress(const std::string &twin)
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, twin.c_str(), 0,
                             reinterpret_cast<void **>(&stream))))
        return "";
    LONG size = 0;
    stream->GetSize(&size);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0)
        stream->Read(&bytes[0], size, nullptr);
    stream->Release();
    return bytes;
}

// Each scene test uses "compile-fixture\B.scene", its twin B.scene.X, and "Compiled B.scene",
// which a compile writes beside the source.
class SceneCompile : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        char folder[MAX_PATH];
        GetProgramFolder(folder, sizeof(folder));
        m_dir = std::string(folder) + "compile-fixture";
        CreateDirectoryA(m_dir.c_str(), nullptr);
        m_source = m_dir + "\\B.scene";
        m_compiled = m_dir + "\\Compiled B.scene";
        Clean();
    }
    void TearDown() override
    {
        Clean();
        RemoveDirectoryA(m_dir.c_str());
        EngineTest::TearDown();
    }
    void Clean()
    {
        // Deleting the files alone would not clear a folder named like the compiled scene, which
        // one test makes, so it is removed as well.
        for (const std::string &file : {m_source, m_source + ".X", m_compiled, m_dir + "\\next.scene"})
            DeleteFileA(file.c_str());
        RemoveDirectoryA(m_compiled.c_str());
    }
    std::string m_dir, m_source, m_compiled;
};

TEST_F(SceneCompile, AnEnvironmentIsSplitShadedAndWrittenBesideTheSource)
{
    SetLight(VERTEX3D(0, 10, 0));
    // The crate spans x 0.5..0.7, inside the cell centred at x = 2/3. The wall, 2 long, crosses
    // every border and stays in the environment with its copy.
    IBox *box = AddBox(m_environment, "crate", VERTEX3D(0.6, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    IINTProperty *texture = nullptr;
    box->GetTexture(2, &texture);
    set_int(texture, AddGreyTexture(m_environment, 2, 2, 50));
    // The second texture equals the first, so the compile is expected to merge it away and leave
    // one texture.
    AddGreyTexture(m_environment, 2, 2, 50);    // an equal texture, merged away
    AddBox(m_environment, "wall", VERTEX3D(0, 0, 0), VECTOR3D(2, 0.2, 0.2));
    ASSERT_EQ(S_OK, SaveSceneToFileA(g_pScene, m_source.c_str()));

    IStdStream *stream = nullptr;
    int compiled = 0;
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, &compiled));
    EXPECT_EQ(1, compiled);
    LONG size = 0;
    stream->GetSize(&size);
    stream->Release();
    const std::string written = ReadFile(m_compiled);
    ASSERT_FALSE(written.empty());
    // The twin holds exactly the compiled scene's bytes, compressed, not the source's.
    EXPECT_EQ(written, Decompress(m_source + ".X"));

    // What the level loader reads: the crate in its cell with its copy, the wall and its copy
    // in the environment, one texture left.
    ASSERT_EQ(S_OK, LoadSceneFromFileA(g_pScene, m_compiled.c_str(), nullptr));
    // The load replaces the scene's root model. The old root is released and the new one fetched,
    // so TearDown releases the right one.
    g_pRootModel->Release();
    g_pScene->GetRootModel(&g_pRootModel);
    IModel *environment = QueryBorrowed<IModel>(Child(g_pRootModel, 0), IID_IModel);
    ASSERT_NE(nullptr, environment);
    EXPECT_EQ((std::vector<std::string>{"OptModel(3) 0.666667 , 0.000000 , 0.000000", "wall", "#wall SHADOW"}),
              ChildNames(environment));
    IModel *cell = QueryBorrowed<IModel>(Child(environment, 0), IID_IModel);
    EXPECT_EQ((std::vector<std::string>{"crate", "#crate SHADOW"}), ChildNames(cell));
    int textures = 0;
    environment->GetTextureCount(&textures);
    EXPECT_EQ(1, textures);
    IBox *crate = QueryBorrowed<IBox>(Child(cell, 0), IID_IBox);
    crate->GetTexture(2, &texture);
    // The crate's texture index 0 now climbs one model, to 0x00010000.
    EXPECT_EQ(0x00010000, get_int(texture));
    EXPECT_EQ("", m_messages.Text());
}

TEST_F(SceneCompile, WithoutAnEnvironmentTheTwinHoldsTheSource)
{
    // Once the environment is removed, only "<creatures>" is left. Nothing is compiled, and the
    // twin is the source's bytes compressed.
    g_pRootModel->RemoveChild(0);
    AddModel(g_pRootModel, "<creatures>");
    ASSERT_EQ(S_OK, SaveSceneToFileA(g_pScene, m_source.c_str()));
    IStdStream *stream = nullptr;
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, nullptr));
    stream->Release();
    EXPECT_EQ(ReadFile(m_source), Decompress(m_source + ".X"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_compiled.c_str()));
}

TEST_F(SceneCompile, ACompiledSceneThatCannotBeWrittenKeepsTheOldTwin)
{
    AddBox(m_environment, "crate", VERTEX3D(0.6, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    ASSERT_EQ(S_OK, SaveSceneToFileA(g_pScene, m_source.c_str()));
    // A second scene with one more box is saved aside. Its bytes later replace the source's, so
    // the source really changes.
    const std::string next = m_dir + "\\next.scene";
    AddBox(m_environment, "more", VERTEX3D(-0.6, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    ASSERT_EQ(S_OK, SaveSceneToFileA(g_pScene, next.c_str()));
    IStdStream *stream = nullptr;
    ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(m_source.c_str(), &stream, nullptr));
    stream->Release();
    const std::string before = Decompress(m_source + ".X");
    ASSERT_FALSE(before.empty());

    // A newer source whose compiled file cannot be replaced (a folder has taken its name).
    Sleep(1100);
    std::ofstream(m_source, std::ios::binary | std::ios::trunc) << ReadFile(next);
    DeleteFileA(next.c_str());
    DeleteFileA(m_compiled.c_str());
    // A folder in the compiled scene's place makes the write fail, and the old twin must stay as
    // it was.
    ASSERT_TRUE(CreateDirectoryA(m_compiled.c_str(), nullptr));
    char path[MAX_PATH];
    StringCopy(path, sizeof(path), m_source.c_str());
    EXPECT_EQ(-1, CompileAsset(path, sizeof(path)));
    RemoveDirectoryA(m_compiled.c_str());
    EXPECT_NE(std::string::npos, m_messages.Text().find("cannot write")) << m_messages.Text();
    EXPECT_TRUE(before == Decompress(m_source + ".X"));
}

// ---- Paths at the length limit of the file functions ---------------------------------------------

// Files at any length, through the wide functions' long-path form.
std::wstring LongForm(const std::string &path) { return L"\\\\?\\" + std::wstring(path.begin(), path.end()); }

bool LongWrite(const std::string &path, const std::string &bytes)
{
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    CloseHandle(file);
    return ok;
}

// "<missing>" answers a file that cannot be opened, so it cannot be mistaken for an empty file.
std::string LongRead(const std::string &path)
{
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes;
    char chunk[65536];
    DWORD done = 0;
    while (::ReadFile(file, chunk, sizeof(chunk), &done, nullptr) && done > 0)
        bytes.append(chunk, done);
    CloseHandle(file);
    return bytes;
}

bool LongExists(const std::string &path) { return GetFileAttributesW(LongForm(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
void LongDelete(const std::string &path) { DeleteFileW(LongForm(path).c_str()); }

// Sources whose paths have 248 to 262 characters, a scene with an environment and a model each:
// what can be compiled is, what cannot is reported as failed, and no source is ever written.
TEST_F(EngineTest, PathsAtTheLengthLimitAreCompiledOrReportedAndSourcesStayAsTheyWere)
{
    AddBox(m_environment, "crate", VERTEX3D(0.6, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
    char folder[MAX_PATH];
    GetProgramFolder(folder, sizeof(folder));
    // The sample scene is saved at a short path only to get its bytes. Each long source is then
    // written with those bytes.
    const std::string base = std::string(folder) + "long-fixture";
    const std::string sample = base + ".scene";
    ASSERT_EQ(S_OK, SaveSceneToFileA(g_pScene, sample.c_str()));
    const std::string sceneBytes = ReadFile(sample);
    DeleteFileA(sample.c_str());
    ASSERT_FALSE(sceneBytes.empty());
    const std::string modelBytes = "model bytes, copied as they are";

    // A folder of 200 characters, made of components of at most 60.
    std::vector<std::string> folders = {base};
    // Each step adds a separator and at most 60 characters, never more than the room left, so the
    // chain ends at exactly 200 characters and each component stays within the usual component
    // limit.
    while (folders.back().size() < 200) {
        const size_t room = 200 - folders.back().size() - 1;
        folders.push_back(folders.back() + "\\" + std::string(room < 60 ? room : 60, 'd'));
    }
    for (const std::string &f : folders)
        ASSERT_TRUE(CreateDirectoryW(LongForm(f).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << f;
    const std::string dir = folders.back() + "\\";
    ASSERT_EQ(201u, dir.size());

    for (size_t length = 248; length <= 262; ++length) {
        for (bool scene : {true, false}) {
            const char *extension = scene ? ".scene" : ".model";
            std::string name = "s" + std::to_string(length);
            // Both extensions are 6 characters long. Padding with 'x' brings the full path to
            // length, so for 248 the name is "s248", 37 'x' and the extension, which is 47
            // characters.
            name += std::string(length - dir.size() - name.size() - 6, 'x') + extension;
            const std::string source = dir + name;
            ASSERT_EQ(length, source.size());
            const std::string compiledScene = dir + "Compiled " + name;
            const std::string &bytes = scene ? sceneBytes : modelBytes;
            LongDelete(source + ".X");      // whatever an earlier run left
            LongDelete(compiledScene);
            ASSERT_TRUE(LongWrite(source, bytes)) << source;
            SCOPED_TRACE(std::to_string(length) + (scene ? " scene" : " model"));

            m_messages.Clear();
            IStdStream *stream = nullptr;
            int compiled = 0;
            const HRESULT hr = CreateKavroEngineObjectStream(source.c_str(), &stream, &compiled);
            // The compiled scene's name needs 9 characters more, the twin's 2.
            const size_t needed = length + (scene ? 9 : 2);
            // Up to 257 a compile must succeed. At 258 or 259 either outcome is accepted, but a
            // success must be a full one. Beyond that only a failure is accepted, and it must
            // leave no twin behind.
            if (needed <= 257 || (needed <= 259 && compiled == 1)) {
                EXPECT_EQ(1, compiled) << m_messages.Text();
                ASSERT_EQ(S_OK, hr);
                LONG size = 0;
                stream->GetSize(&size);
                std::string read(static_cast<size_t>(size), '\0');
                stream->Read(&read[0], size, nullptr);
                stream->Release();
                EXPECT_EQ(scene ? LongRead(compiledScene) : bytes, read);
            } else {
                EXPECT_EQ(-1, compiled);
                EXPECT_TRUE(FAILED(hr));
                EXPECT_EQ(nullptr, stream);
                EXPECT_NE(std::string::npos, m_messages.Text().find("could not be compiled")) << m_messages.Text();
                EXPECT_FALSE(LongExists(source + ".X"));
            }
            EXPECT_TRUE(bytes == LongRead(source)) << "the source was changed";
            LongDelete(source);
            LongDelete(source + ".X");
            LongDelete(compiledScene);
        }
    }
    // Deepest folder first, since only empty folders can be removed.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
        RemoveDirectoryW(LongForm(*f).c_str());
}

// ---- A damaged twin of a level ----------------------------------------------------------------------

class DamagedTwin : public EngineTest
{
protected:
    // Two levels under "Scenes" beside the program, "wf-damage-a" with size 321 and "wf-damage-b"
    // with size 654. Both twins are built through their asset names, and the good twin of A is
    // kept for comparison.
    void SetUp() override
    {
        EngineTest::SetUp();
        char folder[MAX_PATH];
        GetProgramFolder(folder, sizeof(folder));
        const std::string scenes = std::string(folder) + "Scenes";
        CreateDirectoryA(scenes.c_str(), nullptr);
        AddBox(m_environment, "crate", VERTEX3D(0.6, 0, 0), VECTOR3D(0.2, 0.2, 0.2));
        for (const char *level : {"wf-damage-a", "wf-damage-b"}) {
            const std::string dir = scenes + "\\" + level;
            CreateDirectoryA(dir.c_str(), nullptr);
            m_dirs.push_back(dir);
            g_pRootModel->SetName(std::string(level).back() == 'a' ? "Level A <size=321>" : "Level B <size=654>", FALSE);
            ASSERT_EQ(S_OK, SaveSceneToFileA(g_pScene, (dir + "\\" + level + ".scene").c_str()));
        }
        m_source = m_dirs[0] + "\\wf-damage-a.scene";
        m_twin = m_source + ".X";
        m_otherTwin = m_dirs[1] + "\\wf-damage-b.scene.X";
        for (const char *asset : {"Scenes/wf-damage-a/wf-damage-a.scene", "Scenes/wf-damage-b/wf-damage-b.scene"}) {
            IStdStream *stream = nullptr;
            ASSERT_EQ(S_OK, CreateKavroEngineObjectStream(asset, &stream, nullptr));
            stream->Release();
        }
        m_good = ReadFile(m_twin);
        ASSERT_FALSE(m_good.empty());
    }
    void TearDown() override
    {
        // A folder may have been left in the twin's place, and it must go before the level's
        // folder can be removed.
        RemoveDirectoryA(m_twin.c_str());
        for (const std::string &dir : m_dirs) {
            const std::string level = dir.substr(dir.find_last_of('\\') + 1);
            for (const std::string &file : {level + ".scene", level + ".scene.X", "Compiled " + level + ".scene"})
                DeleteFileA((dir + "\\" + file).c_str());
            RemoveDirectoryA(dir.c_str());
        }
        EngineTest::TearDown();
    }
    // Loads level A as the game does; answers its scene size (0 when no scene was read).
    double LoadLevelA()
    {
        g_dSceneSize = 0;
        StringCopy(g_szLevelPath, sizeof(g_szLevelPath), "Scenes\\wf-damage-a\\wf-damage-a.scene");
        LoadLevel();
        const double size = g_dSceneSize;
        UnloadLevel();
        return size;
    }
    std::vector<std::string> m_dirs;
    std::string m_source, m_twin, m_otherTwin, m_good;
};

// Sets path's write time to other's plus the given seconds. It combines WriteTime, Plus and
// SetWriteTime from the asset tests.
void SetWriteTimeAfter(const std::string &path, const std::string &other, int seconds)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(other.c_str(), GetFileExInfoStandard, &data);
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    t.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000;
    const FILETIME time = {t.LowPart, t.HighPart};
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

TEST_F(DamagedTwin, ATwinThatCannotBeReadWholeIsBuiltAgainFromItsSource)
{
    const std::string source = ReadFile(m_source);
    ASSERT_EQ(321, LoadLevelA());
    struct Damage
    {
        const char *name;
        std::string (*bytes)(const std::string &good, const std::string &other);
    };
    // Each damage leaves a twin that cannot give A's scene whole. "Another level's twin" is a
    // sound twin of B with size 654, so it is caught only because it does not hold A's source.
    const Damage damages[] = {
        {"empty", [](const std::string &, const std::string &) { return std::string(); }},
        {"zero-filled", [](const std::string &good, const std::string &) { return std::string(good.size(), '\0'); }},
        {"random bytes",
         [](const std::string &good, const std::string &) {
             std::string bytes(good.size(), '\0');
             // The seed is fixed, so every run writes the same bytes: each byte is the top byte of
             // the next state.
             uint32_t x = 12345;
             for (char &c : bytes)
                 c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
             return bytes;
         }},
        {"cut in half", [](const std::string &good, const std::string &) { return good.substr(0, good.size() / 2); }},
        {"another level's twin", [](const std::string &, const std::string &other) { return other; }},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        std::ofstream(m_twin, std::ios::binary | std::ios::trunc) << damage.bytes(m_good, ReadFile(m_otherTwin));
        // The twin is made ten seconds newer than its source, so times alone would call it current
        // and only its content can show the damage.
        SetWriteTimeAfter(m_twin, m_source, 10);    // newer than its source: looks current
        m_messages.Clear();
        EXPECT_EQ(321, LoadLevelA()) << m_messages.Text();
        EXPECT_EQ(std::string::npos, m_messages.Text().find("Scene size not specified")) << m_messages.Text();
        // After the rebuild, the twin holds the compiled scene anew and the source stays
        // untouched.
        EXPECT_TRUE(ReadFile(m_dirs[0] + "\\Compiled wf-damage-a.scene") == Decompress(m_twin)) << "not built again";
        EXPECT_TRUE(source == ReadFile(m_source));
    }

    // A folder in the twin's place cannot be replaced: the level is refused with a message.
    DeleteFileA(m_twin.c_str());
    // A folder cannot be replaced by a twin, so the load is refused and reports 0. The message
    // names the level with backslashes.
    ASSERT_TRUE(CreateDirectoryA(m_twin.c_str(), nullptr));
    m_messages.Clear();
    EXPECT_EQ(0, LoadLevelA());
    EXPECT_NE(std::string::npos, m_messages.Text().find("Scenes\\wf-damage-a\\wf-damage-a.scene could not be compiled"))
        << m_messages.Text();
    RemoveDirectoryA(m_twin.c_str());
    EXPECT_TRUE(source == ReadFile(m_source));

    // Without its source a damaged twin cannot be made again: refused, and said so.
    EXPECT_EQ(321, LoadLevelA());
    DeleteFileA(m_source.c_str());
    std::ofstream(m_twin, std::ios::binary | std::ios::trunc) << m_good.substr(0, m_good.size() / 2);
    m_messages.Clear();
    EXPECT_EQ(0, LoadLevelA());
    const std::string said = m_messages.Text();
    EXPECT_NE(std::string::npos, said.find("damaged")) << said;
    EXPECT_NE(std::string::npos, said.find("wf-damage-a.scene")) << said;
}

// A level refused for its missing size tag leaves no preview picture behind the menu.
TEST_F(EngineTest, ALevelWithoutItsSizeLeavesNoPreviewBehind)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::ifstream in(GRIMVALE_LAYOUT, std::ios::binary);
    std::vector<char> layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(S_OK, LoadGUIFromBytes(layout.data(), static_cast<uint32_t>(layout.size())));
    char folder[MAX_PATH];
    GetProgramFolder(folder, sizeof(folder));
    const std::string dir = std::string(folder) + "Scenes\\wf-preview";
    CreateDirectoryA((std::string(folder) + "Scenes").c_str(), nullptr);
    CreateDirectoryA(dir.c_str(), nullptr);
    // The root's name carries no "<size=...>" tag, which is what makes the load refuse the level.
    // The "<preview>" texture is the picture the menu shows while the level loads.
    g_pRootModel->SetName("a level without its size", FALSE);
    std::vector<uint8_t> pixels(4 * 4 * 3, 90);
    IKavroEngineTexture *texture = nullptr;
    g_pRootModel->AddTexture(TC_TEXTURE_RGB24, 4, 4, pixels.data(), TEXTURESOURCE_RAW, &texture);
    texture->SetName("<preview>", FALSE);
    texture->Release();
    const std::string source = dir + "\\wf-preview.scene";
    ASSERT_EQ(S_OK, SaveSceneToFileA(g_pScene, source.c_str()));

    StringCopy(g_szLevelPath, sizeof(g_szLevelPath), "Scenes\\wf-preview\\wf-preview.scene");
    EXPECT_EQ(0, LoadLevel());
    UnloadLevel();
    EXPECT_NE(std::string::npos, m_messages.Text().find("ERROR: Scene size not specified.")) << m_messages.Text();
    IOpenGLControlsBase *found =
        g_pGUIRoot->FindControlResource("PreviewTextureResource", OGT_BINARYRESOURCE | OGT_COMPRESSEDBINARYRESOURCE);
    ASSERT_NE(nullptr, found);   // the picture was shown while the level loaded
    // The preview resource stays in the GUI but must hold no bytes once the level is refused.
    EXPECT_EQ(0u, static_cast<IOpenGLBinaryResource *>(found)->GetData(nullptr, 0));

    ReleaseGUI();
    CoUninitialize();
    for (const std::string &file : {source, source + ".X", dir + "\\Compiled wf-preview.scene"})
        DeleteFileA(file.c_str());
    RemoveDirectoryA(dir.c_str());
}

// ---- The build list over the generated content --------------------------------------------------

// The folder above the tests' own, where the generated models and scenes lie.
std::string ContentRoot()
{
    char folder[MAX_PATH];
    GetProgramFolder(folder, sizeof(folder));
    std::string root = folder;
    root.pop_back();
    return root.substr(0, root.find_last_of("\\/") + 1);
}

std::string NativePath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST(BuildList, TheGeneratedContentCompilesWithACleanReport)
{
    MessageCapture messages;
    const std::string root = ContentRoot();
    std::string expected;
    for (const char *asset : g_BuildList) {
        // Every twin is deleted first, so each asset of g_BuildList is built and listed in the
        // report, one line each, in the list's order.
        DeleteFileA(NativePath(root + asset + ".X").c_str());
        expected += std::string(asset) + "\n";
    }
    std_string report;
    EXPECT_EQ(0, BuildAllAssets(report));
    EXPECT_EQ(expected, std::string(report.c_str()));
    EXPECT_EQ("", messages.Text());
    // After the build, no factory is left in the global.
    EXPECT_EQ(nullptr, g_pFactory);

    // Every level is compiled: cell models and shading copies in its environment.
    const std::string level = NativePath(root + "Scenes/01-Crossing River/");
    const std::string compiled = ReadFile(level + "Compiled 01-Crossing River.scene");
    ASSERT_FALSE(compiled.empty());
    EXPECT_EQ(compiled, Decompress(level + "01-Crossing River.scene.X"));
    IKavroEngineFactory *factory = nullptr;
    IScene *scene = nullptr;
    IModel *sceneRoot = nullptr;
    ASSERT_EQ(S_OK, CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory));
    factory->CreateScene(&IID_IScene, &scene);
    ASSERT_EQ(S_OK, LoadSceneFromFileA(scene, (level + "Compiled 01-Crossing River.scene").c_str(), nullptr));
    scene->GetRootModel(&sceneRoot);
    int cells = 0, shadows = 0;
    for (int i = 0; i < ChildCount(sceneRoot); ++i) {
        IModel *group = QueryBorrowed<IModel>(Child(sceneRoot, i), IID_IModel);
        if (!group || NameOf(group).find("<environment>") == std::string::npos)
            continue;
        for (const std::string &name : ChildNames(group)) {
            // rfind from 0 is a prefix test. The next line tests the 7-character suffix " SHADOW".
            cells += name.rfind("OptModel(3) ", 0) == 0;
            shadows += name.size() > 7 && name.compare(name.size() - 7, 7, " SHADOW") == 0;
        }
    }
    EXPECT_GT(cells, 0);
    EXPECT_GT(shadows, 0);
    sceneRoot->Release();
    scene->Release();
    factory->Release();

    // Everything current: nothing to build.
    EXPECT_EQ(0, BuildAllAssets(report));
    EXPECT_STREQ("", report.c_str());

    // A twin that cannot be written (a folder has its name) and an asset that cannot be found:
    // one FAILED line each, in the list's order, and the count of failures.
    const std::string shells = NativePath(root + "Models/ITEM Shells/Shells.model");
    const std::string rockets = NativePath(root + "Models/ITEM Rockets/Rockets.model");
    DeleteFileA((shells + ".X").c_str());
    // A folder in the Shells twin's place blocks its write. Rockets is moved away and its twin
    // deleted, so it cannot be found.
    ASSERT_TRUE(CreateDirectoryA((shells + ".X").c_str(), nullptr));
    const std::string away = NativePath(root + "Models/ITEM Rockets/moved away");
    ASSERT_TRUE(MoveFileA(rockets.c_str(), away.c_str()));
    DeleteFileA((rockets + ".X").c_str());
    messages.Clear();
    const int failures = BuildAllAssets(report);
    // Both changes are undone before the expectations, so a failed check does not leave the
    // content broken for later runs.
    RemoveDirectoryA((shells + ".X").c_str());
    MoveFileA(away.c_str(), rockets.c_str());
    EXPECT_EQ(2, failures);
    EXPECT_EQ("FAILED: Models/ITEM Shells/Shells.model\nFAILED: Models/ITEM Rockets/Rockets.model\n",
              std::string(report.c_str()));
    EXPECT_NE(std::string::npos, messages.Text().find("Models/ITEM Rockets/Rockets.model is missing")) << messages.Text();
    // With both causes gone, the two are built, and their report lines carry no FAILED.
    EXPECT_EQ(0, BuildAllAssets(report));
    EXPECT_EQ("Models/ITEM Shells/Shells.model\nModels/ITEM Rockets/Rockets.model\n", std::string(report.c_str()));
}

} // namespace
