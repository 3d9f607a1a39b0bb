/*
 * Implements the model object: a render object owning seven lists of objects plus embedded
 * transform properties. Several index tables must stay parallel to those lists. Each controller
 * holds one control array per property link and a child table with one entry per child model.
 * Wide-area objects hold child indices, and registered properties hold link indices. Every add,
 * remove and move therefore renumbers these tables with MoveIndex or RemoveIndex. AdvanceAnimation
 * chooses the controller for a frame and applies it at its time. That controller is either the
 * model's own active one or the one its parent's child table names.
 */
#include "Model.h"

#include "AssociatedObjects.h"
#include "ClassRegistry.h"
#include "Factory.h"
#include "LinkController.h"
#include "PropertyLink.h"
#include "TypeCodes.h"

#include <algorithm>
#include <cstring>

using namespace kavro;

namespace kavro {

// Gives where index x lands after the item at from moves to to. Moving 1 to 3 maps 1→3, 2→1, 3→2.
// Moving 3 to 1 maps 3→1, 1→2, 2→3. Indices outside the span, including -1, stay as they are.
int32_t MoveIndex(int32_t x, int32_t from, int32_t to)
{
    if (x == from)
        return to;
    if (to < from && x >= to && x < from)
        return x + 1;
    if (from < to && x > from && x <= to)
        return x - 1;
    return x;
}

// The removed index becomes -1 and later ones shift down. Removing 2 maps 3→2 and 1→1, and an
// existing -1 stays -1.
int32_t RemoveIndex(int32_t x, int32_t removed)
{
    if (x == removed)
        return -1;
    return x > removed ? x - 1 : x;
}

} // namespace kavro

namespace {

// The list rules in the shape RenumberLinkIndices takes.
int32_t RemoveRule(int32_t x, int32_t removed, int32_t) { return RemoveIndex(x, removed); }
// The unused third parameter lets RemoveRule and MoveRule share one function-pointer type.
int32_t MoveRule(int32_t x, int32_t from, int32_t to) { return MoveIndex(x, from, to); }

// The order in which GetChildIndex and MoveChild search the lists, and Clear and the
// destructor empty them.
const ModelList kListOrder[] = {ModelList::Children,        ModelList::PropertyLinks, ModelList::Controllers,
                                ModelList::Textures,        ModelList::AdvancedObjects, ModelList::Shaders,
                                ModelList::SoundBuffers};

IUnknown *InterfaceOf(ObjectCore *object)
{
    return object->GetObjectInterface();
}

// An interface of an object in a list, with a reference, or NULL and E_INVALIDARG past the count.
template <class I>
HRESULT GetListItem(std_vector<ObjectCore *, 2> &list, UINT index, const IID &iid, I **out)
{
    // A null out is refused before the range test, so only an out-of-range index writes NULL.
    if (!out)
        return E_POINTER;
    if (index >= list.GetCount()) {
        *out = NULL;
        return E_INVALIDARG;
    }
    // QueryInterface supplies the caller's reference; the list keeps its own.
    return InterfaceOf(list[index])->QueryInterface(iid, reinterpret_cast<void **>(out));
}

HRESULT GetListCount(std_vector<ObjectCore *, 2> &list, int *out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<int>(list.GetCount());
    return S_OK;
}

template <class P>
HRESULT GetEmbedded(P &property, P **out, HRESULT result = S_OK)
{
    // The property lives inside the model, so its address is handed out without AddRef.
    if (!out)
        return E_POINTER;
    *out = &property;
    return result;
}

template <class P, class C>
HRESULT GetEmbeddedAt(C (&properties)[3], UINT index, P **out)
{
    if (!out)
        return E_POINTER;
    // The embedded arrays have three entries, so index 3 or above gives NULL and E_INVALIDARG.
    if (index >= 3) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = &properties[index];
    return S_OK;
}

// The link indices of an object's registered properties, each once (a property registered
// twice has two indices but one link index): sorted, so that the cost stays N log N.
void CollectLinkIndices(ObjectCore *owner, std_vector<int32_t *, 2> &out)
{
    // out is emptied first because RenumberLinkIndices reuses one vector across owners. Objects
    // that are not dynamic contribute nothing.
    out.SetSize(0);
    if (!owner || !owner->IsDynamicObject())
        return;
    IDynamicObject *dynamic = static_cast<IDynamicObject *>(owner->GetObjectInterface());
    UINT count = 0;
    dynamic->GetPropertyCount(&count);
    for (UINT i = 0; i < count; ++i) {
        IProperty *property = NULL;
        if (SUCCEEDED(dynamic->GetProperty(i, &property)) && property)
            if (int32_t *link = PropertyLinkIndexOf(property))
                out.Append(link);
    }
    // Removing duplicate pointers makes a shared link index renumbered once. Applying RemoveIndex
    // twice would shift it twice.
    std::sort(out.begin(), out.end());
    out.SetSize(static_cast<uint32_t>(std::unique(out.begin(), out.end()) - out.begin()));
}

} // namespace

CModel *ModelOfObject(ObjectCore *object)
{
    // dynamic_cast yields null for non-model objects, and the helpers below then answer
    // E_INVALIDARG.
    return dynamic_cast<CModel *>(object);
}

CModel *ModelOfInterface(IUnknown *object)
{
    return ModelOfObject(CoreOf(object));
}

HRESULT RemoveFromModelList(IModel *model, kavro::ModelList list, UINT index)
{
    if (!model)
        return E_POINTER;
    CModel *own = ModelOfInterface(model);
    if (!own)
        return E_INVALIDARG;
    return own->RemoveAt(list, index);
}

HRESULT CountModelList(IModel *model, kavro::ModelList list, int *out)
{
    if (!model || !out)
        return E_POINTER;
    CModel *own = ModelOfInterface(model);
    if (!own)
        return E_INVALIDARG;
    *out = static_cast<int>(own->List(list).GetCount());
    return S_OK;
}

// ---- Construction and destruction -----------------------------------------------------------------

CModel::CModel()
{
    // Defaults: zero angles, centre at the origin, unit scales and the three axis vectors.
    for (CDOUBLEProperty &angle : m_Angles)
        angle.AssignValue(0.0);
    m_Centre.AssignValue(VERTEX3D(0, 0, 0));
    m_LightPosition.AssignValue(VERTEX3D(1, 1, 1));
    m_RenderState.AssignValue(1);
    m_Scales.AssignValue(VECTOR3D(1, 1, 1));
    m_Vectors[0].AssignValue(VECTOR3D(0, 1, 0));
    m_Vectors[1].AssignValue(VECTOR3D(1, 0, 0));
    m_Vectors[2].AssignValue(VECTOR3D(0, 0, 1));
    // The occlusion box starts as the corners of the cube from -1 to 1, with x changing every
    // corner, y every two and z every four.
    const VERTEX3D corners[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    memcpy(m_OcclusionBox, corners, sizeof(m_OcclusionBox));
    SetNameTextA("Model");
    // Properties are registered after their defaults are assigned.
    RegisterProperties();
}

CModel::~CModel()
{
    if (m_pFactory) {
        bool queued = false;
        // Only queries with a nonzero name are queued for deletion through the factory. Context
        // resources are released only when something was queued.
        if (m_OcclusionQuery.name != 0) {
            m_pFactory->QueryDeletions().Append(m_OcclusionQuery);
            queued = true;
        }
        for (const DrawingQuery &further : m_FurtherQueries)
            if (further.query.name != 0) {
                m_pFactory->QueryDeletions().Append(further.query);
                queued = true;
            }
        if (queued)
            m_pFactory->ReleaseContextResources(RELEASE_QUERIES);
    }
    // Nothing outlives the model that could read its bookkeeping: the lists are released from
    // their ends without renumbering, so that tearing down costs the number of objects.
    for (ModelList list : kListOrder)
        while (List(list).GetCount() != 0)
            Detach(list, List(list).GetCount() - 1);
}

void CModel::RegisterProperties()
{
    Base::RegisterProperties();
    for (CDOUBLEProperty &angle : m_Angles)
        RegisterProperty(angle);
    RegisterProperty(m_Centre);
    RegisterProperty(m_LightPosition);
    RegisterProperty(m_RenderState);
    RegisterProperty(m_Scales);
    for (CVECTOR3DProperty &vector : m_Vectors)
        RegisterProperty(vector);
    // UpdateLinkedFlag runs once every property is registered.
    UpdateLinkedFlag();
}

// ---- Embedded properties --------------------------------------------------------------------------

STDMETHODIMP CModel::AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear)
{
    if (!sink)
        return E_POINTER;
    // Mode 0 adds a single origin vertex, mode 1 answers E_NOTIMPL, and any higher mode is
    // rejected.
    if (mode > 1)
        return E_INVALIDARG;
    if (mode == 1)
        return E_NOTIMPL;
    if (clear)
        sink->Clear();
    VERTEX3D origin(0, 0, 0);
    sink->AddVertex(&origin, VERTEXFORMAT_VERTEX3D);
    return S_OK;
}

STDMETHODIMP CModel::GetAngles(UINT index, IDOUBLEProperty **out)
{
    return GetEmbeddedAt<IDOUBLEProperty>(m_Angles, index, out);
}

STDMETHODIMP CModel::GetCentre(IVERTEX3DProperty **out)
{
    return GetEmbedded<IVERTEX3DProperty>(m_Centre, out);
}

STDMETHODIMP CModel::GetLightPosition(IVERTEX3DProperty **out)
{
    return GetEmbedded<IVERTEX3DProperty>(m_LightPosition, out);
}

STDMETHODIMP CModel::GetRenderState(IDWORDProperty **out)
{
    return GetEmbedded<IDWORDProperty>(m_RenderState, out);
}

STDMETHODIMP CModel::GetScales(IVECTOR3DProperty **out)
{
    // Answers S_FALSE, unlike its siblings; callers test for it.
    return GetEmbedded<IVECTOR3DProperty>(m_Scales, out, S_FALSE);
}

STDMETHODIMP CModel::GetVectors(UINT index, IVECTOR3DProperty **out)
{
    return GetEmbeddedAt<IVECTOR3DProperty>(m_Vectors, index, out);
}

// ---- Lists ----------------------------------------------------------------------------------------

void CModel::Append(ModelList list, ObjectCore *object)
{
    // The child-model count kept here sets the size of each controller's child table.
    object->SetParentCore(this);
    List(list).Append(object);
    if (list == ModelList::Children && object->GetTypeCodeValue() == TC_MODEL)
        ++m_nChildModels;
}

void CModel::Detach(ModelList list, uint32_t index)
{
    // Detach does no renumbering. It clears the parent and drops the list's reference, so callers
    // must fix index tables themselves.
    ObjectCore *object = List(list)[index];
    List(list).RemoveAt(index);
    if (list == ModelList::Children && object->GetTypeCodeValue() == TC_MODEL)
        --m_nChildModels;
    object->SetParentCore(nullptr);
    InterfaceOf(object)->Release();
}

CLinkController *CModel::ControllerAt(uint32_t index)
{
    std_vector<ObjectCore *, 2> &controllers = List(ModelList::Controllers);
    // Out-of-range indices give null, including -1, which becomes a huge unsigned value.
    return index < controllers.GetCount() ? LinkControllerOf(controllers[index]) : nullptr;
}

bool CModel::HasActiveController()
{
    return m_iActiveController >= 0 &&
           static_cast<uint32_t>(m_iActiveController) < List(ModelList::Controllers).GetCount();
}

HRESULT CModel::RemoveAt(ModelList list, uint32_t index)
{
    if (index >= List(list).GetCount())
        return E_INVALIDARG;
    switch (list) {
    case ModelList::Children: {
        ObjectCore *child = List(list)[index];
        if (child->GetTypeCodeValue() == TC_MODEL) {
            // m is the child's position among child models, taken before Detach while the child is
            // still listed. Its entry in every controller's child table is deleted.
            int32_t m = ChildModelIndex(this, child);
            for (ObjectCore *item : List(ModelList::Controllers))
                if (CLinkController *controller = LinkControllerOf(item))
                    if (m >= 0 && controller->ChildControllers().GetCount() > static_cast<uint32_t>(m))
                        controller->ChildControllers().RemoveAt(m);
        }
        // Associated indices are renumbered before the child leaves: references to it become -1
        // and later ones shift down.
        RenumberAssociatedObjects(RemoveRule, static_cast<int32_t>(index), 0);
        Detach(list, index);
        break;
    }
    case ModelList::PropertyLinks:
        // Properties linked to the removed link get -1 and later links shift down. Each controller
        // drops the control array at that index, so the arrays stay parallel to the links.
        Detach(list, index);
        RenumberLinkIndices(RemoveRule, static_cast<int32_t>(index), 0);
        for (ObjectCore *item : List(ModelList::Controllers))
            if (CLinkController *controller = LinkControllerOf(item))
                if (index < controller->Controls().GetCount())
                    controller->Controls().Delete(index);
        SyncControllerControls(KV_NOT_FOUND);
        break;
    case ModelList::Controllers: {
        // The parent's controllers name this model's controllers by index in their child-table
        // entry at m. That entry follows RemoveIndex, so a reference to the removed controller
        // becomes -1.
        ObjectCore *parent = ModelOf(this);
        int32_t m = ChildModelIndex(parent, this);
        if (m >= 0) {
            uint32_t count = parent->GetModelListCount(ModelList::Controllers);
            for (uint32_t j = 0; j < count; ++j)
                if (CLinkController *controller = LinkControllerOf(parent->GetModelListItem(ModelList::Controllers, j)))
                    if (controller->ChildControllers().GetCount() > static_cast<uint32_t>(m)) {
                        int32_t &entry = controller->ChildControllers()[m];
                        entry = RemoveIndex(entry, static_cast<int32_t>(index));
                    }
        }
        Detach(list, index);
        SyncControllerControls(KV_NOT_FOUND);
        break;
    }
    case ModelList::Textures:
        Detach(list, index);
        // Users of the textures and shaders are remapped after the removal.
        RemapTexturesAfterRemoval(static_cast<int32_t>(index));
        break;
    case ModelList::Shaders:
        Detach(list, index);
        RemapShadersAfterRemoval(static_cast<int32_t>(index));
        break;
    case ModelList::AdvancedObjects:
    case ModelList::SoundBuffers:
        Detach(list, index);
        break;
    }
    return S_OK;
}

void CModel::SyncControllerControls(uint32_t index)
{
    std_vector<ObjectCore *, 2> &controllers = List(ModelList::Controllers);
    // Any index not below the count, as with KV_NOT_FOUND, syncs every controller; otherwise only
    // the controller at that index is synced.
    for (uint32_t j = 0; j < controllers.GetCount(); ++j)
        if (index >= controllers.GetCount() || j == index)
            if (CLinkController *controller = LinkControllerOf(controllers[j]))
                controller->SyncControls();
}

void CModel::RenumberLinkIndices(int32_t (*rule)(int32_t, int32_t, int32_t), int32_t a, int32_t b)
{
    // The index is written in place: owners are not marked and nothing else is recomputed.
    std_vector<int32_t *, 2> links;
    auto renumber = [&](ObjectCore *owner) {
        CollectLinkIndices(owner, links);
        for (int32_t *link : links)
            *link = rule(*link, a, b);
    };
    // One vector is reused for every owner.
    renumber(this);
    for (ObjectCore *child : List(ModelList::Children))
        if (child->GetTypeCodeValue() != TC_MODEL)   // child models index their own links
            renumber(child);
    for (ObjectCore *object : List(ModelList::AdvancedObjects))
        renumber(object);
    for (ObjectCore *buffer : List(ModelList::SoundBuffers))
        renumber(buffer);
}

void CModel::RenumberAssociatedObjects(int32_t (*rule)(int32_t, int32_t, int32_t), int32_t a, int32_t b)
{
    for (ObjectCore *object : List(ModelList::AdvancedObjects)) {
        // Only wide-area objects carry associated child indices. MarkChanged is called only when
        // an entry actually changed.
        if (!IsWideAreaObjectCode(object->GetTypeCodeValue()))
            continue;
        AssociatedObjects *associated = AssociatedObjectsOf(object);
        if (!associated)
            continue;
        bool changed = false;
        for (uint32_t i = 0; i < associated->GetAssociatedObjectCount(); ++i) {
            int32_t &entry = associated->AssociatedObject(i);
            int32_t renumbered = rule(entry, a, b);
            if (renumbered != entry) {
                entry = renumbered;
                changed = true;
            }
        }
        if (changed)
            object->MarkChanged();  // the placement over the children must be redone
    }
}

// ---- IModel list operations -----------------------------------------------------------------------

STDMETHODIMP CModel::GetChild(UINT index, IRenderObject **out)
{
    return GetListItem(List(ModelList::Children), index, IID_IRenderObject, out);
}

STDMETHODIMP CModel::AddChild(TYPECODE typeCode, IRenderObject **out)
{
    if (!out)
        return E_POINTER;
    if (!IsRenderObjectCode(typeCode))
        return E_INVALIDARG;
    IKavroEngineObject *created = NULL;
    if (!m_pFactory || FAILED(CreateObjectByTypeCode(FactoryInterface(m_pFactory), typeCode, &created)) ||
        !created) {
        *out = NULL;
        return E_FAIL;
    }
    // The creation reference becomes the list's, which Detach releases. QueryInterface gives the
    // caller a separate reference.
    ObjectCore *child = CoreOf(created);
    // Before a child model is appended, each controller's child table is resized for one more
    // model. Append then raises the count.
    if (typeCode == TC_MODEL) {
        const uint32_t n = m_nChildModels;
        for (ObjectCore *item : List(ModelList::Controllers))
            if (CLinkController *controller = LinkControllerOf(item))
                controller->ResizeChildTable(n + 1, controller->ChildControllers().GetCount());
    }
    Append(ModelList::Children, child);
    return created->QueryInterface(IID_IRenderObject, reinterpret_cast<void **>(out));
}

STDMETHODIMP CModel::RemoveChild(UINT index)
{
    return RemoveAt(ModelList::Children, index);
}

STDMETHODIMP CModel::GetChildCount(int *out)
{
    return GetListCount(List(ModelList::Children), out);
}

STDMETHODIMP CModel::GetPropertyLink(UINT index, IPropertyLink **out)
{
    return GetListItem(List(ModelList::PropertyLinks), index, IID_IPropertyLink, out);
}

STDMETHODIMP CModel::AddPropertyLink(TYPECODE typeCode, IPropertyLink **out)
{
    return AddPropertyLinkWith(typeCode, out, true);
}

HRESULT CModel::AddPropertyLinkWith(TYPECODE typeCode, IPropertyLink **out, bool sync)
{
    const GUID *classId = LinkClassIdOf(typeCode);
    const LinkLayout *layout = LinkLayoutOf(typeCode);
    // Both a class id and a layout are required; the layout's count gives the number of controls
    // each controller needs for this link.
    if (!classId || !layout) {
        if (out)
            *out = NULL;
        return E_INVALIDARG;
    }
    IPropertyLink *link = NULL;
    HRESULT hr = m_pFactory ? m_pFactory->CreatePropertyLink(&IID_IPropertyLink, classId, &link) : E_FAIL;
    if (FAILED(hr) || !link) {
        if (out)
            *out = NULL;
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Each existing controller gets a control array for the new link, which keeps the control
    // arrays parallel to the link list.
    for (ObjectCore *item : List(ModelList::Controllers))
        if (CLinkController *controller = LinkControllerOf(item))
            controller->Controls().AppendArray(layout->count);
    Append(ModelList::PropertyLinks, CoreOf(link));
    if (out) {
        link->AddRef();
        *out = link;
    }
    // Passing sync false lets a caller adding several links call SyncControllerControls once at
    // the end.
    if (sync)
        SyncControllerControls(KV_NOT_FOUND);
    return S_OK;
}

STDMETHODIMP CModel::RemovePropertyLink(UINT index)
{
    return RemoveAt(ModelList::PropertyLinks, index);
}

STDMETHODIMP CModel::GetPropertyLinkCount(int *out)
{
    return GetListCount(List(ModelList::PropertyLinks), out);
}

STDMETHODIMP CModel::GetController(UINT index, ILinkController **out)
{
    return GetListItem(List(ModelList::Controllers), index, IID_ILinkController, out);
}

STDMETHODIMP CModel::AddController(ILinkController **out)
{
    return AddControllerWith(out, true);
}

HRESULT CModel::AddControllerWith(ILinkController **out, bool sync)
{
    ILinkController *created = NULL;
    HRESULT hr = m_pFactory ? m_pFactory->CreateController(&IID_ILinkController, &created) : E_FAIL;
    if (FAILED(hr) || !created) {
        if (out)
            *out = NULL;
        return FAILED(hr) ? hr : E_FAIL;
    }
    ObjectCore *core = CoreOf(created);
    Append(ModelList::Controllers, core);
    if (CLinkController *controller = LinkControllerOf(core)) {
        // A new controller gets one control array per existing link, sized 0 when a link has no
        // layout. It also gets a child table for the current child models.
        for (ObjectCore *link : List(ModelList::PropertyLinks)) {
            const LinkLayout *layout = LinkLayoutOf(link->GetTypeCodeValue());
            controller->Controls().AppendArray(layout ? layout->count : 0);
        }
        controller->ResizeChildTable(m_nChildModels, 0);
    }
    if (out) {
        created->AddRef();
        *out = created;
    }
    if (sync)
        SyncControllerControls(KV_NOT_FOUND);
    return S_OK;
}

STDMETHODIMP CModel::RemoveController(UINT index)
{
    return RemoveAt(ModelList::Controllers, index);
}

STDMETHODIMP CModel::GetControllerCount(int *out)
{
    return GetListCount(List(ModelList::Controllers), out);
}

STDMETHODIMP CModel::GetActiveController(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iActiveController;
    return S_OK;
}

STDMETHODIMP CModel::SetActiveController(int index)
{
    // Any value is stored. HasActiveController and ControllerAt check the range when the value is
    // used.
    m_iActiveController = index;
    return S_OK;
}

STDMETHODIMP CModel::GetTimeSync(int *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iTimeSync;
    return S_OK;
}

STDMETHODIMP CModel::SetTimeSync(int value)
{
    m_iTimeSync = value;
    return S_OK;
}

STDMETHODIMP CModel::GetTexture(UINT index, IKavroEngineTexture **out)
{
    return GetListItem(List(ModelList::Textures), index, IID_IKavroEngineTexture, out);
}

STDMETHODIMP CModel::AddTexture(TYPECODE typeCode, UINT width, UINT height, void *source, UINT sourceKind,
                                IKavroEngineTexture **out)
{
    IKavroEngineTexture *texture = NULL;
    HRESULT hr = m_pFactory ? m_pFactory->CreateTexture(&IID_IKavroEngineTexture, typeCode, width, height, source,
                                                        sourceKind, &texture)
                            : E_FAIL;
    if (FAILED(hr) || !texture) {
        if (out)
            *out = NULL;
        return FAILED(hr) ? hr : E_FAIL;
    }
    // IKavroEngineTexture derives from IKavroEngineObject : IUnknown on one table.
    IUnknown *object = reinterpret_cast<IUnknown *>(texture);
    Append(ModelList::Textures, CoreOf(object));
    if (out) {
        object->AddRef();
        *out = texture;
    }
    return S_OK;
}

STDMETHODIMP CModel::RemoveTexture(UINT index)
{
    return RemoveAt(ModelList::Textures, index);
}

STDMETHODIMP CModel::GetTextureCount(int *out)
{
    return GetListCount(List(ModelList::Textures), out);
}

int32_t CModel::FindInLists(IUnknown *object, ModelList &found)
{
    // Lists are searched in kListOrder and the first match wins. Only the pointer that
    // GetObjectInterface returns compares equal.
    for (ModelList list : kListOrder) {
        std_vector<ObjectCore *, 2> &items = List(list);
        for (uint32_t i = 0; i < items.GetCount(); ++i)
            if (static_cast<IUnknown *>(InterfaceOf(items[i])) == object) {
                found = list;
                return static_cast<int32_t>(i);
            }
    }
    return -1;
}

STDMETHODIMP CModel::GetChildIndex(IKavroEngineObject *object, int *out)
{
    if (!out)
        return E_POINTER;
    if (!object) {
        *out = -1;
        return E_POINTER;
    }
    ModelList list;
    *out = FindInLists(object, list);
    return S_OK;
}

STDMETHODIMP CModel::MoveChild(IKavroEngineObject *object, int to)
{
    if (!object)
        return E_POINTER;
    if (to < 0)
        return E_INVALIDARG;
    ModelList list = ModelList::Children;
    int32_t from = FindInLists(object, list);
    if (from < 0)
        return E_FAIL;
    if (from == to)
        return S_OK;
    std_vector<ObjectCore *, 2> &items = List(list);
    // to is checked against the list where the object was found.
    if (static_cast<uint32_t>(to) >= items.GetCount())
        return E_INVALIDARG;

    switch (list) {
    case ModelList::Children: {
        ObjectCore *moved = items[from];
        // oldModel counts models before from ahead of the move, and newModel counts models before
        // to after it. Moving model B in [A, mesh, B] from 2 to 0 gives oldModel 1 and newModel 0,
        // so each controller's child table moves entry 1 to 0.
        int32_t oldModel = 0, newModel = 0;
        for (int32_t i = 0; i < from; ++i)
            oldModel += items[i]->GetTypeCodeValue() == TC_MODEL;
        items.Move(from, to);
        for (int32_t i = 0; i < to; ++i)
            newModel += items[i]->GetTypeCodeValue() == TC_MODEL;
        if (moved->GetTypeCodeValue() == TC_MODEL)
            for (ObjectCore *item : List(ModelList::Controllers))
                if (CLinkController *controller = LinkControllerOf(item))
                    controller->ChildControllers().Move(oldModel, newModel);
        // Associated objects hold indices into the whole child list, so they follow from and to
        // directly.
        RenumberAssociatedObjects(MoveRule, from, to);
        break;
    }
    case ModelList::PropertyLinks:
        items.Move(from, to);
        for (ObjectCore *item : List(ModelList::Controllers))
            if (CLinkController *controller = LinkControllerOf(item))
                controller->Controls().Move(from, to);
        // Control arrays and property link indices follow the same move as the links.
        RenumberLinkIndices(MoveRule, from, to);
        break;
    case ModelList::Controllers: {
        items.Move(from, to);
        // The parent's controllers reference this model's controllers by index, so their entry for
        // this model follows the move, as does the active controller.
        ObjectCore *parent = ModelOf(this);
        int32_t m = ChildModelIndex(parent, this);
        if (m >= 0) {
            uint32_t count = parent->GetModelListCount(ModelList::Controllers);
            for (uint32_t j = 0; j < count; ++j)
                if (CLinkController *controller = LinkControllerOf(parent->GetModelListItem(ModelList::Controllers, j)))
                    if (controller->ChildControllers().GetCount() > static_cast<uint32_t>(m)) {
                        int32_t &entry = controller->ChildControllers()[m];
                        entry = MoveIndex(entry, from, to);
                    }
        }
        m_iActiveController = MoveIndex(m_iActiveController, from, to);
        break;
    }
    case ModelList::Textures:
        items.Move(from, to);
        RemapTexturesAfterMove(from, to);
        break;
    case ModelList::Shaders:
        items.Move(from, to);
        RemapShadersAfterMove(from, to);
        break;
    case ModelList::AdvancedObjects:
    case ModelList::SoundBuffers:
        items.Move(from, to);
        break;
    }
    return S_OK;
}

STDMETHODIMP CModel::GetMatrix(double *out)
{
    if (!out)
        return E_POINTER;
    // An explicit matrix wins, then the last render's model-view matrix. With neither, the result
    // is E_ABORT.
    if (m_ExplicitMatrix.GetCount() == 16) {
        memcpy(out, m_ExplicitMatrix.GetData(), 16 * sizeof(double));
        return S_OK;
    }
    if (m_RenderMatrices.GetCount() != 0) {
        memcpy(out, m_RenderMatrices.Last().ModelView, 16 * sizeof(double));
        return S_OK;
    }
    return E_ABORT;
}

STDMETHODIMP CModel::SetMatrix(const double *matrix)
{
    // A null matrix drops the explicit one, so GetMatrix falls back to the render matrix.
    if (!matrix) {
        m_ExplicitMatrix.Free();
        return S_OK;
    }
    m_ExplicitMatrix.SetSize(16);
    memcpy(m_ExplicitMatrix.GetData(), matrix, 16 * sizeof(double));
    return S_OK;
}

// LoadModel and SaveModel: ModelFile.cpp, with the model file.

STDMETHODIMP CModel::Clear()
{
    // Unlike the destructor, Clear removes from the front through RemoveAt, which renumbers the
    // dependent tables at each step.
    for (ModelList list : kListOrder)
        while (List(list).GetCount() != 0)
            RemoveAt(list, 0);
    return S_OK;
}

// ---- Animation ------------------------------------------------------------------------------------

void CModel::AdvanceAnimation(bool frameRoot)
{
    CModel *parent = ModelOfObject(ModelOf(this));
    const bool nested = !frameRoot && parent;
    // A nested model raises its parent's child-model counter and then reads the parent
    // controller's child table at that raised value. The counter is only raised here.
    if (nested)
        ++parent->m_iChildModelCounter;
    // The model runs on its own clock when it is a frame root, has no model parent, or has a time
    // sync of zero.
    const bool ownClock = !nested || m_iTimeSync == 0;
    if (ownClock) {
        m_iFrameController = m_iActiveController;
        // The frame controller may be -1, in which case ControllerAt gives null and the time is
        // left as it was.
        if (CLinkController *controller = ControllerAt(static_cast<uint32_t>(m_iFrameController)))
            m_dCurrentTime = controller->Time();
    } else {
        m_dCurrentTime = parent->m_dCurrentTime;
        int32_t entry = -1;
        CLinkController *parentController = parent->ControllerAt(static_cast<uint32_t>(parent->m_iFrameController));
        int32_t k = parent->m_iChildModelCounter;
        if (parentController && k >= 0 && static_cast<uint32_t>(k) < parentController->ChildControllers().GetCount())
            entry = parentController->ChildControllers()[k];
        // A synced child takes both its active and frame controller from the parent's table, or -1
        // when no entry exists.
        m_iActiveController = entry;
        m_iFrameController = entry;
    }

    if (CLinkController *controller = ControllerAt(static_cast<uint32_t>(m_iFrameController))) {
        controller->Apply(m_dCurrentTime);
    } else {
        // With no controller, the time is reset only on an own clock, and every link gets
        // SetValue(NULL).
        if (ownClock)
            m_dCurrentTime = 0.0;
        for (ObjectCore *item : List(ModelList::PropertyLinks)) {
            IPropertyLink *link = NULL;
            if (SUCCEEDED(InterfaceOf(item)->QueryInterface(IID_IPropertyLink, reinterpret_cast<void **>(&link)))) {
                link->SetValue(NULL);
                link->Release();
            }
        }
    }
}

// ---- Memory ---------------------------------------------------------------------------------------

void CModel::CompactArrays()
{
    Base::CompactArrays();
    for (std_vector<ObjectCore *, 2> &list : m_Lists)
        list.Compact();
    m_ExplicitMatrix.Compact();
}

uint32_t CModel::GetArraysMemorySize()
{
    uint32_t bytes = Base::GetArraysMemorySize() + m_ExplicitMatrix.GetAllocatedBytes();
    for (std_vector<ObjectCore *, 2> &list : m_Lists)
        bytes += list.GetCapacity() * static_cast<uint32_t>(sizeof(void *));
    return bytes;
}

uint32_t CModel::GetContainedMemorySize()
{
    // Without a factory no contained memory is counted.
    if (!m_pFactory)
        return 0;
    uint32_t bytes = 0;
    for (std_vector<ObjectCore *, 2> &list : m_Lists)
        for (ObjectCore *object : list)
            bytes += m_pFactory->MemorySizeOf(object);
    return bytes;
}

KAVRO_REGISTER_CLASS(CModel, TC_MODEL, RenderObject, &IID_IModel, NULL, true, true);
