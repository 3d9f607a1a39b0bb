// A writer of small uncompressed BMP files for the picture and import tests.
#pragma once

#include <cstdint>
#include <vector>

inline void Put16(std::vector<uint8_t> &b, uint16_t v)
{
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
inline void Put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// A BMP of rows given top first, each pixel R, G, B, A (A written only at 32 bits).
inline std::vector<uint8_t> MakeBmp(int width, int height, int bits, const std::vector<uint32_t> &rgbaTopFirst)
{
    const int bpp = bits / 8;
    const int row = (width * bpp + 3) & ~3;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + row * height);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, 0);
    Put32(b, row * height);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = height - 1; y >= 0; --y) {
        int written = 0;
        for (int x = 0; x < width; ++x) {
            uint32_t p = rgbaTopFirst[y * width + x];
            b.push_back((p >> 8) & 0xFF);  // B
            b.push_back((p >> 16) & 0xFF); // G
            b.push_back((p >> 24) & 0xFF); // R
            if (bpp == 4)
                b.push_back(p & 0xFF); // A
            written += bpp;
        }
        for (; written < row; ++written)
            b.push_back(0);
    }
    return b;
}
