// Sounds, pictures, icons and the font of the game, made from code.
#include "Media.h"

#include <Common.h>
#include <Fluvia32.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace content {

namespace {

// Appends the low 16 bits of v, low byte first. Higher bits are dropped, so callers may pass a
// wider value; 0x1234 becomes 34 12.
void Put16(Bytes &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A little-endian 32-bit write made of two Put16 calls, low half first, as the RIFF and icon
// headers need.
void Put32(Bytes &out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutText(Bytes &out, const char *text) { out.insert(out.end(), text, text + strlen(text)); }

// Big-endian reads, the byte order of TrueType tables. No bounds are checked here, so callers must
// check the buffer size first.
uint32_t Be16(const Bytes &b, size_t at) { return static_cast<uint32_t>(b[at] << 8 | b[at + 1]); }
uint32_t Be32(const Bytes &b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

// Overwrites two bytes in place, so the buffer must already reach at + 1.
void SetBe16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void SetBe32(Bytes &b, size_t at, uint32_t v)
{
    SetBe16(b, at, v >> 16);
    SetBe16(b, at + 2, v & 0xFFFF);
}

void PushBe16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

const double kPi = 3.14159265358979323846;

} // namespace

// ---- Sound --------------------------------------------------------------------------------------

Bytes SynthesizeWave(const std::vector<Voice> &voices, uint32_t sampleRate, int bits, uint32_t seed)
{
    // The clip lasts until the latest end of any voice. An empty list gives a total of 0 and one
    // silent sample.
    double total = 0;
    for (const Voice &v : voices)
        total = std::max(total, v.start + v.length);
    // The +1 leaves room for the sample at exactly total seconds: 0.5 s at 22050 Hz gives 11026
    // samples.
    size_t count = static_cast<size_t>(total * sampleRate) + 1;
    std::vector<double> mix(count, 0.0);
    // One generator is seeded once and drawn in voice order, so the same seed and voices give the
    // same bytes.
    Random random(seed);
    for (const Voice &v : voices) {
        size_t first = static_cast<size_t>(v.start * sampleRate);
        size_t length = static_cast<size_t>(v.length * sampleRate);
        double phase = 0, noise = 0;
        // The second bound keeps rounding in start plus length from writing past the end of the
        // mix.
        for (size_t i = 0; i < length && first + i < count; ++i) {
            double t = static_cast<double>(i) / sampleRate;
            // k runs from 0 to 1 over the voice and drives both the frequency glide and the decay.
            double k = v.length > 0 ? t / v.length : 0;
            double freq = v.freqFrom + (v.freqTo - v.freqFrom) * k;
            // A 6 Hz wobble whose depth is the fraction vibrato: 0.05 swings the pitch by plus or
            // minus 5%.
            freq *= 1 + v.vibrato * std::sin(2 * kPi * 6 * t);
            // Phase is accumulated rather than taken as freq times t, so the glide and vibrato
            // change pitch without jumps in the wave.
            phase += 2 * kPi * freq / sampleRate;
            double sine = std::sin(phase);
            // square blends from a pure sine at 0 to a square wave of the same phase at 1.
            double tone = sine * (1 - v.square) + (sine >= 0 ? 1 : -1) * v.square;
            // Noise smoothed a little so it reads as a hiss rather than clicks.
            noise = noise * 0.5 + random.Range(-1, 1) * 0.5;
            // A linear rise over attack seconds, floored at 0.1 ms to avoid dividing by zero,
            // times (1 - k)^1.5, which falls to zero at the voice's end. With attack 0.01 and t
            // 0.005 the rise factor is 0.5.
            double envelope = std::min(1.0, t / std::max(v.attack, 1e-4)) * std::pow(1 - k, 1.5);
            // The noise is doubled because the averaging halves its swing. Voices add, so overlaps
            // may pass 1; that is clipped when the samples are written.
            mix[first + i] += (tone * (1 - v.noise) + noise * 2 * v.noise) * v.volume * envelope;
        }
    }
    // Any bit count other than 16 is written as 8-bit.
    uint32_t bytesPerSample = bits == 16 ? 2 : 1;
    uint32_t dataSize = static_cast<uint32_t>(count) * bytesPerSample;
    Bytes out;
    // A 44-byte PCM WAVE header. The RIFF size counts everything after its first 8 bytes (36 +
    // data). It holds a 16-byte fmt chunk with format 1 and one channel, then the byte rate, block
    // align and bits per sample.
    PutText(out, "RIFF");
    Put32(out, 36 + dataSize);
    PutText(out, "WAVEfmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, sampleRate);
    Put32(out, sampleRate * bytesPerSample);
    Put16(out, bytesPerSample);
    Put16(out, static_cast<uint32_t>(bits));
    PutText(out, "data");
    Put32(out, dataSize);
    for (double s : mix) {
        // Clamping stops loud overlaps from wrapping around in the integer conversion.
        s = std::max(-1.0, std::min(1.0, s));
        // 16-bit samples are signed around 0. 8-bit samples are unsigned around 128, so 0 maps to
        // 128 and -1 maps to 1.
        if (bits == 16)
            Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
        else
            out.push_back(static_cast<uint8_t>(std::lround(128 + s * 127)));
    }
    return out;
}

// ---- Pictures -----------------------------------------------------------------------------------

void Image::Set(int x, int y, uint32_t c)
{
    // Writes outside the picture are ignored, so shapes may be drawn partly off its edge.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t *p = At(x, y);
    // The colour is packed as 0xRRGGBBAA and stored in memory as R, G, B, A.
    p[0] = static_cast<uint8_t>(c >> 24);
    p[1] = static_cast<uint8_t>(c >> 16);
    p[2] = static_cast<uint8_t>(c >> 8);
    p[3] = static_cast<uint8_t>(c);
}

// The source alpha scales the coverage: coverage 0.5 with alpha 128 weighs about 0.25. Each colour
// byte moves that fraction toward the source, and alpha moves the same fraction toward opaque.
void Image::Blend(int x, int y, uint32_t c, double coverage)
{
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
        return;
    coverage = std::min(coverage, 1.0) * (c & 0xFF) / 255.0;
    uint8_t *p = At(x, y);
    for (int i = 0; i < 3; ++i) {
        double src = (c >> (24 - 8 * i)) & 0xFF;
        p[i] = static_cast<uint8_t>(std::lround(p[i] + (src - p[i]) * coverage));
    }
    p[3] = static_cast<uint8_t>(std::lround(p[3] + (255 - p[3]) * coverage));
}

// Drops the alpha byte of every pixel, giving tightly packed RGB rows, top row first.
std::vector<uint8_t> Image::Rgb() const
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i) + 3);
    return out;
}

namespace {

// Bottom-up rows of B, G, R (and A) bytes.
std::vector<uint8_t> BottomUpBgr(const Image &image, int bits)
{
    std::vector<uint8_t> pixels;
    // The step is 3 or 4 bytes per pixel, and only a step of 4 keeps alpha. Rows are not padded to
    // 4 bytes here.
    int step = bits / 8;
    pixels.reserve(static_cast<size_t>(image.width) * image.height * step);
    // Rows are taken from last to first because device-independent bitmaps store the bottom row
    // first.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t *p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            pixels.push_back(p[2]);
            pixels.push_back(p[1]);
            pixels.push_back(p[0]);
            if (step == 4)
                pixels.push_back(p[3]);
        }
    }
    return pixels;
}

} // namespace

Bytes BitmapFile(const Image &image, int bits)
{
    std::vector<uint8_t> pixels = BottomUpBgr(image, bits);
    // The first call passes no buffer to learn the file size; the second fills a buffer of that
    // size.
    uint32_t size = CreateBitmapFile(image.width, image.height, bits, pixels.data(),
                                     static_cast<uint32_t>(pixels.size()), nullptr, 0);
    Bytes out(size);
    CreateBitmapFile(image.width, image.height, bits, pixels.data(), static_cast<uint32_t>(pixels.size()),
                     out.data(), size);
    return out;
}

Bytes IconFile(const Image &image, bool cursor, int hotX, int hotY)
{
    std::vector<uint8_t> pixels = BottomUpBgr(image, 32);
    // The mask has one bit per pixel, with each row padded to a 32-bit boundary: width 32 gives 4
    // bytes, width 33 gives 8.
    uint32_t maskRow = (static_cast<uint32_t>(image.width) + 31) / 32 * 4;
    uint32_t maskSize = maskRow * image.height;
    // The image data is a 40-byte BITMAPINFOHEADER, then the 32-bit pixels, then the AND mask.
    uint32_t imageSize = 40 + static_cast<uint32_t>(pixels.size()) + maskSize;
    Bytes out;
    // The icon directory: reserved 0, type 1 for an icon or 2 for a cursor, and one image.
    Put16(out, 0);
    Put16(out, cursor ? 2 : 1);
    Put16(out, 1);
    // The one-byte width and height fields store 256 as 0.
    out.push_back(static_cast<uint8_t>(image.width >= 256 ? 0 : image.width));
    out.push_back(static_cast<uint8_t>(image.height >= 256 ? 0 : image.height));
    out.push_back(0);
    out.push_back(0);
    // For a cursor these fields hold the hotspot; for an icon they hold 1 plane and 32 bits per
    // pixel.
    Put16(out, cursor ? static_cast<uint32_t>(hotX) : 1);
    Put16(out, cursor ? static_cast<uint32_t>(hotY) : 32);
    Put32(out, imageSize);
    // The image starts right after the 6-byte directory and the 16-byte entry, at offset 22.
    Put32(out, 22);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(image.width));
    // The height is doubled because the format counts the colour rows and the mask rows together.
    Put32(out, static_cast<uint32_t>(image.height) * 2);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    // Compression is 0 and this is the size of the pixels plus the mask; the resolution and
    // palette fields stay zero.
    Put32(out, static_cast<uint32_t>(pixels.size()) + maskSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    // The AND mask: transparent where the alpha is low, for readers that ignore the alpha.
    for (int y = image.height - 1; y >= 0; --y) {
        Bytes row(maskRow, 0);
        for (int x = 0; x < image.width; ++x)
            if (image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3] < 128)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// ---- Font ---------------------------------------------------------------------------------------

namespace {

// One entry of the font's table directory. The checksum is not kept, since it is recomputed when
// the file is written again.
struct TableRecord
{
    uint32_t tag, offset, length;
};

// Accepts the 0x00010000 and 'true' versions. Each 16-byte directory entry follows the 12-byte
// header, and every table must lie inside the file, or the result is false.
bool ReadTables(const Bytes &font, std::vector<TableRecord> &tables)
{
    if (font.size() < 12)
        return false;
    uint32_t version = Be32(font, 0);
    if (version != 0x00010000 && version != 0x74727565)
        return false;
    uint32_t count = Be16(font, 4);
    if (font.size() < 12 + 16ull * count)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 12 + 16 * i;
        TableRecord t = {Be32(font, at), Be32(font, at + 8), Be32(font, at + 12)};
        if (static_cast<uint64_t>(t.offset) + t.length > font.size())
            return false;
        tables.push_back(t);
    }
    return true;
}

// Sums big-endian 32-bit words with wraparound, padding the last word with zeros. A length of 5
// reads two words, the second being the fifth byte followed by three zeros.
uint32_t TableChecksum(const Bytes &b, size_t at, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < (length + 3) / 4; ++i) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) {
            size_t index = at + 4 * i + k;
            word = word << 8 | (index < at + length ? b[index] : 0);
        }
        sum += word;
    }
    return sum;
}

const uint32_t kNameTag = 0x6E616D65;  // 'name'
const uint32_t kHeadTag = 0x68656164;  // 'head'

struct NameRecord
{
    uint32_t platform, encoding, language, id;
    Bytes text;
};

// Platforms 0 and 3 hold UTF-16BE, so each char gets a zero high byte; other platforms get one
// byte per char. Only ASCII text encodes correctly this way.
Bytes EncodeName(uint32_t platform, const std::string &text)
{
    Bytes out;
    for (char c : text) {
        if (platform == 3 || platform == 0)
            out.push_back(0);
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

// Reads the count and the string storage offset from the table header. Each 12-byte record gives
// the platform, encoding, language, name id, length and an offset relative to that storage. A
// string that runs past the file fails the whole read.
bool ReadNames(const Bytes &font, const TableRecord &table, std::vector<NameRecord> &names)
{
    if (table.length < 6)
        return false;
    size_t base = table.offset;
    uint32_t count = Be16(font, base + 2);
    size_t strings = base + Be16(font, base + 4);
    if (6 + 12ull * count > table.length)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = base + 6 + 12 * i;
        NameRecord r = {Be16(font, at), Be16(font, at + 2), Be16(font, at + 4), Be16(font, at + 6), {}};
        size_t from = strings + Be16(font, at + 10);
        size_t length = Be16(font, at + 8);
        if (from + length > font.size())
            return false;
        r.text.assign(font.begin() + static_cast<long>(from), font.begin() + static_cast<long>(from + length));
        names.push_back(r);
    }
    return true;
}

} // namespace

// Returns empty on any parse failure. Otherwise ids 1, 16 and 18 become family, 3 becomes "family:
// style" and 4 the full name (family alone for Regular). Id 6 is family without spaces, a dash and
// the style, so "Old Type" Bold gives "OldType-Bold".
Bytes RenameFontFamily(const Bytes &font, const std::string &family, const std::string &style)
{
    std::vector<TableRecord> tables;
    if (!ReadTables(font, tables))
        return {};
    std::vector<NameRecord> names;
    for (const TableRecord &t : tables)
        if (t.tag == kNameTag && !ReadNames(font, t, names))
            return {};
    std::string compact;
    for (char c : family)
        if (c != ' ')
            compact += c;
    for (NameRecord &r : names) {
        std::string text;
        switch (r.id) {
        case 1: case 16: case 18: text = family; break;
        case 3: text = family + ": " + style; break;
        case 4: text = style == "Regular" ? family : family + " " + style; break;
        case 6: text = compact + "-" + style; break;
        default: continue;
        }
        r.text = EncodeName(r.platform, text);
    }
    // The new name table: the same records in the same order, strings packed after them.
    Bytes name;
    // A format 0 header, with the string storage right after the 12-byte records.
    PushBe16(name, 0);
    PushBe16(name, static_cast<uint32_t>(names.size()));
    PushBe16(name, static_cast<uint32_t>(6 + 12 * names.size()));
    Bytes strings;
    for (const NameRecord &r : names) {
        PushBe16(name, r.platform);
        PushBe16(name, r.encoding);
        PushBe16(name, r.language);
        PushBe16(name, r.id);
        PushBe16(name, static_cast<uint32_t>(r.text.size()));
        // Each offset is relative to the string storage; equal strings are stored again rather
        // than shared.
        PushBe16(name, static_cast<uint32_t>(strings.size()));
        strings.insert(strings.end(), r.text.begin(), r.text.end());
    }
    name.insert(name.end(), strings.begin(), strings.end());

    // The file again: the same directory, every table 4-byte aligned in its old order.
    Bytes out(font.begin(), font.begin() + 12 + 16 * static_cast<long>(tables.size()));
    std::vector<TableRecord> sorted = tables;
    // Tables are laid out in their old file order (by offset), while the directory entries keep
    // their own order.
    std::sort(sorted.begin(), sorted.end(), [](const TableRecord &a, const TableRecord &b) { return a.offset < b.offset; });
    size_t headAt = 0;
    for (const TableRecord &t : sorted) {
        // Every table starts 4-byte aligned, which the word-based checksums rely on.
        while (out.size() % 4)
            out.push_back(0);
        size_t at = out.size();
        size_t length = t.length;
        if (t.tag == kNameTag) {
            out.insert(out.end(), name.begin(), name.end());
            length = name.size();
        } else {
            out.insert(out.end(), font.begin() + t.offset, font.begin() + t.offset + t.length);
        }
        if (t.tag == kHeadTag) {
            headAt = at;
            // The head checkSumAdjustment is zeroed before the head checksum and the whole-file
            // sum are taken.
            SetBe32(out, at + 8, 0);
        }
        // Entries are matched by tag, so every directory entry with this tag gets this table's
        // checksum, offset and length.
        for (size_t i = 0; i < tables.size(); ++i) {
            if (tables[i].tag != t.tag)
                continue;
            size_t record = 12 + 16 * i;
            SetBe32(out, record + 4, TableChecksum(out, at, length));
            SetBe32(out, record + 8, static_cast<uint32_t>(at));
            SetBe32(out, record + 12, static_cast<uint32_t>(length));
        }
    }
    while (out.size() % 4)
        out.push_back(0);
    // headAt stays 0 only without a head table, since tables always follow the directory. The
    // adjustment is 0xB1B0AFBA minus the sum of the whole file.
    if (headAt)
        SetBe32(out, headAt + 8, 0xB1B0AFBAu - TableChecksum(out, 0, out.size()));
    return out;
}

// Returns the first family name (id 1) on platform 3, keeping the low byte of each UTF-16BE unit.
// The result is empty when parsing fails or no such record exists.
std::string ReadFontFamily(const Bytes &font)
{
    std::vector<TableRecord> tables;
    std::vector<NameRecord> names;
    if (!ReadTables(font, tables))
        return {};
    for (const TableRecord &t : tables)
        if (t.tag == kNameTag && !ReadNames(font, t, names))
            return {};
    for (const NameRecord &r : names) {
        if (r.id != 1 || r.platform != 3)
            continue;
        std::string text;
        for (size_t i = 1; i < r.text.size(); i += 2)
            text += static_cast<char>(r.text[i]);
        return text;
    }
    return {};
}

// ---- Files --------------------------------------------------------------------------------------

bool ReadFileBytes(const std::string &path, Bytes &out)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Without a high word only the low 32 bits of the size are read.
    DWORD size = GetFileSize(file, NULL);
    out.resize(size);
    DWORD done = 0;
    // An empty file succeeds without a read; otherwise a short read counts as failure.
    bool ok = size == 0 || (ReadFile(file, out.data(), size, &done, NULL) && done == size);
    CloseHandle(file);
    return ok;
}

void MakeFoldersFor(const std::string &path)
{
    // Starting at 3 skips a drive root such as C:\. A folder is created up to each separator, and
    // failures for folders that already exist are ignored.
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), NULL);
    }
}

// Writes to path + ".tmp" and then moves that over the target, so a failed write leaves any old
// file in place. On failure the temporary file is deleted.
bool WriteFileBytes(const std::string &path, const Bytes &bytes)
{
    MakeFoldersFor(path);
    std::string temporary = path + ".tmp";
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, NULL) &&
                                done == bytes.size());
    // The handle is closed even after a failed write, and a failed close also counts as failure.
    ok = CloseHandle(file) && ok;
    if (ok)
        ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok)
        DeleteFileA(temporary.c_str());
    return ok;
}

namespace {

// The result of CreateStreamA is not checked, so the stream stays null when creation fails.
IStdStream *NewStream(const CLSID &kind, const void *source, DWORD mode)
{
    IStdStream *stream = nullptr;
    CreateStreamA(&IID_IStdStream, &kind, source, mode, reinterpret_cast<void **>(&stream));
    return stream;
}

// Rewinds before reading and trims to the count actually read, so a short read gives fewer bytes
// and a negative size gives none.
Bytes ReadAll(IStdStream *stream)
{
    LONG size = 0;
    stream->GetSize(&size);
    Bytes out(size > 0 ? static_cast<size_t>(size) : 0);
    LONG done = 0;
    stream->SetPosition(0);
    if (!out.empty())
        stream->Read(out.data(), size, &done);
    out.resize(done > 0 ? static_cast<size_t>(done) : 0);
    return out;
}

} // namespace

Bytes Compress(const Bytes &bytes)
{
    IStdStream *memory = NewStream(CLSID_StdMemoryStream, nullptr, 0);
    // The compression stream writes into the memory stream. Finish is called before the memory is
    // read back.
    IStdStream *deflate = NewStream(CLSID_StdCompressionStream, memory, STDSTREAM_COMPRESSION_MAX);
    deflate->Write(bytes.data(), static_cast<LONG>(bytes.size()), nullptr);
    IStdCompressionStream *finish = nullptr;
    if (SUCCEEDED(deflate->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finish)))) {
        finish->Finish();
        finish->Release();
    }
    deflate->Release();
    Bytes out = ReadAll(memory);
    memory->Release();
    return out;
}

Bytes Decompress(const Bytes &bytes)
{
    IStdStream *memory = NewStream(CLSID_StdMemoryStream, nullptr, 0);
    // The memory stream is filled and rewound so the decompression stream reads from its start.
    memory->Write(bytes.data(), static_cast<LONG>(bytes.size()), nullptr);
    memory->SetPosition(0);
    IStdStream *inflate = NewStream(CLSID_StdDecompressionStream, memory, 0);
    Bytes out;
    // A null decompression stream gives empty output.
    if (inflate) {
        out = ReadAll(inflate);
        inflate->Release();
    }
    memory->Release();
    return out;
}

} // namespace content
