// The merge driver's shared parts, for the per-kind optimisers of textures, shaders and sound
// buffers: the collected-object array, collecting a model list over a tree, redirecting packed
// indices in a subtree, and the nearest model above two objects.
//
// A per-kind optimiser passes OptimizeKavroEngineObjects (KavroOperations.h) its callbacks:
// collect (usually CollectModelList), equal, create keeper, redirect (usually a wrapper of
// RedirectTextureIndices or RedirectShaderIndices) and retire.
#pragma once

#include <KavroEngine/KavroOperations.h>

#include "ObjectCore.h"
#include "Vector.h"

// The objects of one kind, in ascending pointer order, each once.
struct KavroObjectArray
{
    sorted_vector<IKavroEngineObject *, 2> items;

    void Insert(IKavroEngineObject *object)
    {
        if (object && items.Find(object) == KV_NOT_FOUND)
            items.InsertSorted(object);
    }
};

class CModel;

namespace kavro {

// Every object of the list of every model of the tree under root (root included) that accept
// takes (NULL: every one) goes into objects.
void CollectModelList(IModel *root, ModelList list, KavroObjectArray *objects,
                      bool (*accept)(ObjectCore *object) = nullptr);

// In the model and its subtree, every texture (or vertex and fragment shader) reference that
// means from as seen from the model comes to mean the packed index to.
void RedirectTextureIndices(IModel *model, int oldIndex, int newIndex);
void RedirectShaderIndices(IModel *model, int oldIndex, int newIndex);

// The nearest model that stands above both objects (their parents and the models above them);
// NULL after a message when there is none.
ObjectCore *GetCommonParentModel(ObjectCore *a, ObjectCore *b);

} // namespace kavro
