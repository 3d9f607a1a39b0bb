#include "Geometry.h"

#include "Factory.h"

#include <cfloat>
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

Bounds Bounds::AroundOrigin()
{
    return Bounds{{0, 0, 0}, {0, 0, 0}};
}

Bounds Bounds::Empty()
{
    return Bounds{{DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}};
}

void Bounds::Add(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        if (v[a] < minimum[a])
            minimum[a] = v[a];
        if (v[a] > maximum[a])
            maximum[a] = v[a];
    }
}

void Bounds::Corners(VERTEX3D (&corners)[8]) const
{
    for (int k = 0; k < 8; ++k)
        corners[k] = VERTEX3D((k & 1) ? maximum[0] : minimum[0], (k & 2) ? maximum[1] : minimum[1],
                              (k & 4) ? maximum[2] : minimum[2]);
}

} // namespace kavro
