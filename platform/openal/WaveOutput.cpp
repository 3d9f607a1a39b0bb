// Output of a device through waveOut: a thread keeps a ring of blocks queued, mixing each block
// again when the wave device hands it back.
#include "ALInternal.h"

namespace kal {

namespace {

constexpr int kBlocks = 4;
constexpr uint32_t kBlockFrames = 1024;
// How long a close gives the driver to hand back the blocks it still holds after its reset. The
// blocks it keeps longer are left to it: a driver that never lets go must not keep the close, and
// with it the opening of the next device (the sound panel's APPLY), waiting for ever.
constexpr DWORD kHandBackMs = 2000;

// One block of samples with its header; each is its own allocation, so that a block the driver
// keeps can be left to it alone.
struct Block
{
    WAVEHDR header;
    int16_t samples[kBlockFrames * 2];
};

// Whether the driver has let go of a block: the unprepare has taken it back, or (any other answer
// than "still playing") the header's own flags say that no queue holds it any more. A header still
// queued, or taken from the queue but not yet marked done, is still the driver's.
bool LetGo(HWAVEOUT waveOut, WAVEHDR &header)
{
    const MMRESULT result = waveOutUnprepareHeader(waveOut, &header, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR)
        return true;
    if (result == WAVERR_STILLPLAYING)
        return false;
    const DWORD flags = header.dwFlags;
    return !(flags & WHDR_INQUEUE) && ((flags & WHDR_DONE) || !(flags & WHDR_PREPARED));
}

// The thread's exit code is the number of blocks it left to the driver.
DWORD WINAPI OutputThread(void *param)
{
    Device *device = static_cast<Device *>(param);
    Block *blocks[kBlocks] = {};
    for (int b = 0; b < kBlocks; ++b) {
        blocks[b] = new Block();
        WAVEHDR &header = blocks[b]->header;
        header.lpData = reinterpret_cast<LPSTR>(blocks[b]->samples);
        header.dwBufferLength = kBlockFrames * 4;
        waveOutPrepareHeader(device->waveOut, &header, sizeof(WAVEHDR));
        header.dwFlags |= WHDR_DONE;
    }
    while (!device->stopping) {
        for (int b = 0; b < kBlocks && !device->stopping; ++b) {
            WAVEHDR &header = blocks[b]->header;
            if (!(header.dwFlags & WHDR_DONE))
                continue;
            {
                std::lock_guard<AnsweringLock> guard(Lock());
                MixDevice(*device, blocks[b]->samples, kBlockFrames);
            }
            header.dwFlags &= ~WHDR_DONE;
            if (waveOutWrite(device->waveOut, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
                header.dwFlags |= WHDR_DONE;
        }
        WaitForSingleObject(device->event, 20);
    }
    // The reset hands the blocks back, but a driver may still hold some for a while after it
    // returns: its own thread marks them done, reading each block's header as it goes. A block
    // stays prepared, and its header and samples stay where they are, until the driver has let go
    // of it. Blocks it still holds after the bound are never freed (their memory is lost on
    // purpose), so that a driver that hands them back late never writes into freed memory.
    waveOutReset(device->waveOut);
    const ULONGLONG deadline = GetTickCount64() + kHandBackMs;
    DWORD held = 0;
    for (int b = 0; b < kBlocks; ++b) {
        bool letGo = LetGo(device->waveOut, blocks[b]->header);
        while (!letGo && GetTickCount64() < deadline) {
            WaitForSingleObject(device->event, 20);
            letGo = LetGo(device->waveOut, blocks[b]->header);
        }
        if (letGo)
            delete blocks[b];
        else
            ++held;
    }
    return held;
}

} // namespace

bool StartOutput(Device &device, UINT waveDevice)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = KAVRO_AL_MIX_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = KAVRO_AL_MIX_RATE * 4;
    device.event = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (!device.event)
        return false;
    if (waveOutOpen(&device.waveOut, waveDevice, &format, reinterpret_cast<DWORD_PTR>(device.event), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device.waveOut = nullptr;
        CloseHandle(device.event);
        device.event = nullptr;
        return false;
    }
    device.stopping = false;
    device.thread = CreateThread(NULL, 0, OutputThread, &device, 0, NULL);
    if (!device.thread) {
        waveOutClose(device.waveOut);
        device.waveOut = nullptr;
        CloseHandle(device.event);
        device.event = nullptr;
        return false;
    }
    return true;
}

void StopOutput(Device &device)
{
    if (!device.waveOut)
        return;
    device.stopping = true;
    SetEvent(device.event);
    // The thread may be showing a box (a crash report) that needs the caller's window answered.
    WaitAnsweringMessages(device.thread, INFINITE);
    DWORD held = 0;
    GetExitCodeThread(device.thread, &held);
    CloseHandle(device.thread);
    device.thread = nullptr;
    // A driver that still holds blocks may refuse the close (the device is left to it then, and a
    // new one opens beside it) and may still signal the event as it hands them back: the event is
    // left open for it.
    waveOutClose(device.waveOut);
    if (held == 0)
        CloseHandle(device.event);
    device.waveOut = nullptr;
    device.event = nullptr;
}

} // namespace kal
