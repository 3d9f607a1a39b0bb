// CKavroEngineSoundServer: plays the engine's sound buffers through OpenAL. One record per loaded
// engine buffer holds the OpenAL buffer made from its WAVE image; the engine buffer carries the
// record's number in its private data under SOUNDSERVER_PRIVATE_DATA, and tells the server
// through its release callback when its samples change or it dies.
#pragma once

#include "Unknown.h"
#include "StreamApi.h"
#include "Vector.h"

#include <KavroEngine/KavroAudio.h>

#include "OpenAL.h"

#include <AnsweringWaits.h>

#include <mutex>

inline constexpr IID IIDList_KavroEngineSoundServer[] = {IID_IKavroEngineSoundServer, IID_IUnknownEntry};

// What the server made for one engine buffer.
struct SOUNDSERVERBUFFER
{
    IKavroEngineSoundBuffer *buffer;    // no reference is held
    ALuint alBuffer;
    ALenum format;                      // 0 for a layout OpenAL does not take
    const void *samples;
    int32_t size;
    int32_t rate;
    ALuint source;                      // the source last given to it, kNoSource for none
    DWORD id;                           // the number the engine buffer carries
};

constexpr ALuint kNoSource = 0xFFFFFFFFu;
constexpr int kMaxDevices = 16;
constexpr int kMaxSources = 256;

// The header of a WAVE image as the server reads it.
struct WaveLayout
{
    ALenum format = 0;
    int32_t rate = 0;
    const uint8_t *samples = nullptr;
    int32_t size = 0;
};
WaveLayout ParseWaveHeader(const uint8_t *image, uint32_t imageSize);

// The built-in image played for a buffer without data: 11025 Hz, mono, 8-bit, 1900 samples.
const uint8_t *DefaultSoundImage(uint32_t *size);

HRESULT STDMETHODCALLTYPE OnSoundBufferRelease(IKavroEngineSoundBuffer *buffer);

class CKavroEngineSoundServer : public TUnknown<IKavroEngineSoundServer, IIDList_KavroEngineSoundServer>
{
public:
    CKavroEngineSoundServer();
    ~CKavroEngineSoundServer() override;

    // IKavroEngineSoundServer
    STDMETHODIMP EnumDevices(IStrings *list) override;
    STDMETHODIMP Initialize(int device) override;
    STDMETHODIMP GetContext(void **out) override;
    STDMETHODIMP Shutdown() override;
    STDMETHODIMP GetParameter(int id, void *value) override;
    STDMETHODIMP SetParameter(int id, const void *value) override;
    STDMETHODIMP LoadBuffer(IKavroEngineSoundBuffer *buffer) override;
    STDMETHODIMP Play(IKavroEngineSoundBuffer *buffer, const SOUNDPLAYREQUEST *request) override;
    STDMETHODIMP IsPlaying(IKavroEngineSoundBuffer *buffer, BOOL *out) override;
    STDMETHODIMP StopAll() override;

    // Initialize on the device of that name (OpenAL's default when it does not open).
    HRESULT InitializeDevice(const char *name);
    bool IsInitialized() const { return m_pDevice != nullptr; }
    uint32_t SourceCount() const { return m_Sources.GetCount(); }
    ALuint SourceAt(uint32_t i) const { return m_Sources[i]; }
    uint32_t RecordCount() const { return m_Buffers.GetCount(); }
    SOUNDSERVERBUFFER *RecordAt(uint32_t i) { return m_Buffers[i]; }
    ALCdevice *Device() const { return m_pDevice; }
    // The record of the engine buffer in this server, or NULL.
    SOUNDSERVERBUFFER *FindRecord(IKavroEngineSoundBuffer *buffer);
    // Stops, detaches or defers, deletes and forgets what the server made for buffer; false when
    // it has no record of it.
    bool ReleaseRecordsOf(IKavroEngineSoundBuffer *buffer);
    // Deletes the deferred OpenAL buffers whose sound has ended.
    void DeleteFinishedReleases();
    // Makes this server's context current (under the lock), whatever another server or none left
    // current: every OpenAL name the server keeps belongs to its own context. False without one.
    bool UseContext();
    // Released buffers whose OpenAL buffer waits for its source to finish.
    uint32_t PendingReleaseCount() const { return m_Released.GetCount(); }

private:
    int ParseDeviceList();
    // Shutdown but for closing the device (which waits for the driver): under the lock.
    void ReleaseContext();
    // Whether the source still holds the record's OpenAL buffer.
    static bool HoldsRecord(ALuint source, const SOUNDSERVERBUFFER &record);

    const char *m_DeviceNames[kMaxDevices] = {};
    int m_iDeviceCount = 0;
    ALCdevice *m_pDevice = nullptr;
    ALCcontext *m_pContext = nullptr;
    std_vector<ALuint, 2> m_Sources;
    smart_vector<SOUNDSERVERBUFFER> m_Buffers;
    // The deferred deletions belong to the server whose context made the buffers: they go with
    // its Shutdown.
    std_vector<SOUNDSERVERBUFFER, 2> m_Released;
    float m_fPitchFactor = 1.0f;
};

// The servers alive, the one made last at the end.
std_vector<CKavroEngineSoundServer *, 2> &LiveSoundServers();

// OpenAL has one current context for the whole process. A program may have a server on another
// thread than the one it plays through (a start it gave up, whose device opens late, then closes
// again): every call of a server runs under one lock with its own context current, so that another
// server never changes what a call reaches. Opening and closing a device wait for the driver, and
// run outside the lock.
AnsweringLock &SoundServerLock();

// A server's call: holds the lock and makes the server's context current (when it has one); with
// no server, only the lock.
class SoundServerCall
{
public:
    explicit SoundServerCall(CKavroEngineSoundServer *server);
    SoundServerCall(const SoundServerCall &) = delete;
    SoundServerCall &operator=(const SoundServerCall &) = delete;

private:
    std::lock_guard<AnsweringLock> m_guard;
};
