// Loading engine sound buffers into OpenAL buffers, playing them on the pool's sources, and
// letting go of them when the engine replaces their samples or destroys them.
#include "SoundServer.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A single counter serves every server. Ids start at 1, and 0 is skipped on wrap, because 0 in a
// buffer's private data means "no record".
DWORD g_NextRecordId = 1;

uint16_t Read16(const uint8_t *p)
{
    uint16_t v;
    // memcpy reads from any alignment, and the value comes in the host's byte order.
    memcpy(&v, p, 2);
    return v;
}

uint32_t Read32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

ALint SourceState(ALuint source)
{
    // When the query leaves the state unset, the source counts as AL_INITIAL, which means not
    // audible.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

bool Audible(ALuint source)
{
    const ALint state = SourceState(source);
    // A paused source counts as busy, so Play does not hand it to another buffer.
    return state == AL_PLAYING || state == AL_PAUSED;
}

ALuint BufferOf(ALuint source)
{
    ALint buffer = 0;
    alGetSourcei(source, AL_BUFFER, &buffer);
    return static_cast<ALuint>(buffer);
}

} // namespace

// ---- WAVE images ----------------------------------------------------------------------------------

WaveLayout ParseWaveHeader(const uint8_t *image, uint32_t imageSize)
{
    WaveLayout layout;
    // 44 bytes is the canonical header size. Anything shorter gives format 0, rate 0 and no
    // samples.
    if (!image || imageSize < 44)
        return layout;
    // These are the standard WAVE offsets for the fmt chunk: the channel count at 22, the sample
    // rate at 24 and the bits per sample at 34.
    const uint16_t channels = Read16(image + 22), bits = Read16(image + 34);
    layout.rate = static_cast<int32_t>(Read32(image + 24));
    // Only mono or stereo at 8 or 16 bits gets a format; every other layout keeps format 0.
    if (channels == 1 && bits == 8)
        layout.format = AL_FORMAT_MONO8;
    else if (channels == 1 && bits == 16)
        layout.format = AL_FORMAT_MONO16;
    else if (channels == 2 && bits == 8)
        layout.format = AL_FORMAT_STEREO8;
    else if (channels == 2 && bits == 16)
        layout.format = AL_FORMAT_STEREO16;

    uint32_t start = 0;
    // The data chunk is looked for only at the two positions that a 16-byte or an 18-byte fmt
    // chunk leaves it.
    if (memcmp(image + 36, "data", 4) == 0)
        start = 44;
    else if (imageSize >= 46 && memcmp(image + 38, "data", 4) == 0)
        start = 46;     // an 18-byte fmt chunk
    // When no data chunk is found, samples stays null and size 0, but the format and rate are
    // kept.
    if (!start)
        return layout;
    // The stated size never reaches past the image.
    uint32_t size = Read32(image + start - 4);
    // The data's size field sits 4 bytes before the samples. For example, with imageSize 100,
    // start 44 and a stated 1000 bytes, size becomes 56.
    if (size > imageSize - start)
        size = imageSize - start;
    layout.samples = image + start;
    // The mask keeps the size non-negative in int32.
    layout.size = static_cast<int32_t>(size & 0x7FFFFFFF);
    return layout;
}

const uint8_t *DefaultSoundImage(uint32_t *size)
{
    constexpr uint32_t kSamples = 1900;
    // The image is built once and shared by every server and every call.
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> wave(44 + kSamples);
        auto put32 = [&](size_t at, uint32_t v) { memcpy(&wave[at], &v, 4); };
        auto put16 = [&](size_t at, uint16_t v) { memcpy(&wave[at], &v, 2); };
        memcpy(&wave[0], "RIFF", 4);
        put32(4, 36 + kSamples);
        memcpy(&wave[8], "WAVEfmt ", 8);
        // fmt chunk of 16 bytes: PCM (1), mono, 11025 samples per second, 11025 bytes per second,
        // 1 byte per block, 8 bits. ParseWaveHeader therefore finds the data at 44.
        put32(16, 16);
        put16(20, 1);
        put16(22, 1);
        put32(24, 11025);
        put32(28, 11025);
        put16(32, 1);
        put16(34, 8);
        memcpy(&wave[36], "data", 4);
        put32(40, kSamples);
        // A low, rough blip: a 90 Hz square with a grain of noise, fading out.
        uint32_t noise = 0x1234567u;
        for (uint32_t i = 0; i < kSamples; ++i) {
            // A linear congruential step, seeded fixed, so every run gives the same bytes.
            noise = noise * 1664525u + 1013904223u;
            const double fade = 1.0 - static_cast<double>(i) / kSamples;
            // The phase advances 90/11025 per sample, so one period of the square is about 122.5
            // samples.
            const double square = std::fmod(i * 90.0 / 11025.0, 1.0) < 0.5 ? 1.0 : -1.0;
            const double grain = static_cast<double>((noise >> 24) & 0x1F) / 31.0 - 0.5;
            // 8-bit PCM is unsigned around 128. The grain lies within ±15 and the square is ±60,
            // so the first sample is at most 128±75 (53 to 203), and the fade shrinks that to 128
            // by the end.
            wave[44 + i] = static_cast<uint8_t>(128.0 + (square * 60.0 + grain * 30.0) * fade);
        }
        return wave;
    }();
    if (size)
        *size = static_cast<uint32_t>(image.size());
    return image.data();
}

// ---- Records --------------------------------------------------------------------------------------

bool CKavroEngineSoundServer::HoldsRecord(ALuint source, const SOUNDSERVERBUFFER &record)
{
    // Play may have given the record's last source to another record since, so the source's
    // current buffer must match too.
    return source != kNoSource && alIsSource(source) && BufferOf(source) == record.alBuffer;
}

SOUNDSERVERBUFFER *CKavroEngineSoundServer::FindRecord(IKavroEngineSoundBuffer *buffer)
{
    DWORD id = 0;
    // An id of 0 or a failed lookup means the buffer has no record in any server.
    if (FAILED(GetSoundBufferPrivateData(buffer, SOUNDSERVER_PRIVATE_DATA, &id)) || id == 0)
        return nullptr;
    for (uint32_t i = 0; i < m_Buffers.GetCount(); ++i)
        if (m_Buffers[i]->id == id && m_Buffers[i]->buffer == buffer)
            return m_Buffers[i];
    return nullptr;
}

STDMETHODIMP CKavroEngineSoundServer::LoadBuffer(IKavroEngineSoundBuffer *buffer)
{
    SoundServerCall call(this);
    if (!buffer)
        return E_POINTER;
    // A buffer already loaded is not uploaded again.
    if (FindRecord(buffer))
        return S_OK;
    // Without a device and its context there is nothing to upload into; a record made now would
    // never play.
    if (!IsInitialized() || !m_pContext)
        return E_ABORT;

    HRESULT result = E_FAIL;
    const uint8_t *image = nullptr;
    uint32_t imageSize = 0;
    int size = 0;
    void *data = nullptr;
    // The engine's own image is used only when it has a positive size and a pointer. Otherwise the
    // built-in blip stands in, and result stays E_FAIL even though a record is still made.
    if (SUCCEEDED(buffer->GetDataSize(&size)) && size > 0 && SUCCEEDED(buffer->GetDataPointer(&data)) && data) {
        image = static_cast<const uint8_t *>(data);
        imageSize = static_cast<uint32_t>(size);
        result = S_OK;
    } else {
        image = DefaultSoundImage(&imageSize);
    }
    const WaveLayout layout = ParseWaveHeader(image, imageSize);

    ALuint alBuffer = 0;
    alGenBuffers(1, &alBuffer);
    alBufferData(alBuffer, layout.format, layout.samples, layout.size, layout.rate);

    m_Buffers.AppendEmpty();
    // The new record is filled in place and then referred to by the id stored in the engine
    // buffer.
    SOUNDSERVERBUFFER &record = *m_Buffers.Last();
    record = {buffer, alBuffer, layout.format, layout.samples, layout.size, layout.rate, kNoSource, g_NextRecordId++};
    if (g_NextRecordId == 0)
        g_NextRecordId = 1;
    // Storing the id lets FindRecord and OnSoundBufferRelease find the record from the engine
    // buffer alone.
    SetSoundBufferPrivateData(buffer, SOUNDSERVER_PRIVATE_DATA, record.id);
    buffer->SetReleaseCallback(OnSoundBufferRelease);
    // The engine may free its copy only when that copy was actually uploaded, not when the blip
    // stood in.
    buffer->FreeDataAfterUpload(result == S_OK);
    return result;
}

// ---- Playing --------------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineSoundServer::Play(IKavroEngineSoundBuffer *buffer, const SOUNDPLAYREQUEST *request)
{
    SoundServerCall call(this);
    if (!buffer || !request)
        return E_POINTER;
    SOUNDSERVERBUFFER *record = FindRecord(buffer);
    if (!record) {
        // A buffer is loaded on its first Play. Only S_OK goes on; the E_FAIL of a buffer without
        // data stops this call, although the record it made is found on the next one.
        HRESULT hr = LoadBuffer(buffer);
        if (hr != S_OK)
            return hr;
        record = FindRecord(buffer);
        if (!record)
            return E_FAIL;
    }

    if (request->flags & SOUNDPLAY_STOP) {
        // A stop touches the source only while it still plays this record's buffer.
        if (HoldsRecord(record->source, *record))
            alSourceStop(record->source);
        return S_OK;
    }

    if (!HoldsRecord(record->source, *record)) {
        ALuint free = kNoSource;
        // The first source that is neither playing nor paused is taken, and its previous buffer is
        // replaced.
        for (ALuint source : m_Sources)
            if (!Audible(source)) {
                free = source;
                break;
            }
        if (free == kNoSource)
            return S_OK;    // every source is busy: the request is dropped
        alSourcei(free, AL_BUFFER, static_cast<ALint>(record->alBuffer));
        record->source = free;
    }

    // Either flag starts the sound. A request with neither flag only updates a sound that is
    // already playing, and a stopped sound is left alone.
    const bool starting = (request->flags & (SOUNDPLAY_START | SOUNDPLAY_LOOP)) != 0;
    const ALint state = SourceState(record->source);
    if (!starting && state != AL_PLAYING)
        return S_OK;

    alSourcei(record->source, AL_LOOPING, (request->flags & SOUNDPLAY_LOOP) ? AL_TRUE : AL_FALSE);
    alSourcefv(record->source, AL_POSITION, request->position);
    alSourcef(record->source, AL_GAIN, request->gain);
    alSourcef(record->source, AL_PITCH, m_fPitchFactor * request->pitch);
    // A restart needs a start with it: a looping sound is kept playing by SOUNDPLAY_LOOP alone.
    const bool restart = (request->flags & (SOUNDPLAY_START | SOUNDPLAY_RESTART)) == (SOUNDPLAY_START | SOUNDPLAY_RESTART);
    // A sound already playing is restarted only by START together with RESTART; for example, LOOP
    // alone keeps a playing loop going and only updates its position, gain and pitch.
    if (starting && (state != AL_PLAYING || restart))
        alSourcePlay(record->source);
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundServer::IsPlaying(IKavroEngineSoundBuffer *buffer, BOOL *out)
{
    SoundServerCall call(this);
    // The context check comes first, so a server without a context answers E_FAIL even for null
    // arguments.
    if (!m_pContext)
        return E_FAIL;     // another server's context answers nothing of this one
    if (!buffer)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    SOUNDSERVERBUFFER *record = FindRecord(buffer);
    *out = record && HoldsRecord(record->source, *record) && Audible(record->source) ? TRUE : FALSE;
    return S_OK;
}

STDMETHODIMP CKavroEngineSoundServer::StopAll()
{
    SoundServerCall call(this);
    // Every source in the pool is stopped, including ones playing other buffers; the records stay
    // loaded.
    for (ALuint source : m_Sources)
        alSourceStop(source);
    return S_OK;
}

// ---- Release --------------------------------------------------------------------------------------

bool CKavroEngineSoundServer::ReleaseRecordsOf(IKavroEngineSoundBuffer *buffer)
{
    // Records exist only while the server has its context (Shutdown forgets them).
    if (!UseContext())
        return false;
    bool found = false;
    // The index advances only past records that are kept, because Delete shifts the later records
    // down.
    for (uint32_t i = 0; i < m_Buffers.GetCount();) {
        SOUNDSERVERBUFFER &record = *m_Buffers[i];
        if (record.buffer != buffer) {
            ++i;
            continue;
        }
        found = true;
        bool deferred = false;
        // Only a source that still holds this record's buffer is touched: one taken by another
        // buffer plays that buffer's sound.
        if (HoldsRecord(record.source, record)) {
            ALint looping = AL_FALSE;
            alGetSourcei(record.source, AL_LOOPING, &looping);
            // A looping sound would never end by itself, so it is stopped at once rather than
            // deferred.
            if (looping)
                alSourceStop(record.source);
            // A sound still playing keeps its buffer: a copy of the record moves to m_Released,
            // and its deletion waits for DeleteFinishedReleases.
            if (Audible(record.source)) {
                m_Released.Append(record);
                deferred = true;
            } else {
                // The buffer is detached before deletion, because OpenAL does not delete a buffer
                // that a source still holds.
                alSourcei(record.source, AL_BUFFER, 0);
            }
        }
        if (!deferred)
            alDeleteBuffers(1, &record.alBuffer);
        m_Buffers.Delete(i);
    }
    return found;
}

void CKavroEngineSoundServer::DeleteFinishedReleases()
{
    if (!UseContext())
        return;
    // The walk goes backwards, so RemoveAt only shifts entries that have already been visited.
    for (uint32_t k = m_Released.GetCount(); k-- > 0;) {
        SOUNDSERVERBUFFER &entry = m_Released[k];
        if (!alIsBuffer(entry.alBuffer) || entry.alBuffer == 0)
            continue;
        // A source that still holds the buffer blocks deletion while it is audible. Once it falls
        // silent, the buffer is detached and then deleted.
        if (entry.source != kNoSource && alIsSource(entry.source) && BufferOf(entry.source) == entry.alBuffer) {
            if (Audible(entry.source))
                continue;
            alSourcei(entry.source, AL_BUFFER, 0);
        }
        alDeleteBuffers(1, &entry.alBuffer);
        m_Released.RemoveAt(k);
    }
    // The storage is let go once every deferred deletion is done.
    if (m_Released.IsEmpty())
        m_Released.Free();
}

HRESULT STDMETHODCALLTYPE OnSoundBufferRelease(IKavroEngineSoundBuffer *buffer)
{
    // The engine calls this on whatever thread changes or destroys a buffer, with whatever context
    // is current: each server does its part in its own context.
    SoundServerCall call(nullptr);
    // First the deletions that waited for their sound to end, whatever buffer is released now.
    std_vector<CKavroEngineSoundServer *, 2> &servers = LiveSoundServers();
    // Each server switches to its own context inside these calls, because the lock is taken
    // without a server.
    for (CKavroEngineSoundServer *server : servers)
        server->DeleteFinishedReleases();

    // With no server alive, or no buffer, the answer is E_POINTER; the finished deletions above
    // have still run.
    if (servers.GetCount() == 0 || !buffer)
        return E_POINTER;
    bool found = false;
    for (CKavroEngineSoundServer *server : servers)
        found = server->ReleaseRecordsOf(buffer) || found;
    if (!found)
        return E_ABORT;
    // The id is cleared only when some server had a record, so the next Play loads the buffer
    // afresh.
    SetSoundBufferPrivateData(buffer, SOUNDSERVER_PRIVATE_DATA, 0);
    return S_OK;
}
