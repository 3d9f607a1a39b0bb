// Class interfaces of the solid and curved primitives: box, hexahedron, cylindric solid, sphere,
// torus and spiral.
//
// Each interface follows IRenderObject on the same table: first AddToVertexBuffer, then the
// accessors in alphabetical order (the box and the hexahedron declare GetColor last). Accessors
// hand out the object's embedded property without a reference; it lives as long as the object.
// Selectors, faces and indices come first, the out pointer last: a NULL out pointer gives
// E_POINTER before anything else, a selector or index out of range sets *out to NULL and gives
// E_INVALIDARG. All selectors and indices are unsigned.
//
// AddToVertexBuffer(mode, sink, clear): mode 0 appends the object's points, mode 1 its surface as
// a triangle list; clear empties the sink first. Boxes, cylindric solids, spheres, tori and
// spirals export their own frame: centre, axis vectors and turns are applied only by drawing.
#pragma once

#include "KavroPrimitives.h"

// ---- Box and hexahedron ------------------------------------------------------------------------
// Corners 0..7 and faces 0..5 (-x, +x, +y, -y, -z, +z). The 24 colours and texture coordinates
// are addressed by corner and axis (0 x, 1 y, 2 z): entry 3 * corner + axis is the value the
// corner has on the face of that axis; only the entry is tested (corner 0, axis 5 is entry 5).

// GetAngle: 0 ANGLE_AXE, 1 ANGLE_ROTVECTOR (degrees). GetState: 0 the diffused state.
// GetVector: 0 VECTOR_AXE, 1 VECTOR_ROTATING.
struct IBox : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(DWORD face, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, DWORD face, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(DWORD face, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDimensions(IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(DWORD face, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexCoord(DWORD corner, DWORD axis, ITEXCOORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD face, IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(DWORD which, IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(DWORD corner, DWORD axis, ICOLORREFProperty **out) = 0;
};

struct IHexahedron : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(DWORD face, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, DWORD face, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(DWORD face, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(DWORD face, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexCoord(DWORD corner, DWORD axis, ITEXCOORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD face, IINTProperty **out) = 0;
    // corner 0 to 7
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD corner, IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(DWORD corner, DWORD axis, ICOLORREFProperty **out) = 0;
};

// ---- Cylindric solid ---------------------------------------------------------------------------
// One class for three variants told apart by the type code (cylinder, cone, free); the factory
// takes the variant identifier beside IID_ICylindricSolid. Faces: 0 mantle, 1 bottom, 2 top,
// 3 inner mantle (while bordered).
//
// GetAngle: 0 AXE, 1 ROTVECTOR, 2 CORNERS, 3 BOTTOMBEV, 4 TOPBEV, 5 BOTTOMTEX, 6 TOPTEX.
// GetBevelling: 0 bottom, 1 top. GetRadius: 0 bottom main, 1 bottom 2nd, 2 top main, 3 top 2nd
// (as stored, whatever the variant). GetState: 0 CORNERED, 1 DIFFUSED, 2 BORDERED, 3 ELLIPTIC,
// 4 BLENDED_COLORS. GetVector: 0 VECTOR_AXE, 1 VECTOR_ROTATING.
struct ICylindricSolid : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(DWORD face, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, DWORD face, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBevelling(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBorderWidth(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(DWORD face, ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCornerCount(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(DWORD face, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeight(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(DWORD face, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexCoord(DWORD face, ITEXCOORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD face, IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(DWORD which, IVECTOR3DProperty **out) = 0;
};

// ---- Sphere ------------------------------------------------------------------------------------
// GetAngle: 0 ANGLE_VECTOR, 1 ANGLE_CORNERS. GetRadius: 0 main, 1 2nd, 2 3rd.
// GetState: 0 CORNERED, 1 DIFFUSED, 2 ELLIPTIC.
struct ISphere : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCornerCount(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(IVECTOR3DProperty **out) = 0;
};

// ---- Torus -------------------------------------------------------------------------------------
// GetAngle: 0 AXE, 1 ROTVECTOR, 2 RING_AXE, 3 RING_CORNERS, 4 TUBE_CORNERS. GetCornerCount:
// 0 ring, 1 tube. GetRadius: 0 RING_MAIN, 1 RING_2ND, 2 TUBE_MAIN, 3 TUBE_2ND. GetState:
// 0 CORNERED_RING, 1 CORNERED_TUBE, 2 DIFFUSED, 3 ELLIPTIC_RING, 4 ELLIPTIC_TUBE.
// GetVector: 0 axe, 1 rotating.
struct ITorus : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCornerCount(DWORD which, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(DWORD which, IVECTOR3DProperty **out) = 0;
};

// ---- Spiral ------------------------------------------------------------------------------------
// GetAngle: 0 AXE, 1 ROTVECTOR, 2 COIL_AXE, 3 TUBE_CORNERS. GetCornerCount: 0 spiral, 1 tube.
// GetRadius: 0 SPIRAL_MAIN, 1 SPIRAL_2ND, 2 TUBE_MAIN, 3 TUBE_2ND. GetState: 0 CORNERED_SPIRAL,
// 1 CORNERED_TUBE, 2 DIFFUSED, 3 ELLIPTIC_SPIRAL, 4 ELLIPTIC_TUBE, 5 SENSE_OF_ROT.
// GetVector: 0 axe, 1 rotating.
struct ISpiral : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCoilCount(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCornerCount(DWORD which, IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPitch(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVector(DWORD which, IVECTOR3DProperty **out) = 0;
};
