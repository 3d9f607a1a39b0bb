// Merging equal textures and equal shaders of a model tree on the generic merge driver: the
// duplicates leave their models and every reference (linked ones with their INT links) names
// the keeper.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroResources.h>

#include "Model.h"
#include "Optimize.h"

using namespace kavro;

namespace {

// The duplicate leaves its model's list at the index it holds there; the higher indices and
// the references to them move down with it.
template <HRESULT(WINAPI *Remove)(IModel *, UINT)>
void WINAPI RemoveFromParent(IKavroEngineObject *object, int, int)
{
    CModel *parent = ModelOfObject(CoreOf(object)->GetParentCore());
    int index = -1;
    if (parent && SUCCEEDED(parent->GetChildIndex(object, &index)) && index >= 0)
        Remove(parent, static_cast<UINT>(index));
}

HRESULT WINAPI RemoveTextureAt(IModel *model, UINT index)
{
    return model->RemoveTexture(index);
}

// ---- Textures ----------------------------------------------------------------------------------------

void WINAPI CollectTextures(IModel *root, KavroObjectArray *objects)
{
    CollectModelList(root, ModelList::Textures, objects);
}

BOOL WINAPI TexturesEqual(IKavroEngineObject *first, IKavroEngineObject *other)
{
    return TexturesDataEquals(reinterpret_cast<IKavroEngineTexture *>(first),
                              reinterpret_cast<IKavroEngineTexture *>(other));
}

// An empty texture of the type code; the driver copies the first member into it.
HRESULT WINAPI AddKeeperTexture(IModel *model, TYPECODE typeCode, IKavroEngineObject **out)
{
    return model->AddTexture(typeCode, 0, 0, nullptr, TEXTURESOURCE_RAW, reinterpret_cast<IKavroEngineTexture **>(out));
}

void WINAPI RedirectTextureIndex(IModel *model, int oldIndex, int newIndex)
{
    RedirectTextureIndices(model, oldIndex, newIndex);
}

// ---- Shaders -----------------------------------------------------------------------------------------

void WINAPI CollectShaders(IModel *root, KavroObjectArray *objects)
{
    CollectModelList(root, ModelList::Shaders, objects);
}

BOOL WINAPI ShadersEqual(IKavroEngineObject *first, IKavroEngineObject *other)
{
    return ShadersProgramEquals(reinterpret_cast<IKavroEngineShader *>(first),
                                reinterpret_cast<IKavroEngineShader *>(other));
}

HRESULT WINAPI AddKeeperShader(IModel *model, TYPECODE typeCode, IKavroEngineObject **out)
{
    return AddShader(model, typeCode, reinterpret_cast<IKavroEngineShader **>(out));
}

void WINAPI RedirectShaderIndex(IModel *model, int oldIndex, int newIndex)
{
    RedirectShaderIndices(model, oldIndex, newIndex);
}

} // namespace

extern "C" {

HRESULT WINAPI OptimizeTextures(IModel *root, OptimizeProgressProc progress, void *userData, int *merged)
{
    return OptimizeKavroEngineObjects(root, CollectTextures, TexturesEqual, AddKeeperTexture, RedirectTextureIndex,
                                      RemoveFromParent<RemoveTextureAt>, progress, userData, merged);
}

HRESULT WINAPI OptimizeShaders(IModel *root, OptimizeProgressProc progress, void *userData, int *merged)
{
    return OptimizeKavroEngineObjects(root, CollectShaders, ShadersEqual, AddKeeperShader, RedirectShaderIndex,
                                      RemoveFromParent<RemoveShader>, progress, userData, merged);
}

} // extern "C"
