// Small helpers for walking engine model trees.
#pragma once

#include <KavroEngine/KavroModel.h>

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

// Calls f(child) for every child of the model whose type code is TC_MODEL, in order. The child
// is held during the call.
template <class F>
void ForEachChildModel(IModel *model, F f)
{
    int count = 0;
    model->GetChildCount(&count);
    for (int i = 0; i < count; ++i) {
        IRenderObject *child = nullptr;
        if (FAILED(model->GetChild(i, &child)) || !child)
            continue;
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        if (code == TC_MODEL)
            if (IModel *m = QueryBorrowed<IModel>(child, IID_IModel))
                f(m);
        child->Release();
    }
}
