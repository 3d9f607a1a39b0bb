// Splits a compiled environment into spatial cells: every plain primitive that lies wholly inside
// one cell of an n x n x n grid over the world cube moves into a child model made for that cell,
// placed at the cell's centre and scaled by 1 / n, so that the model's centre and scales describe
// the cell's box for the engine's visibility tests.
#include "App.h"

#include <Common.h>
#include <Liquids.h>
#include <ModelUtil.h>

#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSolids.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct OPTIMIZE_CELL
{
    double x, y, z;
    IModel *model;      // no own reference: the environment owns it
};

template <class I>
IVERTEX3DProperty *CentreAs(IRenderObject *object, const GUID &iid)
{
    IVERTEX3DProperty *centre = nullptr;
    if (I *o = QueryBorrowed<I>(object, iid))
        o->GetCentre(&centre);
    return centre;
}

// The centre property of the classes whose own frame has one, or NULL.
IVERTEX3DProperty *CentreProperty(IRenderObject *object, TYPECODE code)
{
    if (IsCylindricSolid(code))
        return CentreAs<ICylindricSolid>(object, IID_ICylindricSolid);
    switch (code) {
    case TC_BOX: return CentreAs<IBox>(object, IID_IBox);
    case TC_TORUS: return CentreAs<ITorus>(object, IID_ITorus);
    case TC_SPIRAL: return CentreAs<ISpiral>(object, IID_ISpiral);
    case TC_CIRCLE: return CentreAs<ICircle>(object, IID_ICircle);
    case TC_SPHERE: return CentreAs<ISphere>(object, IID_ISphere);
    case TC_LATHE: return CentreAs<ILathe>(object, IID_ILathe);
    case TC_MESH: return CentreAs<IMesh>(object, IID_IMesh);
    default: return nullptr;
    }
}

template <class I>
HRESULT AddVerticesAs(IRenderObject *object, const GUID &iid, IVertexBuffer *buffer)
{
    I *o = QueryBorrowed<I>(object, iid);
    return o ? o->AddToVertexBuffer(VERTEXBUFFER_VERTICES, buffer, TRUE) : E_NOINTERFACE;
}

// Empties the buffer and adds the object's points.
HRESULT AddVertices(IRenderObject *object, TYPECODE code, IVertexBuffer *buffer)
{
    if (IsCylindricSolid(code))
        return AddVerticesAs<ICylindricSolid>(object, IID_ICylindricSolid, buffer);
    switch (code) {
    case TC_VERTEX: return AddVerticesAs<IVertex>(object, IID_IVertex, buffer);
    case TC_LINE: return AddVerticesAs<ILine>(object, IID_ILine, buffer);
    case TC_POLYLINE: return AddVerticesAs<IPolyline>(object, IID_IPolyline, buffer);
    case TC_TRIANGLE: return AddVerticesAs<ITriangle>(object, IID_ITriangle, buffer);
    case TC_QUAD: return AddVerticesAs<IQuad>(object, IID_IQuad, buffer);
    case TC_POLYGON: return AddVerticesAs<IPolygon>(object, IID_IPolygon, buffer);
    case TC_CIRCLE: return AddVerticesAs<ICircle>(object, IID_ICircle, buffer);
    case TC_BOX: return AddVerticesAs<IBox>(object, IID_IBox, buffer);
    case TC_HEXAHEDRON: return AddVerticesAs<IHexahedron>(object, IID_IHexahedron, buffer);
    case TC_SPHERE: return AddVerticesAs<ISphere>(object, IID_ISphere, buffer);
    case TC_TORUS: return AddVerticesAs<ITorus>(object, IID_ITorus, buffer);
    case TC_SPIRAL: return AddVerticesAs<ISpiral>(object, IID_ISpiral, buffer);
    case TC_GRID: return AddVerticesAs<IGrid>(object, IID_IGrid, buffer);
    case TC_PIPELINE: return AddVerticesAs<IPipeline>(object, IID_IPipeline, buffer);
    case TC_LATHE: return AddVerticesAs<ILathe>(object, IID_ILathe, buffer);
    case TC_MESH: return AddVerticesAs<IMesh>(object, IID_IMesh, buffer);
    default: buffer->Clear(); return E_NOINTERFACE;
    }
}

// The object's bounding cube: its centre and edge length.
void GetBoundingCube(IRenderObject *object, TYPECODE code, IVertexBuffer *buffer, VERTEX3D &centre, double &extent)
{
    VERTEX3D lo(1, 1, 1), hi(-1, -1, -1);
    UINT count = 0;
    if (SUCCEEDED(AddVertices(object, code, buffer)) && SUCCEEDED(buffer->GetCount(&count)))
        for (UINT k = 0; k < count; ++k) {
            VERTEX3D v;
            if (FAILED(buffer->GetVertex(k, &v, VERTEXFORMAT_VERTEX3D)))
                continue;
            lo = VERTEX3D(std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z));
            hi = VERTEX3D(std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z));
        }
    centre = VERTEX3D((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    extent = std::fmax(hi.x - lo.x, std::fmax(hi.y - lo.y, hi.z - lo.z));
    if (IVERTEX3DProperty *own = CentreProperty(object, code))
        centre = get_vertex3d(own);
    if (code == TC_LATHE)
        if (auto *lathe = QueryBorrowed<ILathe>(object, IID_ILathe)) {
            IVECTOR3DProperty *scale = nullptr;
            lathe->GetScale(&scale);
            VECTOR3D s = scale ? get_vector3d(scale) : VECTOR3D(1, 1, 1);
            extent *= std::fmax(s.x, std::fmax(s.y, s.z));
        }
}

// The cell index on one axis: values at or above n - 1, and below 0, give n - 1.
unsigned CellIndex(double c, unsigned n)
{
    const double t = (c + 1) * n * 0.5;
    if (!(t >= 0) || t >= static_cast<double>(n - 1))
        return n - 1;
    return static_cast<unsigned>(t);
}

// Every packed resource index the object holds (its vertex shader, and per face its texture and
// fragment shader).
std::vector<IINTProperty *> PackedIndices(IRenderObject *object, TYPECODE code)
{
    std::vector<IINTProperty *> out;
    auto add = [&out](IINTProperty *p) {
        if (p)
            out.push_back(p);
    };
    auto fragment = [&](DWORD face, DWORD row) {
        IINTProperty *p = nullptr;
        if (SUCCEEDED(GetFragmentShader(object, face, row, &p)))
            add(p);
    };
    IINTProperty *p = nullptr;
    if (SUCCEEDED(GetVertexShader(object, &p)))
        add(p);
    // Objects of several faces.
    auto faces = [&](auto *o, DWORD count) {
        for (DWORD f = 0; o && f < count; ++f) {
            IINTProperty *texture = nullptr;
            if (SUCCEEDED(o->GetTexture(f, &texture)))
                add(texture);
            fragment(f, 0);
        }
    };
    // Objects of one face.
    auto single = [&](auto *o) {
        if (!o)
            return;
        IINTProperty *texture = nullptr;
        if (SUCCEEDED(o->GetTexture(&texture)))
            add(texture);
        fragment(0, 0);
    };
    if (IsCylindricSolid(code))
        faces(QueryBorrowed<ICylindricSolid>(object, IID_ICylindricSolid), 4);
    else if (code == TC_BOX)
        faces(QueryBorrowed<IBox>(object, IID_IBox), 6);
    else if (code == TC_HEXAHEDRON)
        faces(QueryBorrowed<IHexahedron>(object, IID_IHexahedron), 6);
    else if (code == TC_TRIANGLE)
        single(QueryBorrowed<ITriangle>(object, IID_ITriangle));
    else if (code == TC_QUAD)
        single(QueryBorrowed<IQuad>(object, IID_IQuad));
    else if (code == TC_POLYGON)
        single(QueryBorrowed<IPolygon>(object, IID_IPolygon));
    else if (code == TC_CIRCLE)
        single(QueryBorrowed<ICircle>(object, IID_ICircle));
    else if (code == TC_TORUS)
        single(QueryBorrowed<ITorus>(object, IID_ITorus));
    else if (code == TC_SPIRAL)
        single(QueryBorrowed<ISpiral>(object, IID_ISpiral));
    else if (code == TC_SPHERE)
        single(QueryBorrowed<ISphere>(object, IID_ISphere));
    else if (code == TC_LATHE)
        single(QueryBorrowed<ILathe>(object, IID_ILathe));
    else if (code == TC_PIPELINE)
        single(QueryBorrowed<IPipeline>(object, IID_IPipeline));
    else if (code == TC_MESH)
        single(QueryBorrowed<IMesh>(object, IID_IMesh));
    else if (code == TC_GRID) {
        if (auto *grid = QueryBorrowed<IGrid>(object, IID_IGrid)) {
            IBOOLProperty *separate = nullptr;
            grid->GetState(GRIDSTATE_SEPARATED_FIELDS, &separate);
            DWORD columns = 0, rows = 0;
            grid->GetDimensions(&columns, &rows);
            if (separate && get_bool(separate)) {
                for (DWORD r = 0; r < rows; ++r)
                    for (DWORD c = 0; c < columns; ++c) {
                        IINTProperty *texture = nullptr;
                        if (SUCCEEDED(grid->GetTexture(c, r, &texture)))
                            add(texture);
                        fragment(c, r);
                    }
            } else {
                IINTProperty *texture = nullptr;
                if (SUCCEEDED(grid->GetTexture(GRID_WHOLE, 0, &texture)))
                    add(texture);
                fragment(GRID_WHOLE, 0);
            }
        }
    }
    return out;
}

// A new cell model at index 0 of the environment, named and placed for the cell.
IModel *CreateCellModel(IModel *environment, const OPTIMIZE_CELL &cell, unsigned n)
{
    IRenderObject *object = nullptr;
    if (FAILED(environment->AddChild(TC_MODEL, &object)) || !object)
        return nullptr;
    environment->MoveChild(object, 0);
    IModel *model = QueryBorrowed<IModel>(object, IID_IModel);
    if (model) {
        char name[256];
        snprintf(name, sizeof(name), "OptModel(%i) %f , %f , %f", static_cast<int>(n), cell.x, cell.y, cell.z);
        model->SetName(name, FALSE);
        IVERTEX3DProperty *centre = nullptr;
        model->GetCentre(&centre);
        const VERTEX3D c(cell.x, cell.y, cell.z);
        if (centre)
            set_vertex3d(centre, &c);
        IVECTOR3DProperty *scales = nullptr;
        model->GetScales(&scales);
        const VECTOR3D s(1.0 / n, 1.0 / n, 1.0 / n);
        if (scales)
            set_vector3d(scales, &s);
    }
    object->Release();
    return model;
}

// The cell that wholly holds the object, or -1.
int FittingCell(IRenderObject *object, TYPECODE code, IVertexBuffer *buffer, const std::vector<OPTIMIZE_CELL> &cells,
                unsigned n)
{
    const double half = 1.0 / n;
    VERTEX3D c;
    double extent = 0;
    GetBoundingCube(object, code, buffer, c, extent);
    const unsigned ix = CellIndex(c.x, n), iy = CellIndex(c.y, n), iz = CellIndex(c.z, n);
    const int index = static_cast<int>((iz * n + iy) * n + ix);
    const OPTIMIZE_CELL &cell = cells[static_cast<size_t>(index)];
    const double e = extent / 2;
    if (!(c.x - e >= cell.x - half && c.x + e <= cell.x + half && c.y - e >= cell.y - half &&
          c.y + e <= cell.y + half && c.z - e >= cell.z - half && c.z + e <= cell.z + half))
        return -1;
    return index;
}

// Whether the object may move at all: no models, no linked properties, no "%" in the name.
bool Movable(IRenderObject *object, TYPECODE &code)
{
    object->GetTypeCode(&code);
    BOOL linked = FALSE;
    object->HasLinkedProperties(&linked);
    char name[128] = "";
    object->GetName(name, sizeof(name), FALSE);
    return !(code == TC_MODEL || linked || strchr(name, '%'));
}

bool NameHolds(IRenderObject *object, const char *tag)
{
    char name[1024] = "";
    object->GetName(name, sizeof(name), FALSE);
    return strstr(name, tag) != nullptr;
}

// An acid or lava surface (the level loader's liquid tags, water first) and the outline polygon
// that follows it belong together: the loader takes the polygon as the next child of the
// surface's model.
bool IsPoolSurface(IRenderObject *object)
{
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    return code == TC_QUAD && !NameHolds(object, "<water>") && (NameHolds(object, "<acid>") || NameHolds(object, "<lava>"));
}

bool IsPoolOutline(IRenderObject *object)
{
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    return code == TC_POLYGON && NameHolds(object, "region>");
}

// The child at index, without a reference of its own (the environment keeps it), or NULL.
IRenderObject *ChildAt(IModel *model, int index)
{
    IRenderObject *child = nullptr;
    if (index < 0 || FAILED(model->GetChild(static_cast<UINT>(index), &child)) || !child)
        return nullptr;
    child->Release();
    return child;
}

// Copies the environment's child at index into the cell's model (at its front), expressed in the
// cell's frame, and removes it from the environment.
bool MoveIntoCell(IModel *environment, int index, IRenderObject *child, TYPECODE code, OPTIMIZE_CELL &cell, unsigned n)
{
    IRenderObject *copy = nullptr;
    if (FAILED(cell.model->AddChild(code, &copy)) || !copy)
        return false;
    cell.model->MoveChild(copy, 0);
    copy->CopyFrom(child);
    if (code == TC_QUAD)
        if (IQuad *surface = QueryBorrowed<IQuad>(copy, IID_IQuad))
            MoveLiquidSurface(child, surface, cell.x, cell.z, n);
    TranslateRenderObject(copy, 0, -cell.x);
    TranslateRenderObject(copy, 1, -cell.y);
    TranslateRenderObject(copy, 2, -cell.z);
    ScaleRenderObject(copy, n);
    // Resources are one model further up from the cell model.
    for (IINTProperty *packed : PackedIndices(copy, code)) {
        const int v = get_int(packed);
        if (v >= 0)
            set_int(packed, static_cast<int>(((static_cast<uint32_t>(v) >> 16) + 1) << 16 |
                                             (static_cast<uint32_t>(v) & 0xFFFF)));
    }
    copy->Release();
    environment->RemoveChild(static_cast<UINT>(index));
    return true;
}

} // namespace

unsigned OptimizeEnvironment(IModel *environment, unsigned n)
{
    IVertexBuffer *buffer = nullptr;
    if (!environment || n == 0 || !g_pFactory ||
        FAILED(g_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, VERTEXFORMAT_VERTEX3D, &buffer)) || !buffer)
        return 0;
    // Cell i spans -1 + 2i / n to -1 + 2(i + 1) / n; its centre is taken as -1 + (2i + 1) / n,
    // which is exactly 0 for the middle cell of an odd count.
    auto centre = [n](unsigned i) { return -1 + static_cast<double>(2 * i + 1) / n; };
    std::vector<OPTIMIZE_CELL> cells(static_cast<size_t>(n) * n * n);
    for (unsigned iz = 0; iz < n; ++iz)
        for (unsigned iy = 0; iy < n; ++iy)
            for (unsigned ix = 0; ix < n; ++ix)
                cells[(iz * n + iy) * n + ix] = OPTIMIZE_CELL{centre(ix), centre(iy), centre(iz), nullptr};
    unsigned moved = 0;
    int created = 0;
    int count = 0;
    environment->GetChildCount(&count);
    for (int i = count - 1; i >= created; --i) {
        IRenderObject *child = ChildAt(environment, i);
        TYPECODE code = 0;
        if (!child || !Movable(child, code))
            continue;
        // A pool's surface and its outline move together or stay together: the outline comes
        // first in this backward walk, and a surface whose outline stayed stays too.
        IRenderObject *surface = nullptr;
        TYPECODE surfaceCode = 0;
        if (IsPoolOutline(child) && i - 1 >= created) {
            IRenderObject *before = ChildAt(environment, i - 1);
            if (before && IsPoolSurface(before))
                surface = before;
        } else if (IsPoolSurface(child)) {
            IRenderObject *after = ChildAt(environment, i + 1);
            if (after && IsPoolOutline(after))
                continue;
        }
        const int index = FittingCell(child, code, buffer, cells, n);
        if (index < 0)
            continue;
        if (surface && (!Movable(surface, surfaceCode) || FittingCell(surface, surfaceCode, buffer, cells, n) != index)) {
            --i;    // the surface stays beside its outline
            continue;
        }
        OPTIMIZE_CELL &cell = cells[static_cast<size_t>(index)];
        if (!cell.model) {
            cell.model = CreateCellModel(environment, cell, n);
            if (!cell.model)
                continue;
            ++i;
            ++created;
        }
        if (!MoveIntoCell(environment, i, child, code, cell, n))
            continue;
        ++moved;
        if (surface) {
            --i;
            if (MoveIntoCell(environment, i, surface, surfaceCode, cell, n))
                ++moved;
        }
    }
    buffer->Release();
    return moved;
}
