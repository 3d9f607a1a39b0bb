/*
 * Works out how many corners the round primitives use from the factory's polygon-count settings,
 * makes the repeatable diffusion jitter from three phases shared by the whole file, and grows
 * axis-aligned bounds point by point. ResetDiffusionOffsets must run before a rebuild's first
 * NextDiffusionOffset for its points to repeat.
 */
#include "Geometry.h"

#include "Factory.h"

#include <cfloat>
#include <cmath>

namespace kavro {

// Without a factory the defaults stand: divisor 1 and no reduction, so no count is divided.
PolygonCountSettings PolygonCountOf(CKavroEngineFactory *factory)
{
    PolygonCountSettings settings;
    if (factory) {
        settings.divisor = static_cast<uint32_t>(factory->StoredSetting(SETTING_POLYGONCOUNT));
        settings.reduceFixedCounts = factory->StoredSetting(SETTING_REDUCECORNERS) != 0;
    }
    return settings;
}

namespace {

// The segment-count rule before the minimum of three corners.
uint32_t SegmentCount(BOOL cornered, DWORD cornerCount, uint32_t smoothCount, uint32_t cap,
                      const PolygonCountSettings &settings)
{
    // Example: smooth with divisor 4 gives min(32, 128) / 4 = 8; cornered with 200 corners and no
    // reduction gives 128 undivided; a divisor of 0 turns any divided count into 0.
    uint32_t n;
    bool divide;
    if (cornered) {
        n = cornerCount < cap ? cornerCount : cap;
        divide = settings.reduceFixedCounts;
    } else {
        n = smoothCount < cap ? smoothCount : cap;
        divide = settings.divisor != 1;
    }
    if (divide)
        n = settings.divisor ? n / settings.divisor : 0;
    return n;
}

} // namespace

uint32_t SegmentCountInUse(BOOL cornered, DWORD cornerCount, uint32_t smoothCount, uint32_t cap,
                           const PolygonCountSettings &settings)
{
    const uint32_t n = SegmentCount(cornered, cornerCount, smoothCount, cap, settings);
    // Raised to three: smooth with divisor 16 gives 32 / 16 = 2, answered as 3.
    return n < kMinCornerCount ? kMinCornerCount : n;
}

uint32_t TessellationCount(BOOL cornered, DWORD count, uint32_t divisor, bool reduceFixedCounts)
{
    PolygonCountSettings settings;
    settings.divisor = divisor;
    settings.reduceFixedCounts = reduceFixedCounts;
    return SegmentCount(cornered, count, kSmoothCornerCount, kMaxCornerCount, settings);
}

uint32_t CornerCountInUse(BOOL cornered, DWORD cornerCount, const PolygonCountSettings &settings)
{
    return SegmentCountInUse(cornered, cornerCount, kSmoothCornerCount, kMaxCornerCount, settings);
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
    // The phases advance before the sines are taken, so the first offset after a reset is not
    // zero.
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
    // The minimum starts at +DBL_MAX and the maximum at -DBL_MAX, so the first Add sets both to
    // that point.
    return Bounds{{DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}};
}

void Bounds::Add(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        // A NaN compares false both ways, so it changes neither bound.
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
