// Sounds, pictures, icons and the font of the game, made from code.
#include "Media.h"

#include <Common.h>
#include <Fluvia32.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace content {

namespace {

void Put16(Bytes &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes &out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutText(Bytes &out, const char *text) { out.insert(out.end(), text, text + strlen(text)); }

uint32_t Be16(const Bytes &b, size_t at) { return static_cast<uint32_t>(b[at] << 8 | b[at + 1]); }
uint32_t Be32(const Bytes &b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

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
    double total = 0;
    for (const Voice &v : voices)
        total = std::max(total, v.start + v.length);
    size_t count = static_cast<size_t>(total * sampleRate) + 1;
    std::vector<double> mix(count, 0.0);
    Random random(seed);
    for (const Voice &v : voices) {
        size_t first = static_cast<size_t>(v.start * sampleRate);
        size_t length = static_cast<size_t>(v.length * sampleRate);
        double phase = 0, noise = 0;
        for (size_t i = 0; i < length && first + i < count; ++i) {
            double t = static_cast<double>(i) / sampleRate;
            double k = v.length > 0 ? t / v.length : 0;
            double freq = v.freqFrom + (v.freqTo - v.freqFrom) * k;
            freq *= 1 + v.vibrato * std::sin(2 * kPi * 6 * t);
            phase += 2 * kPi * freq / sampleRate;
            double sine = std::sin(phase);
            double tone = sine * (1 - v.square) + (sine >= 0 ? 1 : -1) * v.square;
            // Noise smoothed a little so it reads as a hiss rather than clicks.
            noise = noise * 0.5 + random.Range(-1, 1) * 0.5;
            double envelope = std::min(1.0, t / std::max(v.attack, 1e-4)) * std::pow(1 - k, 1.5);
            mix[first + i] += (tone * (1 - v.noise) + noise * 2 * v.noise) * v.volume * envelope;
        }
    }
    uint32_t bytesPerSample = bits == 16 ? 2 : 1;
    uint32_t dataSize = static_cast<uint32_t>(count) * bytesPerSample;
    Bytes out;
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
        s = std::max(-1.0, std::min(1.0, s));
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
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    uint8_t *p = At(x, y);
    p[0] = static_cast<uint8_t>(c >> 24);
    p[1] = static_cast<uint8_t>(c >> 16);
    p[2] = static_cast<uint8_t>(c >> 8);
    p[3] = static_cast<uint8_t>(c);
}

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
    int step = bits / 8;
    pixels.reserve(static_cast<size_t>(image.width) * image.height * step);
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
    uint32_t maskRow = (static_cast<uint32_t>(image.width) + 31) / 32 * 4;
    uint32_t maskSize = maskRow * image.height;
    uint32_t imageSize = 40 + static_cast<uint32_t>(pixels.size()) + maskSize;
    Bytes out;
    Put16(out, 0);
    Put16(out, cursor ? 2 : 1);
    Put16(out, 1);
    out.push_back(static_cast<uint8_t>(image.width >= 256 ? 0 : image.width));
    out.push_back(static_cast<uint8_t>(image.height >= 256 ? 0 : image.height));
    out.push_back(0);
    out.push_back(0);
    Put16(out, cursor ? static_cast<uint32_t>(hotX) : 1);
    Put16(out, cursor ? static_cast<uint32_t>(hotY) : 32);
    Put32(out, imageSize);
    Put32(out, 22);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out, static_cast<uint32_t>(image.height) * 2);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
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

struct TableRecord
{
    uint32_t tag, offset, length;
};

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

struct NameRecord
{
    uint32_t platform, encoding, language, id;
    Bytes text;
};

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

namespace {

constexpr uint32_t FontTag(const char *t)
{
    return static_cast<uint32_t>(t[0]) << 24 | static_cast<uint32_t>(t[1]) << 16 | static_cast<uint32_t>(t[2]) << 8 |
           static_cast<uint32_t>(t[3]);
}

int32_t S16(const Bytes &b, size_t at) { return static_cast<int16_t>(Be16(b, at)); }

typedef std::map<uint32_t, Bytes> FontTables;

bool ReadFontTables(const Bytes &font, FontTables &tables)
{
    std::vector<TableRecord> records;
    if (!ReadTables(font, records))
        return false;
    for (const TableRecord &t : records)
        tables[t.tag] = Bytes(font.begin() + t.offset, font.begin() + t.offset + t.length);
    return true;
}

// A TrueType file of the tables: the directory sorted by tag, every table 4-byte aligned, the
// table checksums and the head table's file checksum adjustment made anew.
Bytes AssembleFont(FontTables tables)
{
    uint32_t count = static_cast<uint32_t>(tables.size());
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    Bytes out;
    PushBe16(out, 0x0001);
    PushBe16(out, 0x0000);
    PushBe16(out, count);
    PushBe16(out, power * 16);
    PushBe16(out, log2);
    PushBe16(out, count * 16 - power * 16);
    out.resize(12 + 16 * count, 0);
    auto head = tables.find(FontTag("head"));
    if (head != tables.end() && head->second.size() >= 12)
        SetBe32(head->second, 8, 0);
    size_t headAt = 0, index = 0;
    for (const auto &table : tables) {
        size_t at = out.size();
        if (table.first == FontTag("head"))
            headAt = at;
        out.insert(out.end(), table.second.begin(), table.second.end());
        while (out.size() % 4)
            out.push_back(0);
        size_t record = 12 + 16 * index++;
        SetBe32(out, record, table.first);
        SetBe32(out, record + 4, TableChecksum(out, at, table.second.size()));
        SetBe32(out, record + 8, static_cast<uint32_t>(at));
        SetBe32(out, record + 12, static_cast<uint32_t>(table.second.size()));
    }
    if (headAt)
        SetBe32(out, headAt + 8, 0xB1B0AFBAu - TableChecksum(out, 0, out.size()));
    return out;
}

} // namespace

Bytes RenameFontFamily(const Bytes &font, const std::string &family, const std::string &style)
{
    FontTables tables;
    std::vector<TableRecord> records;
    std::vector<NameRecord> names;
    if (!ReadTables(font, records) || !ReadFontTables(font, tables))
        return {};
    for (const TableRecord &t : records)
        if (t.tag == kNameTag && !ReadNames(font, t, names))
            return {};
    if (names.empty())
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
        PushBe16(name, static_cast<uint32_t>(strings.size()));
        strings.insert(strings.end(), r.text.begin(), r.text.end());
    }
    name.insert(name.end(), strings.begin(), strings.end());
    tables[kNameTag] = name;
    return AssembleFont(tables);
}

namespace {

// The glyph ids of the character codes through the Windows Unicode character map (format 4).
bool MapCodes(const Bytes &cmap, uint32_t first, uint32_t last, std::set<uint32_t> &glyphs)
{
    if (cmap.size() < 4)
        return false;
    uint32_t subtables = Be16(cmap, 2);
    for (uint32_t i = 0; i < subtables && 4 + 8 * i + 8 <= cmap.size(); ++i) {
        uint32_t platform = Be16(cmap, 4 + 8 * i), encoding = Be16(cmap, 6 + 8 * i);
        size_t sub = Be32(cmap, 8 + 8 * i);
        if (platform != 3 || encoding > 1 || sub + 14 > cmap.size() || Be16(cmap, sub) != 4)
            continue;
        uint32_t segments = Be16(cmap, sub + 6) / 2;
        size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
               ranges = deltas + 2 * segments;
        if (ranges + 2 * segments > cmap.size())
            return false;
        for (uint32_t code = first; code <= last; ++code) {
            for (uint32_t k = 0; k < segments; ++k) {
                if (code > Be16(cmap, ends + 2 * k))
                    continue;
                uint32_t start = Be16(cmap, starts + 2 * k), delta = Be16(cmap, deltas + 2 * k);
                uint32_t range = Be16(cmap, ranges + 2 * k);
                if (code < start)
                    break;
                uint32_t glyph = 0;
                if (range == 0) {
                    glyph = (code + delta) & 0xFFFF;
                } else {
                    size_t at = ranges + 2 * k + range + 2 * (code - start);
                    if (at + 2 <= cmap.size() && Be16(cmap, at))
                        glyph = (Be16(cmap, at) + delta) & 0xFFFF;
                }
                glyphs.insert(glyph);
                break;
            }
        }
        return true;
    }
    return false;
}

// The components of a composite glyph.
void Components(const Bytes &g, std::set<uint32_t> &glyphs)
{
    if (g.size() < 10 || S16(g, 0) >= 0)
        return;
    size_t at = 10;
    while (at + 4 <= g.size()) {
        uint32_t flags = Be16(g, at);
        glyphs.insert(Be16(g, at + 2));
        at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
        if (!(flags & 0x20))
            break;
    }
}

int32_t Narrow(int32_t x, double factor) { return static_cast<int32_t>(std::lround(x * factor)); }

void PushS16(Bytes &out, int32_t v) { PushBe16(out, static_cast<uint32_t>(v) & 0xFFFF); }

// One glyph narrowed, its instructions dropped; empty when it cannot be read.
Bytes NarrowGlyph(const Bytes &g, double factor)
{
    Bytes out;
    if (g.size() < 10)
        return out;
    int32_t contours = S16(g, 0);
    PushS16(out, contours);
    PushS16(out, Narrow(S16(g, 2), factor));
    PushS16(out, S16(g, 4));
    PushS16(out, Narrow(S16(g, 6), factor));
    PushS16(out, S16(g, 8));
    size_t at = 10;
    if (contours >= 0) {
        if (at + 2 * contours + 2 > g.size())
            return {};
        uint32_t points = contours ? Be16(g, at + 2 * (contours - 1)) + 1 : 0;
        out.insert(out.end(), g.begin() + static_cast<long>(at), g.begin() + static_cast<long>(at + 2 * contours));
        at += 2 * contours;
        at += 2 + Be16(g, at);
        PushBe16(out, 0);
        std::vector<uint8_t> flags;
        while (flags.size() < points) {
            if (at >= g.size())
                return {};
            uint8_t flag = g[at++];
            size_t repeat = 1;
            if (flag & 8) {
                if (at >= g.size())
                    return {};
                repeat += g[at++];
            }
            for (size_t k = 0; k < repeat && flags.size() < points; ++k)
                flags.push_back(flag);
        }
        std::vector<int32_t> xs;
        int32_t x = 0;
        for (uint8_t flag : flags) {
            if (flag & 2) {
                if (at >= g.size())
                    return {};
                x += (flag & 16) ? g[at] : -static_cast<int32_t>(g[at]);
                ++at;
            } else if (!(flag & 16)) {
                if (at + 2 > g.size())
                    return {};
                x += S16(g, at);
                at += 2;
            }
            xs.push_back(x);
        }
        size_t yStart = at;
        for (uint8_t flag : flags)
            at += (flag & 4) ? 1 : ((flag & 32) ? 0 : 2);
        if (at > g.size())
            return {};
        for (uint8_t flag : flags)
            out.push_back(static_cast<uint8_t>(flag & ~(2 | 8 | 16)));
        int32_t previous = 0;
        for (int32_t value : xs) {
            int32_t narrowed = Narrow(value, factor);
            PushS16(out, narrowed - previous);
            previous = narrowed;
        }
        out.insert(out.end(), g.begin() + static_cast<long>(yStart), g.begin() + static_cast<long>(at));
    } else {
        while (at + 4 <= g.size()) {
            uint32_t flags = Be16(g, at), glyph = Be16(g, at + 2);
            at += 4;
            uint32_t written = flags & ~0x100u;
            if (flags & 2) {
                int32_t dx, dy;
                if (flags & 1) {
                    if (at + 4 > g.size())
                        return {};
                    dx = S16(g, at);
                    dy = S16(g, at + 2);
                    at += 4;
                } else {
                    if (at + 2 > g.size())
                        return {};
                    dx = static_cast<int8_t>(g[at]);
                    dy = static_cast<int8_t>(g[at + 1]);
                    at += 2;
                }
                PushBe16(out, written | 1);
                PushBe16(out, glyph);
                PushS16(out, Narrow(dx, factor));
                PushS16(out, dy);
            } else {
                size_t length = (flags & 1) ? 4 : 2;
                if (at + length > g.size())
                    return {};
                PushBe16(out, written);
                PushBe16(out, glyph);
                out.insert(out.end(), g.begin() + static_cast<long>(at), g.begin() + static_cast<long>(at + length));
                at += length;
            }
            size_t transform = (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
            if (at + transform > g.size())
                return {};
            out.insert(out.end(), g.begin() + static_cast<long>(at), g.begin() + static_cast<long>(at + transform));
            at += transform;
            if (!(flags & 0x20))
                break;
        }
    }
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

void NarrowField(Bytes &table, size_t at, double factor, bool isSigned)
{
    if (at + 2 > table.size())
        return;
    int32_t v = isSigned ? S16(table, at) : static_cast<int32_t>(Be16(table, at));
    SetBe16(table, at, static_cast<uint32_t>(Narrow(v, factor)) & 0xFFFF);
}

} // namespace

Bytes CondenseFont(const Bytes &font, double factor, uint32_t first, uint32_t last)
{
    FontTables tables;
    if (!ReadFontTables(font, tables))
        return {};
    for (const char *needed : {"head", "hhea", "hmtx", "maxp", "loca", "glyf", "cmap"})
        if (!tables.count(FontTag(needed)))
            return {};
    Bytes &head = tables[FontTag("head")], &hhea = tables[FontTag("hhea")], &hmtx = tables[FontTag("hmtx")];
    const Bytes &maxp = tables[FontTag("maxp")], &loca = tables[FontTag("loca")], &glyf = tables[FontTag("glyf")];
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6)
        return {};
    uint32_t glyphCount = Be16(maxp, 4);
    bool longOffsets = S16(head, 50) != 0;
    std::vector<uint32_t> offsets(glyphCount + 1);
    for (uint32_t i = 0; i <= glyphCount; ++i) {
        size_t at = longOffsets ? 4 * i : 2 * i;
        if (at + (longOffsets ? 4 : 2) > loca.size())
            return {};
        offsets[i] = longOffsets ? Be32(loca, at) : 2 * Be16(loca, at);
    }
    for (uint32_t i = 0; i < glyphCount; ++i)
        if (offsets[i] > offsets[i + 1] || offsets[i + 1] > glyf.size())
            return {};
    auto glyphBytes = [&](uint32_t id) {
        return Bytes(glyf.begin() + offsets[id], glyf.begin() + offsets[id + 1]);
    };
    std::set<uint32_t> keep = {0};
    if (!MapCodes(tables[FontTag("cmap")], first, last, keep))
        return {};
    for (size_t before = 0; before != keep.size();) {
        before = keep.size();
        std::set<uint32_t> more = keep;
        for (uint32_t id : keep)
            if (id < glyphCount)
                Components(glyphBytes(id), more);
        keep = more;
    }
    Bytes newGlyf, newLoca;
    for (uint32_t id = 0; id < glyphCount; ++id) {
        PushBe16(newLoca, 0);
        PushBe16(newLoca, 0);
        SetBe32(newLoca, newLoca.size() - 4, static_cast<uint32_t>(newGlyf.size()));
        if (keep.count(id)) {
            Bytes g = NarrowGlyph(glyphBytes(id), factor);
            newGlyf.insert(newGlyf.end(), g.begin(), g.end());
        }
    }
    PushBe16(newLoca, 0);
    PushBe16(newLoca, 0);
    SetBe32(newLoca, newLoca.size() - 4, static_cast<uint32_t>(newGlyf.size()));
    tables[FontTag("glyf")] = newGlyf;
    tables[FontTag("loca")] = newLoca;
    SetBe16(head, 50, 1);
    NarrowField(head, 36, factor, true);
    NarrowField(head, 40, factor, true);
    uint32_t metrics = Be16(hhea, 34);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        if (i < metrics) {
            NarrowField(hmtx, 4 * i, factor, false);
            NarrowField(hmtx, 4 * i + 2, factor, true);
        } else {
            NarrowField(hmtx, 4 * metrics + 2 * (i - metrics), factor, true);
        }
    }
    for (size_t at : {10, 12, 14, 16})
        NarrowField(hhea, at, factor, at != 10);
    auto os2 = tables.find(FontTag("OS/2"));
    if (os2 != tables.end())
        NarrowField(os2->second, 2, factor, true);
    for (const char *dropped : {"fpgm", "prep", "cvt ", "hdmx", "LTSH", "VDMX", "kern", "GPOS", "GSUB", "GDEF"})
        tables.erase(FontTag(dropped));
    return AssembleFont(tables);
}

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
    DWORD size = GetFileSize(file, NULL);
    out.resize(size);
    DWORD done = 0;
    bool ok = size == 0 || (ReadFile(file, out.data(), size, &done, NULL) && done == size);
    CloseHandle(file);
    return ok;
}

void MakeFoldersFor(const std::string &path)
{
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), NULL);
    }
}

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
    ok = CloseHandle(file) && ok;
    if (ok)
        ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok)
        DeleteFileA(temporary.c_str());
    return ok;
}

namespace {

IStdStream *NewStream(const CLSID &kind, const void *source, DWORD mode)
{
    IStdStream *stream = nullptr;
    CreateStreamA(&IID_IStdStream, &kind, source, mode, reinterpret_cast<void **>(&stream));
    return stream;
}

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
    memory->Write(bytes.data(), static_cast<LONG>(bytes.size()), nullptr);
    memory->SetPosition(0);
    IStdStream *inflate = NewStream(CLSID_StdDecompressionStream, memory, 0);
    Bytes out;
    if (inflate) {
        out = ReadAll(inflate);
        inflate->Release();
    }
    memory->Release();
    return out;
}

} // namespace content
