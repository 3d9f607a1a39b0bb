/*
 * Turns an environment model tree into collision records and a spatial grid. EnvironmentLoader
 * walks the models breadth first, each with its world transform, and turns boxes, hexahedra,
 * cylinders, cones, spheres, ground grids and liquid quads into records appended to global arrays,
 * entering each record's index into the one grid cell holding all its points or else into the
 * level cell. Once the walk ends, ResolveCellReferences swaps those indices for addresses, which
 * stay valid only while the arrays do not grow. Tree groups load their tree models and queue their
 * collision parts.
 */
#include "Environment.h"

#include "Liquids.h"
#include "ModelUtil.h"
#include "World.h"

#include <Common.h>
#include <Helpers.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroSolids.h>

#include <cmath>
#include <cstring>
#include <deque>

std_vector<ENV_BOX> g_vBoxes;
std_vector<SOLID_BODY> g_vSolids;
std_vector<ENV_CYLINDER> g_vCylinders;
std_vector<ENV_CONE> g_vCones;
std_vector<ENV_SPHERE> g_vSpheres;
smart_vector<GROUND_GRID> g_vGroundGrids;
std_vector<EDGE_SEGMENT> g_vEdgeSegments;
std_vector<LIQUID_RECT> g_vWaterRects;
std_vector<LIQUID_RECT> g_vAcidRects;
std_vector<LIQUID_RECT> g_vLavaRects;

ENVIRONMENT_CELL g_EnvironmentCells[GRID_CELL_COUNT];
// Holds every record whose points fall in more than one grid cell.
ENVIRONMENT_CELL g_LevelCell;
// Points at g_LevelCell only once a load has resolved its cell references.
ENVIRONMENT_CELL *g_pLevelCell = nullptr;

// The one "<regular>" grid; its fields are not entered into any cell.
GROUND_GRID g_RegularGrid;
// Set from the "<regular>" grid's first field and used by SetupGroundField for that grid's
// diagonals.
double g_dFieldWidth = 0;
double g_dFieldDepth = 0;
MAP_END g_MapEnd = {};
int g_bMapEndFound = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Matched by index with kTreeFiles; a tree model's name must equal one of these exactly.
const char *const kTreeNames[3] = {"Broadleaved Tree", "Coniferous Tree", "Dead Coniferous Tree"};
const char *const kTreeFiles[3] = {
    "Models/ENVIRONMENT Broadleaved Tree/Broadleaved Tree.model",
    "Models/ENVIRONMENT Coniferous Tree/Coniferous Tree.model",
    "Models/ENVIRONMENT Dead Coniferous Tree/Dead Coniferous Tree.model",
};

BOUNDS3D EmptyBounds() { return BOUNDS3D{1, 1, 1, -1, -1, -1}; }

// Widens b on each axis only as far as needed to contain p.
void Grow(BOUNDS3D &b, const VERTEX3D &p)
{
    b.minX = p.x < b.minX ? p.x : b.minX;
    b.minY = p.y < b.minY ? p.y : b.minY;
    b.minZ = p.z < b.minZ ? p.z : b.minZ;
    b.maxX = p.x > b.maxX ? p.x : b.maxX;
    b.maxY = p.y > b.maxY ? p.y : b.maxY;
    b.maxZ = p.z > b.maxZ ? p.z : b.maxZ;
}

// The world transform of the model being processed.
struct Transform
{
    VECTOR3D t;
    double s;
    // Uniform scale, then translation: s 2 and t (10, 0, 0) map (1, 1, 1) to (12, 2, 2).
    VERTEX3D Point(const VERTEX3D &p) const { return VERTEX3D(p.x * s + t.x, p.y * s + t.y, p.z * s + t.z); }
};

// Hidden collision geometry: faces drawn as outlines are not drawn at all.
template <class I>
void HideOutlineFaces(I *object, DWORD faces)
{
    for (DWORD f = 0; f < faces; ++f) {
        IDWORDProperty *state = nullptr;
        if (SUCCEEDED(object->GetRenderState(f, &state)) && state && get_dword(state) == 2)
            set_dword(state, 0);
    }
}

// Holds the queue of models still to visit and the transform of the one being visited, which every
// shape handler uses for that model's direct children.
class EnvironmentLoader
{
public:
    void Run(IModel *environment);

private:
    void ProcessModel(IModel *model);
    // false stops the environment load.
    bool ProcessChild(IModel *parent, int &index, IRenderObject *child, TYPECODE code, const char *name);
    void Box(IBox *box);
    void Hexahedron(IHexahedron *hexahedron);
    void CylindricSolid(ICylindricSolid *solid, TYPECODE code, const char *name);
    void Sphere(ISphere *sphere);
    bool Grid(IGrid *grid, const char *name);
    void TreeGroup(IModel *group);
    void LinkTreeAnimation(IModel *group, IModel *tree);

    std::deque<IModel *> m_work;   // with a reference each
    Transform m_transform;
};

} // namespace

// ---- The cell rule --------------------------------------------------------------------------------

void EnterIntoCell(int list, uint32_t index, const VERTEX3D *points, int count)
{
    // points[0] is read unchecked, so count must be at least 1. A record whose points all share a
    // cell goes there; one crossing a cell border goes to g_LevelCell. Only the index is stored
    // until ResolveCellReferences runs.
    int cell = GetGridCell(points[0]);
    for (int i = 1; i < count; ++i)
        if (GetGridCell(points[i]) != cell) {
            cell = -1;
            break;
        }
    CELL_ENTRY entry;
    entry.index = index;
    (cell < 0 ? g_LevelCell : g_EnvironmentCells[cell]).lists[list].Append(entry);
}

void EnterIntoCell(int list, uint32_t index, const BOUNDS3D &b)
{
    VERTEX3D corners[8];
    // Bit 0 of i picks the x end, bit 1 the y end and bit 2 the z end: i = 5 gives (maxX, minY,
    // maxZ).
    for (int i = 0; i < 8; ++i)
        corners[i] = VERTEX3D(i & 1 ? b.maxX : b.minX, i & 2 ? b.maxY : b.minY, i & 4 ? b.maxZ : b.minZ);
    EnterIntoCell(list, index, corners, 8);
}

void SetupGroundField(GROUND_FIELD &field, const VERTEX3D &v00, const VERTEX3D &v10, const VERTEX3D &v01,
                      const VERTEX3D &v11, bool split, uint32_t c, uint32_t r, double width, double depth)
{
    // The split state chooses which diagonal cuts the field into two triangles: v01 to v10 when
    // clear, v00 to v11 when set.
    if (!split) {
        SetupCollisionPlane(v01, v00, v10, field.first, true);
        SetupCollisionPlane(v01, v11, v10, field.second, true);
    } else {
        SetupCollisionPlane(v00, v10, v11, field.first, true);
        SetupCollisionPlane(v00, v01, v11, field.second, true);
    }
    // The diagonal through its endpoints' nominal lattice positions.
    field.slope = 0;
    field.offset = 0;
    // The diagonal in x and z is z = slope * x + offset. With c = r = 0 and width = depth = 2, a
    // split field has z1 = -1, z2 = 1, slope 1 and offset 0; an unsplit one gets slope -1 and
    // offset 0. A zero width leaves both at 0.
    double x1 = c * width - 1, x2 = (c + 1) * width - 1;
    double z1 = (split ? r : r + 1) * depth - 1;
    double z2 = (split ? r + 1 : r) * depth - 1;
    if (x2 != x1) {
        field.slope = (z2 - z1) / (x2 - x1);
        field.offset = z1 - x1 * field.slope;
    }
}

void GetWorldTransform(IModel *model, VECTOR3D &translation, double &scale)
{
    // Composes each level's averaged scale and centre from the model up to the root: a child with
    // scale 2 and centre (1, 0, 0) under a parent with scale 3 and centre (10, 0, 0) gives scale 6
    // and translation (13, 0, 0), so a point p maps to 6p + (13, 0, 0). Uneven axis scales are
    // averaged.
    translation = VECTOR3D(0, 0, 0);
    scale = 1;
    IModel *current = model;
    current->AddRef();
    while (current) {
        IVECTOR3DProperty *scales = nullptr;
        current->GetScales(&scales);
        VECTOR3D v = get_vector3d(scales);
        double s = (v.x + v.y + v.z) / 3;
        IVERTEX3DProperty *centre = nullptr;
        current->GetCentre(&centre);
        VERTEX3D c = get_vertex3d(centre);
        scale *= s;
        translation = VECTOR3D(c.x + s * translation.x, c.y + s * translation.y, c.z + s * translation.z);
        IModel *parent = ParentModel(current);
        current->Release();
        current = parent;
    }
}

// ---- Loading --------------------------------------------------------------------------------------

void EnvironmentLoader::Run(IModel *environment)
{
    // The cell lists and liquid regions are emptied first, but the record arrays are not;
    // ClearEnvironmentArrays does that.
    g_bMapEndFound = 0;
    FreeEnvironmentGrid();
    ClearLiquidRegions();
    environment->AddRef();
    m_work.push_back(environment);
    bool stopped = false;
    // Breadth first: models queued while one is processed come after those already waiting. After
    // a stop, the remaining queued models are only released.
    while (!m_work.empty()) {
        IModel *model = m_work.front();
        if (!stopped) {
            m_transform = Transform();
            GetWorldTransform(model, m_transform.t, m_transform.s);
            int count = 0;
            model->GetChildCount(&count);
            for (int i = 0; i < count && !stopped; ++i) {
                IRenderObject *child = nullptr;
                if (FAILED(model->GetChild(i, &child)) || !child)
                    continue;
                TYPECODE code = 0;
                child->GetTypeCode(&code);
                char name[1024] = "";
                child->GetName(name, sizeof(name), FALSE);
                // A child whose name contains '#' is skipped together with everything below it.
                if (!strchr(name, '#'))
                    stopped = !ProcessChild(model, i, child, code, name);
                child->Release();
                model->GetChildCount(&count);   // a liquid's outline polygon leaves the model
            }
        }
        m_work.pop_front();
        model->Release();
    }
    // What was collected is resolved even after a stop, so that the level never runs on indices.
    ResolveCellReferences(g_LevelCell);
    for (ENVIRONMENT_CELL &cell : g_EnvironmentCells)
        ResolveCellReferences(cell);
    ResolveLiquidRegions();
    g_pLevelCell = &g_LevelCell;
    if (!g_bMapEndFound)
        ShowMessage("Map end not found");
}

bool EnvironmentLoader::ProcessChild(IModel *parent, int &index, IRenderObject *child, TYPECODE code,
                                     const char *name)
{
    // Unknown types are ignored; only a grid can answer false and stop the load.
    switch (code) {
    case TC_QUAD:
        if (IQuad *quad = QueryBorrowed<IQuad>(child, IID_IQuad))
            AddLiquidQuad(parent, index, quad, name, m_transform.t, m_transform.s);
        break;
    case TC_BOX:
        if (IBox *box = QueryBorrowed<IBox>(child, IID_IBox))
            Box(box);
        break;
    case TC_HEXAHEDRON:
        if (IHexahedron *hexahedron = QueryBorrowed<IHexahedron>(child, IID_IHexahedron))
            Hexahedron(hexahedron);
        break;
    case TC_CYLINDRICSOLID_CYLINDER:
    case TC_CYLINDRICSOLID_CONE:
        if (ICylindricSolid *solid = QueryBorrowed<ICylindricSolid>(child, IID_ICylindricSolid))
            CylindricSolid(solid, code, name);
        break;
    case TC_SPHERE:
        if (ISphere *sphere = QueryBorrowed<ISphere>(child, IID_ISphere))
            Sphere(sphere);
        break;
    case TC_GRID:
        if (IGrid *grid = QueryBorrowed<IGrid>(child, IID_IGrid))
            return Grid(grid, name);
        break;
    case TC_MODEL:
        if (IModel *model = QueryBorrowed<IModel>(child, IID_IModel)) {
            // A "<trees>" model is not queued itself; TreeGroup queues only the collision parts of
            // its trees.
            if (strstr(name, "<trees>")) {
                TreeGroup(model);
            } else {
                model->AddRef();
                m_work.push_back(model);
            }
        }
        break;
    default:
        break;
    }
    return true;
}

void EnvironmentLoader::Box(IBox *box)
{
    HideOutlineFaces(box, 6);
    IVERTEX3DProperty *centre = nullptr;
    box->GetCentre(&centre);
    IVECTOR3DProperty *dimensions = nullptr;
    box->GetDimensions(&dimensions);
    IDOUBLEProperty *angle = nullptr;
    box->GetAngle(0, &angle);
    ENV_BOX record;
    record.centre = m_transform.Point(get_vertex3d(centre));
    VECTOR3D d = get_vector3d(dimensions);
    // Half dimensions at world scale; each corner is turned about the box centre in the x-z plane
    // by the box angle, negated and in radians, while its height stays. The bounds are grown from
    // the turned corners.
    double hx = d.x * m_transform.s / 2, hy = d.y * m_transform.s / 2, hz = d.z * m_transform.s / 2;
    record.angle = get_double(angle);
    // Corners 0 to 3 take the low z side and 4 to 7 the high one, each four in order around that
    // face.
    static const int signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    record.bounds = EmptyBounds();
    const VERTEX3D &c = record.centre;
    POINT2 pivot{c.x, c.z};
    for (int i = 0; i < 8; ++i) {
        POINT2 corner{c.x + signs[i][0] * hx, c.z + signs[i][2] * hz};
        POINT2 turned;
        grimvale::RotatePoint2D(pivot, corner, -record.angle * kPi / 180, turned);
        record.corners[i] = VERTEX3D(turned.x, c.y + signs[i][1] * hy, turned.y);
        Grow(record.bounds, record.corners[i]);
    }
    g_vBoxes.Append(record);
    EnterIntoCell(CELL_BOXES, g_vBoxes.GetCount() - 1, record.bounds);
}

void EnvironmentLoader::Hexahedron(IHexahedron *hexahedron)
{
    HideOutlineFaces(hexahedron, 6);
    g_vSolids.AppendEmpty();
    // A reference into g_vSolids, which holds because nothing is appended while it is filled.
    SOLID_BODY &solid = g_vSolids.Last();
    solid.centre = VERTEX3D(0, 0, 0);
    solid.bounds = EmptyBounds();
    for (DWORD i = 0; i < 8; ++i) {
        IVERTEX3DProperty *vertex = nullptr;
        hexahedron->GetVertex(i, &vertex);
        solid.corners[i] = m_transform.Point(get_vertex3d(vertex));
        // The centre is the mean of the eight world corners.
        solid.centre.x += solid.corners[i].x / 8;
        solid.centre.y += solid.corners[i].y / 8;
        solid.centre.z += solid.corners[i].z / 8;
        Grow(solid.bounds, solid.corners[i]);
    }
    // Two triangles per face, twelve in all, over the corner indices in the hexahedron's own
    // vertex order.
    static const int triangles[12][3] = {{1, 0, 3}, {3, 2, 1}, {3, 0, 4}, {4, 7, 3}, {7, 4, 5}, {5, 6, 7},
                                         {5, 1, 2}, {2, 6, 5}, {2, 3, 7}, {7, 6, 2}, {4, 0, 1}, {1, 5, 4}};
    for (int n = 0; n < 12; ++n)
        SetupCollisionTriangle(solid, n, triangles[n][0], triangles[n][1], triangles[n][2]);
    EnterIntoCell(CELL_SOLIDS, g_vSolids.GetCount() - 1, solid.bounds);
}

void EnvironmentLoader::CylindricSolid(ICylindricSolid *solid, TYPECODE code, const char *name)
{
    // Radius 0 is the bottom and radius 2 the top; the height is centred on the centre's y.
    HideOutlineFaces(solid, 4);
    IVERTEX3DProperty *centreProperty = nullptr;
    solid->GetCentre(&centreProperty);
    VERTEX3D centre = m_transform.Point(get_vertex3d(centreProperty));
    IDOUBLEProperty *p = nullptr;
    solid->GetRadius(0, &p);
    double bottomRadius = get_double(p) * m_transform.s;
    solid->GetRadius(2, &p);
    double topRadius = get_double(p) * m_transform.s;
    solid->GetHeight(&p);
    double height = get_double(p) * m_transform.s;
    double bottom = centre.y - height / 2, top = centre.y + height / 2;
    if (code == TC_CYLINDRICSOLID_CYLINDER) {
        // A cylinder keeps only its bottom radius and an inner radius of 0.
        ENV_CYLINDER record = {centre.x, centre.y, centre.z, bottomRadius, 0, bottom, top};
        // The "<map_end>" cylinder becomes g_MapEnd, not a collision record; its inner radius is
        // the radius less the scaled border width, e.g. 100 - 10 = 90 at scale 1. A later one
        // replaces an earlier one.
        if (strstr(name, "<map_end>")) {
            solid->GetBorderWidth(&p);
            record.innerRadius = bottomRadius - get_double(p) * m_transform.s;
            g_MapEnd = record;
            g_bMapEndFound = 1;
            return;
        }
        g_vCylinders.Append(record);
        BOUNDS3D b = {centre.x - bottomRadius, bottom, centre.z - bottomRadius,
                      centre.x + bottomRadius, top,    centre.z + bottomRadius};
        EnterIntoCell(CELL_CYLINDERS, g_vCylinders.GetCount() - 1, b);
        return;
    }
    ENV_CONE record = {centre.x, centre.y, centre.z, bottomRadius, topRadius, bottom, top, height};
    g_vCones.Append(record);
    // Cone bounds use the larger of the two radii.
    double r = bottomRadius > topRadius ? bottomRadius : topRadius;
    BOUNDS3D b = {centre.x - r, bottom, centre.z - r, centre.x + r, top, centre.z + r};
    EnterIntoCell(CELL_CONES, g_vCones.GetCount() - 1, b);
}

void EnvironmentLoader::Sphere(ISphere *sphere)
{
    IDWORDProperty *state = nullptr;
    if (SUCCEEDED(sphere->GetRenderState(&state)) && state && get_dword(state) == 2)
        set_dword(state, 0);
    IVERTEX3DProperty *centre = nullptr;
    sphere->GetCentre(&centre);
    IDOUBLEProperty *radius = nullptr;
    sphere->GetRadius(0, &radius);
    VERTEX3D c = m_transform.Point(get_vertex3d(centre));
    ENV_SPHERE record = {c.x, c.y, c.z, get_double(radius) * m_transform.s};
    g_vSpheres.Append(record);
    double r = record.radius;
    BOUNDS3D b = {c.x - r, c.y - r, c.z - r, c.x + r, c.y + r, c.z + r};
    EnterIntoCell(CELL_SPHERES, g_vSpheres.GetCount() - 1, b);
}

bool EnvironmentLoader::Grid(IGrid *grid, const char *name)
{
    IDWORDProperty *state = nullptr;
    if (SUCCEEDED(grid->GetRenderState(GRID_WHOLE, 0, &state)) && state && get_dword(state) == 2)
        set_dword(state, 0);
    DWORD columns = 0, rows = 0;
    grid->GetDimensions(&columns, &rows);
    // An empty grid is skipped without stopping the load.
    if (columns == 0 || rows == 0)
        return true;
    // Vertices are read at c + 1 and r + 1, so a grid of columns by rows fields uses a lattice one
    // larger each way.
    auto lattice = [grid](DWORD c, DWORD r) {
        IVERTEX3DProperty *vertex = nullptr;
        grid->GetVertex(c, r, &vertex);
        return vertex ? get_vertex3d(vertex) : VERTEX3D(0, 0, 0);
    };
    // The "<regular>" grid fills g_RegularGrid; its field size is the distance between lattice
    // points (0, 0) and (1, 1) in the grid's own space, before the transform. Any other grid gets
    // a new entry in g_vGroundGrids.
    bool regular = strstr(name, "<regular>") != nullptr;
    GROUND_GRID *target = &g_RegularGrid;
    uint32_t gridIndex = 0;
    if (regular) {
        // Cells already present mean a regular grid was loaded before; the load stops rather than
        // overwrite it.
        if (g_RegularGrid.fields.GetCellCount() != 0) {
            ShowMessage("ERROR: Second <regular> grid found.");
            return false;
        }
        VERTEX3D a = lattice(0, 0), b = lattice(1, 1);
        g_dFieldWidth = std::fabs(a.x - b.x);
        g_dFieldDepth = std::fabs(a.z - b.z);
    } else {
        gridIndex = g_vGroundGrids.GetCount();
        g_vGroundGrids.SetSize(gridIndex + 1);
        target = g_vGroundGrids[gridIndex];
    }
    target->fields.SetSize(columns, rows);
    target->bounds = EmptyBounds();
    for (DWORD r = 0; r < rows; ++r) {
        for (DWORD c = 0; c < columns; ++c) {
            VERTEX3D v00 = m_transform.Point(lattice(c, r)), v10 = m_transform.Point(lattice(c + 1, r));
            VERTEX3D v01 = m_transform.Point(lattice(c, r + 1)), v11 = m_transform.Point(lattice(c + 1, r + 1));
            IDWORDProperty *fieldState = nullptr;
            grid->GetFieldState(c, r, &fieldState);
            bool split = fieldState && get_dword(fieldState) != 0;
            GROUND_FIELD &field = target->fields.At(c, r);
            SetupGroundField(field, v00, v10, v01, v11, split, c, r, g_dFieldWidth, g_dFieldDepth);
            // Regular fields keep their diagonal and enter no cell; other fields drop the diagonal
            // and get bounds and edge segments.
            if (regular)
                continue;
            field.slope = 0;
            field.offset = 0;
            BOUNDS3D fieldBounds = EmptyBounds();
            for (const COLLISION_PLANE *t : {&field.first, &field.second})
                for (const VERTEX3D &p : t->points) {
                    Grow(fieldBounds, p);
                    Grow(target->bounds, p);
                }
            const VERTEX3D *f = field.first.points;
            const VERTEX3D *s = field.second.points;
            // Three edges of the first triangle and two of the second. With the points in the
            // order SetupGroundField passes them, the skipped s[2] to s[0] edge is the shared
            // diagonal f[2] to f[0], in both split states.
            const EDGE_SEGMENT segments[5] = {
                {f[0], f[1], field.first}, {f[1], f[2], field.first}, {f[2], f[0], field.first},
                {s[0], s[1], field.second}, {s[1], s[2], field.second},
            };
            for (const EDGE_SEGMENT &segment : segments) {
                g_vEdgeSegments.Append(segment);
                // Every segment is entered with its whole field's bounds.
                EnterIntoCell(CELL_EDGE_SEGMENTS, g_vEdgeSegments.GetCount() - 1, fieldBounds);
            }
        }
    }
    // The grid as a whole goes under its index with the bounds of all its fields.
    if (!regular)
        EnterIntoCell(CELL_GROUND_GRIDS, gridIndex, target->bounds);
    return true;
}

void EnvironmentLoader::TreeGroup(IModel *group)
{
    // Only children named exactly like one of kTreeNames are loaded, keeping their own state;
    // others are left alone.
    ForEachChildModel(group, [this, group](IModel *tree) {
        char name[128] = "";
        tree->GetName(name, sizeof(name), FALSE);
        int kind = -1;
        for (int k = 0; k < 3; ++k)
            if (strcmp(name, kTreeNames[k]) == 0)
                kind = k;
        if (kind < 0)
            return;
        IStdStream *stream = nullptr;
        if (FAILED(CreateKavroEngineObjectStream(kTreeFiles[kind], &stream, nullptr)) || !stream)
            return;
        LoadModelFromStream(tree, stream, 1);
        stream->Release();
        ForEachChildModel(tree, [this](IModel *part) {
            char partName[1024] = "";
            part->GetName(partName, sizeof(partName), FALSE);
            // The "collisions" part is queued so its shapes become records under its own world
            // transform.
            if (strcmp(partName, "collisions") == 0) {
                part->AddRef();
                m_work.push_back(part);
            }
        });
        int controllers = 0;
        tree->GetControllerCount(&controllers);
        if (controllers > 0)
            LinkTreeAnimation(group, tree);
    });
    // Run after the tree models are loaded, so brightness tags within them take effect.
    ApplyBrightness(group, 1.0);
}

void EnvironmentLoader::LinkTreeAnimation(IModel *group, IModel *tree)
{
    // Walks up from the group: each level uses its controller 0, or adds one, and makes the child
    // on the path run controller k of that child, starting at 0. k then becomes the index the
    // level reports for its own controller. The walk stops at the first level that already had a
    // controller.
    IModel *a = group;
    IModel *x = tree;
    a->AddRef();
    x->AddRef();
    int k = 0;
    while (a) {
        ILinkController *controller = nullptr;
        bool added = false;
        if (FAILED(a->GetController(0, &controller)) || !controller) {
            a->AddController(&controller);
            // A controller that cannot be added ends the walk.
            if (!controller)
                break;
            controller->SetName("Auto-generated by LoadEnvironment() <trees>", FALSE);
            added = true;
        }
        int index = -1;
        GetModelIndex(a, x, &index);
        if (index >= 0)
            controller->SetChildActiveController(static_cast<UINT>(index), k);
        a->GetChildIndex(controller, &k);
        controller->Release();
        if (!added)
            break;
        x->Release();
        x = a;
        a = ParentModel(x);
    }
    // a is non-null only when the walk broke early; x holds a reference at every exit.
    if (a)
        a->Release();
    x->Release();
}

void LoadEnvironment(IModel *environment)
{
    if (!environment)
        return;
    EnvironmentLoader loader;
    loader.Run(environment);
}

// ---- Cells ----------------------------------------------------------------------------------------

namespace {
template <class T, uint32_t N>
const void *AddressIn(std_vector<T, N> &array, uintptr_t index)
{
    // An index past the end gives nullptr.
    return index < array.GetCount() ? &array[static_cast<uint32_t>(index)] : nullptr;
}
} // namespace

void ResolveCellReferences(ENVIRONMENT_CELL &cell)
{
    // Swaps each entry's index for the address of its record in the array its list names; an index
    // out of range gives nullptr. The addresses stay valid only while those arrays are not
    // appended to, so this runs after all records exist.
    for (int list = 0; list < CELL_LIST_COUNT; ++list) {
        std_vector<CELL_ENTRY> &entries = cell.lists[list];
        for (uint32_t i = 0; i < entries.GetCount(); ++i) {
            uintptr_t index = entries[i].index;
            const void *address = nullptr;
            switch (list) {
            case CELL_WATER: address = AddressIn(g_vWaterRects, index); break;
            case CELL_ACID: address = AddressIn(g_vAcidRects, index); break;
            case CELL_LAVA: address = AddressIn(g_vLavaRects, index); break;
            case CELL_BOXES: address = AddressIn(g_vBoxes, index); break;
            case CELL_SOLIDS: address = AddressIn(g_vSolids, index); break;
            case CELL_CYLINDERS: address = AddressIn(g_vCylinders, index); break;
            case CELL_CONES: address = AddressIn(g_vCones, index); break;
            case CELL_SPHERES: address = AddressIn(g_vSpheres, index); break;
            case CELL_GROUND_GRIDS:
                // The ground grid array holds pointers, so the element is the grid itself.
                address = index < g_vGroundGrids.GetCount() ? g_vGroundGrids[static_cast<uint32_t>(index)] : nullptr;
                break;
            case CELL_EDGE_SEGMENTS: address = AddressIn(g_vEdgeSegments, index); break;
            }
            entries[i].element = address;
        }
    }
}

void FreeGridCell(ENVIRONMENT_CELL &cell)
{
    for (std_vector<CELL_ENTRY> &list : cell.lists)
        list.Free();
}

void FreeEnvironmentGrid()
{
    // Frees the level cell and every grid cell, leaving the record arrays.
    FreeGridCell(g_LevelCell);
    for (ENVIRONMENT_CELL &cell : g_EnvironmentCells)
        FreeGridCell(cell);
}

void ClearEnvironmentArrays()
{
    // The cells keep addresses into these arrays until FreeEnvironmentGrid empties them.
    g_vBoxes.Clear();
    g_vSolids.Clear();
    g_vCylinders.Clear();
    g_vCones.Clear();
    g_vSpheres.Clear();
    g_vGroundGrids.SetSize(0);
    g_vEdgeSegments.Clear();
    g_vWaterRects.Clear();
    g_vAcidRects.Clear();
    g_vLavaRects.Clear();
    ClearLiquidRegions();
    // Freeing the fields lets the next load accept a new "<regular>" grid.
    g_RegularGrid.fields.Free();
    g_dFieldWidth = g_dFieldDepth = 0;
}
