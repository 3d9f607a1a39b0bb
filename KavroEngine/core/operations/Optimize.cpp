// Equality of objects by their serialised bytes, and the generic merge of equal objects of one
// kind over a model tree.

#define KAVROENGINE_BUILD
#include "Optimize.h"

#include "Helpers.h"
#include "Model.h"
#include "StreamApi.h"

#include <vector>

namespace kavro {

namespace {

// True only for a non-null object whose type code is TC_MODEL, so callers can pass an absent
// parent straight in.
bool IsModel(ObjectCore *object)
{
    return object && object->GetTypeCodeValue() == TC_MODEL;
}

// The parent when it is a model, else NULL.
ObjectCore *ParentModel(ObjectCore *object)
{
    ObjectCore *parent = object ? object->GetParentCore() : nullptr;
    return IsModel(parent) ? parent : nullptr;
}

// Depth first: the chosen list of this model comes first, then the same list of every child that
// is itself a model, at any depth. A NULL accept takes every non-null item. Duplicates are dropped
// by KavroObjectArray::Insert, not here.
void CollectFrom(ObjectCore *model, ModelList list, KavroObjectArray *objects, bool (*accept)(ObjectCore *))
{
    const uint32_t count = model->GetModelListCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        ObjectCore *item = model->GetModelListItem(list, i);
        if (item && (!accept || accept(item)))
            objects->Insert(item->GetObjectInterface());
    }
    const uint32_t children = model->GetModelListCount(ModelList::Children);
    for (uint32_t i = 0; i < children; ++i) {
        ObjectCore *child = model->GetModelListItem(ModelList::Children, i);
        if (IsModel(child))
            CollectFrom(child, list, objects, accept);
    }
}

// The serialised image of an object: a model's whole model file, else its own sections.
bool Serialise(IKavroEngineObject *object, std::vector<uint8_t> &bytes)
{
    // The image goes into a memory stream and then into bytes. ObjectsEqual compares two such
    // images byte for byte, so objects match only when everything they write matches.
    IStdStream *stream = CreateMemoryStream();
    if (!stream)
        return false;
    HRESULT hr;
    IModel *model = nullptr;
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    // A model is saved whole through SaveModel, so its children are part of its image. The IModel
    // reference from QueryInterface is released as soon as the save returns.
    if (code == TC_MODEL && SUCCEEDED(object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model))) && model) {
        hr = model->SaveModel(stream, NULL);
        model->Release();
    } else {
        hr = object->WriteToStream(stream, NULL);
    }
    LONG size = 0;
    // A failed write, a failed size query or a negative size gives false, and bytes is then left
    // as it was.
    bool ok = SUCCEEDED(hr) && SUCCEEDED(stream->GetSize(&size)) && size >= 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        LONG done = 0;
        // Reading starts at offset 0, so the whole image is copied whatever position the write
        // left behind.
        stream->SetPosition(0);
        // An empty image counts as success without a read. Otherwise the read must return exactly
        // size bytes.
        ok = size == 0 || (SUCCEEDED(stream->Read(bytes.data(), size, &done)) && done == size);
    }
    stream->Release();
    return ok;
}

// The index of object among model's children, found through model's IModel interface. It stays -1
// when model is NULL, has no IModel, or GetChildIndex does not set it.
int ChildIndex(ObjectCore *model, IKavroEngineObject *object)
{
    IModel *m = nullptr;
    int index = -1;
    if (model && SUCCEEDED(model->GetObjectInterface()->QueryInterface(IID_IModel, reinterpret_cast<void **>(&m))) &&
        m) {
        m->GetChildIndex(object, &index);
        m->Release();
    }
    return index;
}

// Models from object's parent up to ancestor; -1 when ancestor is not above.
int LevelsUpTo(ObjectCore *object, ObjectCore *ancestor)
{
    // For example, with an object inside model B and B inside model A, the result is 0 for
    // ancestor B and 1 for ancestor A. A parent that is not a model ends the walk.
    int levels = 0;
    for (ObjectCore *m = ParentModel(object); m; m = ParentModel(m), ++levels)
        if (m == ancestor)
            return levels;
    return -1;
}

// The walk starts at model itself, so a model counts as at or above itself. A NULL ancestor never
// matches.
bool IsAtOrAbove(ObjectCore *ancestor, ObjectCore *model)
{
    for (ObjectCore *m = model; m; m = ParentModel(m))
        if (m == ancestor)
            return true;
    return false;
}

class MergeRun
{
public:
    MergeRun(ObjectsEqualProc equal, CreateKeeperProc createKeeper, RedirectIndexProc redirect,
             RetireDuplicateProc retire, OptimizeProgressProc progress, void *userData, int *merged)
        : m_Equal(equal), m_CreateKeeper(createKeeper), m_Redirect(redirect), m_Retire(retire), m_Progress(progress),
          m_pUserData(userData), m_pMerged(merged)
    {
    }

    // Each pass takes the lowest remaining object as the first and compares it with every later
    // one. The group then leaves the list, and groups of two or more are merged. A SKIP at group
    // start drops only that first object. A SKIP on a found equal leaves that object in the list
    // for a later group. ABORT ends the whole run.
    void Run(KavroObjectArray &work)
    {
        auto &list = work.items;
        // The total is fixed at the start, so the reported percentage rises as the list shrinks.
        m_Total = list.GetCount();
        while (list.GetCount() > 0) {
            IKavroEngineObject *first = list[0];
            int answer = Report(OPTIMIZE_GROUP_STARTS, first, list.GetCount());
            if (answer == OPTIMIZE_ABORT)
                return;
            if (answer == OPTIMIZE_SKIP) {
                list.RemoveAt(0);
                continue;
            }
            std::vector<IKavroEngineObject *> group{first};
            for (uint32_t i = 1; i < list.GetCount(); ++i) {
                if (!m_Equal(first, list[i]))
                    continue;
                answer = Report(OPTIMIZE_FOUND_EQUAL, list[i], list.GetCount());
                if (answer == OPTIMIZE_ABORT)
                    return;
                if (answer != OPTIMIZE_SKIP)
                    group.push_back(list[i]);
            }
            // Members are looked up by Find because each RemoveAt shifts the indices of later
            // items.
            for (IKavroEngineObject *member : group) {
                uint32_t at = list.Find(member);
                if (at != KV_NOT_FOUND)
                    list.RemoveAt(at);
            }
            // A first object with no accepted equals is simply dropped.
            if (group.size() < 2)
                continue;
            IKavroEngineObject *keeper = Merge(group);
            // The merged stage is reported only when Merge produced a keeper.
            if (keeper && Report(OPTIMIZE_GROUP_MERGED, keeper, list.GetCount()) == OPTIMIZE_ABORT)
                return;
        }
    }

private:
    int Report(int stage, IKavroEngineObject *object, uint32_t remaining)
    {
        if (!m_Progress)
            return OPTIMIZE_CONTINUE;
        // For example, with a total of 10 and 4 remaining, this gives (1 - 0.4) * 100 = 60. Run
        // calls this only while the list is non-empty, so m_Total is at least 1.
        int percent = static_cast<int>((1.0 - static_cast<double>(remaining) / m_Total) * 100);
        return m_Progress(stage, object, percent, m_pUserData);
    }

    // Merges a group of two or more into one keeper; answers the keeper, or NULL when the group
    // could not be merged (members outside one tree, no keeper made).
    IKavroEngineObject *Merge(std::vector<IKavroEngineObject *> &group)
    {
        ObjectCore *first = CoreOf(group[0]);
        // Both common and every t lie on the chain of models above the first member, so one always
        // stands above the other. Keeping the higher of the two leaves common as the nearest model
        // above every accepted member. A NULL common is replaced by the first t.
        ObjectCore *common = ParentModel(first);
        // Members that share no model with the first stay as they are.
        std::vector<IKavroEngineObject *> members{group[0]};
        for (size_t i = 1; i < group.size(); ++i) {
            // A member with no shared model is left out of the merge, after GetCommonParentModel's
            // message.
            ObjectCore *t = GetCommonParentModel(first, CoreOf(group[i]));
            if (!t)
                continue;
            members.push_back(group[i]);
            if (!IsAtOrAbove(common, t))
                common = t;
        }
        if (!common || members.size() < 2)
            return nullptr;

        // The keeper: the member of the common model with the smallest index there, else a new
        // copy of the first member in the common model.
        IKavroEngineObject *keeper = nullptr;
        bool created = false;
        int best = -1;
        // Only members whose own parent model is common can be the keeper, and the one with the
        // lowest child index wins. For example, with indices 3 and 1, the member at index 1 is
        // chosen.
        for (IKavroEngineObject *m : members) {
            if (ParentModel(CoreOf(m)) != common)
                continue;
            int index = ChildIndex(common, m);
            if (index >= 0 && (best < 0 || index < best)) {
                best = index;
                keeper = m;
            }
        }
        IModel *commonModel = nullptr;
        // The common model is needed to create a new keeper in it. From here on, every path
        // releases this reference.
        common->GetObjectInterface()->QueryInterface(IID_IModel, reinterpret_cast<void **>(&commonModel));
        if (!commonModel)
            return nullptr;
        if (keeper) {
            // This extra reference balances the Release at the end, whichever way the keeper was
            // found.
            keeper->AddRef();
        } else {
            TYPECODE code = 0;
            members[0]->GetTypeCode(&code);
            if (FAILED(m_CreateKeeper(commonModel, code, &keeper)) || !keeper) {
                commonModel->Release();
                return nullptr;
            }
            // A new keeper takes the first member's content. Because created is set, the first
            // member is retired like the others.
            keeper->CopyFrom(members[0]);
            created = true;
        }
        const int keeperIndex = ChildIndex(common, keeper);
        int mergedAway = 0;
        for (IKavroEngineObject *v : members) {
            if (v == keeper)
                continue;
            ObjectCore *parent = ParentModel(CoreOf(v));
            // levels counts the models from v's parent up to common; a member directly in common
            // gets 0.
            const int levels = LevelsUpTo(CoreOf(v), common);
            const int oldIndex = ChildIndex(parent, v);
            IModel *parentModel = nullptr;
            if (!parent || levels < 0 || oldIndex < 0 ||
                FAILED(parent->GetObjectInterface()->QueryInterface(IID_IModel,
                                                                    reinterpret_cast<void **>(&parentModel))))
                continue;
            // The packed value carries levels in the high bits and the keeper's index in the low
            // 16 bits. For example, a member one model below common with keeper index 5 gives (1
            // << 16) | 5 = 65541. The redirect runs on v's parent with v's old index, before v is
            // retired.
            m_Redirect(parentModel, oldIndex, (levels << 16) | keeperIndex);
            parentModel->Release();
            // Retiring comes after the redirect, and it is passed the same levels and keeper
            // index.
            m_Retire(v, levels, keeperIndex);
            ++mergedAway;
        }
        commonModel->Release();
        // A group of n merged into one counts n - 1, also when its keeper is a new copy and so
        // every member went.
        if (m_pMerged)
            *m_pMerged += created && mergedAway > 0 ? mergedAway - 1 : mergedAway;
        // The keeper lives on in its model's list.
        keeper->Release();
        return keeper;
    }

    ObjectsEqualProc m_Equal;
    CreateKeeperProc m_CreateKeeper;
    RedirectIndexProc m_Redirect;
    RetireDuplicateProc m_Retire;
    OptimizeProgressProc m_Progress;
    void *m_pUserData;
    int *m_pMerged;
    // The number of collected objects, used as the denominator of every progress percentage.
    uint32_t m_Total = 0;
};

} // namespace

// Does nothing when root or objects is NULL, or when root's core is not a model.
void CollectModelList(IModel *root, ModelList list, KavroObjectArray *objects, bool (*accept)(ObjectCore *))
{
    if (ObjectCore *model = root && objects ? CoreOf(root) : nullptr)
        if (IsModel(model))
            CollectFrom(model, list, objects, accept);
}

void RedirectTextureIndices(IModel *model, int oldIndex, int newIndex)
{
    // Does nothing when the interface has no engine model behind it.
    if (CModel *m = ModelOfInterface(model))
        m->RedirectTextures(oldIndex, newIndex);
}

void RedirectShaderIndices(IModel *model, int oldIndex, int newIndex)
{
    if (CModel *m = ModelOfInterface(model))
        m->RedirectShaders(oldIndex, newIndex);
}

// Every model above a is checked against every model above b, starting with a's nearest. The first
// hit is therefore the model nearest to a that also stands above b. Objects themselves are never
// compared, only their parent models.
ObjectCore *GetCommonParentModel(ObjectCore *a, ObjectCore *b)
{
    for (ObjectCore *ma = ParentModel(a); ma; ma = ParentModel(ma))
        for (ObjectCore *mb = ParentModel(b); mb; mb = ParentModel(mb))
            if (ma == mb)
                return ma;
    ShowMessage("Unexpected error: GetCommonParentModel() returning NULL");
    return nullptr;
}

} // namespace kavro

using namespace kavro;

extern "C" {

// Gives 1 only when both objects exist, share a type code, both serialise, and their images are
// identical. Any failure counts as unequal, so an object that cannot be serialised is never
// merged.
int WINAPI ObjectsEqual(IKavroEngineObject *a, IKavroEngineObject *b)
{
    if (!a || !b)
        return 0;
    TYPECODE ca = 0, cb = 0;
    a->GetTypeCode(&ca);
    b->GetTypeCode(&cb);
    if (ca != cb)
        return 0;
    std::vector<uint8_t> ba, bb;
    if (!Serialise(a, ba) || !Serialise(b, bb))
        return 0;
    return ba == bb ? 1 : 0;
}

HRESULT WINAPI OptimizeKavroEngineObjects(IModel *root, CollectObjectsProc collect, ObjectsEqualProc equal,
                                          CreateKeeperProc createKeeper, RedirectIndexProc redirect,
                                          RetireDuplicateProc retire, OptimizeProgressProc progress, void *userData,
                                          int *merged)
{
    // progress, userData and merged are optional; every other argument is required.
    if (!root || !collect || !equal || !createKeeper || !redirect || !retire)
        return E_POINTER;
    // The count is reset first, so it covers this run only. S_OK is returned even when progress
    // aborts the run.
    if (merged)
        *merged = 0;
    KavroObjectArray work;
    // The collected array is sorted by pointer, so each group's first object is the lowest
    // remaining address.
    collect(root, &work);
    MergeRun(equal, createKeeper, redirect, retire, progress, userData, merged).Run(work);
    return S_OK;
}

} // extern "C"
