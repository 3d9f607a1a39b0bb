// Output of a device through waveOut: a thread keeps a ring of blocks queued, mixing each block
// again when the wave device hands it back.
#include "ALInternal.h"

namespace kal {

namespace {

constexpr int kBlocks = 4;
constexpr uint32_t kBlockFrames = 1024;

DWORD WINAPI OutputThread(void *param)
{
    Device *device = static_cast<Device *>(param);
    std::vector<int16_t> storage(static_cast<size_t>(kBlocks) * kBlockFrames * 2, 0);
    WAVEHDR headers[kBlocks] = {};
    for (int b = 0; b < kBlocks; ++b) {
        headers[b].lpData = reinterpret_cast<LPSTR>(&storage[static_cast<size_t>(b) * kBlockFrames * 2]);
        headers[b].dwBufferLength = kBlockFrames * 4;
        waveOutPrepareHeader(device->waveOut, &headers[b], sizeof(WAVEHDR));
        headers[b].dwFlags |= WHDR_DONE;
    }
    while (!device->stopping) {
        for (int b = 0; b < kBlocks && !device->stopping; ++b) {
            if (!(headers[b].dwFlags & WHDR_DONE))
                continue;
            {
                std::lock_guard<AnsweringLock> guard(Lock());
                MixDevice(*device, reinterpret_cast<int16_t *>(headers[b].lpData), kBlockFrames);
            }
            headers[b].dwFlags &= ~WHDR_DONE;
            if (waveOutWrite(device->waveOut, &headers[b], sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
                headers[b].dwFlags |= WHDR_DONE;
        }
        WaitForSingleObject(device->event, 20);
    }
    // The reset hands the blocks back, but a driver may still hold some for a while after it
    // returns: its own thread marks them done, reading each block's header as it goes. A block
    // stays prepared, and the headers and samples stay where they are, until the driver has let
    // go of it (a header still queued is refused as still playing); a driver that never lets go
    // keeps this thread, and the close that waits for it, waiting.
    waveOutReset(device->waveOut);
    for (int b = 0; b < kBlocks; ++b)
        while (waveOutUnprepareHeader(device->waveOut, &headers[b], sizeof(WAVEHDR)) == WAVERR_STILLPLAYING)
            WaitForSingleObject(device->event, 20);
    return 0;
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
    CloseHandle(device.thread);
    device.thread = nullptr;
    waveOutClose(device.waveOut);
    CloseHandle(device.event);
    device.waveOut = nullptr;
    device.event = nullptr;
}

} // namespace kal
