// The sound server against the engine library and the OpenAL layer's render-only device, on
// which sound advances only when the test renders it: creation, devices, parameters, the WAVE
// header, loading, every kind of play request, IsPlaying, and letting go of released buffers.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroModel.h>

#include "SoundServer.h"
#include "StreamApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A canonical WAVE image; fmtExtra adds bytes to the fmt chunk (18-byte chunks), between adds a
// chunk of that many bytes between fmt and data.
Bytes Wave(uint32_t samples, uint16_t channels = 1, uint16_t bits = 8, uint32_t rate = 44100, uint32_t fmtExtra = 0,
           uint32_t between = 0, uint8_t value = 200)
{
    Bytes w;
    // put appends raw bytes; put32 and put16 write the host's byte order, which matches the
    // little-endian fields of RIFF on the x86 hosts these tests run on.
    auto put = [&](const void *p, size_t n) { w.insert(w.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n); };
    auto put32 = [&](uint32_t v) { put(&v, 4); };
    auto put16 = [&](uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    put32(0);
    put("WAVEfmt ", 8);
    put32(16 + fmtExtra);
    put16(1);
    put16(channels);
    put32(rate);
    // Byte rate and block align follow from the arguments: stereo 16-bit at 22050 Hz gives 88200
    // and 4, and 24-bit mono gives a block of 3.
    put32(rate * channels * bits / 8);
    put16(static_cast<uint16_t>(channels * bits / 8));
    put16(bits);
    for (uint32_t i = 0; i < fmtExtra; ++i)
        w.push_back(0);
    if (between) {
        // A LIST chunk of between zero bytes sits between fmt and data.
        put("LIST", 4);
        put32(between);
        w.insert(w.end(), between, 0);
    }
    put("data", 4);
    // samples is a byte count. Every byte gets value, so Wave(100, 1, 16) holds 100 bytes, which
    // is 50 sixteen-bit samples.
    put32(samples);
    w.insert(w.end(), samples, value);
    return w;
}

class SoundServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a factory, a model to hold its buffers, and a server opened on the
        // render-only device with its full pool of 256 sources.
        ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
        IRenderObject *object = nullptr;
        ASSERT_EQ(factory->CreateRenderObject(&IID_IModel, nullptr, &object), S_OK);
        model = static_cast<IModel *>(object);
        ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&server)), S_OK);
        own = static_cast<CKavroEngineSoundServer *>(server);
        ASSERT_EQ(own->InitializeDevice(KAVRO_AL_RENDER_DEVICE), S_OK);
        ASSERT_EQ(own->SourceCount(), 256u);
    }
    void TearDown() override
    {
        // A test that releases the server itself sets it to null so that it is not released twice.
        if (server)
            server->Release();
        model->Release();
        factory->Release();
    }

    // The pointer returned is borrowed: the reference from AddSoundBuffer is dropped at once, so
    // the buffer lives only as long as the model holds it. An empty image leaves the buffer
    // without data.
    IKavroEngineSoundBuffer *Buffer(const Bytes &image)
    {
        IKavroEngineSoundBuffer *buffer = nullptr;
        EXPECT_EQ(AddSoundBuffer(model, &buffer), S_OK);
        buffer->Release();
        if (!image.empty())
            buffer->SetData(image.data(), static_cast<UINT>(image.size()));
        return buffer;
    }
    // The server's record for a buffer, or null when it has none.
    SOUNDSERVERBUFFER *Record(IKavroEngineSoundBuffer *buffer) { return own->FindRecord(buffer); }
    HRESULT Send(IKavroEngineSoundBuffer *buffer, uint32_t flags, float gain = 1.0f, float pitch = 1.0f)
    {
        // The fields are flags, a zero three-component vector, gain and pitch, in that order.
        SOUNDPLAYREQUEST request = {flags, {0, 0, 0}, gain, pitch};
        return server->Play(buffer, &request);
    }
    BOOL Playing(IKavroEngineSoundBuffer *buffer)
    {
        // Starts at 2, which is neither TRUE nor FALSE, so an IsPlaying that writes nothing is
        // caught by the caller's check.
        BOOL playing = 2;
        EXPECT_EQ(server->IsPlaying(buffer, &playing), S_OK);
        return playing;
    }
    void Render(int frames)
    {
        // Room for two shorts per frame; the render call fails the test if the device refuses.
        std::vector<ALshort> out(static_cast<size_t>(frames) * 2);
        ASSERT_EQ(alcRenderSamplesKAVRO(own->Device(), out.data(), frames), ALC_TRUE);
    }
    float SourceFloat(IKavroEngineSoundBuffer *buffer, ALenum which)
    {
        // -1 marks a read that wrote nothing.
        float v = -1;
        alGetSourcef(Record(buffer)->source, which, &v);
        return v;
    }
    ALint Offset(IKavroEngineSoundBuffer *buffer)
    {
        // -1 marks a read that wrote nothing.
        ALint v = -1;
        alGetSourcei(Record(buffer)->source, AL_SAMPLE_OFFSET, &v);
        return v;
    }

    IKavroEngineFactory *factory = nullptr;
    IModel *model = nullptr;
    IKavroEngineSoundServer *server = nullptr;
    CKavroEngineSoundServer *own = nullptr;
};

} // namespace

TEST(SoundServerCreation, IdentifierAndReferences)
{
    // out starts non-null so the test can see that a refused interface leaves it untouched.
    void *out = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(CreateSoundServer(IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, reinterpret_cast<void *>(0x1));
    EXPECT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, nullptr), E_POINTER);

    IKavroEngineSoundServer *first = nullptr, *second = nullptr;
    ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&first)), S_OK);
    EXPECT_EQ(static_cast<CKavroEngineSoundServer *>(first)->GetRefCount(), 1);
    ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&second)), S_OK);
    // LiveSoundServers counts servers not yet destroyed: two here, then one after first is gone.
    EXPECT_EQ(LiveSoundServers().GetCount(), 2u);
    IUnknown *unknown = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    // The QueryInterface reference is released first so that the next Release brings first to zero
    // and destroys it.
    unknown->Release();
    first->Release();
    EXPECT_EQ(LiveSoundServers().GetCount(), 1u);
    second->Release();
    EXPECT_EQ(LiveSoundServers().GetCount(), 0u);
}

TEST(SoundServerCreation, DevicesAndStateBeforeInitialize)
{
    IKavroEngineSoundServer *server = nullptr;
    ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&server)), S_OK);
    IStrings *names = kavro::CreateStringList();
    EXPECT_EQ(server->EnumDevices(nullptr), E_POINTER);
    EXPECT_EQ(server->EnumDevices(names), S_OK);
    UINT count = 0;
    names->GetCount(&count);
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 16u);
    // The first listed name is expected to be exactly this string.
    char first[64] = {};
    names->Get(0, first, sizeof(first), FALSE);
    EXPECT_STREQ(first, "Kavro Software");
    names->Release();

    float value = 1.0f;
    BOOL playing = FALSE;
    // Before Initialize, calls that need a device answer E_ABORT, while a null output pointer is
    // refused with E_POINTER even then.
    EXPECT_EQ(server->Shutdown(), E_ABORT);
    EXPECT_EQ(server->GetParameter(0, &value), E_ABORT);
    EXPECT_EQ(server->SetParameter(0, &value), E_ABORT);
    EXPECT_EQ(server->GetParameter(0, nullptr), E_POINTER);
    // With no context, IsPlaying answers E_FAIL rather than E_ABORT.
    EXPECT_EQ(server->IsPlaying(reinterpret_cast<IKavroEngineSoundBuffer *>(0x10), &playing), E_FAIL);
    // 99 lies beyond the at most sixteen names EnumDevices lists.
    EXPECT_EQ(server->Initialize(99), E_INVALIDARG);
    void *context = reinterpret_cast<void *>(0x1);
    // GetContext succeeds and writes null while nothing is open.
    EXPECT_EQ(server->GetContext(&context), S_OK);
    EXPECT_EQ(context, nullptr);
    server->Release();
}

TEST_F(SoundServerTest, ParametersReachListenerAndEverySource)
{
    float gain = 0.3f, back = 0;
    EXPECT_EQ(server->SetParameter(SOUNDSERVER_PARAM_LISTENER_GAIN, &gain), S_OK);
    EXPECT_EQ(server->GetParameter(SOUNDSERVER_PARAM_LISTENER_GAIN, &back), S_OK);
    EXPECT_EQ(back, 0.3f);

    // Models 0 through 3 read back as set.
    for (int32_t model : {0, 1, 2, 3}) {
        int32_t out = -1;
        server->SetParameter(SOUNDSERVER_PARAM_DISTANCE_MODEL, &model);
        server->GetParameter(SOUNDSERVER_PARAM_DISTANCE_MODEL, &out);
        EXPECT_EQ(out, model);
    }
    int32_t bad = 7, out = -1;
    // An out-of-range model still answers S_OK and is clamped to 3.
    EXPECT_EQ(server->SetParameter(SOUNDSERVER_PARAM_DISTANCE_MODEL, &bad), S_OK);
    server->GetParameter(SOUNDSERVER_PARAM_DISTANCE_MODEL, &out);
    EXPECT_EQ(out, 3);
    alDistanceModel(AL_LINEAR_DISTANCE);    // the unclamped model reads back the same
    server->GetParameter(SOUNDSERVER_PARAM_DISTANCE_MODEL, &out);
    EXPECT_EQ(out, SOUNDSERVER_DISTANCE_LINEAR);

    const struct
    {
        int id;
        ALenum attribute;
    } perSource[] = {{SOUNDSERVER_PARAM_MAX_DISTANCE, AL_MAX_DISTANCE},
                     {SOUNDSERVER_PARAM_REFERENCE_DISTANCE, AL_REFERENCE_DISTANCE},
                     {SOUNDSERVER_PARAM_ROLLOFF_FACTOR, AL_ROLLOFF_FACTOR}};
    for (const auto &p : perSource) {
        float value = 4.5f, read = 0;
        server->SetParameter(p.id, &value);
        // Checks every 51st source, 0, 51 and so on up to 255, of the 256.
        for (uint32_t i = 0; i < own->SourceCount(); i += 51) {
            alGetSourcef(own->SourceAt(i), p.attribute, &read);
            EXPECT_EQ(read, 4.5f) << p.id << " source " << i;
        }
        // The first source's value unchanged: nothing is written to the others.
        alSourcef(own->SourceAt(7), p.attribute, 2.0f);
        // Setting the same 4.5 again writes nothing, so source 7 keeps the 2.0 put there directly
        // while GetParameter still answers the stored 4.5.
        server->SetParameter(p.id, &value);
        alGetSourcef(own->SourceAt(7), p.attribute, &read);
        EXPECT_EQ(read, 2.0f);
        server->GetParameter(p.id, &read);
        EXPECT_EQ(read, 4.5f);
    }
    float pitch = 0.5f, pitchBack = 0;
    server->SetParameter(SOUNDSERVER_PARAM_PITCH_FACTOR, &pitch);
    server->GetParameter(SOUNDSERVER_PARAM_PITCH_FACTOR, &pitchBack);
    EXPECT_EQ(pitchBack, 0.5f);
    IKavroEngineSoundBuffer *buffer = Buffer(Wave(1000));
    // With a factor of 0.5, a request pitch of 1.5 reaches the source as 0.75.
    Send(buffer, SOUNDPLAY_START, 1.0f, 1.5f);
    EXPECT_EQ(SourceFloat(buffer, AL_PITCH), 0.75f) << "the request's pitch times the factor";
}

TEST(SoundServerWave, HeaderLayouts)
{
    struct Case
    {
        const char *what;
        Bytes image;
        ALenum format;
        int32_t size;
        // Offset of the samples within the image, or 0 when no samples are expected.
        uint32_t dataAt;
    } cases[] = {
        {"mono 8", Wave(100), AL_FORMAT_MONO8, 100, 44},
        {"mono 16", Wave(100, 1, 16), AL_FORMAT_MONO16, 100, 44},
        {"stereo 8", Wave(100, 2, 8), AL_FORMAT_STEREO8, 100, 44},
        {"stereo 16", Wave(100, 2, 16), AL_FORMAT_STEREO16, 100, 44},
        {"24-bit", Wave(99, 1, 24), 0, 99, 44},
        {"18-byte fmt chunk", Wave(100, 1, 8, 8000, 2), AL_FORMAT_MONO8, 100, 46},
        {"a chunk before data", Wave(100, 1, 8, 8000, 0, 8), AL_FORMAT_MONO8, 0, 0},
    };
    // 24-bit has no OpenAL format, so format is 0 but size and offset are still found. An 18-byte
    // fmt chunk moves the data to 46. A LIST chunk before data still yields its format, but size 0
    // and no samples.
    for (const Case &c : cases) {
        WaveLayout layout = ParseWaveHeader(c.image.data(), static_cast<uint32_t>(c.image.size()));
        EXPECT_EQ(layout.format, c.format) << c.what;
        EXPECT_EQ(layout.size, c.size) << c.what;
        EXPECT_EQ(layout.samples, c.dataAt ? c.image.data() + c.dataAt : nullptr) << c.what;
    }
    // A stated size beyond the image is cut to what the image holds; a short image has no layout.
    Bytes cut = Wave(100);
    cut.resize(60);
    // Wave(100) cut to 60 bytes leaves 60 minus 44, that is 16, sample bytes, so size is 16 rather
    // than the stated 100.
    EXPECT_EQ(ParseWaveHeader(cut.data(), 60).size, 16);
    // 40 bytes end inside the data chunk's 8-byte header at offset 36, so no samples are found.
    EXPECT_EQ(ParseWaveHeader(cut.data(), 40).samples, nullptr);
    EXPECT_EQ(ParseWaveHeader(nullptr, 100).size, 0);

    uint32_t size = 0;
    // Mono 8-bit at 11025 Hz with 1900 sample bytes; a buffer without data plays this image, as
    // the loading test shows.
    const uint8_t *image = DefaultSoundImage(&size);
    WaveLayout builtIn = ParseWaveHeader(image, size);
    EXPECT_EQ(builtIn.format, AL_FORMAT_MONO8);
    EXPECT_EQ(builtIn.rate, 11025);
    EXPECT_EQ(builtIn.size, 1900);
}

TEST_F(SoundServerTest, LoadingUploadsOnceAndRegistersTheCallback)
{
    EXPECT_EQ(server->LoadBuffer(nullptr), E_POINTER);
    IKavroEngineSoundBuffer *buffer = Buffer(Wave(500, 2, 16, 22050));
    EXPECT_EQ(server->LoadBuffer(buffer), S_OK);
    // A second load finds the first record instead of adding another.
    EXPECT_EQ(server->LoadBuffer(buffer), S_OK);
    EXPECT_EQ(own->RecordCount(), 1u);
    SOUNDSERVERBUFFER *record = Record(buffer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(record->rate, 22050);
    ALint size = 0;
    alGetBufferi(record->alBuffer, AL_SIZE, &size);
    // The OpenAL buffer holds exactly the data chunk's 500 bytes.
    EXPECT_EQ(size, 500);

    // A buffer without data gets the built-in sound: E_FAIL once, then it plays.
    IKavroEngineSoundBuffer *empty = Buffer({});
    EXPECT_EQ(Send(empty, SOUNDPLAY_START), E_FAIL);
    EXPECT_EQ(Playing(empty), FALSE);
    EXPECT_EQ(Send(empty, SOUNDPLAY_START), S_OK);
    EXPECT_EQ(Playing(empty), TRUE);
    // The record now holds the built-in image's 1900 bytes.
    alGetBufferi(Record(empty)->alBuffer, AL_SIZE, &size);
    EXPECT_EQ(size, 1900);

    // After the engine replaces the samples, the next Play uploads the new ones.
    const ALuint before = Record(buffer)->alBuffer;
    Bytes longer = Wave(800, 1, 8);
    buffer->SetData(longer.data(), static_cast<UINT>(longer.size()));
    // SetData drops the record and deletes its OpenAL buffer at once, since this buffer was loaded
    // but never played.
    EXPECT_EQ(Record(buffer), nullptr);
    EXPECT_EQ(alIsBuffer(before), AL_FALSE);
    // Play loads the replacement from scratch: its 800 bytes, not the old 500.
    Send(buffer, SOUNDPLAY_START);
    alGetBufferi(Record(buffer)->alBuffer, AL_SIZE, &size);
    EXPECT_EQ(size, 800);
}

TEST_F(SoundServerTest, ForwardingBufferUploadsItsTargetsImage)
{
    IKavroEngineSoundBuffer *target = Buffer(Wave(333));
    IKavroEngineSoundBuffer *user = Buffer({});
    IINTProperty *source = nullptr;
    // Source 0 makes user take its samples from the model's buffer at index 0, which is target,
    // added first.
    user->GetSource(&source);
    source->SetValue(0);
    EXPECT_EQ(server->LoadBuffer(user), S_OK);
    ALint size = 0;
    alGetBufferi(Record(user)->alBuffer, AL_SIZE, &size);
    // Only user gets a record; target's 333 bytes are uploaded under it and target itself stays
    // unloaded.
    EXPECT_EQ(size, 333);
    EXPECT_EQ(Record(target), nullptr);
}

TEST_F(SoundServerTest, StartRestartAndRefresh)
{
    IKavroEngineSoundBuffer *buffer = Buffer(Wave(44100));
    // RESTART on a stopped buffer still answers S_OK and loads it.
    EXPECT_EQ(Send(buffer, SOUNDPLAY_RESTART), S_OK);
    EXPECT_EQ(Playing(buffer), FALSE) << "RESTART alone starts nothing";
    EXPECT_EQ(SourceFloat(buffer, AL_GAIN), 1.0f) << "a stopped source is not updated";
    // Flags 0 on a stopped buffer also leave the 0.25 gain unapplied.
    Send(buffer, 0, 0.25f);
    EXPECT_EQ(SourceFloat(buffer, AL_GAIN), 1.0f);

    Send(buffer, SOUNDPLAY_START, 0.5f);
    EXPECT_EQ(Playing(buffer), TRUE);
    // At 44100 Hz, 1000 rendered frames move the mono 8-bit source to sample offset 1000.
    Render(1000);
    Send(buffer, SOUNDPLAY_START, 0.75f);
    EXPECT_EQ(Offset(buffer), 1000) << "START on a playing buffer does not restart it";
    EXPECT_EQ(SourceFloat(buffer, AL_GAIN), 0.75f);
    Send(buffer, SOUNDPLAY_RESTART, 0.6f);
    EXPECT_EQ(Offset(buffer), 1000);
    EXPECT_EQ(SourceFloat(buffer, AL_GAIN), 0.6f) << "RESTART refreshes a playing source";
    // Both flags together rewind a playing sound to offset 0.
    Send(buffer, SOUNDPLAY_START | SOUNDPLAY_RESTART);
    EXPECT_EQ(Offset(buffer), 0);

    // 44101 frames outlast the 44100 samples played from offset 0, so the sound has ended.
    Render(44101);
    EXPECT_EQ(Playing(buffer), FALSE);
    // LOOP alone starts the stopped buffer and sets looping on its source.
    Send(buffer, SOUNDPLAY_LOOP);
    ALint looping = 0;
    alGetSourcei(Record(buffer)->source, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    // 100000 frames pass the 44100 samples more than twice; only looping keeps it playing.
    Render(100000);
    EXPECT_EQ(Playing(buffer), TRUE);
    const ALint looped = Offset(buffer);
    Send(buffer, SOUNDPLAY_LOOP | SOUNDPLAY_RESTART);
    EXPECT_EQ(Offset(buffer), looped) << "a looping sound is restarted only with a start";
    Send(buffer, SOUNDPLAY_STOP);
    EXPECT_EQ(Playing(buffer), FALSE);
    // A null buffer is refused with E_INVALIDARG, and a null request with E_POINTER.
    EXPECT_EQ(server->IsPlaying(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(server->Play(buffer, nullptr), E_POINTER);
}

TEST_F(SoundServerTest, StopOnANewBufferLoadsItAndStopsNothing)
{
    IKavroEngineSoundBuffer *other = Buffer(Wave(44100));
    Send(other, SOUNDPLAY_START);
    IKavroEngineSoundBuffer *buffer = Buffer(Wave(100));
    // STOP on an unloaded buffer still makes its record but takes no source, so other keeps
    // playing on its own source.
    EXPECT_EQ(Send(buffer, SOUNDPLAY_STOP), S_OK);
    ASSERT_NE(Record(buffer), nullptr);
    EXPECT_EQ(Record(buffer)->source, kNoSource);
    EXPECT_EQ(Playing(other), TRUE);
}

TEST_F(SoundServerTest, BusyPoolDropsRequestsAndTakenSourcesAnswerNotPlaying)
{
    std::vector<IKavroEngineSoundBuffer *> buffers;
    // 256 playing buffers take every source in the pool.
    for (int i = 0; i < 256; ++i) {
        buffers.push_back(Buffer(Wave(1000)));
        Send(buffers.back(), SOUNDPLAY_START);
    }
    IKavroEngineSoundBuffer *late = Buffer(Wave(1000));
    // With no free source the request is dropped yet answered S_OK; the buffer gets a record with
    // no source.
    EXPECT_EQ(Send(late, SOUNDPLAY_START), S_OK);
    EXPECT_EQ(Playing(late), FALSE);
    EXPECT_EQ(Record(late)->source, kNoSource);

    // Once the sounds end, the next buffer takes the first source; its former buffer no longer
    // counts as playing, even when that source plays again.
    Render(1001);
    Send(late, SOUNDPLAY_START);
    EXPECT_EQ(Record(late)->source, Record(buffers[0])->source);
    EXPECT_EQ(Playing(late), TRUE);
    // A record whose source was taken answers not playing, even while that source plays for
    // another buffer.
    EXPECT_EQ(Playing(buffers[0]), FALSE);
}

// Letting go: a looping sound stops at once; a one-shot sound finishes, and its OpenAL buffer
// goes with the next release after it ended.
TEST_F(SoundServerTest, ReleasedBuffersStopOrFinish)
{
    IKavroEngineSoundBuffer *looping = Buffer(Wave(1000));
    IKavroEngineSoundBuffer *oneShot = Buffer(Wave(2000));
    Send(looping, SOUNDPLAY_LOOP);
    Send(oneShot, SOUNDPLAY_START);
    const ALuint loopSource = Record(looping)->source, loopBuffer = Record(looping)->alBuffer;
    const ALuint shotSource = Record(oneShot)->source, shotBuffer = Record(oneShot)->alBuffer;

    EXPECT_EQ(RemoveSoundBuffer(model, 0), S_OK);     // destroys the looping buffer
    ALint state = 0;
    alGetSourcei(loopSource, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(alIsBuffer(loopBuffer), AL_FALSE);

    // Index 0 again: removing the looping buffer shifted the one-shot down to index 0.
    EXPECT_EQ(RemoveSoundBuffer(model, 0), S_OK);     // the one-shot, still playing
    alGetSourcei(shotSource, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_EQ(alIsBuffer(shotBuffer), AL_TRUE);
    // The one-shot waits in the pending list while its record is already gone.
    EXPECT_EQ(own->PendingReleaseCount(), 1u);
    EXPECT_EQ(own->RecordCount(), 0u);

    IKavroEngineSoundBuffer *third = Buffer(Wave(10));
    // STOP loads third without a source, so the SetData below is the release of a loaded buffer.
    Send(third, SOUNDPLAY_STOP);
    third->SetData(nullptr, 0);     // a release while the one-shot still plays: it waits
    EXPECT_EQ(alIsBuffer(shotBuffer), AL_TRUE);
    // 2001 frames outlast the one-shot's 2000 samples.
    Render(2001);
    EXPECT_EQ(OnSoundBufferRelease(third), E_ABORT) << "not loaded any more, but the wait is over";
    EXPECT_EQ(alIsBuffer(shotBuffer), AL_FALSE);
    EXPECT_EQ(own->PendingReleaseCount(), 0u);
    EXPECT_EQ(OnSoundBufferRelease(nullptr), E_POINTER);
}

// A released buffer whose source another buffer took leaves that source alone.
TEST_F(SoundServerTest, ReleaseDoesNotTouchASourceTakenByAnotherBuffer)
{
    IKavroEngineSoundBuffer *first = Buffer(Wave(100));
    Send(first, SOUNDPLAY_START);
    // 200 frames end first's 100-sample sound, freeing its source for second.
    Render(200);
    IKavroEngineSoundBuffer *second = Buffer(Wave(5000));
    Send(second, SOUNDPLAY_LOOP);
    ASSERT_EQ(Record(first)->source, Record(second)->source);
    // Releasing first must leave second's looping sound running on the source the two share.
    first->SetData(nullptr, 0);
    EXPECT_EQ(Playing(second), TRUE);
    ALint looping = 0;
    alGetSourcei(Record(second)->source, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
}

TEST_F(SoundServerTest, ShutdownMakesBuffersLoadAfresh)
{
    IKavroEngineSoundBuffer *buffer = Buffer(Wave(100));
    Send(buffer, SOUNDPLAY_START);
    EXPECT_EQ(server->StopAll(), S_OK);
    EXPECT_EQ(Playing(buffer), FALSE);
    EXPECT_EQ(server->Shutdown(), S_OK);
    DWORD value = 1;
    // Shutdown resets the server's private value on each buffer to 0, so the next Play loads it
    // afresh.
    EXPECT_EQ(GetSoundBufferPrivateData(buffer, SOUNDSERVER_PRIVATE_DATA, &value), S_OK);
    EXPECT_EQ(value, 0u);
    BOOL playing = FALSE;
    EXPECT_EQ(server->IsPlaying(buffer, &playing), E_FAIL) << "no context after Shutdown";
    EXPECT_EQ(Send(buffer, SOUNDPLAY_START), E_ABORT) << "nothing is loaded without a device";
    EXPECT_EQ(own->RecordCount(), 0u);
    // After a new device the same buffer loads and plays again.
    ASSERT_EQ(own->InitializeDevice(KAVRO_AL_RENDER_DEVICE), S_OK);
    EXPECT_EQ(Send(buffer, SOUNDPLAY_START), S_OK);
    EXPECT_EQ(Playing(buffer), TRUE);
    // Initialize again closes the first device instead of leaving it open.
    ASSERT_EQ(own->InitializeDevice(KAVRO_AL_RENDER_DEVICE), S_OK);
    // Opening again drops the earlier device's context, so the sound played there is gone.
    EXPECT_EQ(Playing(buffer), FALSE);
}

TEST_F(SoundServerTest, BufferDestroyedAfterTheServerIsSafe)
{
    IKavroEngineSoundBuffer *buffer = Buffer(Wave(100));
    Send(buffer, SOUNDPLAY_START);
    // Released while its buffer still plays; setting it to null keeps TearDown from releasing it a
    // second time.
    server->Release();
    server = nullptr;
    EXPECT_EQ(RemoveSoundBuffer(model, 0), S_OK);     // its callback finds no server
}

// A sound still playing when its buffer is released waits in its server; Shutdown ends it and
// deletes its buffer, and nothing of it is left to touch the buffers of a later context.
TEST_F(SoundServerTest, PendingReleasesGoWithTheirServer)
{
    IKavroEngineSoundBuffer *oneShot = Buffer(Wave(2000));
    Send(oneShot, SOUNDPLAY_START);
    const ALuint shotBuffer = Record(oneShot)->alBuffer;
    // The one-shot is removed while it plays, so its OpenAL buffer waits on the pending list.
    EXPECT_EQ(RemoveSoundBuffer(model, 0), S_OK);
    ASSERT_EQ(own->PendingReleaseCount(), 1u);
    EXPECT_EQ(alIsBuffer(shotBuffer), AL_TRUE);

    EXPECT_EQ(server->Shutdown(), S_OK);
    EXPECT_EQ(own->PendingReleaseCount(), 0u);

    // A new context whose first buffer may carry the same name as the released one.
    ASSERT_EQ(own->InitializeDevice(KAVRO_AL_RENDER_DEVICE), S_OK);
    IKavroEngineSoundBuffer *fresh = Buffer(Wave(10));
    IKavroEngineSoundBuffer *other = Buffer(Wave(10));
    // STOP loads both without playing, so each gets a record and an OpenAL buffer.
    Send(fresh, SOUNDPLAY_STOP);
    Send(other, SOUNDPLAY_STOP);
    const ALuint freshBuffer = Record(fresh)->alBuffer;
    // With nothing pending, releasing other must leave fresh's buffer alone, even though fresh may
    // reuse the deleted buffer's name.
    EXPECT_EQ(OnSoundBufferRelease(other), S_OK);
    EXPECT_EQ(alIsBuffer(freshBuffer), AL_TRUE) << "a release leaves the live buffers alone";
    EXPECT_NE(Record(fresh), nullptr);

    // A server's pending deletion waits while its sound plays, and then goes through its own
    // context, though another server's is current.
    IKavroEngineSoundBuffer *playing = Buffer(Wave(2000));
    Send(playing, SOUNDPLAY_START);
    const ALuint playingBuffer = Record(playing)->alBuffer;
    int count = 0;
    ASSERT_EQ(GetSoundBufferCount(model, &count), S_OK);
    // The buffer just added is last in the model; removing it while it plays puts it on own's
    // pending list.
    EXPECT_EQ(RemoveSoundBuffer(model, static_cast<UINT>(count - 1)), S_OK);
    ASSERT_EQ(own->PendingReleaseCount(), 1u);
    IKavroEngineSoundServer *second = nullptr;
    ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&second)), S_OK);
    // The second server's open makes its own context current instead of own's.
    ASSERT_EQ(static_cast<CKavroEngineSoundServer *>(second)->InitializeDevice(KAVRO_AL_RENDER_DEVICE), S_OK);
    // other is no longer loaded, hence E_ABORT, and the pending entry stays because its sound
    // still plays.
    EXPECT_EQ(OnSoundBufferRelease(other), E_ABORT);
    EXPECT_EQ(own->PendingReleaseCount(), 1u) << "deleted while it plays";
    Render(2001);   // the sound has ended
    // Now the sound has ended, so the pending buffer is deleted through own's context.
    EXPECT_EQ(OnSoundBufferRelease(other), E_ABORT);
    EXPECT_EQ(own->PendingReleaseCount(), 0u);
    // own's context is made current again so that alIsBuffer looks up own's names.
    ASSERT_TRUE(own->UseContext());
    EXPECT_EQ(alIsBuffer(playingBuffer), AL_FALSE);
    EXPECT_EQ(alIsBuffer(freshBuffer), AL_TRUE);
    second->Release();
}

namespace {

// A server made, opened and released on a thread of its own, as a program's sound start that it
// gave up may do when its device opens late.
struct LateServer
{
    IKavroEngineSoundServer *server = nullptr;
    // Creates a server and opens it on the render device; a failed creation leaves server null,
    // which the test checks.
    static DWORD WINAPI Open(void *param)
    {
        auto *self = static_cast<LateServer *>(param);
        if (SUCCEEDED(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&self->server))))
            static_cast<CKavroEngineSoundServer *>(self->server)->InitializeDevice(KAVRO_AL_RENDER_DEVICE);
        return 0;
    }
    static DWORD WINAPI Close(void *param)
    {
        // Expects Open to have set server; this drops the last reference on this thread.
        static_cast<LateServer *>(param)->server->Release();
        return 0;
    }
    void On(LPTHREAD_START_ROUTINE step)
    {
        // Runs step on a new thread and waits for it, so the step is done before the test goes on.
        HANDLE thread = CreateThread(nullptr, 0, step, this, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
};

bool Silent(const std::vector<ALshort> &samples)
{
    // True when every sample is zero, and also for an empty vector.
    for (ALshort s : samples)
        if (s)
            return false;
    return true;
}

} // namespace

// OpenAL has one current context for the process: another server opening and closing its device
// on another thread while this one plays changes nothing of what this one's calls reach.
TEST_F(SoundServerTest, AnotherServerOpenedAndClosedElsewhereLeavesThisOnePlaying)
{
    IKavroEngineSoundBuffer *buffer = Buffer(Wave(44100));
    ASSERT_EQ(Send(buffer, SOUNDPLAY_START), S_OK);
    // 100 frames in, the sound has started to play.
    Render(100);
    LateServer late;
    ASSERT_NO_FATAL_FAILURE(late.On(LateServer::Open));
    ASSERT_NE(late.server, nullptr);
    EXPECT_EQ(Playing(buffer), TRUE) << "the other server's context answered";
    std::vector<ALshort> out(200);
    // 200 shorts hold the 100 stereo frames; any nonzero sample shows this server's source still
    // sounds on its own device.
    ASSERT_EQ(alcRenderSamplesKAVRO(own->Device(), out.data(), 100), ALC_TRUE);
    EXPECT_FALSE(Silent(out));

    ASSERT_NO_FATAL_FAILURE(late.On(LateServer::Close));
    EXPECT_EQ(Playing(buffer), TRUE) << "the other server's close left no context current";
    // The stop has to reach this server's source whichever context the other thread left current.
    ASSERT_EQ(Send(buffer, SOUNDPLAY_STOP), S_OK);
    ASSERT_EQ(alcRenderSamplesKAVRO(own->Device(), out.data(), 100), ALC_TRUE);
    EXPECT_TRUE(Silent(out)) << "the stop went elsewhere";
    EXPECT_EQ(Playing(buffer), FALSE);
}

// A buffer released through the engine while another server's context, or none, is current: its
// looping sound stops and its OpenAL buffer goes, and so does the buffer of a released sound that
// has ended since, each in its own server's context.
TEST_F(SoundServerTest, ReleasesWorkInTheirServersContextWhateverIsCurrent)
{
    enum Other
    {
        OPEN,
        OPENED_AND_CLOSED,
        NONE
    };
    const char *const names[] = {"another server open", "another server opened and closed elsewhere",
                                 "no context current"};
    // Removes the model's last buffer, the one added most recently in this pass.
    auto removeLast = [&] {
        int count = 0;
        ASSERT_EQ(GetSoundBufferCount(model, &count), S_OK);
        ASSERT_EQ(RemoveSoundBuffer(model, static_cast<UINT>(count - 1)), S_OK);
    };
    for (Other other : {OPEN, OPENED_AND_CLOSED, NONE}) {
        // names is indexed in the enum's order.
        SCOPED_TRACE(names[other]);
        IKavroEngineSoundBuffer *oneShot = Buffer(Wave(500));
        ASSERT_EQ(Send(oneShot, SOUNDPLAY_START), S_OK);
        const ALuint shotBuffer = Record(oneShot)->alBuffer;
        // The one-shot is removed while it plays and waits on the pending list.
        ASSERT_NO_FATAL_FAILURE(removeLast());
        ASSERT_EQ(own->PendingReleaseCount(), 1u);
        // 501 frames end its 500 samples while it still waits.
        Render(501);
        IKavroEngineSoundBuffer *looping = Buffer(Wave(1000));
        ASSERT_EQ(Send(looping, SOUNDPLAY_LOOP), S_OK);
        const ALuint loopSource = Record(looping)->source, loopBuffer = Record(looping)->alBuffer;

        LateServer late;
        // Decides what is current at the looping buffer's release: the other server's live
        // context, whatever the other server's close left, or no context at all.
        if (other != NONE) {
            ASSERT_NO_FATAL_FAILURE(late.On(LateServer::Open));
        }
        if (other == OPENED_AND_CLOSED) {
            ASSERT_NO_FATAL_FAILURE(late.On(LateServer::Close));
        }
        if (other == NONE)
            alcMakeContextCurrent(nullptr);
        // This one release has to stop the loop and delete its buffer, and also delete the ended
        // one-shot's buffer, each through own's context.
        ASSERT_NO_FATAL_FAILURE(removeLast());

        // own's context is made current only after the release, so the checks below read own's
        // objects.
        ASSERT_TRUE(own->UseContext());
        ALint state = 0;
        alGetSourcei(loopSource, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_STOPPED) << "the looping sound plays on";
        EXPECT_EQ(alIsBuffer(loopBuffer), AL_FALSE);
        EXPECT_EQ(alIsBuffer(shotBuffer), AL_FALSE);
        EXPECT_EQ(own->PendingReleaseCount(), 0u);
        EXPECT_EQ(own->RecordCount(), 0u);
        // The open server is closed at the end of its pass, so the next pass starts with no other
        // server.
        if (other == OPEN) {
            ASSERT_NO_FATAL_FAILURE(late.On(LateServer::Close));
        }
    }
}
