// The sound server against a real engine: a level's sounds, uploaded while the level's load has
// the factory free what it uploads, play their own samples again after the sound settings'
// apply has started a new server; the apply opens a new device also after a driver that keeps a
// block of the old one.
#include <App.h>
#include <Callbacks.h>
#include <Common.h>
#include <MessageCapture.h>

#include <KavroEngine/KavroAudio.h>
#include <LateDriver.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A mono 8-bit 11025 Hz RIFF WAVE image of the given samples.
std::vector<uint8_t> WaveImage(uint32_t samples)
{
    std::vector<uint8_t> image(44 + samples, 128);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&image[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { memcpy(&image[at], &v, 2); };
    memcpy(&image[0], "RIFF", 4);
    put32(4, 36 + samples);
    memcpy(&image[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 11025);
    put32(28, 11025);
    put16(32, 1);
    put16(34, 8);
    memcpy(&image[36], "data", 4);
    put32(40, samples);
    for (uint32_t i = 0; i < samples; ++i)
        image[44 + i] = static_cast<uint8_t>(128 + ((i / 10) % 2 ? 40 : -40));
    return image;
}

class LevelSounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CreateKavroEngineFactory(&IID_IKavroEngineFactory, &g_pFactory));
        ASSERT_EQ(S_OK, g_pFactory->CreateScene(&IID_IScene, &g_pScene));
        g_pScene->GetRootModel(&g_pRootModel);
        memset(&g_SoundSettings, 0, sizeof(g_SoundSettings));
        g_SoundSettings.MasterVolume = 1;
        g_SoundSettings.MusicVolume = 1;
        ASSERT_EQ(1, InitializeSoundServer(g_SoundSettings)) << m_messages.Text();
        g_WorkSoundSettings = g_SoundSettings;
    }
    void TearDown() override
    {
        ReleaseSoundServer();
        g_nFlowState = FLOW_START_LOGO;
        g_pRootModel->Release();
        g_pScene->Release();
        g_pFactory->Release();
        g_pRootModel = nullptr;
        g_pScene = nullptr;
        g_pFactory = nullptr;
    }

    MessageCapture m_messages;
};

} // namespace

TEST_F(LevelSounds, PlayTheirOwnSamplesAfterTheSoundSettingsAreApplied)
{
    const std::vector<uint8_t> wave = WaveImage(4000);
    IKavroEngineSoundBuffer *sound = nullptr;
    ASSERT_EQ(S_OK, AddSoundBuffer(g_pRootModel, &sound));
    ASSERT_EQ(S_OK, sound->SetData(wave.data(), static_cast<UINT>(wave.size())));

    // As a level's load leaves it: the factory frees what has been uploaded, the level's sounds
    // are given to the server, the level is being played.
    g_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, 1);
    LoadSoundBuffers(g_pRootModel, 1);
    int size = 0;
    sound->GetDataSize(&size);
    EXPECT_EQ(static_cast<int>(wave.size()), size) << "the samples are gone once uploaded";
    g_nFlowState = FLOW_PLAYING;

    // A volume change and apply: a new server.
    g_WorkSoundSettings.MasterVolume = 0.5f;
    OnSoundSettingsApplyButtonClick(nullptr, 0, 0);
    ASSERT_NE(nullptr, g_pSoundServer);
    EXPECT_FLOAT_EQ(0.5f, g_SoundSettings.MasterVolume);
    // The new server holds the level's sound with its own samples: LoadBuffer answers E_FAIL
    // for a buffer that it could only give the built-in sound.
    sound->GetDataSize(&size);
    EXPECT_EQ(static_cast<int>(wave.size()), size);
    EXPECT_EQ(S_OK, g_pSoundServer->LoadBuffer(sound));
    SOUNDPLAYREQUEST start = {SOUNDPLAY_START, {0, 0, 0}, 1.0f, 1.0f};
    EXPECT_EQ(S_OK, g_pSoundServer->Play(sound, &start));
    // The factory still frees textures after upload.
    int release = 0;
    g_pFactory->GetSetting(SETTING_RELEASECLIENTDATA, &release);
    EXPECT_EQ(1, release);
    sound->Release();
    EXPECT_EQ("", m_messages.Text());
}

// The sound panel's APPLY with a driver that never hands back a block of the old device after its
// reset: the close leaves that block to the driver after its bound, and the new device opens
// within the start's own bound, with no box.
TEST_F(LevelSounds, ApplyOpensANewDeviceWhenTheDriverKeepsABlockOfTheOldOne)
{
    // The old device opens with the stand-in in place: the layer's output thread takes the
    // driver's calls as they stand when it starts.
    ReleaseSoundServer();
    {
        LateDriverInstalled driver(false);
        ASSERT_TRUE(driver.Installed());
        ASSERT_EQ(1, InitializeSoundServer(g_SoundSettings)) << m_messages.Text();
        WaitForAWrittenBlock();
        ASSERT_NE(nullptr, g_Late.lastWritten) << "the old device gives the driver no block";
        g_WorkSoundSettings.MasterVolume = 0.5f;
        OnSoundSettingsApplyButtonClick(nullptr, 0, 0);
        EXPECT_TRUE(SoundDeviceOpen()) << m_messages.Text();
        EXPECT_NE(nullptr, g_Late.held) << "the driver's reset was not met";
    }
    EXPECT_FLOAT_EQ(0.5f, g_SoundSettings.MasterVolume);
    EXPECT_EQ("", m_messages.Text());
}
