#include <AnsweringWaits.h>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Another thread that needs a window of the waiting thread while the waiting thread waits for it:
// it holds the lock given (or none), sends the window a message and says whether it was answered
// within its bound, then lets the lock go and ends.
struct SendingThread
{
    HWND window;
    AnsweringLock *lock;
    HANDLE holding;         // set once the lock is held
    bool answered = false;

    static DWORD WINAPI Run(LPVOID param)
    {
        auto *self = static_cast<SendingThread *>(param);
        if (self->lock)
            self->lock->lock();
        SetEvent(self->holding);
        Sleep(50);
        DWORD_PTR result = 0;
        self->answered = SendMessageTimeoutA(self->window, WM_USER + 7, 0, 0, SMTO_NORMAL, 5000, &result) != 0 &&
                         result == 77;
        if (self->lock)
            self->lock->unlock();
        return 0;
    }
};

LRESULT CALLBACK AnsweringWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_USER + 7 ? 77 : DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateAnsweringWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = AnsweringWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "GrimvaleAnsweringWindow";
    RegisterClassA(&wc);
    return CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, wc.hInstance, NULL);
}

} // namespace

// A thread waiting for another, or for a lock the other holds, answers what the other sends its
// windows meanwhile: neither waits for the other (with a plain wait, the sender would time out).
TEST(WaitingForOtherThreads, AWaitAnswersTheMessagesSentToItsThread)
{
    HWND window = CreateAnsweringWindow();
    ASSERT_NE(window, (HWND)NULL);
    AnsweringLock lock;
    for (bool withLock : {false, true}) {
        SCOPED_TRACE(withLock ? "waiting for the lock" : "waiting for the thread");
        SendingThread sender = {window, withLock ? &lock : NULL, CreateEventA(NULL, TRUE, FALSE, NULL)};
        HANDLE thread = CreateThread(NULL, 0, SendingThread::Run, &sender, 0, NULL);
        ASSERT_NE(thread, (HANDLE)NULL);
        WaitForSingleObject(sender.holding, INFINITE);
        if (withLock) {
            lock.lock();
            lock.unlock();
        }
        EXPECT_EQ(WaitAnsweringMessages(thread, 10000), WAIT_OBJECT_0);
        EXPECT_TRUE(sender.answered);
        CloseHandle(thread);
        CloseHandle(sender.holding);
    }
    // A bound is kept while nothing comes; a handle already set is no wait at all.
    HANDLE never = CreateEventA(NULL, TRUE, FALSE, NULL);
    const DWORD start = GetTickCount();
    EXPECT_EQ(WaitAnsweringMessages(never, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(GetTickCount() - start, 90u);
    SetEvent(never);
    EXPECT_EQ(WaitAnsweringMessages(never, 0), WAIT_OBJECT_0);
    CloseHandle(never);
    DestroyWindow(window);
}

namespace {

struct Counting
{
    AnsweringLock *lock;
    int *counter;
    static DWORD WINAPI Run(LPVOID param)
    {
        auto *self = static_cast<Counting *>(param);
        for (int i = 0; i < 20000; ++i) {
            std::lock_guard<AnsweringLock> guard(*self->lock);
            ++*self->counter;
        }
        return 0;
    }
};

} // namespace

// The lock excludes: four threads counting under it lose no count; it is recursive for its holder.
TEST(WaitingForOtherThreads, TheAnsweringLockExcludesAndNests)
{
    AnsweringLock lock;
    int counter = 0;
    Counting counting = {&lock, &counter};
    HANDLE threads[4];
    for (HANDLE &thread : threads)
        thread = CreateThread(NULL, 0, Counting::Run, &counting, 0, NULL);
    for (HANDLE thread : threads) {
        ASSERT_NE(thread, (HANDLE)NULL);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    EXPECT_EQ(counter, 80000);
    lock.lock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    lock.unlock();
}

// A call that does not return within the wait is given up: its clean-up runs on its own thread
// once it returns, never before. One that has returned, within the wait or after it ended but
// before the give-up, is not given up: its answer stands and no clean-up runs.
TEST(DetachableCalls, AGivenUpCallCleansUpAfterItselfOnceItReturns)
{
    HANDLE answer = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE cleaned = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD callThread = 0, cleanupThread = 0;
    {
        DetachableCall call([&] {
            callThread = GetCurrentThreadId();
            WaitForSingleObject(answer, INFINITE);
        });
        const DWORD start = GetTickCount();
        EXPECT_FALSE(call.Wait(100));
        EXPECT_GE(GetTickCount() - start, 90u);
        EXPECT_TRUE(call.GiveUp([&] {
            cleanupThread = GetCurrentThreadId();
            SetEvent(cleaned);
        }));
    }
    EXPECT_EQ(WaitForSingleObject(cleaned, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "cleaned up while running";
    SetEvent(answer);
    ASSERT_EQ(WaitForSingleObject(cleaned, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(cleanupThread, callThread);
    EXPECT_NE(cleanupThread, GetCurrentThreadId());
    CloseHandle(answer);
    CloseHandle(cleaned);
}

TEST(DetachableCalls, ACallThatHasReturnedIsNotGivenUp)
{
    struct Case
    {
        const char *what;
        bool returnsWithinTheWait;
    };
    for (const Case &c : {Case{"returned within the wait", true}, Case{"returned after the wait ended", false}}) {
        SCOPED_TRACE(c.what);
        HANDLE answer = CreateEventA(NULL, TRUE, c.returnsWithinTheWait, NULL);
        HANDLE returning = CreateEventA(NULL, TRUE, FALSE, NULL);
        int answered = 0, cleanups = 0;
        {
            DetachableCall call([&] {
                WaitForSingleObject(answer, INFINITE);
                answered = 42;
                SetEvent(returning);
            });
            EXPECT_EQ(call.Wait(c.returnsWithinTheWait ? 10000 : 50), c.returnsWithinTheWait);
            // The answer comes between the end of the wait and the give-up.
            SetEvent(answer);
            ASSERT_EQ(WaitForSingleObject(returning, 10000), WAIT_OBJECT_0);
            ASSERT_TRUE(call.Wait(10000));  // its thread is past the call's return
            EXPECT_FALSE(call.GiveUp([&] { ++cleanups; }));
            EXPECT_EQ(answered, 42);
        }
        Sleep(100);
        EXPECT_EQ(cleanups, 0);
        CloseHandle(answer);
        CloseHandle(returning);
    }
}
