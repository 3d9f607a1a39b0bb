// Helpers every library of the system shares: the message box, the allocation routine, bounded
// text with the fixed character conversion, number and vector helpers, the random source.
#pragma once

#include <KavroEngine/KavroTypes.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Text buffer sizes, in characters.
constexpr size_t KAVRO_PATH_CHARS = 260;
constexpr size_t KAVRO_MESSAGE_CHARS = 1024;
constexpr size_t KAVRO_NUMBER_CHARS = 20;

// ---- Message box -------------------------------------------------------------------------------

// The one place where the system shows a message box. With GRIMVALE_UNATTENDED set in the
// environment no window opens: the caption and text go to stderr and are appended to the file
// named by GRIMVALE_MESSAGE_CAPTURE (when set), and the box answers its default button. With
// GRIMVALE_REAL_MESSAGE_BOXES set as well, the text is captured and the box opens all the same
// (a test answers it with posted input). A box that cannot open (in a process that can make no
// window) says its words as an unattended one does.
//
// Each program and library linking these helpers has a copy of its own. When the process's
// program exports GRIMVALE_PROGRAM_MESSAGE_BOX, every copy hands its boxes to that function, so
// that the program's hooks see every box of the process, whichever library raises it.
int GrimvaleMessageBox(HWND owner, const char *text, const char *caption, UINT type);

// The name of the program's export that takes every box of the process; it has the signature of
// GrimvaleMessageBox and shows the box with ShowModuleMessageBox.
#define GRIMVALE_PROGRAM_MESSAGE_BOX "GrimvaleProgramMessageBox"
typedef int (*GrimvaleMessageBoxProc)(HWND owner, const char *text, const char *caption, UINT type);

// What an unattended box does with its words, without a box: the caption and text to stderr, and
// the text appended to the file named by GRIMVALE_MESSAGE_CAPTURE (when set). For words that must
// be said where no box may open.
void CaptureMessage(const char *caption, const char *text);

// The box as this module shows it, with this module's hooks.
int ShowModuleMessageBox(HWND owner, const char *text, const char *caption, UINT type);

// The module's hooks around every box that opens as a window: `opening` runs first and answers
// the box's owner (it receives the owner the caller named, and may add flags to the box's type),
// `closed` runs once the box is answered. A box that opens no window calls neither. NULL removes
// a hook.
void SetMessageBoxHooks(HWND (*opening)(HWND owner, UINT *type), void (*closed)());

// Formats into 1024 characters (longer text is cut) and shows it with the caption "Message"
// and an information icon, owned by the calling thread's top-level window.
int ShowMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The top of the first non-child window's parent chain among the calling thread's windows.
HWND GetThreadTopLevelWindow();

// ---- Allocation --------------------------------------------------------------------------------

// Never returns NULL: on failure shows "Fatal Error: Out of memory" and ends the process with
// exit code 1. A request for zero bytes yields a distinct block.
void *KavroAlloc(size_t size);
void KavroFree(void *p);
[[noreturn]] void KavroOutOfMemory();

// ---- Bounded text ------------------------------------------------------------------------------
// Every routine writes a terminator and drops silently what does not fit; size >= 1.
// Narrow to wide sign-extends each byte; wide to narrow keeps the low byte. No code page.

inline wchar_t WidenChar(char c) { return static_cast<wchar_t>(static_cast<int16_t>(static_cast<signed char>(c))); }
inline char NarrowChar(wchar_t c) { return static_cast<char>(static_cast<uint16_t>(c) & 0xFF); }

char *CopyStringA(char *dst, const char *src, size_t size);
wchar_t *CopyStringW(wchar_t *dst, const wchar_t *src, size_t size);
wchar_t *CopyStringA2W(wchar_t *dst, const char *src, size_t size);
char *CopyStringW2A(char *dst, size_t size, const wchar_t *src);
char *AppendStringA(char *dst, size_t size, const char *src);
// Appends to a message buffer of KAVRO_MESSAGE_CHARS characters.
char *AppendStringW2A(char *dst, const wchar_t *src);
wchar_t *PrependStringW(wchar_t *dst, const wchar_t *prefix, size_t size);

// Signed decimal text of value into a buffer of KAVRO_NUMBER_CHARS characters.
char *IntToString(int32_t value, char *dst);

// ---- Numbers and vectors -----------------------------------------------------------------------

inline bool IsNotEqualGUID(const GUID &a, const GUID &b) { return !IsEqualGUID(a, b); }

// The random source: one state per thread, starting at 1; each draw yields 0..32767.
int RandomDraw();
// Restarts the calling thread's sequence (tests use it to make draws reproducible).
void SeedRandom(uint32_t seed);
double RandomUnit();        // draw / 32767.0
uint32_t Random32();        // draw scaled to 0..0xFFFFFFFE

double VectorLength(const VECTOR3D &v);
double DotProduct(const VECTOR3D &a, const VECTOR3D &b);
double VectorDistance(const VERTEX3D &a, const VERTEX3D &b);
// out = b x a (the engine's winding).
void CrossProduct(const VECTOR3D &a, const VECTOR3D &b, VECTOR3D &out);
double AngleBetweenVectors(const VECTOR3D &a, const VECTOR3D &b);
// Wraps into [0, 2 pi].
double WrapAngle(double angle);

uint32_t Pow2(uint32_t n);                 // by doubling: 0 from n = 32 on
int Log2OfPowerOfTwo(uint32_t value);      // smallest n in 0..99 with Pow2(n) == value, else -1
uint32_t SwapRedBlue(uint32_t colour);
