// Out of memory as an error code: what the stream and string libraries use in place of the
// engine's out-of-memory exit.
#pragma once

#include "Helpers.h"

#include <new>

// The stream and string libraries answer E_OUTOFMEMORY and go on where the engine ends the
// process: they install ThrowBadAlloc as the module's out-of-memory handler (called in place of
// the message and the exit; it must not return), and every function they export runs its body
// through GuardAllocation, so that std::bad_alloc never leaves the library.
using KavroOutOfMemoryHandler = void (*)();
void SetKavroOutOfMemoryHandler(KavroOutOfMemoryHandler handler);
[[noreturn]] void ThrowBadAlloc();
template <class F>
HRESULT GuardAllocation(F body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}
// For tests of that path: KavroAlloc fails once after count more allocations (negative: never).
void KavroFailAllocationAfter(int64_t count);
