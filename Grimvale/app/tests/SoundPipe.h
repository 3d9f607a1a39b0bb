// The reading end of the named pipe that stands for a sound driver in the tests whose Wine has an
// ALSA default device writing into it (grimvale_hung_sound_driver in CMakeLists.txt): while the
// pipe has no reader, opening the device waits inside the driver (a driver that never answers);
// a reader that comes later is a driver that answers late, and one that stops reading while it
// holds the pipe open is a driver that stalls in play (the device's writes wait once the pipe is
// full).
#pragma once

#include <windows.h>

#include <string>

class SoundPipeReader
{
public:
    ~SoundPipeReader() { Close(); }
    // Reads the pipe on a thread of its own until closed. Held open for writing too, the pipe is
    // opened at once (the open waits for no device) and never ends for want of a writer; else
    // the thread's open waits for a device that opens the pipe, and a device that closes it is
    // seen (WaitUntilNoWriter).
    bool Open(const std::string &path, bool holdOpenForWriting);
    // Stops reading at the end of the read under way and keeps the pipe open.
    void Pause() { ResetEvent(m_reading); }
    // The bytes read that were not silence (not zero) since the last call.
    LONG TakeSounding() { return InterlockedExchange(&m_nSounding, 0); }
    // Without the pipe held open for writing: no device has it open, within the time given. For
    // 300 ms on end, every read answers at once with nothing (with a writer, a read waits or brings
    // bytes).
    bool WaitUntilNoWriter(DWORD milliseconds);
    // Ends the reading (a read that waits is woken by a write of the reader's own) and closes the
    // pipe.
    void Close();

private:
    static DWORD WINAPI Read(void *param);

    std::string m_path;
    bool m_bWriting = false;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;   // held open for writing: opened by Open
    HANDLE m_thread = nullptr;
    HANDLE m_reading = nullptr;             // set while the reader reads
    LONG volatile m_bStop = 0, m_nSounding = 0, m_nEmptyReads = 0, m_nFullReads = 0;
};
