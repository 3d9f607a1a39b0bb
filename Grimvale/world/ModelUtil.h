// Small helpers for walking engine model trees.
#pragma once

#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroInterfaces.h>
#include <KavroEngine/KavroResources.h>

#include <Helpers.h>

#include <cstdint>

// The object as interface I without a reference of its own (the caller holds the object), or
// NULL when it does not answer I.
template <class I>
I *QueryBorrowed(IUnknown *object, const GUID &iid)
{
    I *out = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&out))) || !out)
        return nullptr;
    out->Release();
    return out;
}

// The parent of a model when it is a model, with a reference; NULL at the top.
inline IModel *ParentModel(IKavroEngineObject *object)
{
    IKavroEngineObject *parent = nullptr;
    if (FAILED(object->GetParent(&parent)) || !parent)
        return nullptr;
    IModel *model = nullptr;
    if (FAILED(parent->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model))))
        model = nullptr;
    parent->Release();
    return model;
}

// Calls f(child, type code) for every child of the model, in order. The child is held during
// the call.
template <class F>
void ForEachChild(IModel *model, F f)
{
    int count = 0;
    model->GetChildCount(&count);
    for (int i = 0; i < count; ++i) {
        IRenderObject *child = nullptr;
        if (FAILED(model->GetChild(i, &child)) || !child)
            continue;
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        f(child, code);
        child->Release();
    }
}

// Calls f(child) for every child of the model whose type code is TC_MODEL, in order.
template <class F>
void ForEachChildModel(IModel *model, F f)
{
    ForEachChild(model, [&f](IRenderObject *child, TYPECODE code) {
        if (code == TC_MODEL)
            if (IModel *m = QueryBorrowed<IModel>(child, IID_IModel))
                f(m);
    });
}

// Calls f(object) for every advanced object of the model (light maps, glares, liquids ...).
template <class F>
void ForEachAdvancedObject(IModel *model, F f)
{
    int count = 0;
    GetAdvancedObjectCount(model, &count);
    for (int i = 0; i < count; ++i) {
        IRenderObject *object = nullptr;
        if (SUCCEEDED(GetAdvancedObject(model, static_cast<UINT>(i), &object)) && object) {
            f(object);
            object->Release();
        }
    }
}

// A new empty model made by the factory (with its reference), or NULL.
inline IModel *CreateEmptyModel(IKavroEngineFactory *factory)
{
    IRenderObject *object = nullptr;
    if (!factory || FAILED(factory->CreateRenderObject(&IID_IModel, nullptr, &object)) || !object)
        return nullptr;
    IModel *model = nullptr;
    if (FAILED(object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model))))
        model = nullptr;
    object->Release();
    return model;
}

// The bytes of pixels the texture really holds: its pixel data size when it holds the whole
// image, else 0. A texture holds its whole image or nothing; one whose file gave it a size but
// no pixels (a damaged file) is warned about. Buffers for a texture's pixels are sized from this,
// never from its width and height alone.
inline UINT HeldPixelBytes(IKavroEngineTexture *texture)
{
    UINT size = 0;
    if (!texture || FAILED(texture->GetPixelDataSize(&size)) || size == 0)
        return 0;
    uint8_t first = 0;
    if (SUCCEEDED(texture->GetPixels(&first, 1)))
        return size;
    char name[128] = "";
    UINT width = 0, height = 0;
    texture->GetName(name, sizeof(name), FALSE);
    texture->GetWidth(&width);
    texture->GetHeight(&height);
    ShowMessage("Warning: texture \"%s\" of %u x %u pixels holds no pixel data", name, width, height);
    return 0;
}
