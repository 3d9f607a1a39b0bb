// Exported operations on link controllers across a model tree: duplicating, renaming, deleting
// and rescaling an animation through the levels of a model, generating a transition animation
// between two states, and clearing link indices that point past a model's links.
//
// A controller X of model M designates a controller in the k-th child model C of M (counting
// only the children that are models) when entry k of X's child-active-controller table is a
// valid index into C's controller list. The recursive operations visit the child models in list
// order and descend into the designated controllers, depth first.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>

#include "LinkController.h"
#include "Model.h"
#include "ObjectCore.h"

#include <cstring>

using namespace kavro;

namespace {

constexpr size_t kNameChars = 1024;

CModel *ModelOfController(CLinkController *controller)
{
    return controller ? ModelOfObject(controller->Model()) : nullptr;
}

CLinkController *ControllerOfInterface(ILinkController *controller)
{
    return controller ? LinkControllerOf(CoreOf(controller)) : nullptr;
}

// Calls visit(k, child model, designated controller or NULL) for every child model of the
// controller's model, in list order.
template <class Visit>
void ForEachChildModel(CLinkController &controller, Visit visit)
{
    CModel *model = ModelOfController(&controller);
    if (!model)
        return;
    std_vector<ObjectCore *, 2> &children = model->List(ModelList::Children);
    uint32_t k = 0;
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        CModel *child = children[i]->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(children[i]) : nullptr;
        if (!child)
            continue;
        std_vector<int32_t, 2> &table = controller.ChildControllers();
        CLinkController *designated = nullptr;
        if (k < table.GetCount() && table[k] >= 0)
            designated = child->ControllerAt(static_cast<uint32_t>(table[k]));
        visit(k, *child, designated);
        ++k;
    }
}

// A new controller at the end of the model's list, without a reference for the caller.
CLinkController *AddControllerTo(CModel &model)
{
    ILinkController *added = nullptr;
    if (FAILED(model.AddController(&added)) || !added)
        return nullptr;
    added->Release();
    return ControllerOfInterface(added);
}

uint32_t LastControllerIndex(CModel &model)
{
    return model.List(ModelList::Controllers).GetCount() - 1;
}

// The name argument of the exports: UTF-16 or narrow text, cut to 1023 characters.
void CopyName(wchar_t (&buffer)[kNameChars], const void *name, BOOL wide)
{
    if (wide)
        CopyStringW(buffer, static_cast<const wchar_t *>(name), kNameChars);
    else
        CopyStringA2W(buffer, static_cast<const char *>(name), kNameChars);
}

// ---- Duplicate, rename, scale, delete ------------------------------------------------------------

void Duplicate(CModel &model, CLinkController &source, const wchar_t *name)
{
    CLinkController *copy = AddControllerTo(model);
    if (!copy)
        return;
    copy->CopyFrom(&source);
    copy->SetName(name, TRUE);
    ForEachChildModel(source, [&](uint32_t k, CModel &child, CLinkController *designated) {
        if (!designated)
            return;
        Duplicate(child, *designated, name);
        copy->ChildControllers()[k] = static_cast<int32_t>(LastControllerIndex(child));
    });
}

void Rename(CLinkController &controller, const wchar_t *name)
{
    controller.SetName(name, TRUE);
    ForEachChildModel(controller, [&](uint32_t, CModel &, CLinkController *designated) {
        if (designated)
            Rename(*designated, name);
    });
}

void Scale(CLinkController &controller, double factor, bool recursive)
{
    controller.AssignTotalTime(controller.TotalTime() * factor);
    ControlTable &table = controller.Controls();
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        PropertyControlArray &controls = *table[i];
        for (uint32_t c = 0; c < controls.GetCount(); ++c)
            for (ControlKnot &knot : controls[c]->Knots())
                knot.Time *= factor;
    }
    if (!recursive)
        return;
    ForEachChildModel(controller, [&](uint32_t, CModel &, CLinkController *designated) {
        if (designated)
            Scale(*designated, factor, true);
    });
}

HRESULT Delete(CLinkController &controller, bool recursive)
{
    CModel *model = ModelOfController(&controller);
    if (!model)
        return E_ABORT;
    if (recursive) {
        // Each deletion below renumbers only entry k of this controller's table, so the
        // designations of the later child models stay valid.
        ForEachChildModel(controller, [&](uint32_t, CModel &, CLinkController *designated) {
            if (designated)
                Delete(*designated, true);
        });
    }
    int index = -1;
    model->GetChildIndex(controller.GetObjectInterface(), &index);
    return index < 0 ? E_ABORT : model->RemoveController(static_cast<UINT>(index));
}

// ---- Transition controllers --------------------------------------------------------------------------

// Component c of a link value, as a control value of the component's kind.
ControlValue ComponentOf(const void *value, const ComponentSlot &slot)
{
    ControlValue v = {};
    const uint8_t *bytes = static_cast<const uint8_t *>(value) + slot.offset;
    switch (slot.kind) {
    case ComponentKind::Double: memcpy(&v.Double, bytes, sizeof(double)); break;
    case ComponentKind::Integer: memcpy(&v.Int, bytes, sizeof(int32_t)); break;
    case ComponentKind::Colour: memcpy(&v.Color, bytes, sizeof(COLORREF)); break;
    }
    return v;
}

bool SameComponent(const ControlValue &a, const ControlValue &b, ComponentKind kind)
{
    return kind == ComponentKind::Double ? a.Double == b.Double : a.Int == b.Int;
}

// Calls visit(control, slot, link values) for every component of every link of the model.
template <class Visit>
void ForEachLinkComponent(CModel &model, CLinkController &controller, Visit visit)
{
    std_vector<ObjectCore *, 2> &links = model.List(ModelList::PropertyLinks);
    ControlTable &table = controller.Controls();
    for (uint32_t i = 0; i < links.GetCount() && i < table.GetCount(); ++i) {
        LinkValues values;
        if (!links[i]->GetLinkValues(values))
            continue;
        const LinkLayout *layout = LinkLayoutOf(values.typeCode);
        PropertyControlArray &controls = *table[i];
        for (uint32_t c = 0; layout && c < layout->count && c < controls.GetCount(); ++c)
            visit(*controls[c], layout->slots[c], values);
    }
}

// "<first>-><second>", an absent side named "1st" or "2nd".
void TransitionName(CLinkController *from, CLinkController *to, wchar_t *name, size_t size)
{
    wchar_t first[kNameChars] = L"1st", second[kNameChars] = L"2nd";
    if (from)
        from->GetName(first, kNameChars, TRUE);
    if (to)
        to->GetName(second, kNameChars, TRUE);
    CopyStringW(name, first, size);
    size_t used = wcslen(name);
    CopyStringW(name + used, L"->", size - used);
    used = wcslen(name);
    CopyStringW(name + used, second, size - used);
}

void Generate(CModel &model, CLinkController *from, double fromTime, CLinkController *to, double toTime,
              double duration, bool recursive)
{
    if (!from && !to)
        return;
    CLinkController *transition = AddControllerTo(model);
    if (!transition)
        return;
    wchar_t name[2 * kNameChars + 2];
    TransitionName(from, to, name, sizeof(name) / sizeof(name[0]));
    transition->SetName(name, TRUE);
    transition->SetTotalTime(duration);     // a duration <= 0 is refused: 1.0 stays

    if (from)
        from->Apply(fromTime);
    ForEachLinkComponent(model, *transition, [&](CPropertyControl &control, const ComponentSlot &slot,
                                                 const LinkValues &values) {
        control.StartValue() = ComponentOf(from ? values.currentValue : values.defaultValue, slot);
    });
    if (to)
        to->Apply(toTime);
    ForEachLinkComponent(model, *transition, [&](CPropertyControl &control, const ComponentSlot &slot,
                                                 const LinkValues &values) {
        const ControlValue end = ComponentOf(to ? values.currentValue : values.defaultValue, slot);
        control.EndValue() = end;
        if (!SameComponent(end, control.StartValue(), slot.kind))
            control.AssignMethod(CM_LINEAR);
        else if (SameComponent(control.StartValue(), ComponentOf(values.defaultValue, slot), slot.kind))
            control.AssignMethod(CM_DEFAULT);
        else
            control.AssignMethod(CM_CONSTANT);
    });

    if (!recursive)
        return;
    const uint32_t childModels = CountChildModels(&model);
    std_vector<ObjectCore *, 2> &children = model.List(ModelList::Children);
    uint32_t k = 0;
    for (uint32_t i = 0; i < children.GetCount() && k < childModels; ++i) {
        CModel *child = children[i]->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(children[i]) : nullptr;
        if (!child)
            continue;
        auto designated = [&](CLinkController *parent) -> CLinkController * {
            if (!parent)
                return nullptr;
            std_vector<int32_t, 2> &table = parent->ChildControllers();
            return k < table.GetCount() && table[k] >= 0 ? child->ControllerAt(static_cast<uint32_t>(table[k]))
                                                         : nullptr;
        };
        CLinkController *childFrom = designated(from), *childTo = designated(to);
        if (childFrom || childTo) {
            Generate(*child, childFrom, fromTime, childTo, toTime, duration, true);
            std_vector<int32_t, 2> &entries = transition->ChildControllers();
            if (k < entries.GetCount())
                entries[k] = static_cast<int32_t>(LastControllerIndex(*child));
        }
        ++k;
    }
}

} // namespace

extern "C" {

DWORD WINAPI PerformLinkCorrection(IDynamicObject *object)
{
    if (!object)
        return 0;
    ObjectCore *core = CoreOf(object);
    CModel *model = core && core->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(core) : ModelOfObject(ModelOf(core));
    if (!model)
        return 0;
    const int32_t links = static_cast<int32_t>(model->List(ModelList::PropertyLinks).GetCount());
    DWORD changed = 0;
    UINT count = 0;
    object->GetPropertyCount(&count);
    for (UINT i = 0; i < count; ++i) {
        IProperty *property = nullptr;
        if (FAILED(object->GetProperty(i, &property)) || !property)
            continue;
        // Written in place, as the renumbering does: no owner is marked, no samples are dropped.
        int32_t *link = PropertyLinkIndexOf(property);
        if (link && *link >= links) {
            *link = -1;
            ++changed;
        }
    }
    return changed;
}

HRESULT WINAPI DuplicateController(ILinkController *controller, const void *name, BOOL wide)
{
    CLinkController *source = ControllerOfInterface(controller);
    if (!source)
        return E_POINTER;
    CModel *model = ModelOfController(source);
    if (!model)
        return E_ABORT;
    wchar_t buffer[kNameChars];
    if (name)
        CopyName(buffer, name, wide);
    else
        source->GetName(buffer, kNameChars, TRUE);
    Duplicate(*model, *source, buffer);
    return S_OK;
}

HRESULT WINAPI RenameController(ILinkController *controller, const void *name, BOOL wide)
{
    CLinkController *target = ControllerOfInterface(controller);
    if (!target || !name)
        return E_POINTER;
    wchar_t buffer[kNameChars];
    CopyName(buffer, name, wide);
    Rename(*target, buffer);
    return S_OK;
}

HRESULT WINAPI GenerateInterController(ILinkController *first, double firstTime, ILinkController *second,
                                         double secondTime, double duration, BOOL recursive)
{
    CLinkController *from = ControllerOfInterface(first), *to = ControllerOfInterface(second);
    if (!from || !to)
        return E_POINTER;
    CModel *model = ModelOfController(from);
    if (!model || model != ModelOfController(to))
        return E_ABORT;
    Generate(*model, from, firstTime, to, secondTime, duration, recursive != 0);
    return S_OK;
}

HRESULT WINAPI ScaleController(ILinkController *controller, double factor, BOOL recursive)
{
    CLinkController *target = ControllerOfInterface(controller);
    if (!target)
        return E_POINTER;
    // Refuses negative factors and NaN, which would leave no usable time anywhere.
    if (!(factor >= 0))
        return E_INVALIDARG;
    Scale(*target, factor, recursive != 0);
    return S_OK;
}

HRESULT WINAPI DeleteController(ILinkController *controller, BOOL recursive)
{
    CLinkController *target = ControllerOfInterface(controller);
    if (!target)
        return E_POINTER;
    return Delete(*target, recursive != 0);
}

} // extern "C"
