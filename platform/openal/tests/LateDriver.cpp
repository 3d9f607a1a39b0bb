// The stand-in for a wave driver that hands blocks back late, or never (see LateDriver.h).
#include "LateDriver.h"

#include <ImportPatch.h>

// Shared by the hooks below and the tests; each LateDriverInstalled resets it to its defaults.
LateDriver g_Late;

namespace {

// Runs 300 ms after the reset, then marks the kept header done and out of the queue, so the
// layer's unprepare polling sees the block let go.
DWORD WINAPI HandBackLate(void *param)
{
    auto *header = static_cast<WAVEHDR *>(param);
    Sleep(300);
    // A zero timeout only polls: a signalled handle means the output thread has already ended and
    // freed its blocks.
    if (WaitForSingleObject(g_Late.outputThread, 0) == WAIT_OBJECT_0) {
        // The block's memory is gone: it is not touched.
        InterlockedExchange(&g_Late.goneBeforeHandedBack, 1);
        return 0;
    }
    volatile LPWAVEHDR next = header->lpNext;   // the driver walks its list as it hands back
    (void)next;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    return 0;
}

UINT WINAPI WriteRemembered(HWAVEOUT wave, WAVEHDR *header, UINT size)
{
    g_Late.lastWritten = header;
    if (header == g_Late.keptByTheDriver)
        InterlockedExchange(&g_Late.keptWrittenAgain, 1);
    return g_Late.realWrite(wave, header, size);
}

// Only the first successful reset that has a written block keeps one; later resets pass through
// unchanged.
UINT WINAPI ResetHandingBackLate(HWAVEOUT wave)
{
    const UINT result = g_Late.realReset(wave);
    WAVEHDR *held = g_Late.lastWritten;
    if (result == MMSYSERR_NOERROR && held && InterlockedIncrement(&g_Late.resets) == 1) {
        // Marks the block queued and not done, as a driver that has not yet handed it back would
        // leave it.
        held->dwFlags = (held->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        g_Late.held = held;
        g_Late.heldData = held->lpData;
        // This is the thread that called the reset, the device's output thread; SYNCHRONIZE lets
        // HandBackLate wait on it.
        g_Late.outputThread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
        if (g_Late.handsBack)
            g_Late.handBack = CreateThread(nullptr, 0, HandBackLate, held, 0, nullptr);
    }
    return result;
}

// Once HandBackLate clears WHDR_INQUEUE, the real unprepare runs again.
UINT WINAPI UnprepareWhileHeld(HWAVEOUT wave, WAVEHDR *header, UINT size)
{
    if (header == g_Late.held && (header->dwFlags & WHDR_INQUEUE))
        return g_Late.unprepareWhileHeld;
    return g_Late.realUnprepare(wave, header, size);
}

} // namespace

LateDriverInstalled::LateDriverInstalled(bool handsBack, UINT unprepareWhileHeld)
{
    g_Late = LateDriver();
    g_Late.handsBack = handsBack;
    g_Late.unprepareWhileHeld = unprepareWhileHeld;
    // Only finds an OpenAL32.dll that is already loaded; if there is none, nothing is patched and
    // Installed answers false.
    m_layer = GetModuleHandleA("OpenAL32.dll");
    if (!m_layer)
        return;
    // Each Patch returns the import as it was before; that value serves as the real function and
    // is put back by the destructor.
    g_Late.realReset = reinterpret_cast<UINT(WINAPI *)(HWAVEOUT)>(
        Patch("waveOutReset", reinterpret_cast<void *>(ResetHandingBackLate)));
    g_Late.realWrite = reinterpret_cast<UINT(WINAPI *)(HWAVEOUT, WAVEHDR *, UINT)>(
        Patch("waveOutWrite", reinterpret_cast<void *>(WriteRemembered)));
    g_Late.realUnprepare = reinterpret_cast<UINT(WINAPI *)(HWAVEOUT, WAVEHDR *, UINT)>(
        Patch("waveOutUnprepareHeader", reinterpret_cast<void *>(UnprepareWhileHeld)));
}

// Restores only the imports that were patched.
LateDriverInstalled::~LateDriverInstalled()
{
    if (g_Late.realReset)
        Patch("waveOutReset", reinterpret_cast<void *>(g_Late.realReset));
    if (g_Late.realWrite)
        Patch("waveOutWrite", reinterpret_cast<void *>(g_Late.realWrite));
    if (g_Late.realUnprepare)
        Patch("waveOutUnprepareHeader", reinterpret_cast<void *>(g_Late.realUnprepare));
}

bool LateDriverInstalled::Installed() const
{
    return g_Late.realReset && g_Late.realWrite && g_Late.realUnprepare;
}

void *LateDriverInstalled::Patch(const char *function, void *replacement)
{
    return PatchImport(m_layer, "winmm.dll", function, replacement);
}

void WaitForAWrittenBlock()
{
    // 500 polls of 10 ms each, so five seconds at most.
    for (int i = 0; i < 500 && !g_Late.lastWritten; ++i)
        Sleep(10);
}
