// The model's persistent forms: its own sections in the object stream (WriteToStream,
// ReadFromStream) and the model file (SaveModel, LoadModel): header "MODEL64", the length of the
// model's block, the block, then one record per object of the model's lists, a nested model
// stored as a complete model file of its own.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSound.h>

#include "ClassRegistry.h"
#include "Factory.h"
#include "FileBody.h"
#include "LinkController.h"
#include "Model.h"

#include <initializer_list>

using namespace kavro;

namespace {

enum : int64_t {
    SN_MODEL_ANGLES = 0,
    SN_MODEL_CENTRE = 1,
    SN_MODEL_SCALES = 2,
    SN_MODEL_VECTORS = 3,
    SN_MODEL_ACTIVE_CONTROLLER = 4,
    SN_MODEL_RENDERSTATE = 5,
    SN_MODEL_LIGHTPOSITION = 6,
};

// Nested models below this depth are refused: a damaged or hostile file cannot make the
// loader recurse without bound.
constexpr int kMostNestedModels = 64;

// The lists in the order of their records.
constexpr ModelList kRecordOrder[] = {ModelList::Children,        ModelList::PropertyLinks, ModelList::Controllers,
                                      ModelList::Textures,        ModelList::AdvancedObjects, ModelList::Shaders,
                                      ModelList::SoundBuffers};

HRESULT LoadModelBody(CModel &model, IStdStream *stream, LONG size, IStrings *messages, int depth);

IDynamicObject *DynamicInterfaceOf(ObjectCore *object)
{
    IDynamicObject *dynamic = nullptr;
    if (object && SUCCEEDED(object->GetObjectInterface()->QueryInterface(IID_IDynamicObject,
                                                                         reinterpret_cast<void **>(&dynamic))))
        dynamic->Release();     // the model's list holds the object
    return dynamic;
}

// The controllers of a model hold one control per link component and one entry per child
// model each: a table that grows as controllers times links. A file stores at least 8 bytes for
// every such cell, so a loader that meets more cells than its bytes can hold is reading damage
// and skips the records that would add them, instead of running out of memory.
class ControllerCells
{
public:
    explicit ControllerCells(CModel &model) : m_Model(model) {}

    // Whether adding linkComponents and childModels (and controllers) keeps the tables within
    // what the bytes read so far can hold; warns the first time it does not.
    bool Admit(FileBodyReader &body, TYPECODE typeCode, uint32_t linkComponents, uint32_t childModels,
               uint32_t controllers)
    {
        const uint64_t rows = m_Model.List(ModelList::Controllers).GetCount() + controllers;
        const uint64_t columns = m_LinkComponents + linkComponents + m_Model.GetChildModelCount() + childModels;
        const uint64_t limit = static_cast<uint64_t>(body.BytesThroughItem()) / 8 + kSlack;
        if (rows * columns > limit) {
            if (!m_bWarned)
                body.Warn("a record of type 0x%08X would give the controllers more entries than the file holds; "
                          "it and the records like it are skipped.", typeCode);
            m_bWarned = true;
            return false;
        }
        m_LinkComponents += linkComponents;
        return true;
    }

private:
    static constexpr uint64_t kSlack = 4096;
    CModel &m_Model;
    uint64_t m_LinkComponents = 0;
    bool m_bWarned = false;
};

// Reads the payload of one new object into it and drops the creation's reference; the model's
// list keeps its own.
template <class I>
void ReadNewObject(HRESULT created, I *object, IStdStream *stream, LONG length, IStrings *messages)
{
    if (FAILED(created) || !object)
        return;
    object->ReadFromStream(stream, length, messages);
    object->Release();
}

// Creates the object of one record through the model's add operation for its kind, found in
// the factory's class table by the record's type code, and reads it. Records of type codes the
// table does not hold are skipped.
void LoadRecord(CModel &model, FileBodyReader &body, ControllerCells &cells, TYPECODE typeCode, IStdStream *stream,
                LONG length, IStrings *messages, int depth)
{
    const ClassRegistration *registration = FindClassByTypeCode(typeCode);
    if (!registration)
        return;
    const bool link = registration->route == CreateRoute::PropertyLink;
    if ((link || registration->route == CreateRoute::Controller) && length == 0) {
        body.Warn("an empty record of type 0x%08X is skipped.", typeCode);
        return;
    }
    switch (registration->route) {
    case CreateRoute::RenderObject: {
        if (typeCode == TC_MODEL && depth + 1 >= kMostNestedModels) {
            body.Warn("a model nested deeper than %d levels is not loaded.", kMostNestedModels);
            return;
        }
        if (typeCode == TC_MODEL && !cells.Admit(body, typeCode, 0, 1, 0))
            return;
        IRenderObject *child = nullptr;
        if (FAILED(model.AddChild(typeCode, &child)) || !child)
            return;
        if (typeCode == TC_MODEL) {
            if (CModel *nested = ModelOfInterface(child))
                LoadModelBody(*nested, stream, length, messages, depth + 1);
            child->Release();
        } else {
            ReadNewObject(S_OK, child, stream, length, messages);
        }
        break;
    }
    case CreateRoute::PropertyLink: {
        const LinkLayout *layout = LinkLayoutOf(typeCode);
        if (!cells.Admit(body, typeCode, layout ? layout->count : 0, 0, 0))
            return;
        IPropertyLink *created = nullptr;
        HRESULT hr = model.AddPropertyLinkWith(typeCode, &created, false);
        ReadNewObject(hr, created, stream, length, messages);
        break;
    }
    case CreateRoute::Controller: {
        if (!cells.Admit(body, typeCode, 0, 0, 1))
            return;
        ILinkController *controller = nullptr;
        HRESULT hr = model.AddControllerWith(&controller, false);
        ReadNewObject(hr, controller, stream, length, messages);
        break;
    }
    case CreateRoute::Texture: {
        // A texture interface begins with the engine-object operations (one table, one pointer).
        IKavroEngineTexture *texture = nullptr;
        HRESULT hr = model.AddTexture(typeCode, 0, 0, NULL, 0, &texture);
        ReadNewObject(hr, reinterpret_cast<IKavroEngineObject *>(texture), stream, length, messages);
        break;
    }
    case CreateRoute::AdvancedObject: {
        IRenderObject *object = nullptr;
        HRESULT hr = AddAdvancedObject(&model, typeCode, &object);
        ReadNewObject(hr, object, stream, length, messages);
        break;
    }
    case CreateRoute::Shader: {
        IKavroEngineShader *shader = nullptr;
        HRESULT hr = AddShader(&model, typeCode, &shader);
        ReadNewObject(hr, reinterpret_cast<IKavroEngineObject *>(shader), stream, length, messages);
        break;
    }
    case CreateRoute::SoundBuffer: {
        IKavroEngineSoundBuffer *buffer = nullptr;
        HRESULT hr = AddSoundBuffer(&model, &buffer);
        ReadNewObject(hr, reinterpret_cast<IKavroEngineObject *>(buffer), stream, length, messages);
        break;
    }
    case CreateRoute::Scene:
    case CreateRoute::Camera:
        break;      // not part of a model
    }
}

HRESULT LoadModelBody(CModel &model, IStdStream *stream, LONG size, IStrings *messages, int depth)
{
    if (!stream)
        return E_POINTER;
    model.Clear();
    FileBodyReader body(stream, size, messages, "Model file", model);
    LONG length = 0;
    if (body.SkipHeader() && body.BeginBlock(length)) {
        model.ReadFromStream(stream, length, messages);
        body.EndItem();
        TYPECODE typeCode = 0;
        ControllerCells cells(model);
        while (body.NextRecord(typeCode, length)) {
            LoadRecord(model, body, cells, typeCode, stream, length, messages, depth);
            body.EndItem();
        }
    }
    body.Finish();

    // Records in another order than the writer's can leave tables out of step; links indices
    // that name no link of this model are cleared.
    model.SyncControllerControls(UINT32_MAX);
    PerformLinkCorrection(DynamicInterfaceOf(&model));
    for (ModelList list : {ModelList::Children, ModelList::AdvancedObjects, ModelList::SoundBuffers}) {
        std_vector<ObjectCore *, 2> &items = model.List(list);
        for (uint32_t i = 0; i < items.GetCount(); ++i)
            if (IDynamicObject *dynamic = DynamicInterfaceOf(items[i]))
                PerformLinkCorrection(dynamic);
    }
    return S_OK;
}

} // namespace

// ---- The model's sections ------------------------------------------------------------------------------

void CModel::DescribeSections(SectionList &sections)
{
    Base::DescribeSections(sections);
    sections.Add(SN_MODEL_ANGLES, "SN_MODEL_ANGLES");
    sections.Add(SN_MODEL_CENTRE, "SN_MODEL_CENTRE");
    sections.Add(SN_MODEL_SCALES, "SN_MODEL_SCALES");
    sections.Add(SN_MODEL_VECTORS, "SN_MODEL_VECTORS");
    sections.Add(SN_MODEL_ACTIVE_CONTROLLER, "SN_MODEL_ACTIVE_CONTROLLER");
    sections.Add(SN_MODEL_RENDERSTATE, "SN_MODEL_RENDERSTATE");
    sections.Add(SN_MODEL_LIGHTPOSITION, "SN_MODEL_LIGHTPOSITION");
}

// Values go straight into the properties, without their setters and without range checks;
// doubles come back float-safe. A link index that names no link is corrected by LoadModel.
void CModel::ReadSection(int64_t id, PayloadReader &payload)
{
    switch (id) {
    case SN_MODEL_ANGLES:
        for (CDOUBLEProperty &angle : m_Angles)
            angle.Read(payload);
        break;
    case SN_MODEL_CENTRE: m_Centre.Read(payload); break;
    case SN_MODEL_SCALES: m_Scales.Read(payload); break;
    case SN_MODEL_VECTORS:
        for (CVECTOR3DProperty &vector : m_Vectors)
            vector.Read(payload);
        break;
    case SN_MODEL_ACTIVE_CONTROLLER: SetActiveController(payload.GetInt32()); break;
    case SN_MODEL_RENDERSTATE: m_RenderState.Read(payload); break;
    case SN_MODEL_LIGHTPOSITION: m_LightPosition.Read(payload); break;
    default: Base::ReadSection(id, payload); break;
    }
}

void CModel::WriteSections(SectionWriter &writer)
{
    Base::WriteSections(writer);
    writer.Section(SN_MODEL_ANGLES, [&](PayloadWriter &w) {
        for (const CDOUBLEProperty &angle : m_Angles)
            angle.Write(w);
    });
    writer.Section(SN_MODEL_CENTRE, [&](PayloadWriter &w) { m_Centre.Write(w); });
    writer.Section(SN_MODEL_LIGHTPOSITION, [&](PayloadWriter &w) { m_LightPosition.Write(w); });
    writer.Section(SN_MODEL_RENDERSTATE, [&](PayloadWriter &w) {
        // The render state is a DWORD: its value widens with zeros.
        w.PutInt32(m_RenderState.Link());
        w.PutUInt32(m_RenderState.OwnValue());
    });
    writer.Section(SN_MODEL_SCALES, [&](PayloadWriter &w) { m_Scales.Write(w); });
    writer.Section(SN_MODEL_VECTORS, [&](PayloadWriter &w) {
        for (const CVECTOR3DProperty &vector : m_Vectors)
            vector.Write(w);
    });
    writer.Section(SN_MODEL_ACTIVE_CONTROLLER, [&](PayloadWriter &w) {
        int active = -1;
        GetActiveController(&active);
        w.PutInt32(active);
    });
}

// ---- The model file ---------------------------------------------------------------------------------------

STDMETHODIMP CModel::SaveModel(IStdStream *stream, LONG *outSize)
{
    if (!stream)
        return E_POINTER;
    LONG before = 0, after = 0;
    stream->GetPosition(&before);
    WriteFileHeader(stream, "MODEL64");
    WriteLengthPrefixed(stream, [&](IStdStream *block) { WriteToStream(block, NULL); });
    for (ModelList list : kRecordOrder) {
        std_vector<ObjectCore *, 2> &items = List(list);
        for (uint32_t i = 0; i < items.GetCount(); ++i) {
            ObjectCore *item = items[i];
            const TYPECODE typeCode = list == ModelList::Controllers ? TC_LINKCONTROLLER : item->GetTypeCodeValue();
            WriteRecord(stream, typeCode, [&](IStdStream *block) {
                CModel *nested = list == ModelList::Children && typeCode == TC_MODEL ? ModelOfObject(item) : nullptr;
                if (nested)
                    nested->SaveModel(block, NULL);
                else
                    item->GetObjectInterface()->WriteToStream(block, NULL);
            });
        }
    }
    stream->GetPosition(&after);
    if (outSize)
        *outSize = after - before;
    return S_OK;
}

STDMETHODIMP CModel::LoadModel(IStdStream *stream, LONG size, IStrings *messages)
{
    return LoadModelBody(*this, stream, size, messages, 0);
}
