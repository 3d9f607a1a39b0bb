// The per-frame scheduling: which request each buffer sends for its model's time, linked SOURCE
// targets, and the walk of PlayKavroEngineObject.
#include "SoundBufferTestSupport.h"

#include <cfloat>

namespace {

// Takes a pointer to one of the buffer's DOUBLE property getters, so one helper sets PLAY, PITCH
// or GAIN.
void SetDouble(IKavroEngineSoundBuffer *b, HRESULT (STDMETHODCALLTYPE IKavroEngineSoundBuffer::*get)(IDOUBLEProperty **),
               double value)
{
    IDOUBLEProperty *p = nullptr;
    (b->*get)(&p);
    p->SetValue(value);
}

void SetLoop(IKavroEngineSoundBuffer *b, BOOL value)
{
    IBOOLProperty *p = nullptr;
    b->GetLoop(&p);
    p->SetValue(value);
}

// Returns the SOURCE property so a test can set its value or link in one expression.
IINTProperty *Source(IKavroEngineSoundBuffer *b)
{
    IINTProperty *p = nullptr;
    b->GetSource(&p);
    return p;
}

} // namespace

class PlaybackTest : public SoundTest
{
protected:
    // A model with one controller of 10 s and a buffer of the given duration (8 kHz mono 8-bit).
    IKavroEngineSoundBuffer *BufferOfDuration(IModel *model, double seconds)
    {
        IKavroEngineSoundBuffer *buffer = AddBuffer(model);
        // seconds * 8000 samples at 8000 Hz gives the requested length, e.g. 4.0 s is 32000
        // samples.
        Bytes wave = MakeWave(static_cast<uint32_t>(seconds * 8000), 8000);
        buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
        return buffer;
    }
    // Clears the recorded log, runs one UpdatePlayback, and returns the flags the server recorded
    // for this buffer; the tests read -1 as "no request for this buffer".
    int64_t Frame(IKavroEngineSoundBuffer *buffer, HRESULT expected = S_OK)
    {
        m_Server.Clear();
        EXPECT_EQ(buffer->UpdatePlayback(&m_Server), expected);
        return m_Server.FlagsFor(buffer);
    }

    // Records play requests, server parameters and IsPlaying calls, and can be told which buffers
    // are playing or that IsPlaying fails.
    RecordingServer m_Server;
};

// The start window: PLAY <= t < PLAY + duration / PITCH / 2, on the wrapped model time.
TEST_F(PlaybackTest, StartIsAskedInsideTheWindowOnly)
{
    struct Case
    {
        double play, pitch, time;
        bool start;
    } cases[] = {
        {2.0, 1.0, 1.99, false}, {2.0, 1.0, 2.0, true}, {2.0, 1.0, 3.99, true}, {2.0, 1.0, 4.0, false},
        {2.0, 2.0, 2.99, true},  {2.0, 2.0, 3.0, false}, {2.0, 0.0, 2.5, false}, {2.0, -1.0, 2.5, false},
        {-1.0, 1.0, 0.0, false}, {0.0, 1.0, 0.0, true},
        {2.0, 1.0, 12.5, true},  // 12.5 wraps to 2.5 in the 10 s controller
    };
    // With a 4 s buffer the window is [PLAY, PLAY + 4 / PITCH / 2): pitch 1 gives [2, 4), so 3.99
    // starts and 4.0 does not; pitch 2 gives [2, 3); a pitch of 0 or below and PLAY -1 never
    // start.
    for (const Case &c : cases) {
        IModel *model = NewModel();
        IKavroEngineSoundBuffer *buffer = BufferOfDuration(model, 4.0);
        SetDouble(buffer, &IKavroEngineSoundBuffer::GetPlay, c.play);
        SetDouble(buffer, &IKavroEngineSoundBuffer::GetPitch, c.pitch);
        // The first argument is the controller length that the model time wraps in, the second the
        // time itself.
        SetModelTime(model, 10.0, c.time);
        int64_t flags = Frame(buffer);
        EXPECT_EQ(flags, c.start ? int64_t(SOUNDPLAY_START) : 0) << c.play << " " << c.pitch << " " << c.time;
    }
}

TEST_F(PlaybackTest, ClampTimeOffComparesTheUnwrappedTime)
{
    IModel *model = NewModel();
    IKavroEngineSoundBuffer *buffer = BufferOfDuration(model, 4.0);
    SetDouble(buffer, &IKavroEngineSoundBuffer::GetPlay, 2.0);
    buffer->SetClampTime(0);
    // With ClampTime off, 12.5 is not wrapped to 2.5 and lies past the window [2, 4), so nothing
    // is sent.
    SetModelTime(model, 10.0, 12.5);
    EXPECT_EQ(Frame(buffer), 0);
}

TEST_F(PlaybackTest, RequestCarriesPositionGainAndPitch)
{
    IModel *model = NewModel();
    IKavroEngineSoundBuffer *buffer = BufferOfDuration(model, 1.0);
    SetDouble(buffer, &IKavroEngineSoundBuffer::GetGain, 0.5);
    SetDouble(buffer, &IKavroEngineSoundBuffer::GetPitch, 1.5);
    SetModelTime(model, 10.0, 0.0);
    RenderMatrixRecord record = {};
    // Elements 12, 13 and 14 of the model-view matrix come out as the request's x, y and z
    // position.
    record.ModelView[12] = 1.5;
    record.ModelView[13] = -2.0;
    record.ModelView[14] = -7.25;
    // In place of the record the drawing made of the model.
    ModelOfInterface(model)->RenderMatrices().SetSize(0);
    ModelOfInterface(model)->RenderMatrices().Append(record);
    Frame(buffer);
    ASSERT_EQ(m_Server.requests.size(), 1u);
    const SOUNDPLAYREQUEST &r = m_Server.requests[0].second;
    EXPECT_EQ(r.position[0], 1.5f);
    EXPECT_EQ(r.position[1], -2.0f);
    EXPECT_EQ(r.position[2], -7.25f);
    EXPECT_EQ(r.gain, 0.5f);
    EXPECT_EQ(r.pitch, 1.5f);
}

TEST_F(PlaybackTest, LoopAndStopRequests)
{
    IModel *model = NewModel();
    IKavroEngineSoundBuffer *buffer = BufferOfDuration(model, 1.0);
    SetModelTime(model, 10.0, 5.0);
    SetLoop(buffer, TRUE);
    // PLAY is left at its default here, which the linked-source test shows is -1.
    EXPECT_EQ(Frame(buffer), SOUNDPLAY_LOOP) << "PLAY -1 with LOOP still loops";

    SetDouble(buffer, &IKavroEngineSoundBuffer::GetPlay, -32768.0);
    // PLAY -32768 turns the request into a stop.
    EXPECT_EQ(Frame(buffer), SOUNDPLAY_STOP);
    // Stopping is sent while the model waits to be drawn with a new active controller.
    ILinkController *second = nullptr;
    model->AddController(&second);
    second->Release();
    // Switching to the new controller leaves the model waiting to be drawn; a stop is still sent
    // in that state.
    model->SetActiveController(1);
    EXPECT_EQ(Frame(buffer), SOUNDPLAY_STOP);
    SetDouble(buffer, &IKavroEngineSoundBuffer::GetPlay, 5.0);
    EXPECT_EQ(Frame(buffer), -1) << "other requests wait for the drawing";
}

TEST_F(PlaybackTest, GoingBackInTimeAsksForARestart)
{
    IModel *model = NewModel();
    // Window for PLAY 1, pitch 1 and a 4 s buffer is [1, 3); a restart is asked only when the time
    // falls below the last start time and lies inside the window.
    IKavroEngineSoundBuffer *buffer = BufferOfDuration(model, 4.0);
    SetDouble(buffer, &IKavroEngineSoundBuffer::GetPlay, 1.0);
    const struct
    {
        double time;
        int64_t flags;
    } frames[] = {
        {1.5, SOUNDPLAY_START},
        {2.5, SOUNDPLAY_START},
        {4.0, 0},
        {1.0, SOUNDPLAY_RESTART | SOUNDPLAY_START},   // below the last start (2.5), inside the window
        {0.5, 0},                                     // below the last start (1.0), before the window
        {1.2, SOUNDPLAY_START},
        {0.2, 0},
        {1.1, SOUNDPLAY_RESTART | SOUNDPLAY_START},   // the next start after going back
    };
    // Trace: 1.5 and 2.5 start, 4.0 is past the window, and 1.0 < 2.5 restarts. 0.5 is below 1.0
    // but before the window, 1.2 > 1.0 only starts, and 1.1 < 1.2 restarts.
    for (const auto &f : frames) {
        SetModelTime(model, 10.0, f.time);
        EXPECT_EQ(Frame(buffer), f.flags) << f.time;
    }
}

TEST_F(PlaybackTest, LoopingSoundPlaysOnAcrossTheAnimationsWrap)
{
    // A looping sound started at 1.0 in a 3-second animation: after the wrap, the frames before
    // the next start only keep it looping.
    IModel *model = NewModel();
    // A 0.5 s buffer at pitch 1 gives the window [1.0, 1.25) in the 3 s animation.
    IKavroEngineSoundBuffer *buffer = BufferOfDuration(model, 0.5);
    SetDouble(buffer, &IKavroEngineSoundBuffer::GetPlay, 1.0);
    SetLoop(buffer, TRUE);
    const struct
    {
        double time;
        int64_t flags;
    } frames[] = {
        {1.1, SOUNDPLAY_START | SOUNDPLAY_LOOP},
        {2.0, SOUNDPLAY_LOOP},
        {0.1, SOUNDPLAY_LOOP},
        {0.6, SOUNDPLAY_LOOP},
        {1.05, SOUNDPLAY_RESTART | SOUNDPLAY_START | SOUNDPLAY_LOOP},
    };
    // 1.1 starts; 2.0, 0.1 and 0.6 lie outside the window and only keep LOOP; 1.05 is below the
    // last start 1.1 and inside the window, so it restarts.
    for (const auto &f : frames) {
        SetModelTime(model, 3.0, f.time);
        EXPECT_EQ(Frame(buffer), f.flags) << f.time;
    }
}

TEST_F(PlaybackTest, BufferWithoutParent)
{
    IKavroEngineSoundBuffer *loose = nullptr;
    // The buffer is created by the factory and never added to a model; m_Owned keeps it so the
    // fixture can release it.
    ASSERT_EQ(CreateSoundBuffer(m_pFactory, &IID_IKavroEngineSoundBuffer, &loose), S_OK);
    m_Owned.push_back(loose);
    Bytes wave = MakeWave(8000);
    loose->SetData(wave.data(), static_cast<UINT>(wave.size()));
    SetDouble(loose, &IKavroEngineSoundBuffer::GetPlay, 0.0);
    EXPECT_EQ(Frame(loose), SOUNDPLAY_START) << "time 0.0 is inside [0, 0.5)";
    // Without a model, no matrix moves the sound, and the position stays at 0.
    EXPECT_EQ(m_Server.requests[0].second.position[2], 0.0f);
    // SOURCE 0 has no model's buffer list to select from, so the update aborts and sends nothing.
    Source(loose)->SetValue(0);
    EXPECT_EQ(Frame(loose, E_ABORT), -1);
}

TEST_F(PlaybackTest, NoDurationSendsNothing)
{
    IModel *model = NewModel();
    IKavroEngineSoundBuffer *empty = AddBuffer(model);
    IKavroEngineSoundBuffer *headerOnly = AddBuffer(model);
    Bytes header = MakeWave(0);
    headerOnly->SetData(header.data(), static_cast<UINT>(header.size()));
    SetModelTime(model, 10.0, 0.0);
    // One buffer has no data and one has only a header with zero samples; without a duration both
    // abort even with PLAY -40000.
    for (IKavroEngineSoundBuffer *b : {empty, headerOnly}) {
        SetDouble(b, &IKavroEngineSoundBuffer::GetPlay, -40000.0);
        EXPECT_EQ(Frame(b, E_ABORT), -1) << "not even a stop";
    }
}

// A fixed SOURCE plays the buffer itself with the target's samples.
TEST_F(PlaybackTest, FixedSourcePlaysItself)
{
    IModel *model = NewModel();
    // Buffer 0 of the model, 2 s long, supplies the samples; user has no data of its own.
    BufferOfDuration(model, 2.0);
    IKavroEngineSoundBuffer *user = AddBuffer(model);
    Source(user)->SetValue(0);
    SetDouble(user, &IKavroEngineSoundBuffer::GetPlay, 0.5);
    SetModelTime(model, 10.0, 0.7);
    // The window comes from the target's 2 s: [0.5, 0.5 + 2 / 1 / 2) = [0.5, 1.5), and 0.7 lies
    // inside it.
    EXPECT_EQ(Frame(user), SOUNDPLAY_START);
    // The request is recorded under the referring buffer, not under buffer 0.
    EXPECT_EQ(m_Server.requests[0].first, user);
    Source(user)->SetValue(9);
    // Index 9 selects no buffer in the model, so nothing is sent.
    EXPECT_EQ(Frame(user, E_ABORT), -1);
}

// A linked SOURCE starts, as a one-shot at the model's time, the buffer its value selects.
class LinkedSourceTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        model = NewModel();
        // Property link 0 is an INT link; SetLink(0) below ties the selector's SOURCE to it.
        ASSERT_EQ(model->AddPropertyLink(TC_INT, &link), S_OK);
        link->Release();
        targets[0] = BufferOfDuration(model, 1.0);
        targets[1] = BufferOfDuration(model, 1.0);
        selector = AddBuffer(model);
        Source(selector)->SetLink(0);
        // Time 3.0 with a 10 s controller; the targets keep their default PLAY.
        SetModelTime(model, 10.0, 3.0);
    }
    void Select(int index)
    {
        // Both the default value and the current value are set, so the link yields the index
        // whichever of the two is read.
        link->SetDefaultValue(&index);
        link->SetValue(&index);
    }

    IModel *model = nullptr;
    IPropertyLink *link = nullptr;
    IKavroEngineSoundBuffer *targets[2] = {};
    IKavroEngineSoundBuffer *selector = nullptr;
};

TEST_F(LinkedSourceTest, StartsTheSelectedTargetAndRestoresIt)
{
    Select(1);
    m_Server.Clear();
    EXPECT_EQ(selector->UpdatePlayback(&m_Server), S_OK);
    // Only the selected target gets a START; the selector sends no request of its own.
    EXPECT_EQ(m_Server.FlagsFor(targets[1]), SOUNDPLAY_START);
    EXPECT_EQ(m_Server.FlagsFor(selector), -1);
    double play = 0;
    IDOUBLEProperty *p = nullptr;
    targets[1]->GetPlay(&p);
    p->GetValue(&play);
    // PLAY is changed only for the duration of the start and is back to -1 after the call.
    EXPECT_EQ(play, -1.0) << "the target's PLAY comes back";
    EXPECT_EQ(CKavroEngineSoundBuffer::Of(kavro::CoreOf(selector))->LastSourceIndex(), 1);
}

TEST_F(LinkedSourceTest, OnlyDormantOneShotTargetsPlay)
{
    Select(0);
    const struct
    {
        double play;
        BOOL loop;
        HRESULT hr;
    } cases[] = {{0.0, FALSE, E_ABORT}, {-32768.0, FALSE, E_ABORT}, {-1.0, TRUE, E_ABORT}, {-5.0, FALSE, S_OK}};
    for (const auto &c : cases) {
        SetDouble(targets[0], &IKavroEngineSoundBuffer::GetPlay, c.play);
        SetLoop(targets[0], c.loop);
        m_Server.Clear();
        EXPECT_EQ(selector->UpdatePlayback(&m_Server), c.hr) << c.play;
        EXPECT_EQ(m_Server.FlagsFor(targets[0]), c.hr == S_OK ? int64_t(SOUNDPLAY_START) : -1);
    }
}

TEST_F(LinkedSourceTest, PlayExclusivelyWaitsForThePreviousTarget)
{
    Select(0);
    // This first update makes target 0 the previous target, which the exclusive check then asks
    // about.
    selector->UpdatePlayback(&m_Server);
    Select(1);
    for (int exclusive : {1, 0}) {
        selector->SetPlayExclusively(exclusive);
        m_Server.playing[targets[0]] = TRUE;
        m_Server.Clear();
        m_Server.isPlayingCalls = 0;
        EXPECT_EQ(selector->UpdatePlayback(&m_Server), S_OK);
        EXPECT_EQ(m_Server.FlagsFor(targets[1]), exclusive ? -1 : int64_t(SOUNDPLAY_START)) << exclusive;
        // IsPlaying is queried once with PlayExclusively on and never with it off; with it on, the
        // still-playing target 0 holds back target 1.
        EXPECT_EQ(m_Server.isPlayingCalls, exclusive);
    }
    // A failed query counts as playing.
    selector->SetPlayExclusively(1);
    m_Server.failIsPlaying = true;
    m_Server.Clear();
    selector->UpdatePlayback(&m_Server);
    EXPECT_TRUE(m_Server.requests.empty());
}

TEST_F(LinkedSourceTest, NegativeSelectionPlaysNothing)
{
    Select(-1);
    m_Server.Clear();
    // A selection below zero aborts with no request.
    EXPECT_EQ(selector->UpdatePlayback(&m_Server), E_ABORT);
    EXPECT_TRUE(m_Server.requests.empty());
}

// ---- PlayKavroEngineObject ------------------------------------------------------------------------

TEST_F(PlaybackTest, ModelsSendTheRolloffOnlyWhenNotNegative)
{
    IModel *model = NewModel();
    // A negative rolloff argument sends no parameter; 0.0 already counts and is sent as the
    // rolloff factor.
    EXPECT_EQ(PlayKavroEngineObject(&m_Server, model, -1.0), S_OK);
    EXPECT_TRUE(m_Server.parameters.empty());
    EXPECT_EQ(PlayKavroEngineObject(&m_Server, model, 0.0), S_OK);
    ASSERT_EQ(m_Server.parameters.size(), 1u);
    EXPECT_EQ(m_Server.parameters[0].id, SOUNDSERVER_PARAM_ROLLOFF_FACTOR);
    EXPECT_EQ(m_Server.parameters[0].value, 0.0);
    EXPECT_EQ(PlayKavroEngineObject(&m_Server, nullptr, 0.0), E_POINTER);

    ICamera *camera = nullptr;
    ASSERT_EQ(m_pFactory->CreateCamera(&IID_ICamera, &camera), S_OK);
    m_Server.Clear();
    // A camera is accepted with S_OK, but it sends no parameter even with a rolloff of 1.0.
    EXPECT_EQ(PlayKavroEngineObject(&m_Server, camera, 1.0), S_OK);
    EXPECT_TRUE(m_Server.parameters.empty());
    camera->Release();
}

TEST_F(PlaybackTest, ScenesSendTheirDistanceSettingsThenPlayTheRootModel)
{
    IScene *scene = nullptr;
    ASSERT_EQ(m_pFactory->CreateScene(&IID_IScene, &scene), S_OK);
    m_Owned.push_back(scene);
    const SoundDistanceSettings settings = {SOUNDSERVER_DISTANCE_LINEAR, 50.0f, 2.0f, 0.75f};
    // The settings round-trip through the scene byte for byte, as the memcmp below checks.
    ASSERT_EQ(SetDistanceSettings(scene, &settings), S_OK);
    SoundDistanceSettings back = {};
    ASSERT_EQ(GetDistanceSettings(scene, &back), S_OK);
    EXPECT_EQ(memcmp(&back, &settings, sizeof(back)), 0);

    IModel *root = nullptr;
    scene->GetRootModel(&root);
    IKavroEngineSoundBuffer *buffer = BufferOfDuration(root, 1.0);
    SetLoop(buffer, TRUE);
    root->Release();

    // The scene's own rolloff 0.75 is sent and the 9.0 argument is not: exactly four parameters,
    // in the order distance model, max distance, reference distance, rolloff.
    EXPECT_EQ(PlayKavroEngineObject(&m_Server, scene, 9.0), S_OK);
    ASSERT_EQ(m_Server.parameters.size(), 4u);
    // The LINEAR distance model goes to the server as the number 2.
    const RecordingServer::Parameter expected[] = {
        {SOUNDSERVER_PARAM_DISTANCE_MODEL, 2}, {SOUNDSERVER_PARAM_MAX_DISTANCE, 50},
        {SOUNDSERVER_PARAM_REFERENCE_DISTANCE, 2}, {SOUNDSERVER_PARAM_ROLLOFF_FACTOR, 0.75}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_Server.parameters[i].id, expected[i].id);
        EXPECT_EQ(m_Server.parameters[i].value, expected[i].value);
    }
    // The root model's looping buffer is then played, so the walk goes on from the scene into its
    // root model.
    EXPECT_EQ(m_Server.FlagsFor(buffer), SOUNDPLAY_LOOP);

    // The settings exports refuse what is not a scene.
    IModel *model = NewModel();
    // A model cast to IScene is refused with E_INVALIDARG by both exports.
    EXPECT_EQ(GetDistanceSettings(reinterpret_cast<IScene *>(model), &back), E_INVALIDARG);
    EXPECT_EQ(SetDistanceSettings(reinterpret_cast<IScene *>(model), &settings), E_INVALIDARG);
    EXPECT_EQ(GetDistanceSettings(scene, nullptr), E_POINTER);
}

// The walk skips branches without buffers once it has seen them empty.
TEST_F(PlaybackTest, WalkPrunesBranchesWithoutBuffers)
{
    IModel *top = NewModel();
    IRenderObject *middle = nullptr, *bottom = nullptr;
    ASSERT_EQ(top->AddChild(TC_MODEL, &middle), S_OK);
    ASSERT_EQ(static_cast<IModel *>(middle)->AddChild(TC_MODEL, &bottom), S_OK);
    IKavroEngineSoundBuffer *deep = BufferOfDuration(static_cast<IModel *>(bottom), 1.0);
    SetLoop(deep, TRUE);

    PlayKavroEngineObject(&m_Server, top, -1.0);
    EXPECT_EQ(m_Server.FlagsFor(deep), SOUNDPLAY_LOOP);
    // After the first walk, the top model's SoundSubtree counts 1 buffer below it.
    EXPECT_EQ(ModelOfInterface(top)->SoundSubtree(), 1);

    ASSERT_EQ(RemoveSoundBuffer(static_cast<IModel *>(bottom), 0), S_OK);
    m_Server.Clear();
    PlayKavroEngineObject(&m_Server, top, -1.0);    // walked once more, found empty
    // Once the walk finds the branch empty, the count drops to 0 and later walks skip the branch.
    EXPECT_EQ(ModelOfInterface(top)->SoundSubtree(), 0);

    // A buffer put below without AddSoundBuffer's marking is not reached...
    IKavroEngineSoundBuffer *hidden = nullptr;
    ASSERT_EQ(CreateSoundBuffer(m_pFactory, &IID_IKavroEngineSoundBuffer, &hidden), S_OK);
    // Appending to the model's list directly leaves the top's SoundSubtree at 0, so the walk does
    // not go down to bottom.
    ModelOfInterface(bottom)->Append(kavro::ModelList::SoundBuffers, kavro::CoreOf(hidden));
    Bytes wave = MakeWave(800);
    hidden->SetData(wave.data(), static_cast<UINT>(wave.size()));
    SetLoop(hidden, TRUE);
    m_Server.Clear();
    PlayKavroEngineObject(&m_Server, top, -1.0);
    EXPECT_EQ(m_Server.FlagsFor(hidden), -1);
    // ...until AddSoundBuffer marks the branch again.
    ASSERT_EQ(AddSoundBuffer(static_cast<IModel *>(bottom), nullptr), S_OK);
    PlayKavroEngineObject(&m_Server, top, -1.0);
    EXPECT_EQ(m_Server.FlagsFor(hidden), SOUNDPLAY_LOOP);
    // middle and bottom were obtained with AddChild and kept for the whole test, so their
    // references are released only here.
    middle->Release();
    bottom->Release();
}
