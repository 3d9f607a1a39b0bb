// The link controller: one animation of a model. Over its period it drives the current value of
// every property link of its model, component by component, each by its own property control;
// for each child model it names the child's controller that runs while it is active.
//
// The model keeps the controller's tables in step with its lists (one control array per link,
// one child entry per child model); Apply and the stream index them by the model's lists.
#pragma once

#include "PropertyControl.h"
#include "TimeController.h"

#include <KavroEngine/KavroModel.h>

#include <cstddef>

namespace kavro {

// How a link component keeps its value, in a link's value and in a control's values.
enum class ComponentKind : uint8_t { Double, Integer, Colour };

struct ComponentSlot
{
    ComponentKind kind;
    uint8_t offset;     // of the component in the link's value
};

// The components of a link type, in control order.
struct LinkLayout
{
    uint32_t count;
    ComponentSlot slots[6];
};

// NULL for a type code that is not a property type.
const LinkLayout *LinkLayoutOf(TYPECODE typeCode);

// The model a controller (or any object) belongs to: its parent when that is a model.
ObjectCore *ModelOf(ObjectCore *object);
// The number of children of a model whose type code is TC_MODEL.
uint32_t CountChildModels(ObjectCore *model);
// The position of child among the children of model that are models (children of other types
// are not counted); -1 when child is not a child model of model.
int32_t ChildModelIndex(ObjectCore *model, ObjectCore *child);

} // namespace kavro

// The per-link control table: element i holds the controls of property link i. Each array is a
// heap element of the table and keeps its address for its whole life.
class ControlTable
{
public:
    ControlTable() = default;
    ControlTable(const ControlTable &) = delete;
    ControlTable &operator=(const ControlTable &) = delete;
    ~ControlTable() { SetSize(0); m_Arrays.Free(); }

    uint32_t GetCount() const { return m_Arrays.GetCount(); }
    uint32_t GetCapacity() const { return m_Arrays.GetCapacity(); }
    PropertyControlArray *operator[](uint32_t index) const { return m_Arrays[index]; }
    // New arrays start empty; surplus arrays are deleted with their controls.
    void SetSize(uint32_t count);
    // A new last array with count default controls.
    void AppendArray(uint32_t count);
    // Deletes array index with its controls; the later arrays move down one.
    void Delete(uint32_t index);
    // The array at from lands at to; those between move one place towards from. Out of range:
    // nothing changes.
    void Move(uint32_t from, uint32_t to) { m_Arrays.Move(from, to); }
    void Compact() { m_Arrays.Compact(); }

private:
    std_vector<PropertyControlArray *, 2> m_Arrays;
};

inline constexpr IID IIDList_LinkController[] = {IID_ILinkController, IID_ITimeController, IID_IKavroEngineObject,
                                                 IID_IUnknownEntry};

class CLinkController : public TTimeController<ILinkController, IIDList_LinkController>
{
public:
    CLinkController();

    // ILinkController
    STDMETHODIMP GetPropertyControl(UINT link, UINT component, IPropertyControl **out) override;
    STDMETHODIMP GetChildActiveController(UINT childModel, int32_t *out) override;
    STDMETHODIMP SetChildActiveController(UINT childModel, int32_t controller) override;
    STDMETHODIMP Apply(double time) override;

    // ObjectCore: the controller's own sections.
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    void FinishRead() override;
    // A copy carries every control value's 8 bytes as they are.
    HRESULT SaveForCopy(IStdStream *stream) override;
    HRESULT LoadForCopy(IStdStream *stream, LONG size) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    // ---- For the model, the stream and the controller operations --------------------------------
    ControlTable &Controls() { return m_Controls; }
    std_vector<int32_t, 2> &ChildControllers() { return m_ChildControllers; }
    // The model that holds the controller, or NULL.
    kavro::ObjectCore *Model() { return kavro::ModelOf(this); }
    // Brings the control table in line with the model's links: one array per link, each with
    // the control count of the link's type (a link of another type keeps its array).
    void SyncControls();
    // Sizes the child table to n entries; entries from fillFrom on become -1.
    void ResizeChildTable(uint32_t n, uint32_t fillFrom);

private:
    ControlTable m_Controls;
    std_vector<int32_t, 2> m_ChildControllers;
    bool m_bRawValues = false;
};

// The library's controller behind an object, or NULL.
CLinkController *LinkControllerOf(kavro::ObjectCore *object);
