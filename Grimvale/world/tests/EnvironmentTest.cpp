// The environment loader: element records, the cell rule, ground grids, the map end, trees and
// liquids, on small environments built through the engine.
#include "WorldTestSupport.h"

#include "Liquids.h"
#include "ModelUtil.h"

#include <Common.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Fixture for the environment loader tests. CellCount is used where a test cares that an element
// was filed once in the cell structure, but not in which cell.
class Environment : public EnvironmentTest
{
protected:
    // Sums one list's entries over the level cell and every environment cell. An element filed in
    // exactly one place therefore counts once, whether it went to a small cell or to the level
    // cell.
    uint32_t CellCount(int list) const
    {
        uint32_t n = g_LevelCell.Count(list);
        for (const ENVIRONMENT_CELL &cell : g_EnvironmentCells)
            n += cell.Count(list);
        return n;
    }
};

// Ground height that rises with z alone: 0 at z = -1, 0.1 at z = 0 and 0.2 at z = 1. The grid
// test's expected heights come from it; for example, z = 0.6 gives 0.1 * 1.6 = 0.16.
double Slope(double, double z) { return 0.1 * (z + 1); }
// Rises with x alone, from 0 at x = -0.5 to 0.2 at x = 0.5. Over its span it lies above the main
// floor in some places and below it in others.
double Ramp(double x, double) { return 0.2 * (x + 0.5); }

// Places the map end cylinder so that a load does not report it missing. Centre height 0.2 and
// height 0.4 give bottom 0 and top 0.4. The border width of 0.05 leaves an inner radius of 0.2 -
// 0.05 = 0.15, the values the solids test reads back.
void AddMapEnd(IModel *parent)
{
    ICylindricSolid *end = AddCylinder(parent, "<map_end>", VERTEX3D(0.6, 0.2, 0.6), 0.2, 0.4);
    IDOUBLEProperty *border = nullptr;
    end->GetBorderWidth(&border);
    set_double(border, 0.05);
}

} // namespace

TEST_F(Environment, TurnedBoxAndTheCellRule)
{
    AddMapEnd(m_env);
    // Sizes are full extents. The box is 0.2 by 0.4 in x and z; turned a quarter about the first
    // axis, its bounds become x -0.2..0.2 and z -0.1..0.1.
    IBox *turned = AddBox(m_env, "turned", VERTEX3D(0, 0, 0), VECTOR3D(0.2, 0.1, 0.4));
    IDOUBLEProperty *angle = nullptr;
    turned->GetAngle(0, &angle);
    set_double(angle, 90);
    // Centred on x = -1/3, where two of the three cells along x meet, so it cannot go into one
    // small cell and must land in the level cell.
    AddBox(m_env, "straddling", VERTEX3D(-1.0 / 3, 0.5, 0.5), VECTOR3D(0.1, 0.1, 0.1));
    AddBox(m_env, "corner", VERTEX3D(0.5, 0.5, 0.5), VECTOR3D(0.1, 0.1, 0.1));
    IBox *outlined = AddBox(m_env, "outlined", VERTEX3D(-0.6, -0.6, -0.6), VECTOR3D(0.1, 0.1, 0.1));
    IDWORDProperty *state = nullptr;
    outlined->GetRenderState(2, &state);
    set_dword(state, 2);
    // A name containing # keeps this box out of the collision data. The four remaining boxes are
    // indexed 0 to 3 in the order they were added.
    AddBox(m_env, "box #shadow", VERTEX3D(0.6, -0.6, 0.6), VECTOR3D(0.1, 0.1, 0.1));
    LoadEnvironment(m_env);

    ASSERT_EQ(g_vBoxes.GetCount(), 4u);
    const ENV_BOX &box = g_vBoxes[0];
    EXPECT_NEAR(box.bounds.minX, -0.2, 1e-12);
    EXPECT_NEAR(box.bounds.maxX, 0.2, 1e-12);
    EXPECT_NEAR(box.bounds.minZ, -0.1, 1e-12);
    EXPECT_NEAR(box.bounds.maxZ, 0.1, 1e-12);
    EXPECT_NEAR(box.corners[1].x, -0.2, 1e-12);    // (+0.1, -0.2) turned a quarter
    EXPECT_NEAR(box.corners[1].z, -0.1, 1e-12);
    EXPECT_NEAR(box.corners[1].y, -0.05, 1e-12);
    // Wholly inside the middle cell; across x = -1/3 in the level cell; the corner cell.
    EXPECT_EQ(g_EnvironmentCells[13].Count(CELL_BOXES), 1u);
    EXPECT_EQ(g_LevelCell.Count(CELL_BOXES), 1u);
    // The level cell holds the address of the element in g_vBoxes rather than a copy, so the
    // straddling box at index 1 is identified by its address.
    EXPECT_EQ(&g_LevelCell.Element<ENV_BOX>(CELL_BOXES, 0), &g_vBoxes[1]);
    EXPECT_EQ(g_EnvironmentCells[26].Count(CELL_BOXES), 1u);
    EXPECT_EQ(g_EnvironmentCells[0].Count(CELL_BOXES), 1u);
    EXPECT_EQ(g_pLevelCell, &g_LevelCell);
    // The outlined face is hidden and the box still collides; the # box is not there.
    EXPECT_EQ(get_dword(state), 0u);
    EXPECT_EQ(IsPointInsideSolid(VERTEX3D(-0.6, -0.6, -0.6)), &g_vBoxes[3]);
    EXPECT_EQ(IsPointInsideSolid(VERTEX3D(0.6, -0.6, 0.6)), nullptr);
    // In x-z, (0.19, 0.09) lies inside the turned bounds. (0.09, 0.19) would be inside the box
    // before turning but lies outside it now, which shows the test uses the turned shape.
    EXPECT_EQ(IsPointInsideSolid(VERTEX3D(0.19, 0, 0.09)), &g_vBoxes[0]);
    EXPECT_EQ(IsPointInsideSolid(VERTEX3D(0.09, 0, 0.19)), nullptr);
    EXPECT_NE(IsPointInsideSolid(VERTEX3D(1.5, 0, 0)), nullptr);  // outside the world is solid
    EXPECT_EQ(Messages(), "");
}

TEST_F(Environment, SolidsCylindersConesSpheresAndTheMapEnd)
{
    AddMapEnd(m_env);
    // The model's centre and scale carry into its child. A cylinder of radius 0.2 and height 0.4
    // at the origin becomes radius 0.1 with top 0.1, standing at x = 0.5.
    IModel *scaled = AddModel(m_env, "scaled part");
    SetCentre(scaled, VERTEX3D(0.5, 0, 0));
    SetScales(scaled, VECTOR3D(0.5, 0.5, 0.5));
    AddCylinder(scaled, "pillar", VERTEX3D(0, 0, 0), 0.2, 0.4);                         // world r 0.1
    // The cone type goes to g_vCones. It and the map end therefore leave g_vCylinders holding the
    // pillar alone.
    AddCylinder(m_env, "cone", VERTEX3D(-0.5, 0, -0.5), 0.2, 0.4, TC_CYLINDRICSOLID_CONE);
    AddSphere(m_env, "ball", VERTEX3D(-0.5, 0.5, 0.5), 0.1);
    // A hexahedron with its default vertices becomes the one solid body. Its centre and bounds are
    // read back below rather than assumed.
    IHexahedron *hexahedron = AddChild<IHexahedron>(m_env, TC_HEXAHEDRON, IID_IHexahedron, "block");
    (void)hexahedron;
    LoadEnvironment(m_env);

    ASSERT_EQ(g_vCylinders.GetCount(), 1u);
    EXPECT_DOUBLE_EQ(g_vCylinders[0].x, 0.5);
    EXPECT_DOUBLE_EQ(g_vCylinders[0].radius, 0.1);
    EXPECT_DOUBLE_EQ(g_vCylinders[0].top, 0.1);
    // A point 0.05 from the pillar's axis is within the radius of 0.1; 0.15 away is outside it.
    EXPECT_NE(IsPointInsideSolid(VERTEX3D(0.55, 0.05, 0)), nullptr);
    EXPECT_EQ(IsPointInsideSolid(VERTEX3D(0.65, 0.05, 0)), nullptr);
    ASSERT_EQ(g_vCones.GetCount(), 1u);
    EXPECT_DOUBLE_EQ(g_vCones[0].height, 0.4);
    ASSERT_EQ(g_vSpheres.GetCount(), 1u);
    EXPECT_NE(IsPointInsideSolid(VERTEX3D(-0.5, 0.55, 0.5)), nullptr);
    ASSERT_EQ(g_vSolids.GetCount(), 1u);
    const SOLID_BODY &solid = g_vSolids[0];
    EXPECT_NE(IsPointInsideSolid(solid.centre), nullptr);
    VERTEX3D beyond(solid.bounds.minX - 0.01, solid.centre.y, solid.centre.z);
    EXPECT_EQ(IsPointInsideSolid(beyond), nullptr);

    EXPECT_EQ(g_bMapEndFound, 1);
    EXPECT_DOUBLE_EQ(g_MapEnd.radius, 0.2);
    EXPECT_DOUBLE_EQ(g_MapEnd.innerRadius, 0.15);
    EXPECT_DOUBLE_EQ(g_MapEnd.bottom, 0.0);
    EXPECT_DOUBLE_EQ(g_MapEnd.top, 0.4);
    EXPECT_EQ(Messages(), "");
}

TEST_F(Environment, GroundGridsAndEdgeSegments)
{
    AddMapEnd(m_env);
    // Main grid of 4 by 4 fields of 0.5 starting at (-1, -1), covering x and z from -1 to 1. The
    // <regular> tag sends it to g_RegularGrid instead of g_vGroundGrids.
    AddGrid(m_env, "floor <regular>", 4, 4, -1, -1, 0.5, Slope);
    // A second grid of 2 by 2 fields over -0.5..0.5. It is kept as an extra ground grid with its
    // own edge segments.
    AddGrid(m_env, "ramp", 2, 2, -0.5, -0.5, 0.5, Ramp, 1);
    LoadEnvironment(m_env);

    EXPECT_EQ(g_RegularGrid.Columns(), 4u);
    EXPECT_EQ(g_RegularGrid.Rows(), 4u);
    EXPECT_DOUBLE_EQ(g_dFieldWidth, 0.5);
    EXPECT_DOUBLE_EQ(g_dFieldDepth, 0.5);
    ASSERT_EQ(g_vGroundGrids.GetCount(), 1u);
    EXPECT_EQ(g_vGroundGrids[0]->Columns() * g_vGroundGrids[0]->Rows(), 4u);
    EXPECT_EQ(g_vEdgeSegments.GetCount(), 20u);     // five per field; the main grid has none
    // The ramp grid is filed in exactly one cell list, and each of its 20 segments exactly once.
    EXPECT_EQ(CellCount(CELL_GROUND_GRIDS), 1u);
    EXPECT_EQ(CellCount(CELL_EDGE_SEGMENTS), 20u);

    struct Sample
    {
        double x, z, height;
    };
    // The main grid alone, and where the ramp rises above it.
    const Sample samples[] = {{0.8, 0.6, 0.16}, {-0.9, -0.9, 0.01}, {-0.7, 0.3, 0.13}, {0.3, -0.4, 0.16}};
    // Worked values: (0.8, 0.6) is off the ramp, where Slope gives 0.1 * 1.6 = 0.16. (0.3, -0.4)
    // is on it; there Slope gives only 0.06 but Ramp gives 0.2 * 0.8 = 0.16, and the higher
    // surface is reported.
    for (const Sample &s : samples) {
        const COLLISION_PLANE *triangle = nullptr;
        EXPECT_NEAR(GetGroundHeight(VERTEX3D(s.x, 0, s.z), &triangle), s.height, 1e-9) << s.x << " " << s.z;
        // Every hit also hands back the triangle it came from.
        EXPECT_NE(triangle, nullptr);
    }
    // Beyond the grid's edge the edge field's plane holds.
    EXPECT_NEAR(GetGroundHeight(VERTEX3D(0.5, 0, 1.2)), 0.22, 1e-9);
    // The ground at (0.8, 0.6) is 0.16. A point at 0.17 is above it and free; at 0.15 it is below
    // and solid.
    EXPECT_EQ(IsPointInsideSolid(VERTEX3D(0.8, 0.17, 0.6)), nullptr);
    EXPECT_NE(IsPointInsideSolid(VERTEX3D(0.8, 0.15, 0.6)), nullptr);
}

TEST_F(Environment, SecondMainGridStopsTheLoad)
{
    AddMapEnd(m_env);
    // The box before the second main grid is kept and the one after it is not, because the error
    // ends the load at that child.
    AddBox(m_env, "before", VERTEX3D(0.5, 0.5, 0.5), VECTOR3D(0.1, 0.1, 0.1));
    AddGrid(m_env, "<regular>", 2, 2, -1, -1, 1, Slope);
    AddGrid(m_env, "again <regular>", 2, 2, -1, -1, 1, Slope);
    AddBox(m_env, "after", VERTEX3D(-0.5, 0.5, 0.5), VECTOR3D(0.1, 0.1, 0.1));
    LoadEnvironment(m_env);
    EXPECT_NE(Messages().find("ERROR: Second <regular> grid found."), std::string::npos);
    EXPECT_EQ(g_vBoxes.GetCount(), 1u);
    // What was collected is usable: the cells hold addresses.
    EXPECT_EQ(IsPointInsideSolid(VERTEX3D(0.5, 0.5, 0.5)), &g_vBoxes[0]);
}

TEST_F(Environment, MissingMapEndIsReportedOnce)
{
    AddBox(m_env, "box", VERTEX3D(0.5, 0.5, 0.5), VECTOR3D(0.1, 0.1, 0.1));
    LoadEnvironment(m_env);
    std::string text = Messages();
    size_t first = text.find("Map end not found");
    ASSERT_NE(first, std::string::npos);
    // Searching again after the first hit finds nothing, so the message appears once only.
    EXPECT_EQ(text.find("Map end not found", first + 1), std::string::npos);
    EXPECT_EQ(g_bMapEndFound, 0);
}

TEST_F(Environment, TreesTakeTheirModelAndLinkTheirAnimation)
{
    IModel *tree = CreateModel("Broadleaved Tree");
    AddControllers(tree, 1, 3.0);
    AddBox(AddModel(tree, "collisions"), "trunk", VERTEX3D(0, 0, 0), VECTOR3D(0.1, 0.1, 0.1));
    AddBox(AddModel(tree, "crown"), "leaves", VERTEX3D(0, 0.2, 0), VECTOR3D(0.3, 0.3, 0.3));
    // The asset path is built from the tree's name. The child below, named in lowercase, gets no
    // children, so the name must match exactly.
    RegisterAsset("Models/ENVIRONMENT Broadleaved Tree/Broadleaved Tree.model", tree);
    tree->Release();

    AddMapEnd(m_env);
    IModel *trees = AddModel(m_env, "<trees>");
    // A child of the <trees> group takes the registered tree model of the same name and is placed
    // at the child's own centre.
    IModel *oak = AddModel(trees, "Broadleaved Tree");
    SetCentre(oak, VERTEX3D(0.5, 0, 0.5));
    IModel *wrong = AddModel(trees, "broadleaved tree");
    LoadEnvironment(m_env);

    int children = 0;
    oak->GetChildCount(&children);
    // Both of the tree's parts, collisions and crown, end up under the oak.
    EXPECT_EQ(children, 2);
    wrong->GetChildCount(&children);
    EXPECT_EQ(children, 0);
    // Only the tree's collisions model collides, in the tree's place.
    ASSERT_EQ(g_vBoxes.GetCount(), 1u);
    // The trunk sits at the tree model's origin and lands at the oak's centre x of 0.5. The
    // crown's box is not collected.
    EXPECT_DOUBLE_EQ(g_vBoxes[0].centre.x, 0.5);
    // The group and the environment got controllers that run the tree's animation.
    ILinkController *controller = nullptr;
    ASSERT_EQ(trees->GetController(0, &controller), S_OK);
    char name[128] = "";
    controller->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Auto-generated by LoadEnvironment() <trees>");
    int32_t active = -1;
    // For child 0, the group controller selects controller 0.
    controller->GetChildActiveController(0, &active);
    EXPECT_EQ(active, 0);
    controller->Release();
    ASSERT_EQ(m_env->GetController(0, &controller), S_OK);
    controller->GetChildActiveController(0, &active);
    EXPECT_EQ(active, 0);
    controller->Release();
}

namespace {

IKavroEngineTexture *AddSurfaceTexture(IModel *model)
{
    // A 16 by 16 RGB picture filled with a byte pattern (i * 7, wrapping past 255), so that its
    // pixels are not all alike.
    std::vector<uint8_t> pixels(16 * 16 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    IKavroEngineTexture *texture = nullptr;
    // Gives the environment a texture before the liquids are updated. The frames counted later are
    // the textures added after this one.
    model->AddTexture(TC_TEXTURE_RGB24, 16, 16, pixels.data(), TEXTURESOURCE_RAW, &texture);
    texture->Release();
    return texture;
}

} // namespace

TEST_F(Environment, LiquidRectanglesRegionsAndOutlines)
{
    AddMapEnd(m_env);
    AddSurfaceTexture(m_env);
    // AddLiquid takes a corner and a height. The pond spans from (0.4, 0.4) up to 0.6 in x and z,
    // at y -0.5, as the checks on g_vWaterRects[0] show.
    AddLiquid(m_env, "pond <water>", 0.4, 0.4, -0.5);
    AddLiquid(m_env, "<water> river <lava>", -0.5, -0.5, -0.6);    // water wins
    AddLiquid(m_env, "<acid>", 0.1, -0.9, -0.4);
    // The polygon follows the acid quad and traces the same square, x 0.1..0.3 and z -0.9..-0.7.
    IPolygon *outline = AddChild<IPolygon>(m_env, TC_POLYGON, IID_IPolygon, "acid region>");
    IDWORDProperty *count = nullptr;
    outline->GetVertexCount(&count);
    set_dword(count, 4);
    const double points[4][2] = {{0.1, -0.9}, {0.3, -0.9}, {0.3, -0.7}, {0.1, -0.7}};
    for (DWORD i = 0; i < 4; ++i) {
        IVERTEX3DCTProperty *v = nullptr;
        outline->GetVertex(i, &v);
        set_x(v, points[i][0]);
        set_z(v, points[i][1]);
    }
    AddLiquid(m_env, "<lava>", -0.4, 0.3, -0.3);    // last child: no outline
    int childrenBefore = 0;
    m_env->GetChildCount(&childrenBefore);
    LoadEnvironment(m_env);

    // Two waters (pond and river), one acid and one lava. The river carries both tags but is
    // counted once, as water.
    EXPECT_EQ(g_vWaterRects.GetCount(), 2u);
    EXPECT_EQ(g_vAcidRects.GetCount(), 1u);
    EXPECT_EQ(g_vLavaRects.GetCount(), 1u);
    EXPECT_DOUBLE_EQ(g_vWaterRects[0].minX, 0.4);
    EXPECT_DOUBLE_EQ(g_vWaterRects[0].maxZ, 0.6);
    EXPECT_DOUBLE_EQ(g_vWaterRects[0].y, -0.5);
    // One region per liquid quad.
    EXPECT_EQ(GetLiquidRegionCount(), 4u);
    int childrenAfter = 0;
    m_env->GetChildCount(&childrenAfter);
    EXPECT_EQ(childrenAfter, childrenBefore - 1);   // the outline polygon left the model
    // The acid rectangle (x 0.1 to 0.3) lies across x = -1/3? No: in one cell; the first water
    // one too.
    EXPECT_EQ(g_EnvironmentCells[GetGridCell(VERTEX3D(0.5, -0.5, 0.5))].Count(CELL_WATER), 1u);
    // The acid rectangle is filed once in all.
    EXPECT_EQ(CellCount(CELL_ACID), 1u);

    int texturesBefore = 0;
    m_env->GetTextureCount(&texturesBefore);
    // Builds the frames and links each quad to them. The regions gathered by the load are used up,
    // so the count returns to 0, and the acid gets one advanced effect.
    UpdateLiquids(m_env);
    int texturesAfter = 0;
    m_env->GetTextureCount(&texturesAfter);
    EXPECT_EQ(texturesAfter - texturesBefore, 300);     // 100 frames per kind, shared by both waters
    EXPECT_NE(Messages().find("Error: Liquid <lava>/<environment>/ doesn't have a region polygon"),
              std::string::npos);
    int advanced = 0;
    GetAdvancedObjectCount(m_env, &advanced);
    EXPECT_EQ(advanced, 1);     // the acid pool's effect
    EXPECT_EQ(GetLiquidRegionCount(), 0u);
    // Every quad steps through its frames: its texture property is linked.
    IRenderObject *first = nullptr;
    int index = -1;
    // Finds the first quad child, releasing every other child it looks at. The quad stays held
    // until it has been checked.
    for (int i = 0; i < childrenAfter && index < 0; ++i) {
        m_env->GetChild(i, &first);
        TYPECODE code = 0;
        first->GetTypeCode(&code);
        if (code == TC_QUAD)
            index = i;
        else
            first->Release();
    }
    ASSERT_GE(index, 0);
    IINTProperty *texture = nullptr;
    QueryBorrowed<IQuad>(first, IID_IQuad)->GetTexture(&texture);
    // A link index of 0 or more means the quad's texture is driven by a property link.
    EXPECT_GE(get_link(texture), 0);
    first->Release();
    ILinkController *controller = nullptr;
    ASSERT_EQ(m_env->GetController(0, &controller), S_OK);
    double total = 0;
    controller->GetTotalTime(&total);
    // The environment's first controller runs 5 seconds, the length of one frame cycle.
    EXPECT_EQ(total, 5.0);
    controller->Release();
}

// A liquid quad steps through its kind's 100 ripple frames over the 5 seconds of its model's
// controller: frame j + 1 from time 5 (j + 1) / 100 on; each kind has its own frames.
TEST_F(Environment, LiquidQuadsStepThroughTheirKindsFrames)
{
    AddMapEnd(m_env);
    AddSurfaceTexture(m_env);
    AddLiquid(m_env, "pond <water>", 0.4, 0.4, -0.5);
    AddLiquid(m_env, "<acid>", -0.5, -0.5, -0.6);
    LoadEnvironment(m_env);
    int texturesBefore = 0;
    m_env->GetTextureCount(&texturesBefore);
    UpdateLiquids(m_env);
    ILinkController *controller = nullptr;
    ASSERT_EQ(m_env->GetController(0, &controller), S_OK);
    int children = 0;
    m_env->GetChildCount(&children);
    int kind = 0;   // the quads in order: the water's frames come first, then the acid's
    for (int i = 0; i < children; ++i) {
        IRenderObject *child = nullptr;
        m_env->GetChild(i, &child);
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        if (code != TC_QUAD) {
            child->Release();
            continue;
        }
        SCOPED_TRACE(testing::Message() << "quad " << kind);
        IINTProperty *texture = nullptr;
        QueryBorrowed<IQuad>(child, IID_IQuad)->GetTexture(&texture);
        IPropertyLink *link = nullptr;
        ASSERT_GE(get_link(texture), 0);
        ASSERT_EQ(m_env->GetPropertyLink(static_cast<UINT>(get_link(texture)), &link), S_OK);
        // Frame numbers are texture indices. The water's frames run from texturesBefore to
        // texturesBefore + 99; the acid's start at texturesBefore + 100.
        const int first = texturesBefore + 100 * kind;
        // Each frame lasts 5 / 100 = 0.05 s. So 0.049 s is still frame 0, 0.051 s is frame 1 and
        // 0.101 s is frame 2; 2.49 s gives floor(2.49 / 0.05) = 49, and 4.999 s gives the last
        // frame, 99.
        const struct
        {
            double time;
            int frame;
        } steps[] = {{0, 0}, {0.049, 0}, {0.051, 1}, {0.101, 2}, {2.49, 49}, {4.999, 99}};
        for (const auto &step : steps) {
            controller->Apply(step.time);
            int value = -1;
            link->GetValue(&value);
            EXPECT_EQ(value, first + step.frame) << "at " << step.time << " s";
        }
        link->Release();
        child->Release();
        ++kind;
    }
    // One quad per liquid.
    EXPECT_EQ(kind, 2);
    controller->Release();
}

TEST(RippleFrames, RefusesSizesThatDoNotFitAndHandsOutEveryFrame)
{
    // An 8 by 4 picture at 24 bits takes 96 bytes. Every seventh byte is raised to 250 so that the
    // picture varies.
    std::vector<uint8_t> source(8 * 4 * 3, 100), work(source.size());
    for (size_t i = 0; i < source.size(); i += 7)
        source[i] = 250;
    RIPPLE_PARAMS p = {8, 4, 24, source.data(), static_cast<uint32_t>(source.size()), work.data(),
                       static_cast<uint32_t>(work.size()), 100, 5, 64};
    std::vector<uint32_t> frames;
    auto collect = [](void *user, const RIPPLE_PARAMS &, uint32_t frame) {
        static_cast<std::vector<uint32_t> *>(user)->push_back(frame);
    };
    // Success returns 1 and calls back once per frame with its index, from 0 through 99.
    EXPECT_EQ(GenerateRippleFrames(p, collect, &frames), 1);
    ASSERT_EQ(frames.size(), 100u);
    EXPECT_EQ(frames.front(), 0u);
    EXPECT_EQ(frames.back(), 99u);

    RIPPLE_PARAMS bad = p;
    // A source one byte short of width * height * 3 is refused.
    bad.sourceSize -= 1;
    EXPECT_EQ(GenerateRippleFrames(bad, collect, &frames), 0);
    bad = p;
    bad.workSize = 0;
    EXPECT_EQ(GenerateRippleFrames(bad, collect, &frames), 0);
    bad = p;
    // 32 bits per pixel would need 128 bytes against the 96 given, so this is refused too.
    bad.bitsPerPixel = 32;
    EXPECT_EQ(GenerateRippleFrames(bad, collect, &frames), 0);
    // The refused calls hand out no frames, so the count stays at the 100 of the first call.
    EXPECT_EQ(frames.size(), 100u);
}

TEST(RippleFrames, RingsDisturbTheImageWithinTheColourRange)
{
    const uint32_t w = 64, h = 64;
    // 64 by 64 pixels at 32 bits: red follows x, green follows y, blue is 0 and alpha is a fixed
    // 77.
    std::vector<uint8_t> source(w * h * 4), work(source.size());
    for (uint32_t i = 0; i < w * h; ++i) {
        source[i * 4] = static_cast<uint8_t>((i % w) * 4);
        source[i * 4 + 1] = static_cast<uint8_t>((i / w) * 4);
        source[i * 4 + 2] = 0;
        source[i * 4 + 3] = 77;
    }
    RIPPLE_PARAMS p = {w, h, 32, source.data(), static_cast<uint32_t>(source.size()), work.data(),
                       static_cast<uint32_t>(work.size()), 100, 5, 64};
    struct Seen
    {
        int changed = 0;
        bool alphaKept = true;
        const std::vector<uint8_t> *source;
    } seen;
    seen.source = &source;
    auto check = [](void *user, const RIPPLE_PARAMS &params, uint32_t) {
        Seen &s = *static_cast<Seen *>(user);
        // Counts every work byte that differs from the source, and checks that each fourth byte,
        // the alpha, stayed 77.
        for (uint32_t i = 0; i < params.workSize; ++i) {
            if (i % 4 == 3 && params.work[i] != 77)
                s.alphaKept = false;
            if (params.work[i] != (*s.source)[i])
                ++s.changed;
        }
    };
    // Seeds rand so that the drops, and thus the result, are the same on every run.
    srand(3);
    ASSERT_EQ(GenerateRippleFrames(p, check, &seen), 1);
    EXPECT_GT(seen.changed, 0);
    EXPECT_TRUE(seen.alphaKept);
}

namespace {

// The ripple frames by the plain rule: every pixel of the square around each drop, rows then
// columns, tested and blended one by one, coordinates wrapped around the image.
std::vector<std::vector<uint8_t>> PlainRippleFrames(const RIPPLE_PARAMS &p)
{
    struct Drop
    {
        uint32_t x, y, phase, radius;
    };
    // Each drop draws x, y and its start phase, in that order. GenerateRippleFrames must draw the
    // same numbers in the same order for the frames to match byte for byte. A radius of 0 means
    // the drop has not started.
    std::vector<Drop> drops(p.dropCount);
    for (Drop &d : drops) {
        d.x = RandomIndex(p.width);
        d.y = RandomIndex(p.height);
        d.phase = RandomIndex(p.frameCount);
        d.radius = 0;
    }
    // bytes is 3 or 4 per pixel.
    const int bytes = static_cast<int>(p.bitsPerPixel / 8), w = static_cast<int>(p.width),
              h = static_cast<int>(p.height), ring = static_cast<int>(p.ringWidth);
    const double halfRing = p.ringWidth / 2.0, frames = p.frameCount;
    // wrap brings any coordinate into 0..n-1; for example, wrap(-1, 8) = 7. nearest rounds halves
    // away from zero, so -2.5 becomes -3.
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    auto nearest = [](double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); };
    std::vector<uint8_t> work(p.source, p.source + p.sourceSize);
    std::vector<std::vector<uint8_t>> out;
    // Two passes of frameCount steps. In the first, drops only start and grow, with no pixels
    // touched, so by the second pass every drop is somewhere in its cycle. The second pass hands
    // out frames 0 to frameCount - 1.
    for (uint32_t i = 0; i < 2 * p.frameCount; ++i) {
        const bool handOut = i >= p.frameCount;
        // Each handed-out frame starts again from the source, so a frame shows only the rings of
        // its own step.
        if (handOut)
            work.assign(p.source, p.source + p.sourceSize);
        for (Drop &d : drops) {
            // A drop starts once the step within the cycle reaches its phase. It restarts at
            // radius 1 after growing past frameCount.
            if (d.radius == 0 && i % p.frameCount >= d.phase)
                d.radius = 1;
            if (d.radius > p.frameCount)
                d.radius = 1;
            if (d.radius == 0)
                continue;
            const int r = static_cast<int>(d.radius);
            // Having handOut in the loop condition skips all pixel work in the first pass.
            for (int dy = -r; handOut && dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const double dist = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                    const int rounded = nearest(dist);
                    // Only pixels in the ring's band are touched: a rounded distance from r - ring
                    // + 1 to r, and never nearer than 2 * ring. With ring 5 and r 12 that is 10 to
                    // 12; any radius under 10 draws nothing.
                    if (rounded < 2 * ring || rounded < r - ring + 1 || rounded > r)
                        continue;
                    // A tent peaking at distance r - ring / 2, times a fade that reaches zero at
                    // frameCount pixels from the drop, then clamped to 0..1. With r 12, ring 5 and
                    // 100 frames, distance 10 gives (1 - 0.5 / 2.5) * 0.9 = 0.72.
                    double weight = (1 - std::fabs(dist - (r - halfRing)) / halfRing) * ((frames - dist) / frames);
                    weight = weight < 0 ? 0 : (weight > 1 ? 1 : weight);
                    const int px = wrap(static_cast<int>(d.x) + dx, w), py = wrap(static_cast<int>(d.y) + dy, h);
                    // The neighbour is one ring width nearer the drop along the same ray. For
                    // example, dx 10 and dy 0 give the pixel 5 back towards the centre.
                    const int nx = wrap(static_cast<int>(d.x) + dx - nearest(dx / dist * ring), w);
                    const int ny = wrap(static_cast<int>(d.y) + dy - nearest(dy / dist * ring), h);
                    uint8_t *own = &work[(static_cast<size_t>(py) * w + px) * bytes];
                    const uint8_t *neighbour = &work[(static_cast<size_t>(ny) * w + nx) * bytes];
                    // Only the three colour bytes blend; a fourth byte is left alone. Blending in
                    // place means a later pixel can read an already blended neighbour, so the scan
                    // order is part of the result. A weight of 0.72 between 100 and 200 gives 172.
                    for (int b = 0; b < 3; ++b)
                        own[b] = static_cast<uint8_t>(weight * (neighbour[b] - own[b]) + own[b]);
                }
            // The radius grows in both passes, one step per iteration.
            ++d.radius;
        }
        if (handOut)
            out.push_back(work);
    }
    return out;
}

} // namespace

// The frames are those of the plain rule, byte for byte: on images that the rings wrap around
// many times, on one larger than the rings, in both pixel sizes.
TEST(RippleFrames, EqualThePlainRuleByteForByte)
{
    // The cases range from pictures smaller than the rings, which wrap around them many times, to
    // ones larger than the rings, at both 24 and 32 bits.
    const struct
    {
        uint32_t width, height, bits;
    } kCases[] = {{8, 4, 24}, {37, 23, 32}, {96, 80, 24}, {128, 112, 32}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.bits));
        const uint32_t bytes = c.bits / 8;
        std::vector<uint8_t> source(c.width * c.height * bytes), work(source.size());
        // A byte pattern that varies both within and across pixels, so that a misplaced blend
        // shows up.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>((i * 37 + (i / bytes) * 11) % 251);
        RIPPLE_PARAMS p = {c.width, c.height, c.bits, source.data(), static_cast<uint32_t>(source.size()),
                           work.data(), static_cast<uint32_t>(work.size()), 100, 5, 64};
        // The same seed is set before the plain rule and before the real run, so both draw the
        // same drops.
        srand(11);
        const std::vector<std::vector<uint8_t>> expected = PlainRippleFrames(p);
        struct Compare
        {
            const std::vector<std::vector<uint8_t>> *expected;
            uint32_t frames = 0, equal = 0, changed = 0;
        } compare;
        compare.expected = &expected;
        auto check = [](void *user, const RIPPLE_PARAMS &params, uint32_t frame) {
            Compare &c = *static_cast<Compare *>(user);
            ++c.frames;
            const std::vector<uint8_t> &want = (*c.expected)[frame];
            // The work buffer must equal the plain rule's frame of the same index.
            if (std::equal(want.begin(), want.end(), params.work))
                ++c.equal;
            // Counts the plain rule's frames that differ from the source, so the comparison is not
            // one of untouched pictures.
            if (!std::equal(want.begin(), want.end(), params.source))
                ++c.changed;
        };
        srand(11);
        ASSERT_EQ(GenerateRippleFrames(p, check, &compare), 1);
        EXPECT_EQ(compare.frames, 100u);
        EXPECT_EQ(compare.equal, 100u);
        EXPECT_GT(compare.changed, 50u);
    }
}
