/*
 * Limits counts read from an object stream to the bytes the object really has, and warns when a
 * count does not fit.
 */
#include "PrimitiveFrame.h"

#include <cstdio>

namespace kavro {

int64_t PresentObjectBytes(IStdStream *stream, LONG size)
{
    LONG position = 0, streamSize = 0;
    if (FAILED(stream->GetPosition(&position)) || FAILED(stream->GetSize(&streamSize)))
        return size > 0 ? size : 0;
    // A stream of 100 bytes at position 60, with a size of 80, has 40 bytes present; a position
    // past the end gives 0.
    int64_t present = static_cast<int64_t>(streamSize) - position;
    if (present > size)
        present = size;
    return present > 0 ? present : 0;
}

bool AcceptStoredCount(ObjectCore &object, const ReadScope &scope, uint32_t count, uint32_t recordBytes,
                       const char *sectionName, uint32_t keptCount)
{
    // The product is taken in 64 bits, so even 0xFFFFFFFF records of 0xFFFFFFFF bytes cannot wrap.
    return AcceptStoredBytes(object, scope, count, static_cast<uint64_t>(count) * recordBytes, sectionName,
                             keptCount);
}

bool AcceptStoredBytes(ObjectCore &object, const ReadScope &scope, uint32_t count, uint64_t storedBytes,
                       const char *sectionName, uint32_t keptCount)
{
    // The growable arrays take the two largest counts as commands of their own.
    const bool fits = scope.objectBytes < 0 || storedBytes <= static_cast<uint64_t>(scope.objectBytes);
    // An objectBytes of -1 (outside a read, or with no stream) lets any byte total pass, leaving
    // only the count bound.
    if (count < KV_SHRINK && fits)
        return true;
    // Without a message list the warning is skipped, but the count is refused all the same.
    if (scope.messages) {
        char name[KAVRO_MESSAGE_CHARS];
        object.GetNameNarrow(name, sizeof(name));
        char text[KAVRO_MESSAGE_CHARS];
        snprintf(text, sizeof(text),
                 "Count %u in section \"%s\" of object \"%s\" exceeds the object's data; the count stays %u.", count,
                 sectionName, name, keptCount);
        AddWarning(scope.messages, text);
    }
    return false;
}

} // namespace kavro
