// Waiting for other threads. A box that a thread opens may need another thread: a window steps
// aside for it through the window's own thread. So a thread that waits for another, which may be
// showing a box, answers the messages sent to it while it waits (it takes no posted message or
// input from its queue), and the box never waits for it.
#pragma once

#include <windows.h>

// Answers every message now sent to the calling thread.
void AnswerSentMessages();

// WaitForSingleObject that answers sent messages meanwhile.
DWORD WaitAnsweringMessages(HANDLE handle, DWORD milliseconds);

// A recursive lock whose waiters answer sent messages while they wait (lock, try_lock and unlock,
// so std::lock_guard takes it).
class AnsweringLock
{
public:
    AnsweringLock();
    ~AnsweringLock();
    AnsweringLock(const AnsweringLock &) = delete;
    AnsweringLock &operator=(const AnsweringLock &) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    CRITICAL_SECTION m_section;
    HANDLE m_released;          // set at an unlock while someone waits (auto-reset)
    LONG volatile m_nWaiting;
};
