// Exported functions of the advanced-object registry: light maps, light cones, glare, grass and
// liquids are created by class identifier and kept in a model's list of advanced objects.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroModel.h>

#include "Factory.h"
#include "Model.h"
#include "TypeCodes.h"

using namespace kavro;

extern "C" {

// Only null arguments are refused here; whether classId names an advanced-object class is left to
// the factory's AdvancedObject route.
HRESULT WINAPI CreateAdvancedObject(IKavroEngineFactory *factory, const GUID *classId, IRenderObject **out)
{
    if (!factory || !classId || !out)
        return E_POINTER;
    CKavroEngineFactory *own = FactoryOf(factory);
    // A factory that FactoryOf cannot map yields E_NOINTERFACE with *out cleared, while null
    // arguments return before *out is touched.
    if (!own) {
        *out = NULL;
        return E_NOINTERFACE;
    }
    return own->CreateByClass(CreateRoute::AdvancedObject, classId, NULL, reinterpret_cast<void **>(out));
}

HRESULT WINAPI GetAdvancedObject(IModel *model, UINT index, IRenderObject **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    // *out is cleared first, so every failure after a valid out pointer leaves NULL in it.
    if (!model)
        return E_POINTER;
    CModel *own = ModelOfInterface(model);
    // With three advanced objects, indices 0 to 2 are accepted and index 3 gives E_INVALIDARG.
    if (!own || index >= own->List(ModelList::AdvancedObjects).GetCount())
        return E_INVALIDARG;
    // QueryInterface hands the caller its own reference to the stored object, which the caller
    // must release.
    return own->List(ModelList::AdvancedObjects)[index]->GetObjectInterface()->QueryInterface(
        IID_IRenderObject, reinterpret_cast<void **>(out));
}

HRESULT WINAPI AddAdvancedObject(IModel *model, TYPECODE typeCode, IRenderObject **out)
{
    if (!model)
        return E_POINTER;
    // Type codes outside the advanced-object set fail before the model is looked up.
    if (!IsAdvancedObjectCode(typeCode))
        return E_INVALIDARG;
    CModel *own = ModelOfInterface(model);
    if (!own)
        return E_INVALIDARG;
    IKavroEngineFactory *factory = NULL;
    own->GetFactory(&factory);
    IKavroEngineObject *created = NULL;
    // A model without a factory gives E_FAIL and nothing is created.
    HRESULT hr = factory ? CreateObjectByTypeCode(factory, typeCode, &created) : E_FAIL;
    if (FAILED(hr) || !created) {
        // Nothing is added for an object that could not be created.
        if (out)
            *out = NULL;
        // A success code with no object is still reported as E_FAIL.
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The object joins the list before the interface query, so it stays in the model even if that
    // query fails.
    own->Append(ModelList::AdvancedObjects, CoreOf(created));
    if (out)
        return created->QueryInterface(IID_IRenderObject, reinterpret_cast<void **>(out));
    return S_OK;
}

HRESULT WINAPI RemoveAdvancedObject(IModel *model, UINT index)
{
    return RemoveFromModelList(model, ModelList::AdvancedObjects, index);
}

HRESULT WINAPI GetAdvancedObjectCount(IModel *model, int *out)
{
    return CountModelList(model, ModelList::AdvancedObjects, out);
}

} // extern "C"
