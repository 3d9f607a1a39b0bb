// The segment count of the round shapes of glare and liquids: 32 at full detail, divided by the
// factory's stored polygon-count setting when that is above 1, never below 3. A stored value of 0
// (its power of two overflowed) divides nothing, unlike the rule of the round primitives.
#pragma once

#include "Geometry.h"

namespace kavro {

inline uint32_t EffectSegmentCount(const PolygonCountSettings &settings)
{
    const uint32_t count = settings.divisor > 1 ? kSmoothCornerCount / settings.divisor : kSmoothCornerCount;
    return count <= kMinCornerCount ? kMinCornerCount : count;
}

} // namespace kavro
