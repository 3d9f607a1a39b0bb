/*
 * Supplies test classes and the fixture for the engine tests. There is a primitive with a fixed
 * set of typed properties and four serialized sections, a model that keeps child and link lists
 * and releases their objects when destroyed, a property link holding raw default and current value
 * buffers, and a texture. TestClassScope registers these classes by type code and restores
 * whatever was registered before. EngineTest creates the factory and a warning collection, builds
 * objects through the factory and hands back concrete pointers, and converts between byte vectors
 * and memory streams for section tests.
 */
#include "TestClasses.h"

#include <cstring>

using namespace kavro;

// ---- CTestPrimitive ------------------------------------------------------------------------------

CTestPrimitive::CTestPrimitive()
{
    // Own values are set before RegisterProperties. The texture and fragment shader indices start
    // at -1.
    m_Vertices[0].AssignValue(VERTEX3DC(0, 0, 0, 0xFF0000FF));
    m_Vertices[1].AssignValue(VERTEX3DC(1, 1, 1, 0xFF00FF00));
    m_Texture.AssignValue(-1);
    m_FragmentShader.AssignValue(-1);
    SetNameTextA("TestPrimitive");
    RegisterProperties();
}

void CTestPrimitive::RegisterProperties()
{
    // The base registers first, so its vertex shader property takes index 0. The calls below give
    // indices 1 to 13 in this order, which PropertyTest checks.
    Base::RegisterProperties();
    RegisterProperty(m_Vertices[0]);
    RegisterProperty(m_Vertices[1]);
    RegisterProperty(m_Size);
    RegisterProperty(m_Color);
    RegisterProperty(m_Texture);
    RegisterProperty(m_FragmentShader);
    RegisterProperty(m_Flag);
    RegisterProperty(m_Count);
    RegisterProperty(m_Position);
    RegisterProperty(m_Direction);
    RegisterProperty(m_Textured);
    RegisterProperty(m_Full);
    RegisterProperty(m_TexCoord);
    // Recomputes the linked flag once all properties are known.
    UpdateLinkedFlag();
}

void CTestPrimitive::DescribeSections(SectionList &sections)
{
    Base::DescribeSections(sections);
    // Section ids 0 to 3 must match those used by ReadSection and WriteSections.
    sections.Add(0, "SN_TEST_VERTICES");
    sections.Add(1, "SN_TEST_SIZE");
    sections.Add(2, "SN_TEST_COLOR");
    sections.Add(3, "SN_TEST_INDICES");
}

void CTestPrimitive::ReadSection(int64_t id, PayloadReader &payload)
{
    // Inside a section the read order must mirror WriteSections: vertex 0 before vertex 1, texture
    // before fragment shader. Unknown ids fall through to the base.
    switch (id) {
    case 0:
        m_Vertices[0].Read(payload);
        m_Vertices[1].Read(payload);
        break;
    case 1: m_Size.Read(payload); break;
    case 2: m_Color.Read(payload); break;
    case 3:
        m_Texture.Read(payload);
        m_FragmentShader.Read(payload);
        break;
    default: Base::ReadSection(id, payload); break;
    }
}

void CTestPrimitive::WriteSections(SectionWriter &writer)
{
    Base::WriteSections(writer);
    writer.Section(0, [&](PayloadWriter &w) {
        m_Vertices[0].Write(w);
        m_Vertices[1].Write(w);
    });
    writer.Section(1, [&](PayloadWriter &w) { m_Size.Write(w); });
    writer.Section(2, [&](PayloadWriter &w) { m_Color.Write(w); });
    writer.Section(3, [&](PayloadWriter &w) {
        m_Texture.Write(w);
        m_FragmentShader.Write(w);
    });
}

void CTestPrimitive::EnumIndexProperties(IndexVisitor &visitor)
{
    Base::EnumIndexProperties(visitor);
    // Reports the texture and fragment shader properties as index references of their kinds, after
    // the base's own.
    visitor.VisitProperty(IndexKind::Texture, m_Texture);
    visitor.VisitProperty(IndexKind::FragmentShader, m_FragmentShader);
}

// ---- CTestModel ----------------------------------------------------------------------------------

CTestModel::CTestModel()
{
    SetNameTextA("Model");
    RegisterProperties();
    UpdateLinkedFlag();
}

CTestModel::~CTestModel()
{
    // Each contained object's parent is cleared before it is released, so none is left pointing at
    // this model.
    for (std::vector<ObjectCore *> &list : m_Lists)
        for (ObjectCore *object : list) {
            object->SetParentCore(nullptr);
            object->GetObjectInterface()->Release();
        }
}

void CTestModel::AddToList(ModelList list, IKavroEngineObject *object)
{
    // No reference is added here. The model takes over the caller's reference and releases it once
    // in its destructor.
    ObjectCore *core = CoreOf(object);
    core->SetParentCore(this);
    m_Lists[static_cast<int>(list)].push_back(core);
}

uint32_t CTestModel::GetModelListCount(ModelList list)
{
    return static_cast<uint32_t>(m_Lists[static_cast<int>(list)].size());
}

ObjectCore *CTestModel::GetModelListItem(ModelList list, uint32_t index)
{
    // index must be below GetModelListCount for that list.
    return m_Lists[static_cast<int>(list)][index];
}

uint32_t CTestModel::GetContainedMemorySize()
{
    uint32_t total = 0;
    for (std::vector<ObjectCore *> &list : m_Lists)
        for (ObjectCore *object : list)
            total += m_pFactory->MemorySizeOf(object);
    return total;
}

// ---- CTestLink -----------------------------------------------------------------------------------

STDMETHODIMP CTestLink::GetDefaultValue(void *out)
{
    if (!out)
        return E_POINTER;
    // Copies the whole m_Default buffer, so out must hold sizeof(m_Default) bytes.
    memcpy(out, m_Default, sizeof(m_Default));
    return S_OK;
}

STDMETHODIMP CTestLink::SetDefaultValue(const void *value)
{
    if (!value)
        return E_POINTER;
    // Reads sizeof(VERTEX3DCT) bytes from value whatever the link's type code.
    memcpy(m_Default, value, sizeof(VERTEX3DCT));
    return S_OK;
}

STDMETHODIMP CTestLink::GetValue(void *out)
{
    if (!out)
        return E_POINTER;
    memcpy(out, m_Current, sizeof(m_Current));
    return S_OK;
}

STDMETHODIMP CTestLink::SetValue(const void *value)
{
    // A null value resets the current value to the default instead of failing.
    memcpy(m_Current, value ? value : m_Default, sizeof(VERTEX3DCT));
    return S_OK;
}

bool CTestLink::GetLinkValues(LinkValues &values)
{
    // Hands out pointers into this link's own buffers, usable while the link exists. It always
    // reports success.
    values.typeCode = m_TypeCode;
    values.defaultValue = m_Default;
    values.currentValue = m_Current;
    return true;
}

// ---- CTestTexture --------------------------------------------------------------------------------

int CTestTexture::s_Releases = 0;

uint32_t CTestTexture::GetArraysMemorySize()
{
    // Adds the pixel buffer's capacity, not its used size, to the base array size.
    return TKavroEngineObject::GetArraysMemorySize() + m_Pixels.pixels.GetCapacity();
}

// ---- Registration --------------------------------------------------------------------------------

namespace {

struct LinkClass
{
    TYPECODE code;
    const GUID *clsid;
};

// One link class ID per property type code. The constructor registers CTestLink under each.
const LinkClass kLinkClasses[] = {
    {TC_BOOL, &CLSID_BOOLPropertyLink},         {TC_DWORD, &CLSID_DWORDPropertyLink},
    {TC_INT, &CLSID_INTPropertyLink},           {TC_DOUBLE, &CLSID_DOUBLEPropertyLink},
    {TC_VERTEX3D, &CLSID_VERTEX3DPropertyLink}, {TC_VERTEX3DC, &CLSID_VERTEX3DCPropertyLink},
    {TC_VERTEX3DT, &CLSID_VERTEX3DTPropertyLink}, {TC_VERTEX3DCT, &CLSID_VERTEX3DCTPropertyLink},
    {TC_TEXCOORD, &CLSID_TEXCOORDPropertyLink}, {TC_VECTOR3D, &CLSID_VECTOR3DPropertyLink},
    {TC_COLORREF, &CLSID_COLORREFPropertyLink},
};

} // namespace

TestClassScope::TestClassScope()
{
    std::vector<ClassRegistration> wanted = {
        {TC_TRIANGLE, CreateRoute::RenderObject, &IID_ITriangle, nullptr, &ConstructClass<CTestPrimitive>,
         sizeof(CTestPrimitive), true, true},
        {TC_MODEL, CreateRoute::RenderObject, &IID_IModel, nullptr, &ConstructClass<CTestModel>, sizeof(CTestModel),
         true, true},
        {TC_TEXTURE_RGB24, CreateRoute::Texture, &IID_IKavroEngineTexture, nullptr, &ConstructClass<CTestTexture>,
         sizeof(CTestTexture), true, true},
        {TC_TEXTURE_RGBA32, CreateRoute::Texture, &IID_IKavroEngineTexture, nullptr, &ConstructClass<CTestTexture>,
         sizeof(CTestTexture), true, true},
    };
    for (const LinkClass &link : kLinkClasses)
        wanted.push_back({link.code, CreateRoute::PropertyLink, link.clsid, nullptr, &ConstructClass<CTestLink>,
                          sizeof(CTestLink), true, true});
    for (const ClassRegistration &r : wanted) {
        // A prior registration for the same type code is saved so the destructor can put it back.
        // Every code is recorded for unregistering.
        if (const ClassRegistration *existing = FindClassByTypeCode(r.typeCode))
            m_Saved.push_back(*existing);
        m_Codes.push_back(r.typeCode);
        RegisterEngineClass(r);
    }
}

TestClassScope::~TestClassScope()
{
    // All test classes are removed first, then the saved registrations are restored.
    for (TYPECODE code : m_Codes)
        UnregisterEngineClass(code);
    for (const ClassRegistration &r : m_Saved)
        RegisterEngineClass(r);
}

// ---- Fixture -------------------------------------------------------------------------------------

void EngineTest::SetUp()
{
    // ASSERT in a void function returns at once, so later steps are skipped on failure.
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
    // The concrete factory behind the interface; TearDown reads its object lists.
    m_pOwnFactory = FactoryOf(m_pFactory);
    ASSERT_NE(m_pOwnFactory, nullptr);
    ASSERT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&m_pWarnings)), S_OK);
}

void EngineTest::TearDown()
{
    if (m_pWarnings)
        m_pWarnings->Release();
    // Every factory object list must be empty, meaning each test released all it created.
    for (int i = 0; i < kObjectListCount; ++i)
        EXPECT_EQ(m_pOwnFactory->List(static_cast<ObjectList>(i)).GetCount(), 0u) << "list " << i << " not empty";
    // The factory is released only after the lists are checked.
    m_pFactory->Release();
}

CTestPrimitive *EngineTest::NewPrimitive(const char *name)
{
    IRenderObject *object = nullptr;
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_ITriangle, nullptr, &object), S_OK);
    if (name)
        object->SetName(name, FALSE);
    // Casting through ITestPrimitive first lets the second static_cast adjust the pointer
    // correctly to the class.
    return static_cast<CTestPrimitive *>(static_cast<ITestPrimitive *>(object));
}

CTestModel *EngineTest::NewModel(const char *name)
{
    IRenderObject *object = nullptr;
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_IModel, nullptr, &object), S_OK);
    if (name)
        object->SetName(name, FALSE);
    return static_cast<CTestModel *>(static_cast<ITestModel *>(object));
}

CTestLink *EngineTest::NewLink(TYPECODE type)
{
    IKavroEngineObject *object = nullptr;
    // The type code selects the link class registered by TestClassScope, which is CTestLink.
    EXPECT_EQ(CreateKavroEngineObject(m_pFactory, type, &object), S_OK);
    return static_cast<CTestLink *>(static_cast<IPropertyLink *>(object));
}

std::vector<std::string> EngineTest::Warnings()
{
    std::vector<std::string> lines;
    UINT count = 0;
    m_pWarnings->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        char text[4096];
        m_pWarnings->Get(i, text, sizeof(text), FALSE);
        lines.push_back(text);
    }
    return lines;
}

IStdStream *EngineTest::StreamOf(const std::vector<uint8_t> &bytes)
{
    // After writing, the position goes back to 0 so readers start at the first byte. An empty
    // vector gives an empty stream.
    IStdStream *stream = CreateMemoryStream();
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<LONG>(bytes.size()), NULL);
    stream->SetPosition(0);
    return stream;
}

std::vector<uint8_t> EngineTest::BytesOf(IStdStream *stream)
{
    LONG size = 0, position = 0;
    // The caller's position is saved and restored, so taking a copy does not disturb a stream
    // still in use.
    stream->GetPosition(&position);
    stream->GetSize(&size);
    std::vector<uint8_t> bytes(size);
    stream->SetPosition(0);
    if (size > 0)
        stream->Read(bytes.data(), size, NULL);
    stream->SetPosition(position);
    return bytes;
}

void AppendInt64(std::vector<uint8_t> &bytes, int64_t value)
{
    // Copies the 8 bytes in host memory order.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&value);
    bytes.insert(bytes.end(), p, p + 8);
}

void AppendDouble(std::vector<uint8_t> &bytes, double value)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&value);
    bytes.insert(bytes.end(), p, p + 8);
}

void AppendSection(std::vector<uint8_t> &bytes, int64_t id, const std::vector<uint8_t> &payload)
{
    // Layout is id, then payload length, then the payload bytes. Example: a 3-byte payload appends
    // 8 + 8 + 3 = 19 bytes.
    AppendInt64(bytes, id);
    AppendInt64(bytes, static_cast<int64_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
}
