/*
 * Drives the property links of the parent model over time: Apply walks the model's PropertyLinks
 * list and, for each link, evaluates one control per component at the time given by WrapTime,
 * writing the results straight into the link's current value. LinkLayoutOf maps a link type to the
 * kind and byte offset of each component, and Evaluate handles doubles, 32-bit integers and colour
 * channels through three kind structs. ControlTable owns one heap-allocated control array per
 * link; SyncControls sizes it to the model's links and layouts, while Apply uses only the overlap
 * it finds. The controller also keeps an active controller index per child model, -1 when unset.
 */
#include "LinkController.h"

#include "ClassRegistry.h"
#include "TypeCodes.h"

#include <cstring>

namespace kavro {

namespace {

// The offset is narrowed to 8 bits, so a component must lie within the first 256 bytes of its
// value; integer slots always sit at offset 0.
constexpr ComponentSlot D(size_t offset) { return {ComponentKind::Double, static_cast<uint8_t>(offset)}; }
constexpr ComponentSlot C(size_t offset) { return {ComponentKind::Colour, static_cast<uint8_t>(offset)}; }
constexpr ComponentSlot I() { return {ComponentKind::Integer, 0}; }

// BOOL, DWORD and INT share this layout, each read as one 32-bit integer.
const LinkLayout kIntegerLayout = {1, {I()}};
const LinkLayout kDoubleLayout = {1, {D(0)}};
const LinkLayout kColourLayout = {1, {C(0)}};
const LinkLayout kTexCoordLayout = {2, {D(offsetof(TEXCOORD, u)), D(offsetof(TEXCOORD, v))}};
const LinkLayout kVertexLayout = {3, {D(offsetof(VERTEX3D, x)), D(offsetof(VERTEX3D, y)), D(offsetof(VERTEX3D, z))}};
const LinkLayout kVectorLayout = {3, {D(offsetof(VECTOR3D, x)), D(offsetof(VECTOR3D, y)), D(offsetof(VECTOR3D, z))}};
// A colour is one component, though its four 8-bit channels are evaluated one by one.
const LinkLayout kVertexCLayout = {4, {D(offsetof(VERTEX3DC, x)), D(offsetof(VERTEX3DC, y)), D(offsetof(VERTEX3DC, z)),
                                       C(offsetof(VERTEX3DC, color))}};
const LinkLayout kVertexTLayout = {5, {D(offsetof(VERTEX3DT, x)), D(offsetof(VERTEX3DT, y)), D(offsetof(VERTEX3DT, z)),
                                       D(offsetof(VERTEX3DT, u)), D(offsetof(VERTEX3DT, v))}};
const LinkLayout kVertexCTLayout = {6, {D(offsetof(VERTEX3DCT, x)), D(offsetof(VERTEX3DCT, y)),
                                        D(offsetof(VERTEX3DCT, z)), C(offsetof(VERTEX3DCT, color)),
                                        D(offsetof(VERTEX3DCT, u)), D(offsetof(VERTEX3DCT, v))}};

} // namespace

// Type codes without a layout give null, and Apply and SyncControls then leave the link alone.
const LinkLayout *LinkLayoutOf(TYPECODE typeCode)
{
    switch (typeCode) {
    case TC_BOOL:
    case TC_DWORD:
    case TC_INT: return &kIntegerLayout;
    case TC_DOUBLE: return &kDoubleLayout;
    case TC_COLORREF: return &kColourLayout;
    case TC_TEXCOORD: return &kTexCoordLayout;
    case TC_VERTEX3D: return &kVertexLayout;
    case TC_VECTOR3D: return &kVectorLayout;
    case TC_VERTEX3DC: return &kVertexCLayout;
    case TC_VERTEX3DT: return &kVertexTLayout;
    case TC_VERTEX3DCT: return &kVertexCTLayout;
    default: return nullptr;
    }
}

// Only a parent of type TC_MODEL counts; a null object or any other parent gives null.
ObjectCore *ModelOf(ObjectCore *object)
{
    ObjectCore *parent = object ? object->GetParentCore() : nullptr;
    return parent && parent->GetTypeCodeValue() == TC_MODEL ? parent : nullptr;
}

uint32_t CountChildModels(ObjectCore *model)
{
    return model ? model->GetChildModelCount() : 0;
}

// Counts only model entries among the model's children: with children mesh, model A, grid, model
// B, model B gets index 1. A null or non-model child, or one not in the list, gives -1.
int32_t ChildModelIndex(ObjectCore *model, ObjectCore *child)
{
    if (!model || !child || child->GetTypeCodeValue() != TC_MODEL)
        return -1;
    int32_t n = 0;
    uint32_t count = model->GetModelListCount(ModelList::Children);
    for (uint32_t i = 0; i < count; ++i) {
        ObjectCore *item = model->GetModelListItem(ModelList::Children, i);
        if (item == child)
            return n;
        if (item && item->GetTypeCodeValue() == TC_MODEL)
            ++n;
    }
    return -1;
}

// ---- Evaluation of one component --------------------------------------------------------------------
//
// A component is evaluated on numbers of one kind: doubles, 32-bit integers, or the 8-bit
// channels of a colour. Differences of integers are taken in 32-bit two's complement, of
// channels as signed values; interpolated integers and channels are truncated toward zero and
// their low bits kept.

namespace {

// The low 32 bits of x truncated toward zero to a 64-bit integer; a value that has no 64-bit
// integer (NaN, infinity, too large) gives the integer 0x8000000000000000, whose low bits are 0.
uint32_t TruncateLow32(double x)
{
    // The negated test also catches NaN, which fails both comparisons. Examples: 4294967297.0,
    // that is 2^32 + 1, keeps low bits 1; -1.5 truncates to -1 and gives 0xFFFFFFFF.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

struct DoubleKind
{
    using Raw = double;
    static Raw Get(const ControlValue &v, int) { return v.Double; }
    static double Difference(Raw a, Raw b) { return b - a; }
    static Raw Offset(Raw a, double delta) { return a + delta; }
};

struct IntegerKind
{
    using Raw = int32_t;
    static Raw Get(const ControlValue &v, int) { return v.Int; }
    static double Difference(Raw a, Raw b)
    {
        // Subtracting as unsigned wraps instead of overflowing: from 2147483647 to -2147483648 the
        // difference is +1.
        return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
    }
    // The sum is taken in double and wrapped back: 2147483647 + 1.0 gives -2147483648.
    static Raw Offset(Raw a, double delta) { return static_cast<int32_t>(TruncateLow32(a + delta)); }
};

struct ChannelKind
{
    using Raw = int32_t;    // 0..255
    // Shift 0 takes the low byte, red in a COLORREF; 8, 16 and 24 take the next ones.
    static Raw Get(const ControlValue &v, int shift) { return static_cast<Raw>((v.Color >> shift) & 0xFF); }
    static double Difference(Raw a, Raw b) { return b - a; }
    // Wraps to 8 bits: 250 + 10 = 260 gives 4; the signed difference from 200 to 10 is -190.
    static Raw Offset(Raw a, double delta) { return static_cast<Raw>(TruncateLow32(a + delta) & 0xFF); }
};

// The position of the first knot whose time is greater than t, or the knot count.
uint32_t FindKnotAfter(const std_vector<ControlKnot, 2> &knots, double t)
{
    uint32_t n = knots.GetCount();
    // A knot exactly at t is not after it: with times 1, 2, 3 and t = 2 the result is 2.
    for (uint32_t k = 0; k < n; ++k)
        if (knots[k].Time > t)
            return k;
    return n;
}

// The component's value at t (shift selects a colour channel); false when it keeps its value.
template <class K>
bool Evaluate(const CPropertyControl &control, double t, double T, typename K::Raw defaultValue, int shift,
              typename K::Raw &out)
{
    // A total time that is zero, negative or NaN takes the end value whatever the method, which
    // also keeps the divisions by T below from seeing it.
    if (!(T > 0)) {
        out = K::Get(control.EndValue(), shift);
        return true;
    }
    const typename K::Raw start = K::Get(control.StartValue(), shift);
    const std_vector<ControlKnot, 2> &knots = control.Knots();
    const uint32_t n = knots.GetCount();
    switch (control.Method()) {
    // CM_DEFAULT takes the link's default value and CM_CONSTANT the start value, neither depending
    // on t.
    case CM_DEFAULT:
        out = defaultValue;
        return true;
    case CM_CONSTANT:
        out = start;
        return true;
    case CM_STEP: {
        // Step holds the value of the last knot at or before t, and the start value before the
        // first knot or when there are none.
        uint32_t k = FindKnotAfter(knots, t);
        if (n == 0 || k == 0)
            out = start;
        else
            out = K::Get(knots[k - 1].Value, shift);
        return true;
    }
    // Linear joins the start at time 0, the knots and the end at T: with start 0, one knot (2,
    // 10), end 20 and T = 4, t = 1 gives 0 + 10 x 1 / 2 = 5 and t = 3 gives 10 + 10 x 1 / 2 = 15.
    case CM_LINEAR: {
        const typename K::Raw end = K::Get(control.EndValue(), shift);
        uint32_t k = FindKnotAfter(knots, t);
        if (n == 0) {
            out = K::Offset(start, K::Difference(start, end) * t / T);
        } else if (k == 0) {
            const typename K::Raw v0 = K::Get(knots[0].Value, shift);
            out = K::Offset(start, K::Difference(start, v0) * t / knots[0].Time);
        } else if (k < n) {
            const ControlKnot &a = knots[k - 1];
            const ControlKnot &b = knots[k];
            const typename K::Raw va = K::Get(a.Value, shift);
            out = K::Offset(va, K::Difference(va, K::Get(b.Value, shift)) * (t - a.Time) / (b.Time - a.Time));
        } else {
            const ControlKnot &last = knots[n - 1];
            if (last.Time != T) {
                const typename K::Raw vl = K::Get(last.Value, shift);
                out = K::Offset(vl, K::Difference(vl, end) * (t - last.Time) / (T - last.Time));
            } else {
                // A last knot at T leaves no span for a last segment, so the value is taken on the
                // line from start to end over the whole time.
                out = K::Offset(start, K::Difference(start, end) * t / T);
            }
        }
        return true;
    }
    case CM_RANDOM: {
        const typename K::Raw end = K::Get(control.EndValue(), shift);
        // RandomUnit's value scales the difference from start to end.
        out = K::Offset(start, K::Difference(start, end) * RandomUnit());
        return true;
    }
    default:    // CM_MATH_FUNC and every unknown method
        // Returning false leaves the component as it was.
        return false;
    }
}

// Reads the component's default from the link's default buffer at the slot's offset and writes the
// result into the current buffer at the same offset only when Evaluate gives one.
void ApplyComponent(const CPropertyControl &control, const ComponentSlot &slot, const char *defaultValue,
                    char *currentValue, double t, double T)
{
    switch (slot.kind) {
    case ComponentKind::Double: {
        double d, result;
        memcpy(&d, defaultValue + slot.offset, sizeof(d));
        if (Evaluate<DoubleKind>(control, t, T, d, 0, result))
            memcpy(currentValue + slot.offset, &result, sizeof(result));
        break;
    }
    case ComponentKind::Integer: {
        int32_t i, result;
        memcpy(&i, defaultValue + slot.offset, sizeof(i));
        if (Evaluate<IntegerKind>(control, t, T, i, 0, result))
            memcpy(currentValue + slot.offset, &result, sizeof(result));
        break;
    }
    case ComponentKind::Colour: {
        // Red, green, blue, alpha, one after another, each drawing its own random number.
        COLORREF c;
        memcpy(&c, defaultValue + slot.offset, sizeof(c));
        COLORREF result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int32_t channel;
            // Evaluate's false depends only on the method, so it comes on the first channel or not
            // at all, and the colour is then left whole.
            if (!Evaluate<ChannelKind>(control, t, T, static_cast<int32_t>((c >> shift) & 0xFF), shift, channel))
                return;
            result |= static_cast<COLORREF>(channel) << shift;
        }
        memcpy(currentValue + slot.offset, &result, sizeof(result));
        break;
    }
    }
}

} // namespace

} // namespace kavro

using namespace kavro;

// ---- ControlTable ---------------------------------------------------------------------------------

void ControlTable::SetSize(uint32_t count)
{
    // Arrays past the new count are destroyed and freed while their pointers are still in
    // m_Arrays; then the list is resized, and each new slot gets a fresh empty array built in
    // memory from KavroAlloc.
    uint32_t old = m_Arrays.GetCount();
    for (uint32_t i = count; i < old; ++i) {
        m_Arrays[i]->~PropertyControlArray();
        KavroFree(m_Arrays[i]);
    }
    m_Arrays.SetSize(count);
    for (uint32_t i = old; i < count; ++i)
        m_Arrays[i] = new (KavroAlloc(sizeof(PropertyControlArray))) PropertyControlArray();
}

void ControlTable::AppendArray(uint32_t count)
{
    // Adds one array at the end, sized to count controls.
    SetSize(GetCount() + 1);
    m_Arrays.Last()->SetSize(count);
}

void ControlTable::Delete(uint32_t index)
{
    // The pointer is taken out of the list before the array is destroyed and freed.
    PropertyControlArray *deleted = m_Arrays[index];
    m_Arrays.RemoveAt(index);
    deleted->~PropertyControlArray();
    KavroFree(deleted);
}

// ---- CLinkController ----------------------------------------------------------------------------

CLinkController *LinkControllerOf(ObjectCore *object)
{
    // Null for any object that is not a link controller.
    return dynamic_cast<CLinkController *>(object);
}

CLinkController::CLinkController()
{
    SetNameTextA("LinkController");
}

STDMETHODIMP CLinkController::GetPropertyControl(UINT link, UINT component, IPropertyControl **out)
{
    if (!out)
        return E_POINTER;
    // An out-of-range link or component index clears *out and gives E_INVALIDARG.
    if (link >= m_Controls.GetCount() || component >= m_Controls[link]->GetCount()) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = m_Controls[link]->At(component);
    return S_OK;
}

STDMETHODIMP CLinkController::GetChildActiveController(UINT childModel, int32_t *out)
{
    // The index is checked against the model's child-model count before out, so a bad index with a
    // null pointer still gives E_INVALIDARG; with no model every index is out of range.
    if (childModel >= CountChildModels(Model()))
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    *out = childModel < m_ChildControllers.GetCount() ? m_ChildControllers[childModel] : -1;
    return S_OK;
}

STDMETHODIMP CLinkController::SetChildActiveController(UINT childModel, int32_t controller)
{
    if (childModel >= CountChildModels(Model()))
        return E_INVALIDARG;
    // Growing fills the new slots with -1: with a table of 1 and child 3, slots 1 to 3 become -1
    // before slot 3 is set.
    if (childModel >= m_ChildControllers.GetCount())
        ResizeChildTable(childModel + 1, m_ChildControllers.GetCount());
    m_ChildControllers[childModel] = controller;
    return S_OK;
}

STDMETHODIMP CLinkController::Apply(double time)
{
    ObjectCore *model = Model();
    // Without a model there is nothing to write, and the call still succeeds.
    if (!model)
        return S_OK;    // no links to drive
    const double t = WrapTime(time);
    const double T = m_dTotalTime;
    const uint32_t links = model->GetModelListCount(ModelList::PropertyLinks);
    // Links beyond the control table and controls beyond the links are both skipped, so a table
    // out of step with the model still applies what matches; SyncControls brings them back into
    // step.
    for (uint32_t i = 0; i < links && i < m_Controls.GetCount(); ++i) {
        ObjectCore *link = model->GetModelListItem(ModelList::PropertyLinks, i);
        LinkValues values;
        // Null links, links that give no values and types without a layout keep their current
        // value.
        if (!link || !link->GetLinkValues(values))
            continue;
        const LinkLayout *layout = LinkLayoutOf(values.typeCode);
        if (!layout)
            continue;
        const PropertyControlArray &controls = *m_Controls[i];
        // The current value is the link's own field, written in place.
        char *current = static_cast<char *>(const_cast<void *>(values.currentValue));
        const char *defaults = static_cast<const char *>(values.defaultValue);
        // Only components that both the layout and the control array have are driven.
        for (uint32_t c = 0; c < layout->count && c < controls.GetCount(); ++c)
            ApplyComponent(*controls.At(c), layout->slots[c], defaults, current, t, T);
    }
    return S_OK;
}

void CLinkController::SyncControls()
{
    ObjectCore *model = Model();
    if (!model)
        return;
    const uint32_t links = model->GetModelListCount(ModelList::PropertyLinks);
    // The outer table follows the model's link count; each inner array is sized to its link's
    // layout, while null links and types without a layout keep their array as it is.
    if (m_Controls.GetCount() != links)
        m_Controls.SetSize(links);
    for (uint32_t i = 0; i < links; ++i) {
        ObjectCore *link = model->GetModelListItem(ModelList::PropertyLinks, i);
        const LinkLayout *layout = link ? LinkLayoutOf(link->GetTypeCodeValue()) : nullptr;
        if (layout && m_Controls[i]->GetCount() != layout->count)
            m_Controls[i]->SetSize(layout->count);
    }
}

void CLinkController::ResizeChildTable(uint32_t n, uint32_t fillFrom)
{
    m_ChildControllers.SetSize(n);
    // Only slots from fillFrom on are set to -1, so callers pass the old count to keep the entries
    // already there.
    for (uint32_t k = fillFrom; k < n; ++k)
        m_ChildControllers[k] = -1;
}

void CLinkController::CompactArrays()
{
    // Compacts the base arrays, both tables, and each control's knots and terms.
    TTimeController::CompactArrays();
    m_ChildControllers.Compact();
    m_Controls.Compact();
    for (uint32_t i = 0; i < m_Controls.GetCount(); ++i) {
        PropertyControlArray &controls = *m_Controls[i];
        controls.Compact();
        for (uint32_t c = 0; c < controls.GetCount(); ++c) {
            controls[c]->Knots().Compact();
            controls[c]->Terms().Compact();
        }
    }
}

uint32_t CLinkController::GetArraysMemorySize()
{
    // Pointer tables count by capacity, and each control by its object size plus the bytes its
    // knots and terms have allocated.
    uint32_t bytes = TTimeController::GetArraysMemorySize() + m_ChildControllers.GetAllocatedBytes() +
                     m_Controls.GetCapacity() * static_cast<uint32_t>(sizeof(PropertyControlArray *));
    for (uint32_t i = 0; i < m_Controls.GetCount(); ++i) {
        PropertyControlArray &controls = *m_Controls[i];
        bytes += controls.GetCapacity() * static_cast<uint32_t>(sizeof(CPropertyControl *));
        for (uint32_t c = 0; c < controls.GetCount(); ++c)
            bytes += static_cast<uint32_t>(sizeof(CPropertyControl)) + controls[c]->Knots().GetAllocatedBytes() +
                     controls[c]->Terms().GetAllocatedBytes();
    }
    return bytes;
}

KAVRO_REGISTER_CLASS(CLinkController, TC_LINKCONTROLLER, Controller, &IID_ILinkController, NULL, true, true);
