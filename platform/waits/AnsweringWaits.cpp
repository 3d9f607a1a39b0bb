#include "AnsweringWaits.h"

void AnswerSentMessages()
{
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

DWORD WaitAnsweringMessages(HANDLE handle, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Messages sent before the wait began wake no wait: they are answered first.
        AnswerSentMessages();
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD spent = GetTickCount() - start;
            left = spent < milliseconds ? milliseconds - spent : 0;
        }
        const DWORD result = MsgWaitForMultipleObjectsEx(1, &handle, left, QS_SENDMESSAGE, 0);
        if (result != WAIT_OBJECT_0 + 1)
            return result;
    }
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
    if (!m_released) {
        EnterCriticalSection(&m_section);
        return;
    }
    InterlockedIncrement(&m_nWaiting);
    // Every unlock sets the event while someone waits; the bound is a safety net only.
    while (!TryEnterCriticalSection(&m_section))
        WaitAnsweringMessages(m_released, 20);
    InterlockedDecrement(&m_nWaiting);
}

void AnsweringLock::unlock()
{
    LeaveCriticalSection(&m_section);
    if (InterlockedCompareExchange(&m_nWaiting, 0, 0) > 0)
        SetEvent(m_released);
}
