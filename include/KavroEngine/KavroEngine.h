// Exported functions of KavroEngine32.
#pragma once

#include "KavroIdentifiers.h"
#include "KavroInterfaces.h"
#include "KavroTypes.h"

// Plain declarations (no dllimport): the 32-bit import library carries the undecorated export
// names, which the linker's stdcall fix-up matches to the decorated references.
#define KAVROAPI WINAPI

extern "C" {

// ---- Factory and object creation ----------------------------------------------------------------

// riid must be IID_IKavroEngineFactory (else E_UNEXPECTED).
HRESULT KAVROAPI CreateKavroEngineFactory(const GUID *riid, IKavroEngineFactory **out);
// Creates the object of a type code through the factory operation that serves it.
HRESULT KAVROAPI CreateKavroEngineObject(IKavroEngineFactory *factory, TYPECODE typeCode, IKavroEngineObject **out);

// ---- Type tests (1 or 0) ------------------------------------------------------------------------

BOOL KAVROAPI IsPrimitive(TYPECODE code);
BOOL KAVROAPI IsCylindricSolid(TYPECODE code);
BOOL KAVROAPI IsProperty(TYPECODE code);
BOOL KAVROAPI IsTexture(TYPECODE code);
BOOL KAVROAPI IsRenderObject(TYPECODE code);
BOOL KAVROAPI IsAdvancedObject(TYPECODE code);
BOOL KAVROAPI IsWideAreaObject(TYPECODE code);
BOOL KAVROAPI IsShader(TYPECODE code);
BOOL KAVROAPI IsSameCategory(TYPECODE a, TYPECODE b);
BOOL KAVROAPI PropertyTypesAreCompatible(TYPECODE a, TYPECODE b);

// ---- Property accessors -------------------------------------------------------------------------
// The plain forwarders need a live property of the named type. The others test the property's
// type, report a NULL or wrongly typed property in the message box and answer 0 (or a zero value).

int KAVROAPI get_link(IProperty *property);
HRESULT KAVROAPI set_link(IProperty *property, int link);
BOOL KAVROAPI get_bool(IBOOLProperty *property);
DWORD KAVROAPI get_dword(IDWORDProperty *property);
int KAVROAPI get_int(IINTProperty *property);
double KAVROAPI get_double(IDOUBLEProperty *property);
HRESULT KAVROAPI set_bool(IBOOLProperty *property, BOOL value);
HRESULT KAVROAPI set_dword(IDWORDProperty *property, DWORD value);
HRESULT KAVROAPI set_int(IINTProperty *property, int value);
HRESULT KAVROAPI set_double(IDOUBLEProperty *property, double value);

double KAVROAPI get_x(IProperty *property);
double KAVROAPI get_y(IProperty *property);
double KAVROAPI get_z(IProperty *property);
int KAVROAPI set_x(IProperty *property, double value);
int KAVROAPI set_y(IProperty *property, double value);
int KAVROAPI set_z(IProperty *property, double value);
double KAVROAPI get_v_coord(IProperty *property, int index);
int KAVROAPI set_v_coord(IProperty *property, int index, double value);
double KAVROAPI get_u(IProperty *property);
double KAVROAPI get_v(IProperty *property);
int KAVROAPI set_u(IProperty *property, double value);
int KAVROAPI set_v(IProperty *property, double value);
COLORREF KAVROAPI get_color(IProperty *property);
int KAVROAPI set_color(IProperty *property, COLORREF value);
VERTEX3D KAVROAPI get_vertex3d(IProperty *property);
int KAVROAPI set_vertex3d(IProperty *property, const VERTEX3D *value);
VERTEX3DC KAVROAPI get_vertex3dc(IProperty *property);
int KAVROAPI set_vertex3dc(IProperty *property, const VERTEX3DC *value);
VERTEX3DT KAVROAPI get_vertex3dt(IProperty *property);
int KAVROAPI set_vertex3dt(IProperty *property, const VERTEX3DT *value);
VERTEX3DCT KAVROAPI get_vertex3dct(IProperty *property);
int KAVROAPI set_vertex3dct(IProperty *property, const VERTEX3DCT *value);
TEXCOORD KAVROAPI get_texcoord(IProperty *property);
int KAVROAPI set_texcoord(IProperty *property, const TEXCOORD *value);
VECTOR3D KAVROAPI get_vector3d(IProperty *property);
int KAVROAPI set_vector3d(IProperty *property, const VECTOR3D *value);

// ---- Tree paths, indices, model and scene files ---------------------------------------------------

// The names from the topmost ancestor down to the object, joined by "/". A name or separator
// that does not fit below length characters is left out whole. Answers the buffer.
char *KAVROAPI GetTreePathNameA(IKavroEngineObject *object, char *buffer, int length);
wchar_t *KAVROAPI GetTreePathNameW(IKavroEngineObject *object, wchar_t *buffer, int length);
// The child's position among the model's children that are models; *out is left alone when the
// child is not one of them.
HRESULT KAVROAPI GetModelIndex(IModel *model, IKavroEngineObject *child, int *out);
// The object's index in its model's lists or among its scene's cameras; -1 without one.
int KAVROAPI GetIndex(IKavroEngineObject *object);
// Moves the object within its model's list or its scene's cameras; 1 on success.
int KAVROAPI SetIndex(IKavroEngineObject *object, int index);
// Loading: E_INVALIDARG when the file cannot be opened; damage is reported as warnings in
// messages (may be NULL). Saving writes a temporary file beside the target and replaces the
// target only when every byte was written; otherwise E_FAIL and the old file stays.
// Narrow paths are in the system's ANSI code page.
HRESULT KAVROAPI LoadModelFromFileA(IModel *model, const char *path, IStrings *messages);
HRESULT KAVROAPI LoadModelFromFileW(IModel *model, const wchar_t *path, IStrings *messages);
HRESULT KAVROAPI SaveModelToFileA(IModel *model, const char *path);
HRESULT KAVROAPI SaveModelToFileW(IModel *model, const wchar_t *path);
HRESULT KAVROAPI LoadSceneFromFileA(IScene *scene, const char *path, IStrings *messages);
HRESULT KAVROAPI LoadSceneFromFileW(IScene *scene, const wchar_t *path, IStrings *messages);
HRESULT KAVROAPI SaveSceneToFileA(IScene *scene, const char *path);
HRESULT KAVROAPI SaveSceneToFileW(IScene *scene, const wchar_t *path);

// ---- Controller operations ----------------------------------------------------------------------
// Names are UTF-16 when wide is non-zero, else narrow; they are cut to 1023 characters. The
// recursive forms follow the controllers each controller designates in the child models.

// Clears link indices of the object's properties that point past its model's links (the model
// is the object itself or its parent); answers how many it cleared.
DWORD KAVROAPI PerformLinkCorrection(IDynamicObject *object);
// Appends a copy of the controller (name NULL: its own name) to its model, and copies of the
// controllers it designates to the child models; E_ABORT for a controller of no model.
HRESULT KAVROAPI DuplicateController(ILinkController *controller, const void *name, BOOL wide);
HRESULT KAVROAPI RenameController(ILinkController *controller, const void *name, BOOL wide);
// A new controller of the two controllers' model moving every link component linearly from
// its state under first at firstTime to its state under second at secondTime over duration;
// E_ABORT when the controllers belong to different models or to none.
HRESULT KAVROAPI GenerateInterController(ILinkController *first, double firstTime, ILinkController *second,
                                         double secondTime, double duration, BOOL recursive);
// Multiplies the total time and every knot time; a negative factor gives E_INVALIDARG.
HRESULT KAVROAPI ScaleController(ILinkController *controller, double factor, BOOL recursive);
// Removes the controller from its model (the designated child controllers first, when asked).
HRESULT KAVROAPI DeleteController(ILinkController *controller, BOOL recursive);

// ---- Conversions --------------------------------------------------------------------------------

// Switches a cylindric solid to another variant (TC_CYLINDRICSOLID_CYLINDER, _CONE or _FREE) and
// marks it changed; nothing else of the object changes. E_POINTER for a NULL object,
// E_INVALIDARG for a code that is no cylindric-solid code or an object that is no cylindric
// solid, E_ABORT for the object's present code.
HRESULT KAVROAPI ConvertCylindricSolid(IKavroEngineObject *object, TYPECODE typeCode);

} // extern "C"
