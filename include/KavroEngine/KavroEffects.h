// Interfaces of the effect objects: regions, the wide-area objects (grass, liquid), the light
// map, the light cone and the glare.
//
// Each class interface follows IRenderObject on the same table: first AddToVertexBuffer, then its
// own operations. Accessors hand out the object's embedded property without a reference; it lives
// as long as the object. A NULL out pointer gives E_POINTER.
#pragma once

#include "KavroInterfaces.h"

// A point of the ground plane: x and z of the owner's parent model.
struct VERTEX2D
{
    double x, z;
};

// A point of the light map's alpha profile: radius 0 (centre) to 1 (edge of the sprite).
struct AnnulusPoint
{
    double radius;
    double alpha;
};

// One sward type of a grass.
struct SWARDTYPE
{
    int32_t Texture;     // packed index of the sward's texture
    double Share;        // percent of the occupied cells; all shares sum to 100 after balancing
    double OffsetY;      // height of the quads' centre above the ground point
    double HalfSizeX;    // half width of the first quad
    double HalfSizeY;    // half height of both quads
    double HalfSizeZ;    // half width of the second quad
};

enum : int32_t {
    REGION_POLYGON = 0,
    REGION_CIRCLE = 1,
};

// ---- Regions ------------------------------------------------------------------------------------
// An area of the ground plane that belongs to one wide-area object. Every successful change of its
// shape makes the owner place its items again at its next drawing.

struct IRegion : IUnknown
{
    // REGION_POLYGON or REGION_CIRCLE
    virtual HRESULT STDMETHODCALLTYPE GetRegionType(int32_t *out) = 0;
};

// A closed ring of at least three points (index errors are tested before the pointer).
struct IPolygonRegion : IRegion
{
    virtual HRESULT STDMETHODCALLTYPE GetPoint(UINT index, VERTEX2D *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPoint(UINT index, const VERTEX2D *point) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPoint(const VERTEX2D *point) = 0;
    // Inserts before index; an index at or past the end appends.
    virtual HRESULT STDMETHODCALLTYPE InsertPoint(UINT index, const VERTEX2D *point) = 0;
    // E_ABORT when only three points are left.
    virtual HRESULT STDMETHODCALLTYPE RemovePoint(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPointCount(UINT *out) = 0;
};

// A point is inside when its distance from the centre is strictly less than the radius.
struct ICircleRegion : IRegion
{
    virtual HRESULT STDMETHODCALLTYPE GetCentre(VERTEX2D *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCentre(const VERTEX2D *centre) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRadius(double radius) = 0;
};

// ---- Wide-area objects --------------------------------------------------------------------------
// Covers the surfaces (triangles, quads, polygons, grids) of its parent model named by the
// associated objects, inside the include regions and outside the exclude regions, with items on a
// jittered grid of floor(sqrt(density)) squared cells over x and z from -1 to 1.

struct IWideAreaObject : IRenderObject
{
    // Mode 0: one point per placed cell; mode 1 gives E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAssociatedObject(UINT index, int32_t *out) = 0;
    // childIndex must name a triangle, quad, polygon or grid of the parent model (negative: none).
    virtual HRESULT STDMETHODCALLTYPE SetAssociatedObject(UINT index, int32_t childIndex) = 0;
    // E_ABORT when the child is listed already.
    virtual HRESULT STDMETHODCALLTYPE AddAssociatedObject(int32_t childIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAssociatedObject(UINT index) = 0;
    // Drops the entries that name no child of the parent model first.
    virtual HRESULT STDMETHODCALLTYPE GetAssociatedObjectCount(UINT *out) = 0;
    // The region with a reference.
    virtual HRESULT STDMETHODCALLTYPE GetRegion(UINT index, IRegion **out) = 0;
    // Appends a new include region of the type (REGION_POLYGON, REGION_CIRCLE).
    virtual HRESULT STDMETHODCALLTYPE AddRegion(int32_t type) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveRegion(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRegionCount(UINT *out) = 0;
    // 1 include, 0 exclude.
    virtual HRESULT STDMETHODCALLTYPE GetRegionInclusion(UINT index, DWORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRegionInclusion(UINT index, DWORD include) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDensity(DWORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDensity(DWORD density) = 0;
    // The setters keep full-alpha distance <= zero-alpha distance.
    virtual HRESULT STDMETHODCALLTYPE GetFullAlphaDistance(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullAlphaDistance(double distance) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZeroAlphaDistance(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZeroAlphaDistance(double distance) = 0;
    // Non-zero: the distances are used as stored, not divided by the factory's distance setting.
    virtual HRESULT STDMETHODCALLTYPE GetSolidDistances(BOOL *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSolidDistances(BOOL solid) = 0;
};

struct IGrass : IWideAreaObject
{
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSwardType(UINT index, SWARDTYPE *out) = 0;
    // Rebalances the other shares when only the share changed.
    virtual HRESULT STDMETHODCALLTYPE SetSwardType(UINT index, const SWARDTYPE *in) = 0;
    // NULL adds the default sward type.
    virtual HRESULT STDMETHODCALLTYPE AddSwardType(const SWARDTYPE *in) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveSwardType(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSwardTypeCount(UINT *out) = 0;
};

// Liquid selectors.
enum : DWORD {
    LIQUIDCOLOR_BUBBLES = 0,
    LIQUIDCOLOR_LIGHTMAPS = 1,
    LIQUIDSTATE_BUBBLES = 0,
    LIQUIDSTATE_ERUPTION = 1,
    LIQUIDSTATE_LIGHTMAPS = 2,
    LIQUIDRADIUS_BUBBLE_MIN = 0,
    LIQUIDRADIUS_BUBBLE_MAX = 1,
    LIQUIDRADIUS_ERUPTION_MIN = 2,
    LIQUIDRADIUS_ERUPTION_MAX = 3,
    LIQUIDRADIUS_LIGHTMAP = 4,
};

struct ILiquid : IWideAreaObject
{
    virtual HRESULT STDMETHODCALLTYPE GetColor(DWORD which, ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStateDiffused(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEruptionTexture(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLiquidState(DWORD which, DWORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLiquidState(DWORD which, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(DWORD which, double *out) = 0;
    // Draws the occupied cells' values anew.
    virtual HRESULT STDMETHODCALLTYPE SetRadius(DWORD which, double radius) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBubbleGrowth(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBubbleGrowth(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEruptionOccurrence(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEruptionOccurrence(double percent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEruptionMaxAngle(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEruptionMaxAngle(double degrees) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEruptionMaxHeight(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEruptionMaxHeight(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEruptionPeriod(double *out) = 0;
    // E_INVALIDARG for a period of 0 or less.
    virtual HRESULT STDMETHODCALLTYPE SetEruptionPeriod(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEruptionPause(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEruptionPause(double value) = 0;
};

// ---- Lights and glare ---------------------------------------------------------------------------

// Soft sprites at a list of spots, all with one spot texture built from the colour and the
// alpha profile. Mode 0 of AddToVertexBuffer gives the stored spot positions; mode 1 E_NOTIMPL.
struct ILightMap : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSpot(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveSpot(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpot(UINT index, IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSpotCount(UINT *out) = 0;
    // Side of the sprite as a fraction of the viewport width; a NULL out is ignored.
    virtual HRESULT STDMETHODCALLTYPE GetSize(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(double size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAnnulusPoints(AnnulusPoint *out, UINT count) = 0;
    // At least two points; sorted by radius, radius and alpha clamped to [0, 1]. NULL: no change.
    virtual HRESULT STDMETHODCALLTYPE SetAnnulusPoints(const AnnulusPoint *points, UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAnnulusPointCount(UINT *out) = 0;
    // 0x00BBGGRR; a NULL out is ignored.
    virtual HRESULT STDMETHODCALLTYPE GetColor(DWORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColor(DWORD color) = 0;
};

// LIGHTCONE selectors: GetAngle 0 main, 1 second, 2 axe; GetState 0 pane, 1 wrapper, 2 elliptic.
struct ILightCone : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAxeVector(IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeight(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInnerDensity(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWrapperSourceLuminance(IDWORDProperty **out) = 0;
};

// GetState: 0 spheric, 1 triangular alpha progression.
struct IGlare : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDensity(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDimensions(IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(IVECTOR3DProperty **out) = 0;
};
