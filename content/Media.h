// Sounds, pictures, icons and the font of the game, made from code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

typedef std::vector<uint8_t> Bytes;

// A small deterministic generator (the same sequence on every run and every machine).
class Random
{
public:
    explicit Random(uint32_t seed) : m_State(seed ? seed : 1) {}
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return m_State;
    }
    // A fraction in [0, 1).
    double Fraction() { return (Next() >> 8) / 16777216.0; }
    // A value in [low, high).
    double Range(double low, double high) { return low + (high - low) * Fraction(); }

private:
    uint32_t m_State;
};

// ---- Sound --------------------------------------------------------------------------------------

// One voice of a synthesised sound: a tone sweeping from one frequency to another, mixed with
// noise, under an attack/decay envelope. Times in seconds.
struct Voice
{
    double start = 0;
    double length = 0.1;
    double freqFrom = 440;
    double freqTo = 440;
    double noise = 0;       // 0 pure tone .. 1 pure noise
    double volume = 0.8;
    double attack = 0.005;
    double square = 0;      // 0 sine .. 1 square
    double vibrato = 0;     // frequency wobble, fraction of the frequency
};

// A RIFF WAVE image of the voices mixed, mono, 8 or 16 bits.
Bytes SynthesizeWave(const std::vector<Voice> &voices, uint32_t sampleRate, int bits, uint32_t seed);

// ---- Pictures -----------------------------------------------------------------------------------

// Pixels with rows from the top, R, G, B, A bytes.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t *At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    void Set(int x, int y, uint32_t rgbaColour);
    // Blends a colour (0xRRGGBBAA) over a pixel with coverage 0..1.
    void Blend(int x, int y, uint32_t rgbaColour, double coverage);
    // The R, G, B bytes (rows from the top), as the engine's 24-bit textures take them.
    std::vector<uint8_t> Rgb() const;
};

// A Windows bitmap file of the image, rows bottom-up; 24 bits drop the alpha.
Bytes BitmapFile(const Image &image, int bits);
// An icon (.ico) or cursor (.cur) file with one 32-bit image.
Bytes IconFile(const Image &image, bool cursor, int hotX, int hotY);

// ---- Font ---------------------------------------------------------------------------------------

// The TrueType file with its family renamed: name records 1, 4, 16 and 18 take family, 3 and 6
// family and style without blanks; the copyright, licence and every other record stay. Table
// and file checksums are recomputed. Empty on a file that is not TrueType.
Bytes RenameFontFamily(const Bytes &font, const std::string &family, const std::string &style);
// The family name (name record 1, Windows platform) of a TrueType file; empty when none.
std::string ReadFontFamily(const Bytes &font);

// ---- Files --------------------------------------------------------------------------------------

bool ReadFileBytes(const std::string &path, Bytes &out);
// Writes through a temporary file beside the target; the old file stays on failure.
bool WriteFileBytes(const std::string &path, const Bytes &bytes);
// Creates every missing folder of the path's directory part.
void MakeFoldersFor(const std::string &path);
// The zlib stream of the bytes at the best level, through the stream library.
Bytes Compress(const Bytes &bytes);
Bytes Decompress(const Bytes &bytes);

} // namespace content
