// Counts read from section payloads. A count decides how much is allocated before the records it
// announces are read, so it is checked against the bytes left in the section first: a count
// whose records cannot fit is damage, reported as a read beyond the section's end, and the
// rest of the section is skipped.
#pragma once

#include "ObjectStream.h"

#include <cstdint>

namespace kavro {

// Consumes what is left of the section's payload.
void SkipPayload(PayloadReader &payload);

// Reads an int64 count and keeps its low 32 bits. True when count records of itemBytes each,
// followed by trailingBytes, fit in what is left of the payload; otherwise warns, skips the
// rest of the section and answers false (count is then 0).
bool ReadFittingCount(PayloadReader &payload, uint64_t itemBytes, uint64_t trailingBytes, uint32_t &count);

// Whether count items of itemBytes each fit in what is left; warns and skips the rest of the
// section when they do not (for counts that were read earlier or elsewhere).
bool CountFits(PayloadReader &payload, uint64_t count, uint64_t itemBytes, uint64_t trailingBytes);

} // namespace kavro
