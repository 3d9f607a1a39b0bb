// Waiting for other threads. A box that a thread opens may need another thread: a window steps
// aside for it through the window's own thread. So a thread that waits for another, which may be
// showing a box, answers the messages sent to it while it waits (it takes no posted message or
// input from its queue), and the box never waits for it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

// Answers every message now sent to the calling thread.
void AnswerSentMessages();

// WaitForSingleObject that answers sent messages meanwhile.
DWORD WaitAnsweringMessages(HANDLE handle, DWORD milliseconds);

// Sleep that answers sent messages meanwhile.
void PauseAnsweringMessages(DWORD milliseconds);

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

// A call that may never return (a driver that does not answer), made on a thread of its own so
// that its caller can stop waiting for it. Waiting for it answers sent messages; a call given up
// runs its clean-up on its own thread once it returns, so that what it still uses stays valid
// until then.
class DetachableCall
{
public:
    // Starts the call; without a thread to run it on, it runs here at once.
    explicit DetachableCall(std::function<void()> call);
    // Gives the call up without a clean-up when it has not returned.
    ~DetachableCall();
    DetachableCall(const DetachableCall &) = delete;
    DetachableCall &operator=(const DetachableCall &) = delete;
    // Waits at most the time given for the call to return; true once it has.
    bool Wait(DWORD milliseconds);
    // Gives the call up unless it has returned by now: true when given up (the clean-up runs once
    // the call returns, on the call's thread); false when it had returned, however late after a
    // wait that ended without it: its answer then stands, the clean-up never runs, and the caller
    // takes what the call left. Nothing is waited for.
    bool GiveUp(std::function<void()> cleanup);

private:
    struct Shared;
    static DWORD WINAPI Run(void *param);
    std::shared_ptr<Shared> m_shared;
    HANDLE m_thread = NULL;
};
