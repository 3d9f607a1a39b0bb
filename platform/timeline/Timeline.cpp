/*
 * A function-local static opens the append-only file at the first mark or activity test and keeps
 * it until the process exits. Marks with no file or no event return at once. Each mark formats its
 * line with the performance-counter time and writes it with one WriteFile under the shared
 * critical section.
 */
#include "Timeline.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace {

struct Timeline
{
    HANDLE file = INVALID_HANDLE_VALUE;
    CRITICAL_SECTION lock;

    Timeline()
    {
        InitializeCriticalSection(&lock);
        char path[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("GRIMVALE_TIMELINE", path, sizeof(path));
        // A zero answer means the variable is unset or empty. An answer at least the buffer size
        // is the size the path would need, so the path is unusable and the timeline stays
        // inactive.
        if (n == 0 || n >= sizeof(path))
            return;
        file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~Timeline()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        DeleteCriticalSection(&lock);
    }
};

Timeline &TheTimeline()
{
    static Timeline timeline;
    return timeline;
}

} // namespace

double TimelineNow()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    // Ticks times 1000 over ticks per second give milliseconds, with fractions kept for the three
    // decimals printed.
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool TimelineActive() { return TheTimeline().file != INVALID_HANDLE_VALUE; }

void MarkTimeline(const char *event)
{
    Timeline &timeline = TheTimeline();
    if (timeline.file == INVALID_HANDLE_VALUE || !event)
        return;
    char line[320];
    int n = snprintf(line, sizeof(line), "%.3f %s\n", TimelineNow(), event);
    if (n <= 0)
        return;
    // snprintf answers the untruncated length. For a 400-character line, n becomes 319: 318
    // characters, then the newline written over the last kept byte.
    if (n >= static_cast<int>(sizeof(line))) {
        n = sizeof(line) - 1;
        line[n - 1] = '\n';
    }
    // One write per line, whole, whatever thread marks.
    EnterCriticalSection(&timeline.lock);
    DWORD written = 0;
    WriteFile(timeline.file, line, static_cast<DWORD>(n), &written, nullptr);
    LeaveCriticalSection(&timeline.lock);
}

void MarkTimelineF(const char *format, ...)
{
    // The formatting is skipped when inactive. Longer events are cut to 255 characters.
    if (!TimelineActive())
        return;
    char event[256];
    va_list args;
    va_start(args, format);
    vsnprintf(event, sizeof(event), format, args);
    va_end(args);
    MarkTimeline(event);
}
