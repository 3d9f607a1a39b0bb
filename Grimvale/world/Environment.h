// The collision world of a level: element records in level-wide arrays, the 27 grid cells over
// the world cube and the level-wide cell that refer to them, the main ground grid, the map end
// and the liquid rectangles.
#pragma once

#include "Collision.h"

#include <KavroEngine/KavroModel.h>
#include <Vector.h>

#include <cstdint>

// World bounding box: minimum x, y, z, maximum x, y, z.
struct BOUNDS3D
{
    double minX, minY, minZ, maxX, maxY, maxZ;
};

struct ENV_BOX
{
    VERTEX3D centre;
    VERTEX3D corners[8];    // the footprint is corners 0, 1, 5, 4
    double angle;           // degrees
    BOUNDS3D bounds;
};

struct SOLID_BODY
{
    COLLISION_TRIANGLE triangles[12];
    VERTEX3D centre;
    VERTEX3D corners[8];
    BOUNDS3D bounds;
};

struct ENV_CYLINDER
{
    double x, y, z;
    double radius;
    double innerRadius;     // the map end's only
    double bottom;
    double top;
};
typedef ENV_CYLINDER MAP_END;

struct ENV_CONE
{
    double x, y, z;
    double bottomRadius;
    double topRadius;
    double bottom;
    double top;
    double height;
};

struct ENV_SPHERE
{
    double x, y, z;
    double radius;
};

// One field of a ground grid: two triangles and the diagonal between them as
// z = slope x + offset (the main ground grid's only).
struct GROUND_FIELD
{
    COLLISION_PLANE first;
    COLLISION_PLANE second;
    double slope;
    double offset;
};

// columns x rows fields, row by row.
struct GROUND_GRID
{
    std_vector2d<GROUND_FIELD> fields;
    BOUNDS3D bounds;

    uint32_t Columns() const { return fields.GetWidth(); }
    uint32_t Rows() const { return fields.GetHeight(); }
};

struct EDGE_SEGMENT
{
    VERTEX3D a;
    VERTEX3D b;
    COLLISION_PLANE plane;  // of the ground triangle it borders
};

// A liquid's surface for the simulation.
struct LIQUID_RECT
{
    double minX, minZ, maxX, maxZ;
    double y;
};

enum : int32_t {
    LIQUID_WATER = 1,
    LIQUID_ACID = 2,
    LIQUID_LAVA = 3,
};

// An entry of a cell list: the element's index while the level loads, its address afterwards
// (ResolveCellReferences).
union CELL_ENTRY
{
    uintptr_t index;
    const void *element;
};

// The order of a cell's ten lists.
enum : int {
    CELL_WATER = 0,
    CELL_ACID,
    CELL_LAVA,
    CELL_BOXES,
    CELL_SOLIDS,
    CELL_CYLINDERS,
    CELL_CONES,
    CELL_SPHERES,
    CELL_GROUND_GRIDS,
    CELL_EDGE_SEGMENTS,
    CELL_LIST_COUNT,
};

struct ENVIRONMENT_CELL
{
    std_vector<CELL_ENTRY> lists[CELL_LIST_COUNT];

    template <class T>
    const T &Element(int list, uint32_t i) const { return *static_cast<const T *>(lists[list][i].element); }
    uint32_t Count(int list) const { return lists[list].GetCount(); }
};

constexpr int GRID_CELL_COUNT = 27;

extern std_vector<ENV_BOX> g_vBoxes;
extern std_vector<SOLID_BODY> g_vSolids;
extern std_vector<ENV_CYLINDER> g_vCylinders;
extern std_vector<ENV_CONE> g_vCones;
extern std_vector<ENV_SPHERE> g_vSpheres;
extern smart_vector<GROUND_GRID> g_vGroundGrids;
extern std_vector<EDGE_SEGMENT> g_vEdgeSegments;
extern std_vector<LIQUID_RECT> g_vWaterRects;
extern std_vector<LIQUID_RECT> g_vAcidRects;
extern std_vector<LIQUID_RECT> g_vLavaRects;

extern ENVIRONMENT_CELL g_EnvironmentCells[GRID_CELL_COUNT];
extern ENVIRONMENT_CELL g_LevelCell;
extern ENVIRONMENT_CELL *g_pLevelCell;     // &g_LevelCell once an environment has loaded

extern GROUND_GRID g_RegularGrid;          // the main ground grid
extern double g_dFieldWidth;
extern double g_dFieldDepth;
extern MAP_END g_MapEnd;
extern int g_bMapEndFound;

void LoadEnvironment(IModel *environment);
// Enters an element (by its index) into the one grid cell that holds every test point, else into
// the level-wide cell.
void EnterIntoCell(int list, uint32_t index, const VERTEX3D *points, int count);
void EnterIntoCell(int list, uint32_t index, const BOUNDS3D &bounds);
void ResolveCellReferences(ENVIRONMENT_CELL &cell);
void FreeGridCell(ENVIRONMENT_CELL &cell);
void FreeEnvironmentGrid();
// Empties the element arrays and the main ground grid (before a level loads).
void ClearEnvironmentArrays();
// Field (c, r) of a ground grid from its four lattice points in world coordinates: two triangles
// split along v00-v11 (split) or v01-v10, and that diagonal as z = slope x + offset through the
// nominal lattice positions of a grid of width x depth fields starting at (-1, -1).
void SetupGroundField(GROUND_FIELD &field, const VERTEX3D &v00, const VERTEX3D &v10, const VERTEX3D &v01,
                      const VERTEX3D &v11, bool split, uint32_t c, uint32_t r, double width, double depth);
// The world translation T and uniform scale S of a model: a point p is at p S + T.
void GetWorldTransform(IModel *model, VECTOR3D &translation, double &scale);

// ---- Liquids -----------------------------------------------------------------------------------

// Ripple textures, texture animation and the bubbling effect of every liquid quad.
void UpdateLiquids(IModel *environment);

// Input of GenerateRippleFrames.
struct RIPPLE_PARAMS
{
    uint32_t width, height;
    uint32_t bitsPerPixel;      // 24 or 32
    const uint8_t *source;
    uint32_t sourceSize;
    uint8_t *work;
    uint32_t workSize;
    uint32_t frameCount;        // 100
    uint32_t ringWidth;         // 5
    uint32_t dropCount;         // 64
};
typedef void (*RIPPLE_FRAME_CALLBACK)(void *userData, const RIPPLE_PARAMS &params, uint32_t frame);
// 1 when the frames were made, 0 when the sizes do not fit.
int GenerateRippleFrames(const RIPPLE_PARAMS &params, RIPPLE_FRAME_CALLBACK callback, void *userData);
