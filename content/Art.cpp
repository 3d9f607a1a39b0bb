// Pictures and textures drawn by code.
#include "Art.h"

#include <algorithm>
#include <cmath>

namespace content {

namespace {

const double kPi = 3.14159265358979323846;

// Mixes the cell coordinates and the seed into 32 bits; equal inputs always give an equal result,
// which is what lets TileNoise repeat exactly at its period.
uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 374761393u + static_cast<uint32_t>(x) * 668265263u + static_cast<uint32_t>(y) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Eases a fraction in [0, 1] so the weight has zero slope at both ends, which hides the seams
// between noise cells; 0.5 stays 0.5 and 0.25 becomes 0.15625.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Interpolates each of the four bytes on its own and rounds it, after clamping t to [0, 1]; bytes
// 0x00 and 0xFF at t = 0.5 give 127.5, rounded to 128.
uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    t = std::max(0.0, std::min(1.0, t));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// Keeps the low byte as it is and multiplies the three upper bytes by k, clamped to 0..255 and
// truncated; 0x80 scaled by 1.3 is 166.4, stored as 166.
uint32_t Scale(uint32_t c, double k)
{
    uint32_t out = c & 0xFF;
    for (int shift = 8; shift < 32; shift += 8) {
        double v = ((c >> shift) & 0xFF) * k;
        out |= static_cast<uint32_t>(std::max(0.0, std::min(255.0, v))) << shift;
    }
    return out;
}

// A point inside a polygon (even-odd rule).
bool InPolygon(const std::vector<std::pair<double, double>> &points, double x, double y)
{
    // Casts a ray from the point towards +x and flips the result for each edge it crosses; j
    // trails i, so the last vertex closes the loop back to the first.
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        double xi = points[i].first, yi = points[i].second, xj = points[j].first, yj = points[j].second;
        // An edge counts only if its ends lie on opposite sides of y, which also leaves out
        // horizontal edges, so yj - yi is never zero in the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

} // namespace

void FillShape(Image &image, uint32_t rgba, const std::function<bool(double, double)> &inside)
{
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Samples a 4 x 4 grid at offsets 0.125, 0.375, 0.625 and 0.875 inside the pixel; the
            // hit count gives the coverage, so 8 hits blend at half strength.
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            // Pixels with no hits are left untouched, so later fills layer over earlier ones and
            // the order of calls decides what shows on top.
            if (hits)
                image.Blend(x, y, rgba, hits / 16.0);
        }
    }
}

void FillGradient(Image &image, uint32_t top, uint32_t bottom)
{
    // Row y gets t = y / (height - 1), so the last row is exactly the bottom colour; a one-row
    // image gets only the top colour.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.Set(x, y, Mix(top, bottom, image.height > 1 ? static_cast<double>(y) / (image.height - 1) : 0));
}

double TileNoise(double x, double y, int period, int cell, uint32_t seed)
{
    // The period holds this many whole cells, at least one; with period 64 and cell 16 there are
    // 4, so x = 64 hits the same corner values as x = 0.
    int cells = std::max(1, period / cell);
    double fx = x / cell, fy = y / cell;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    double tx = Smooth(fx - x0), ty = Smooth(fy - y0);
    auto corner = [&](int cx, int cy) {
        // Wraps the corner index into [0, cells) for negative values too, so -1 with 8 cells
        // becomes 7; the low 16 bits over 65536 give a value in [0, 1).
        return (Hash(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed) & 0xFFFF) / 65536.0;
    };
    double a = corner(x0, y0), b = corner(x0 + 1, y0), c = corner(x0, y0 + 1), d = corner(x0 + 1, y0 + 1);
    // Bilinear blend of the four corners with the eased weights, so the result stays within the
    // range of the corners.
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

namespace {

// Several octaves of tiling noise.
double Turbulence(double x, double y, int size, uint32_t seed)
{
    // Dividing by the summed amplitudes keeps the result a weighted average, still in [0, 1).
    double sum = 0, weight = 0, amplitude = 1;
    // For size 64 the cells are 16, 8, 4 and 2 with amplitudes 1, 0.55, 0.3025 and 0.166;
    // offsetting the seed by the cell size gives each octave different values.
    for (int cell = size / 4; cell >= 2; cell /= 2) {
        sum += TileNoise(x, y, size, cell, seed + static_cast<uint32_t>(cell)) * amplitude;
        weight += amplitude;
        amplitude *= 0.55;
    }
    return sum / weight;
}

} // namespace

Image HealthIcon()
{
    Image image(64, 64);
    // The union of a vertical and a horizontal bar; the inset pulls every edge in, so the second
    // fill leaves a 4-pixel border of the first around it.
    auto cross = [](double x, double y, double inset) {
        return (x > 22 + inset && x < 42 - inset && y > 6 + inset && y < 58 - inset) ||
               (x > 6 + inset && x < 58 - inset && y > 22 + inset && y < 42 - inset);
    };
    FillShape(image, 0xFFFFFFFF, [&](double x, double y) { return cross(x, y, 0); });
    FillShape(image, 0xD01818FF, [&](double x, double y) { return cross(x, y, 4); });
    // Recolours only the upper left part of the inner cross, drawn last so it lies over it.
    FillShape(image, 0xFF6060FF, [&](double x, double y) { return cross(x, y, 4) && y < 30 && x < 40; });
    return image;
}

Image ArmorIcon()
{
    Image image(128, 128);
    auto shield = [](double x, double y, double inset) {
        // A rectangle down to y = 70, then tapering along an ellipse to a point at the bottom.
        double cx = 64, top = 10 + inset, bottom = 120 - inset, half = 52 - inset;
        if (y < top || y > bottom)
            return false;
        if (y < 70)
            return std::fabs(x - cx) < half;
        // k runs from 0 at y = 70 to 1 at the bottom; with no inset, y = 95 gives k = 0.5 and a
        // half width of 52 times 0.866, about 45.
        double k = (y - 70) / (bottom - 70);
        return std::fabs(x - cx) < half * std::sqrt(std::max(0.0, 1 - k * k));
    };
    FillShape(image, 0xE0E0E0FF, [&](double x, double y) { return shield(x, y, 0); });
    FillShape(image, 0x3060B0FF, [&](double x, double y) { return shield(x, y, 8); });
    // Two 12-pixel bars centred on x = 64 and y = 58, clipped to the inner shield.
    FillShape(image, 0xC0C0D0FF, [&](double x, double y) {
        return shield(x, y, 8) && (std::fabs(x - 64) < 6 || std::fabs(y - 58) < 6);
    });
    return image;
}

Image PreviewPlaceholder()
{
    Image image(128, 128);
    FillGradient(image, 0x202040FF, 0x000000FF);
    // A dim mountain ridge under a pale moon.
    FillShape(image, 0x40406080, [](double x, double y) { return std::hypot(x - 90, y - 34) < 14; });
    // Fills every pixel below a wavy line whose height is the sum of two sines of x.
    FillShape(image, 0x101018FF, [](double x, double y) {
        return y > 80 - 22 * std::fabs(std::sin(x * 0.045)) - 10 * std::sin(x * 0.11);
    });
    return image;
}

Image MenuPointer()
{
    Image image(64, 64);
    std::vector<std::pair<double, double>> arrow = {{2, 2}, {2, 46}, {13, 35}, {22, 56}, {30, 52}, {21, 32}, {36, 32}};
    std::vector<std::pair<double, double>> inner = {{5, 9}, {5, 39}, {14, 30}, {23, 50}, {26, 48}, {17, 29}, {28, 29}};
    FillShape(image, 0x000000FF, [&](double x, double y) { return InPolygon(arrow, x, y); });
    FillShape(image, 0xFFD040FF, [&](double x, double y) { return InPolygon(inner, x, y); });
    return image;
}

Image WindowIcon()
{
    Image image(32, 32);
    FillShape(image, 0x301818FF, [](double x, double y) { return std::hypot(x - 16, y - 16) < 15.5; });
    // Three peaks of a vale in the moonlight.
    std::vector<std::pair<double, double>> peaks = {{3, 24}, {10, 10}, {15, 18}, {21, 7}, {29, 24}};
    // The peaks are clipped to a radius just inside the disc; the ring drawn next, from 13.5 to
    // 15.5, covers their outer edge.
    FillShape(image, 0xB0B0C0FF, [&](double x, double y) { return InPolygon(peaks, x, y) && std::hypot(x - 16, y - 16) < 15; });
    FillShape(image, 0xE02020FF, [](double x, double y) { return std::hypot(x - 16, y - 16) < 15.5 && std::hypot(x - 16, y - 16) > 13.5; });
    return image;
}

Image WindowCursor()
{
    Image image(32, 32);
    std::vector<std::pair<double, double>> arrow = {{1, 1}, {1, 23}, {7, 17}, {11, 27}, {15, 25}, {11, 16}, {18, 16}};
    std::vector<std::pair<double, double>> inner = {{2.5, 4.5}, {2.5, 19.5}, {7.5, 14.5}, {11.5, 24}, {13, 23.3}, {9, 14.5}, {14.5, 14.5}};
    // The outer polygon is filled first and the smaller inner one over it, so the outer shows only
    // as an outline.
    FillShape(image, 0x000000FF, [&](double x, double y) { return InPolygon(arrow, x, y); });
    FillShape(image, 0xFFD040FF, [&](double x, double y) { return InPolygon(inner, x, y); });
    return image;
}

Image MakeTexture(TextureKind kind, uint32_t tint)
{
    int size = 64;
    // The logo is 128 wide and every texture is 64 high; the noise period stays 64 for both
    // widths.
    Image image(kind == TEX_LOGO ? 128 : size, size);
    // Each kind gets its own fixed seed, so TEX_BRICK (1) uses 7936 and gives the same pixels on
    // every call.
    uint32_t seed = static_cast<uint32_t>(kind) * 7919u + 17;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            double n = Turbulence(x, y, size, seed);
            double fine = TileNoise(x, y, size, 2, seed + 99);
            uint32_t c = 0;
            switch (kind) {
            case TEX_STONE: c = Scale(0x8A8478FF, 0.7 + 0.6 * n); break;
            case TEX_ROCK: c = Scale(Mix(0x6B5E50FF, 0x8C7B66FF, n), 0.8 + 0.4 * fine); break;
            case TEX_BRICK: {
                // Bricks are 32 x 16 with 2-pixel mortar and every odd row shifted by 16; at y =
                // 20 (row 1) and x = 16, (16 + 16) % 32 is 0, so that pixel is mortar.
                int row = y / 16, offset = (row % 2) * 16;
                bool mortar = y % 16 < 2 || (x + offset) % 32 < 2;
                c = mortar ? 0x5A564EFF : Scale(0x8C3A2AFF, 0.75 + 0.5 * n);
                break;
            }
            case TEX_GRASS: c = Scale(Mix(0x2F6B1FFF, 0x5E9A2EFF, n), 0.8 + 0.35 * fine); break;
            case TEX_DIRT: c = Scale(Mix(0x5A4128FF, 0x7A5A38FF, n), 0.85 + 0.3 * fine); break;
            case TEX_SAND: c = Scale(0xC8B07AFF, 0.85 + 0.25 * n); break;
            case TEX_WATER: c = Mix(0x1A4A7AFF, 0x3A86B8FF, n); break;
            case TEX_ACID: c = Mix(0x2E7A10FF, 0x8AE030FF, n); break;
            // t passes 1 once n is above about 0.8 (0.8 to the power 1.5, times 1.4, is about
            // 1.0017); Mix clamps it, so those pixels take the second colour outright.
            case TEX_LAVA: c = Mix(0xB02000FF, 0xFFC020FF, std::pow(n, 1.5) * 1.4); break;
            // Scaling x by 4 over a period 4 times larger keeps the tiling while making cells 2
            // pixels wide and 16 high, which gives vertical streaks; TEX_METAL does the same with
            // a factor of 8.
            case TEX_BARK: c = Scale(0x5A3E26FF, 0.6 + 0.6 * TileNoise(x * 4, y * 0.5, size * 4, 8, seed)); break;
            case TEX_LEAVES: c = Scale(Mix(0x1F5A18FF, 0x4E8E2AFF, fine), 0.7 + 0.5 * n); break;
            case TEX_NEEDLES: c = Scale(0x1E4A2AFF, 0.7 + 0.5 * fine); break;
            case TEX_METAL: c = Scale(0x9098A0FF, 0.85 + 0.25 * TileNoise(x * 8, y, size * 8, 4, seed)); break;
            case TEX_BONE: c = Scale(0xD8CFB0FF, 0.85 + 0.2 * n); break;
            case TEX_SKIN: c = Scale(0x7A5A48FF, 0.75 + 0.4 * n); break;
            // Sine bands along y, about 10.5 pixels apart, bent by the noise.
            case TEX_WOOD: c = Scale(0x8A6238FF, 0.7 + 0.4 * (0.5 + 0.5 * std::sin(y * 0.6 + n * 6))); break;
            // t = y / 64, so the last row reaches 63/64 of the second colour.
            case TEX_SKY: c = Mix(0x10142AFF, 0x3A3058FF, static_cast<double>(y) / size); break;
            case TEX_GRASS_BLADES: {
                // The absolute sine repeats every 8 pixels; the noise term bends each blade
                // sideways.
                double blade = std::fabs(std::sin(x * kPi * 8 / size + n * 3));
                // The column's noise at y = 0 sets where its blades start: a value t means rows
                // below (1 - t) * 38.4.
                bool on = blade < 0.35 && y > (1 - Turbulence(x, 0, size, seed + 5)) * size * 0.6;
                // Pixels off the blades keep the blade colour with a zero low byte, the
                // transparent part noted in the header.
                c = on ? Scale(0x3E8A26FF, 0.6 + 0.8 * (static_cast<double>(y) / size)) : 0x3E8A2600;
                break;
            }
            case TEX_LOGO: c = 0x000000FF; break;
            }
            image.Set(x, y, c);
        }
    }
    // Drawn over the solid background the switch gives the logo; the ring has radii 22 to 28
    // around (64, 32).
    if (kind == TEX_LOGO) {
        // The maker's mark: a crimson ring with a white peak.
        FillShape(image, 0xC01818FF, [](double x, double y) {
            double r = std::hypot(x - 64, y - 32);
            return r < 28 && r > 22;
        });
        std::vector<std::pair<double, double>> peak = {{44, 46}, {58, 18}, {64, 28}, {70, 14}, {84, 46}};
        FillShape(image, 0xF0F0F0FF, [&](double x, double y) { return InPolygon(peak, x, y); });
    }
    // Multiplies the first three bytes of each pixel by the top, second and third bytes of the
    // tint, in integer steps: 200 times 128 over 255 gives 100. The fourth byte is left as it is,
    // and the default all-0xFF tint skips the pass.
    if (tint != 0xFFFFFFFF) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                uint8_t *p = image.At(x, y);
                for (int i = 0; i < 3; ++i)
                    p[i] = static_cast<uint8_t>(p[i] * ((tint >> (24 - 8 * i)) & 0xFF) / 255);
            }
    }
    return image;
}

} // namespace content
