/*
 * Holds the shared state of an area that scatters points over the surfaces of other objects:
 * associated child indices, parallel lists of include/exclude regions and flags, a density and
 * fade distances. It also writes that state to the object stream and reads it back, rejecting
 * counts the payload cannot hold. Distribute clears the redistribution flag and reads each
 * associated child's surface once into a Surface. It then walks a jittered grid over x and z from
 * -1 to 1, keeps the points the regions allow, and hands each one to every surface through the
 * hooks. The regions and include lists must stay the same length, so every add or remove touches
 * both.
 */
#include "WideArea.h"

#include "Helpers.h"

#include <KavroEngine/KavroGrids.h>

#include <cmath>
#include <cstdio>

namespace kavro {

bool ParentChildCount(ObjectCore &object, uint32_t &count)
{
    // The count is 0 without a parent; the return value tells that case apart from a parent that
    // has no children.
    ObjectCore *parent = object.GetParentCore();
    count = parent ? parent->GetModelListCount(ModelList::Children) : 0;
    return parent != nullptr;
}

void PruneAssociatedObjects(WideAreaData &data, ObjectCore &object)
{
    uint32_t children;
    // Without a parent the child count is unknown, so every entry is kept.
    if (!ParentChildCount(object, children))
        return;
    // Walking backwards lets RemoveAt shift only entries already visited. The cast turns negative
    // entries into huge values, so -1 becomes 4294967295 and is removed like any index at or past
    // the child count.
    for (uint32_t i = data.associated.GetCount(); i-- > 0;)
        if (static_cast<uint32_t>(data.associated[i]) >= children)
            data.associated.RemoveAt(i);
}

bool IsSurfaceCode(TYPECODE code)
{
    // These four codes are exactly the types ReadSurface reads vertices from.
    return code == TC_TRIANGLE || code == TC_QUAD || code == TC_POLYGON || code == TC_GRID;
}

IRegion *NewRegion(int32_t type, IWideAreaObject *owner)
{
    IRegion *region = nullptr;
    if (type == REGION_POLYGON)
        region = new CPolygonRegion(owner);
    else if (type == REGION_CIRCLE)
        region = new CCircleRegion(owner);
    // The AddRef gives the caller the reference that ReleaseRegion, or a failed read, later drops.
    if (region)
        region->AddRef();
    return region;
}

void ReleaseRegion(WideAreaData &data, uint32_t index)
{
    // The pointer is taken before the removal, and both parallel lists lose the same index before
    // the release.
    IRegion *region = data.regions[index];
    data.regions.RemoveAt(index);
    data.include.RemoveAt(index);
    region->Release();
}

void AddDefaultRegion(WideAreaData &data, IWideAreaObject *owner)
{
    // The square covers the whole placement range of Distribute, so a new object places points
    // everywhere.
    CPolygonRegion *square = new CPolygonRegion(owner);
    square->AddRef();
    std_vector<VERTEX2D, 2> &points = square->Points();
    points.SetSize(4);
    points[0] = {-1.0, -1.0};
    points[1] = {1.0, -1.0};
    points[2] = {1.0, 1.0};
    points[3] = {-1.0, 1.0};
    data.regions.Append(square);
    data.include.Append(1);
}

// ---- Object stream ----------------------------------------------------------------------------------

void WriteAssociatedObjects(WideAreaData &data, ObjectCore &object, PayloadWriter &writer)
{
    // Pruning first makes the written count and entries name only existing children.
    PruneAssociatedObjects(data, object);
    writer.PutUInt32(data.associated.GetCount());
    for (int32_t entry : data.associated)
        writer.PutInt32(entry);
}

// A count is believed only when its records fit the payload; otherwise the list stays.
static bool CountFits(PayloadReader &payload, uint64_t count, uint64_t recordBytes)
{
    int64_t left = payload.Remaining();
    // A record size of 24 with a count of 3 needs 72 bytes left; a negative Remaining fails
    // outright.
    if (count < KV_SHRINK && left >= 0 && count * recordBytes <= static_cast<uint64_t>(left))
        return true;
    payload.WarnBeyondEnd();
    return false;
}

void ReadAssociatedObjects(WideAreaData &data, PayloadReader &payload)
{
    int64_t count = payload.GetInt64();
    // A negative or unfitting count leaves the current list untouched.
    if (count < 0 || !CountFits(payload, static_cast<uint64_t>(count), 8))
        return;
    data.associated.SetSize(static_cast<uint32_t>(count));
    for (int32_t &entry : data.associated)
        entry = payload.GetInt32();
}

void WriteRegions(const WideAreaData &data, PayloadWriter &writer)
{
    writer.PutUInt32(data.regions.GetCount());
    for (uint32_t i = 0; i < data.regions.GetCount(); ++i) {
        IRegion *region = data.regions[i];
        int32_t type = -1;
        // Each record is the type, then a polygon's point count and x,z pairs or a circle's centre
        // x,z and radius, then the include flag; any type other than polygon is written as a
        // circle.
        region->GetRegionType(&type);
        writer.PutUInt32(static_cast<uint32_t>(type));
        if (type == REGION_POLYGON) {
            // The cast goes through the interface type before the class, following the type the
            // region reported.
            std_vector<VERTEX2D, 2> &points = static_cast<CPolygonRegion *>(static_cast<IPolygonRegion *>(region))->Points();
            writer.PutUInt32(points.GetCount());
            for (const VERTEX2D &p : points) {
                writer.PutDouble(p.x);
                writer.PutDouble(p.z);
            }
        } else {
            CCircleRegion *circle = static_cast<CCircleRegion *>(static_cast<ICircleRegion *>(region));
            writer.PutDouble(circle->Centre().x);
            writer.PutDouble(circle->Centre().z);
            writer.PutDouble(circle->Radius());
        }
        writer.PutUInt32(data.include[i]);
    }
}

static void WarnRegions(IStrings *messages, ObjectCore &object, const char *what)
{
    // Without a message list the drop is silent.
    if (!messages)
        return;
    char name[KAVRO_MESSAGE_CHARS];
    object.GetNameNarrow(name, sizeof(name));
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text), "Section \"SN_WIDEAREAOBJECT_REGIONS\" of object \"%s\": %s; the regions after it are dropped.",
             name, what);
    AddWarning(messages, text);
}

void ReadDensity(WideAreaData &data, PayloadReader &payload, IStrings *messages, ObjectCore &object)
{
    // The value is read signed and cast, so -1 becomes 4294967295, fails the check and keeps the
    // old density.
    const DWORD density = static_cast<DWORD>(payload.GetInt32());
    if (density <= kMaxDensity) {
        data.density = density;
        return;
    }
    if (!messages)
        return;
    char name[KAVRO_MESSAGE_CHARS];
    object.GetNameNarrow(name, sizeof(name));
    char text[KAVRO_MESSAGE_CHARS];
    snprintf(text, sizeof(text),
             "Section \"SN_WIDEAREAOBJECT_DENSITY\" of object \"%s\": the density %lu is above the largest, %lu; "
             "the density stays %lu.",
             name, static_cast<unsigned long>(density), static_cast<unsigned long>(kMaxDensity),
             static_cast<unsigned long>(data.density));
    AddWarning(messages, text);
}

void ReadRegions(WideAreaData &data, PayloadReader &payload, IWideAreaObject *owner, IStrings *messages,
                 ObjectCore &object)
{
    int64_t count = payload.GetInt64();
    // The smallest entry is a polygon without points: type, point count, include flag. A count
    // the payload cannot hold leaves the regions as they are.
    if (count < 0 || !CountFits(payload, static_cast<uint64_t>(count), 24))
        return;
    // Old regions are released only after the count passed, so a rejected count keeps them; any
    // later failure leaves just the regions read so far.
    while (data.regions.GetCount())
        ReleaseRegion(data, 0);
    for (int64_t i = 0; i < count; ++i) {
        int64_t type = payload.GetInt64();
        IRegion *region = NewRegion(static_cast<int32_t>(type), owner);
        // The second test catches a type whose low 32 bits name a known type but whose full 64-bit
        // value does not; the region already made is released.
        if (!region || type != static_cast<int32_t>(type)) {
            if (region)
                region->Release();
            WarnRegions(messages, object, "a region of an unknown type");
            return;
        }
        if (type == REGION_POLYGON) {
            int64_t points = payload.GetInt64();
            // Each point takes two doubles, 16 bytes. CountFits has already warned, so the new
            // region is released without a further message.
            if (points < 0 || !CountFits(payload, static_cast<uint64_t>(points), 16)) {
                region->Release();
                return;
            }
            std_vector<VERTEX2D, 2> &list = static_cast<CPolygonRegion *>(static_cast<IPolygonRegion *>(region))->Points();
            list.SetSize(static_cast<uint32_t>(points));
            for (VERTEX2D &p : list) {
                p.x = payload.GetDouble();
                p.z = payload.GetDouble();
            }
        } else {
            VERTEX2D centre;
            centre.x = payload.GetDouble();
            centre.z = payload.GetDouble();
            double radius = payload.GetDouble();
            static_cast<CCircleRegion *>(static_cast<ICircleRegion *>(region))->Assign(centre, radius);
        }
        data.regions.Append(region);
        // Appending the region and its flag together keeps the lists parallel; the flag is stored
        // without a range check.
        data.include.Append(static_cast<DWORD>(payload.GetInt32()));
    }
}

// ---- Drawing data -----------------------------------------------------------------------------------

void ComputeEffectiveDistances(WideAreaData &data, ObjectCore &object)
{
    // The stored distances are the starting point, so solid distances come out unchanged.
    data.effectiveFullAlpha = data.fullAlpha;
    data.effectiveZeroAlpha = data.zeroAlpha;
    if (data.solidDistances)
        return;
    CKavroEngineFactory *factory = object.GetFactoryObject();
    // Without a factory the divisor is 1; with a setting of 2, a stored 0.1 becomes 0.05.
    uint32_t divisor = factory ? static_cast<uint32_t>(factory->StoredSetting(SETTING_DISTANCERENDERMODEL)) : 1;
    // A setting of 32 or more stores 0: such distances are used undivided.
    if (divisor == 0)
        return;
    data.effectiveFullAlpha /= divisor;
    data.effectiveZeroAlpha /= divisor;
}

// ---- Placement --------------------------------------------------------------------------------------

namespace {

// The surface of one associated child, read once per placement: the stored positions of its
// vertices (triangle, quad, polygon) or of its lattice (grid).
struct Surface
{
    TYPECODE type = 0;
    std_vector<VERTEX3D, 2> points;
    // The lattice counts points, one more than the grid's cells each way.
    uint32_t width = 0;     // grid lattice
    uint32_t height = 0;
    // The cell of the last grid hit, where the next search begins; it lives for one Distribute
    // call.
    int32_t column = 0;     // grid search cursor
    int32_t row = 0;

    // Row-major: point (c, r) sits at r * width + c.
    const VERTEX3D &L(uint32_t c, uint32_t r) const { return points[r * width + c]; }
};

template <class I, class P>
bool ReadCorner(I *face, DWORD index, VERTEX3D &out)
{
    P *property = nullptr;
    // Any failure, including a null property, reports no corner.
    if (FAILED(face->GetVertex(index, &property)) || !property)
        return false;
    double x = 0, y = 0, z = 0;
    property->GetX(&x);
    property->GetY(&y);
    property->GetZ(&z);
    out = VERTEX3D(x, y, z);
    return true;
}

template <class I>
void ReadFace(IKavroEngineObject *object, const IID &iid, uint32_t count, Surface &surface)
{
    I *face = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&face))) || !face)
        return;
    // Reading stops at the first unreadable corner, so a face may hold fewer points;
    // PlaceOnSurface then skips triangles and quads whose count is not exact.
    for (uint32_t i = 0; i < count; ++i) {
        VERTEX3D v;
        if (!ReadCorner<I, IVERTEX3DCTProperty>(face, i, v))
            break;
        surface.points.Append(v);
    }
    face->Release();
}

void ReadSurface(ObjectCore &child, Surface &surface)
{
    // The type is set even when the interface query fails, leaving the points empty.
    surface.type = child.GetTypeCodeValue();
    IKavroEngineObject *object = child.GetObjectInterface();
    switch (surface.type) {
    case TC_TRIANGLE: ReadFace<ITriangle>(object, IID_ITriangle, 3, surface); break;
    case TC_QUAD: ReadFace<IQuad>(object, IID_IQuad, 4, surface); break;
    case TC_POLYGON: {
        IPolygon *polygon = nullptr;
        if (FAILED(object->QueryInterface(IID_IPolygon, reinterpret_cast<void **>(&polygon))) || !polygon)
            return;
        IDWORDProperty *countProperty = nullptr;
        DWORD n = 0;
        // An unreadable count leaves n at 0, so the polygon gets no points.
        if (SUCCEEDED(polygon->GetVertexCount(&countProperty)) && countProperty)
            countProperty->GetValue(&n);
        polygon->Release();
        ReadFace<IPolygon>(object, IID_IPolygon, n, surface);
        break;
    }
    case TC_GRID: {
        IGrid *grid = nullptr;
        if (FAILED(object->QueryInterface(IID_IGrid, reinterpret_cast<void **>(&grid))) || !grid)
            return;
        DWORD cols = 0, rows = 0;
        grid->GetDimensions(&cols, &rows);
        // A 4 x 3 cell grid gives a 5 x 4 lattice of 20 points.
        surface.width = cols + 1;
        surface.height = rows + 1;
        surface.points.SetSize(surface.width * surface.height);
        for (uint32_t r = 0; r < surface.height; ++r)
            for (uint32_t c = 0; c < surface.width; ++c) {
                IVERTEX3DProperty *p = nullptr;
                VERTEX3D v(0, 0, 0);
                // An unreadable vertex stays at the origin.
                if (SUCCEEDED(grid->GetVertex(c, r, &p)) && p)
                    p->GetValue(&v);
                surface.points[r * surface.width + c] = v;
            }
        grid->Release();
        break;
    }
    default: break;
    }
}

bool PlaceOnField(WideAreaHooks &hooks, const Surface &s, const VERTEX2D &q, int64_t c, int64_t r, uint32_t column,
                  uint32_t row)
{
    // The signed indices let neighbour steps of -1 fall outside the lattice instead of wrapping.
    if (c < 0 || r < 0 || c + 1 >= s.width || r + 1 >= s.height)
        return false;
    uint32_t uc = static_cast<uint32_t>(c), ur = static_cast<uint32_t>(r);
    // A cell splits along its diagonal into (c,r),(c+1,r),(c,r+1) and (c+1,r),(c,r+1),(c+1,r+1);
    // the second is tried only if the first does not take the point.
    return PlaceOnTriangle(hooks, q, s.L(uc, ur), s.L(uc + 1, ur), s.L(uc, ur + 1), column, row) ||
           PlaceOnTriangle(hooks, q, s.L(uc + 1, ur), s.L(uc, ur + 1), s.L(uc + 1, ur + 1), column, row);
}

void PlaceOnGrid(WideAreaHooks &hooks, Surface &s, const VERTEX2D &q, uint32_t column, uint32_t row)
{
    // The search runs from the cursor cell to its eight neighbours, then scans every cell. A full
    // miss places nothing and leaves the cursor unchanged.
    if (PlaceOnField(hooks, s, q, s.column, s.row, column, row))
        return;
    static const int kSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const auto &step : kSteps) {
        int64_t c = int64_t(s.column) + step[0], r = int64_t(s.row) + step[1];
        if (PlaceOnField(hooks, s, q, c, r, column, row)) {
            s.column = static_cast<int32_t>(c);
            s.row = static_cast<int32_t>(r);
            return;
        }
    }
    for (uint32_t r = 0; r + 1 < s.height; ++r)
        for (uint32_t c = 0; c + 1 < s.width; ++c)
            if (PlaceOnField(hooks, s, q, c, r, column, row)) {
                s.column = static_cast<int32_t>(c);
                s.row = static_cast<int32_t>(r);
                return;
            }
}

void PlaceOnSurface(WideAreaHooks &hooks, Surface &s, const VERTEX2D &q, uint32_t column, uint32_t row)
{
    const std_vector<VERTEX3D, 2> &v = s.points;
    switch (s.type) {
    case TC_TRIANGLE:
        if (v.GetCount() == 3)
            PlaceOnTriangle(hooks, q, v[0], v[1], v[2], column, row);
        break;
    case TC_QUAD:
        // The quad splits into corners 0,1,3 and 1,3,2.
        if (v.GetCount() == 4 && !PlaceOnTriangle(hooks, q, v[0], v[1], v[3], column, row))
            PlaceOnTriangle(hooks, q, v[1], v[3], v[2], column, row);
        break;
    case TC_POLYGON: {
        uint32_t n = v.GetCount();
        if (n < 3)
            break;
        // Triangles strip inwards from both ends, pairing vertex j with n-1-j. For n = 5 this
        // gives (0,4,1) and (4,1,3), then the odd middle (1,2,3); for n = 3 only the middle
        // triangle (0,1,2).
        uint32_t h = n / 2;
        for (uint32_t j = 0; j + 2 <= h; ++j) {
            if (PlaceOnTriangle(hooks, q, v[j], v[n - 1 - j], v[j + 1], column, row) ||
                PlaceOnTriangle(hooks, q, v[n - 1 - j], v[j + 1], v[n - 2 - j], column, row))
                return;
        }
        if (n & 1)
            PlaceOnTriangle(hooks, q, v[h - 1], v[h], v[h + 1], column, row);
        break;
    }
    case TC_GRID: PlaceOnGrid(hooks, s, q, column, row); break;
    default: break;
    }
}

// Whether the regions keep the point: at least one include region holds it and no exclude
// region does (the first exclude region that holds it ends the tests).
bool RegionsKeep(const WideAreaData &data, const VERTEX2D &point)
{
    bool included = false;
    for (uint32_t i = 0; i < data.regions.GetCount(); ++i) {
        IRegion *region = data.regions[i];
        int32_t type = -1;
        region->GetRegionType(&type);
        bool holds = false;
        if (type == REGION_POLYGON)
            holds = static_cast<CPolygonRegion *>(static_cast<IPolygonRegion *>(region))->Holds(point);
        else if (type == REGION_CIRCLE)
            holds = static_cast<CCircleRegion *>(static_cast<ICircleRegion *>(region))->Holds(point);
        if (!holds)
            continue;
        // Flags other than 0 or 1 neither exclude nor include. With no regions at all the point is
        // dropped.
        if (data.include[i] == 0)
            return false;
        if (data.include[i] == 1)
            included = true;
    }
    return included;
}

} // namespace

void Distribute(WideAreaData &data, ObjectCore &object, WideAreaHooks &hooks)
{
    // The flag is cleared first, so every early return still counts as a finished placement.
    data.redistribute = 0;
    uint32_t children = 0;
    ParentChildCount(object, children);
    bool usable = false;
    // The cast makes negative entries unusable; without a parent, children stays 0 and nothing is
    // usable.
    for (int32_t entry : data.associated)
        usable = usable || static_cast<uint32_t>(entry) < children;
    if (!usable)
        return;

    // A density of 10000 gives 100 x 100 cells, and 99 gives 9 x 9. The hooks are told even a size
    // of 0 before the return.
    const uint32_t n = static_cast<uint32_t>(std::sqrt(static_cast<double>(data.density)));
    hooks.SetGridSize(n);
    if (n == 0)
        return;

    // One surface per associated entry; entries that name no child stay empty.
    smart_vector<Surface> surfaces(data.associated.GetCount());
    ObjectCore *parent = object.GetParentCore();
    for (uint32_t k = 0; k < data.associated.GetCount(); ++k) {
        uint32_t index = static_cast<uint32_t>(data.associated[k]);
        // An index below children implies children is above 0, which ParentChildCount gives only
        // with a parent, so parent is not null here.
        if (index < children)
            if (ObjectCore *child = parent->GetModelListItem(ModelList::Children, index))
                ReadSurface(*child, *surfaces[k]);
    }

    // With n = 4, step is 0.5 and the centres come out at -0.75, -0.25, 0.25, 0.75, since each
    // starts at -1 - half and advances before use.
    const double step = 2.0 / n;
    const double half = step / 2.0;
    double zc = (-1.0 - half);
    for (uint32_t row = 0; row < n; ++row) {
        zc += step;
        double xc = (-1.0 - half);
        for (uint32_t column = 0; column < n; ++column) {
            xc += step;
            double a = RandomUnit(), b = RandomUnit(), c = RandomUnit(), d = RandomUnit();
            // The difference of two draws, scaled by half a cell, jitters the point around the
            // cell centre.
            VERTEX2D point = {xc + (a - b) * half, zc + (c - d) * half};
            if (!RegionsKeep(data, point))
                continue;
            // Each surface gets the point with the same column and row, so overlapping surfaces
            // each place it.
            for (uint32_t k = 0; k < surfaces.GetCount(); ++k)
                PlaceOnSurface(hooks, *surfaces[k], point, column, row);
        }
    }
}

} // namespace kavro
