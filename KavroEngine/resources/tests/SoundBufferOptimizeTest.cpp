// Merging sound buffers of equal data across a model tree.
#include "SoundBufferTestSupport.h"

namespace {

// Returns the buffer's SOURCE value, or 0x7fffffff when GetSource fails or gives no property, so a
// failed read matches none of the sources the tests expect.
int SourceOf(IKavroEngineSoundBuffer *buffer)
{
    IINTProperty *source = nullptr;
    int value = 0x7fffffff;
    if (SUCCEEDED(buffer->GetSource(&source)) && source)
        source->GetValue(&value);
    return value;
}

// ASSERT_EQ in a void helper only returns from this helper on failure, so the calling test goes on
// with the buffer's SOURCE unset.
void SetSource(IKavroEngineSoundBuffer *buffer, int value)
{
    IINTProperty *source = nullptr;
    ASSERT_EQ(buffer->GetSource(&source), S_OK);
    ASSERT_EQ(source->SetValue(value), S_OK);
}

// Releases the reference that AddChild handed out before returning the pointer, so callers hold no
// reference of their own to the child.
IModel *AddChildModel(IModel *parent)
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(parent->AddChild(TC_MODEL, &child), S_OK);
    child->Release();
    return static_cast<IModel *>(child);
}

int BufferCount(IModel *model)
{
    // -1 stays if GetSoundBufferCount does not write the count, so a failed call cannot pass as
    // any expected count.
    int count = -1;
    GetSoundBufferCount(model, &count);
    return count;
}

// Returns 2 for stage 0 and 0 for every other stage; with it OptimizeSoundBuffers still answers
// S_OK but merges nothing.
int WINAPI AbortAtStart(int stage, IKavroEngineObject *, int, void *)
{
    return stage == 0 ? 2 : 0;
}

} // namespace

class SoundOptimizeTest : public SoundTest
{
protected:
    IKavroEngineSoundBuffer *Buffer(IModel *model, const Bytes &wave)
    {
        IKavroEngineSoundBuffer *buffer = AddBuffer(model);
        buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
        return buffer;
    }
    IKavroEngineSoundBuffer *Referring(IModel *model, int source)
    {
        IKavroEngineSoundBuffer *buffer = AddBuffer(model);
        SetSource(buffer, source);
        return buffer;
    }

    // m_Wave1 and m_Wave2 have the same sample count but different rates (the second argument), so
    // their data differs; m_Wave3 differs from both in length.
    Bytes m_Wave1 = MakeWave(64), m_Wave2 = MakeWave(64, 11025), m_Wave3 = MakeWave(80);
};

TEST_F(SoundOptimizeTest, DuplicatesStayAndNameTheKeeper)
{
    IModel *root = NewModel();
    IModel *child = AddChildModel(root);
    IKavroEngineSoundBuffer *a = Buffer(root, m_Wave1);    // root 0: the keeper
    IKavroEngineSoundBuffer *b = Buffer(root, m_Wave2);    // root 1: no equal
    IKavroEngineSoundBuffer *c = Buffer(root, m_Wave1);    // root 2: equal to a
    IKavroEngineSoundBuffer *d = Referring(root, 0);       // root 3: already plays a
    IKavroEngineSoundBuffer *h = Referring(root, 2);       // root 4: plays c
    IKavroEngineSoundBuffer *e = Buffer(child, m_Wave1);   // child 0: equal to a
    IKavroEngineSoundBuffer *g = Referring(child, 0);      // child 1: plays e
    IKavroEngineSoundBuffer *f = Buffer(child, m_Wave3);   // child 2: no equal
    // As the comments on these lines show, in the child 0 and 1 name the child's own buffers,
    // while 1 << 16 names buffer 0 of the model one level up.
    IKavroEngineSoundBuffer *up = Referring(child, 1 << 16); // child 3: plays a from below

    int merged = -1;
    EXPECT_EQ(OptimizeSoundBuffers(root, nullptr, nullptr, &merged), S_OK);
    // Two merges: c now refers to a in the same model, and e refers to a from the child; h and g,
    // which played c and e, are redirected as well.
    EXPECT_EQ(merged, 2);
    // Merging only rewrites SOURCE values, so no buffer is removed from either model.
    EXPECT_EQ(BufferCount(root), 5) << "duplicates stay in their models";
    EXPECT_EQ(BufferCount(child), 4);

    const struct
    {
        IKavroEngineSoundBuffer *buffer;
        int source;
        const char *what;
    } cases[] = {
        {a, -1, "keeper"},          {b, -1, "different data"},    {c, 0, "duplicate, same model"},
        {d, 0, "referred already"}, {h, 0, "referred to c"},      {e, 1 << 16, "duplicate one level down"},
        {g, 1 << 16, "referred to e"}, {f, -1, "different data"}, {up, 1 << 16, "referred from below"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(SourceOf(k.buffer), k.source) << k.what;
        // Every buffer still plays the data it played before.
        const Bytes &want = k.buffer == b ? m_Wave2 : k.buffer == f ? m_Wave3 : m_Wave1;
        int size = 0;
        void *data = nullptr;
        ASSERT_EQ(k.buffer->GetDataSize(&size), S_OK) << k.what;
        ASSERT_EQ(k.buffer->GetDataPointer(&data), S_OK) << k.what;
        ASSERT_EQ(size, static_cast<int>(want.size())) << k.what;
        // Redirected buffers still hand out the same bytes through GetDataPointer, here read from
        // the buffer they now refer to.
        EXPECT_EQ(Bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size), want) << k.what;
    }

    // A second run finds nothing more to merge.
    EXPECT_EQ(OptimizeSoundBuffers(root, nullptr, nullptr, &merged), S_OK);
    // Every duplicate already refers to a, so a second pass counts no merge.
    EXPECT_EQ(merged, 0);
}

TEST_F(SoundOptimizeTest, SiblingDuplicatesGetAKeeperInTheCommonModel)
{
    IModel *root = NewModel();
    IModel *left = AddChildModel(root), *right = AddChildModel(root);
    IKavroEngineSoundBuffer *l = Buffer(left, m_Wave1), *r = Buffer(right, m_Wave1);
    int merged = -1;
    EXPECT_EQ(OptimizeSoundBuffers(root, nullptr, nullptr, &merged), S_OK);
    // Neither sibling is above the other, so the keeper is a new buffer added to the root, and
    // both copies refer up to it with 1 << 16.
    EXPECT_EQ(merged, 1) << "two copies became one: both siblings now play the new keeper's data";
    ASSERT_EQ(BufferCount(root), 1);
    IKavroEngineSoundBuffer *keeper = nullptr;
    ASSERT_EQ(GetSoundBuffer(root, 0, &keeper), S_OK);
    EXPECT_EQ(SourceOf(keeper), -1);
    EXPECT_EQ(SoundBuffersDataEquals(keeper, l), 1);
    keeper->Release();
    EXPECT_EQ(SourceOf(l), 1 << 16);
    EXPECT_EQ(SourceOf(r), 1 << 16);
    EXPECT_EQ(BufferCount(left), 1);
    EXPECT_EQ(BufferCount(right), 1);
}

TEST_F(SoundOptimizeTest, AbortAndNullRoot)
{
    IModel *root = NewModel();
    IKavroEngineSoundBuffer *a = Buffer(root, m_Wave1), *b = Buffer(root, m_Wave1);
    int merged = -1;
    // An abort at the first group leaves the tree as it was.
    EXPECT_EQ(OptimizeSoundBuffers(root, AbortAtStart, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 0);
    EXPECT_EQ(SourceOf(a), -1);
    EXPECT_EQ(SourceOf(b), -1);
    // A null root is refused with E_POINTER.
    EXPECT_EQ(OptimizeSoundBuffers(nullptr, nullptr, nullptr, &merged), E_POINTER);
    // A null count pointer is accepted; the merge still runs and b now refers to a at index 0.
    EXPECT_EQ(OptimizeSoundBuffers(root, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(SourceOf(b), 0);
}
