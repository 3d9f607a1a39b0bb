// Pictures and textures drawn by code.
#pragma once

#include "Media.h"

#include <functional>

namespace content {

// Fills the pixels for which inside(x, y) holds (x, y in pixel units, 4 x 4 samples a pixel).
void FillShape(Image &image, uint32_t rgba, const std::function<bool(double, double)> &inside);
// A vertical gradient over the whole image.
void FillGradient(Image &image, uint32_t top, uint32_t bottom);
// Value noise in [0, 1), tiling over the image size, with the given cell size in pixels.
double TileNoise(double x, double y, int period, int cell, uint32_t seed);

// The HUD icons and the placeholder of the save preview.
Image HealthIcon();
Image ArmorIcon();
Image PreviewPlaceholder();
// The menu pointer (64 x 64), the window icon and the window cursor (32 x 32).
Image MenuPointer();
Image WindowIcon();
Image WindowCursor();

// Textures of the models and levels, 64 x 64 unless told.
enum TextureKind
{
    TEX_STONE,
    TEX_BRICK,
    TEX_GRASS,
    TEX_DIRT,
    TEX_SAND,
    TEX_WATER,
    TEX_ACID,
    TEX_LAVA,
    TEX_BARK,
    TEX_LEAVES,
    TEX_NEEDLES,
    TEX_METAL,
    TEX_BONE,
    TEX_SKIN,
    TEX_ROCK,
    TEX_WOOD,
    TEX_GRASS_BLADES,   // RGBA, transparent between the blades
    TEX_LOGO,           // 128 x 64, the maker's mark
    TEX_SKY,
};
Image MakeTexture(TextureKind kind, uint32_t tint = 0xFFFFFFFF);

} // namespace content
