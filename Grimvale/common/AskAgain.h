// On a busy machine Wine now and then refuses a window, a context or a Direct3D 9 device with a
// refusal that passes (for a window or a context no reason at all, last error 0) and grants the
// same request a moment later. Such a refusal is asked for again, with short pauses, for a few
// seconds, each time said in the timeline; any other refusal is final.
#pragma once

#include "Timeline.h"

#include <windows.h>

constexpr DWORD kRefusalBound = 5000, kRefusalPause = 200;

// The refusal of a window or a context that passes: one without a reason.
inline bool RefusedWithoutAReason(DWORD error) { return error == 0; }

// Calls make() until it answers something, its refusal (the last error it leaves) does not pass,
// or the bound has passed since the first call; the last error is then the last refusal's.
template <class T, class Make, class Passes = bool (*)(DWORD)>
T AskAgainWhileRefused(const char *what, Make make, Passes passes = RefusedWithoutAReason)
{
    const DWORD start = GetTickCount();
    for (int refusals = 1;; ++refusals) {
        SetLastError(0);
        if (T made = make())
            return made;
        const DWORD error = GetLastError();
        if (!passes(error) || GetTickCount() - start >= kRefusalBound) {
            SetLastError(error);
            return T();
        }
        if (error)
            MarkTimelineF("%s refused with 0x%08lX (%i), asked again", what, static_cast<unsigned long>(error),
                          refusals);
        else
            MarkTimelineF("%s refused without a reason (%i), asked again", what, refusals);
        Sleep(kRefusalPause);
    }
}
