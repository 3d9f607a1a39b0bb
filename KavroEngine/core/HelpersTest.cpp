/*
 * Checks the shared helpers through their results: bounded string copies, appends and prepends;
 * byte-wise narrow and wide conversion; angle wrapping and vector math; power-of-two and colour
 * helpers; the per-thread random source; and the shared message box. The message-box tests run
 * under a MessageCapture, which collects the text of each message as a line. Without the
 * environment variable set, a box is answered without a window. One test sets the variable and
 * answers the real box from a second thread.
 */
#include "Helpers.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

TEST(BoundedText, CopiesTruncateAndTerminate)
{
    char buf[8];
    memset(buf, 'x', sizeof(buf));
    // A size of 1 leaves room only for the terminator, so buf[0] becomes 0 even though the source
    // is longer.
    CopyStringA(buf, "abc", 1);
    EXPECT_EQ(buf[0], 0);
    // Size 5 keeps four characters and the terminator, so "abcdefghij" becomes "abcd".
    CopyStringA(buf, "abcdefghij", 5);
    EXPECT_STREQ(buf, "abcd");
    CopyStringA(buf, "ab", 8);
    EXPECT_STREQ(buf, "ab");

    wchar_t w[6];
    CopyStringW(w, L"abcdefg", 6);
    EXPECT_STREQ(w, L"abcde");
}

TEST(BoundedText, CharacterConversionHasNoCodePage)
{
    wchar_t w[4];
    // The byte 0xE9 is sign-extended rather than mapped through a code page, so it arrives as
    // 0xFFE9.
    CopyStringA2W(w, "\xE9" "a", 4);
    EXPECT_EQ(static_cast<uint16_t>(w[0]), 0xFFE9);
    EXPECT_EQ(w[1], L'a');
    char a[4];
    const wchar_t euro[] = {0x20AC, 0x0041, 0};
    // Narrowing keeps only the low byte, so 0x20AC becomes 0xAC.
    CopyStringW2A(a, 4, euro);
    EXPECT_EQ(static_cast<unsigned char>(a[0]), 0xAC);
    EXPECT_EQ(a[1], 'A');

    // Narrow -> wide -> narrow survives every byte value.
    char all[256], back[256];
    // Bytes 1 to 255 fill the first 255 slots, so every nonzero byte value is present once before
    // the terminator.
    for (int i = 1; i < 256; ++i)
        all[i - 1] = static_cast<char>(i);
    all[255] = 0;
    wchar_t wide[256];
    CopyStringA2W(wide, all, 256);
    CopyStringW2A(back, 256, wide);
    // The comparison covers the terminator too, and shows that the sign-extended wide values
    // narrow back to the original bytes.
    EXPECT_EQ(memcmp(all, back, 256), 0);
}

TEST(BoundedText, AppendAndPrepend)
{
    char buf[6] = "abcde";   // holds size - 1 characters already
    AppendStringA(buf, sizeof(buf), "x");
    EXPECT_STREQ(buf, "abcde");
    char empty[6] = "";
    AppendStringA(empty, sizeof(empty), "123456789");
    EXPECT_STREQ(empty, "12345");
    char partial[6] = "ab";
    // "ab" plus "cdefg" is cut at five characters in total, giving "abcde".
    AppendStringA(partial, sizeof(partial), "cdefg");
    EXPECT_STREQ(partial, "abcde");

    char msg[KAVRO_MESSAGE_CHARS] = "name: ";
    AppendStringW2A(msg, L"box");
    EXPECT_STREQ(msg, "name: box");

    wchar_t path[8] = L"file";
    PrependStringW(path, L"dir\\", 8);   // 8 characters + terminator do not fit
    // The prepend that does not fit leaves the text unchanged rather than cutting it.
    EXPECT_STREQ(path, L"file");
    PrependStringW(path, L"d\\", 8);
    EXPECT_STREQ(path, L"d\\file");
}

TEST(Helpers, IntToString)
{
    char buf[KAVRO_NUMBER_CHARS];
    EXPECT_STREQ(IntToString(0, buf), "0");
    EXPECT_STREQ(IntToString(-42, buf), "-42");
    // This checks that the most negative int32, which has no positive counterpart, comes out
    // correctly.
    EXPECT_STREQ(IntToString(INT32_MIN, buf), "-2147483648");
}

static const double kPi = 3.14159265358979323846;

TEST(Helpers, WrapAngleAndAngles)
{
    const double T = 6.283185307179586;
    struct Case { double in, out; };
    // The cases map -1 to T - 1 and 7 to 7 - T. Both 0 and T stay as they are, and -T goes to T,
    // not 0.
    const Case cases[] = {{-1, 5.283185307179586}, {7, 0.7168146928204138}, {T, T}, {0, 0}, {-T, T}, {1, 1}};
    for (const Case &c : cases)
        EXPECT_NEAR(WrapAngle(c.in), c.out, 1e-15) << c.in;
    // T must come back bit-for-bit, not just within the tolerance above.
    EXPECT_EQ(WrapAngle(T), T);

    // A zero-length vector on either side gives 0 instead of a division by zero.
    EXPECT_EQ(AngleBetweenVectors(VECTOR3D(0, 0, 0), VECTOR3D(1, 2, 3)), 0);
    EXPECT_EQ(AngleBetweenVectors(VECTOR3D(1, 2, 3), VECTOR3D(0, 0, 0)), 0);
    EXPECT_DOUBLE_EQ(AngleBetweenVectors(VECTOR3D(1, 0, 0), VECTOR3D(-1, 0, 0)), kPi);
    EXPECT_DOUBLE_EQ(AngleBetweenVectors(VECTOR3D(3, 0, 0), VECTOR3D(0, 0, 2)), kPi / 2);
    // Rounding can push the dot product of (anti)parallel vectors past +-1; the clamp keeps acos defined.
    for (double s = 0.1; s < 10; s += 0.37) {
        double opposite = AngleBetweenVectors(VECTOR3D(s, 2 * s, 3 * s), VECTOR3D(-s, -2 * s, -3 * s));
        double same = AngleBetweenVectors(VECTOR3D(s, 2 * s, 3 * s), VECTOR3D(2 * s, 4 * s, 6 * s));
        ASSERT_FALSE(std::isnan(opposite));
        ASSERT_FALSE(std::isnan(same));
        EXPECT_NEAR(opposite, kPi, 1e-7);
        EXPECT_NEAR(same, 0, 1e-7);
    }
}

TEST(Helpers, VectorArithmetic)
{
    EXPECT_DOUBLE_EQ(VectorLength(VECTOR3D(3, 4, 12)), 13);
    EXPECT_DOUBLE_EQ(DotProduct(VECTOR3D(1, 2, 3), VECTOR3D(4, -5, 6)), 12);
    EXPECT_DOUBLE_EQ(VectorDistance(VERTEX3D(1, 1, 1), VERTEX3D(4, 5, 1)), 5);
    VECTOR3D out;
    // (0,1,0) x (1,0,0) = (1*0 - 0*0, 0*1 - 0*0, 0*0 - 1*1) = (0,0,-1).
    CrossProduct(VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), out);   // b x a
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, -1);
}

TEST(Helpers, PowersOfTwoAndColours)
{
    EXPECT_EQ(Pow2(0), 1u);
    EXPECT_EQ(Pow2(31), 0x80000000u);
    // A shift of 32 is past the width of 32 bits, and Pow2 answers 0 there.
    EXPECT_EQ(Pow2(32), 0u);
    EXPECT_EQ(Log2OfPowerOfTwo(1), 0);
    EXPECT_EQ(Log2OfPowerOfTwo(0x80000000u), 31);
    // Zero answers 32, and a value that is not a power of two, such as 3, answers -1.
    EXPECT_EQ(Log2OfPowerOfTwo(0), 32);
    EXPECT_EQ(Log2OfPowerOfTwo(3), -1);
    // Bytes 0x22 and 0x44 trade places, while 0x11 and 0x33 stay put.
    EXPECT_EQ(SwapRedBlue(0x11223344u), 0x11443322u);
}

TEST(Helpers, RandomSourceIsTheRuntimeSequencePerThread)
{
    SeedRandom(1);
    // The first draws of the runtime generator from state 1.
    EXPECT_EQ(RandomDraw(), 41);
    EXPECT_EQ(RandomDraw(), 18467);
    EXPECT_EQ(RandomDraw(), 6334);
    SeedRandom(1);
    double u = RandomUnit();
    // RandomUnit divides one draw by 32767, so the first draw, 41, gives 41/32767.
    EXPECT_DOUBLE_EQ(u, 41 / 32767.0);
    for (int i = 0; i < 100000; ++i) {
        ASSERT_NE(Random32(), 0xFFFFFFFFu);
        double r = RandomUnit();
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
    }
    // Another thread starts from state 1 whatever this thread did.
    int first = -1;
    // The lambda captures nothing, so it converts to a plain function pointer. It hands its first
    // draw back through the pointer argument.
    HANDLE thread = CreateThread(
        NULL, 0, [](LPVOID p) -> DWORD { *static_cast<int *>(p) = RandomDraw(); return 0; }, &first, 0, NULL);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(first, 41);
}

TEST(Helpers, Random32ScalesTheTopDrawBelowTheMaximum)
{
    // Find a state whose next draw is 32767 and check the two scalings at the top of the range.
    for (uint32_t seed = 0;; ++seed) {
        SeedRandom(seed);
        if (RandomDraw() != 32767)
            continue;
        SeedRandom(seed);
        // The top draw gives exactly 1.0 from RandomUnit, while Random32 stops one below
        // 0xFFFFFFFF.
        EXPECT_EQ(RandomUnit(), 1.0);
        SeedRandom(seed);
        EXPECT_EQ(Random32(), 0xFFFFFFFEu);
        break;
    }
}

TEST(SharedMessageBox, UnattendedMessagesAreCapturedAndCut)
{
    MessageCapture capture;
    // Unattended, no box appears: the formatted text goes to the capture with a newline, and the
    // call answers IDOK.
    EXPECT_EQ(ShowMessage("Section %s of %d", "SN_TEST", 3), IDOK);
    EXPECT_EQ(capture.Text(), "Section SN_TEST of 3\n");
    capture.Clear();
    std::string longText(2000, 'a');
    ShowMessage("%s", longText.c_str());
    // The 2000-character text is cut to 1023 characters before the newline is added.
    EXPECT_EQ(capture.Text(), std::string(1023, 'a') + "\n");
    capture.Clear();
    // With no default flag, the first button of MB_ABORTRETRYIGNORE, Abort, is the answer.
    EXPECT_EQ(GrimvaleMessageBox(NULL, "crash", "Grimvale", MB_ABORTRETRYIGNORE), IDABORT);
    EXPECT_EQ(capture.Text(), "crash\n");
}

TEST(SharedMessageBox, UnattendedBoxesAnswerTheirDefaultButton)
{
    MessageCapture capture;
    struct Case
    {
        UINT type;
        int answer;
    };
    // The MB_DEFBUTTONn flag picks button n of the set. A flag beyond the set's buttons falls back
    // to the first.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button: the first
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GrimvaleMessageBox(NULL, "question", "Question", c.type), c.answer) << std::hex << c.type;
}

namespace {

// These record the hook calls for the hook test. OpeningHook hands back the owner it was given.
HWND g_HookOwner = NULL;
int g_HookOpened = 0, g_HookClosed = 0;
HWND OpeningHook(HWND owner, UINT *)
{
    ++g_HookOpened;
    g_HookOwner = owner;
    return owner;
}
void ClosedHook() { ++g_HookClosed; }

// Answers the first box of this process with the caption given, as a player would: it waits for
// the window, then presses its button with posted input.
DWORD WINAPI AnswerBox(LPVOID caption)
{
    // The loop tries 200 times, 50 ms apart, so it gives up after about ten seconds and returns 0.
    for (int i = 0; i < 200; ++i) {
        HWND box = FindWindowA("#32770", static_cast<const char *>(caption));
        DWORD pid = 0;
        if (box)
            GetWindowThreadProcessId(box, &pid);
        // The process check keeps it from answering another program's box that has the same
        // caption.
        if (box && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
            PostMessageA(box, WM_COMMAND, IDNO, 0);
            return 1;
        }
        Sleep(50);
    }
    return 0;
}

} // namespace

TEST(SharedMessageBox, RealBoxesRunTheHooksAndAreStillCaptured)
{
    MessageCapture capture;
    SetMessageBoxHooks(OpeningHook, ClosedHook);
    // Unattended: no window, no hooks.
    EXPECT_EQ(GrimvaleMessageBox(NULL, "quiet", "Hooks", MB_YESNO), IDYES);
    EXPECT_EQ(g_HookOpened + g_HookClosed, 0);
    // A test that wants the real box sees it open and answers it.
    SetEnvironmentVariableA("GRIMVALE_REAL_MESSAGE_BOXES", "1");
    static const char kCaption[] = "Grimvale hook test";
    HANDLE answer = CreateThread(NULL, 0, AnswerBox, const_cast<char *>(kCaption), 0, NULL);
    ASSERT_NE(answer, (HANDLE)NULL);
    // The answering thread posts No, so the call returns IDNO once the box closes.
    EXPECT_EQ(GrimvaleMessageBox(NULL, "shown", kCaption, MB_YESNO), IDNO);
    WaitForSingleObject(answer, INFINITE);
    DWORD answered = 0;
    GetExitCodeThread(answer, &answered);
    CloseHandle(answer);
    // Clearing the variable and the hooks returns later tests to unattended boxes.
    SetEnvironmentVariableA("GRIMVALE_REAL_MESSAGE_BOXES", NULL);
    SetMessageBoxHooks(NULL, NULL);
    EXPECT_EQ(answered, 1u);
    EXPECT_EQ(g_HookOpened, 1);
    EXPECT_EQ(g_HookClosed, 1);
    // Both messages reach the capture, whether or not a window was shown.
    EXPECT_EQ(capture.Text(), "quiet\nshown\n");
}

TEST(SharedMessageBox, ThreadWithoutWindowsHasNoOwner)
{
    EXPECT_EQ(GetThreadTopLevelWindow(), (HWND)NULL);
}

TEST(HelpersDeathTest, AllocationFailureExitsWithCodeOne)
{
    MessageCapture capture;
    // EXPECT_EXIT runs the call in a child process, which must exit with code 1 and print the
    // matching text.
    EXPECT_EXIT(KavroOutOfMemory(), ::testing::ExitedWithCode(1), "Fatal Error: Out of memory");
}
