// Export of a model as a self-contained model file: a copy of the model takes in every texture,
// shader and sound buffer that it refers to above its root, equal resources are merged, and the
// copy is written.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSound.h>

#include "Model.h"
#include "SaveToFile.h"
#include "SoundBuffer.h"

#include <map>

using namespace kavro;

namespace {

ObjectCore *ParentModel(ObjectCore *object)
{
    ObjectCore *parent = object ? object->GetParentCore() : nullptr;
    return parent && parent->GetTypeCodeValue() == TC_MODEL ? parent : nullptr;
}

// The list a reference of the kind names, and the type code its entry must have (0: any).
ModelList ListOf(IndexKind kind)
{
    return kind == IndexKind::Texture ? ModelList::Textures : ModelList::Shaders;
}

TYPECODE WantedCode(IndexKind kind)
{
    return kind == IndexKind::VertexShader ? TC_VERTEXSHADER : kind == IndexKind::FragmentShader ? TC_FRAGMENTSHADER : 0;
}

// Brings the outside resources that the references of one model of the copy name into that
// model. The model lies depth models below the copy's root; a reference climbing more models
// than that leaves the copy and is resolved above the source model, which stands in for the
// copy's root.
class ResourceGatherer : public IndexVisitor
{
public:
    ResourceGatherer(ObjectCore *source, CModel *model, int depth) : m_pSource(source), m_pModel(model), m_iDepth(depth)
    {
    }

    void Run()
    {
        // The model's own vertex shader climbs from the model itself.
        Visit(m_pModel);
        for (ObjectCore *child : m_pModel->List(ModelList::Children)) {
            if (CModel *childModel = child->GetTypeCodeValue() == TC_MODEL ? ModelOfObject(child) : nullptr)
                ResourceGatherer(m_pSource, childModel, m_iDepth + 1).Run();
            else
                Visit(child);
        }
        for (ObjectCore *object : m_pModel->List(ModelList::AdvancedObjects))
            Visit(object);
        // Copied buffers join the list and are visited in turn: a buffer that plays another
        // buffer's samples brings that one along.
        auto &buffers = m_pModel->List(ModelList::SoundBuffers);
        for (uint32_t i = 0; i < buffers.GetCount(); ++i) {
            CKavroEngineSoundBuffer *buffer = CKavroEngineSoundBuffer::Of(buffers[i]);
            if (!buffer || buffer->Source().Link() >= 0)
                continue;
            const int32_t value = buffer->Source().OwnValue();
            const int32_t resolved = Resolve(value, ModelList::SoundBuffers, 0);
            if (resolved != value)
                buffer->Source().SetValue(resolved);
        }
    }

    void VisitProperty(IndexKind kind, CINTProperty &property) override
    {
        const int32_t value = property.OwnValue();
        const int32_t resolved = Resolve(value, ListOf(kind), WantedCode(kind));
        if (resolved != value)
            property.SetValue(resolved);
    }
    void VisitValue(IndexKind kind, int32_t &value) override
    {
        const int32_t resolved = Resolve(value, ListOf(kind), WantedCode(kind));
        if (resolved != value) {
            value = resolved;
            m_pObject->MarkChanged();
        }
    }

private:
    void Visit(ObjectCore *object)
    {
        m_pObject = object;
        object->EnumIndexProperties(*this);
    }

    // The value a reference keeps: itself inside the copy (or naming none), the index of a copy
    // of the outside resource in this model, or -1 when nothing answers to it.
    int32_t Resolve(int32_t value, ModelList list, TYPECODE wanted)
    {
        if (value < 0)
            return value;
        const int levels = value >> 16;
        if (levels <= m_iDepth)
            return value;
        ObjectCore *holder = m_pSource;
        for (int i = m_iDepth; holder && i < levels; ++i)
            holder = ParentModel(holder);
        const uint32_t index = static_cast<uint32_t>(value & 0xFFFF);
        ObjectCore *found = holder && index < holder->GetModelListCount(list) ? holder->GetModelListItem(list, index)
                                                                              : nullptr;
        if (!found || (wanted && found->GetTypeCodeValue() != wanted))
            return -1;
        auto known = m_Copies.find(found);
        if (known != m_Copies.end())
            return known->second;
        const int32_t copied = CopyIn(found, list, levels - m_iDepth);
        m_Copies[found] = copied;
        return copied;
    }

    // A copy of the resource appended to this model's list; its index there, or -1.
    int32_t CopyIn(ObjectCore *found, ModelList list, int levelsAboveSource)
    {
        IKavroEngineObject *copy = nullptr;
        HRESULT hr = E_FAIL;
        if (list == ModelList::Textures)
            hr = m_pModel->AddTexture(found->GetTypeCodeValue(), 0, 0, nullptr, TEXTURESOURCE_RAW,
                                      reinterpret_cast<IKavroEngineTexture **>(&copy));
        else if (list == ModelList::Shaders)
            hr = AddShader(m_pModel, found->GetTypeCodeValue(), reinterpret_cast<IKavroEngineShader **>(&copy));
        else
            hr = AddSoundBuffer(m_pModel, reinterpret_cast<IKavroEngineSoundBuffer **>(&copy));
        if (FAILED(hr) || !copy)
            return -1;
        copy->CopyFrom(found->GetObjectInterface());
        // A copied buffer that plays another one names it from its new place: the models it
        // climbed from its old model now start this many models lower.
        if (list == ModelList::SoundBuffers) {
            CKavroEngineSoundBuffer *buffer = CKavroEngineSoundBuffer::Of(CoreOf(copy));
            const int32_t source = buffer ? buffer->Source().OwnValue() : -1;
            if (buffer && buffer->Source().Link() < 0 && source >= 0)
                buffer->Source().AssignValue(source + ((m_iDepth + levelsAboveSource) << 16));
        }
        int index = -1;
        m_pModel->GetChildIndex(copy, &index);
        copy->Release();
        return index;
    }

    ObjectCore *m_pSource;
    CModel *m_pModel;
    int m_iDepth;
    ObjectCore *m_pObject = nullptr;
    std::map<ObjectCore *, int32_t> m_Copies;
};

} // namespace

extern "C" {

HRESULT WINAPI ExportModel(IModel *model, IStdStream *target)
{
    if (!model || !target)
        return E_POINTER;
    ObjectCore *source = CoreOf(model);
    if (!source || !ModelOfObject(source))
        return E_INVALIDARG;
    IKavroEngineObject *copy = nullptr;
    HRESULT hr = model->Clone(&copy);
    if (FAILED(hr) || !copy)
        return FAILED(hr) ? hr : E_FAIL;
    CModel *clone = ModelOfInterface(copy);
    if (!clone) {
        copy->Release();
        return E_FAIL;
    }
    ResourceGatherer(source, clone, 0).Run();
    OptimizeTextures(clone, nullptr, nullptr, nullptr);
    OptimizeShaders(clone, nullptr, nullptr, nullptr);
    OptimizeSoundBuffers(clone, nullptr, nullptr, nullptr);
    hr = clone->SaveModel(target, nullptr);
    copy->Release();
    return hr;
}

HRESULT WINAPI ExportModelToFileW(IModel *model, const wchar_t *path)
{
    if (!model || !path)
        return E_POINTER;
    return SaveToFile(path, [&](IStdStream *body) { return ExportModel(model, body); });
}

HRESULT WINAPI ExportModelToFileA(IModel *model, const char *path)
{
    if (!model || !path)
        return E_POINTER;
    return SaveToFileA(path, [&](IStdStream *body) { return ExportModel(model, body); });
}

} // extern "C"
