// Class interfaces of the grids, sweeps and meshes: IGrid, IPipeline, ILathe, IMesh.
//
// The conventions of KavroPrimitives.h hold: each interface follows IRenderObject on the same
// table, first AddToVertexBuffer, then the accessors in alphabetical order (the mesh's list
// operations follow its accessors). Accessors hand out the embedded property without a
// reference; a per-field, lattice or list property lives only until the next change of the
// object's dimensions or vertex count.
#pragma once

#include "KavroPrimitives.h"

// Column value that selects the whole-grid form of a grid accessor (the row is then ignored).
constexpr DWORD GRID_WHOLE = 0xFFFFFFFFu;

// GetState selectors of a grid.
enum : DWORD {
    GRIDSTATE_SEPARATED_FIELDS = 0,
    GRIDSTATE_TEXTURE_ON_SINGLE_FIELDS = 1,
};

// A sheet of cols x rows fields over a lattice of (cols + 1) x (rows + 1) vertices. Field (col,
// row) has the corners 0 (col, row), 1 (col + 1, row), 2 (col + 1, row + 1), 3 (col, row + 1).
// Column GRID_WHOLE gives the whole-grid property where one exists; a field outside the grid
// gives E_INVALIDARG.
struct IGrid : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    // Field outside: E_INVALIDARG, *out left as it was.
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(DWORD col, DWORD row, IBOOLProperty **out) = 0;
    // Field outside: E_INVALIDARG, *out left as it was; which above 2: *out = NULL, E_INVALIDARG.
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, DWORD col, DWORD row, IProperty **out) = 0;
    // Corner 0 to 3; the whole-grid colour for any corner 0 to 3.
    virtual HRESULT STDMETHODCALLTYPE GetColor(DWORD col, DWORD row, DWORD corner, ICOLORREFProperty **out) = 0;
    // Field outside: E_INVALIDARG, *out left as it was.
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(DWORD col, DWORD row, IDWORDProperty **out) = 0;
    // A value per field that the engine stores without interpreting it; no whole-grid form.
    virtual HRESULT STDMETHODCALLTYPE GetFieldState(DWORD col, DWORD row, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(DWORD col, DWORD row, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    // No whole-grid form.
    virtual HRESULT STDMETHODCALLTYPE GetTexCoord(DWORD col, DWORD row, DWORD corner, ITEXCOORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD col, DWORD row, IINTProperty **out) = 0;
    // Lattice point: col 0 to cols, row 0 to rows.
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD col, DWORD row, IVERTEX3DProperty **out) = 0;
    // Either pointer may be NULL, not both.
    virtual HRESULT STDMETHODCALLTYPE GetDimensions(DWORD *cols, DWORD *rows) = 0;
    // 0 keeps that count (both 0: E_INVALIDARG). Every field returns to its defaults; the lattice
    // is resampled (kept when its size stays), then laid out evenly when the regular flag is set.
    virtual HRESULT STDMETHODCALLTYPE SetDimensions(DWORD cols, DWORD rows) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRegular(BOOL *out) = 0;
    // Takes effect at the next SetDimensions; moves no point.
    virtual HRESULT STDMETHODCALLTYPE SetRegular(BOOL value) = 0;
};

// GetAngle: 0 axis turn, 1 corner offset (degrees). GetCornerCount: 0 between control vertices,
// 1 around the tube. GetState: 0 cornered between, 1 cornered tube, 2 diffused, 3 elliptic,
// 4 variable radii. GetRadius(vertex, which): vertex GRID_WHOLE (-1) the global pair.
struct IPipeline : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCornerCount(DWORD which, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(DWORD vertex, DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(DWORD index, IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVectorSize(DWORD index, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, IVERTEX3DCProperty **out) = 0;
    // Setting its value resizes the four lists (at least 2 control vertices); linking it does not.
    virtual HRESULT STDMETHODCALLTYPE GetVertexCount(IDWORDProperty **out) = 0;
};

// GetAngle: 0 axis spin, 1 rotation about the rotating vector, 2 corner offset, 3 first cut,
// 4 second cut (degrees). GetState: 0 cornered, 1 diffused, 2 cut, 3 custom texture coordinates.
// GetVector: 0 axis, 1 rotating vector.
struct ILathe : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCornerCount(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScale(IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(DWORD which, IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, IVERTEX3DCProperty **out) = 0;
    // Setting its value resizes the profile (new vertices random); linking it does not.
    virtual HRESULT STDMETHODCALLTYPE GetVertexCount(IDWORDProperty **out) = 0;
};

// Texture-coordinate index that names no coordinate.
constexpr DWORD MESH_NO_TEXCOORD = 0xFFFFFFFFu;

// An indexed triangle mesh: points, texture coordinates, and triangles of three point indices
// and three texture-coordinate indices. Triangles are refused when they name a point that does
// not exist, or a texture coordinate that does not exist (other than MESH_NO_TEXCOORD).
struct IMesh : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScale(IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(IVECTOR3DProperty **out) = 0;
    // Axis x, y, z and angle in degrees; stored and handed back only (not streamed, not drawn).
    virtual HRESULT STDMETHODCALLTYPE GetScaleOrientation(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetScaleOrientation(const double *in) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, VERTEX3D *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertex(DWORD index, const VERTEX3D *in) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddVertices(const VERTEX3D *points, DWORD count) = 0;
    // Removes the points and every triangle that uses one of them; other indices are not renumbered.
    virtual HRESULT STDMETHODCALLTYPE RemoveVertices(const DWORD *indices, DWORD count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexCount(DWORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexCoord(DWORD index, TEXCOORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTexCoord(DWORD index, const TEXCOORD *in) = 0;
    // A NULL array is accepted and changes nothing.
    virtual HRESULT STDMETHODCALLTYPE AddTexCoords(const TEXCOORD *coords, DWORD count) = 0;
    // Removes the coordinates; indices naming them become MESH_NO_TEXCOORD.
    virtual HRESULT STDMETHODCALLTYPE RemoveTexCoords(const DWORD *indices, DWORD count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexCoordCount(DWORD *out) = 0;
    // Either array may be NULL, not both; the triangle index is tested first.
    virtual HRESULT STDMETHODCALLTYPE GetTriangle(DWORD index, DWORD *vertexIndices, DWORD *texCoordIndices) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTriangle(DWORD index, const DWORD *vertexIndices,
                                                  const DWORD *texCoordIndices) = 0;
    // Three entries a triangle; texCoordIndices NULL gives MESH_NO_TEXCOORD everywhere.
    virtual HRESULT STDMETHODCALLTYPE AddTriangles(const DWORD *vertexIndices, const DWORD *texCoordIndices,
                                                   DWORD count) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveTriangles(const DWORD *indices, DWORD count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTriangleCount(DWORD *out) = 0;
};
