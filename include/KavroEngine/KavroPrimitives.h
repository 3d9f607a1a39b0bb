// Class interfaces of the point, line and face primitives.
//
// Each interface follows IRenderObject on the same table: first AddToVertexBuffer, then the
// accessors in alphabetical order. Accessors hand out the object's embedded property without a
// reference; it lives as long as the object (a vertex of a polyline or polygon only until its
// vertex count changes). Selectors and indices come first, the out pointer last: a NULL out
// pointer gives E_POINTER before anything else, a selector or index out of range sets *out to
// NULL and gives E_INVALIDARG.
//
// AddToVertexBuffer(mode, sink, clear): mode 0 appends the object's vertices, mode 1 its surface
// as a triangle list (E_NOTIMPL for objects without a surface); clear empties the sink first.
#pragma once

#include "KavroInterfaces.h"

enum : UINT {
    VERTEXBUFFER_VERTICES = 0,
    VERTEXBUFFER_TRIANGLES = 1,
};

// GetAlphaFunc selectors: 0 the enable (IBOOLProperty), 1 the function (IDWORDProperty),
// 2 the reference (IDWORDProperty).
enum : DWORD {
    ALPHAFUNC_ENABLE = 0,
    ALPHAFUNC_FUNCTION = 1,
    ALPHAFUNC_REFERENCE = 2,
};

struct IVertex : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertex(IVERTEX3DCProperty **out) = 0;
};

struct ILine : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    // index 0 or 1
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, IVERTEX3DCProperty **out) = 0;
};

struct IPolyline : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    // index below the number of vertices
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, IVERTEX3DCProperty **out) = 0;
    // Setting its value resizes the vertex list (new vertices random); linking it does not.
    virtual HRESULT STDMETHODCALLTYPE GetVertexCount(IDWORDProperty **out) = 0;
};

struct ITriangle : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    // index 0 to 2
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, IVERTEX3DCTProperty **out) = 0;
};

struct IQuad : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    // index 0 to 3
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, IVERTEX3DCTProperty **out) = 0;
};

struct IPolygon : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
    // index below the number of vertices
    virtual HRESULT STDMETHODCALLTYPE GetVertex(DWORD index, IVERTEX3DCTProperty **out) = 0;
    // Setting its value resizes the vertex list (new vertices random); linking it does not.
    virtual HRESULT STDMETHODCALLTYPE GetVertexCount(IDWORDProperty **out) = 0;
};

// GetAngle: 0 ANGLE_NORMAL, 1 ANGLE_CORNERS, 2 ANGLE_TEXTURE (degrees). GetColor: 0 centre,
// 1 border. GetRadius: 0 main, 1 second. GetState: 0 cornered, 1 diffused, 2 elliptic.
struct ICircle : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaBlend(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAlphaFunc(DWORD which, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngle(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(DWORD which, ICOLORREFProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCornerCount(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCullMode(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDiffusion(IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormal(IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNormalInvertedState(IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRadius(DWORD which, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD which, IBOOLProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(IINTProperty **out) = 0;
};
