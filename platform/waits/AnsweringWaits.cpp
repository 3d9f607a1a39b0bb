/*
 * Each wait loops over MsgWaitForMultipleObjectsEx woken only by sent messages, answers them, then
 * waits again for what is left of its bound. AnsweringLock builds such waits over a critical
 * section, with an auto-reset event that unlock sets while the waiter count is positive.
 * DetachableCall hands a shared state to a new thread. That thread and GiveUp race on one
 * compare-exchange out of RUNNING, so only one of returning and giving up wins, and the clean-up
 * runs only when the give-up won.
 */
#include "AnsweringWaits.h"

void AnswerSentMessages()
{
    MSG msg;
    // PM_QS_SENDMESSAGE dispatches pending sent messages; PM_NOREMOVE takes nothing from the
    // queue.
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

namespace {

// Waits for the objects given (none for a pause) and answers sent messages meanwhile.
DWORD WaitAnswering(DWORD count, const HANDLE *handles, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Messages sent before the wait began wake no wait: they are answered first.
        AnswerSentMessages();
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            // Unsigned subtraction stays right across the tick count's wraparound.
            const DWORD spent = GetTickCount() - start;
            left = spent < milliseconds ? milliseconds - spent : 0;
        }
        const DWORD result = MsgWaitForMultipleObjectsEx(count, handles, left, QS_SENDMESSAGE, 0);
        // WAIT_OBJECT_0 + count means a sent message woke the wait; any other result ends it.
        if (result != WAIT_OBJECT_0 + count)
            return result;
    }
}

} // namespace

DWORD WaitAnsweringMessages(HANDLE handle, DWORD milliseconds)
{
    return WaitAnswering(1, &handle, milliseconds);
}

void PauseAnsweringMessages(DWORD milliseconds)
{
    WaitAnswering(0, nullptr, milliseconds);
}

AnsweringLock::AnsweringLock() : m_released(CreateEventA(NULL, FALSE, FALSE, NULL)), m_nWaiting(0)
{
    InitializeCriticalSection(&m_section);
}

AnsweringLock::~AnsweringLock()
{
    DeleteCriticalSection(&m_section);
    if (m_released)
        CloseHandle(m_released);
}

bool AnsweringLock::try_lock()
{
    return TryEnterCriticalSection(&m_section) != FALSE;
}

void AnsweringLock::lock()
{
    if (TryEnterCriticalSection(&m_section))
        return;
    // Without the event, the wait falls back to blocking without answering.
    if (!m_released) {
        EnterCriticalSection(&m_section);
        return;
    }
    // The count is raised before retrying, so an unlock in between sets the event.
    InterlockedIncrement(&m_nWaiting);
    // Every unlock sets the event while someone waits; the bound is a safety net only.
    while (!TryEnterCriticalSection(&m_section))
        WaitAnsweringMessages(m_released, 20);
    InterlockedDecrement(&m_nWaiting);
}

void AnsweringLock::unlock()
{
    LeaveCriticalSection(&m_section);
    // A compare-exchange of 0 with 0 reads the count atomically.
    if (InterlockedCompareExchange(&m_nWaiting, 0, 0) > 0)
        SetEvent(m_released);
}

// ---- Calls that may never return ---------------------------------------------------------------

struct DetachableCall::Shared
{
    enum : LONG { RUNNING, RETURNED, GIVEN_UP };
    std::function<void()> call, cleanup;
    LONG volatile state = RUNNING;

    // The call has returned: the clean-up runs when the call was given up meanwhile.
    void Returned()
    {
        if (InterlockedCompareExchange(&state, RETURNED, RUNNING) == GIVEN_UP && cleanup)
            cleanup();
    }
};

DWORD WINAPI DetachableCall::Run(void *param)
{
    // The thread takes over the heap copy, so Shared outlives the DetachableCall.
    std::shared_ptr<Shared> shared = std::move(*static_cast<std::shared_ptr<Shared> *>(param));
    delete static_cast<std::shared_ptr<Shared> *>(param);
    shared->call();
    shared->Returned();
    return 0;
}

DetachableCall::DetachableCall(std::function<void()> call) : m_shared(std::make_shared<Shared>())
{
    m_shared->call = std::move(call);
    auto *param = new std::shared_ptr<Shared>(m_shared);
    m_thread = CreateThread(NULL, 0, Run, param, 0, NULL);
    // With no thread, the call runs to its end here, and state becomes RETURNED.
    if (!m_thread) {
        delete param;
        m_shared->call();
        m_shared->Returned();
    }
}

DetachableCall::~DetachableCall()
{
    if (m_shared->state == Shared::RUNNING)
        GiveUp(nullptr);
    if (m_thread)
        CloseHandle(m_thread);
}

bool DetachableCall::Wait(DWORD milliseconds)
{
    if (m_shared->state != Shared::RUNNING)
        return true;
    if (m_thread)
        WaitAnsweringMessages(m_thread, milliseconds);
    return m_shared->state != Shared::RUNNING;
}

bool DetachableCall::GiveUp(std::function<void()> cleanup)
{
    m_shared->cleanup = std::move(cleanup);
    if (InterlockedCompareExchange(&m_shared->state, Shared::GIVEN_UP, Shared::RUNNING) == Shared::RUNNING)
        return true;
    // The call had already returned, so the clean-up is dropped and never runs.
    m_shared->cleanup = nullptr;
    return false;
}
