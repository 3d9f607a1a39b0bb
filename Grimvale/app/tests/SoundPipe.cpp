/*
 * Reads a named pipe on a thread of its own. Open can first open the pipe for reading and writing,
 * then starts Read, which reads 64 KiB blocks while the m_reading event is set. Each read updates
 * interlocked counters: non-zero bytes, reads that brought bytes, and reads that brought nothing.
 * WaitUntilNoWriter watches the last two counters. Close stops the thread before closing the
 * handles it uses.
 */
#include "SoundPipe.h"

#include <vector>

bool SoundPipeReader::Open(const std::string &path, bool holdOpenForWriting)
{
    m_path = path;
    m_bWriting = holdOpenForWriting;
    // Cleared so that Open after a Close reads again.
    InterlockedExchange(&m_bStop, 0);
    if (m_bWriting) {
        m_pipe = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_pipe == INVALID_HANDLE_VALUE)
            return false;
    }
    // Manual-reset event, created set, so reading starts at once; Pause resets it.
    m_reading = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_thread = CreateThread(nullptr, 0, Read, this, 0, nullptr);
    return m_thread != nullptr;
}

DWORD WINAPI SoundPipeReader::Read(void *param)
{
    auto *self = static_cast<SoundPipeReader *>(param);
    // When held open for writing, the thread uses Open's handle and leaves closing it to Close.
    HANDLE pipe = self->m_pipe;
    if (!self->m_bWriting) {
        pipe = CreateFileA(self->m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE)
            return 1;
    }
    std::vector<char> buffer(65536);
    while (!self->m_bStop) {
        WaitForSingleObject(self->m_reading, INFINITE);
        // A read even when told to stop: a paused reader leaves the pipe full, and the write that
        // wakes a read would wait for room.
        DWORD n = 0;
        if (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0) {
            LONG loud = 0;
            // Counts non-zero bytes: a read of {0, 5, 0} adds 1.
            for (DWORD i = 0; i < n; ++i)
                loud += buffer[i] != 0;
            InterlockedExchangeAdd(&self->m_nSounding, loud);
            InterlockedIncrement(&self->m_nFullReads);
        } else {
            InterlockedIncrement(&self->m_nEmptyReads);
            // Without a writer, ReadFile fails at once; the sleep keeps this loop from spinning.
            Sleep(20);
        }
    }
    if (!self->m_bWriting)
        CloseHandle(pipe);
    return 0;
}

bool SoundPipeReader::WaitUntilNoWriter(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        const LONG empty = m_nEmptyReads, full = m_nFullReads;
        Sleep(300);
        // With 20 ms sleeps, up to about 15 empty reads fit in 300 ms; 8 with no full read means
        // no writer.
        if (m_nEmptyReads - empty >= 8 && m_nFullReads == full)
            return true;
    } while (GetTickCount() - start < milliseconds);
    return false;
}

void SoundPipeReader::Close()
{
    if (m_thread) {
        InterlockedExchange(&m_bStop, 1);
        // Wakes a paused thread so it reaches its read and sees the stop flag.
        SetEvent(m_reading);
        // The wake: through the reader's own handle, or a writer of the test's own that closes at
        // once (which also ends an open that waits for a writer).
        const char wake[64] = {};
        DWORD written = 0;
        if (m_bWriting) {
            // Zero bytes, so the wake adds nothing to the sounding count.
            WriteFile(m_pipe, wake, sizeof(wake), &written, nullptr);
        } else {
            HANDLE writer = CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (writer != INVALID_HANDLE_VALUE) {
                WriteFile(writer, wake, 1, &written, nullptr);
                CloseHandle(writer);
            }
        }
        WaitForSingleObject(m_thread, 10000);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_pipe != INVALID_HANDLE_VALUE)
        CloseHandle(m_pipe);
    m_pipe = INVALID_HANDLE_VALUE;
    if (m_reading)
        CloseHandle(m_reading);
    m_reading = nullptr;
}
