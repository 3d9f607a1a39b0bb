/*
 * Builds the pieces the sound-buffer tests share: PCM WAVE images, a sound server that records
 * calls instead of playing, and a fixture holding a factory and a warning list. SetUp must succeed
 * before any helper runs. TearDown releases every object in m_Owned in reverse order, then the
 * warning list and the factory, and finally expects no captured message text. Write and Read move
 * an object's bytes through memory streams, and SectionIds walks the 16-byte section headers of
 * those bytes.
 */
#include "SoundBufferTestSupport.h"

#include <cstring>

Bytes MakeWave(uint32_t sampleBytes, uint32_t rate, uint16_t channels, uint16_t bits, int64_t dataLength)
{
    // The header is 44 bytes, followed by the samples; MakeWave(100) gives 144 bytes, and the RIFF
    // size at offset 4 is 136, the whole file minus its first 8 bytes.
    Bytes wave(44 + sampleBytes);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&wave[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { memcpy(&wave[at], &v, 2); };
    memcpy(&wave[0], "RIFF", 4);
    put32(4, 36 + sampleBytes);
    memcpy(&wave[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, channels);
    put32(24, rate);
    // Block align is channels * bits / 8; for 2 channels of 16 bits that is 4, so the byte rate at
    // offset 28 is 8000 * 4 = 32000.
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    put32(28, rate * block);
    put16(32, block);
    put16(34, bits);
    memcpy(&wave[36], "data", 4);
    // A negative dataLength states the true sample count, while any other value lets a test claim
    // a length that disagrees with the bytes actually present.
    put32(40, dataLength >= 0 ? static_cast<uint32_t>(dataLength) : sampleBytes);
    // Samples repeat the values 128 through 159, so the data is never constant.
    for (uint32_t i = 0; i < sampleBytes; ++i)
        wave[44 + i] = static_cast<uint8_t>(128 + (i % 32));
    return wave;
}

STDMETHODIMP RecordingServer::SetParameter(int id, const void *value)
{
    // Only the distance-model id is read as int32 and every other id as float, so the caller must
    // point value at the matching type; both are kept as double.
    double v = id == SOUNDSERVER_PARAM_DISTANCE_MODEL ? *static_cast<const int32_t *>(value)
                                                      : *static_cast<const float *>(value);
    parameters.push_back({id, v});
    return S_OK;
}

STDMETHODIMP RecordingServer::Play(IKavroEngineSoundBuffer *buffer, const SOUNDPLAYREQUEST *request)
{
    // The request is copied by value, so the record does not follow later changes to the caller's
    // struct.
    requests.emplace_back(buffer, *request);
    return S_OK;
}

STDMETHODIMP RecordingServer::IsPlaying(IKavroEngineSoundBuffer *buffer, BOOL *out)
{
    // The call is counted even when failIsPlaying makes it fail.
    ++isPlayingCalls;
    if (failIsPlaying)
        return E_FAIL;
    auto it = playing.find(buffer);
    *out = it == playing.end() ? FALSE : it->second;
    return S_OK;
}

int64_t RecordingServer::FlagsFor(IKavroEngineSoundBuffer *buffer) const
{
    // Stays -1 when no request matches; with several matches, the last one's flags are returned
    // and the expectation fails.
    int64_t flags = -1;
    int count = 0;
    for (const auto &r : requests)
        if (r.first == buffer) {
            flags = r.second.flags;
            ++count;
        }
    EXPECT_LE(count, 1) << "more than one request for a buffer in a frame";
    return flags;
}

void SoundTest::SetUp()
{
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
    m_pOwnFactory = kavro::FactoryOf(m_pFactory);
    m_pWarnings = kavro::CreateStringList();
    ASSERT_NE(m_pWarnings, nullptr);
}

void SoundTest::TearDown()
{
    // Releasing in reverse creation order lets objects made later go before the ones made earlier.
    for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
        (*it)->Release();
    m_Owned.clear();
    m_pWarnings->Release();
    m_pFactory->Release();
    EXPECT_EQ(m_Messages.Text(), "");
}

IModel *SoundTest::NewModel()
{
    IRenderObject *model = nullptr;
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_IModel, nullptr, &model), S_OK);
    // The fixture keeps this reference until TearDown, so tests must not release the model
    // themselves.
    m_Owned.push_back(model);
    return static_cast<IModel *>(model);
}

IKavroEngineSoundBuffer *SoundTest::AddBuffer(IModel *model)
{
    IKavroEngineSoundBuffer *buffer = nullptr;
    EXPECT_EQ(AddSoundBuffer(model, &buffer), S_OK);
    // The returned pointer is borrowed and is valid only while the model still lists the buffer.
    buffer->Release();      // the model's list keeps it
    return buffer;
}

void SoundTest::SetModelTime(IModel *model, double totalTime, double t)
{
    int count = 0;
    model->GetControllerCount(&count);
    ILinkController *controller = nullptr;
    // Reusing controller 0 when one exists keeps repeated calls from piling up controllers.
    if (count == 0)
        ASSERT_EQ(model->AddController(&controller), S_OK);
    else
        ASSERT_EQ(model->GetController(0, &controller), S_OK);
    controller->SetTotalTime(totalTime);
    controller->SetTime(t);
    controller->Release();
    model->SetActiveController(0);
    model->Render();
}

Bytes SoundTest::Write(IKavroEngineObject *object)
{
    IStdStream *stream = kavro::CreateMemoryStream();
    // Starting at -1 makes the size check fail if WriteToStream never sets the count.
    LONG written = -1;
    EXPECT_EQ(object->WriteToStream(stream, &written), S_OK);
    LONG size = 0;
    stream->GetSize(&size);
    EXPECT_EQ(written, size);
    Bytes bytes(size);
    // Rewinding is needed because the write left the position at the end.
    stream->SetPosition(0);
    if (size > 0)
        stream->Read(bytes.data(), size, NULL);
    stream->Release();
    return bytes;
}

void SoundTest::Read(IKavroEngineObject *object, const Bytes &data)
{
    IStdStream *stream = kavro::CreateMemoryStream();
    if (!data.empty())
        stream->Write(data.data(), static_cast<LONG>(data.size()), NULL);
    // Warnings from every Read accumulate in m_pWarnings, because nothing clears them here.
    stream->SetPosition(0);
    EXPECT_EQ(object->ReadFromStream(stream, static_cast<LONG>(data.size()), m_pWarnings), S_OK);
    stream->Release();
}

std::vector<std::string> SoundTest::Warnings()
{
    std::vector<std::string> result;
    UINT count = 0;
    m_pWarnings->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        char text[1024] = {};
        m_pWarnings->Get(i, text, sizeof(text), FALSE);
        result.push_back(text);
    }
    return result;
}

std::vector<int64_t> SoundTest::SectionIds(const Bytes &data)
{
    std::vector<int64_t> ids;
    // Each section is an 8-byte id, an 8-byte payload length, then the payload; trailing bytes too
    // short for a header are ignored.
    for (size_t at = 0; at + 16 <= data.size();) {
        int64_t id, size;
        memcpy(&id, &data[at], 8);
        memcpy(&size, &data[at + 8], 8);
        ids.push_back(id);
        at += 16 + static_cast<size_t>(size);
    }
    return ids;
}
