// Exported functions of the sound-buffer registry: creation for a factory, the sound-buffer list
// of a model, and the private data other libraries keep on a buffer.
#define KAVROENGINE_BUILD
#include "SoundBuffer.h"

#include "Factory.h"
#include "Model.h"

#include <cstring>

using namespace kavro;

namespace {

CKavroEngineSoundBuffer *BufferOfInterface(IKavroEngineSoundBuffer *buffer)
{
    return CKavroEngineSoundBuffer::Of(CoreOf(buffer));
}

} // namespace

extern "C" {

HRESULT WINAPI CreateSoundBuffer(IKavroEngineFactory *factory, const GUID *riid, IKavroEngineSoundBuffer **out)
{
    if (!riid || !out)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IKavroEngineSoundBuffer)) {
        *out = NULL;
        return E_NOINTERFACE;
    }
    CKavroEngineFactory *own = factory ? FactoryOf(factory) : nullptr;
    if (!own) {
        *out = NULL;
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
    if (!own || index >= own->List(ModelList::SoundBuffers).GetCount())
        return E_INVALIDARG;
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
    if (!factory || FAILED(CreateObjectByTypeCode(factory, TC_SOUNDBUFFER, &created)) || !created) {
        if (out)
            *out = NULL;
        return E_FAIL;
    }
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
    if (sizeA == 0 || sizeA != sizeB)
        return 0;
    void *dataA = NULL, *dataB = NULL;
    if (FAILED(a->GetDataPointer(&dataA)) || FAILED(b->GetDataPointer(&dataB)))
        return 0;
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

} // extern "C"
