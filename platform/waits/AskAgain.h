// On a busy machine Wine now and then refuses a window, a context or a Direct3D 9 device with a
// refusal that passes (for a window or a context no reason at all, last error 0) and grants the
// same request a moment later. Such a refusal is asked for again, with short pauses, for as long
// as the caller's bound for it allows, each time said through the caller's report; any other
// refusal is final. The pauses answer the messages sent to the calling thread: a shown window
// keeps answering while its thread waits to ask again.
#pragma once

#include "AnsweringWaits.h"

#include <windows.h>

#include <cstdio>

constexpr DWORD kRefusalBound = 5000, kRefusalPause = 200;

// The refusal of a window or a context that passes: one without a reason, asked for again for a
// few seconds. A bound answers how long a refusal is asked for again, counted from the first
// call; 0 makes it final.
inline DWORD RefusedWithoutAReason(DWORD error) { return error == 0 ? kRefusalBound : 0; }

// Where an attempt asked again is said: the caller's timeline.
using RefusalReport = void (*)(const char *line);

// Calls make() until it answers something, its refusal (the last error it leaves) is final, or
// the refusal's bound has passed since the first call; the last error is then the last refusal's.
template <class T, class Make, class Bound = DWORD (*)(DWORD)>
T AskAgainWhileRefused(const char *what, RefusalReport report, Make make, Bound bound = RefusedWithoutAReason)
{
    const DWORD start = GetTickCount();
    for (int refusals = 1;; ++refusals) {
        SetLastError(0);
        if (T made = make())
            return made;
        const DWORD error = GetLastError();
        if (GetTickCount() - start >= bound(error)) {
            SetLastError(error);
            return T();
        }
        if (report) {
            char line[256];
            if (error)
                snprintf(line, sizeof(line), "%s refused with 0x%08lX (%i), asked again", what,
                         static_cast<unsigned long>(error), refusals);
            else
                snprintf(line, sizeof(line), "%s refused without a reason (%i), asked again", what, refusals);
            report(line);
        }
        PauseAnsweringMessages(kRefusalPause);
    }
}
