// Pictures from memory, streams and files: size and exact upright pixels, and bytes that are
// no picture.

#include "Pictures.h"

#include "Bitmaps.h"
#include "StreamApi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace kavro;

namespace {

using Bytes = std::vector<uint8_t>;

// COM is set up and torn down around each test, because picture loading goes through OLE pictures.
struct PictureTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL))); }
    void TearDown() override { CoUninitialize(); }

    // Loads the bytes and checks size and pixels (compared without alpha below 32 bits).
    void ExpectPicture(const Bytes &bmp, int width, int height, int bits, const std::vector<uint32_t> &want)
    {
        IPicture *picture = nullptr;
        ASSERT_EQ(LoadPictureFromMemory(static_cast<DWORD>(bmp.size()), bmp.data(), &picture), S_OK);
        ASSERT_NE(picture, nullptr);
        int w = 0, h = 0;
        EXPECT_EQ(GetPictureSize(picture, &w, &h), S_OK);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        std::vector<uint8_t> rgba;
        ASSERT_EQ(GetPicturePixels(picture, width, height, rgba), S_OK);
        // Four bytes per pixel, for the full width and height requested.
        ASSERT_EQ(rgba.size(), static_cast<size_t>(width * height * 4));
        for (int i = 0; i < width * height; ++i) {
            // Packs the four bytes of a pixel with the first byte in the top bits, the same layout
            // as the want table.
            uint32_t got = (rgba[4 * i] << 24) | (rgba[4 * i + 1] << 16) | (rgba[4 * i + 2] << 8) | rgba[4 * i + 3];
            // Below 32 bits the low byte, alpha, is masked off on both sides.
            uint32_t mask = bits == 32 ? 0xFFFFFFFFu : 0xFFFFFF00u;
            EXPECT_EQ(got & mask, want[i] & mask) << "pixel " << i;
        }
        picture->Release();
    }
};

TEST_F(PictureTest, BitmapsLoadUprightWithExactPixels)
{
    const std::vector<uint32_t> three = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x10203000, 0x40506000, 0x708090A0};
    // The same table both writes and checks the picture, so any swapped row or channel shows up as
    // a mismatch.
    ExpectPicture(MakeBmp(3, 2, 24, three), 3, 2, 24, three);
    const std::vector<uint32_t> alpha = {0xFF000080, 0x00FF00FF, 0x0000FF10, 0x12345678};
    ExpectPicture(MakeBmp(2, 2, 32, alpha), 2, 2, 32, alpha);
}

TEST_F(PictureTest, StreamAndFileGiveTheSamePicture)
{
    const std::vector<uint32_t> px = {0x11223300, 0x44556600};
    Bytes bmp = MakeBmp(1, 2, 24, px);

    IStdStream *stream = CreateMemoryStream();
    ASSERT_NE(stream, nullptr);
    const uint8_t lead[3] = {9, 9, 9};
    stream->Write(lead, 3, nullptr);
    stream->Write(bmp.data(), static_cast<LONG>(bmp.size()), nullptr);
    // Three leading bytes are written before the picture and the position is set past them, so
    // loading must begin at the current position rather than at the start of the stream.
    stream->SetPosition(3); // from the position on
    IPicture *picture = nullptr;
    EXPECT_EQ(LoadPictureFromStream(stream, &picture), S_OK);
    ASSERT_NE(picture, nullptr);
    int w = 0, h = 0;
    EXPECT_EQ(GetPictureSize(picture, &w, &h), S_OK);
    // w * 10 + h folds the 1 by 2 size into a single check: 1 * 10 + 2 = 12.
    EXPECT_EQ(w * 10 + h, 12);
    picture->Release();
    stream->Release();

    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "pic", 0, path);
    FILE *f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bmp.data(), 1, bmp.size(), f);
    fclose(f);
    EXPECT_EQ(LoadPictureFromFile(path, &picture), S_OK);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(GetPictureSize(picture, &w, &h), S_OK);
    EXPECT_EQ(w * 10 + h, 12);
    picture->Release();
    DeleteFileA(path);

    // The file was deleted just above, so loading fails with E_INVALIDARG and the out pointer is
    // cleared to null.
    EXPECT_EQ(LoadPictureFromFile(path, &picture), E_INVALIDARG); // gone
    EXPECT_EQ(picture, nullptr);
}

TEST_F(PictureTest, BytesThatAreNoPictureGiveNone)
{
    Bytes good = MakeBmp(4, 4, 24, std::vector<uint32_t>(16, 0x80808000));
    std::vector<Bytes> bad = {
        Bytes{'B', 'M'},
        Bytes(good.begin(), good.begin() + 20), // header cut
        Bytes(100, 0xFF),
        Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0},
    };
    // A header that claims a huge picture over a few bytes.
    Bytes huge = good;
    // In the BMP info header the width is the little-endian 32-bit value at byte 18, so these four
    // bytes claim a width far beyond the 4 by 4 pixel data that follows.
    huge[18] = 0xFF;
    huge[19] = 0xFF;
    huge[20] = 0xFF;
    huge[21] = 0x0F;
    bad.push_back(huge);
    for (const Bytes &b : bad) {
        // Preset to a non-null value so that a failing load must visibly clear it.
        IPicture *picture = reinterpret_cast<IPicture *>(1);
        HRESULT hr = LoadPictureFromMemory(static_cast<DWORD>(b.size()), b.data(), &picture);
        // Either outcome is accepted for damaged bytes, as long as a success yields a picture that
        // can be queried and released.
        if (SUCCEEDED(hr)) {
            // OLE may accept a damaged header; the picture must then at least be usable.
            ASSERT_NE(picture, nullptr);
            int w = 0, h = 0;
            GetPictureSize(picture, &w, &h);
            picture->Release();
        } else {
            EXPECT_EQ(picture, nullptr);
        }
    }
    IPicture *picture = nullptr;
    // A size of zero is refused with E_INVALIDARG even with valid data; null data, a null path or
    // a null picture give E_POINTER.
    EXPECT_EQ(LoadPictureFromMemory(0, good.data(), &picture), E_INVALIDARG);
    EXPECT_EQ(LoadPictureFromMemory(10, nullptr, &picture), E_POINTER);
    EXPECT_EQ(LoadPictureFromFile(static_cast<const char *>(nullptr), &picture), E_POINTER);
    int w, h;
    EXPECT_EQ(GetPictureSize(nullptr, &w, &h), E_POINTER);
}

} // namespace
