/*
 * Replaces the program's global new and delete with malloc and free, and implements the bounded
 * text, path, file, resource, random-number, texture-size, BMP and vector routines. The text
 * routines keep every result terminated within the given size and return the destination, so calls
 * can be nested. The BMP writer and the resource loader answer a size even when they copy nothing,
 * so a caller can ask first and then supply a buffer. The vector and plane maths sits in its own
 * namespace, and its functions call each other by qualified name.
 */
#include "Common.h"

#include <Helpers.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- Allocation --------------------------------------------------------------------------------
// The program's allocation never answers NULL: failure ends the program with the shared message.

void *operator new(size_t size)
{
    // malloc(0) may answer NULL, which would be taken for exhaustion; asking for one byte keeps
    // every successful request non-null.
    void *p = std::malloc(size ? size : 1);
    if (!p)
        KavroOutOfMemory();
    return p;
}

// The array forms and the sized deletes all go to the same malloc and free pair.
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

// ---- Bounded text ------------------------------------------------------------------------------

char *StringCopy(char *dst, size_t dstSize, const char *src)
{
    // A null or zero-size destination is returned untouched, since there is no room even for the
    // terminator.
    if (!dst || dstSize == 0)
        return dst;
    // A null source copies as empty; truncation keeps dstSize - 1 characters, so "hello" into 4
    // bytes gives "hel".
    size_t n = src ? strlen(src) : 0;
    if (n > dstSize - 1)
        n = dstSize - 1;
    // memmove allows src to overlap dst.
    memmove(dst, src ? src : "", n);
    dst[n] = 0;
    return dst;
}

char *StringAppend(char *dst, size_t dstSize, const char *src)
{
    if (!dst || dstSize == 0 || !src)
        return dst;
    // strnlen bounds the scan, so a destination with no terminator within dstSize counts as full
    // and is left alone.
    size_t length = strnlen(dst, dstSize);
    if (length >= dstSize - 1)
        return dst;
    size_t n = strlen(src);
    // Example: dstSize 8 holding "abc" with src "defgh" leaves room for 4, giving "abcdefg".
    if (n > dstSize - 1 - length)
        n = dstSize - 1 - length;
    memmove(dst + length, src, n);
    dst[length + n] = 0;
    return dst;
}

char *StringInsert(char *str, size_t strSize, size_t index, const char *text)
{
    if (!str || !text || !*text)
        return str;
    size_t length = strlen(str), n = strlen(text);
    // Unlike copy and append, insertion never truncates: a text that would not fit, or an index
    // past the end, leaves str unchanged.
    if (length + n >= strSize || index > length)
        return str;
    // The tail moves first, terminator included (length - index + 1 bytes), then text fills the
    // gap; "ace" with "b" at index 1 becomes "abce".
    memmove(str + index + n, str + index, length - index + 1);
    memcpy(str + index, text, n);
    return str;
}

bool StringEqual(const char *a, const char *b)
{
    // Two null pointers compare equal; a null and a non-null never do.
    if (!a || !b)
        return a == b;
    return strcmp(a, b) == 0;
}

char *StringToLower(char *str, size_t size)
{
    if (!str || size == 0)
        return str;
    // Only ASCII A to Z change; the walk stops at the terminator or after size - 1 characters.
    for (size_t i = 0; i < size - 1 && str[i]; ++i)
        if (str[i] >= 'A' && str[i] <= 'Z')
            str[i] = static_cast<char>(str[i] - 'A' + 'a');
    return str;
}

static char *FormatInto(char *buffer, size_t size, const char *format, va_list args)
{
    if (!buffer || size == 0)
        return buffer;
    int n = vsnprintf(buffer, size, format ? format : "", args);
    // vsnprintf answers the length the full result needs; when that reaches size the partial text
    // is discarded, so size 4 with 12345 gives an empty text rather than "123".
    if (n < 0 || static_cast<size_t>(n) >= size)
        buffer[0] = 0;
    return buffer;
}

char *FormatString(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(buffer, size, format, args);
    va_end(args);
    return buffer;
}

char *FormatStringV(char *buffer, const char *format, va_list args)
{
    // The caller must supply at least 1024 bytes.
    return FormatInto(buffer, 1024, format, args);
}

char *IntToText(int32_t value, char *dst, size_t dstSize, int radix)
{
    char scratch[100];
    char *p = scratch + sizeof(scratch) - 1;
    *p = 0;
    // A radix outside 2 to 36 leaves p at the terminator, so dst receives an empty text.
    if (radix >= 2 && radix <= 36) {
        // Taking the magnitude in unsigned arithmetic lets INT32_MIN, which has no positive int32
        // counterpart, give 2147483648.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        // Digits come least significant first, written backwards from the terminator; -255 in
        // radix 16 gives "ff", then "-ff". The do loop makes zero print as "0".
        do {
            uint32_t digit = magnitude % static_cast<uint32_t>(radix);
            *--p = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            magnitude /= static_cast<uint32_t>(radix);
        } while (magnitude);
        if (value < 0)
            *--p = '-';
    }
    return StringCopy(dst, dstSize, p);
}

char *DoubleToText(double value, int digits, char *dst, size_t dstSize)
{
    char scratch[100];
    // The scratch buffer holds every form of up to 40 significant digits.
    if (digits < 1)
        digits = 1;
    if (digits > 40)
        digits = 40;
    // _gcvt chooses fixed or exponent notation itself; digits counts significant digits.
    _gcvt(value, digits, scratch);
    return StringCopy(dst, dstSize, scratch);
}

// ---- Paths and files ---------------------------------------------------------------------------

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

char *GetFileExtension(char *dst, size_t dstSize, const char *path)
{
    if (!path)
        return dst;
    // The scan runs from the last character down to index 1, so a leading dot, as in ".cfg", is
    // not an extension; with no dot dst is left as it was.
    for (size_t i = strlen(path); i-- > 1;)
        if (path[i] == '.')
            return StringCopy(dst, dstSize, path + i + 1);
    return dst;
}

char *RemoveLastPathComponent(char *path)
{
    if (!path)
        return path;
    bool seenOther = false;
    // Trailing separators are passed over until another character is seen; the cut then falls just
    // after the next separator or colon. "C:\a\b\" becomes "C:\a\", "C:x" becomes "C:", and a path
    // with neither is unchanged.
    for (size_t i = strlen(path); i-- > 0;) {
        char c = path[i];
        if (c == ':' || (IsPathSeparator(c) && seenOther)) {
            path[i + 1] = 0;
            return path;
        }
        if (!IsPathSeparator(c))
            seenOther = true;
    }
    return path;
}

char *GetLastPathComponent(char *dst, size_t dstSize, const char *path)
{
    if (!dst || dstSize == 0)
        return dst;
    size_t end = path ? strlen(path) : 0;
    // One trailing separator is dropped so "dir\name\" yields "name"; the name then runs back to
    // the previous separator or the start.
    if (end > 0 && IsPathSeparator(path[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !IsPathSeparator(path[start - 1]))
        --start;
    size_t n = end - start;
    if (n > dstSize - 1)
        n = dstSize - 1;
    if (n)
        memmove(dst, path + start, n);
    dst[n] = 0;
    if (n > 0 && IsPathSeparator(dst[n - 1]))
        dst[n - 1] = 0;
    return dst;
}

bool TestFaultRequested(const char *place)
{
    char value[64], unattended[8];
    const DWORD n = GetEnvironmentVariableA("GRIMVALE_TEST_FAULT", value, sizeof(value));
    // GetEnvironmentVariableA answers the length without terminator, or the size needed when the
    // buffer is too small, so a value of 64 characters or more never matches.
    return n > 0 && n < sizeof(value) && strcmp(value, place) == 0 &&
           GetEnvironmentVariableA("GRIMVALE_UNATTENDED", unattended, sizeof(unattended)) > 0;
}

char *SystemErrorText(DWORD error, char *dst, size_t dstSize)
{
    if (!dst || dstSize == 0)
        return dst;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, dst,
                             static_cast<DWORD>(dstSize), nullptr);
    // Trailing line ends, spaces and full stops are trimmed; when nothing is left, or
    // FormatMessageA fails, the numeric form is written instead.
    while (n > 0 && (dst[n - 1] == '\r' || dst[n - 1] == '\n' || dst[n - 1] == ' ' || dst[n - 1] == '.'))
        --n;
    if (n == 0)
        return FormatString(dst, dstSize, "error %lu", static_cast<unsigned long>(error));
    dst[n] = 0;
    return dst;
}

bool FileExists(const char *path)
{
    // The caller's last error is saved and restored so the check does not disturb a pending error
    // report.
    DWORD saved = GetLastError();
    bool exists = true;
    if (GetFileAttributesA(path ? path : "") == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        // Only the not-found errors mean absence; any other failure, such as denied access, counts
        // as existing.
        exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    SetLastError(saved);
    return exists;
}

static bool GetLastWriteTime(const char *path, uint64_t &time)
{
    HANDLE file = CreateFileA(path ? path : "", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME ft;
    bool ok = GetFileTime(file, NULL, NULL, &ft) != 0;
    CloseHandle(file);
    // The two halves join into one 64-bit count of 100-nanosecond intervals, which compare
    // directly.
    time = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return ok;
}

int IsFileNewer(const char *file, const char *other)
{
    uint64_t a, b;
    if (!GetLastWriteTime(file, a) || !GetLastWriteTime(other, b))
        return 0;
    // Equal times answer 0.
    return a > b ? 1 : 0;
}

uint32_t LoadRCDataResource(HMODULE module, const char *name, void *buffer, uint32_t bufferSize)
{
    if (!name)
        return 0;
    HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (!info)
        return 0;
    uint32_t size = SizeofResource(module, info);
    // A null or short buffer turns the call into a size query: the size is returned but nothing is
    // copied, so callers compare the result with bufferSize.
    if (!buffer || size == 0 || bufferSize < size)
        return size;
    HGLOBAL handle = LoadResource(module, info);
    const void *bytes = handle ? LockResource(handle) : NULL;
    if (!bytes)
        return 0;
    memcpy(buffer, bytes, size);
    return size;
}

// ---- Random numbers ----------------------------------------------------------------------------

double RandomFraction() { return rand() / 32767.0; }

uint32_t RandomIndex(uint32_t n)
{
    // With no range there is no valid index; 0 is answered.
    if (n == 0)
        return 0;
    // A rand result of 32767 scales to exactly n; the clamp keeps the index below n.
    uint32_t index = static_cast<uint32_t>(rand() / 32767.0 * n);
    return index >= n ? n - 1 : index;
}

// ---- Texture sizes -----------------------------------------------------------------------------

uint32_t GetTextureValidDimension(uint32_t n)
{
    // The size doubles from 1 until it reaches n: 100 gives 128, and 0 or 1 gives 1.
    for (uint32_t size = 1; size <= 65536; size <<= 1)
        if (size >= n)
            return size;
    ShowMessage("GetTextureValidDimension() : dwValue out of range");
    return 0;
}

// ---- BMP image ---------------------------------------------------------------------------------

static void Put16(uint8_t *&p, uint32_t v)
{
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
}

static void Put32(uint8_t *&p, uint32_t v)
{
    // Low half first, each half low byte first, giving the little-endian order BMP fields need.
    Put16(p, v & 0xFFFF);
    Put16(p, v >> 16);
}

uint32_t CreateBitmapFile(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const void *pixels,
                          uint32_t pixelsSize, void *out, uint32_t outSize)
{
    uint64_t sourceRow = static_cast<uint64_t>(width) * bitsPerPixel / 8;
    // Rows are padded to whole 32-bit words: width 3 at 24 bits has 9 source bytes but 12 in the
    // file, the last 3 zeroed.
    uint64_t rowBytes = (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    uint64_t imageSize = rowBytes * height;
    // 54 is the 14-byte file header plus the 40-byte info header written below.
    uint64_t fileSize = imageSize + 54;
    // An image whose size does not fit the format's 32-bit fields is refused outright.
    if (fileSize > 0xFFFFFFFFull)
        return 0;
    // With short input or output the call only reports the size needed, so a caller can pass null
    // first to size its buffer.
    if (!pixels || pixelsSize < sourceRow * height || !out || outSize < fileSize)
        return static_cast<uint32_t>(fileSize);
    uint8_t *p = static_cast<uint8_t *>(out);
    *p++ = 'B';
    *p++ = 'M';
    Put32(p, static_cast<uint32_t>(fileSize));
    Put32(p, 0);
    Put32(p, 54);
    Put32(p, 40);
    Put32(p, width);
    // A positive height marks bottom-up rows, so the first row of pixels becomes the image's
    // bottom row.
    Put32(p, height);
    Put16(p, 1);
    Put16(p, bitsPerPixel);
    // Compression 0 is uncompressed RGB.
    Put32(p, 0);
    Put32(p, static_cast<uint32_t>(imageSize));
    Put32(p, width);
    Put32(p, height);
    Put32(p, 0);
    Put32(p, 0);
    const uint8_t *src = static_cast<const uint8_t *>(pixels);
    // Unpadded rows copy in one block; otherwise each row is copied and its padding zeroed.
    if (rowBytes == sourceRow) {
        memcpy(p, src, static_cast<size_t>(imageSize));
    } else {
        for (uint32_t row = 0; row < height; ++row) {
            memcpy(p, src, static_cast<size_t>(sourceRow));
            memset(p + sourceRow, 0, static_cast<size_t>(rowBytes - sourceRow));
            p += rowBytes;
            src += sourceRow;
        }
    }
    return static_cast<uint32_t>(fileSize);
}

// ---- Vector and plane maths --------------------------------------------------------------------

namespace grimvale {

void SubtractPoints(VECTOR3D &out, double x1, double y1, double z1, double x2, double y2, double z2)
{
    out = VECTOR3D(x1 - x2, y1 - y2, z1 - z2);
}

void CrossProduct(const VECTOR3D &a, const VECTOR3D &b, VECTOR3D &out)
{
    out = VECTOR3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double DotProduct(const VECTOR3D &a, const VECTOR3D &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double VectorLength(const VECTOR3D &v) { return std::sqrt(grimvale::DotProduct(v, v)); }

double AngleBetween(const VECTOR3D &a, const VECTOR3D &b)
{
    double la = grimvale::VectorLength(a), lb = grimvale::VectorLength(b);
    if (la == 0 || lb == 0)
        return 0;
    double c = grimvale::DotProduct(a, b) / (la * lb);
    // Rounding can push the cosine slightly beyond -1 or 1, where acos would give NaN, hence the
    // clamp.
    c = c < -1 ? -1 : (c > 1 ? 1 : c);
    return std::acos(c);
}

void ProjectPointOnPlane(const double plane[4], const VERTEX3D &point, VERTEX3D &out)
{
    double a = plane[0], b = plane[1], c = plane[2], d = plane[3];
    double nn = a * a + b * b + c * c;
    if (nn == 0)
        return;
    // The foot of the perpendicular; exact for every orientation of the normal.
    double k = (a * point.x + b * point.y + c * point.z + d) / nn;
    // k is the point's plane value over the squared normal length; for plane 0,0,2,-4 (z = 2) and
    // point 1,1,5, k is 1.5 and the foot is 1,1,2.
    out = VERTEX3D(point.x - k * a, point.y - k * b, point.z - k * c);
    // Planes normal to an axis give that coordinate exactly.
    if (b == 0 && c == 0)
        out.x = -d / a;
    else if (a == 0 && c == 0)
        out.y = -d / b;
    else if (a == 0 && b == 0)
        out.z = -d / c;
}

uint32_t IntPower(uint32_t base, uint32_t exponent)
{
    uint32_t result = 1;
    // The product wraps modulo 2 to the 32; exponent 0 gives 1.
    while (exponent--)
        result *= base;
    return result;
}

} // namespace grimvale
