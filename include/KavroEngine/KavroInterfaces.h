// Interfaces of the engine objects, properties, vertex buffers and the factory.
//
// Every interface derives from IUnknown; the order of the operations is the binary interface
// between the engine library, the game and the audio server. An engine object implements one
// chain: its class interface : IRenderObject : IDynamicObject : IKavroEngineObject : IUnknown,
// all on one table of virtual operations.
#pragma once

#include "KavroIdentifiers.h"
#include "KavroTypes.h"

#include <unknwn.h>

// Interfaces of the stream and string-collection libraries (Fluvia32.h, Tabulon32.h).
struct IStdStream;
struct IStrings;

// Interfaces whose operations their own classes define.
struct IKavroEngineFactory;
struct IModel;
struct IScene;
struct ICamera;
struct ILinkController;
struct IKavroEngineTexture;
struct IKavroEngineShader;
struct IKavroEngineSoundBuffer;

// ---- Properties ---------------------------------------------------------------------------------

// A typed value embedded in an engine object; not reference counted (AddRef and Release do
// nothing). Link index -1: the property stands for its own value; otherwise it names a property
// link of the model that holds the owning object.
struct IProperty : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTypeCode(TYPECODE *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLink(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLink(int index) = 0;
};

struct IBOOLProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(BOOL *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(BOOL value) = 0;
};

struct IDWORDProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(DWORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(DWORD value) = 0;
};

struct IINTProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(int value) = 0;
};

struct IDOUBLEProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
};

struct ICOLORREFProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(COLORREF *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(COLORREF value) = 0;
};

struct IVERTEX3DProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(VERTEX3D *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const VERTEX3D *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetX(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetX(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetY(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetY(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZ(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZ(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVCoord(UINT index, double value) = 0;
};

struct IVECTOR3DProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(VECTOR3D *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const VECTOR3D *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetX(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetX(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetY(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetY(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZ(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZ(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVCoord(UINT index, double value) = 0;
};

struct IVERTEX3DCProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(VERTEX3DC *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const VERTEX3DC *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetX(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetX(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetY(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetY(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZ(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZ(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(COLORREF *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColor(COLORREF value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVCoord(UINT index, double value) = 0;
};

struct IVERTEX3DTProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(VERTEX3DT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const VERTEX3DT *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetX(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetX(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetY(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetY(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZ(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZ(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetU(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetU(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetV(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetV(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVCoord(UINT index, double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTCoord(UINT index, double value) = 0;
};

struct IVERTEX3DCTProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(VERTEX3DCT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const VERTEX3DCT *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetX(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetX(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetY(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetY(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZ(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZ(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetU(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetU(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetV(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetV(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColor(COLORREF *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColor(COLORREF value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVCoord(UINT index, double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTCoord(UINT index, double value) = 0;
};

struct ITEXCOORDProperty : IProperty
{
    virtual HRESULT STDMETHODCALLTYPE GetValue(TEXCOORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(const TEXCOORD *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetU(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetU(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetV(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetV(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTCoord(UINT index, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTCoord(UINT index, double value) = 0;
};

// ---- Engine objects -----------------------------------------------------------------------------

// Identity, factory, parent, type code, name, object stream, copy and clone. Names are UTF-16;
// the wide flags choose between UTF-16 (non-zero) and narrow text.
struct IKavroEngineObject : IUnknown
{
    // The creating factory, without a reference.
    virtual HRESULT STDMETHODCALLTYPE GetFactory(IKavroEngineFactory **out) = 0;
    // The containing object with a reference, or NULL.
    virtual HRESULT STDMETHODCALLTYPE GetParent(IKavroEngineObject **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeCode(TYPECODE *out) = 0;
    // Copies at most length - 1 characters and terminates; buffer is wchar_t* when wide, else char*.
    virtual HRESULT STDMETHODCALLTYPE GetName(void *buffer, UINT length, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetName(const void *text, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNameLength(UINT *out) = 0;
    // Reads exactly size bytes from the stream's position; warnings go to messages (may be NULL).
    virtual HRESULT STDMETHODCALLTYPE ReadFromStream(IStdStream *stream, LONG size, IStrings *messages) = 0;
    // Appends the object's sections; outSize (may be NULL) receives the bytes written.
    virtual HRESULT STDMETHODCALLTYPE WriteToStream(IStdStream *stream, LONG *outSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyFrom(IKavroEngineObject *source) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IKavroEngineObject **out) = 0;
};

// An engine object with registered properties; the registration order is the property index.
struct IDynamicObject : IKavroEngineObject
{
    // The property without a reference (properties live as long as their owner).
    virtual HRESULT STDMETHODCALLTYPE GetProperty(UINT index, IProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyCount(UINT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasLinkedProperties(BOOL *out) = 0;
};

// The matrices recorded by one drawing of a render object in the opaque pass.
struct RenderMatrixRecord
{
    double ModelView[16];
    double Projection[16];
    int32_t Visible;
};

// A drawable engine object. Mirror selector: must be 0; which 0 is the mirror operation (int32),
// which 1 the mirror translation (double). Matrix selector: 0 model-view, 1 projection.
struct IRenderObject : IDynamicObject
{
    virtual HRESULT STDMETHODCALLTYPE GetMirror(int mirror, int which, void *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMirror(int mirror, int which, const void *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderMatrices(UINT index, int which, double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderMatrixCount(UINT *out) = 0;
};

// A named value of one property type, held twice: the stored default and the animated current
// value. Value pointers point to a value of the link's own type (chosen by its type code).
struct IPropertyLink : IKavroEngineObject
{
    virtual HRESULT STDMETHODCALLTYPE GetDefaultValue(void *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultValue(const void *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(void *out) = 0;
    // NULL resets the current value to the default value.
    virtual HRESULT STDMETHODCALLTYPE SetValue(const void *value) = 0;
};

// ---- Vertex buffers -----------------------------------------------------------------------------

// Vertex format codes of the vertex buffers.
enum : int {
    VERTEXFORMAT_VERTEX3D = 0,
    VERTEXFORMAT_VERTEX3DC = 1,
    VERTEXFORMAT_VERTEX3DT = 2,
    VERTEXFORMAT_VERTEX3DCT = 3,
};

// A CPU-side vertex list in one format; converts from and to the other formats on the way.
struct IVertexBuffer : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetFormat(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertex(UINT index, void *out, int format) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddVertex(const void *vertex, int format) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveVertex(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

// ---- Factory ------------------------------------------------------------------------------------

// Indices of the factory settings (GetSetting, SetSetting).
enum : UINT {
    SETTING_CACHEDRAWDATA = 0,
    SETTING_POLYGONCOUNT = 1,        // stored as 2^value
    SETTING_REDUCECORNERS = 2,
    SETTING_TEXTUREQUALITY = 3,      // stored as 2^value
    SETTING_DISTANCERENDERMODEL = 4, // stored as 2^value
    SETTING_FRUSTUMTEST = 5,
    SETTING_LATEDEPTHTEST = 6,
    SETTING_VERTEXBUFFEROBJECTS = 7,
    SETTING_OCCLUSIONQUERIES = 8,
    SETTING_RELEASECLIENTDATA = 9,
    SETTING_COUNT = 10,
};

// ReleaseContextResources flags.
enum : UINT {
    RELEASE_TEXTURES = 1,
    RELEASE_BUFFERS = 2,
    RELEASE_QUERIES = 4,
};

// Texture source kinds of CreateTexture.
enum : UINT {
    TEXTURESOURCE_PICTURE = 0,  // source is an IPicture
    TEXTURESOURCE_RAW = 1,      // source is width x height pixels, or NULL
};

// Creates and lists every engine object. The factory holds no references on what it created;
// every object must be released before the factory.
struct IKavroEngineFactory : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Initialize() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCapability(UINT which, int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSetting(UINT index, int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSetting(UINT index, int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRenderObject(const GUID *classId, const GUID *variantId,
                                                         IRenderObject **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePropertyLink(const GUID *riid, const GUID *classId,
                                                         IPropertyLink **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateController(const GUID *riid, ILinkController **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(const GUID *riid, TYPECODE typeCode, UINT width, UINT height,
                                                    void *source, UINT sourceKind, IKavroEngineTexture **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateScene(const GUID *riid, IScene **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCamera(const GUID *riid, ICamera **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(const GUID *riid, UINT format, IVertexBuffer **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObjectMemorySize(IKavroEngineObject *object, DWORD *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeObjectNames() = 0;
    virtual HRESULT STDMETHODCALLTYPE CompactMemory() = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseContextResources(UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReportUnreleasedObjects(IStrings *sink) = 0;
};
