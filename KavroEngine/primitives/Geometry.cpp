#include "Geometry.h"

#include "Factory.h"

#include <cmath>

namespace kavro {

PolygonCountSettings PolygonCountOf(CKavroEngineFactory *factory)
{
    PolygonCountSettings settings;
    if (factory) {
        settings.divisor = static_cast<uint32_t>(factory->StoredSetting(SETTING_POLYGONCOUNT));
        settings.reduceFixedCounts = factory->StoredSetting(SETTING_REDUCECORNERS) != 0;
    }
    return settings;
}

uint32_t CornerCountInUse(BOOL cornered, DWORD cornerCount, const PolygonCountSettings &settings)
{
    uint32_t n;
    if (cornered) {
        n = cornerCount < kMaxCornerCount ? cornerCount : kMaxCornerCount;
        if (settings.reduceFixedCounts)
            n = settings.divisor ? n / settings.divisor : 0;
    } else {
        n = kSmoothCornerCount;
        if (settings.divisor != 1)
            n = settings.divisor ? n / settings.divisor : 0;
    }
    return n < kMinCornerCount ? kMinCornerCount : n;
}

namespace {

double g_Phase[3] = {0.0, 0.0, 0.0};

constexpr double kPhaseStep[3] = {1.5207963267948965, 0.9971975511965976, 0.7353981633974482};

} // namespace

void ResetDiffusionOffsets()
{
    g_Phase[0] = g_Phase[1] = g_Phase[2] = 0.0;
}

VECTOR3D NextDiffusionOffset(double amount)
{
    for (int i = 0; i < 3; ++i)
        g_Phase[i] += kPhaseStep[i];
    return VECTOR3D(amount * sin(g_Phase[0]), amount * sin(g_Phase[1]), amount * sin(g_Phase[2]));
}

} // namespace kavro
