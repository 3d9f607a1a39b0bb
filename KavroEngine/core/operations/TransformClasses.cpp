// Which values of each class the transforms touch.
//
// Centres of the bodies are mirrored, moved and scaled, and turned about the origin; fixed and
// listed vertices are also turned about the object's own centre when asked. Orientation values
// (normals, axis vectors, angles) are only mirrored; sizes (radii, diffusion, dimensions) only
// scaled.

#include "Transforms.h"

#include "Grass.h"
#include "LightMap.h"
#include "Lights.h"
#include "Liquid.h"

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroSolids.h>

namespace kavro {

namespace {

// The roles are bit flags. ROLE_TURNED turns a point about the object's own centre, while
// ROLE_TURNED_AT_ORIGIN turns a body's centre about the origin.
constexpr unsigned kVertex = ROLE_MIRRORED | ROLE_TRANSLATED | ROLE_SCALED | ROLE_TURNED;
constexpr unsigned kCentre = ROLE_MIRRORED | ROLE_TRANSLATED | ROLE_SCALED | ROLE_TURNED_AT_ORIGIN;
constexpr unsigned kFixedCentre = ROLE_MIRRORED | ROLE_TRANSLATED | ROLE_SCALED; // not turned
constexpr unsigned kOrientation = ROLE_MIRRORED;
constexpr unsigned kSize = ROLE_SCALED;
// Light sources: moved, scaled and turned about the origin, never mirrored.
constexpr unsigned kSource = ROLE_TRANSLATED | ROLE_SCALED | ROLE_TURNED_AT_ORIGIN;
// Ground-plane points of the wide-area objects: moved and scaled, not turned.
constexpr unsigned kGroundPoint = ROLE_TRANSLATED | ROLE_SCALED;

// The object's class interface; the caller's reference keeps the object alive.
template <class I>
I *As(IRenderObject *object, const IID &iid)
{
    // Release is called right after QueryInterface, so the pointer returned is borrowed. Callers
    // must not release it, and they get NULL when the interface is missing.
    I *typed = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&typed))) || !typed)
        return nullptr;
    typed->Release();
    return typed;
}

// Adds the properties an indexed accessor hands out, from index 0 until it refuses one.
template <class Get>
void EachIndexed(DWORD limit, Get get)
{
    // limit is only an upper bound; with 0xFFFFFFFF, the list ends at the first index the accessor
    // refuses.
    for (DWORD i = 0; i < limit; ++i)
        if (!get(i))
            return;
}

template <class P>
IProperty *Prop(P *property)
{
    // Each property interface is passed to TransformValues through its IProperty base.
    return static_cast<IProperty *>(property);
}

void ListVertex(IRenderObject *object, TransformValues &values)
{
    // A lone vertex is mirrored, moved and scaled, but never turned.
    IVertex *vertex = As<IVertex>(object, IID_IVertex);
    IVERTEX3DCProperty *p = nullptr;
    if (vertex && SUCCEEDED(vertex->GetVertex(&p)) && p)
        values.Point(Prop(p), kFixedCentre);
}

// Fixed or listed vertices handed out by index.
template <class I, class P>
void ListVertices(IRenderObject *object, const IID &iid, DWORD limit, TransformValues &values)
{
    I *typed = As<I>(object, iid);
    if (!typed)
        return;
    // The lambda returns false on the first failed or empty index, which ends the list.
    EachIndexed(limit, [&](DWORD i) {
        P *p = nullptr;
        if (FAILED(typed->GetVertex(i, &p)) || !p)
            return false;
        values.Point(Prop(p), kVertex);
        return true;
    });
}

// The fixed vertex counts are 2 for a line, 3 for a triangle, 4 for a quad and 8 for a hexahedron.
void ListLine(IRenderObject *o, TransformValues &v) { ListVertices<ILine, IVERTEX3DCProperty>(o, IID_ILine, 2, v); }
void ListPolyline(IRenderObject *o, TransformValues &v)
{
    // Polylines and polygons have open-ended counts, so the accessor's refusal ends them.
    ListVertices<IPolyline, IVERTEX3DCProperty>(o, IID_IPolyline, 0xFFFFFFFFu, v);
}
void ListTriangle(IRenderObject *o, TransformValues &v)
{
    ListVertices<ITriangle, IVERTEX3DCTProperty>(o, IID_ITriangle, 3, v);
}
void ListQuad(IRenderObject *o, TransformValues &v) { ListVertices<IQuad, IVERTEX3DCTProperty>(o, IID_IQuad, 4, v); }
void ListPolygon(IRenderObject *o, TransformValues &v)
{
    ListVertices<IPolygon, IVERTEX3DCTProperty>(o, IID_IPolygon, 0xFFFFFFFFu, v);
}
void ListHexahedron(IRenderObject *o, TransformValues &v)
{
    ListVertices<IHexahedron, IVERTEX3DProperty>(o, IID_IHexahedron, 8, v);
}

// A selector accessor of doubles (angles, radii): selectors 0 .. count - 1.
template <class I>
void ListScalars(I *typed, HRESULT (STDMETHODCALLTYPE I::*get)(DWORD, IDOUBLEProperty **), DWORD count,
                 unsigned roles, TransformValues &values)
{
    // A selector that fails is skipped while the later ones are still listed, unlike EachIndexed,
    // which stops at the first failure.
    for (DWORD i = 0; i < count; ++i) {
        IDOUBLEProperty *p = nullptr;
        if (SUCCEEDED((typed->*get)(i, &p)) && p)
            values.Scalar(p, roles);
    }
}

// p is read after the accessor's call has filled it.
template <class P>
void AddPoint(HRESULT hr, P *const &p, unsigned roles, TransformValues &values)
{
    // p is taken by reference because the order in which the caller's arguments are evaluated is
    // unspecified. Reading p inside this function guarantees the accessor call in hr has already
    // run.
    if (SUCCEEDED(hr) && p)
        values.Point(Prop(p), roles);
}

void AddScalar(HRESULT hr, IDOUBLEProperty *const &p, unsigned roles, TransformValues &values)
{
    if (SUCCEEDED(hr) && p)
        values.Scalar(p, roles);
}

void ListCircle(IRenderObject *object, TransformValues &values)
{
    // A circle lists its centre, normal, one angle, diffusion and radius selectors 0 and 1.
    ICircle *c = As<ICircle>(object, IID_ICircle);
    if (!c)
        return;
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *normal = nullptr;
    IDOUBLEProperty *angle = nullptr, *diffusion = nullptr;
    AddPoint(c->GetCentre(&centre), centre, kCentre, values);
    AddPoint(c->GetNormal(&normal), normal, kOrientation, values);
    AddScalar(c->GetAngle(0, &angle), angle, kOrientation, values);
    AddScalar(c->GetDiffusion(&diffusion), diffusion, kSize, values);
    ListScalars(c, &ICircle::GetRadius, 2, kSize, values);
}

// Box and cylindric solids: centre, two orientation vectors and their two angles, diffusion.
template <class I>
void ListFramedSolid(I *s, TransformValues &values)
{
    IVERTEX3DProperty *centre = nullptr;
    IDOUBLEProperty *diffusion = nullptr;
    AddPoint(s->GetCentre(&centre), centre, kCentre, values);
    // Both orientation vectors, selectors 0 and 1, are only mirrored.
    for (DWORD i = 0; i < 2; ++i) {
        IVECTOR3DProperty *vector = nullptr;
        AddPoint(s->GetVector(i, &vector), vector, kOrientation, values);
    }
    ListScalars(s, &I::GetAngle, 2, kOrientation, values);
    AddScalar(s->GetDiffusion(&diffusion), diffusion, kSize, values);
}

void ListBox(IRenderObject *object, TransformValues &values)
{
    IBox *box = As<IBox>(object, IID_IBox);
    if (!box)
        return;
    ListFramedSolid(box, values);
    IVECTOR3DProperty *dimensions = nullptr;
    // The dimensions are a vector property that is only scaled, never moved or mirrored.
    AddPoint(box->GetDimensions(&dimensions), dimensions, kSize, values);
}

void ListCylindricSolid(IRenderObject *object, TransformValues &values)
{
    ICylindricSolid *solid = As<ICylindricSolid>(object, IID_ICylindricSolid);
    if (!solid)
        return;
    ListFramedSolid(solid, values);
    IDOUBLEProperty *height = nullptr;
    AddScalar(solid->GetHeight(&height), height, kSize, values);
    // A cylindric solid adds its height and four radii, all only scaled.
    ListScalars(solid, &ICylindricSolid::GetRadius, 4, kSize, values);
}

void ListSphere(IRenderObject *object, TransformValues &values)
{
    ISphere *sphere = As<ISphere>(object, IID_ISphere);
    if (!sphere)
        return;
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *vector = nullptr;
    IDOUBLEProperty *angle = nullptr, *diffusion = nullptr;
    AddPoint(sphere->GetCentre(&centre), centre, kCentre, values);
    AddPoint(sphere->GetVector(&vector), vector, kOrientation, values);
    AddScalar(sphere->GetAngle(0, &angle), angle, kOrientation, values);
    AddScalar(sphere->GetDiffusion(&diffusion), diffusion, kSize, values);
    // A sphere has three radius selectors, against two for a circle and four for a ring.
    ListScalars(sphere, &ISphere::GetRadius, 3, kSize, values);
}

// Torus and spiral: centre, axis vector and its angle, diffusion, four radii.
template <class I>
void ListRing(IRenderObject *object, const IID &iid, TransformValues &values)
{
    I *ring = As<I>(object, iid);
    if (!ring)
        return;
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *axis = nullptr;
    IDOUBLEProperty *angle = nullptr, *diffusion = nullptr;
    AddPoint(ring->GetCentre(&centre), centre, kCentre, values);
    // Only vector 0 and angle 0 are listed as the axis.
    AddPoint(ring->GetVector(0, &axis), axis, kOrientation, values);
    AddScalar(ring->GetAngle(0, &angle), angle, kOrientation, values);
    AddScalar(ring->GetDiffusion(&diffusion), diffusion, kSize, values);
    ListScalars(ring, &I::GetRadius, 4, kSize, values);
}

void ListTorus(IRenderObject *o, TransformValues &v) { ListRing<ITorus>(o, IID_ITorus, v); }
void ListSpiral(IRenderObject *o, TransformValues &v) { ListRing<ISpiral>(o, IID_ISpiral, v); }

void ListGrid(IRenderObject *object, TransformValues &values)
{
    IGrid *grid = As<IGrid>(object, IID_IGrid);
    DWORD cols = 0, rows = 0;
    if (!grid || FAILED(grid->GetDimensions(&cols, &rows)))
        return;
    // The loops include both bounds, so they visit (cols + 1) * (rows + 1) vertices; for example,
    // 2 by 1 gives 6. A vertex that fails is skipped on its own.
    for (DWORD row = 0; row <= rows; ++row)
        for (DWORD col = 0; col <= cols; ++col) {
            IVERTEX3DProperty *p = nullptr;
            AddPoint(grid->GetVertex(col, row, &p), p, kVertex, values);
        }
}

void ListPipeline(IRenderObject *object, TransformValues &values)
{
    IPipeline *pipe = As<IPipeline>(object, IID_IPipeline);
    if (!pipe)
        return;
    IDOUBLEProperty *diffusion = nullptr;
    AddScalar(pipe->GetDiffusion(&diffusion), diffusion, kSize, values);
    // The direction vector of each vertex is mirrored and scaled with it, never moved or turned.
    EachIndexed(0xFFFFFFFFu, [&](DWORD i) {
        IVERTEX3DCProperty *vertex = nullptr;
        if (FAILED(pipe->GetVertex(i, &vertex)) || !vertex)
            return false;
        values.Point(Prop(vertex), kVertex);
        IVECTOR3DProperty *vector = nullptr;
        AddPoint(pipe->GetVector(i, &vector), vector, ROLE_MIRRORED | ROLE_SCALED, values);
        return true;
    });
    // The vector sizes form a separate list, which ends at its own first refused index.
    EachIndexed(0xFFFFFFFFu, [&](DWORD i) {
        IDOUBLEProperty *size = nullptr;
        if (FAILED(pipe->GetVectorSize(i, &size)) || !size)
            return false;
        values.Scalar(size, kSize);
        return true;
    });
    // The radius pairs of the vertices, then the global pair.
    EachIndexed(0xFFFFFFFFu, [&](DWORD i) {
        // A refusal of either radius of a pair ends the whole list. If only the second is refused,
        // the first radius of that vertex is still listed.
        for (DWORD which = 0; which < 2; ++which) {
            IDOUBLEProperty *radius = nullptr;
            if (FAILED(pipe->GetRadius(i, which, &radius)) || !radius)
                return false;
            values.Scalar(radius, kSize);
        }
        return true;
    });
}

void ListLathe(IRenderObject *object, TransformValues &values)
{
    ILathe *lathe = As<ILathe>(object, IID_ILathe);
    if (!lathe)
        return;
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *scale = nullptr;
    AddPoint(lathe->GetCentre(&centre), centre, kCentre, values);
    // The lathe's scale vector is only scaled.
    AddPoint(lathe->GetScale(&scale), scale, kSize, values);
}

// The mesh turns its own vertices, never its centre.
void ListMesh(IRenderObject *object, TransformValues &values)
{
    IMesh *mesh = As<IMesh>(object, IID_IMesh);
    if (!mesh)
        return;
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *scale = nullptr;
    AddPoint(mesh->GetCentre(&centre), centre, kFixedCentre, values);
    AddPoint(mesh->GetScale(&scale), scale, kSize, values);
    DWORD count = 0;
    if (SUCCEEDED(mesh->GetVertexCount(&count)))
        for (DWORD i = 0; i < count; ++i)
            values.MeshVertex(mesh, i, ROLE_TURNED);
}

// The model's own transform; its children follow through the class flag.
void ListModel(IRenderObject *object, TransformValues &values)
{
    IModel *model = As<IModel>(object, IID_IModel);
    if (!model)
        return;
    IVERTEX3DProperty *centre = nullptr;
    AddPoint(model->GetCentre(&centre), centre, kFixedCentre, values);
    // The model lists three vectors and three angles, all orientation only, so they are only
    // mirrored.
    for (UINT i = 0; i < 3; ++i) {
        IVECTOR3DProperty *vector = nullptr;
        AddPoint(model->GetVectors(i, &vector), vector, kOrientation, values);
    }
    for (UINT i = 0; i < 3; ++i) {
        IDOUBLEProperty *angle = nullptr;
        AddScalar(model->GetAngles(i, &angle), angle, kOrientation, values);
    }
}

// The engine's own class behind an object, or NULL for another implementation of the interface.
template <class C>
C *Own(IRenderObject *object)
{
    // Gives NULL when the core is not of class C, and the callers then list nothing.
    return dynamic_cast<C *>(CoreOf(object));
}

// The spots are changed in place and turn about their mean.
void ListLightMap(IRenderObject *object, TransformValues &values)
{
    CLightMap *map = Own<CLightMap>(object);
    UINT count = 0;
    if (!map || FAILED(map->GetSpotCount(&count)))
        return;
    for (UINT i = 0; i < count; ++i) {
        VERTEX3D &spot = map->SpotInPlace(i);
        // The spots are raw doubles, moved, scaled and turned but never mirrored.
        values.RawPoint(&spot.x, &spot.y, &spot.z, kVertex & ~ROLE_MIRRORED);
    }
}

void ListLightCone(IRenderObject *object, TransformValues &values)
{
    ILightCone *cone = As<ILightCone>(object, IID_ILightCone);
    if (!cone)
        return;
    IVERTEX3DProperty *source = nullptr;
    IDOUBLEProperty *height = nullptr;
    // The source point is listed with kSource and the height with kSize.
    AddPoint(cone->GetSource(&source), source, kSource, values);
    AddScalar(cone->GetHeight(&height), height, kSize, values);
}

void ListGlare(IRenderObject *object, TransformValues &values)
{
    IGlare *glare = As<IGlare>(object, IID_IGlare);
    if (!glare)
        return;
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *dimensions = nullptr;
    AddPoint(glare->GetCentre(&centre), centre, kSource, values);
    AddPoint(glare->GetDimensions(&dimensions), dimensions, kSize, values);
}

// Regions (polygon points, circle centres and radii) and the two alpha distances, in place.
void ListWideArea(WideAreaData &area, TransformValues &values)
{
    for (uint32_t r = 0; r < area.regions.GetCount(); ++r) {
        IRegion *region = area.regions[r];
        int32_t type = -1;
        if (!region || FAILED(region->GetRegionType(&type)))
            continue;
        // The static casts rely on the region's reported type. Regions of any other type are left
        // alone.
        if (type == REGION_POLYGON) {
            std_vector<VERTEX2D, 2> &points = static_cast<CPolygonRegion *>(region)->Points();
            for (uint32_t i = 0; i < points.GetCount(); ++i)
                values.RawPoint(&points[i].x, nullptr, &points[i].z, kGroundPoint);
        } else if (type == REGION_CIRCLE) {
            CCircleRegion *circle = static_cast<CCircleRegion *>(region);
            VERTEX2D &centre = circle->CentreInPlace();
            values.RawPoint(&centre.x, nullptr, &centre.z, kGroundPoint);
            // The circle's radius is scaled in place.
            values.RawScalar(&circle->RadiusInPlace(), kSize);
        }
    }
    // Both alpha distances are only scaled.
    values.RawScalar(&area.fullAlpha, kSize);
    values.RawScalar(&area.zeroAlpha, kSize);
}

void ListGrass(IRenderObject *object, TransformValues &values)
{
    CGrass *grass = Own<CGrass>(object);
    if (!grass)
        return;
    ListWideArea(grass->AreaInPlace(), values);
    std_vector<SWARDTYPE, 2> &swards = grass->SwardsInPlace();
    for (uint32_t i = 0; i < swards.GetCount(); ++i)
        for (double *size : {&swards[i].OffsetY, &swards[i].HalfSizeX, &swards[i].HalfSizeY, &swards[i].HalfSizeZ})
            values.RawScalar(size, kSize);
}

void ListLiquid(IRenderObject *object, TransformValues &values)
{
    CLiquid *liquid = Own<CLiquid>(object);
    if (!liquid)
        return;
    ListWideArea(liquid->AreaInPlace(), values);
    IDOUBLEProperty *diffusion = nullptr;
    AddScalar(liquid->GetDiffusion(&diffusion), diffusion, kSize, values);
    // Each of the liquid's kScaledSizeCount sizes is scaled in place.
    for (uint32_t i = 0; i < CLiquid::kScaledSizeCount; ++i)
        values.RawScalar(&liquid->ScaledSizeInPlace(i), kSize);
}

// This is the transform set for classes that allow every transform except mirroring.
constexpr unsigned kNoMirror = TRANSFORM_TRANSLATE | TRANSFORM_SCALE | TRANSFORM_ROTATE;

// One entry per class.
const TransformClass kClasses[] = {
    {TC_VERTEX, TRANSFORM_ALL, 0, ListVertex},
    {TC_LINE, TRANSFORM_ALL, 0, ListLine},
    {TC_POLYLINE, TRANSFORM_ALL, 0, ListPolyline},
    {TC_TRIANGLE, TRANSFORM_ALL, 0, ListTriangle},
    {TC_QUAD, TRANSFORM_ALL, 0, ListQuad},
    {TC_POLYGON, TRANSFORM_ALL, 0, ListPolygon},
    {TC_CIRCLE, TRANSFORM_ALL, 0, ListCircle},
    {TC_BOX, TRANSFORM_ALL, 0, ListBox},
    {TC_HEXAHEDRON, TRANSFORM_ALL, 0, ListHexahedron},
    {TC_CYLINDRICSOLID_CYLINDER, TRANSFORM_ALL, 0, ListCylindricSolid},
    {TC_CYLINDRICSOLID_CONE, TRANSFORM_ALL, 0, ListCylindricSolid},
    {TC_CYLINDRICSOLID_FREE, TRANSFORM_ALL, 0, ListCylindricSolid},
    {TC_SPHERE, TRANSFORM_ALL, 0, ListSphere},
    {TC_TORUS, TRANSFORM_ALL, 0, ListTorus},
    {TC_SPIRAL, TRANSFORM_ALL, 0, ListSpiral},
    {TC_GRID, TRANSFORM_ALL, 0, ListGrid},
    {TC_PIPELINE, TRANSFORM_ALL, 0, ListPipeline},
    {TC_LATHE, TRANSFORM_ALL, 0, ListLathe},
    {TC_MESH, TRANSFORM_ALL, 0, ListMesh},
    {TC_MODEL, TRANSFORM_ALL, TRANSFORMCLASS_CHILDREN, ListModel},
    {TC_LIGHTMAP, kNoMirror, 0, ListLightMap},
    {TC_LIGHTCONE, kNoMirror, 0, ListLightCone},
    {TC_GLARE, kNoMirror, 0, ListGlare},
    {TC_GRASS, kNoMirror, TRANSFORMCLASS_GROUND_PLANE, ListGrass},
    {TC_LIQUID, kNoMirror, TRANSFORMCLASS_GROUND_PLANE, ListLiquid},
};

} // namespace

// A linear search that returns the first entry with the code. A type code without an entry gives
// NULL, and the three cylindric-solid codes share one lister.
const TransformClass *FindTransformClass(TYPECODE typeCode)
{
    for (const TransformClass &entry : kClasses)
        if (entry.typeCode == typeCode)
            return &entry;
    return nullptr;
}

} // namespace kavro
