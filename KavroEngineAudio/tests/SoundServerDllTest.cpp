// The audio server through its DLL: the game's calling order on the default device, with the
// engine's scheduling sending the requests. scripts/test.sh gives Wine a null ALSA sink.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroAudio.h>
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroModel.h>

#include "StreamApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(SoundServerDll, GameOrderPlaysASoundToItsEnd)
{
    IKavroEngineSoundServer *server = nullptr;
    ASSERT_EQ(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&server)), S_OK);
    IStrings *names = kavro::CreateStringList();
    ASSERT_EQ(server->EnumDevices(names), S_OK);
    UINT count = 0;
    names->GetCount(&count);
    names->Release();
    HRESULT hr = E_FAIL;
    // Tries the listed devices in order and stops at the first that initializes. With no device
    // listed the loop never runs and hr stays E_FAIL, so the test is skipped.
    for (UINT i = 0; i < count && FAILED(hr); ++i)
        hr = server->Initialize(static_cast<int>(i));
    if (FAILED(hr)) {
        // Released before GTEST_SKIP, which returns from the test.
        server->Release();
        GTEST_SKIP() << "no wave output device";
    }
    float volume = 0.8f;
    EXPECT_EQ(server->SetParameter(SOUNDSERVER_PARAM_LISTENER_GAIN, &volume), S_OK);

    IKavroEngineFactory *factory = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    IRenderObject *object = nullptr;
    ASSERT_EQ(factory->CreateRenderObject(&IID_IModel, nullptr, &object), S_OK);
    IModel *model = static_cast<IModel *>(object);
    IKavroEngineSoundBuffer *buffer = nullptr;
    ASSERT_EQ(AddSoundBuffer(model, &buffer), S_OK);
    // A 44-byte header followed by 4410 bytes of value 160: at 44100 Hz, mono and 8-bit, that is a
    // tenth of a second of sound.
    std::vector<uint8_t> wave(44 + 4410, 160);
    const uint32_t rate = 44100, dataSize = 4410;
    memcpy(&wave[0], "RIFF", 4);
    memcpy(&wave[8], "WAVEfmt ", 8);
    const uint32_t fmtSize = 16;
    const uint16_t pcm = 1, channels = 1, block = 1, bits = 8;
    memcpy(&wave[16], &fmtSize, 4);
    memcpy(&wave[20], &pcm, 2);
    memcpy(&wave[22], &channels, 2);
    memcpy(&wave[24], &rate, 4);
    // The byte rate equals the sample rate because one 8-bit channel takes one byte per frame.
    memcpy(&wave[28], &rate, 4);
    memcpy(&wave[32], &block, 2);
    memcpy(&wave[34], &bits, 2);
    memcpy(&wave[36], "data", 4);
    memcpy(&wave[40], &dataSize, 4);
    buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
    IDOUBLEProperty *play = nullptr;
    buffer->GetPlay(&play);
    play->SetValue(0.0);

    // One frame of the engine's scheduling starts the sound at model time 0.
    EXPECT_EQ(PlayKavroEngineObject(server, model, -1.0), S_OK);
    BOOL playing = FALSE;
    EXPECT_EQ(server->IsPlaying(buffer, &playing), S_OK);
    EXPECT_TRUE(playing);
    // Polls at most 500 times at 10 ms, five seconds in all, far longer than the tenth of a second
    // of sound.
    for (int i = 0; i < 500 && playing; ++i) {
        Sleep(10);
        server->IsPlaying(buffer, &playing);
    }
    EXPECT_FALSE(playing);

    buffer->Release();
    model->Release();      // destroys the buffer: the server lets go of it
    // The buffer was already let go with the model, so Shutdown has no record of it left to stop.
    EXPECT_EQ(server->Shutdown(), S_OK);
    server->Release();
    factory->Release();
}
