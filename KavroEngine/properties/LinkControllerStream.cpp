// The link controller's sections in the object stream.
//
// Values (start, knot and end values) are stored by the kind of component their control belongs
// to, which comes from the type of the model's link at the same index: a double as it is, a
// colour as SerializedColor, an integer sign-extended to 8 bytes. A controller without a model
// (or past its model's links) reads and writes every value as an integer. A copy (CopyFrom,
// Clone) carries the 8 bytes of every value as they are, so that a controller copied outside a
// model keeps its double and colour values.

#include "LinkController.h"

#include <cstring>

using namespace kavro;

namespace {

constexpr int64_t SN_CONTROLLER_TOTALTIME = 0;
constexpr int64_t SN_CONTROLLER_CONTROLS_COUNTS = 1;
constexpr int64_t SN_CONTROLLER_CONTROLS_METHODS = 2;
constexpr int64_t SN_CONTROLLER_CONTROLS_KNOTS = 3;
constexpr int64_t SN_CONTROLLER_CONTROLS_MATH_FUNC_TERMS = 4;
constexpr int64_t SN_CONTROLLER_CONTROLS_MATH_FUNC_SAMPLING_TIMES = 5;
constexpr int64_t SN_CONTROLLER_CHILD_ACTIVE_CONTROLLERS = 6;
constexpr int64_t SN_CONTROLLER_CONTROLS_MATH_FUNC_CHANGED = 7;

// No link type has more components; a larger count in a stream is damage.
constexpr uint32_t kMostControlsPerLink = 6;

// How the values of one link's controls are stored.
struct ValueCoding
{
    const LinkLayout *layout;   // NULL: every value an integer
    bool raw;                   // every value's 8 bytes as they are

    enum Kind { Double, Colour, Integer, Raw };
    Kind Of(uint32_t component) const
    {
        if (raw)
            return Raw;
        if (!layout || component >= layout->count)
            return Integer;
        switch (layout->slots[component].kind) {
        case ComponentKind::Double: return Double;
        case ComponentKind::Colour: return Colour;
        case ComponentKind::Integer: break;
        }
        return Integer;
    }
};

using ValueKind = ValueCoding::Kind;

// The coding of link i's values: by the type of the model's link i.
ValueCoding CodingOf(CLinkController &controller, uint32_t link, bool raw)
{
    ObjectCore *model = controller.Model();
    if (raw || !model || link >= model->GetModelListCount(ModelList::PropertyLinks))
        return {nullptr, raw};
    ObjectCore *item = model->GetModelListItem(ModelList::PropertyLinks, link);
    return {item ? LinkLayoutOf(item->GetTypeCodeValue()) : nullptr, false};
}

void PutControlValue(PayloadWriter &out, ValueKind kind, const ControlValue &value)
{
    switch (kind) {
    case ValueCoding::Double: out.PutDouble(value.Double); break;
    case ValueCoding::Colour: out.PutColor(value.Color); break;
    case ValueCoding::Integer: out.PutInt32(value.Int); break;
    case ValueCoding::Raw: out.PutBytes(value.Bytes, sizeof(value.Bytes)); break;
    }
}

// Decodes 8 stored bytes into value: a double made float-safe fills all 8 bytes; a colour or an
// integer fills the first 4 and leaves the last 4 as they were.
void DecodeControlValue(ValueKind kind, const uint8_t (&stored)[8], ControlValue &value)
{
    switch (kind) {
    case ValueCoding::Raw:
        memcpy(value.Bytes, stored, sizeof(value.Bytes));
        break;
    case ValueCoding::Double: {
        double d;
        memcpy(&d, stored, sizeof(d));
        value.Double = FloatSafe(d);
        break;
    }
    case ValueCoding::Colour: {
        uint16_t channels[4];
        memcpy(channels, stored, sizeof(channels));
        value.Color = DeserializeColor(SerializedColor{channels[0], channels[1], channels[2], channels[3]});
        break;
    }
    case ValueCoding::Integer: {
        int32_t low;
        memcpy(&low, stored, sizeof(low));
        value.Int = low;
        break;
    }
    }
}

void GetControlValue(PayloadReader &in, ValueKind kind, ControlValue &value)
{
    uint8_t stored[8];
    in.GetBytes(stored, sizeof(stored));
    DecodeControlValue(kind, stored, value);
}

// A count read from the payload, limited to the elements of elementBytes that the rest of the
// payload can hold (a damaged count must not allocate without bound).
uint32_t BoundedCount(PayloadReader &in, uint32_t elementBytes)
{
    uint32_t count = static_cast<uint32_t>(in.GetInt64());
    int64_t fits = in.Remaining() / elementBytes;
    if (count > fits) {
        in.WarnBeyondEnd();
        count = static_cast<uint32_t>(fits);
    }
    return count;
}

// Calls visit(link index, component index, control) for every control in table order.
template <class Visit>
void ForEachControl(ControlTable &table, Visit visit)
{
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        PropertyControlArray &controls = *table[i];
        for (uint32_t c = 0; c < controls.GetCount(); ++c)
            visit(i, c, *controls[c]);
    }
}

} // namespace

void CLinkController::DescribeSections(SectionList &sections)
{
    TTimeController::DescribeSections(sections);
    sections.Add(SN_CONTROLLER_TOTALTIME, "SN_CONTROLLER_TOTALTIME");
    sections.Add(SN_CONTROLLER_CONTROLS_COUNTS, "SN_CONTROLLER_CONTROLS_COUNTS");
    sections.Add(SN_CONTROLLER_CONTROLS_METHODS, "SN_CONTROLLER_CONTROLS_METHODS");
    sections.Add(SN_CONTROLLER_CONTROLS_KNOTS, "SN_CONTROLLER_CONTROLS_KNOTS");
    sections.Add(SN_CONTROLLER_CONTROLS_MATH_FUNC_TERMS, "SN_CONTROLLER_CONTROLS_MATH_FUNC_TERMS");
    sections.Add(SN_CONTROLLER_CONTROLS_MATH_FUNC_SAMPLING_TIMES, "SN_CONTROLLER_CONTROLS_MATH_FUNC_SAMPLING_TIMES");
    sections.Add(SN_CONTROLLER_CONTROLS_MATH_FUNC_CHANGED, "SN_CONTROLLER_CONTROLS_MATH_FUNC_CHANGED");
    sections.Add(SN_CONTROLLER_CHILD_ACTIVE_CONTROLLERS, "SN_CONTROLLER_CHILD_ACTIVE_CONTROLLERS");
}

void CLinkController::WriteSections(SectionWriter &writer)
{
    TTimeController::WriteSections(writer);
    writer.Section(SN_CONTROLLER_TOTALTIME, [&](PayloadWriter &w) { w.PutDouble(m_dTotalTime); });
    writer.Section(SN_CONTROLLER_CONTROLS_COUNTS, [&](PayloadWriter &w) {
        w.PutUInt32(m_Controls.GetCount());
        for (uint32_t i = 0; i < m_Controls.GetCount(); ++i)
            w.PutUInt32(m_Controls[i]->GetCount());
    });
    writer.Section(SN_CONTROLLER_CONTROLS_METHODS, [&](PayloadWriter &w) {
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) { w.PutUInt32(c.Method()); });
    });
    writer.Section(SN_CONTROLLER_CONTROLS_KNOTS, [&](PayloadWriter &w) {
        for (uint32_t i = 0; i < m_Controls.GetCount(); ++i) {
            ValueCoding coding = CodingOf(*this, i, m_bRawValues);
            PropertyControlArray &controls = *m_Controls[i];
            for (uint32_t c = 0; c < controls.GetCount(); ++c) {
                CPropertyControl &control = *controls[c];
                ValueKind kind = coding.Of(c);
                PutControlValue(w, kind, control.StartValue());
                w.PutUInt32(control.Knots().GetCount());
                for (const ControlKnot &knot : control.Knots()) {
                    w.PutDouble(knot.Time);
                    PutControlValue(w, kind, knot.Value);
                }
                PutControlValue(w, kind, control.EndValue());
            }
        }
    });
    writer.Section(SN_CONTROLLER_CONTROLS_MATH_FUNC_TERMS, [&](PayloadWriter &w) {
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) {
            w.PutUInt32(c.Terms().GetCount());
            w.PutBytes(c.Terms().GetData(), c.Terms().GetCount() * 2);
        });
    });
    writer.Section(SN_CONTROLLER_CONTROLS_MATH_FUNC_SAMPLING_TIMES, [&](PayloadWriter &w) {
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) { w.PutDouble(c.SamplingTime()); });
    });
    writer.Section(SN_CONTROLLER_CONTROLS_MATH_FUNC_CHANGED, [&](PayloadWriter &w) {
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) { w.PutInt32(c.Changed()); });
    });
    writer.Section(SN_CONTROLLER_CHILD_ACTIVE_CONTROLLERS, [&](PayloadWriter &w) {
        w.PutUInt32(m_ChildControllers.GetCount());
        for (int32_t entry : m_ChildControllers)
            w.PutInt32(entry);
    });
}

void CLinkController::ReadSection(int64_t id, PayloadReader &payload)
{
    switch (id) {
    case SN_CONTROLLER_TOTALTIME:
        m_dTotalTime = payload.GetDouble();     // as stored: not made float-safe, not checked
        break;
    case SN_CONTROLLER_CONTROLS_COUNTS: {
        uint32_t links = BoundedCount(payload, 8);
        m_Controls.SetSize(links);
        for (uint32_t i = 0; i < links; ++i) {
            uint32_t n = static_cast<uint32_t>(payload.GetInt64());
            m_Controls[i]->SetSize(n < kMostControlsPerLink ? n : kMostControlsPerLink);
        }
        break;
    }
    case SN_CONTROLLER_CONTROLS_METHODS:
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) {
            c.AssignMethod(static_cast<uint32_t>(payload.GetInt64()));
        });
        break;
    case SN_CONTROLLER_CONTROLS_KNOTS:
        for (uint32_t i = 0; i < m_Controls.GetCount(); ++i) {
            ValueCoding coding = CodingOf(*this, i, m_bRawValues);
            PropertyControlArray &controls = *m_Controls[i];
            for (uint32_t c = 0; c < controls.GetCount(); ++c) {
                CPropertyControl &control = *controls[c];
                ValueKind kind = coding.Of(c);
                GetControlValue(payload, kind, control.StartValue());
                uint32_t n = BoundedCount(payload, sizeof(ControlKnot));
                control.ResizeKnots(n);
                payload.GetBytes(control.Knots().GetData(), n * static_cast<uint32_t>(sizeof(ControlKnot)));
                for (ControlKnot &knot : control.Knots()) {
                    knot.Time = FloatSafe(knot.Time);
                    uint8_t stored[8];
                    memcpy(stored, knot.Value.Bytes, sizeof(stored));
                    DecodeControlValue(kind, stored, knot.Value);
                }
                GetControlValue(payload, kind, control.EndValue());
            }
        }
        break;
    case SN_CONTROLLER_CONTROLS_MATH_FUNC_TERMS:
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) {
            uint32_t m = BoundedCount(payload, 2);
            c.Terms().SetSize(m);
            payload.GetBytes(c.Terms().GetData(), m * 2);
        });
        break;
    case SN_CONTROLLER_CONTROLS_MATH_FUNC_SAMPLING_TIMES:
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) {
            c.AssignSamplingTime(FloatSafe(payload.GetDouble()));
        });
        break;
    case SN_CONTROLLER_CONTROLS_MATH_FUNC_CHANGED:
        ForEachControl(m_Controls, [&](uint32_t, uint32_t, CPropertyControl &c) {
            c.AssignChanged(static_cast<int32_t>(payload.GetInt64()));
        });
        break;
    case SN_CONTROLLER_CHILD_ACTIVE_CONTROLLERS: {
        uint32_t n = BoundedCount(payload, 8);
        m_ChildControllers.SetSize(n);
        for (uint32_t k = 0; k < n; ++k)
            m_ChildControllers[k] = static_cast<int32_t>(payload.GetInt64());
        if (ObjectCore *model = Model()) {
            uint32_t childModels = CountChildModels(model);
            if (childModels != n)
                ResizeChildTable(childModels, n);
        }
        break;
    }
    default:
        TTimeController::ReadSection(id, payload);
        break;
    }
}

void CLinkController::FinishRead()
{
    ObjectCore *model = Model();
    if (!model)
        return;
    // This controller when the model lists it, else every controller of the model.
    uint32_t count = model->GetModelListCount(ModelList::Controllers);
    for (uint32_t j = 0; j < count; ++j)
        if (model->GetModelListItem(ModelList::Controllers, j) == this) {
            SyncControls();
            return;
        }
    for (uint32_t j = 0; j < count; ++j)
        if (CLinkController *controller = LinkControllerOf(model->GetModelListItem(ModelList::Controllers, j)))
            controller->SyncControls();
}

HRESULT CLinkController::SaveForCopy(IStdStream *stream)
{
    m_bRawValues = true;
    HRESULT hr = WriteObject(*this, stream, NULL);
    m_bRawValues = false;
    return hr;
}

HRESULT CLinkController::LoadForCopy(IStdStream *stream, LONG size)
{
    m_bRawValues = true;
    HRESULT hr = ReadObject(*this, stream, size, NULL);
    m_bRawValues = false;
    return hr;
}
