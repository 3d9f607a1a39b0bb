// The save file: its bytes, the round trip, damaged and foreign saves, and the list labels.
#include <App.h>
#include <Common.h>

#include "FakeWorld.h"

#include <MessageCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Fixture giving each test its own save path in the temp folder, a known preview and header, and a
// fake world with four objects, so writes and loads can be checked byte for byte.
class SaveFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeWorld();
        char dir[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        // GetTempFileNameA creates an empty file under a unique name; only the name is kept, with
        // the save extension added, and the placeholder is deleted right after.
        GetTempFileNameA(dir, "sav", 0, name);
        m_path = std::string(name) + ".save.X";
        DeleteFileA(name);
        // Three bytes per pixel of a square preview; filling it with i * 7, wrapping at 256, makes
        // a shifted or misplaced byte show up in a comparison.
        m_preview.resize(SAVE_PREVIEW_SIZE * SAVE_PREVIEW_SIZE * 3);
        for (size_t i = 0; i < m_preview.size(); ++i)
            m_preview[i] = static_cast<uint8_t>(i * 7);
        // Difficulty, level time, warp countdown and time factor, in that order; each differs from
        // what the tests set before a load, so an applied load is visible.
        m_header = {DIFFICULTY_HARD, 12.5, 30000, 0.5};
        g_FakeWorld.objects = {4, 8, 15, 16};
        // Easy here and Hard in the header, so a load that sets the difficulty shows.
        g_nDifficulty = DIFFICULTY_EASY;
    }
    void TearDown() override { DeleteFileA(m_path.c_str()); }

    // The uncompressed bytes of the file.
    std::vector<uint8_t> Bytes()
    {
        // An empty vector comes back when the file cannot be opened for decompression, and it
        // compares unequal to any written save.
        IStdStream *in = nullptr;
        std::vector<uint8_t> bytes;
        if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, m_path.c_str(), 0,
                                 reinterpret_cast<void **>(&in))))
            return bytes;
        LONG size = 0;
        in->GetSize(&size);
        bytes.resize(size);
        in->Read(bytes.data(), size, nullptr);
        in->Release();
        return bytes;
    }

    // Writes arbitrary bytes through the compression stream, so damaged content still arrives as a
    // well-formed compressed file and the loader's checks on the content are what get tested.
    void WriteBytes(const std::vector<uint8_t> &bytes)
    {
        IStdCompressionStream *out = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, m_path.c_str(), 3,
                                            reinterpret_cast<void **>(&out))));
        out->Write(bytes.data(), static_cast<LONG>(bytes.size()), nullptr);
        // Finish completes the compressed stream before Release lets it go.
        out->Finish();
        out->Release();
    }

    std::string m_path;
    std::vector<uint8_t> m_preview;
    SAVE_HEADER m_header;
};

} // namespace

TEST_F(SaveFile, LayoutAndRoundTrip)
{
    ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(m_path.c_str(), m_preview.data(), m_header));
    const std::vector<uint8_t> bytes = Bytes();
    // The preview block: width and height as 4 bytes each, then the pixels.
    const size_t preview = 8 + m_preview.size();
    // After the preview: difficulty (4), level time (8), warp countdown (4), time factor (8),
    // object count (4) and the four 4-byte objects.
    ASSERT_EQ(preview + 4 + 8 + 4 + 8 + 4 + 4 * 4, bytes.size());
    uint32_t u;
    memcpy(&u, &bytes[0], 4);
    EXPECT_EQ(512u, u);
    memcpy(&u, &bytes[4], 4);
    EXPECT_EQ(512u, u);
    EXPECT_EQ(0, memcmp(&bytes[8], m_preview.data(), m_preview.size()));
    memcpy(&u, &bytes[preview], 4);
    // The header's DIFFICULTY_HARD is stored as 3.
    EXPECT_EQ(3u, u);
    double d;
    memcpy(&d, &bytes[preview + 4], 8);
    EXPECT_EQ(12.5, d);

    // The preview alone.
    std::vector<uint8_t> read(m_preview.size());
    int size[2] = {0, 0};
    // Given a buffer and a size array, the load reads only the preview and its dimensions and
    // returns 1.
    ASSERT_EQ(1, LoadGame(m_path.c_str(), read.data(), size));
    EXPECT_EQ(512, size[0]);
    EXPECT_EQ(512, size[1]);
    EXPECT_EQ(m_preview, read);

    // The state.
    g_FakeWorld.objects = {0, 0, 0, 0};
    // With no buffers the load applies the state; the objects were cleared just before, so the
    // restored list can only come from the file.
    ASSERT_EQ(1, LoadGame(m_path.c_str(), nullptr, nullptr));
    EXPECT_EQ(DIFFICULTY_HARD, g_nDifficulty);
    EXPECT_EQ(30000u, g_FakeWorld.timeWarpLeft);
    EXPECT_EQ(0.5, g_FakeWorld.timeFactor);
    EXPECT_EQ((std::vector<int32_t>{4, 8, 15, 16}), g_FakeWorld.objects);
}

TEST_F(SaveFile, AFailedWriteKeepsThePreviousSave)
{
    ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(m_path.c_str(), m_preview.data(), m_header));
    const std::vector<uint8_t> before = Bytes();
    // A folder in the way of the temporary file makes the save fail; the old file stays whole.
    const std::string blocker = m_path + ".tmp";
    CreateDirectoryA(blocker.c_str(), nullptr);
    SAVE_HEADER other = m_header;
    other.difficulty = DIFFICULTY_EASY;
    const bool written = WriteSaveFile(m_path.c_str(), m_preview.data(), other) == SAVE_WRITTEN;
    RemoveDirectoryA(blocker.c_str());
    // The comparison runs only if the save did fail; a save that does not use that temporary name
    // succeeds and leaves nothing to compare.
    if (!written) {
        EXPECT_EQ(before, Bytes());
    }
    // The world's records cannot all be written: the save fails and the old file stays whole.
    const std::vector<uint8_t> current = Bytes();
    other.difficulty = DIFFICULTY_MEDIUM;
    // The fake world fails to hand over its records; the file is compared with how it stood before
    // this attempt, which may hold either earlier header.
    g_FakeWorld.objectsFail = true;
    EXPECT_EQ(SAVE_FAILED, WriteSaveFile(m_path.c_str(), m_preview.data(), other));
    g_FakeWorld.objectsFail = false;
    EXPECT_EQ(current, Bytes());
    // The world refuses its records (the player died before they were taken): so does the save.
    g_FakeWorld.hasPlayer = true;
    g_FakeWorld.health = 0;
    EXPECT_EQ(SAVE_PLAYER_DEAD, WriteSaveFile(m_path.c_str(), m_preview.data(), other));
    g_FakeWorld.health = 100;
    EXPECT_EQ(current, Bytes());
    // A save into a folder that does not exist fails and says so.
    EXPECT_EQ(SAVE_FAILED, WriteSaveFile((m_path + ".missing\\x.save.X").c_str(), m_preview.data(), other));
}

TEST_F(SaveFile, DamagedOrForeignSavesAreRefusedAndChangeNothing)
{
    MessageCapture capture;
    ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(m_path.c_str(), m_preview.data(), m_header));
    const std::vector<uint8_t> good = Bytes();
    // Offset of the difficulty, the first field after the preview block.
    const size_t state = 8 + m_preview.size();
    // Each case damages one copy of the good bytes: byte 0 turns the width 512 into 513, byte 5
    // turns the height into 256, 9 is no difficulty, 0x7F in the top byte of the little-endian
    // time factor makes it enormous, a count of 5 claims one object more than follows, and the
    // cuts end the file inside the preview, inside the level time and inside the last object.
    struct Case
    {
        const char *what;
        size_t offset;   // byte to change, or the length to cut to
        int value;       // -1: cut
    } cases[] = {
        {"preview width", 0, 0x01},
        {"preview height", 5, 0x01},
        {"difficulty", state, 9},
        {"time factor", state + 4 + 8 + 4 + 7, 0x7F},
        {"object count", state + 24, 5},
        {"cut in the preview", 1000, -1},
        {"cut in the header", state + 10, -1},
        {"cut in the objects", good.size() - 2, -1},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.value < 0)
            bytes.resize(c.offset);
        else
            bytes[c.offset] = static_cast<uint8_t>(c.value);
        WriteBytes(bytes);
        // Values unlike the good save's, so any field applied from a refused file would show.
        g_nDifficulty = DIFFICULTY_MEDIUM;
        g_FakeWorld.objects = {1, 2, 3, 4};
        g_FakeWorld.timeWarpLeft = 7;
        capture.Clear();
        EXPECT_EQ(0, LoadGame(m_path.c_str(), nullptr, nullptr)) << c.what;
        EXPECT_EQ(DIFFICULTY_MEDIUM, g_nDifficulty) << c.what;
        EXPECT_EQ(7u, g_FakeWorld.timeWarpLeft) << c.what;
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), g_FakeWorld.objects) << c.what;
        // Each refusal must also be reported to the player.
        EXPECT_NE(std::string::npos, capture.Text().find("was not loaded")) << c.what;
    }
}

TEST_F(SaveFile, FuzzedSavesNeverCrash)
{
    MessageCapture capture;
    ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(m_path.c_str(), m_preview.data(), m_header));
    const std::vector<uint8_t> good = Bytes();
    // A fixed seed makes the 60 rounds the same on every run.
    SeedRandom(2026);
    int loaded = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = good;
        const int changes = 1 + RandomDraw() % 8;
        for (int i = 0; i < changes; ++i) {
            // Most changes land in the header and objects, where they matter.
            const size_t span = bytes.size() - 8 - m_preview.size();
            // One change in four may hit any byte, preview included; the rest land after the
            // preview block.
            const size_t at = RandomDraw() % 4 == 0 ? Random32() % bytes.size()
                                                    : 8 + m_preview.size() + Random32() % span;
            bytes[at] = static_cast<uint8_t>(RandomDraw());
        }
        // One round in five is also cut to a random length shorter than the file, possibly zero.
        if (RandomDraw() % 5 == 0)
            bytes.resize(Random32() % bytes.size());
        WriteBytes(bytes);
        g_FakeWorld.objects = {4, 8, 15, 16};
        // LoadGame answers 1 or 0, so the sum counts the rounds that were accepted.
        loaded += LoadGame(m_path.c_str(), nullptr, nullptr);
        // Whatever was loaded passed every check.
        EXPECT_GE(g_nDifficulty, DIFFICULTY_EASY);
        EXPECT_LE(g_nDifficulty, DIFFICULTY_HARD);
    }
    // At least one damaged round must have been refused.
    EXPECT_LT(loaded, 60);
}

// Labels drop the extension and put the difficulty in brackets; in a timed save the dots of the
// time become colons and the underscore becomes the space before the date, and autosave and
// quicksave names get their own tag.
TEST(SaveLabels, NamesOfTheList)
{
    const struct
    {
        const char *path;
        const char *label;
    } cases[] = {
        {"C:\\G\\Saves\\L.(Easy).10.20.30_1.2.2010.save.X", "L (Easy) 10:20:30 1.2.2010"},
        {"C:\\G\\Saves\\01-Crossing River.(Hard).autosave.X", "01-Crossing River (Hard) (Autosave)"},
        {"C:\\G\\Saves\\A.(Medium).quicksave.X", "A (Medium) (Quicksave)"},
        // Names that do not fit the pattern show as they are.
        {"C:\\G\\Saves\\odd.save.X", "odd.save.X"},
        {"C:\\G\\Saves\\save.X", "save.X"},
        {"C:\\G\\Saves\\x.y.save.X", "x.y.save.X"},
    };
    for (const auto &c : cases) {
        char label[260];
        MakeSaveLabel(c.path, label, sizeof(label));
        EXPECT_STREQ(c.label, label) << c.path;
    }
}

// The header's numbers as play leaves them, and a table of those it cannot: each refused with
// the damaged message, nothing applied.
TEST_F(SaveFile, HeaderValuesPlayCannotReachAreRefused)
{
    MessageCapture capture;
    const double nan = std::nan(""), inf = HUGE_VAL;
    // The loading cases mark edges play reaches: a countdown stored as -10 (4294967286 unsigned)
    // once it has run out, a full 60000 on a warp's first tick, and time factors of 0.5 and 1;
    // each refused case lies just past one of them or is not finite.
    const struct
    {
        const char *what;
        double levelTime;
        uint32_t timeWarpLeft;
        double timeFactor;
        bool loads;
    } cases[] = {
        {"as saved", 12.5, 30000, 0.5, true},
        {"a warp just run out", 12.5, static_cast<uint32_t>(-10), 1.0, true},
        {"the first tick of a warp", 0, 60000, 1.0, true},
        {"level time NaN", nan, 0, 1.0, false},
        {"level time infinite", inf, 0, 1.0, false},
        {"level time below zero", -1, 0, 1.0, false},
        {"warp past its 60 s", 12.5, 60001, 1.0, false},
        {"warp countdown huge", 12.5, 0x7FFFFFFF, 1.0, false},
        {"time factor NaN", 12.5, 0, nan, false},
        {"time factor below a warp's", 12.5, 0, 0.25, false},
        {"time factor above 1", 12.5, 0, 1.5, false},
    };
    for (const auto &c : cases) {
        // Difficulty stays Hard; only the three time fields vary.
        const SAVE_HEADER header = {DIFFICULTY_HARD, c.levelTime, c.timeWarpLeft, c.timeFactor};
        ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(m_path.c_str(), m_preview.data(), header));
        g_nDifficulty = DIFFICULTY_MEDIUM;
        g_FakeWorld.timeWarpLeft = 7;
        capture.Clear();
        EXPECT_EQ(c.loads ? 1 : 0, LoadGame(m_path.c_str(), nullptr, nullptr)) << c.what;
        // A case that loads applies its values, so the unchanged-state checks only hold for
        // refusals.
        if (c.loads)
            continue;
        EXPECT_EQ(DIFFICULTY_MEDIUM, g_nDifficulty) << c.what;
        EXPECT_EQ(7u, g_FakeWorld.timeWarpLeft) << c.what;
        EXPECT_NE(std::string::npos, capture.Text().find("was not loaded")) << c.what;
    }
}

// Files too short or too broken to be opened as a save: loading one says why, once; reading its
// preview (the load panel) says nothing.
TEST_F(SaveFile, UnopenableSavesSayWhyOnceWhenLoaded)
{
    MessageCapture capture;
    ASSERT_EQ(SAVE_WRITTEN, WriteSaveFile(m_path.c_str(), m_preview.data(), m_header));
    std::string compressed;
    {
        // The raw compressed bytes, read without the decompression stream.
        std::ifstream in(m_path, std::ios::binary);
        compressed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Long enough for the two-byte damage and the one-byte prefix below.
    ASSERT_GT(compressed.size(), 16u);
    std::string brokenHeader = compressed;
    // Zeroing the first two bytes spoils the zlib header at the front of the compressed file.
    brokenHeader[0] = '\x00';
    brokenHeader[1] = '\x00';
    const struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"no bytes", ""},
        {"one byte", compressed.substr(0, 1)},
        {"a damaged zlib header", brokenHeader},
    };
    for (const auto &c : cases) {
        // Raw bytes, bypassing compression, so the file is broken at the compression layer itself.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << c.bytes;
        capture.Clear();
        std::vector<uint8_t> preview(m_preview.size());
        int size[2] = {0, 0};
        // A preview read, as the load panel does, fails without a message.
        EXPECT_EQ(0, LoadGame(m_path.c_str(), preview.data(), size)) << c.what;
        EXPECT_EQ("", capture.Text()) << c.what;
        EXPECT_EQ(0, LoadGame(m_path.c_str(), nullptr, nullptr)) << c.what;
        const std::string text = capture.Text();
        const size_t first = text.find("is damaged");
        EXPECT_NE(std::string::npos, first) << c.what;
        // A second search from just past the first finding proves the message appears only once.
        EXPECT_EQ(std::string::npos, text.find("is damaged", first + 1)) << c.what;
    }
}
