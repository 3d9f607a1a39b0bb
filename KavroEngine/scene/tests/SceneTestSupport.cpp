/*
 * Supplies a probe primitive, a class-registration scope and the SceneTest fixture with its
 * helpers. The probe keeps a size and a corner property and saves both in one section after its
 * base class's sections. ProbeClassScope installs probe classes under the triangle and glare type
 * codes and restores earlier registrations when destroyed. The fixture creates one factory and one
 * warnings collection per test, and at teardown it requires every factory object list to be empty.
 * Its helpers build models, controllers and a sample tree, turn scenes and models into byte
 * vectors through memory streams and back, and read or patch 8-byte values in those vectors.
 */
#include "SceneTestSupport.h"

#include <cstring>

using namespace kavro;

namespace {

// This is the section id of the probe's own values, which are written after the base class's
// sections.
constexpr int64_t SN_PROBE_VALUES = 0;

} // namespace

CProbePrimitive::CProbePrimitive()
{
    m_Size.AssignValue(1.0);
    m_Corner.AssignValue(VERTEX3DC(0.5, 0.5, 0.5, 0xFF00FF00));
    SetNameText(L"Probe");
    RegisterProperties();
}

// Registers the base properties first, then size and corner in that order. The linked flag is
// refreshed only after all of them are registered.
void CProbePrimitive::RegisterProperties()
{
    Base::RegisterProperties();
    RegisterProperty(m_Size);
    RegisterProperty(m_Corner);
    UpdateLinkedFlag();
}

void CProbePrimitive::DescribeSections(SectionList &sections)
{
    Base::DescribeSections(sections);
    sections.Add(SN_PROBE_VALUES, "SN_PROBE_VALUES");
}

// Size is read before corner, the same order WriteSections writes them in. Any other id goes to
// the base class.
void CProbePrimitive::ReadSection(int64_t id, PayloadReader &payload)
{
    if (id == SN_PROBE_VALUES) {
        m_Size.Read(payload);
        m_Corner.Read(payload);
    } else {
        Base::ReadSection(id, payload);
    }
}

// Base sections come first. The probe section follows, with its payload filled through a callback.
void CProbePrimitive::WriteSections(SectionWriter &writer)
{
    Base::WriteSections(writer);
    writer.Section(SN_PROBE_VALUES, [&](PayloadWriter &w) {
        m_Size.Write(w);
        m_Corner.Write(w);
    });
}

// For each probe class, any registration its type code already holds is saved before being
// replaced, so the destructor can put it back.
ProbeClassScope::ProbeClassScope()
{
    const ClassRegistration probes[] = {
        {TC_TRIANGLE, CreateRoute::RenderObject, &IID_ITriangle, nullptr, &ConstructClass<CProbePrimitive>,
         sizeof(CProbePrimitive), true, true},
        {TC_GLARE, CreateRoute::AdvancedObject, &IID_IGlare, nullptr, &ConstructClass<CProbeEffect>,
         sizeof(CProbeEffect), true, true},
    };
    for (const ClassRegistration &probe : probes) {
        if (const ClassRegistration *existing = FindClassByTypeCode(probe.typeCode))
            m_Saved.push_back(*existing);
        RegisterEngineClass(probe);
    }
}

// Both type codes are unregistered, then only the saved registrations are registered again. A type
// code that had none stays unregistered.
ProbeClassScope::~ProbeClassScope()
{
    UnregisterEngineClass(TC_TRIANGLE);
    UnregisterEngineClass(TC_GLARE);
    for (const ClassRegistration &saved : m_Saved)
        RegisterEngineClass(saved);
}

// ---- Fixture -----------------------------------------------------------------------------------------

void SceneTest::SetUp()
{
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
    // FactoryOf gives the implementation behind the factory interface, whose object lists TearDown
    // inspects.
    m_pOwnFactory = FactoryOf(m_pFactory);
    ASSERT_NE(m_pOwnFactory, nullptr);
    ASSERT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&m_pWarnings)), S_OK);
}

void SceneTest::TearDown()
{
    if (m_pWarnings)
        m_pWarnings->Release();
    // Every object list must be empty before the factory is released. Any object a test forgot to
    // release fails the test here.
    for (int i = 0; i < kObjectListCount; ++i)
        EXPECT_EQ(m_pOwnFactory->List(static_cast<ObjectList>(i)).GetCount(), 0u) << "object list " << i
                                                                                  << " not empty";
    m_pFactory->Release();
}

// Returns a model holding one reference for the caller. The render-object reference used to query
// it is dropped.
IModel *SceneTest::NewModel(const char *name)
{
    IRenderObject *object = nullptr;
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_IModel, nullptr, &object), S_OK);
    IModel *model = nullptr;
    object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model));
    object->Release();
    if (name)
        model->SetName(name, FALSE);
    return model;
}

IScene *SceneTest::NewScene()
{
    IScene *scene = nullptr;
    EXPECT_EQ(m_pFactory->CreateScene(&IID_IScene, &scene), S_OK);
    return scene;
}

// Returns the child with the reference AddChild hands out, which the caller must release.
IRenderObject *SceneTest::AddChild(IModel *model, TYPECODE typeCode, const char *name)
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(model->AddChild(typeCode, &child), S_OK);
    if (child && name)
        child->SetName(name, FALSE);
    return child;
}

// Returns a raw implementation pointer owned by the model. The cast holds only while TC_TRIANGLE
// builds a CProbePrimitive, as ProbeClassScope arranges.
CProbePrimitive *SceneTest::AddProbe(IModel *model, const char *name)
{
    IRenderObject *child = AddChild(model, TC_TRIANGLE, name);
    child->Release();
    return static_cast<CProbePrimitive *>(CoreOf(child));
}

// The returned model is valid only as long as its parent holds it.
IModel *SceneTest::AddChildModel(IModel *model, const char *name)
{
    IRenderObject *child = AddChild(model, TC_MODEL, name);
    IModel *nested = nullptr;
    child->QueryInterface(IID_IModel, reinterpret_cast<void **>(&nested));
    child->Release();
    nested->Release();      // the parent's list keeps it
    return nested;
}

// Returns a borrowed controller after naming it and setting its total time.
ILinkController *SceneTest::AddController(IModel *model, const char *name, double totalTime)
{
    ILinkController *controller = nullptr;
    EXPECT_EQ(model->AddController(&controller), S_OK);
    controller->SetName(name, FALSE);
    controller->SetTotalTime(totalTime);
    controller->Release();
    return controller;
}

IPropertyControl *SceneTest::Control(ILinkController *controller, UINT link, UINT component)
{
    IPropertyControl *control = nullptr;
    EXPECT_EQ(controller->GetPropertyControl(link, component, &control), S_OK);
    return control;
}

// Links are indexed in the order they are added: Pos is 0, Size is 1 and Tint is 2. So the box's
// size follows Size, its corner follows Tint, and the centre's link 0 becomes Pos once Pos is
// added.
void SceneTest::FillSampleModel(IModel *root)
{
    root->SetName("Root", FALSE);
    IDOUBLEProperty *angle = nullptr;
    root->GetAngles(1, &angle);
    angle->SetValue(30);
    IVERTEX3DProperty *centre = nullptr;
    root->GetCentre(&centre);
    const VERTEX3D centreValue(1, 2, 3);
    centre->SetValue(&centreValue);
    centre->SetLink(0);

    AddLink(root, TC_VERTEX3D, "Pos", VERTEX3D(1, 1, 1));
    AddLink(root, TC_DOUBLE, "Size", 2.5);
    AddLink(root, TC_COLORREF, "Tint", static_cast<COLORREF>(0x80FF4000));

    CProbePrimitive *box = AddProbe(root, "Box");
    box->m_Size.SetValue(4.0);
    box->m_Size.SetLink(1);
    box->m_Corner.SetLink(2);

    IModel *arm = AddChildModel(root, "Arm");
    // The arm gets its own link, Bend. So Swing's control 0,0 and the hand's size refer to the
    // arm's link 0, not the root's.
    AddLink(arm, TC_DOUBLE, "Bend", 0.25);
    ILinkController *swing = AddController(arm, "Swing", 1.0);
    IPropertyControl *bend = Control(swing, 0, 0);
    bend->SetMethod(CM_RANDOM);
    ControlValue low = {}, high = {};
    low.Double = -1;
    high.Double = 1;
    bend->SetStartValue(&low);
    bend->SetEndValue(&high);
    AddProbe(arm, "Hand")->m_Size.SetLink(0);
    IModel *finger = AddChildModel(arm, "Finger");
    AddProbe(finger, "Tip");
    arm->SetActiveController(0);

    // Walk's control for link 1 (Size) runs linearly from 0 to 10, with one knot at time 0.5
    // valued 4. Its control for link 2 (Tint) steps through one knot at time 1.
    ILinkController *walk = AddController(root, "Walk", 2.0);
    IPropertyControl *size = Control(walk, 1, 0);
    size->SetMethod(CM_LINEAR);
    ControlValue start = {}, end = {};
    start.Double = 0;
    end.Double = 10;
    size->SetStartValue(&start);
    size->SetEndValue(&end);
    size->SetKnotCount(1);
    ControlKnot knot = {};
    knot.Time = 0.5;
    knot.Value.Double = 4;
    size->SetKnot(0, &knot);
    IPropertyControl *tint = Control(walk, 2, 0);
    tint->SetMethod(CM_STEP);
    ControlValue red = {}, blue = {};
    red.Color = 0x000000FF;
    blue.Color = 0xFFFF0000;
    tint->SetStartValue(&red);
    tint->SetKnotCount(1);
    knot.Time = 1.0;
    // The knot is reused from the Size control, so its value is zeroed before only the colour is
    // set.
    knot.Value = {};
    knot.Value.Color = 0xFF00FF00;
    tint->SetKnot(0, &knot);
    tint->SetEndValue(&blue);
    // Control 0,0 targets Pos with a math function, whose terms are passed as a wide string.
    IPropertyControl *x = Control(walk, 0, 0);
    x->SetMethod(CM_MATH_FUNC);
    x->SetMathFuncTerms(L"sin(t)", TRUE);
    x->SetMathFuncSamplingTime(0.125);
    walk->SetChildActiveController(0, 0);
    AddController(root, "Idle", 1.0);
    root->SetActiveController(0);
}

// Copies each collected warning into a line through a 4096-byte buffer.
std::vector<std::string> SceneTest::Warnings()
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

IStdStream *SceneTest::NewMemoryStream()
{
    IStdStream *stream = nullptr;
    EXPECT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&stream)),
              S_OK);
    return stream;
}

// Rewinds after writing so a load reads from the first byte. An empty vector gives an empty
// stream.
IStdStream *SceneTest::StreamOf(const std::vector<uint8_t> &bytes)
{
    IStdStream *stream = NewMemoryStream();
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<LONG>(bytes.size()), NULL);
    stream->SetPosition(0);
    return stream;
}

// Reads the whole stream from position 0, then restores the caller's position.
std::vector<uint8_t> SceneTest::BytesOf(IStdStream *stream)
{
    LONG size = 0, position = 0;
    stream->GetPosition(&position);
    stream->GetSize(&size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream->SetPosition(0);
    LONG done = 0;
    if (size > 0)
        stream->Read(bytes.data(), size, &done);
    stream->SetPosition(position);
    return bytes;
}

// written starts at -1 so an unwritten count fails the check, and the reported count must equal
// the stream's size.
std::vector<uint8_t> SceneTest::SaveModelBytes(IModel *model)
{
    IStdStream *stream = NewMemoryStream();
    LONG written = -1;
    EXPECT_EQ(model->SaveModel(stream, &written), S_OK);
    std::vector<uint8_t> bytes = BytesOf(stream);
    EXPECT_EQ(static_cast<size_t>(written), bytes.size());
    stream->Release();
    return bytes;
}

std::vector<uint8_t> SceneTest::SaveSceneBytes(IScene *scene)
{
    IStdStream *stream = NewMemoryStream();
    LONG written = -1;
    EXPECT_EQ(scene->SaveScene(stream, &written), S_OK);
    std::vector<uint8_t> bytes = BytesOf(stream);
    EXPECT_EQ(static_cast<size_t>(written), bytes.size());
    stream->Release();
    return bytes;
}

void SceneTest::LoadModelBytes(IModel *model, const std::vector<uint8_t> &bytes)
{
    IStdStream *stream = StreamOf(bytes);
    EXPECT_EQ(model->LoadModel(stream, static_cast<LONG>(bytes.size()), m_pWarnings), S_OK);
    LONG position = -1;
    stream->GetPosition(&position);
    EXPECT_EQ(static_cast<size_t>(position), bytes.size());
    stream->Release();
}

// Announces the vector's size as the data length and requires the loader to stop exactly at its
// end, even on damaged data.
void SceneTest::LoadSceneBytes(IScene *scene, const std::vector<uint8_t> &bytes)
{
    IStdStream *stream = StreamOf(bytes);
    EXPECT_EQ(scene->LoadScene(stream, static_cast<LONG>(bytes.size()), m_pWarnings), S_OK);
    LONG position = -1;
    stream->GetPosition(&position);
    EXPECT_EQ(static_cast<size_t>(position), bytes.size());
    stream->Release();
}

// ---- Bytes ----------------------------------------------------------------------------------------------

void AppendInt64(std::vector<uint8_t> &bytes, int64_t value)
{
    // Values are copied in native byte order, the same order Int64At and DoubleAt read them back
    // in.
    uint8_t raw[8];
    memcpy(raw, &value, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
}

void AppendDouble(std::vector<uint8_t> &bytes, double value)
{
    uint8_t raw[8];
    memcpy(raw, &value, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
}

int64_t Int64At(const std::vector<uint8_t> &bytes, size_t offset)
{
    int64_t value = 0;
    memcpy(&value, bytes.data() + offset, 8);
    return value;
}

double DoubleAt(const std::vector<uint8_t> &bytes, size_t offset)
{
    double value = 0;
    memcpy(&value, bytes.data() + offset, 8);
    return value;
}

// Overwrites eight bytes in place; the vector's length is unchanged.
void PutInt64At(std::vector<uint8_t> &bytes, size_t offset, int64_t value)
{
    memcpy(bytes.data() + offset, &value, 8);
}

// Each line ends with a newline, for use in failure messages.
std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}
