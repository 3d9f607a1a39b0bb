/*
 * Test support for the model tests. ModelClassScope registers test classes for a fixed set of type
 * codes and, when destroyed, restores whatever was registered before. The ModelTest fixture
 * creates a factory and a warnings collection and keeps the models it makes, then in TearDown
 * releases them and checks that every factory object list is empty. Its Add helpers attach objects
 * to a model and return borrowed pointers. The free functions build zero-filled control values and
 * byte sequences for stream round trips.
 */
#include "ModelTestSupport.h"

#include <cstring>

using namespace kavro;

// ---- ModelClassScope --------------------------------------------------------------------------------

ModelClassScope::ModelClassScope()
{
    // Only the vertex shader entry carries a class id, and it is the only one whose first trailing
    // flag is false; both texture codes share CTestTexture.
    std::vector<ClassRegistration> wanted = {
        {TC_TRIANGLE, CreateRoute::RenderObject, &IID_ITriangle, nullptr, &ConstructClass<CTestPrimitive>,
         sizeof(CTestPrimitive), true, true},
        {TC_QUAD, CreateRoute::RenderObject, &IID_IQuad, nullptr, &ConstructClass<CTestTwice>, sizeof(CTestTwice),
         true, true},
        {TC_BOX, CreateRoute::RenderObject, &IID_IBox, nullptr, &ConstructClass<CTestBox>, sizeof(CTestBox), true,
         true},
        {TC_TEXTURE_RGB24, CreateRoute::Texture, &IID_IKavroEngineTexture, nullptr, &ConstructClass<CTestTexture>,
         sizeof(CTestTexture), true, true},
        {TC_TEXTURE_RGBA32, CreateRoute::Texture, &IID_IKavroEngineTexture, nullptr, &ConstructClass<CTestTexture>,
         sizeof(CTestTexture), true, true},
        {TC_GRASS, CreateRoute::AdvancedObject, &IID_IGrass, nullptr, &ConstructClass<CTestGrass>, sizeof(CTestGrass),
         true, true},
        {TC_LIQUID, CreateRoute::AdvancedObject, &IID_ILiquid, nullptr, &ConstructClass<CTestLiquid>,
         sizeof(CTestLiquid), true, true},
        {TC_LIGHTMAP, CreateRoute::AdvancedObject, &IID_ILightMap, nullptr, &ConstructClass<CTestLightMap>,
         sizeof(CTestLightMap), true, true},
        {TC_SOUNDBUFFER, CreateRoute::SoundBuffer, &IID_IKavroEngineSoundBuffer, nullptr,
         &ConstructClass<CTestSoundBuffer>, sizeof(CTestSoundBuffer), true, true},
        {TC_VERTEXSHADER, CreateRoute::Shader, &IID_IKavroEngineShader, &CLSID_VertexShader,
         &ConstructClass<CTestShader>, sizeof(CTestShader), false, true},
    };
    for (const ClassRegistration &r : wanted) {
        // An earlier registration for the same code is copied so the destructor can put it back;
        // codes with none are only unregistered later.
        if (const ClassRegistration *existing = FindClassByTypeCode(r.typeCode))
            m_Saved.push_back(*existing);
        m_Codes.push_back(r.typeCode);
        RegisterEngineClass(r);
    }
}

ModelClassScope::~ModelClassScope()
{
    // All test codes are removed first and the saved entries re-registered afterwards, so each
    // code ends as it was before the scope, or absent if it had no registration.
    for (TYPECODE code : m_Codes)
        UnregisterEngineClass(code);
    for (const ClassRegistration &r : m_Saved)
        RegisterEngineClass(r);
}

// ---- Fixture ----------------------------------------------------------------------------------------

void ModelTest::SetUp()
{
    // ASSERT stops SetUp on failure, because every later line needs the factory.
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
    m_pOwnFactory = FactoryOf(m_pFactory);
    ASSERT_NE(m_pOwnFactory, nullptr);
    ASSERT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&m_pWarnings)), S_OK);
    // A fixed seed makes any random-dependent results the same on every run.
    SeedRandom(1);
}

void ModelTest::TearDown()
{
    // The fixture's own model references go last; children, links and controllers were already
    // released by the helpers, so a model's final release takes its whole subtree with it.
    for (IUnknown *object : m_Held)
        object->Release();
    m_Held.clear();
    if (m_pWarnings)
        m_pWarnings->Release();
    // Every object, the subtrees of the models included, has gone with its last reference.
    for (int i = 0; i < kObjectListCount; ++i)
        EXPECT_EQ(m_pOwnFactory->List(static_cast<ObjectList>(i)).GetCount(), 0u) << "list " << i << " not empty";
    // The factory is released only after the lists are checked, since they are read through
    // m_pOwnFactory.
    m_pFactory->Release();
    // Any text left in m_Messages fails the test.
    EXPECT_EQ(m_Messages.Text(), "");
}

CModel *ModelTest::NewModel(const char *name)
{
    IRenderObject *object = nullptr;
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_IModel, nullptr, &object), S_OK);
    if (!object)
        return nullptr;
    if (name)
        object->SetName(name, FALSE);
    // The creation reference stays with the fixture until TearDown releases it.
    m_Held.push_back(object);
    return ModelOfInterface(object);
}

ObjectCore *ModelTest::AddChild(CModel *model, TYPECODE typeCode)
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(model->AddChild(typeCode, &child), S_OK);
    if (!child)
        return nullptr;
    // The returned reference is dropped at once, so the core pointer stays valid only while the
    // model holds the child.
    child->Release();
    return CoreOf(child);
}

IPropertyLink *ModelTest::AddLink(CModel *model, TYPECODE typeCode)
{
    IPropertyLink *link = nullptr;
    EXPECT_EQ(model->AddPropertyLink(typeCode, &link), S_OK);
    // Returned after Release as a borrowed pointer, like the other helpers; null if adding failed.
    if (link)
        link->Release();
    return link;
}

CLinkController *ModelTest::AddController(CModel *model)
{
    ILinkController *controller = nullptr;
    EXPECT_EQ(model->AddController(&controller), S_OK);
    if (!controller)
        return nullptr;
    controller->Release();
    return LinkControllerOf(CoreOf(controller));
}

ObjectCore *ModelTest::AddTexture(CModel *model)
{
    IKavroEngineTexture *texture = nullptr;
    EXPECT_EQ(model->AddTexture(TC_TEXTURE_RGBA32, 0, 0, nullptr, 1, &texture), S_OK);
    if (!texture)
        return nullptr;
    // The texture interface is treated as IUnknown so its core can be reached.
    IUnknown *object = reinterpret_cast<IUnknown *>(texture);
    object->Release();
    return CoreOf(object);
}

ObjectCore *ModelTest::AddShader(CModel *model)
{
    void *shader = nullptr;
    EXPECT_EQ(m_pOwnFactory->CreateByClass(CreateRoute::Shader, &IID_IKavroEngineShader, &CLSID_VertexShader, &shader),
              S_OK);
    ObjectCore *core = CoreOf(static_cast<IUnknown *>(shader));
    // Unlike AddChild, no Release follows creation here; the core goes straight onto the model's
    // shader list.
    model->Append(ModelList::Shaders, core);
    return core;
}

CTestSoundBuffer *ModelTest::AddSoundBuffer(CModel *model)
{
    void *buffer = nullptr;
    EXPECT_EQ(m_pOwnFactory->CreateByClass(CreateRoute::SoundBuffer, &IID_IKavroEngineSoundBuffer, nullptr, &buffer),
              S_OK);
    ObjectCore *core = CoreOf(static_cast<IUnknown *>(buffer));
    model->Append(ModelList::SoundBuffers, core);
    // dynamic_cast gives null if the created core is not a CTestSoundBuffer.
    return dynamic_cast<CTestSoundBuffer *>(core);
}

ObjectCore *ModelTest::AddAdvanced(CModel *model, TYPECODE typeCode)
{
    IRenderObject *object = nullptr;
    EXPECT_EQ(AddAdvancedObject(model, typeCode, &object), S_OK);
    if (!object)
        return nullptr;
    object->Release();
    return CoreOf(object);
}

IPropertyControl *ModelTest::Control(CLinkController *controller, UINT link, UINT component)
{
    IPropertyControl *control = nullptr;
    EXPECT_EQ(controller->GetPropertyControl(link, component, &control), S_OK);
    return control;
}

std::vector<int> ModelTest::LinkIndices(ObjectCore *object)
{
    std::vector<int> links;
    // The object interface is taken to be an IDynamicObject; one link value is collected per
    // property, in index order.
    IDynamicObject *dynamic = static_cast<IDynamicObject *>(object->GetObjectInterface());
    UINT count = 0;
    dynamic->GetPropertyCount(&count);
    for (UINT i = 0; i < count; ++i) {
        IProperty *property = nullptr;
        dynamic->GetProperty(i, &property);
        int link = 0;
        property->GetLink(&link);
        links.push_back(link);
    }
    return links;
}

std::vector<int32_t> ModelTest::ChildTable(CLinkController *controller)
{
    std::vector<int32_t> table;
    // The controller's child table is copied so tests can compare it with a plain vector.
    for (int32_t entry : controller->ChildControllers())
        table.push_back(entry);
    return table;
}

std::vector<std::string> ModelTest::Warnings()
{
    std::vector<std::string> lines;
    UINT count = 0;
    m_pWarnings->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        // Each warning is read through a 4096-byte buffer.
        char text[4096];
        m_pWarnings->Get(i, text, sizeof(text), FALSE);
        lines.push_back(text);
    }
    return lines;
}

// ---- Values and bytes -------------------------------------------------------------------------------

ControlValue DoubleValue(double d)
{
    ControlValue v;
    // Zeroing first leaves the rest of the value's bytes at zero, so two values built the same way
    // match byte for byte.
    memset(&v, 0, sizeof(v));
    v.Double = d;
    return v;
}

ControlValue IntValue(int32_t i)
{
    ControlValue v;
    memset(&v, 0, sizeof(v));
    v.Int = i;
    return v;
}

ControlValue ColorValue(COLORREF c)
{
    ControlValue v;
    memset(&v, 0, sizeof(v));
    v.Color = c;
    return v;
}

ControlKnot Knot(double time, ControlValue value)
{
    ControlKnot knot;
    knot.Time = time;
    knot.Value = value;
    return knot;
}

std::vector<uint8_t> StreamBytes(IStdStream *stream)
{
    LONG size = 0;
    stream->GetSize(&size);
    std::vector<uint8_t> bytes(size);
    // Rewinding makes the whole stream be read whatever its current position; an empty stream
    // gives an empty vector.
    stream->SetPosition(0);
    if (size > 0)
        stream->Read(bytes.data(), size, NULL);
    return bytes;
}

IStdStream *StreamWith(const std::vector<uint8_t> &bytes)
{
    IStdStream *stream = CreateMemoryStream();
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<LONG>(bytes.size()), NULL);
    // Rewound so a reader starts at the first written byte.
    stream->SetPosition(0);
    return stream;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    // Each value keeps only its low 8 bits, e.g. 256 becomes 0 and -1 becomes 255.
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

std::vector<uint8_t> Int64Bytes(int64_t value)
{
    std::vector<uint8_t> bytes(8);
    // The 8 bytes are copied in host byte order.
    memcpy(bytes.data(), &value, 8);
    return bytes;
}

std::vector<uint8_t> DoubleBytes(double value)
{
    std::vector<uint8_t> bytes(8);
    memcpy(bytes.data(), &value, 8);
    return bytes;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> NameSection(const char *name)
{
    // The payload is an 8-byte character count followed by each character and a zero byte, two
    // bytes per character.
    std::vector<uint8_t> payload = Int64Bytes(static_cast<int64_t>(strlen(name)));
    for (const char *c = name; *c; ++c)
        payload = payload + Bytes({*c, 0});
    // The section is the constant 0x10000, the payload length, then the payload, each number 8
    // bytes; for "ab" the payload is 8 + 4 = 12 bytes and the whole section 28.
    return Int64Bytes(0x10000) + Int64Bytes(static_cast<int64_t>(payload.size())) + payload;
}

std::vector<uint8_t> Written(IKavroEngineObject *object)
{
    IStdStream *stream = CreateMemoryStream();
    LONG size = -1;
    EXPECT_EQ(object->WriteToStream(stream, &size), S_OK);
    std::vector<uint8_t> bytes = StreamBytes(stream);
    // The size WriteToStream reports must equal the bytes actually in the stream.
    EXPECT_EQ(size, static_cast<LONG>(bytes.size()));
    stream->Release();
    return bytes;
}

void ReadInto(IKavroEngineObject *object, const std::vector<uint8_t> &bytes, IStrings *messages)
{
    IStdStream *stream = StreamWith(bytes);
    EXPECT_EQ(object->ReadFromStream(stream, static_cast<LONG>(bytes.size()), messages), S_OK);
    LONG position = -1;
    stream->GetPosition(&position);
    // The end position shows the reader consumed exactly all the bytes, no fewer.
    EXPECT_EQ(position, static_cast<LONG>(bytes.size()));
    stream->Release();
}
