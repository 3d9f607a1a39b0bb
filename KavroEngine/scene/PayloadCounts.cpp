/*
 * Reads record counts and checks them against the bytes left in a section payload. A count that
 * cannot fit raises a beyond-end warning and drains the payload through SkipPayload, so nothing is
 * allocated for it.
 */
#include "PayloadCounts.h"

namespace kavro {

void SkipPayload(PayloadReader &payload)
{
    char sink[4096];
    for (int64_t left = payload.Remaining(); left > 0; left = payload.Remaining()) {
        // At most 4096 bytes are read per pass; with 5000 bytes left, the loop reads 4096 and then
        // 904.
        uint32_t piece = left < static_cast<int64_t>(sizeof(sink)) ? static_cast<uint32_t>(left) : sizeof(sink);
        if (!payload.GetBytes(sink, piece))
            return;
    }
}

bool CountFits(PayloadReader &payload, uint64_t count, uint64_t itemBytes, uint64_t trailingBytes)
{
    const int64_t left = payload.Remaining();
    // count < 2^32 and itemBytes is small, so the product cannot overflow 64 bits.
    if (count * itemBytes + trailingBytes <= static_cast<uint64_t>(left))
        return true;
    payload.WarnBeyondEnd();
    SkipPayload(payload);
    return false;
}

bool ReadFittingCount(PayloadReader &payload, uint64_t itemBytes, uint64_t trailingBytes, uint32_t &count)
{
    count = static_cast<uint32_t>(payload.GetInt64());
    if (CountFits(payload, count, itemBytes, trailingBytes))
        return true;
    count = 0;
    return false;
}

} // namespace kavro
