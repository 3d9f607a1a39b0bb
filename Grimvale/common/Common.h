// The game program's shared free functions: bounded 8-bit text, paths and files, resources,
// random numbers, vector and plane maths, a BMP writer, and texture-size rounding.
// They hold no state, never throw and report through their results.
#pragma once

#include <KavroEngine/KavroTypes.h>

#include <windows.h>

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---- Bounded text (every routine returns dst; sizes count the terminator) -----------------------

char *StringCopy(char *dst, size_t dstSize, const char *src);
char *StringAppend(char *dst, size_t dstSize, const char *src);
char *StringInsert(char *str, size_t strSize, size_t index, const char *text);
bool StringEqual(const char *a, const char *b);
char *StringToLower(char *str, size_t size);
// An over-long result leaves an empty text.
char *FormatString(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
// The same into a buffer of 1024 bytes.
char *FormatStringV(char *buffer, const char *format, va_list args);
char *IntToText(int32_t value, char *dst, size_t dstSize, int radix);
char *DoubleToText(double value, int digits, char *dst, size_t dstSize);

// ---- Paths and files ---------------------------------------------------------------------------

bool IsPathSeparator(char c);
char *GetFileExtension(char *dst, size_t dstSize, const char *path);
char *RemoveLastPathComponent(char *path);
char *GetLastPathComponent(char *dst, size_t dstSize, const char *path);
// False only when the path or file is not found; the thread's last error is kept.
bool FileExists(const char *path);
// 1 when file was written strictly later than other; 0 otherwise or when either cannot be opened.
int IsFileNewer(const char *file, const char *other);
// The system's words for an error code (as GetLastError answers it), without the line end; the
// number when the system has none.
char *SystemErrorText(DWORD error, char *dst, size_t dstSize);
// The size of the RT_RCDATA resource (0 when missing); copies it when buffer is large enough.
uint32_t LoadRCDataResource(HMODULE module, const char *name, void *buffer, uint32_t bufferSize);

// A test asks for a fault at the place named (GRIMVALE_TEST_FAULT holds that name), to see how the
// program meets it; only unattended runs (GRIMVALE_UNATTENDED set) take the request.
bool TestFaultRequested(const char *place);
// Under the "stalled dump" fault (a thread faults as the program ends, and the dump's writes into
// its file never end), the crash report gives its dump up after this long in place of minutes.
constexpr DWORD kStalledDumpFaultBound = 10000;

// ---- Random numbers (on the C runtime's rand, not seeded here) ---------------------------------

double RandomFraction();
uint32_t RandomIndex(uint32_t n);

// ---- Texture sizes -----------------------------------------------------------------------------

// The smallest power of two from 1 to 65536 that is at least n; 0 with a message beyond that.
uint32_t GetTextureValidDimension(uint32_t n);

// ---- BMP image in memory -----------------------------------------------------------------------

// Returns the file size; writes the file only when the pixels and the output are large enough.
uint32_t CreateBitmapFile(uint32_t width, uint32_t height, uint32_t bitsPerPixel, const void *pixels,
                          uint32_t pixelsSize, void *out, uint32_t outSize);

// ---- Vector and plane maths --------------------------------------------------------------------
// In a namespace of their own: the engine's helpers use some of the same names with another
// winding.

namespace grimvale {

// Value operations on the engine's VECTOR3D (a shared plain type without members of this kind).
inline VECTOR3D Negated(const VECTOR3D &v) { return VECTOR3D(-v.x, -v.y, -v.z); }
inline VECTOR3D &AddTo(VECTOR3D &v, double x, double y, double z)
{
    v.x += x;
    v.y += y;
    v.z += z;
    return v;
}
inline VECTOR3D &MultiplyBy(VECTOR3D &v, double k)
{
    v.x *= k;
    v.y *= k;
    v.z *= k;
    return v;
}
inline VECTOR3D &DivideBy(VECTOR3D &v, double k)
{
    v.x /= k;
    v.y /= k;
    v.z /= k;
    return v;
}

void SubtractPoints(VECTOR3D &out, double x1, double y1, double z1, double x2, double y2, double z2);
// out = a x b
void CrossProduct(const VECTOR3D &a, const VECTOR3D &b, VECTOR3D &out);
double DotProduct(const VECTOR3D &a, const VECTOR3D &b);
double VectorLength(const VECTOR3D &v);
// 0..pi; 0 when either vector has no length.
double AngleBetween(const VECTOR3D &a, const VECTOR3D &b);
// plane = a, b, c, d; out untouched for a plane without normal.
void ProjectPointOnPlane(const double plane[4], const VERTEX3D &point, VERTEX3D &out);
uint32_t IntPower(uint32_t base, uint32_t exponent);

// 2-D helpers on any record whose first members are x and y.
template <class A, class B>
double DotProduct2D(const A &a, const B &b) { return a.x * b.x + a.y * b.y; }
template <class A>
double VectorLength2D(const A &v) { return std::sqrt(v.x * v.x + v.y * v.y); }
template <class A, class B>
double Distance2D(const A &a, const B &b)
{
    double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
// out = point turned about centre by angle, counter-clockwise.
template <class C, class P, class O>
void RotatePoint2D(const C &centre, const P &point, double angle, O &out)
{
    out.x = point.x;
    out.y = point.y;
    double d = Distance2D(centre, point);
    if (d == 0)
        return;
    double c = (point.x - centre.x) / d;
    c = c < -1 ? -1 : (c > 1 ? 1 : c);
    double theta = centre.y < point.y ? std::acos(c) : -std::acos(c);
    out.x = centre.x + d * std::cos(theta + angle);
    out.y = centre.y + d * std::sin(theta + angle);
}

} // namespace grimvale
