// Damaged files, made by mutating files the engine writes: every object stream, model file and
// scene file, plain or compressed, must load to warnings or an error code. A crash, an
// out-of-memory exit or a message box ends or fails the run; a case that runs far too long is
// reported as a hang.
//
// The mutations are deterministic: truncation at every byte of small files (at a stride for
// larger ones), single bit flips, interesting 32-bit values in the int64 words where lengths
// and counts live, and runs of bytes spliced over others. GRIMVALE_FUZZ_ROUNDS (default 1)
// multiplies the number of random mutations for a longer run; GRIMVALE_FUZZ_SEED changes them.
// One round is about 15 s of the suite's time on an idle machine.
#include "SceneTestSupport.h"

#include "ZStreamBytes.h"

#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSound.h>

#include <psapi.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

uint64_t EnvironmentNumber(const char *name, uint64_t fallback)
{
    const char *text = getenv(name);
    return text && *text ? strtoull(text, nullptr, 10) : fallback;
}

// xorshift64*: the same cases on every machine.
class Random
{
public:
    explicit Random(uint64_t seed) : m_State(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next()
    {
        m_State ^= m_State >> 12;
        m_State ^= m_State << 25;
        m_State ^= m_State >> 27;
        return m_State * 0x2545F4914F6CDD1Dull;
    }
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

private:
    uint64_t m_State;
};

using Bytes = std::vector<uint8_t>;

// The mutated versions of one file; share scales the number of cases for corpora of many files.
std::vector<Bytes> Mutations(const Bytes &seed, uint64_t randomSeed, size_t rounds, double share = 1.0)
{
    std::vector<Bytes> cases;
    // Truncation at every byte up to 2 KB, then at a stride that keeps about 400 cuts.
    const size_t cuts = static_cast<size_t>(400 * share) + 1;
    const size_t stride = share >= 1.0 && seed.size() <= 2048 ? 1 : seed.size() / cuts + 1;
    auto count = [&](double perRound) { return static_cast<size_t>(perRound * static_cast<double>(rounds) * share); };
    for (size_t cut = 0; cut < seed.size(); cut += stride)
        cases.emplace_back(seed.begin(), seed.begin() + static_cast<ptrdiff_t>(cut));

    Random random(randomSeed);
    const uint32_t interesting[] = {0,          1,          2,          7,          8,          0x7F,
                                    0x80,       0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,
                                    0x10000,    0x100000,   0x7FFFFFF0, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0,
                                    0xFFFFFFFE, 0xFFFFFFFF};
    const size_t words = seed.size() / 8;
    for (size_t i = 0; i < count(150) && !seed.empty(); ++i) {
        Bytes flipped = seed;
        flipped[random.Below(seed.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
        cases.push_back(std::move(flipped));
    }
    for (size_t i = 0; i < count(250) && words; ++i) {
        // The files are sequences of int64 words: a value in a word's low half, sometimes
        // sign-extended into the high half.
        Bytes changed = seed;
        const size_t at = 8 * random.Below(words);
        const uint32_t value = interesting[random.Below(sizeof(interesting) / sizeof(interesting[0]))];
        memcpy(&changed[at], &value, 4);
        if (random.Below(2)) {
            const uint32_t high = (value & 0x80000000u) ? 0xFFFFFFFFu : 0;
            memcpy(&changed[at + 4], &high, 4);
        }
        cases.push_back(std::move(changed));
    }
    for (size_t i = 0; i < count(100) && seed.size() > 16; ++i) {
        // A run copied over another place, or inserted there.
        Bytes spliced = seed;
        const size_t length = 1 + random.Below(64);
        const size_t from = random.Below(seed.size() - 1);
        const size_t to = random.Below(seed.size() - 1);
        const size_t n = std::min(length, seed.size() - from);
        if (random.Below(2))
            spliced.insert(spliced.begin() + static_cast<ptrdiff_t>(to), seed.begin() + static_cast<ptrdiff_t>(from),
                           seed.begin() + static_cast<ptrdiff_t>(from + n));
        else
            for (size_t k = 0; k < n && to + k < spliced.size(); ++k)
                spliced[to + k] = seed[from + k];
        cases.push_back(std::move(spliced));
    }
    return cases;
}

// The zlib forms of the cases: the compressed seed mutated, and each plain case compressed.
std::vector<Bytes> CompressedMutations(const Bytes &seed, uint64_t randomSeed, size_t rounds)
{
    std::vector<Bytes> cases = Mutations(CompressedBytes(seed), randomSeed, rounds);
    Random random(randomSeed + 1);
    const std::vector<Bytes> plain = Mutations(seed, randomSeed + 2, rounds);
    for (size_t i = 0; i < 100 * rounds; ++i)
        cases.push_back(CompressedBytes(plain[random.Below(plain.size())]));
    return cases;
}

class FuzzTest : public SceneTest
{
protected:
    // The stream a case is read from: memory, or decompressing (NULL when the library refuses
    // the data, which is the error a caller sees).
    static IStdStream *CaseStream(const Bytes &bytes, bool compressed, LONG &size)
    {
        size = static_cast<LONG>(bytes.size());
        if (!compressed)
            return StreamOf(bytes);
        IStdStream *stream = DecompressingStreamOf(bytes);
        if (stream && FAILED(stream->GetSize(&size)) && size <= 0)
            size = 0x100000;    // what a caller that cannot learn the size would announce
        return stream;
    }

    // Runs every case through load; checks what a case may never do.
    void RunCases(const char *what, const std::vector<Bytes> &cases, bool compressed,
                  const std::function<void(IStdStream *, LONG, size_t)> &load)
    {
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        for (size_t i = 0; i < cases.size(); ++i) {
            const auto caseStarted = Clock::now();
            LONG size = 0;
            IStdStream *stream = CaseStream(cases[i], compressed, size);
            if (stream) {
                load(stream, size, i);
                stream->Release();
            }
            ClearWarnings();
            const double seconds = std::chrono::duration<double>(Clock::now() - caseStarted).count();
            ASSERT_LT(seconds, 20.0) << what << " case " << i << " hangs";
            ASSERT_EQ(m_Messages.Text(), "") << what << " case " << i << " showed a message box";
            for (int list = 0; list < kavro::kObjectListCount; ++list)
                ASSERT_EQ(m_pOwnFactory->List(static_cast<kavro::ObjectList>(list)).GetCount(), 0u)
                    << what << " case " << i << " left objects behind";
        }
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof(memory);
        GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
        // A 32-bit process has 2 GB; the corpus is kilobytes.
        EXPECT_LT(memory.PeakPagefileUsage, 512u << 20) << what;
        printf("%s: %zu cases, %.1f s\n", what, cases.size(),
               std::chrono::duration<double>(Clock::now() - started).count());
    }

    // Loads a model from the stream, then saves what was loaded.
    void LoadAndSaveModel(IStdStream *stream, LONG size)
    {
        IModel *model = NewModel();
        model->LoadModel(stream, size, m_pWarnings);
        IStdStream *out = NewMemoryStream();
        model->SaveModel(out, NULL);
        out->Release();
        model->Release();
    }

    void LoadAndSaveScene(IStdStream *stream, LONG size)
    {
        IScene *scene = NewScene();
        scene->LoadScene(stream, size, m_pWarnings);
        IStdStream *out = NewMemoryStream();
        scene->SaveScene(out, NULL);
        out->Release();
        scene->Release();
    }

    // A model with the sample tree and one object of every kind the engine makes.
    void FillEveryKind(IModel *root)
    {
        FillSampleModel(root);
        const TYPECODE children[] = {TC_VERTEX, TC_LINE, TC_POLYLINE, TC_QUAD, TC_POLYGON, TC_CIRCLE, TC_BOX,
                                     TC_HEXAHEDRON, TC_CYLINDRICSOLID_CYLINDER, TC_CYLINDRICSOLID_CONE,
                                     TC_CYLINDRICSOLID_FREE, TC_SPHERE, TC_TORUS, TC_SPIRAL, TC_GRID,
                                     TC_PIPELINE, TC_LATHE, TC_MESH};
        for (TYPECODE code : children) {
            IRenderObject *child = nullptr;
            if (SUCCEEDED(root->AddChild(code, &child)) && child)
                child->Release();
        }
        for (TYPECODE code : {TC_LIGHTMAP, TC_LIGHTCONE, TC_GRASS, TC_LIQUID}) {
            IRenderObject *object = nullptr;
            if (SUCCEEDED(AddAdvancedObject(root, code, &object)) && object)
                object->Release();
        }
        uint8_t pixels[2 * 2 * 4];
        for (size_t i = 0; i < sizeof(pixels); ++i)
            pixels[i] = static_cast<uint8_t>(i * 37);
        IKavroEngineTexture *texture = nullptr;
        if (SUCCEEDED(root->AddTexture(TC_TEXTURE_RGBA32, 2, 2, pixels, TEXTURESOURCE_RAW, &texture)) && texture)
            texture->Release();
        IKavroEngineShader *shader = nullptr;
        if (SUCCEEDED(AddShader(root, TC_VERTEXSHADER, &shader)) && shader) {
            shader->SetProgramCode(SHADERCODE_PROGRAM, "float4 main() : POSITION { return 0; }", FALSE);
            shader->Release();
        }
        IKavroEngineSoundBuffer *sound = nullptr;
        if (SUCCEEDED(AddSoundBuffer(root, &sound)) && sound) {
            Bytes wave(44 + 16, 0);
            memcpy(wave.data(), "RIFF", 4);
            const uint32_t byteRate = 8000, length = 16;
            memcpy(&wave[28], &byteRate, 4);
            memcpy(&wave[40], &length, 4);
            sound->SetData(wave.data(), static_cast<UINT>(wave.size()));
            sound->Release();
        }
    }

    uint64_t Seed() const { return EnvironmentNumber("GRIMVALE_FUZZ_SEED", 20261214); }
    size_t Rounds() const { return static_cast<size_t>(EnvironmentNumber("GRIMVALE_FUZZ_ROUNDS", 1)) * 4; }
};

// Each object of the model, read back into a new object of its class.
TEST_F(FuzzTest, ObjectStreams)
{
    IModel *root = NewModel();
    FillEveryKind(root);
    std::vector<Bytes> cases;
    std::vector<TYPECODE> codes;
    int children = 0;
    root->GetChildCount(&children);
    for (int i = 0; i < children; ++i) {
        IRenderObject *child = nullptr;
        root->GetChild(static_cast<UINT>(i), &child);
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        if (code != TC_MODEL) {
            IStdStream *stream = NewMemoryStream();
            child->WriteToStream(stream, NULL);
            // A smaller share of the mutations for each of the many classes.
            for (Bytes &mutated : Mutations(BytesOf(stream), Seed() + static_cast<uint64_t>(i), Rounds(), 0.1)) {
                cases.push_back(std::move(mutated));
                codes.push_back(code);
            }
            stream->Release();
        }
        child->Release();
    }
    root->Release();

    // Every 16th case also goes through the decompressing stream.
    std::vector<Bytes> packed;
    for (size_t i = 0; i < cases.size(); i += 16)
        packed.push_back(CompressedBytes(cases[i]));
    for (bool compressed : {false, true})
        RunCases(compressed ? "compressed object streams" : "object streams", compressed ? packed : cases,
                 compressed, [&](IStdStream *stream, LONG size, size_t i) {
                     IKavroEngineObject *object = nullptr;
                     if (FAILED(CreateKavroEngineObject(m_pFactory, codes[compressed ? 16 * i : i], &object)) ||
                         !object)
                         return;
                     object->ReadFromStream(stream, size, m_pWarnings);
                     IStdStream *out = NewMemoryStream();
                     object->WriteToStream(out, NULL);
                     out->Release();
                     object->Release();
                 });
}

TEST_F(FuzzTest, ModelFiles)
{
    IModel *root = NewModel();
    FillEveryKind(root);
    const Bytes file = SaveModelBytes(root);
    root->Release();
    RunCases("model files", Mutations(file, Seed(), Rounds()), false,
             [&](IStdStream *stream, LONG size, size_t) { LoadAndSaveModel(stream, size); });
}

TEST_F(FuzzTest, SmallModelFiles)
{
    // The sample tree alone: small enough to be cut at every byte.
    IModel *root = NewModel();
    FillSampleModel(root);
    const Bytes file = SaveModelBytes(root);
    root->Release();
    RunCases("small model files", Mutations(file, Seed() + 1, Rounds()), false,
             [&](IStdStream *stream, LONG size, size_t) { LoadAndSaveModel(stream, size); });
}

TEST_F(FuzzTest, CompressedModelFiles)
{
    IModel *root = NewModel();
    FillEveryKind(root);
    const Bytes file = SaveModelBytes(root);
    root->Release();
    RunCases("compressed model files", CompressedMutations(file, Seed() + 2, Rounds()), true,
             [&](IStdStream *stream, LONG size, size_t) { LoadAndSaveModel(stream, size); });
}

TEST_F(FuzzTest, SceneFiles)
{
    IScene *scene = NewScene();
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    FillSampleModel(root);
    root->Release();
    ICamera *camera = nullptr;
    if (SUCCEEDED(scene->AddCamera(&camera)) && camera)
        camera->Release();
    const Bytes file = SaveSceneBytes(scene);
    scene->Release();
    RunCases("scene files", Mutations(file, Seed() + 3, Rounds()), false,
             [&](IStdStream *stream, LONG size, size_t) { LoadAndSaveScene(stream, size); });
    RunCases("compressed scene files", CompressedMutations(file, Seed() + 4, Rounds()), true,
             [&](IStdStream *stream, LONG size, size_t) { LoadAndSaveScene(stream, size); });
}

} // namespace
