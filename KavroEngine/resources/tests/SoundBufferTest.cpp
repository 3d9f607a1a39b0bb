// The sound buffer on its own: properties, data accessors, SOURCE forwarding, duration, freeing
// after upload, the release callback and the object stream.
#include "SoundBufferTestSupport.h"

#include <cstring>

namespace {

// Returns the buffer's SOURCE property without a null check; each caller passes a live buffer.
IINTProperty *Source(IKavroEngineSoundBuffer *b)
{
    IINTProperty *p = nullptr;
    b->GetSource(&p);
    return p;
}

IDOUBLEProperty *PlayOf(IKavroEngineSoundBuffer *b)
{
    IDOUBLEProperty *p = nullptr;
    b->GetPlay(&p);
    return p;
}

int DataSize(IKavroEngineSoundBuffer *b)
{
    int size = -1;
    b->GetDataSize(&size);
    return size;
}

// Every buffer that the release callback was called for, in call order; tests clear it before
// counting.
std::vector<IKavroEngineSoundBuffer *> g_Released;
// The SOUNDSERVER_PRIVATE_DATA value seen inside the callback, proving the private data still
// exists then.
DWORD g_RecordAtRelease = 0;

// Release callback used by the tests: records the buffer and reads its sound-server private data
// at that moment.
HRESULT STDMETHODCALLTYPE RecordRelease(IKavroEngineSoundBuffer *buffer)
{
    g_Released.push_back(buffer);
    GetSoundBufferPrivateData(buffer, SOUNDSERVER_PRIVATE_DATA, &g_RecordAtRelease);
    return S_OK;
}

} // namespace

TEST_F(SoundTest, NewBufferHasItsDefaultsAndPropertyOrder)
{
    IKavroEngineSoundBuffer *buffer = AddBuffer(NewModel());
    char name[32] = {};
    buffer->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "SoundBuffer");
    TYPECODE code = 0;
    buffer->GetTypeCode(&code);
    EXPECT_EQ(code, TC_SOUNDBUFFER);

    // The five accessors in the order that GetProperty must return them: SOURCE, PLAY, LOOP, GAIN,
    // PITCH.
    IProperty *byAccessor[5] = {};
    buffer->GetSource(reinterpret_cast<IINTProperty **>(&byAccessor[0]));
    buffer->GetPlay(reinterpret_cast<IDOUBLEProperty **>(&byAccessor[1]));
    buffer->GetLoop(reinterpret_cast<IBOOLProperty **>(&byAccessor[2]));
    buffer->GetGain(reinterpret_cast<IDOUBLEProperty **>(&byAccessor[3]));
    buffer->GetPitch(reinterpret_cast<IDOUBLEProperty **>(&byAccessor[4]));
    UINT count = 0;
    buffer->GetPropertyCount(&count);
    ASSERT_EQ(count, 5u);
    for (UINT i = 0; i < 5; ++i) {
        IProperty *p = nullptr;
        buffer->GetProperty(i, &p);
        // Index i of GetProperty must be the same object that the matching accessor hands out.
        EXPECT_EQ(p, byAccessor[i]) << i;
    }
    int source = 0;
    Source(buffer)->GetValue(&source);
    // SOURCE defaults to -1, meaning the buffer plays its own data.
    EXPECT_EQ(source, -1);
    double play = 0, gain = 0, pitch = 0;
    PlayOf(buffer)->GetValue(&play);
    reinterpret_cast<IDOUBLEProperty *>(byAccessor[3])->GetValue(&gain);
    reinterpret_cast<IDOUBLEProperty *>(byAccessor[4])->GetValue(&pitch);
    EXPECT_EQ(play, -1.0);
    EXPECT_EQ(gain, 1.0);
    EXPECT_EQ(pitch, 1.0);
    int clamp = 0, exclusive = 0;
    buffer->GetClampTime(&clamp);
    buffer->GetPlayExclusively(&exclusive);
    EXPECT_EQ(clamp, 1);
    EXPECT_EQ(exclusive, 1);

    // Every accessor with an out value refuses NULL.
    EXPECT_EQ(buffer->GetSource(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetPitch(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetClampTime(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetDataSize(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetDataPointer(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetDuration(nullptr), E_POINTER);
    EXPECT_EQ(buffer->GetData(nullptr, 4), E_POINTER);
}

// The duration comes from the byte rate (offset 28) and the data length (offset 40).
TEST_F(SoundTest, DurationFollowsTheWaveHeader)
{
    struct Case
    {
        const char *what;
        Bytes image;
        double expected;
    } cases[] = {
        {"one second of 8 kHz mono 8-bit", MakeWave(8000, 8000), 1.0},
        {"16-bit stereo at 11025 Hz", MakeWave(11025, 11025, 2, 16), 0.25},
        {"the stated length counts, not the bytes", MakeWave(100, 8000, 1, 8, 4000), 0.5},
        {"a header alone keeps the cache", MakeWave(0), 0.0},
        {"no byte rate: no duration", MakeWave(100, 0), 0.0},
        {"a negative length: no duration", MakeWave(100, 8000, 1, 8, 0xFFFFFF00), 0.0},
    };
    for (const Case &c : cases) {
        IKavroEngineSoundBuffer *buffer = AddBuffer(NewModel());
        ASSERT_EQ(buffer->SetData(c.image.data(), static_cast<UINT>(c.image.size())), S_OK);
        double duration = -1;
        EXPECT_EQ(buffer->GetDuration(&duration), S_OK) << c.what;
        EXPECT_DOUBLE_EQ(duration, c.expected) << c.what;
    }

    // A short image leaves what was cached before.
    IKavroEngineSoundBuffer *buffer = AddBuffer(NewModel());
    Bytes second = MakeWave(8000, 8000);
    buffer->SetData(second.data(), static_cast<UINT>(second.size()));
    // The 44 bytes end right after the length field at offset 40, so no new duration is read and
    // the earlier 1.0 stays.
    buffer->SetData(second.data(), 44);
    double duration = 0;
    buffer->GetDuration(&duration);
    EXPECT_EQ(duration, 1.0);
}

TEST_F(SoundTest, DataAccessorsCopyAndEmpty)
{
    IKavroEngineSoundBuffer *buffer = AddBuffer(NewModel());
    uint8_t out[8] = {};
    // A zero length is refused before the data is even looked at.
    EXPECT_EQ(buffer->GetData(out, 0), E_INVALIDARG);   // even without data
    // With no data, the copy and pointer calls fail with E_ABORT, and the pointer is cleared.
    EXPECT_EQ(buffer->GetData(out, 8), E_ABORT);
    void *pointer = &out;
    EXPECT_EQ(buffer->GetDataPointer(&pointer), E_ABORT);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(DataSize(buffer), 0);

    const uint8_t bytes[3] = {1, 2, 3};
    buffer->SetData(bytes, 3);
    memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(buffer->GetData(out, 8), S_OK);
    EXPECT_EQ(memcmp(out, bytes, 3), 0);
    // GetData copies only the stored 3 bytes even when the caller offers 8, so out[3] keeps its
    // fill.
    EXPECT_EQ(out[3], 0xEE);     // only the data's bytes
    EXPECT_EQ(buffer->GetDataPointer(&pointer), S_OK);
    EXPECT_EQ(memcmp(pointer, bytes, 3), 0);
    EXPECT_EQ(DataSize(buffer), 3);

    // SetData with NULL or 0 empties, keeps the duration and still tells the callback.
    Bytes wave = MakeWave(4000, 8000);
    buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
    g_Released.clear();
    buffer->SetReleaseCallback(RecordRelease);
    for (int emptyBy = 0; emptyBy < 2; ++emptyBy) {
        buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
        // Iteration 0 empties with a null pointer and a nonzero size, and iteration 1 with a real
        // pointer and size 0. Both return S_OK.
        EXPECT_EQ(emptyBy ? buffer->SetData(wave.data(), 0) : buffer->SetData(nullptr, 10), S_OK);
        EXPECT_EQ(DataSize(buffer), 0);
        double duration = 0;
        buffer->GetDuration(&duration);
        // Emptying keeps the duration cached from the refill: 4000 / 8000 = 0.5.
        EXPECT_EQ(duration, 0.5);
    }
    // Each iteration calls the callback twice, once for the refill and once for the emptying: 2 ×
    // 2 = 4.
    EXPECT_EQ(g_Released.size(), 4u);
    buffer->SetReleaseCallback(nullptr);
}

// SOURCE makes the data accessors answer for the buffer it names.
TEST_F(SoundTest, SourceForwardsTheDataAccessors)
{
    IModel *top = NewModel();
    IRenderObject *childObject = nullptr;
    ASSERT_EQ(top->AddChild(TC_MODEL, &childObject), S_OK);
    childObject->Release();
    IModel *child = static_cast<IModel *>(childObject);

    IKavroEngineSoundBuffer *topSound = AddBuffer(top);
    IKavroEngineSoundBuffer *own = AddBuffer(child);
    // The child's buffers get indices 0 to 4 in the order added: own, local, upward, chained,
    // missing.
    IKavroEngineSoundBuffer *local = AddBuffer(child);
    IKavroEngineSoundBuffer *upward = AddBuffer(child);
    IKavroEngineSoundBuffer *chained = AddBuffer(child);
    IKavroEngineSoundBuffer *missing = AddBuffer(child);
    Bytes wave = MakeWave(2000, 8000), other = MakeWave(800, 8000);
    topSound->SetData(wave.data(), static_cast<UINT>(wave.size()));
    own->SetData(other.data(), static_cast<UINT>(other.size()));
    Source(local)->SetValue(0);            // own
    Source(upward)->SetValue(1 << 16);     // topSound, one model up
    // Index 2 is upward, so chained forwards twice before reaching topSound.
    Source(chained)->SetValue(2);          // upward, which goes on to topSound
    // No buffer 40 exists, so missing resolves to nothing.
    Source(missing)->SetValue(40);

    struct Case
    {
        IKavroEngineSoundBuffer *buffer;
        HRESULT hr;
        int size;
        double duration;
    } cases[] = {
        {local, S_OK, static_cast<int>(other.size()), 0.1},
        {upward, S_OK, static_cast<int>(wave.size()), 0.25},
        {chained, S_OK, static_cast<int>(wave.size()), 0.25},
        {missing, E_ABORT, 0, 0.0},
    };
    for (const Case &c : cases) {
        int size = -1;
        double duration = -1;
        void *pointer = nullptr;
        EXPECT_EQ(c.buffer->GetDataSize(&size), c.hr);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(c.buffer->GetDuration(&duration), c.hr);
        EXPECT_DOUBLE_EQ(duration, c.duration);
        EXPECT_EQ(c.buffer->GetDataPointer(&pointer), c.hr);
    }

    // A linked SOURCE answers E_ABORT from all four, with the outs cleared.
    IPropertyLink *link = nullptr;
    ASSERT_EQ(child->AddPropertyLink(TC_INT, &link), S_OK);
    link->Release();
    // Link 0 is the link just added; a linked SOURCE makes all four data accessors give up.
    Source(local)->SetLink(0);
    int size = 7;
    double duration = 7;
    void *pointer = &size;
    uint8_t out[4];
    EXPECT_EQ(local->GetDataSize(&size), E_ABORT);
    EXPECT_EQ(local->GetDuration(&duration), E_ABORT);
    EXPECT_EQ(local->GetDataPointer(&pointer), E_ABORT);
    EXPECT_EQ(local->GetData(out, 4), E_ABORT);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(duration, 0.0);
    EXPECT_EQ(pointer, nullptr);

    // A chain that comes back on itself is refused, not followed for ever.
    Source(upward)->SetValue(3);    // upward -> chained -> upward ...
    Source(own)->SetValue(3);       // own -> chained -> ...
    EXPECT_EQ(chained->GetDataSize(&size), E_ABORT);
    EXPECT_EQ(own->GetDuration(&duration), E_ABORT);
}

TEST_F(SoundTest, SourceWithoutParentUsesOwnData)
{
    IKavroEngineSoundBuffer *loose = nullptr;
    ASSERT_EQ(CreateSoundBuffer(m_pFactory, &IID_IKavroEngineSoundBuffer, &loose), S_OK);
    Bytes wave = MakeWave(100);
    loose->SetData(wave.data(), static_cast<UINT>(wave.size()));
    // The property setter drops the samples, so the value is set first and the data after.
    Source(loose)->SetValue(3);
    loose->SetData(wave.data(), static_cast<UINT>(wave.size()));
    EXPECT_EQ(DataSize(loose), static_cast<int>(wave.size()));
    loose->Release();
}

TEST_F(SoundTest, AnyChangeOfSourceDropsTheSamples)
{
    IModel *model = NewModel();
    IPropertyLink *link = nullptr;
    ASSERT_EQ(model->AddPropertyLink(TC_INT, &link), S_OK);
    link->Release();
    Bytes wave = MakeWave(100);
    // Three ways to change SOURCE: setting the value it already has, setting a link, and setting
    // another value.
    for (int how = 0; how < 3; ++how) {
        IKavroEngineSoundBuffer *buffer = AddBuffer(model);
        buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
        double before = 0;
        buffer->GetDuration(&before);
        if (how == 0)
            Source(buffer)->SetValue(-1);   // also back to "none"
        else if (how == 1)
            Source(buffer)->SetLink(0);
        else
            Source(buffer)->SetValue(0);
        // Restores no link and no value, so DataSize measures the buffer's own storage, not a
        // forwarded one.
        Source(buffer)->SetLink(-1);
        Source(buffer)->SetValue(-1);
        EXPECT_EQ(DataSize(buffer), 0) << how;
        // The sample storage itself must be freed, not just emptied.
        EXPECT_EQ(CKavroEngineSoundBuffer::Of(kavro::CoreOf(buffer))->SampleCapacity(), 0u) << how;
    }
}

TEST_F(SoundTest, ChangingSourceTellsTheServerAndFollowsTheNewDuration)
{
    IModel *model = NewModel();
    IKavroEngineSoundBuffer *half = AddBuffer(model);     // 0.5 s
    IKavroEngineSoundBuffer *two = AddBuffer(model);      // 2.0 s
    IKavroEngineSoundBuffer *user = AddBuffer(model);
    Bytes shortWave = MakeWave(4000, 8000), longWave = MakeWave(16000, 8000);
    half->SetData(shortWave.data(), static_cast<UINT>(shortWave.size()));
    two->SetData(longWave.data(), static_cast<UINT>(longWave.size()));
    user->SetData(shortWave.data(), static_cast<UINT>(shortWave.size()));
    user->SetReleaseCallback(RecordRelease);
    g_Released.clear();

    // user is index 2: SOURCE 1 plays two (2.0 s), 0 plays half (0.5 s), and -1 returns to user's
    // own data, which the first change already dropped, so 0.0.
    const struct { int source; double duration; } steps[] = {{1, 2.0}, {0, 0.5}, {-1, 0.0}};
    for (const auto &step : steps) {
        Source(user)->SetValue(step.source);
        double duration = -1;
        EXPECT_EQ(user->GetDuration(&duration), S_OK) << step.source;
        EXPECT_EQ(duration, step.duration) << step.source;
        // The cached duration is updated on each change, not only what GetDuration reports.
        EXPECT_EQ(CKavroEngineSoundBuffer::Of(kavro::CoreOf(user))->CachedDuration(), step.duration) << step.source;
    }
    EXPECT_EQ(g_Released.size(), 3u) << "the server hears of every change";
    user->SetReleaseCallback(nullptr);
}

TEST_F(SoundTest, RenumberingLinksLeavesTheSamplesAndTheServerAlone)
{
    IModel *model = NewModel();
    for (int i = 0; i < 3; ++i) {
        IPropertyLink *link = nullptr;
        ASSERT_EQ(model->AddPropertyLink(TC_INT, &link), S_OK);
        link->Release();
    }
    IKavroEngineSoundBuffer *buffer = AddBuffer(model);
    // Link 2 is the third of the three links added above.
    Source(buffer)->SetLink(2);
    Bytes wave = MakeWave(100);
    buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
    buffer->SetReleaseCallback(RecordRelease);
    g_Released.clear();
    CKavroEngineSoundBuffer *own = CKavroEngineSoundBuffer::Of(kavro::CoreOf(buffer));

    // Removing earlier links shifts the SOURCE link index down instead of dropping the samples.
    ASSERT_EQ(model->RemovePropertyLink(0), S_OK);     // link 2 becomes 1
    int link = -1;
    Source(buffer)->GetLink(&link);
    EXPECT_EQ(link, 1);
    ASSERT_EQ(model->RemovePropertyLink(0), S_OK);     // and 0
    // When the linked entry itself is removed, the link becomes -1.
    ASSERT_EQ(model->RemovePropertyLink(0), S_OK);     // and is gone: -1
    Source(buffer)->GetLink(&link);
    EXPECT_EQ(link, -1);
    // A stale index cleared by the link correction is written in place too.
    own->Source().Assign(7, -1);
    IDynamicObject *dynamic = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDynamicObject, reinterpret_cast<void **>(&dynamic)), S_OK);
    EXPECT_EQ(PerformLinkCorrection(dynamic), 1u);
    dynamic->Release();
    Source(buffer)->GetLink(&link);
    EXPECT_EQ(link, -1);

    // Renumbering and link correction left the samples in place and never called the callback.
    EXPECT_EQ(own->SampleCount(), wave.size());
    EXPECT_TRUE(g_Released.empty());
    buffer->SetReleaseCallback(nullptr);
}

TEST_F(SoundTest, FreeDataAfterUploadFollowsTheFactorySetting)
{
    Bytes wave = MakeWave(4000, 8000);
    for (int setting : {0, 1}) {
        // SETTING_RELEASECLIENTDATA decides whether FreeDataAfterUpload actually frees: 0 keeps
        // the bytes and 1 drops them.
        m_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, setting);
        IKavroEngineSoundBuffer *buffer = AddBuffer(NewModel());
        buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
        EXPECT_EQ(buffer->FreeDataAfterUpload(TRUE), S_OK);
        EXPECT_EQ(DataSize(buffer), setting ? 0 : static_cast<int>(wave.size()));
        double duration = 0;
        buffer->GetDuration(&duration);
        // 4000 bytes at 8000 per second = 0.5, kept even after the bytes are freed.
        EXPECT_EQ(duration, 0.5) << "the duration stays cached";
    }
}

TEST_F(SoundTest, DestructionCallsTheCallbackWhileThePrivateDataExists)
{
    IKavroEngineSoundBuffer *buffer = nullptr;
    ASSERT_EQ(CreateSoundBuffer(m_pFactory, &IID_IKavroEngineSoundBuffer, &buffer), S_OK);
    SetSoundBufferPrivateData(buffer, SOUNDSERVER_PRIVATE_DATA, 0x1234);
    buffer->SetReleaseCallback(RecordRelease);
    g_Released.clear();
    g_RecordAtRelease = 0;
    // The only reference goes away here, so destruction runs now and calls the callback before the
    // private data is torn down.
    buffer->Release();
    ASSERT_EQ(g_Released.size(), 1u);
    EXPECT_EQ(g_Released[0], buffer);
    EXPECT_EQ(g_RecordAtRelease, 0x1234u);
    // The destroyed buffer is also gone from the factory's list.
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::SoundBuffers).GetCount(), 0u);
}

// ---- Object stream -----------------------------------------------------------------------------------

TEST_F(SoundTest, StreamWritesTheSectionsInOrderAndReadsThemBack)
{
    IModel *model = NewModel();
    IPropertyLink *link = nullptr;
    ASSERT_EQ(model->AddPropertyLink(TC_DOUBLE, &link), S_OK);
    link->Release();
    IKavroEngineSoundBuffer *buffer = AddBuffer(model);
    Bytes wave = MakeWave(300, 11025);
    buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
    PlayOf(buffer)->SetValue(2.5);
    // Link 0 is the TC_DOUBLE link added above, so the stream carries PLAY's link as well as its
    // value.
    PlayOf(buffer)->SetLink(0);
    IBOOLProperty *loop = nullptr;
    buffer->GetLoop(&loop);
    loop->SetValue(TRUE);
    buffer->SetClampTime(0);
    buffer->SetPlayExclusively(-7);
    buffer->SetName("Splash", FALSE);

    Bytes written = Write(buffer);
    // Order expected: name (0x10000), PLAY 1, LOOP 2, GAIN 3, PITCH 4, data 0, then 5, SOURCE 6,
    // and 7.
    EXPECT_EQ(SectionIds(written), (std::vector<int64_t>{0x10000, 1, 2, 3, 4, 0, 5, 6, 7}));

    IKavroEngineSoundBuffer *copy = AddBuffer(model);
    SetSoundBufferPrivateData(copy, 9, 99);
    Read(copy, written);
    EXPECT_TRUE(Warnings().empty());
    // Reading then writing must reproduce the stream exactly, which covers every section.
    EXPECT_EQ(Write(copy), written);
    double duration = 0;
    copy->GetDuration(&duration);
    // The duration is recomputed from the samples read: 300 bytes at 11025 bytes per second.
    EXPECT_DOUBLE_EQ(duration, 300.0 / 11025.0);
    int flag = 0;
    copy->GetPlayExclusively(&flag);
    EXPECT_EQ(flag, -7);
    DWORD value = 0;
    EXPECT_EQ(GetSoundBufferPrivateData(copy, 9, &value), S_OK) << "reading leaves the private data";
    EXPECT_EQ(value, 99u);

    // A clone has the stored state and none of the private data.
    IKavroEngineObject *clone = nullptr;
    ASSERT_EQ(buffer->Clone(&clone), S_OK);
    EXPECT_EQ(Write(clone), written);
    // Cloning copies what the stream holds, so key 9 set on copy is not on the clone, and the
    // original never had it.
    EXPECT_EQ(GetSoundBufferPrivateData(reinterpret_cast<IKavroEngineSoundBuffer *>(clone), 9, &value), E_FAIL);
    clone->Release();
}

TEST_F(SoundTest, BufferPlayingAnotherStoresNoSamples)
{
    IModel *model = NewModel();
    IKavroEngineSoundBuffer *target = AddBuffer(model);
    IKavroEngineSoundBuffer *user = AddBuffer(model);
    // SOURCE 0 is target, so user plays target instead of its own samples.
    Source(user)->SetValue(0);
    Bytes wave = MakeWave(64);
    user->SetData(wave.data(), static_cast<UINT>(wave.size()));   // data after the setter

    Bytes written = Write(user);
    // Writing user does not move its samples into target.
    EXPECT_EQ(DataSize(target), 0);
    // The data section holds a count of 0 and nothing else.
    IKavroEngineSoundBuffer *copy = AddBuffer(model);
    Read(copy, written);
    EXPECT_EQ(CKavroEngineSoundBuffer::Of(kavro::CoreOf(copy))->SampleCount(), 0u);
    // Writing a buffer whose SOURCE names another drops its own samples.
    EXPECT_EQ(CKavroEngineSoundBuffer::Of(kavro::CoreOf(user))->SampleCount(), 0u);

    // CopyFrom writes the source first, so a SOURCE-using source loses its samples too.
    user->SetData(wave.data(), static_cast<UINT>(wave.size()));
    IKavroEngineSoundBuffer *other = AddBuffer(model);
    EXPECT_EQ(other->CopyFrom(user), S_OK);
    EXPECT_EQ(CKavroEngineSoundBuffer::Of(kavro::CoreOf(user))->SampleCount(), 0u);
}

// Sections in any order: SOURCE read before or after DATA leaves the samples read.
TEST_F(SoundTest, SourceSectionDoesNotDropSamplesRead)
{
    IModel *model = NewModel();
    IKavroEngineSoundBuffer *buffer = AddBuffer(model);
    Bytes wave = MakeWave(500);
    buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
    Bytes written = Write(buffer);

    // Cut into sections and make SOURCE (id 6) carry the value 0, then put it before DATA.
    std::vector<Bytes> sections;
    for (size_t at = 0; at < written.size();) {
        int64_t size;
        // Each section starts with an 8-byte id and an 8-byte payload size, so the next one begins
        // 16 + size bytes on.
        memcpy(&size, &written[at + 8], 8);
        sections.emplace_back(written.begin() + at, written.begin() + at + 16 + size);
        at += 16 + static_cast<size_t>(size);
    }
    ASSERT_EQ(sections.size(), 9u);
    int64_t zero = 0;
    // Byte 24 is the second 8-byte field of the SOURCE payload, after the 16-byte header and the
    // link field.
    memcpy(&sections[7][24], &zero, 8);   // SOURCE: link -1 stays, value 0
    for (bool sourceFirst : {false, true}) {
        Bytes reordered;
        std::vector<size_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        if (sourceFirst)
            order = {0, 7, 1, 2, 3, 4, 5, 6, 8};
        for (size_t i : order)
            reordered.insert(reordered.end(), sections[i].begin(), sections[i].end());
        IKavroEngineSoundBuffer *copy = nullptr;
        ASSERT_EQ(CreateSoundBuffer(m_pFactory, &IID_IKavroEngineSoundBuffer, &copy), S_OK);
        Read(copy, reordered);
        // In both orders the samples read survive, unlike a SOURCE change made through the
        // property setter.
        EXPECT_EQ(DataSize(copy), static_cast<int>(wave.size())) << sourceFirst;
        int source = -1;
        Source(copy)->GetValue(&source);
        EXPECT_EQ(source, 0);
        copy->Release();
    }
    EXPECT_TRUE(Warnings().empty());
}

// A data count beyond the section is a warning; the buffer takes what the section holds.
TEST_F(SoundTest, DamagedDataCountIsAWarning)
{
    IKavroEngineSoundBuffer *buffer = AddBuffer(NewModel());
    Bytes wave = MakeWave(40);
    buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
    Bytes written = Write(buffer);
    // The data section follows name, PLAY, LOOP, GAIN, PITCH.
    size_t at = 0;
    // Skips five sections, each 16 header bytes plus its payload size, to land on the data
    // section.
    for (int i = 0; i < 5; ++i) {
        int64_t size;
        memcpy(&size, &written[at + 8], 8);
        at += 16 + static_cast<size_t>(size);
    }
    int64_t id;
    memcpy(&id, &written[at], 8);
    ASSERT_EQ(id, 0);
    // One count far beyond the section and one just 1 byte too many; both exceed what the section
    // holds.
    for (int64_t count : {int64_t(0xFFFFFFF0), int64_t(wave.size() + 1)}) {
        Bytes damaged = written;
        // The data section's first payload field, 16 bytes in, is the sample count.
        memcpy(&damaged[at + 16], &count, 8);
        IKavroEngineSoundBuffer *copy = AddBuffer(NewModel());
        m_pWarnings->Clear();
        Read(copy, damaged);
        EXPECT_FALSE(Warnings().empty());
        // The buffer keeps the bytes actually present, so DataSize matches the original wave.
        EXPECT_EQ(DataSize(copy), static_cast<int>(wave.size()));
        // The sections after the damaged one are read as usual.
        int clamp = 0;
        copy->GetClampTime(&clamp);
        // The clamp flag was never changed, so reading 1 after the damaged section shows that
        // later sections were still parsed.
        EXPECT_EQ(clamp, 1);
    }
}
