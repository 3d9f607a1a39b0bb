// Exported functions that locate an object in the object tree and move models and scenes
// between files and memory.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>

#include "ObjectCore.h"
#include "SaveToFile.h"
#include "StreamApi.h"

#include <KavroEngine/KavroScene.h>

#include <cwchar>

using namespace kavro;

namespace {

// ---- Tree paths ----------------------------------------------------------------------------------

size_t TextLength(const char *text) { return strlen(text); }
size_t TextLength(const wchar_t *text) { return wcslen(text); }

// Puts text in front of the buffer's text when both fit together below length characters;
// otherwise the buffer keeps its text.
template <class Char>
void Prepend(Char *buffer, int length, const Char *text)
{
    // For example, with buffer "b", text "a/" and length 4, the sum 1+2 is below 4, so the buffer
    // becomes "a/b". With length 3 the text is dropped and "b" stays.
    size_t used = TextLength(buffer), add = TextLength(text);
    if (used + add >= static_cast<size_t>(length))
        return;
    // memmove handles the overlapping shift. Moving used+1 characters carries the terminator
    // along.
    memmove(buffer + add, buffer, (used + 1) * sizeof(Char));
    memcpy(buffer, text, add * sizeof(Char));
}

// The object's name in the character type of the buffer (narrowed to the low bytes).
void NameOf(IKavroEngineObject *object, wchar_t (&name)[KAVRO_MESSAGE_CHARS])
{
    // Starting with a terminator keeps the buffer a valid string even if GetName writes nothing
    // into it.
    name[0] = 0;
    object->GetName(name, KAVRO_MESSAGE_CHARS, TRUE);
}

void NameOf(IKavroEngineObject *object, char (&name)[KAVRO_MESSAGE_CHARS])
{
    wchar_t wide[KAVRO_MESSAGE_CHARS];
    NameOf(object, wide);
    CopyStringW2A(name, KAVRO_MESSAGE_CHARS, wide);
}

template <class Char>
Char *TreePathName(IKavroEngineObject *object, Char *buffer, int length)
{
    if (!object || !buffer || length <= 0)
        return buffer;
    static const Char separator[2] = {'/', 0};
    // The buffer starts empty. The object's own name goes in first, and each ancestor and
    // separator is prepended, giving root/.../object. A name that does not fit is left out while
    // shorter pieces may still be added.
    buffer[0] = 0;
    Char name[KAVRO_MESSAGE_CHARS];
    NameOf(object, name);
    Prepend(buffer, length, name);
    IKavroEngineObject *parent = nullptr;
    object->GetParent(&parent);
    while (parent) {
        parent->Release();      // the tree holds the parent; only its name is read
        Prepend(buffer, length, separator);
        NameOf(parent, name);
        Prepend(buffer, length, name);
        IKavroEngineObject *next = nullptr;
        // The walk ends when GetParent leaves next null, at the root.
        parent->GetParent(&next);
        parent = next;
    }
    return buffer;
}

// ---- Indices ---------------------------------------------------------------------------------------

TYPECODE TypeCodeOf(IKavroEngineObject *object)
{
    TYPECODE code = 0;
    if (object)
        object->GetTypeCode(&code);
    return code;
}

// Calls act with the object's model or scene parent; answers fallback when there is none.
template <class OnModel, class OnScene, class R>
R WithParent(IKavroEngineObject *object, R fallback, OnModel onModel, OnScene onScene)
{
    // The fallback is returned when there is no object or no parent, when the parent is neither a
    // model nor a scene, or when a scene's object is not a camera.
    if (!object)
        return fallback;
    IKavroEngineObject *parent = nullptr;
    object->GetParent(&parent);
    if (!parent)
        return fallback;
    R result = fallback;
    IModel *model = nullptr;
    IScene *scene = nullptr;
    const TYPECODE code = TypeCodeOf(parent);
    // The type code is checked first, so QueryInterface is asked only for the interface that code
    // implies.
    if (code == TC_MODEL && SUCCEEDED(parent->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model)))) {
        result = onModel(model);
        model->Release();
    } else if (code == TC_SCENE &&
               SUCCEEDED(parent->QueryInterface(IID_IScene, reinterpret_cast<void **>(&scene)))) {
        // Among a scene's objects only the cameras have an index.
        ICamera *camera = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_ICamera, reinterpret_cast<void **>(&camera)))) {
            result = onScene(scene, camera);
            camera->Release();
        }
        scene->Release();
    }
    // The reference GetParent gave is released only after the callbacks have used the parent's
    // interfaces.
    parent->Release();
    return result;
}

// ---- Files -------------------------------------------------------------------------------------------

// Opens an existing file for reading; NULL when it cannot be opened.
IStdStream *OpenForReading(const wchar_t *path)
{
    IStdStream *stream = nullptr;
    const DWORD mode = 0x40;    // read access, others may read and write
    if (FAILED(CreateStreamW(&IID_IStdStream, &CLSID_StdFileStream, path, mode, reinterpret_cast<void **>(&stream))))
        return nullptr;
    return stream;
}

template <class Load>
HRESULT LoadFromFile(const wchar_t *path, Load load)
{
    if (!path)
        return E_POINTER;
    IStdStream *stream = OpenForReading(path);
    // A file that cannot be opened answers E_INVALIDARG, which is distinct from the E_POINTER
    // given for a null path.
    if (!stream)
        return E_INVALIDARG;
    LONG size = 0;
    // The whole file size is passed as the body size. load's HRESULT is returned unchanged, and
    // the stream is released whatever load answered.
    stream->GetSize(&size);
    HRESULT hr = load(stream, size);
    stream->Release();
    return hr;
}

} // namespace

namespace kavro {

// The folder part of a path, for a temporary file beside the target: "." for a bare file name;
// a root ("\\", "C:\\") and a drive ("C:") keep what names them.
void FolderOf(const wchar_t *path, std_vector<wchar_t, 1> &folder)
{
    // The last separator or colon decides the cut. For "C:\a\b.txt" the backslash at 4 gives
    // "C:\a". For "C:\b.txt" the backslash follows ':' and is kept, giving "C:\". "\b" gives "\",
    // and "C:b" gives "C:".
    size_t cut = 0;
    bool found = false;
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] == L'\\' || path[i] == L'/') {
            cut = (i == 0 || path[i - 1] == L':') ? i + 1 : i;
            found = true;
        } else if (path[i] == L':') {
            cut = i + 1;
            found = true;
        }
    }
    if (!found) {
        path = L".";
        cut = 1;
    }
    // The size is one more than the cut to hold the terminator.
    folder.SetSize(static_cast<uint32_t>(cut + 1));
    memcpy(folder.GetData(), path, cut * sizeof(wchar_t));
    folder[static_cast<uint32_t>(cut)] = 0;
}

} // namespace kavro

extern "C" {

char *WINAPI GetTreePathNameA(IKavroEngineObject *object, char *buffer, int length)
{
    return TreePathName(object, buffer, length);
}

wchar_t *WINAPI GetTreePathNameW(IKavroEngineObject *object, wchar_t *buffer, int length)
{
    return TreePathName(object, buffer, length);
}

HRESULT WINAPI GetModelIndex(IModel *model, IKavroEngineObject *child, int *out)
{
    if (!model || !child)
        return E_POINTER;
    // Children are compared by core rather than by interface pointer, so any interface of the
    // child matches.
    ObjectCore *sought = CoreOf(child);
    // models counts the model children before the match. For children [mesh, model, model*], the
    // search stops at 2 with models 1, so *out is 1. When the child is not found or is not a
    // model, *out is left unchanged and S_OK is still returned.
    int count = 0, models = 0;
    model->GetChildCount(&count);
    for (int i = 0; i < count; ++i) {
        IRenderObject *item = nullptr;
        if (FAILED(model->GetChild(static_cast<UINT>(i), &item)) || !item)
            continue;
        const bool isModel = TypeCodeOf(item) == TC_MODEL;
        const bool found = CoreOf(item) == sought;
        item->Release();
        if (found) {
            if (isModel && out)
                *out = models;
            break;
        }
        if (isModel)
            ++models;
    }
    return S_OK;
}

int WINAPI GetIndex(IKavroEngineObject *object)
{
    // Answers -1 when the object has no model parent and is not a camera in a scene.
    return WithParent(
        object, -1,
        [&](IModel *model) {
            int index = -1;
            model->GetChildIndex(object, &index);
            return index;
        },
        [&](IScene *scene, ICamera *camera) {
            int index = -1;
            scene->GetCameraIndex(camera, &index);
            return index;
        });
}

int WINAPI SetIndex(IKavroEngineObject *object, int index)
{
    // Answers 1 only when the move returns exactly S_OK; any other success code, such as S_FALSE,
    // gives 0.
    return WithParent(
        object, 0, [&](IModel *model) { return model->MoveChild(object, index) == S_OK ? 1 : 0; },
        [&](IScene *scene, ICamera *camera) { return scene->MoveCamera(camera, index) == S_OK ? 1 : 0; });
}

HRESULT WINAPI LoadModelFromFileW(IModel *model, const wchar_t *path, IStrings *messages)
{
    return LoadFromFile(path, [&](IStdStream *stream, LONG size) { return model->LoadModel(stream, size, messages); });
}

HRESULT WINAPI LoadModelFromFileA(IModel *model, const char *path, IStrings *messages)
{
    if (!path)
        return E_POINTER;
    // A path that cannot be widened answers E_INVALIDARG here, while the Save...A functions answer
    // E_FAIL for the same case.
    WidePath wide(path);
    return wide.Get() ? LoadModelFromFileW(model, wide.Get(), messages) : E_INVALIDARG;
}

HRESULT WINAPI SaveModelToFileW(IModel *model, const wchar_t *path)
{
    return SaveToFile(path, [&](IStdStream *stream) { return model->SaveModel(stream, NULL); });
}

HRESULT WINAPI SaveModelToFileA(IModel *model, const char *path)
{
    if (!path)
        return E_POINTER;
    WidePath wide(path);
    return wide.Get() ? SaveModelToFileW(model, wide.Get()) : E_FAIL;
}

HRESULT WINAPI LoadSceneFromFileW(IScene *scene, const wchar_t *path, IStrings *messages)
{
    return LoadFromFile(path, [&](IStdStream *stream, LONG size) { return scene->LoadScene(stream, size, messages); });
}

HRESULT WINAPI LoadSceneFromFileA(IScene *scene, const char *path, IStrings *messages)
{
    if (!path)
        return E_POINTER;
    WidePath wide(path);
    return wide.Get() ? LoadSceneFromFileW(scene, wide.Get(), messages) : E_INVALIDARG;
}

HRESULT WINAPI SaveSceneToFileW(IScene *scene, const wchar_t *path)
{
    return SaveToFile(path, [&](IStdStream *stream) { return scene->SaveScene(stream, NULL); });
}

HRESULT WINAPI SaveSceneToFileA(IScene *scene, const char *path)
{
    if (!path)
        return E_POINTER;
    WidePath wide(path);
    return wide.Get() ? SaveSceneToFileW(scene, wide.Get()) : E_FAIL;
}

} // extern "C"
