// The sound-buffer exports: creation, a model's list, the private data, and model files.
#include "SoundBufferTestSupport.h"

#include <algorithm>
#include <random>

TEST_F(SoundTest, CreateSoundBufferChecksItsArguments)
{
    // Any interface ID other than IID_IKavroEngineSoundBuffer must be refused; the model's ID
    // serves as a wrong but real GUID.
    const GUID wrong = IID_IModel;
    // A non-null marker, so each case can tell whether CreateSoundBuffer wrote to out or left it
    // alone.
    IKavroEngineSoundBuffer *sentinel = reinterpret_cast<IKavroEngineSoundBuffer *>(0x1);
    struct Case
    {
        const GUID *riid;
        bool withOut;
        HRESULT hr;
        bool outNull;    // whether out is written to NULL
    } cases[] = {
        {nullptr, true, E_POINTER, false},
        {&IID_IKavroEngineSoundBuffer, false, E_POINTER, false},
        {&wrong, true, E_NOINTERFACE, true},
    };
    // A null riid or a null out gives E_POINTER and leaves out as it was, while a wrong ID gives
    // E_NOINTERFACE and writes NULL to out.
    for (const Case &c : cases) {
        IKavroEngineSoundBuffer *out = sentinel;
        EXPECT_EQ(CreateSoundBuffer(m_pFactory, c.riid, c.withOut ? &out : nullptr), c.hr);
        EXPECT_EQ(out, c.outNull ? nullptr : sentinel);
    }
    // Failed calls must not leave a half-made buffer registered in the factory's sound-buffer
    // list.
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::SoundBuffers).GetCount(), 0u);

    IKavroEngineSoundBuffer *buffer = nullptr;
    ASSERT_EQ(CreateSoundBuffer(m_pFactory, &IID_IKavroEngineSoundBuffer, &buffer), S_OK);
    // The caller holds the only reference, so one Release must destroy the buffer.
    EXPECT_EQ(kavro::CoreOf(buffer)->GetReferenceCount(), 1);
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::SoundBuffers).GetCount(), 1u);
    IKavroEngineObject *byCode = nullptr;
    // Creating by type code goes through the same registration, so the list grows to two.
    ASSERT_EQ(CreateKavroEngineObject(m_pFactory, TC_SOUNDBUFFER, &byCode), S_OK);
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::SoundBuffers).GetCount(), 2u);
    byCode->Release();
    buffer->Release();
    // Each Release unregisters its buffer, so the list returns to zero.
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::SoundBuffers).GetCount(), 0u);
}

TEST_F(SoundTest, ListFunctionsRefuseWhatIsNotAModel)
{
    IScene *scene = nullptr;
    ASSERT_EQ(m_pFactory->CreateScene(&IID_IScene, &scene), S_OK);
    m_Owned.push_back(scene);
    IRenderObject *triangle = nullptr;
    ASSERT_EQ(m_pFactory->CreateRenderObject(&IID_ITriangle, nullptr, &triangle), S_OK);
    m_Owned.push_back(triangle);
    // Real objects of other kinds, passed through a cast as models, must be told apart from models
    // and refused with E_INVALIDARG rather than E_POINTER.
    for (IUnknown *object : {static_cast<IUnknown *>(scene), static_cast<IUnknown *>(triangle)}) {
        IModel *notModel = reinterpret_cast<IModel *>(object);
        IKavroEngineSoundBuffer *buffer = nullptr;
        int count = -1;
        EXPECT_EQ(GetSoundBuffer(notModel, 0, &buffer), E_INVALIDARG);
        EXPECT_EQ(AddSoundBuffer(notModel, &buffer), E_INVALIDARG);
        EXPECT_EQ(RemoveSoundBuffer(notModel, 0), E_INVALIDARG);
        EXPECT_EQ(GetSoundBufferCount(notModel, &count), E_INVALIDARG);
    }
    IModel *model = NewModel();
    int count = 0;
    // A null model is E_POINTER for all four functions, and so is a null count pointer on a real
    // model.
    EXPECT_EQ(GetSoundBuffer(nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(AddSoundBuffer(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(RemoveSoundBuffer(nullptr, 0), E_POINTER);
    EXPECT_EQ(GetSoundBufferCount(nullptr, &count), E_POINTER);
    EXPECT_EQ(GetSoundBufferCount(model, nullptr), E_POINTER);
    // On an empty model, index 0 is out of range for both removal and lookup.
    EXPECT_EQ(RemoveSoundBuffer(model, 0), E_INVALIDARG);
    IKavroEngineSoundBuffer *buffer = nullptr;
    EXPECT_EQ(GetSoundBuffer(model, 0, &buffer), E_INVALIDARG);
}

TEST_F(SoundTest, RemovingABufferMovesTheLaterOnesDown)
{
    IModel *model = NewModel();
    // A null out is allowed, and the buffer is still added; after the Release below, the model's
    // list holds the only reference.
    ASSERT_EQ(AddSoundBuffer(model, nullptr), S_OK);   // the list holds the only reference
    IKavroEngineSoundBuffer *first = nullptr;
    ASSERT_EQ(GetSoundBuffer(model, 0, &first), S_OK);
    // GetSoundBuffer hands out an extra reference: 1 from the list plus 1 for the caller.
    EXPECT_EQ(kavro::CoreOf(first)->GetReferenceCount(), 2);
    first->Release();
    IKavroEngineSoundBuffer *second = AddBuffer(model);
    IKavroEngineSoundBuffer *third = AddBuffer(model);
    IINTProperty *source = nullptr;
    third->GetSource(&source);
    // SOURCE 2 is third's own index (0 first, 1 second, 2 third); removal below makes that index
    // dangle.
    source->SetValue(2);      // itself, by index

    // The extra reference keeps first alive after the list drops its own, so its parent and count
    // can be checked.
    first->AddRef();
    ASSERT_EQ(RemoveSoundBuffer(model, 0), S_OK);
    IKavroEngineObject *parent = reinterpret_cast<IKavroEngineObject *>(0x1);
    first->GetParent(&parent);
    EXPECT_EQ(parent, nullptr);
    // After removal, only the reference taken here remains, and the parent link is cleared.
    EXPECT_EQ(kavro::CoreOf(first)->GetReferenceCount(), 1);
    first->Release();

    int count = 0;
    GetSoundBufferCount(model, &count);
    EXPECT_EQ(count, 2);
    IKavroEngineSoundBuffer *at = nullptr;
    // Indices close up: second moves from 1 to 0 and third from 2 to 1.
    GetSoundBuffer(model, 0, &at);
    EXPECT_EQ(at, second);
    at->Release();
    GetSoundBuffer(model, 1, &at);
    EXPECT_EQ(at, third);
    at->Release();
    // Nothing is renumbered: the SOURCE value 2 now names nothing.
    EXPECT_EQ(CKavroEngineSoundBuffer::Find(kavro::CoreOf(model), 2), nullptr);
    int size = 0;
    // With its SOURCE naming a missing index, third's data accessors fail with E_ABORT instead of
    // using its own samples.
    EXPECT_EQ(third->GetDataSize(&size), E_ABORT);
}

TEST_F(SoundTest, AddingABufferMarksTheModelsAbove)
{
    IModel *top = NewModel();
    IRenderObject *middle = nullptr, *bottom = nullptr;
    // Builds a chain of three models (top, middle, bottom) so the flag can be checked at two
    // levels above the buffer.
    ASSERT_EQ(top->AddChild(TC_MODEL, &middle), S_OK);
    ASSERT_EQ(static_cast<IModel *>(middle)->AddChild(TC_MODEL, &bottom), S_OK);
    ASSERT_EQ(AddSoundBuffer(static_cast<IModel *>(bottom), nullptr), S_OK);
    // Every ancestor of a model with buffers gets SoundSubtree 1, both the direct parent and the
    // grandparent.
    EXPECT_EQ(ModelOfInterface(top)->SoundSubtree(), 1);
    EXPECT_EQ(ModelOfInterface(middle)->SoundSubtree(), 1);
    EXPECT_EQ(ModelOfInterface(bottom)->SoundSubtree(), 0) << "a model always plays its own buffers";
    middle->Release();
    bottom->Release();
}

// The private data: distinct keys kept in ascending unsigned order, values replaced in place.
TEST_F(SoundTest, PrivateDataKeepsKeysSortedAndValuesByKey)
{
    IKavroEngineSoundBuffer *buffer = AddBuffer(NewModel());
    DWORD value = 0xABCD;
    // A missing key is E_FAIL and leaves the out value untouched, so 0xABCD survives.
    EXPECT_EQ(GetSoundBufferPrivateData(buffer, 5, &value), E_FAIL);
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_EQ(GetSoundBufferPrivateData(nullptr, 5, &value), E_POINTER);
    EXPECT_EQ(GetSoundBufferPrivateData(buffer, 5, nullptr), E_POINTER);
    EXPECT_EQ(SetSoundBufferPrivateData(nullptr, 5, 1), E_POINTER);

    // Keys are inserted out of order; 0x80000000 checks that the order is unsigned, so it sorts
    // last instead of first.
    for (DWORD key : {5u, 1u, 0x80000000u, 3u})
        ASSERT_EQ(SetSoundBufferPrivateData(buffer, key, key + 100), S_OK);
    CKavroEngineSoundBuffer *own = CKavroEngineSoundBuffer::Of(kavro::CoreOf(buffer));
    std::vector<DWORD> keys;
    for (uint32_t i = 0; i < own->PrivateDataCount(); ++i)
        keys.push_back(own->PrivateKeyAt(i));
    EXPECT_EQ(keys, (std::vector<DWORD>{1, 3, 5, 0x80000000u}));
    // Setting an existing key replaces its value in place, so the count stays at 4.
    SetSoundBufferPrivateData(buffer, 3, 0);
    EXPECT_EQ(own->PrivateDataCount(), 4u);
    EXPECT_EQ(GetSoundBufferPrivateData(buffer, 3, &value), S_OK) << "a stored 0 is a value";
    EXPECT_EQ(value, 0u);
    // Keys 4 and 0xFFFFFFFF fall between and above the stored keys, and must not match a
    // neighbour.
    EXPECT_EQ(GetSoundBufferPrivateData(buffer, 4, &value), E_FAIL);
    EXPECT_EQ(GetSoundBufferPrivateData(buffer, 0xFFFFFFFFu, &value), E_FAIL);

    // Many keys in random order, checked against a plain map: every key answers its last value.
    IKavroEngineSoundBuffer *many = AddBuffer(NewModel());
    std::mt19937 random(7);
    std::map<DWORD, DWORD> expected;
    for (int i = 0; i < 600; ++i) {
        // Multiplying by 0x01000001 puts the same small number in both the low and high bytes,
        // e.g. 2 gives 0x02000002. The 300 possible keys over 600 writes force many overwrites.
        DWORD key = random() % 300 * 0x01000001u;
        DWORD v = random();
        expected[key] = v;
        SetSoundBufferPrivateData(many, key, v);
    }
    CKavroEngineSoundBuffer *manyOwn = CKavroEngineSoundBuffer::Of(kavro::CoreOf(many));
    // Duplicates collapse, so the count must equal the number of distinct keys in the map.
    ASSERT_EQ(manyOwn->PrivateDataCount(), expected.size());
    uint32_t i = 0;
    for (const auto &[key, v] : expected) {
        EXPECT_EQ(manyOwn->PrivateKeyAt(i++), key);
        DWORD found = 0;
        EXPECT_EQ(GetSoundBufferPrivateData(many, key, &found), S_OK);
        EXPECT_EQ(found, v);
        // key + 1 probes the gap next to each stored key.
        EXPECT_EQ(GetSoundBufferPrivateData(many, key + 1, &found), E_FAIL);
    }
}

// Sound buffers travel inside a model file with their samples, properties and flags.
TEST_F(SoundTest, BuffersRoundTripThroughAModelFile)
{
    IModel *model = NewModel();
    IRenderObject *childObject = nullptr;
    ASSERT_EQ(model->AddChild(TC_MODEL, &childObject), S_OK);
    // Releasing the caller's reference leaves the child alive through its parent model.
    childObject->Release();
    IKavroEngineSoundBuffer *withData = AddBuffer(model);
    IKavroEngineSoundBuffer *forwarding = AddBuffer(static_cast<IModel *>(childObject));
    Bytes wave = MakeWave(1234, 22050, 2, 16);
    withData->SetData(wave.data(), static_cast<UINT>(wave.size()));
    IDOUBLEProperty *gain = nullptr;
    withData->GetGain(&gain);
    gain->SetValue(0.25);
    IINTProperty *source = nullptr;
    forwarding->GetSource(&source);
    // 1 << 16 names index 0 one model up, so forwarding points at withData in the parent.
    source->SetValue(1 << 16);
    forwarding->SetClampTime(0);
    // The expected streams are taken before saving, so the loaded buffers must write byte-for-byte
    // the same.
    const Bytes expected[2] = {Write(withData), Write(forwarding)};

    char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // The file is created in the system temp folder and deleted right after loading.
    GetTempFileNameA(folder, "snd", 0, path);
    ASSERT_EQ(SaveModelToFileA(model, path), S_OK);
    IModel *loaded = NewModel();
    ASSERT_EQ(LoadModelFromFileA(loaded, path, m_pWarnings), S_OK);
    DeleteFileA(path);
    EXPECT_TRUE(Warnings().empty());

    IKavroEngineSoundBuffer *back[2] = {};
    ASSERT_EQ(GetSoundBuffer(loaded, 0, &back[0]), S_OK);
    IRenderObject *loadedChild = nullptr;
    ASSERT_EQ(loaded->GetChild(0, &loadedChild), S_OK);
    // The second buffer is found in the loaded child at index 0, as it was placed in the original
    // tree.
    ASSERT_EQ(GetSoundBuffer(static_cast<IModel *>(loadedChild), 0, &back[1]), S_OK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Write(back[i]), expected[i]) << i;
        back[i]->Release();
    }
    // The loader adds buffers as AddSoundBuffer does: the flags of the loaded tree are those of
    // the tree built by hand.
    EXPECT_EQ(ModelOfInterface(loaded)->SoundSubtree(), 1) << "the loader marks the subtree";
    EXPECT_EQ(ModelOfInterface(loadedChild)->SoundSubtree(), ModelOfInterface(childObject)->SoundSubtree());
    EXPECT_EQ(ModelOfInterface(loadedChild)->SoundSubtree(), 0) << "a model always plays its own buffers";
    loadedChild->Release();
}

TEST_F(SoundTest, DataEqualityComparesTheWaveBytes)
{
    IModel *model = NewModel();
    // other differs only in sample rate, so its header bytes differ from wave's while its length
    // matches.
    Bytes wave = MakeWave(100), other = MakeWave(100, 11025);
    IKavroEngineSoundBuffer *a = AddBuffer(model), *b = AddBuffer(model), *c = AddBuffer(model),
                            *emptyA = AddBuffer(model), *emptyB = AddBuffer(model), *shorter = AddBuffer(model);
    a->SetData(wave.data(), static_cast<UINT>(wave.size()));
    b->SetData(wave.data(), static_cast<UINT>(wave.size()));
    c->SetData(other.data(), static_cast<UINT>(other.size()));
    // shorter holds the same bytes minus the last one, so only the length differs.
    shorter->SetData(wave.data(), static_cast<UINT>(wave.size() - 1));
    const struct
    {
        IKavroEngineSoundBuffer *x, *y;
        int equal;
    } cases[] = {{a, b, 1}, {a, a, 1}, {a, c, 0}, {a, shorter, 0}, {emptyA, emptyB, 0},
                 {a, nullptr, 0}, {nullptr, a, 0}};
    for (const auto &k : cases)
        EXPECT_EQ(SoundBuffersDataEquals(k.x, k.y), k.equal);
}

TEST_F(SoundTest, ValidSoundBufferResolvesPackedIndices)
{
    IModel *top = NewModel();
    IRenderObject *childObject = nullptr;
    ASSERT_EQ(top->AddChild(TC_MODEL, &childObject), S_OK);
    childObject->Release();
    IKavroEngineSoundBuffer *upper = AddBuffer(top);
    IKavroEngineSoundBuffer *lower = AddBuffer(static_cast<IModel *>(childObject));
    const struct
    {
        int index;
        IKavroEngineSoundBuffer *expected;
    } cases[] = {{0, lower}, {1 << 16, upper}, {1, nullptr}, {-1, nullptr}, {2 << 16, nullptr}};
    for (const auto &c : cases) {
        // A non-null marker, so the test can confirm that failures write NULL.
        IKavroEngineSoundBuffer *out = reinterpret_cast<IKavroEngineSoundBuffer *>(0x1);
        EXPECT_EQ(GetValidSoundBuffer(childObject, c.index, &out), c.expected ? S_OK : E_FAIL) << c.index;
        EXPECT_EQ(out, c.expected);
        if (out)
            out->Release();
    }
    IKavroEngineSoundBuffer *out = nullptr;
    EXPECT_EQ(GetValidSoundBuffer(nullptr, 0, &out), E_POINTER);
    EXPECT_EQ(GetValidSoundBuffer(top, 0, nullptr), E_POINTER);
}
