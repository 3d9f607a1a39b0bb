// Fixture and helpers of the primitive tests: a factory, a warning list, captured message boxes,
// vertex-buffer sinks and the bytes of the object stream.
#pragma once

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroPrimitives.h>

#include "EngineObject.h"
#include "Factory.h"
#include "MessageCapture.h"
#include "StreamApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One section of an object's data.
struct Section
{
    int64_t id;
    Bytes payload;
};

class PrimitiveTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object of the class through the factory, with the caller's reference.
    template <class I>
    I *Create(const GUID &classId)
    {
        IRenderObject *object = nullptr;
        EXPECT_EQ(m_pFactory->CreateRenderObject(&classId, nullptr, &object), S_OK);
        return static_cast<I *>(object);
    }

    IVertexBuffer *NewSink(int format);

    // The object's data as WriteToStream writes it; the size it reports must match.
    Bytes Write(IKavroEngineObject *object);
    // Reads data into the object through ReadFromStream with the warning list; the stream must end
    // at the data's end.
    void Read(IKavroEngineObject *object, const Bytes &data, bool withWarnings = true);
    // Warnings collected so far; Clear empties the list.
    std::vector<std::string> Warnings();
    void ClearWarnings();

    // Gives every property a value of its own (the vertex count at the given index, -1 for none,
    // keeps its value) and, with links, a link index of its own; a mirror and the name "Mutated".
    void MutateProperties(IRenderObject *object, int vertexCountIndex, bool links = true);

    // The property at index, which must exist.
    IProperty *PropertyAt(IDynamicObject *object, UINT index);
    UINT PropertyCount(IDynamicObject *object);

    MessageCapture m_Messages;
    IKavroEngineFactory *m_pFactory = nullptr;
    CKavroEngineFactory *m_pOwnFactory = nullptr;
    IStrings *m_pWarnings = nullptr;
};

// ---- Models and links ----------------------------------------------------------------------------

struct IStandInModel : IRenderObject
{
};
inline constexpr IID IIDList_StandInModel[] = {IID_IModel, IID_IRenderObject, IID_IDynamicObject,
                                               IID_IKavroEngineObject, IID_IUnknownEntry};

// A model as the properties and packed indices see it: lists of property links, textures and
// shaders, and an active-controller switch. Objects in its lists are the test's; the model only
// points at them.
class CStandInModel : public TRenderObject<IStandInModel, IIDList_StandInModel>
{
public:
    explicit CStandInModel(CKavroEngineFactory *factory);
    STDMETHODIMP Render() override { return S_OK; }

    // Makes the model the parent of the object; the object must leave before the model dies.
    void Adopt(IKavroEngineObject *object);
    void Append(kavro::ModelList list, kavro::ObjectCore *object) { m_Lists[static_cast<int>(list)].push_back(object); }

    uint32_t GetModelListCount(kavro::ModelList list) override;
    kavro::ObjectCore *GetModelListItem(kavro::ModelList list, uint32_t index) override;
    bool HasActiveController() override { return m_bActive; }

    bool m_bActive = true;

private:
    std::vector<kavro::ObjectCore *> m_Lists[7];
};

inline constexpr IID IIDList_StandInLink[] = {IID_IPropertyLink, IID_IKavroEngineObject, IID_IUnknownEntry};

// A property link of any value type: the value is raw storage of the largest type.
class CStandInLink : public TKavroEngineObject<IPropertyLink, IIDList_StandInLink>
{
public:
    CStandInLink(CKavroEngineFactory *factory, TYPECODE type);
    STDMETHODIMP GetDefaultValue(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultValue(const void *) override { return E_NOTIMPL; }
    STDMETHODIMP GetValue(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetValue(const void *) override { return E_NOTIMPL; }
    bool GetLinkValues(kavro::LinkValues &values) override;

    template <class V>
    void Set(const V &value)
    {
        memcpy(m_Value, &value, sizeof(V));
    }

private:
    alignas(8) unsigned char m_Value[64] = {};
};

// ---- Bytes -------------------------------------------------------------------------------------

std::vector<Section> ParseSections(const Bytes &data);
const Section *FindSection(const std::vector<Section> &sections, int64_t id);
Bytes Serialize(const std::vector<Section> &sections);

void AppendInt64(Bytes &bytes, int64_t value);
void AppendDouble(Bytes &bytes, double value);
void AppendUInt16(Bytes &bytes, uint16_t value);
int64_t Int64At(const Bytes &bytes, size_t offset);
double DoubleAt(const Bytes &bytes, size_t offset);
uint16_t UInt16At(const Bytes &bytes, size_t offset);

// A record: int64 link, int64 value.
Bytes Record(int64_t link, int64_t value);

// ---- Vertex buffers ----------------------------------------------------------------------------

// Every vertex of a sink, read back in its own format.
std::vector<VERTEX3DCT> SinkVertices(IVertexBuffer *sink);
UINT SinkCount(IVertexBuffer *sink);

// Field by field (the records have padding after the colour).
bool SameVertex(const VERTEX3DC &a, const VERTEX3DC &b);
bool SameVertex(const VERTEX3DCT &a, const VERTEX3DCT &b);

// Comparisons with a tolerance for computed coordinates.
void ExpectPoint(const VERTEX3DCT &v, double x, double y, double z, double tolerance = 1e-9);
