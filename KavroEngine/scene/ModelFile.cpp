// The model's persistent forms: its own sections in the object stream (WriteToStream,
// ReadFromStream) and the model file (SaveModel, LoadModel): header "MODEL64", the length of the
// model's block, the block, then one record per object of the model's lists, a nested model
// stored as a complete model file of its own.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>

#include "ClassRegistry.h"
#include "Factory.h"
#include "FileBody.h"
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
void LoadRecord(CModel &model, FileBodyReader &body, TYPECODE typeCode, IStdStream *stream, LONG length,
                IStrings *messages, int depth)
{
    const ClassRegistration *registration = FindClassByTypeCode(typeCode);
    if (!registration)
        return;
    switch (registration->route) {
    case CreateRoute::RenderObject: {
        if (typeCode == TC_MODEL && depth + 1 >= kMostNestedModels) {
            body.Warn("a model nested deeper than %d levels is not loaded.", kMostNestedModels);
            return;
        }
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
        IPropertyLink *link = nullptr;
        HRESULT hr = model.AddPropertyLink(typeCode, &link);
        ReadNewObject(hr, link, stream, length, messages);
        break;
    }
    case CreateRoute::Controller: {
        ILinkController *controller = nullptr;
        HRESULT hr = model.AddController(&controller);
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
    case CreateRoute::Shader:
    case CreateRoute::SoundBuffer: {
        // Created as the factory creates every class and handed to the model's list, with the
        // bookkeeping a sound buffer needs.
        IKavroEngineObject *object = nullptr;
        CKavroEngineFactory *factory = model.GetFactoryObject();
        if (!factory || FAILED(factory->Instantiate(*registration, reinterpret_cast<void **>(&object))) || !object)
            return;
        const bool sound = registration->route == CreateRoute::SoundBuffer;
        object->AddRef();
        model.Append(sound ? ModelList::SoundBuffers : ModelList::Shaders, CoreOf(object));
        if (sound)
            model.MarkSoundSubtree();
        ReadNewObject(S_OK, object, stream, length, messages);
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
        while (body.NextRecord(typeCode, length)) {
            LoadRecord(model, body, typeCode, stream, length, messages, depth);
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
