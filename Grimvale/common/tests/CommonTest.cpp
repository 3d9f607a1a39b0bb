/*
 * Tests the common helpers with table-driven cases: bounded text copying, appending and inserting,
 * number and path formatting, file checks, resource loading, random ranges, texture sizes, BMP
 * building and vector maths. Each row gives inputs and the expected text or value, and its label
 * is streamed into the failure message. The file checks rely on FileFixture creating two temporary
 * files with set write times before each test and deleting them afterwards.
 */
#include "Common.h"

#include <MessageCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// One row of a copy or append case; what labels the failure.
struct TextCase
{
    const char *what;
    const char *start;   // initial contents of a 16-byte buffer
    size_t size;         // size passed to the routine
    const char *arg;
    const char *expected;
};

TEST(BoundedText, CopyAppendNeverWritePastSize)
{
    const TextCase copies[] = {
        {"fits", "", 8, "abc", "abc"},
        {"truncates", "", 3, "abcdef", "ab"},
        {"size one gives empty", "", 1, "abc", ""},
    };
    for (const TextCase &c : copies) {
        char buffer[16];
        // The '#' fill marks every byte the routine does not write.
        memset(buffer, '#', sizeof(buffer));
        strcpy(buffer, c.start);
        StringCopy(buffer, c.size, c.arg);
        EXPECT_STREQ(c.expected, buffer) << c.what;
        // The byte at index size must still be '#'. For example, size 3 with "abcdef" writes "ab"
        // and its terminator into bytes 0 to 2, leaving byte 3 alone.
        EXPECT_EQ('#', buffer[c.size]) << c.what;
    }
    // The size bounds the whole buffer, not the added text. "xy" with size 4 has room for one more
    // character and the terminator, so only 'a' fits, while "xyz" already fills 4 bytes.
    const TextCase appends[] = {
        {"fits", "xy", 8, "abc", "xyabc"},
        {"cut to size", "xy", 4, "abc", "xya"},
        {"full buffer unchanged", "xyz", 4, "abc", "xyz"},
        {"empty source", "xy", 8, "", "xy"},
    };
    for (const TextCase &c : appends) {
        char buffer[16];
        memset(buffer, '#', sizeof(buffer));
        strcpy(buffer, c.start);
        StringAppend(buffer, c.size, c.arg);
        EXPECT_STREQ(c.expected, buffer) << c.what;
    }
    // A destination without a terminator inside its size is left alone.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    StringAppend(unterminated, 4, "x");
    EXPECT_EQ(0, memcmp(unterminated, "abcd", 4));
}

TEST(BoundedText, InsertLowerEqual)
{
    // The result must fit within size or nothing changes: "abc" with "12" needs 6 bytes, so size 6
    // takes it and size 5 leaves "abc".
    struct InsertCase
    {
        const char *start;
        size_t size, index;
        const char *text, *expected;
    } inserts[] = {
        {"abc", 6, 1, "12", "a12bc"},
        {"abc", 5, 1, "12", "abc"},
        {"abc", 8, 3, "de", "abcde"},
        {"abc", 8, 0, "", "abc"},
        {"abc", 8, 9, "x", "abc"},   // index past the end changes nothing
    };
    for (const InsertCase &c : inserts) {
        char buffer[16] = {};
        strcpy(buffer, c.start);
        StringInsert(buffer, c.size, c.index, c.text);
        EXPECT_STREQ(c.expected, buffer) << c.start << " + " << c.text << " at " << c.index;
    }
    char mixed[] = "AbC-Z\xC4q";
    // Only the first four characters are lowered, so 'Z' and everything after it stay as they are.
    StringToLower(mixed, 4);
    EXPECT_STREQ("abc-Z\xC4q", mixed);
    EXPECT_TRUE(StringEqual("Abc", "Abc"));
    // StringEqual is case-sensitive.
    EXPECT_FALSE(StringEqual("Abc", "abc"));
}

TEST(BoundedText, NumbersAndFormatting)
{
    char buffer[32];
    struct
    {
        int32_t value;
        int radix;
        const char *expected;
    } ints[] = {{0, 10, "0"}, {-42, 10, "-42"}, {255, 16, "ff"}, {5, 2, "101"}, {-2147483647 - 1, 10, "-2147483648"}, {35, 36, "z"}};
    for (auto &c : ints)
        EXPECT_STREQ(c.expected, IntToText(c.value, buffer, sizeof(buffer), c.radix)) << c.value;
    // Three bytes hold two characters and the terminator, so -42 is cut to "-4".
    EXPECT_STREQ("-4", IntToText(-42, buffer, 3, 10));
    EXPECT_STREQ("1.5", DoubleToText(1.5, 6, buffer, sizeof(buffer)));
    // The C runtime writes three exponent digits.
    EXPECT_STREQ("1.23457e+010", DoubleToText(12345678901.0, 6, buffer, sizeof(buffer)));
    EXPECT_STREQ("a=7 b", FormatString(buffer, sizeof(buffer), "a=%d %s", 7, "b"));
    // Text that does not fit gives the empty string, not a truncated one.
    EXPECT_STREQ("", FormatString(buffer, 4, "%s", "too long"));
}

TEST(Paths, ExtensionAndComponents)
{
    // The extension is everything after the last dot, even past a separator, so "a.b\\c" gives
    // "b\\c". A name that starts with its only dot, or has no dot at all, leaves dst untouched,
    // which the "(unchanged)" prefill shows.
    struct
    {
        const char *path, *expected;
    } extensions[] = {{"a.b\\c", "b\\c"}, {".ini", "(unchanged)"}, {"readme", "(unchanged)"}, {"x.tar.gz", "gz"}};
    for (auto &c : extensions) {
        char dst[32] = "(unchanged)";
        EXPECT_STREQ(c.expected, GetFileExtension(dst, sizeof(dst), c.path)) << c.path;
    }
    // A trailing separator is skipped before the last component is cut. The separator in front of
    // it is kept, and a colon counts as one, so "C:file" gives "C:". A drive root loses its
    // backslash, and a path of two separators stays as it is.
    struct
    {
        const char *path, *expected;
    } removals[] = {{"dir\\sub\\", "dir\\"}, {"C:\\", "C:"}, {"file", "file"}, {"a/b", "a/"}, {"C:file", "C:"}, {"\\\\", "\\\\"}};
    for (auto &c : removals) {
        char path[32];
        strcpy(path, c.path);
        EXPECT_STREQ(c.expected, RemoveLastPathComponent(path)) << c.path;
    }
    // A trailing separator is ignored, and a path that is only a separator gives the empty string.
    struct
    {
        const char *path, *expected;
    } lasts[] = {{"C:\\games\\level\\", "level"}, {"file.txt", "file.txt"}, {"", ""}, {"a/b/c", "c"}, {"\\", ""}};
    for (auto &c : lasts) {
        char dst[32] = "junk";
        EXPECT_STREQ(c.expected, GetLastPathComponent(dst, sizeof(dst), c.path)) << c.path;
    }
    char small[4];
    // Four bytes hold three characters, so "level" is cut to "lev".
    EXPECT_STREQ("lev", GetLastPathComponent(small, sizeof(small), "C:\\level\\"));
}

// Before each test, creates two one-byte temporary files whose write times differ only in the low
// word, so m_older is older; TearDown deletes both.
class FileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        m_older = std::string(dir) + "gv_common_older.tmp";
        m_newer = std::string(dir) + "gv_common_newer.tmp";
        Write(m_older);
        Write(m_newer);
        SetTime(m_older, 100);
        SetTime(m_newer, 200);
    }
    void TearDown() override
    {
        DeleteFileA(m_older.c_str());
        DeleteFileA(m_newer.c_str());
    }
    static void Write(const std::string &path)
    {
        FILE *f = fopen(path.c_str(), "wb");
        fputs("x", f);
        fclose(f);
    }
    static void SetTime(const std::string &path, DWORD low)
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        // Both files share the high word, so low 100 against 200 decides which one is newer.
        FILETIME ft = {low, 0x01D00000};
        SetFileTime(h, NULL, NULL, &ft);
        CloseHandle(h);
    }
    std::string m_older, m_newer;
};

TEST_F(FileFixture, ExistsAndNewer)
{
    // A sentinel value: the last check shows that FileExists leaves the thread's last error
    // unchanged for found, missing and directory paths alike.
    SetLastError(12345);
    EXPECT_TRUE(FileExists(m_older.c_str()));
    EXPECT_FALSE(FileExists((m_older + ".missing").c_str()));
    EXPECT_FALSE(FileExists("Z:\\no\\such\\folder\\file"));
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // A directory counts as existing.
    EXPECT_TRUE(FileExists(dir));
    EXPECT_EQ(12345u, GetLastError());

    EXPECT_EQ(1, IsFileNewer(m_newer.c_str(), m_older.c_str()));
    EXPECT_EQ(0, IsFileNewer(m_older.c_str(), m_newer.c_str()));
    // A file is not newer than itself, and a missing second file also gives 0.
    EXPECT_EQ(0, IsFileNewer(m_newer.c_str(), m_newer.c_str()));
    EXPECT_EQ(0, IsFileNewer(m_newer.c_str(), (m_older + ".missing").c_str()));
}

// The test executable carries a six-byte RCDATA resource named GVTESTDATA holding "hello" and its
// terminator.
TEST(Resources, SizeFirstThenBytes)
{
    HMODULE self = GetModuleHandleA(NULL);
    uint32_t size = LoadRCDataResource(self, "GVTESTDATA", NULL, 0);
    ASSERT_EQ(6u, size);
    char small[4] = {'#', '#', '#', '#'};
    // A buffer smaller than the resource gets nothing written but still receives the size.
    EXPECT_EQ(6u, LoadRCDataResource(self, "GVTESTDATA", small, sizeof(small)));
    EXPECT_EQ('#', small[0]);
    char buffer[8] = {};
    EXPECT_EQ(6u, LoadRCDataResource(self, "GVTESTDATA", buffer, sizeof(buffer)));
    EXPECT_STREQ("hello", buffer);
    // A missing resource gives 0.
    EXPECT_EQ(0u, LoadRCDataResource(self, "NOSUCHRESOURCE", buffer, sizeof(buffer)));
}

TEST(Random, RangesHold)
{
    // A fixed seed makes the 2000 draws the same on every run.
    srand(7);
    for (int i = 0; i < 2000; ++i) {
        double f = RandomFraction();
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
        // RandomIndex(n) stays below n, so n = 1 can only give 0.
        EXPECT_EQ(0u, RandomIndex(1));
        EXPECT_LT(RandomIndex(3), 3u);
    }
}

TEST(TextureSize, PowersOfTwo)
{
    MessageCapture capture;
    // Values are rounded up to a power of two: 0 and 1 give 1, and 65 gives 128. 65536 is the
    // largest one accepted; 65537 gives 0 and the out-of-range message checked below.
    struct
    {
        uint32_t n, expected;
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {64, 64}, {65, 128}, {65536, 65536}, {65537, 0}};
    for (auto &c : cases)
        EXPECT_EQ(c.expected, GetTextureValidDimension(c.n)) << c.n;
    EXPECT_NE(std::string::npos, capture.Text().find("GetTextureValidDimension() : dwValue out of range"));
}

TEST(Bitmap, HeaderPaddingAndRefusals)
{
    // 3 x 2 pixels of 24 bits: rows of 9 bytes padded to 12.
    std::vector<uint8_t> pixels(18);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i + 1);
    // With no buffers the call gives the size: 54 header bytes plus 2 rows of 12 bytes, 78 in all.
    ASSERT_EQ(78u, CreateBitmapFile(3, 2, 24, NULL, 0, NULL, 0));
    std::vector<uint8_t> file(78, 0xEE);
    ASSERT_EQ(78u, CreateBitmapFile(3, 2, 24, pixels.data(), 18, file.data(), 78));
    // Reads a little-endian 32-bit field at the given offset.
    auto u32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24; };
    EXPECT_EQ('B', file[0]);
    EXPECT_EQ('M', file[1]);
    EXPECT_EQ(78u, u32(2));
    // Pixels start at 54 = 14 file header bytes + 40 info header bytes.
    EXPECT_EQ(54u, u32(10));
    EXPECT_EQ(40u, u32(14));
    EXPECT_EQ(3u, u32(18));
    EXPECT_EQ(2u, u32(22));
    EXPECT_EQ(24u, file[28]);
    EXPECT_EQ(24u, u32(34));   // image size
    EXPECT_EQ(3u, u32(38));    // "pixels per metre" carry the size
    EXPECT_EQ(2u, u32(42));
    EXPECT_EQ(0, memcmp(&file[54], &pixels[0], 9));
    // The three padding bytes after the first 9-byte row are zero.
    EXPECT_EQ(0, file[63] | file[64] | file[65]);
    EXPECT_EQ(0, memcmp(&file[66], &pixels[9], 9));

    // Too few pixels or too small an output: the size, nothing written.
    std::vector<uint8_t> untouched(78, 0xEE);
    EXPECT_EQ(78u, CreateBitmapFile(3, 2, 24, pixels.data(), 17, untouched.data(), 78));
    EXPECT_EQ(78u, CreateBitmapFile(3, 2, 24, pixels.data(), 18, untouched.data(), 77));
    EXPECT_EQ(std::vector<uint8_t>(78, 0xEE), untouched);

    // 32 bits per pixel: never padded.
    EXPECT_EQ(54u + 3 * 4 * 2, CreateBitmapFile(3, 2, 32, NULL, 0, NULL, 0));
    // A size that does not fit the format is refused.
    EXPECT_EQ(0u, CreateBitmapFile(0x10000, 0x10000, 32, NULL, 0, NULL, 0));
}

TEST(VectorMaths, ProductsAnglesRotationProjection)
{
    using grimvale::CrossProduct;
    using grimvale::SubtractPoints;
    using grimvale::VectorLength;
    using grimvale::AngleBetween;
    using grimvale::RotatePoint2D;
    using grimvale::Distance2D;
    using grimvale::ProjectPointOnPlane;
    using grimvale::IntPower;
    VECTOR3D out;
    CrossProduct(VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), out);
    EXPECT_DOUBLE_EQ(1, out.z);
    SubtractPoints(out, 5, 7, 9, 1, 2, 3);
    EXPECT_DOUBLE_EQ(4, out.x);
    EXPECT_DOUBLE_EQ(6, out.z);
    EXPECT_DOUBLE_EQ(5, VectorLength(VECTOR3D(3, 4, 0)));
    // Opposite vectors give pi, and a zero vector gives 0.
    EXPECT_DOUBLE_EQ(kPi, AngleBetween(VECTOR3D(1, 0, 0), VECTOR3D(-2, 0, 0)));
    EXPECT_DOUBLE_EQ(0, AngleBetween(VECTOR3D(1, 0, 0), VECTOR3D(0, 0, 0)));
    EXPECT_NEAR(kPi / 2, AngleBetween(VECTOR3D(1, 1, 0), VECTOR3D(-1, 1, 0)), 1e-12);

    struct P2
    {
        double x, y;
    } r;
    // Turning (2,0) a quarter turn anticlockwise about (1,0) moves the offset (1,0) to (0,1),
    // giving (1,1).
    RotatePoint2D(P2{1, 0}, P2{2, 0}, kPi / 2, r);
    EXPECT_NEAR(1, r.x, 1e-12);
    EXPECT_NEAR(1, r.y, 1e-12);
    RotatePoint2D(P2{1, 0}, P2{1, 0}, 1.0, r);
    EXPECT_DOUBLE_EQ(1, r.x);
    EXPECT_DOUBLE_EQ(0, r.y);
    // The offset (0,-1) turns to (1,0).
    RotatePoint2D(P2{0, 0}, P2{0, -1}, kPi / 2, r);   // from below the centre
    EXPECT_NEAR(1, r.x, 1e-12);
    EXPECT_NEAR(0, r.y, 1e-12);
    EXPECT_DOUBLE_EQ(5, Distance2D(P2{0, 0}, P2{3, 4}));

    // Each plane is a,b,c,d with ax + by + cz + d = 0. For x + y + z = 0, (5,7,9) is (5+7+9)/3 = 7
    // normals away, so 7 is taken from each coordinate: (-2,0,2). For 3x - 3 = 0, t = (15-3)/9 =
    // 4/3 and x becomes 5 - 4 = 1.
    struct
    {
        double plane[4];
        VERTEX3D expected;
    } projections[] = {
        {{0, 0, 2, -4}, VERTEX3D(5, 7, 2)},
        {{1, 1, 1, 0}, VERTEX3D(-2, 0, 2)},
        {{0, 1, 1, 0}, VERTEX3D(5, -1, 1)},
        {{3, 0, 0, -3}, VERTEX3D(1, 7, 9)},
    };
    for (auto &c : projections) {
        VERTEX3D p(-1, -1, -1);
        ProjectPointOnPlane(c.plane, VERTEX3D(5, 7, 9), p);
        EXPECT_NEAR(c.expected.x, p.x, 1e-12);
        EXPECT_NEAR(c.expected.y, p.y, 1e-12);
        EXPECT_NEAR(c.expected.z, p.z, 1e-12);
    }
    // A zero normal defines no plane, and the output is left untouched.
    const double none[4] = {0, 0, 0, 5};
    VERTEX3D untouched(8, 8, 8);
    ProjectPointOnPlane(none, VERTEX3D(1, 2, 3), untouched);
    EXPECT_DOUBLE_EQ(8, untouched.x);

    VECTOR3D v(1, -2, 4);
    VECTOR3D n = grimvale::Negated(v);
    EXPECT_DOUBLE_EQ(-1, n.x);
    EXPECT_DOUBLE_EQ(2, n.y);
    // (1,-2,4) + (1,2,0) = (2,0,4), times 3 = (6,0,12), halved = (3,0,6); each call returns v, so
    // the calls chain.
    grimvale::DivideBy(grimvale::MultiplyBy(grimvale::AddTo(v, 1, 2, 0), 3), 2);
    EXPECT_DOUBLE_EQ(3, v.x);
    EXPECT_DOUBLE_EQ(0, v.y);
    EXPECT_DOUBLE_EQ(6, v.z);

    EXPECT_EQ(1u, IntPower(7, 0));
    EXPECT_EQ(1024u, IntPower(2, 10));
    // 2 to the 32nd does not fit 32 bits and comes out 0.
    EXPECT_EQ(0u, IntPower(2, 32));   // wraps
}

} // namespace
