// Fixture of the sound-buffer tests: a factory, a warning list, captured message boxes, models,
// WAVE images, the bytes of the object stream, and a sound server that records what it is sent.
#pragma once

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroScene.h>
#include <KavroEngine/KavroSound.h>

#include "Factory.h"
#include "MessageCapture.h"
#include "Model.h"
#include "SoundBuffer.h"
#include "StreamApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A RIFF WAVE image with the canonical 44-byte header: PCM, the given channels, rate and bits,
// and sampleBytes bytes of samples; dataLength overrides the data chunk's stated length.
Bytes MakeWave(uint32_t sampleBytes, uint32_t rate = 8000, uint16_t channels = 1, uint16_t bits = 8,
               int64_t dataLength = -1);

// A sound server that keeps every call instead of playing.
class RecordingServer : public IKavroEngineSoundServer
{
public:
    struct Parameter
    {
        int id;
        double value;   // floats and the int32 distance model alike
    };

    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        if (ppv)
            *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 0; }
    STDMETHODIMP_(ULONG) Release() override { return 0; }
    STDMETHODIMP EnumDevices(IStrings *) override { return S_OK; }
    STDMETHODIMP Initialize(int) override { return S_OK; }
    STDMETHODIMP GetContext(void **) override { return S_OK; }
    STDMETHODIMP Shutdown() override { return S_OK; }
    STDMETHODIMP GetParameter(int, void *) override { return S_OK; }
    STDMETHODIMP SetParameter(int id, const void *value) override;
    STDMETHODIMP LoadBuffer(IKavroEngineSoundBuffer *) override { return S_OK; }
    STDMETHODIMP Play(IKavroEngineSoundBuffer *buffer, const SOUNDPLAYREQUEST *request) override;
    STDMETHODIMP IsPlaying(IKavroEngineSoundBuffer *buffer, BOOL *out) override;
    STDMETHODIMP StopAll() override { return S_OK; }

    // The requests of the last frame, in order, and the buffer each one was for.
    std::vector<std::pair<IKavroEngineSoundBuffer *, SOUNDPLAYREQUEST>> requests;
    std::vector<Parameter> parameters;
    std::map<IKavroEngineSoundBuffer *, BOOL> playing;
    bool failIsPlaying = false;
    int isPlayingCalls = 0;

    void Clear()
    {
        requests.clear();
        parameters.clear();
    }
    // The flags of the one request sent for buffer, or -1 when none was sent.
    int64_t FlagsFor(IKavroEngineSoundBuffer *buffer) const;
};

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    IModel *NewModel();
    // A new buffer in model's list, with the caller's reference.
    IKavroEngineSoundBuffer *AddBuffer(IModel *model);
    // A model with one controller of the given total time, active and at time t, drawn once so
    // that its time and controller in effect are set.
    void SetModelTime(IModel *model, double totalTime, double t);

    Bytes Write(IKavroEngineObject *object);
    void Read(IKavroEngineObject *object, const Bytes &data);
    std::vector<std::string> Warnings();
    // The section identifiers of an object's data, in order.
    static std::vector<int64_t> SectionIds(const Bytes &data);

    MessageCapture m_Messages;
    IKavroEngineFactory *m_pFactory = nullptr;
    CKavroEngineFactory *m_pOwnFactory = nullptr;
    IStrings *m_pWarnings = nullptr;
    std::vector<IUnknown *> m_Owned;     // released at TearDown, last first
};
