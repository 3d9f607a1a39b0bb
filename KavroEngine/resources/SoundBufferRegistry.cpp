// Exported functions of the sound-buffer registry: creation for a factory, the sound-buffer list
// of a model, and the private data other libraries keep on a buffer.
#define KAVROENGINE_BUILD
#include "SoundBuffer.h"

#include "Factory.h"
#include "Model.h"
#include "Optimize.h"

#include <cstring>

using namespace kavro;

namespace {

// Maps the exported interface to its buffer through its object core. A NULL result means the
// interface is not one of this engine's buffers, which callers report as E_INVALIDARG.
CKavroEngineSoundBuffer *BufferOfInterface(IKavroEngineSoundBuffer *buffer)
{
    return CKavroEngineSoundBuffer::Of(CoreOf(buffer));
}

// A buffer that holds its own data: SOURCE unlinked and naming no other buffer.
bool HoldsOwnData(CKavroEngineSoundBuffer *buffer)
{
    // Both parts of SOURCE must be negative. A buffer with a link, or with a stored index, plays
    // another buffer's data and is kept out of merging.
    return buffer && buffer->Source().Link() < 0 && buffer->Source().OwnValue() < 0;
}

// ---- The merge callbacks of OptimizeSoundBuffers ------------------------------------------------

void WINAPI CollectSoundBuffers(IModel *root, KavroObjectArray *objects)
{
    // Gathers from root's sound-buffer lists only the buffers that pass HoldsOwnData, so buffers
    // already retired onto a keeper are not compared again.
    CollectModelList(root, ModelList::SoundBuffers, objects,
                     [](ObjectCore *item) { return HoldsOwnData(CKavroEngineSoundBuffer::Of(item)); });
}

// Adapts SoundBuffersDataEquals to the generic object signature the optimizer calls. A nonzero
// result means both buffers hold the same nonempty bytes.
BOOL WINAPI SoundBuffersEqual(IKavroEngineObject *first, IKavroEngineObject *other)
{
    return SoundBuffersDataEquals(reinterpret_cast<IKavroEngineSoundBuffer *>(first),
                                  reinterpret_cast<IKavroEngineSoundBuffer *>(other));
}

// The type code is ignored. A keeper is always a new sound buffer appended through AddSoundBuffer,
// which also flags the models above it.
HRESULT WINAPI AddKeeperSoundBuffer(IModel *model, TYPECODE, IKavroEngineObject **out)
{
    return AddSoundBuffer(model, reinterpret_cast<IKavroEngineSoundBuffer **>(out));
}

// In the model and the models below it, the own-data buffers whose SOURCE means oldIndex.
void WINAPI RedirectSoundBufferIndex(IModel *model, int oldIndex, int newIndex)
{
    CModel *own = ModelOfInterface(model);
    // A model of another kind is left alone, and so are its children.
    if (!own)
        return;
    auto &buffers = own->List(ModelList::SoundBuffers);
    for (uint32_t i = 0; i < buffers.GetCount(); ++i) {
        CKavroEngineSoundBuffer *buffer = CKavroEngineSoundBuffer::Of(buffers[i]);
        if (buffer && buffer->Source().Link() < 0 && buffer->Source().OwnValue() == oldIndex)
        {
            // Marking the buffer changed follows the reassignment.
            buffer->Source().AssignValue(newIndex);
            buffer->MarkChanged();
        }
    }
    auto &children = own->List(ModelList::Children);
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        IModel *child = nullptr;
        if (SUCCEEDED(children[i]->GetObjectInterface()->QueryInterface(IID_IModel,
                                                                         reinterpret_cast<void **>(&child))) &&
            child) {
            // A child's buffers count one more model level in the upper 16 bits, the form
            // RetireSoundBuffer writes as (levels << 16) | index. Both indices therefore grow by
            // 0x10000 per level down: index 3 seen from two levels below is 0x20003.
            RedirectSoundBufferIndex(child, oldIndex + 0x10000, newIndex + 0x10000);
            // QueryInterface added a reference to child. Releasing it after the recursive call
            // keeps the count balanced.
            child->Release();
        }
    }
}

// The duplicate stays in its model and plays the keeper's data from now on.
void WINAPI RetireSoundBuffer(IKavroEngineObject *object, int levels, int keeperIndex)
{
    // Packs the number of model levels up to the keeper into the upper 16 bits and the keeper's
    // index into the lower bits. Levels 1 and index 5 give 0x10005.
    if (CKavroEngineSoundBuffer *buffer = CKavroEngineSoundBuffer::Of(CoreOf(object)))
        buffer->Source().SetValue((levels << 16) | keeperIndex);
}

} // namespace

extern "C" {

HRESULT WINAPI CreateSoundBuffer(IKavroEngineFactory *factory, const GUID *riid, IKavroEngineSoundBuffer **out)
{
    // A null riid or out gives E_POINTER before anything is written. Any interface other than the
    // buffer's own clears *out and gives E_NOINTERFACE.
    if (!riid || !out)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IKavroEngineSoundBuffer)) {
        *out = NULL;
        return E_NOINTERFACE;
    }
    CKavroEngineFactory *own = factory ? FactoryOf(factory) : nullptr;
    if (!own) {
        *out = NULL;
        // A factory that is not this engine's gives E_NOINTERFACE; a null one gives E_POINTER.
        return factory ? E_NOINTERFACE : E_POINTER;
    }
    return own->CreateByClass(CreateRoute::SoundBuffer, &IID_IKavroEngineSoundBuffer, NULL,
                              reinterpret_cast<void **>(out));
}

HRESULT WINAPI GetSoundBuffer(IModel *model, UINT index, IKavroEngineSoundBuffer **out)
{
    if (!model || !out)
        return E_POINTER;
    CModel *own = ModelOfInterface(model);
    // On an index past the list's end, *out is left untouched.
    if (!own || index >= own->List(ModelList::SoundBuffers).GetCount())
        return E_INVALIDARG;
    // QueryInterface hands out a new reference, which the caller releases.
    return own->List(ModelList::SoundBuffers)[index]->GetObjectInterface()->QueryInterface(
        IID_IKavroEngineSoundBuffer, reinterpret_cast<void **>(out));
}

HRESULT WINAPI AddSoundBuffer(IModel *model, IKavroEngineSoundBuffer **out)
{
    if (!model)
        return E_POINTER;
    CModel *own = ModelOfInterface(model);
    if (!own)
        return E_INVALIDARG;
    IKavroEngineFactory *factory = NULL;
    own->GetFactory(&factory);
    IKavroEngineObject *created = NULL;
    // Any failure to get the factory or create the object clears *out when given and reports
    // E_FAIL; nothing is appended.
    if (!factory || FAILED(CreateObjectByTypeCode(factory, TC_SOUNDBUFFER, &created)) || !created) {
        if (out)
            *out = NULL;
        return E_FAIL;
    }
    // The model's list takes the created object. The AddRef below gives out a reference of its own
    // for the caller.
    own->Append(ModelList::SoundBuffers, CoreOf(created));
    if (out) {
        *out = reinterpret_cast<IKavroEngineSoundBuffer *>(created);
        created->AddRef();
    }
    // The models above learn that the per-frame walk must come down here.
    for (CModel *above = ModelOfObject(own->GetParentCore()); above; above = ModelOfObject(above->GetParentCore()))
        above->SetSoundSubtree(1);
    return S_OK;
}

HRESULT WINAPI RemoveSoundBuffer(IModel *model, UINT index)
{
    return RemoveFromModelList(model, ModelList::SoundBuffers, index);
}

HRESULT WINAPI GetSoundBufferCount(IModel *model, int *out)
{
    return CountModelList(model, ModelList::SoundBuffers, out);
}

HRESULT WINAPI GetSoundBufferPrivateData(IKavroEngineSoundBuffer *buffer, DWORD key, DWORD *out)
{
    if (!buffer || !out)
        return E_POINTER;
    CKavroEngineSoundBuffer *own = BufferOfInterface(buffer);
    if (!own)
        return E_INVALIDARG;
    DWORD value = 0;
    // E_FAIL when nothing is stored under key; *out is then left untouched.
    if (!own->FindPrivateData(key, value))
        return E_FAIL;
    *out = value;
    return S_OK;
}

HRESULT WINAPI SetSoundBufferPrivateData(IKavroEngineSoundBuffer *buffer, DWORD key, DWORD value)
{
    if (!buffer)
        return E_POINTER;
    CKavroEngineSoundBuffer *own = BufferOfInterface(buffer);
    if (!own)
        return E_INVALIDARG;
    own->StorePrivateData(key, value);
    return S_OK;
}

int WINAPI SoundBuffersDataEquals(IKavroEngineSoundBuffer *a, IKavroEngineSoundBuffer *b)
{
    if (!a || !b)
        return 0;
    int sizeA = 0, sizeB = 0;
    a->GetDataSize(&sizeA);
    b->GetDataSize(&sizeB);
    // Sizes start at 0, so a failing GetDataSize also ends here. Empty buffers never compare equal
    // and are never merged.
    if (sizeA == 0 || sizeA != sizeB)
        return 0;
    void *dataA = NULL, *dataB = NULL;
    if (FAILED(a->GetDataPointer(&dataA)) || FAILED(b->GetDataPointer(&dataB)))
        return 0;
    // Equal sizes let one memcmp length cover both blocks.
    return memcmp(dataA, dataB, static_cast<size_t>(sizeA)) == 0 ? 1 : 0;
}

HRESULT WINAPI GetValidSoundBuffer(IKavroEngineObject *object, int packedIndex, IKavroEngineSoundBuffer **out)
{
    if (!object || !out)
        return E_POINTER;
    CKavroEngineSoundBuffer *found = CKavroEngineSoundBuffer::Find(CoreOf(object), packedIndex);
    *out = found;
    if (!found)
        return E_FAIL;
    found->AddRef();
    return S_OK;
}

HRESULT WINAPI OptimizeSoundBuffers(IModel *root, OptimizeProgressProc progress, void *userData, int *merged)
{
    // Hands the generic optimizer the five sound-buffer callbacks defined above, along with
    // progress and userData; merged receives its count.
    return OptimizeKavroEngineObjects(root, CollectSoundBuffers, SoundBuffersEqual, AddKeeperSoundBuffer,
                                      RedirectSoundBufferIndex, RetireSoundBuffer, progress, userData, merged);
}

} // extern "C"
