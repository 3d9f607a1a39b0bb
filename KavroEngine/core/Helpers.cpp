/*
 * Implements the shared helpers: the message-box path with its unattended capture and hooks, the
 * allocation routine with a failure countdown for tests, bounded text copies, and number, vector
 * and random helpers. GrimvaleMessageBox hands each box to the program's exported function when
 * one exists, else to ShowModuleMessageBox, which consults the environment and the two hook
 * pointers that SetMessageBoxHooks sets. Allocation and the random source keep their state in
 * file-level variables, the random state one per thread.
 */
#include "Helpers.h"
#include "AllocationGuard.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// ---- Message box -------------------------------------------------------------------------------

namespace {

bool IsSet(const char *variable)
{
    char value[8];
    // GetEnvironmentVariableA answers the needed size when the value is longer than the buffer, so
    // any non-empty value counts as set; an empty one does not.
    return GetEnvironmentVariableA(variable, value, sizeof(value)) > 0;
}

HWND (*g_pfnBoxOpening)(HWND, UINT *) = NULL;
void (*g_pfnBoxClosed)() = NULL;

// The box's default button: the one MB_DEFBUTTON1..4 names, the first when it names none.
int DefaultAnswer(UINT type)
{
    static const struct
    {
        UINT type;
        int buttons[3];
    } kBoxes[] = {
        {MB_OKCANCEL, {IDOK, IDCANCEL, 0}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO, 0}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}},
    };
    // MB_DEFBUTTON2 gives 1 and MB_DEFBUTTON4 gives 3; an index of 3, or one naming a missing
    // third button (MB_OKCANCEL with MB_DEFBUTTON3), falls back to the first button. A plain MB_OK
    // matches no row and answers IDOK.
    const UINT which = (type & MB_DEFMASK) >> 8;
    for (const auto &box : kBoxes)
        if ((type & MB_TYPEMASK) == box.type)
            return which < 3 && box.buttons[which] ? box.buttons[which] : box.buttons[0];
    return IDOK;
}

} // namespace

void CaptureMessage(const char *caption, const char *text)
{
    fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("GRIMVALE_MESSAGE_CAPTURE", path, sizeof(path));
    // A result of 0 means unset; one at or above the buffer size is the length the path would
    // need, so an over-long path is not used.
    if (n == 0 || n >= sizeof(path))
        return;
    // Appended and closed at once, so several processes and libraries may share the file.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    if (text)
        WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, NULL);
    WriteFile(file, "\n", 1, &written, NULL);
    CloseHandle(file);
}

namespace {

BOOL CALLBACK EnumThreadWindowsProc(HWND window, LPARAM param)
{
    WINDOWINFO info = {};
    info.cbSize = sizeof(info);
    GetWindowInfo(window, &info);
    // Child windows are skipped; returning FALSE after the first other window stops the
    // enumeration, so that window's chain decides the result.
    if (info.dwStyle & WS_CHILD)
        return TRUE;
    HWND desktop = GetDesktopWindow();
    HWND top = window;
    for (HWND parent = GetParent(top); parent && parent != desktop; parent = GetParent(top))
        top = parent;
    *reinterpret_cast<HWND *>(param) = top;
    return FALSE;
}

} // namespace

int ShowModuleMessageBox(HWND owner, const char *text, const char *caption, UINT type)
{
    if (IsSet("GRIMVALE_UNATTENDED")) {
        CaptureMessage(caption, text);
        if (!IsSet("GRIMVALE_REAL_MESSAGE_BOXES"))
            return DefaultAnswer(type);
    }
    if (g_pfnBoxOpening)
        owner = g_pfnBoxOpening(owner, &type);
    const int answer = MessageBoxA(owner, text, caption, type);
    if (g_pfnBoxClosed)
        g_pfnBoxClosed();
    // A box that could not open (in a process that can make no window) says its words where an
    // unattended box's go, unless they went there already.
    if (answer <= 0 && !IsSet("GRIMVALE_UNATTENDED"))
        CaptureMessage(caption, text);
    return answer;
}

int GrimvaleMessageBox(HWND owner, const char *text, const char *caption, UINT type)
{
    // Looked up once per module, in the process's executable; the cast passes through a plain
    // function pointer type.
    static const GrimvaleMessageBoxProc program = reinterpret_cast<GrimvaleMessageBoxProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA(NULL), GRIMVALE_PROGRAM_MESSAGE_BOX)));
    return program ? program(owner, text, caption, type) : ShowModuleMessageBox(owner, text, caption, type);
}

void SetMessageBoxHooks(HWND (*opening)(HWND owner, UINT *type), void (*closed)())
{
    g_pfnBoxOpening = opening;
    g_pfnBoxClosed = closed;
}

HWND GetThreadTopLevelWindow()
{
    HWND result = NULL;
    EnumThreadWindows(GetCurrentThreadId(), EnumThreadWindowsProc, reinterpret_cast<LPARAM>(&result));
    return result;
}

int ShowMessage(const char *format, ...)
{
    char text[KAVRO_MESSAGE_CHARS];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Guarantees the terminator even where the formatted text filled the whole buffer.
    text[sizeof(text) - 1] = 0;
    return GrimvaleMessageBox(GetThreadTopLevelWindow(), text, "Message", MB_OK | MB_ICONINFORMATION);
}

// ---- Allocation --------------------------------------------------------------------------------

namespace {

KavroOutOfMemoryHandler g_OutOfMemoryHandler = nullptr;
int64_t g_FailAllocationAfter = -1;

} // namespace

void SetKavroOutOfMemoryHandler(KavroOutOfMemoryHandler handler)
{
    g_OutOfMemoryHandler = handler;
}

void ThrowBadAlloc()
{
    throw std::bad_alloc();
}

void KavroFailAllocationAfter(int64_t count)
{
    g_FailAllocationAfter = count;
}

void KavroOutOfMemory()
{
    // The handler runs before the message and the exit, and cannot prevent the exit.
    if (g_OutOfMemoryHandler)
        g_OutOfMemoryHandler();
    ShowMessage("Fatal Error: Out of memory");
    exit(1);
}

void *KavroAlloc(size_t size)
{
    // With a count of 2, the first two calls succeed (2 to 1, 1 to 0), the third fails and leaves
    // -1, so every later call succeeds again.
    const bool fail = g_FailAllocationAfter >= 0 && g_FailAllocationAfter-- == 0;
    // A zero-byte request asks for one byte.
    void *p = fail ? nullptr : malloc(size ? size : 1);
    if (!p)
        KavroOutOfMemory();
    return p;
}

void KavroFree(void *p)
{
    free(p);
}

// ---- Bounded text ------------------------------------------------------------------------------

char *CopyStringA(char *dst, const char *src, size_t size)
{
    size_t n = 0;
    // Stops one short of size to keep room for the terminator: size 4 with "hello" gives "hel".
    while (n + 1 < size && src[n])
        dst[n] = src[n], ++n;
    dst[n] = 0;
    return dst;
}

wchar_t *CopyStringW(wchar_t *dst, const wchar_t *src, size_t size)
{
    size_t n = 0;
    while (n + 1 < size && src[n])
        dst[n] = src[n], ++n;
    dst[n] = 0;
    return dst;
}

wchar_t *CopyStringA2W(wchar_t *dst, const char *src, size_t size)
{
    size_t n = 0;
    while (n + 1 < size && src[n])
        dst[n] = WidenChar(src[n]), ++n;
    dst[n] = 0;
    return dst;
}

char *CopyStringW2A(char *dst, size_t size, const wchar_t *src)
{
    size_t n = 0;
    while (n + 1 < size && src[n])
        dst[n] = NarrowChar(src[n]), ++n;
    dst[n] = 0;
    return dst;
}

char *AppendStringA(char *dst, size_t size, const char *src)
{
    size_t used = 0;
    // A dst with no terminator within size leaves used equal to size, and the call then changes
    // nothing.
    while (used < size && dst[used])
        ++used;
    if (used + 1 >= size)
        return dst;
    size_t n = 0;
    // With size 8, "abcde" and "xyz" give "abcdexy".
    while (used + n + 1 < size && src[n])
        dst[used + n] = src[n], ++n;
    dst[used + n] = 0;
    return dst;
}

char *AppendStringW2A(char *dst, const wchar_t *src)
{
    size_t used = 0;
    while (used < KAVRO_MESSAGE_CHARS && dst[used])
        ++used;
    if (used + 1 >= KAVRO_MESSAGE_CHARS)
        return dst;
    size_t n = 0;
    while (used + n + 1 < KAVRO_MESSAGE_CHARS && src[n])
        dst[used + n] = NarrowChar(src[n]), ++n;
    dst[used + n] = 0;
    return dst;
}

wchar_t *PrependStringW(wchar_t *dst, const wchar_t *prefix, size_t size)
{
    size_t lenDst = wcslen(dst);
    size_t lenPrefix = wcslen(prefix);
    // All or nothing: when the prefix, the text and the terminator do not fit together, dst is
    // returned unchanged.
    if (lenDst + lenPrefix >= size)
        return dst;
    // memmove, because the shifted text overlaps its old place.
    memmove(dst + lenPrefix, dst, (lenDst + 1) * sizeof(wchar_t));
    memcpy(dst, prefix, lenPrefix * sizeof(wchar_t));
    return dst;
}

char *IntToString(int32_t value, char *dst)
{
    char text[KAVRO_NUMBER_CHARS];
    // The longest value, -2147483648, takes 11 characters plus the terminator.
    snprintf(text, sizeof(text), "%ld", static_cast<long>(value));
    return CopyStringA(dst, text, KAVRO_NUMBER_CHARS);
}

// ---- Numbers and vectors -----------------------------------------------------------------------

namespace {
thread_local uint32_t t_randomState = 1;
}

int RandomDraw()
{
    // The state wraps modulo 2^32 through uint32 arithmetic; from the starting state 1 the first
    // draw is (2745024 >> 16) & 0x7FFF = 41.
    t_randomState = t_randomState * 214013u + 2531011u;
    return static_cast<int>((t_randomState >> 16) & 0x7FFF);
}

void SeedRandom(uint32_t seed)
{
    t_randomState = seed;
}

double RandomUnit()
{
    return RandomDraw() / 32767.0;
}

uint32_t Random32()
{
    double scaled = RandomDraw() / 32767.0 * 4294967295.0;
    uint32_t r = static_cast<uint32_t>(scaled);
    // A draw of 32767 scales to 0xFFFFFFFF, which is moved down to 0xFFFFFFFE.
    return r == 0xFFFFFFFFu ? 0xFFFFFFFEu : r;
}

double VectorLength(const VECTOR3D &v)
{
    return sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

double DotProduct(const VECTOR3D &a, const VECTOR3D &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double VectorDistance(const VERTEX3D &a, const VERTEX3D &b)
{
    double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

void CrossProduct(const VECTOR3D &a, const VECTOR3D &b, VECTOR3D &out)
{
    // Built in a temporary first, so out may be the same object as a or b.
    VECTOR3D r(a.z * b.y - a.y * b.z, a.x * b.z - a.z * b.x, a.y * b.x - a.x * b.y);
    out = r;
}

double AngleBetweenVectors(const VECTOR3D &a, const VECTOR3D &b)
{
    double la = VectorLength(a);
    // A zero-length vector has no direction; the angle is then 0.
    if (la == 0)
        return 0;
    double lb = VectorLength(b);
    if (lb == 0)
        return 0;
    VECTOR3D na(a.x / la, a.y / la, a.z / la), nb(b.x / lb, b.y / lb, b.z / lb);
    double d = DotProduct(na, nb);
    // Rounding can push the dot product of unit vectors just past ±1, where acos would yield NaN.
    if (d < -1)
        d = -1;
    if (d > 1)
        d = 1;
    return acos(d);
}

double WrapAngle(double x)
{
    const double T = 6.283185307179586;
    double t = x / T;
    // For 7, trunc(7 / 2π) is 1 and the result is 7 - 2π ≈ 0.717.
    if (x > T)
        x = x - trunc(t) * T;
    if (x < 0)
        x = x + (fabs(trunc(t)) + 1) * T;
    return x;
}

uint32_t Pow2(uint32_t n)
{
    uint32_t v = 1;
    // The product wraps to 0 after 32 doublings, which ends the loop.
    for (uint32_t i = 0; i < n && v; ++i)
        v *= 2;
    return v;
}

int Log2OfPowerOfTwo(uint32_t value)
{
    for (int n = 0; n < 100; ++n)
        if (Pow2(static_cast<uint32_t>(n)) == value)
            return n;
    return -1;
}

uint32_t SwapRedBlue(uint32_t colour)
{
    // Keeps bytes 1 and 3 and swaps bytes 0 and 2: 0x11223344 becomes 0x11443322.
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}
