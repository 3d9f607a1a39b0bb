// A stand-in for a wave driver that hands blocks back late, or never, after its reset: the OpenAL
// layer's imports of waveOutReset, waveOutWrite and waveOutUnprepareHeader go to it while a
// LateDriverInstalled lives (the real driver does the work; the stand-in changes only what the
// layer is told of the block it keeps). For the layer's tests and the game's sound panel.
#pragma once

#include <windows.h>
#include <mmsystem.h>

// A driver whose reset returns before its own thread has handed every block back: as Wine's wave
// thread does on a busy machine, it goes on marking the blocks it took done after the reset has
// returned, reading each block's header as it goes. The stand-in resets for real, then keeps the
// block written last queued and lets a thread of its own hand it back a while later (or never);
// that thread notes whether the device's output thread was gone by then (its headers and samples
// with it). While it holds the block, the stand-in's unprepare may answer what a driver answers
// besides "still playing".
struct LateDriver
{
    UINT(WINAPI *realReset)(HWAVEOUT) = nullptr;
    UINT(WINAPI *realWrite)(HWAVEOUT, WAVEHDR *, UINT) = nullptr;
    UINT(WINAPI *realUnprepare)(HWAVEOUT, WAVEHDR *, UINT) = nullptr;
    bool handsBack = true;
    UINT unprepareWhileHeld = WAVERR_STILLPLAYING;   // the real winmm's answer
    WAVEHDR *volatile lastWritten = nullptr;
    WAVEHDR *held = nullptr;              // the block kept at the first reset
    LPSTR heldData = nullptr;             // its samples, as they were then
    WAVEHDR *keptByTheDriver = nullptr;   // a block an earlier device left to the driver
    LONG volatile keptWrittenAgain = 0;   // whether a device wrote that block again
    HANDLE outputThread = nullptr;        // the thread that reset the device
    HANDLE handBack = nullptr;            // the stand-in's thread that hands the block back
    LONG volatile resets = 0;
    LONG volatile goneBeforeHandedBack = 0;
};
extern LateDriver g_Late;

// The layer's imports of the driver's calls go to the stand-in while it lives; g_Late starts
// afresh with it. A device's output thread takes the calls as they stand when it starts (the
// compiler may read an import once for its whole loop): open the device after installing.
class LateDriverInstalled
{
public:
    explicit LateDriverInstalled(bool handsBack, UINT unprepareWhileHeld = WAVERR_STILLPLAYING);
    ~LateDriverInstalled();
    LateDriverInstalled(const LateDriverInstalled &) = delete;
    LateDriverInstalled &operator=(const LateDriverInstalled &) = delete;
    bool Installed() const;

private:
    void *Patch(const char *function, void *replacement);
    HMODULE m_layer = nullptr;
};

// Waits until the output has given the driver a block (five seconds at most).
void WaitForAWrittenBlock();
