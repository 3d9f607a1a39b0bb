// Interfaces of the animation objects and of the model:
//
//   IPropertyControl  how one value component of one property link changes over a period
//   ITimeController   a period (total time) and a position in it (time)
//   ILinkController   one animation of a model: a property control per link component
//   IModel            the container object with its seven ordered lists
//
// Every interface derives from IUnknown; the order of the operations is the binary interface
// between the engine library, the game and the audio server.
#pragma once

#include "KavroEngine.h"
#include "KavroInterfaces.h"

#include <cstdint>

// ---- Property controls ----------------------------------------------------------------------------

// How a control computes its component.
enum ControlMethod : uint32_t {
    CM_DEFAULT = 0,     // the link's default value
    CM_CONSTANT = 1,    // the start value
    CM_STEP = 2,        // the value of the last knot passed; the start value before the first knot
    CM_LINEAR = 3,      // linear through (0, start), the knots and (total time, end)
    CM_MATH_FUNC = 4,   // stored and saved, never evaluated: the component keeps its value
    CM_RANDOM = 5,      // a fresh random value between start and end at every evaluation
};

// One value of a control, read by the kind of component it belongs to: a double; an integer
// (BOOL, DWORD and INT links) or a colour 0xAABBGGRR in the first 4 bytes.
union ControlValue
{
    double Double;
    int32_t Int;
    COLORREF Color;
    uint8_t Bytes[8];
};

struct ControlKnot
{
    double Time;
    ControlValue Value;
};

// Embedded in its link controller: not reference counted (AddRef and Release do nothing); a
// control pointer stays valid while the controller keeps the control.
struct IPropertyControl : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetMethod(int32_t *out) = 0;
    // A method above CM_RANDOM gives E_INVALIDARG.
    virtual HRESULT STDMETHODCALLTYPE SetMethod(uint32_t method) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStartValue(ControlValue *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStartValue(const ControlValue *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetKnot(UINT index, ControlKnot *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetKnot(UINT index, const ControlKnot *knot) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetKnotCount(UINT *out) = 0;
    // New knots have time 0.0 and an all-zero value.
    virtual HRESULT STDMETHODCALLTYPE SetKnotCount(UINT count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEndValue(ControlValue *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEndValue(const ControlValue *value) = 0;
    // length in characters, terminator included; buffer is wchar_t* when wide, else char*.
    virtual HRESULT STDMETHODCALLTYPE GetMathFuncTerms(void *buffer, UINT length, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMathFuncTermsLength(UINT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMathFuncTerms(const void *text, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMathFuncSamplingTime(double *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMathFuncSamplingTime(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMathFuncChanged(int32_t *out) = 0;
};

// ---- Time controllers -----------------------------------------------------------------------------

// A period and a position in it. Nothing advances the time by itself: its owner sets it.
struct ITimeController : IKavroEngineObject
{
    virtual HRESULT STDMETHODCALLTYPE GetTotalTime(double *out) = 0;
    // A value <= 0 gives E_INVALIDARG.
    virtual HRESULT STDMETHODCALLTYPE SetTotalTime(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTime(double *out) = 0;
    // A negative value sets the time to the total time.
    virtual HRESULT STDMETHODCALLTYPE SetTime(double value) = 0;
    // The time mapped into the period.
    virtual HRESULT STDMETHODCALLTYPE GetWrappedTime(double *out) = 0;
};

// One animation of a model: the controls of every component of every property link of the
// model, and for each child model the controller that runs in it while this one is active.
struct ILinkController : ITimeController
{
    // The control of one component of one link, without a reference.
    virtual HRESULT STDMETHODCALLTYPE GetPropertyControl(UINT link, UINT component, IPropertyControl **out) = 0;
    // childModel counts only the children that are models; -1 = none.
    virtual HRESULT STDMETHODCALLTYPE GetChildActiveController(UINT childModel, int32_t *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChildActiveController(UINT childModel, int32_t controller) = 0;
    // Sets the current value of every link of the model from the controls at that time.
    virtual HRESULT STDMETHODCALLTYPE Apply(double time) = 0;
};

// ---- Model ----------------------------------------------------------------------------------------

// A tree node: child render objects and the model's property links, link controllers,
// textures, advanced objects, shaders and sound buffers. Every index stored elsewhere into
// these lists is renumbered whenever a list shrinks or is reordered.
struct IModel : IRenderObject
{
    // Mode 0 adds one VERTEX3D at the origin; mode 1 (triangles) is not served.
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAngles(UINT index, IDOUBLEProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCentre(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLightPosition(IVERTEX3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(IDWORDProperty **out) = 0;
    // Answers S_FALSE on success.
    virtual HRESULT STDMETHODCALLTYPE GetScales(IVECTOR3DProperty **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVectors(UINT index, IVECTOR3DProperty **out) = 0;

    virtual HRESULT STDMETHODCALLTYPE GetChild(UINT index, IRenderObject **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddChild(TYPECODE typeCode, IRenderObject **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveChild(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildCount(int *out) = 0;

    virtual HRESULT STDMETHODCALLTYPE GetPropertyLink(UINT index, IPropertyLink **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPropertyLink(TYPECODE typeCode, IPropertyLink **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemovePropertyLink(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyLinkCount(int *out) = 0;

    virtual HRESULT STDMETHODCALLTYPE GetController(UINT index, ILinkController **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddController(ILinkController **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveController(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetControllerCount(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetActiveController(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActiveController(int index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeSync(int *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTimeSync(int value) = 0;

    virtual HRESULT STDMETHODCALLTYPE GetTexture(UINT index, IKavroEngineTexture **out) = 0;
    // The five arguments of the factory's CreateTexture.
    virtual HRESULT STDMETHODCALLTYPE AddTexture(TYPECODE typeCode, UINT width, UINT height, void *source,
                                                 UINT sourceKind, IKavroEngineTexture **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveTexture(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTextureCount(int *out) = 0;

    // The object's index in the first of the seven lists that holds it, else -1.
    virtual HRESULT STDMETHODCALLTYPE GetChildIndex(IKavroEngineObject *object, int *out) = 0;
    // Moves the object within whichever list holds it.
    virtual HRESULT STDMETHODCALLTYPE MoveChild(IKavroEngineObject *object, int index) = 0;
    // The explicit matrix, else the model-view matrix of the last drawing; 16 doubles.
    virtual HRESULT STDMETHODCALLTYPE GetMatrix(double *out) = 0;
    // NULL removes the explicit matrix.
    virtual HRESULT STDMETHODCALLTYPE SetMatrix(const double *matrix) = 0;

    virtual HRESULT STDMETHODCALLTYPE LoadModel(IStdStream *stream, LONG size, IStrings *messages) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveModel(IStdStream *stream, LONG *outSize) = 0;
    // Empties the seven lists; properties, name, active controller and time sync stay.
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

// ---- Exports: advanced objects --------------------------------------------------------------------

extern "C" {

// Creates a light map, light cone, glare, grass or liquid by its class identifier
// (IID_ILightMap .. IID_ILiquid); the caller holds the only reference.
HRESULT KAVROAPI CreateAdvancedObject(IKavroEngineFactory *factory, const GUID *classId, IRenderObject **out);
// The entry of the model's advanced-object list, with a reference.
HRESULT KAVROAPI GetAdvancedObject(IModel *model, UINT index, IRenderObject **out);
// Creates an advanced object of the type code and appends it to the model's list; out may be NULL.
HRESULT KAVROAPI AddAdvancedObject(IModel *model, TYPECODE typeCode, IRenderObject **out);
HRESULT KAVROAPI RemoveAdvancedObject(IModel *model, UINT index);
HRESULT KAVROAPI GetAdvancedObjectCount(IModel *model, int *out);

} // extern "C"
