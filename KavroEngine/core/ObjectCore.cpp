/*
 * Implements the parts of an engine object's core that do not depend on its class, and the shared
 * bodies of the engine-object operations. CoreOf reaches the core through a private interface id.
 * The name is kept as a UTF-16 array whose count includes the terminator. Packed-index helpers
 * climb parent models to find list entries. Copy and clone go through a memory stream written with
 * WriteObject and read with ReadObject. The name section is read and written here for every class.
 */
#include "EngineObject.h"

#include "TypeCodes.h"

#include <cwchar>

namespace kavro {

ObjectCore *CoreOf(IUnknown *object)
{
    if (!object)
        return nullptr;
    void *core = nullptr;
    // An object not made by this library fails this query, so the caller gets nullptr.
    if (FAILED(object->QueryInterface(IID_KavroObjectCore, &core)))
        return nullptr;
    return static_cast<ObjectCore *>(core);
}

uint32_t ObjectCore::GetNameChars() const
{
    // An empty array means no name. Otherwise wcslen counts only up to the terminator, not the
    // whole array.
    return m_Name.GetCount() ? static_cast<uint32_t>(wcslen(m_Name.GetData())) : 0;
}

void ObjectCore::SetNameText(const wchar_t *text)
{
    // The count includes the terminator, so "ab" sizes the array to 3.
    uint32_t n = static_cast<uint32_t>(wcslen(text)) + 1;
    m_Name.SetSize(n);
    CopyStringW(m_Name.GetData(), text, n);
}

void ObjectCore::SetNameTextA(const char *text)
{
    uint32_t n = static_cast<uint32_t>(strlen(text)) + 1;
    m_Name.SetSize(n);
    // Each byte is widened by CopyStringA2W, with no code page.
    CopyStringA2W(m_Name.GetData(), text, n);
}

void ObjectCore::GetNameNarrow(char *buffer, size_t size) const
{
    CopyStringW2A(buffer, size, GetNameText());
}

// The base class has no sections of its own, so reading and writing do nothing until a class
// overrides these.
void ObjectCore::DescribeSections(SectionList &) {}
void ObjectCore::ReadSection(int64_t, PayloadReader &) {}
void ObjectCore::WriteSections(SectionWriter &) {}

uint32_t ObjectCore::GetChildModelCount()
{
    uint32_t n = 0;
    const uint32_t count = GetModelListCount(ModelList::Children);
    for (uint32_t i = 0; i < count; ++i) {
        ObjectCore *child = GetModelListItem(ModelList::Children, i);
        // Null entries are skipped; only children whose type code is TC_MODEL are counted.
        if (child && child->GetTypeCodeValue() == TC_MODEL)
            ++n;
    }
    return n;
}

HRESULT ObjectCore::SaveForCopy(IStdStream *stream)
{
    return WriteObject(*this, stream, NULL);
}

HRESULT ObjectCore::LoadForCopy(IStdStream *stream, LONG size)
{
    return ReadObject(*this, stream, size, NULL);
}

ObjectCore *PackedIndexHolder(ObjectCore *object)
{
    if (!object)
        return nullptr;
    // A non-model answers its parent, which may be null.
    return object->GetTypeCodeValue() == TC_MODEL ? object : object->GetParentCore();
}

ObjectCore *ResolvePackedIndex(ObjectCore *holder, int32_t packedIndex, ModelList list)
{
    if (packedIndex < 0 || !holder)
        return nullptr;
    ObjectCore *model = holder;
    // The high 16 bits count the parents to climb, so 0x00020003 climbs two models and then takes
    // entry 3.
    for (int32_t climb = packedIndex >> 16; climb > 0 && model; --climb) {
        if (model->GetTypeCodeValue() != TC_MODEL)
            return nullptr;
        model = model->GetParentCore();
    }
    // A climb that reaches null or a non-model answers nullptr.
    if (!model || model->GetTypeCodeValue() != TC_MODEL)
        return nullptr;
    uint32_t index = static_cast<uint32_t>(packedIndex) & 0xFFFF;
    if (index >= model->GetModelListCount(list))
        return nullptr;
    return model->GetModelListItem(list, index);
}

// ---- Shared bodies of the engine-object operations ------------------------------------------

HRESULT GetObjectParent(ObjectCore &object, IKavroEngineObject **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    // A parentless object still answers S_OK, with *out left NULL.
    if (ObjectCore *parent = object.GetParentCore())
        parent->GetObjectInterface()->QueryInterface(IID_IKavroEngineObject, reinterpret_cast<void **>(out));
    return S_OK;
}

HRESULT GetObjectName(ObjectCore &object, void *buffer, UINT length, BOOL wide)
{
    if (!buffer)
        return E_POINTER;
    // A zero length leaves no room even for the terminator.
    if (length == 0)
        return E_INVALIDARG;
    if (wide)
        CopyStringW(static_cast<wchar_t *>(buffer), object.GetNameText(), length);
    else
        CopyStringW2A(static_cast<char *>(buffer), length, object.GetNameText());
    return S_OK;
}

HRESULT SetObjectName(ObjectCore &object, const void *text, BOOL wide)
{
    if (!text)
        return E_POINTER;
    if (wide)
        object.SetNameText(static_cast<const wchar_t *>(text));
    else
        object.SetNameTextA(static_cast<const char *>(text));
    return S_OK;
}

HRESULT CopyObject(ObjectCore &target, IKavroEngineObject *source)
{
    if (!source)
        return E_POINTER;
    TYPECODE sourceCode = 0;
    source->GetTypeCode(&sourceCode);
    TYPECODE targetCode = target.GetTypeCodeValue();
    // The type codes must match, except that any two texture codes may be copied into each other.
    if (sourceCode != targetCode && !(IsTextureCode(sourceCode) && IsTextureCode(targetCode)))
        return E_ABORT;
    IStdStream *stream = CreateMemoryStream();
    if (!stream)
        return E_FAIL;
    ObjectCore *sourceCore = CoreOf(source);
    // Engine objects write their copy form through the core; other objects write through their own
    // WriteToStream.
    const HRESULT written = sourceCore ? sourceCore->SaveForCopy(stream) : source->WriteToStream(stream, NULL);
    // A source that cannot write itself (a texture without pixels) leaves this object as it is.
    if (FAILED(written)) {
        stream->Release();
        return written;
    }
    LONG size = 0;
    // The stream is rewound, and its size bounds how much LoadForCopy reads.
    stream->SetPosition(0);
    stream->GetSize(&size);
    target.LoadForCopy(stream, size);
    stream->Release();
    return S_OK;
}

HRESULT CloneObject(ObjectCore &object, IKavroEngineObject **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    IKavroEngineObject *copy = NULL;
    // The clone is made by the same factory with the same type code, then filled by CopyFrom.
    HRESULT hr = CreateObjectByTypeCode(FactoryInterface(object.GetFactoryObject()), object.GetTypeCodeValue(), &copy);
    if (FAILED(hr) || !copy)
        return FAILED(hr) ? hr : E_FAIL;
    hr = copy->CopyFrom(object.GetObjectInterface());
    // A failed copy releases the new object, so the caller never receives a half-filled clone.
    if (FAILED(hr)) {
        copy->Release();
        return hr;
    }
    *out = copy;
    return S_OK;
}

void DestroyObject(ObjectCore &object)
{
    // The name is freed whether or not the object had a factory to remove it from.
    if (object.GetFactoryObject())
        UnlistObject(object.GetFactoryObject(), &object);
    else
        ShowMessage("The object with name \"%ls\" doesn't handle a factory", object.GetNameText());
    object.FreeName();
}

void ReadNameSection(ObjectCore &object, PayloadReader &payload)
{
    int64_t count = 0;
    if (!payload.GetBytes(&count, 8))
        return;
    // The count is believed only when its characters fit the rest of the payload.
    if (count < 0 || count > payload.Remaining() / 2) {
        payload.WarnBeyondEnd();
        return;
    }
    uint32_t n = static_cast<uint32_t>(count);
    std_vector<wchar_t, 1> name;
    // The extra slot holds the terminator set below, which the payload does not carry.
    name.SetSize(n + 1);
    if (n > 0)
        payload.GetBytes(name.GetData(), 2 * n);
    name[n] = 0;
    object.SetNameText(name.GetData());
}

void WriteNameSection(ObjectCore &object, SectionWriter &writer)
{
    writer.Section(SN_KAVROENGINEOBJECT_NAME, [&](PayloadWriter &w) {
        // The count leaves out the terminator and is followed by 2 * n bytes, the form
        // ReadNameSection expects.
        uint32_t n = object.GetNameChars();
        w.PutInt64(n);
        if (n > 0)
            w.PutBytes(object.GetNameText(), 2 * n);
    });
}

BOOL AnyPropertyLinked(const std_vector<IProperty *, 2> &properties)
{
    for (IProperty *property : properties) {
        // The link starts at -1, so a property that does not set it counts as unlinked; any link
        // of 0 or more counts as linked.
        int link = -1;
        property->GetLink(&link);
        if (link >= 0)
            return TRUE;
    }
    return FALSE;
}

} // namespace kavro
