// Pictures and texture read-back for the drawing tests.
#pragma once

#include "Common.h"
#include "GLTexture.h"

#include <cstdint>
#include <vector>

// A BMP file of width x height whose pixel (x, y from the top) has colour(x, y) as 0xAARRGGBB.
template <class F>
std::vector<uint8_t> MakeBmp(uint32_t width, uint32_t height, uint32_t bits, F colour)
{
    uint32_t bytesPerPixel = bits / 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytesPerPixel);
    for (uint32_t row = 0; row < height; ++row) {      // bottom-up
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t c = colour(x, height - 1 - row);
            uint8_t *p = &pixels[(static_cast<size_t>(row) * width + x) * bytesPerPixel];
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
            if (bytesPerPixel == 4)
                p[3] = static_cast<uint8_t>(c >> 24);
        }
    }
    uint32_t size = CreateBitmapFile(width, height, bits, NULL, 0, NULL, 0);
    std::vector<uint8_t> file(size);
    CreateBitmapFile(width, height, bits, pixels.data(), static_cast<uint32_t>(pixels.size()), file.data(), size);
    return file;
}

// The texture's texels, top row first, as 0xAARRGGBB.
inline std::vector<uint32_t> ReadTexture(const GLTEXTURE *texture)
{
    std::vector<uint32_t> texels(static_cast<size_t>(texture->width) * texture->height);
    BindGLTexture(texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}
