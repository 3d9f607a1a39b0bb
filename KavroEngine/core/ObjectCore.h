// The engine-side face of every engine object: what the factory, the object stream, the
// properties and the cross-cutting walks need of an object, whatever its interface.
//
// Every engine object (TKavroEngineObject and what derives from it) carries one ObjectCore beside
// its interface table. CoreOf finds it from any interface pointer of an engine object; for an
// object that was not made by this library it answers NULL.
#pragma once

#include "Vector.h"

#include <KavroEngine/KavroInterfaces.h>

class CKavroEngineFactory;
class CINTProperty;

namespace kavro {

class ObjectCore;
struct RenderFields;
class SectionList;
class SectionWriter;
class PayloadReader;
struct TexturePixels;

// Private identifier: QueryInterface with it yields the ObjectCore (no reference is taken).
KAVRO_GUID(IID_KavroObjectCore, 0x5E0C2A71, 0x3B9D, 0x4C8E, 0x9A, 0x41, 0x7D, 0x22, 0x6F, 0x90, 0x13, 0xB5);

ObjectCore *CoreOf(IUnknown *object);

// The factory's object lists, in the order in which destruction, reports and walks visit them.
enum class ObjectList : int {
    RenderObjects,
    PropertyLinks,
    Controllers,
    Textures,
    Scenes,
    Cameras,
    AdvancedObjects,
    Shaders,
    SoundBuffers,
    Count
};
constexpr int kObjectListCount = static_cast<int>(ObjectList::Count);

// The value fields a property link shows to the properties linked to it.
struct LinkValues
{
    TYPECODE typeCode;
    const void *defaultValue;
    const void *currentValue;
};

// The ordered lists of a model, for the walks and look-ups that reach into them.
enum class ModelList { Children, PropertyLinks, Controllers, Textures, AdvancedObjects, Shaders, SoundBuffers };

// What a packed index (PackedIndex) names.
enum class IndexKind { Texture, VertexShader, FragmentShader };

// Visitor of the packed-index values of an object: INT properties, and plain int32 fields of
// records that are not properties (the grass's sward types).
class IndexVisitor
{
public:
    virtual void VisitProperty(IndexKind kind, CINTProperty &property) = 0;
    virtual void VisitValue(IndexKind kind, int32_t &value) = 0;

protected:
    ~IndexVisitor() = default;
};

class ObjectCore
{
public:
    // ---- Identity --------------------------------------------------------------------------
    virtual IKavroEngineObject *GetObjectInterface() = 0;
    virtual int32_t GetReferenceCount() const = 0;

    CKavroEngineFactory *GetFactoryObject() const { return m_pFactory; }
    void SetFactoryObject(CKavroEngineFactory *factory) { m_pFactory = factory; }
    // The containing object (a model, or the scene of a root model); not counted.
    ObjectCore *GetParentCore() const { return m_pParent; }
    void SetParentCore(ObjectCore *parent) { m_pParent = parent; }
    TYPECODE GetTypeCodeValue() const { return m_TypeCode; }
    void SetTypeCodeValue(TYPECODE code) { m_TypeCode = code; }

    // The name: UTF-16, the array's count includes the terminator (empty array: no name).
    const wchar_t *GetNameText() const { return m_Name.GetCount() ? m_Name.GetData() : L""; }
    uint32_t GetNameChars() const;
    void SetNameText(const wchar_t *text);
    void SetNameTextA(const char *text);
    void FreeName() { m_Name.Free(); }
    // The name narrowed to its low bytes, cut to fit size characters.
    void GetNameNarrow(char *buffer, size_t size) const;

    // Called by the factory once the new object is set up and listed (a scene makes its root
    // model there).
    virtual void FinishCreation() {}

    // ---- Object stream ---------------------------------------------------------------------
    // The sections this object reads, template levels first, then the class's own.
    virtual void DescribeSections(SectionList &sections);
    // Parses one known section from its payload.
    virtual void ReadSection(int64_t id, PayloadReader &payload);
    // Writes every section, template levels first.
    virtual void WriteSections(SectionWriter &writer);
    // The class's own steps after its sections were read.
    virtual void FinishRead() {}
    // Writing and reading for CopyFrom: models and scenes use their file forms.
    virtual HRESULT SaveForCopy(IStdStream *stream);
    virtual HRESULT LoadForCopy(IStdStream *stream, LONG size);

    // ---- Dynamic objects -------------------------------------------------------------------
    virtual bool IsDynamicObject() const { return false; }
    virtual void MarkChanged() {}
    virtual void UpdateLinkedFlag() {}
    virtual BOOL HasLinks() const { return FALSE; }
    // A render object answers its drawing state; every other object NULL.
    virtual RenderFields *GetRenderFields() { return nullptr; }

    // ---- Models and property links -----------------------------------------------------------
    // A model answers for its seven lists; every other object has none.
    virtual uint32_t GetModelListCount(ModelList) { return 0; }
    virtual ObjectCore *GetModelListItem(ModelList, uint32_t) { return nullptr; }
    // How many of the children are models (a model keeps the count; this default counts).
    virtual uint32_t GetChildModelCount();
    // Whether the model's active controller index names one of its controllers.
    virtual bool HasActiveController() { return false; }
    // A property link shows its type code and value fields.
    virtual bool GetLinkValues(LinkValues &) { return false; }

    // ---- Walks shared by the later exports -------------------------------------------------
    // Every packed-index value of the object (textures, vertex and fragment shaders).
    virtual void EnumIndexProperties(IndexVisitor &) {}
    // Shrinks every growable array of the object to its count.
    virtual void CompactArrays() { m_Name.Compact(); }
    // Bytes held in the object's growable arrays (capacities), without the instance itself.
    virtual uint32_t GetArraysMemorySize() { return m_Name.GetCapacity() * static_cast<uint32_t>(sizeof(wchar_t)); }
    // Memory of contained objects that GetObjectMemorySize adds (children of a model, ...).
    virtual uint32_t GetContainedMemorySize() { return 0; }

    // ---- Textures --------------------------------------------------------------------------
    virtual TexturePixels *GetTexturePixels() { return nullptr; }
    // Hands the OpenGL texture back to the factory for deletion; E_ABORT when there is none.
    // (Not named as the texture interface's operation: the two differ in calling convention.)
    virtual HRESULT ReleaseTextureName() { return E_ABORT; }

protected:
    ObjectCore() = default;
    ~ObjectCore() = default;

    CKavroEngineFactory *m_pFactory = nullptr;
    ObjectCore *m_pParent = nullptr;
    TYPECODE m_TypeCode = 0;
    std_vector<wchar_t, 1> m_Name;
};

// Pixels of a texture, as the factory's CreateTexture fills them: rows top first, bytes R, G, B
// and, for 32-bit textures, A.
struct TexturePixels
{
    uint32_t width = 0;
    uint32_t height = 0;
    std_vector<uint8_t, 1> pixels;
};

// The byte count of width x height pixels of bytesPerPixel bytes, computed in 64 bits; false
// when it does not fit the largest image a texture keeps (what a stream's 32-bit signed sizes
// can carry).
inline bool TexturePixelBytes(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t &bytes)
{
    const uint64_t size = static_cast<uint64_t>(width) * height * bytesPerPixel;
    if (size > 0x7FFFFFFFu)
        return false;
    bytes = static_cast<uint32_t>(size);
    return true;
}

// The model that a packed index of object starts from: the object itself for a model, else
// its parent.
ObjectCore *PackedIndexHolder(ObjectCore *object);
// Resolves a packed index from holder: a negative index gives NULL; climbs index >> 16 parents,
// each of which must be a model; answers entry index & 0xFFFF of that model's list, NULL past
// its count.
ObjectCore *ResolvePackedIndex(ObjectCore *holder, int32_t packedIndex, ModelList list);

} // namespace kavro
