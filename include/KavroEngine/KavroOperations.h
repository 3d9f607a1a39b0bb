// Exported operations of KavroEngine32 on whole objects and model trees: geometric transforms,
// matrix helpers, equality, merging of equal resources, and VRML import.
#pragma once

#include "KavroEngine.h"
#include "KavroModel.h"

// The objects of one kind that a merge run works on, in ascending pointer order: the engine's
// growable array of object pointers, filled by the collect callback (engine side: Optimize.h).
struct KavroObjectArray;

typedef void(WINAPI *CollectObjectsProc)(IModel *root, KavroObjectArray *objects);
// Non-zero when the two objects are to be merged.
typedef BOOL(WINAPI *ObjectsEqualProc)(IKavroEngineObject *first, IKavroEngineObject *other);
// Creates a new object of the kind and type code in the model's list; returns it with a reference.
typedef HRESULT(WINAPI *CreateKeeperProc)(IModel *model, TYPECODE typeCode, IKavroEngineObject **out);
// In the model and its whole subtree, makes every reference meaning oldIndex (as seen from the
// model) mean the packed index newIndex.
typedef void(WINAPI *RedirectIndexProc)(IModel *model, int oldIndex, int newIndex);
// Takes a duplicate out of use; levels is the number of models from its parent up to the
// keeper's model, keeperIndex the keeper's index there.
typedef void(WINAPI *RetireDuplicateProc)(IKavroEngineObject *object, int levels, int keeperIndex);
// Progress of a merge run; answers 0 go on, 1 skip this object, 2 abort.
typedef int(WINAPI *OptimizeProgressProc)(int stage, IKavroEngineObject *object, int percent, void *userData);

// Progress stages.
enum : int {
    OPTIMIZE_GROUP_STARTS = 0,
    OPTIMIZE_FOUND_EQUAL = 1,
    OPTIMIZE_GROUP_MERGED = 2,
};
// Progress answers.
enum : int {
    OPTIMIZE_CONTINUE = 0,
    OPTIMIZE_SKIP = 1,
    OPTIMIZE_ABORT = 2,
};

extern "C" {

// ---- Transforms -----------------------------------------------------------------------------------
// Each answers 1 when the object's class is handled (the change made), else 0; a NULL object
// gives 0. Axis 0 x, 1 y, 2 z.

int KAVROAPI MirrorRenderObject(IRenderObject *object, int axis);
int KAVROAPI TranslateRenderObject(IRenderObject *object, unsigned axis, double delta);
int KAVROAPI ScaleRenderObject(IRenderObject *object, double factor);
// angle in degrees; aboutCentre non-zero turns point lists about the mean of their points.
int KAVROAPI RotateRenderObject(IRenderObject *object, int axis, double angle, int aboutCentre);
// The lengths of the first three columns of a column-major 4x4 matrix; 0 for NULL arguments.
int KAVROAPI GetScaleFromMatrix(const double *matrix, VECTOR3D *out);
// The eye position of a view matrix; 0 for NULL arguments.
int KAVROAPI GetCameraPosition(const double *matrix, VERTEX3D *out);

// ---- Equality and merging ---------------------------------------------------------------------------

// 1 when both objects have the same type code and the same serialised bytes.
int KAVROAPI ObjectsEqual(IKavroEngineObject *a, IKavroEngineObject *b);
// Merges equal objects of one kind across the tree of root; merged (may be NULL) receives the
// number of objects merged away. E_POINTER for a NULL root or callback.
HRESULT KAVROAPI OptimizeKavroEngineObjects(IModel *root, CollectObjectsProc collect, ObjectsEqualProc equal,
                                            CreateKeeperProc createKeeper, RedirectIndexProc redirect,
                                            RetireDuplicateProc retire, OptimizeProgressProc progress,
                                            void *userData, int *merged);

// Merge the equal textures (same format, size, magnification filter and pixels) or the equal
// shaders (same kind, same program apart from blanks and line breaks) of the tree: each group
// keeps the member with the smallest index in the nearest model above all of them (or a new
// copy appended there), every reference to a duplicate (linked ones with their INT links) names
// the keeper, and the duplicates leave their models. Arguments and results as above.
HRESULT KAVROAPI OptimizeTextures(IModel *root, OptimizeProgressProc progress, void *userData, int *merged);
HRESULT KAVROAPI OptimizeShaders(IModel *root, OptimizeProgressProc progress, void *userData, int *merged);

// ---- Model export -------------------------------------------------------------------------------------

// Writes a model file of a copy of the model that carries every texture, shader and sound buffer
// the copy refers to from outside (references that name nothing become -1), with equal resources
// merged. E_POINTER for NULL arguments; the failure of writing otherwise.
HRESULT KAVROAPI ExportModel(IModel *model, IStdStream *target);
// The same into a file: a temporary file beside the target replaces it only when the whole model
// was written (E_FAIL otherwise, the old file stays); narrow paths are in the system's ANSI code
// page.
HRESULT KAVROAPI ExportModelToFileA(IModel *model, const char *path);
HRESULT KAVROAPI ExportModelToFileW(IModel *model, const wchar_t *path);

// ---- VRML import --------------------------------------------------------------------------------------

// Builds the geometry of a VRML 2.0 text file into the model. E_POINTER for NULL arguments,
// E_INVALIDARG when the file cannot be read. Images are looked for beside the file; a missing
// one is asked for once per import (until the question is cancelled), and images that cannot
// be read are reported together in one message at the end. A narrow path is in the system's
// ANSI code page.
HRESULT KAVROAPI VRMLtoModelA(const char *path, IModel *model);
HRESULT KAVROAPI VRMLtoModelW(const wchar_t *path, IModel *model);

} // extern "C"
