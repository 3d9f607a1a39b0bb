#include "CameraPath.h"

#include <cmath>

namespace kavro {

namespace {

// A shot placed on the time axis.
struct Knot
{
    const CameraShot *shot;
    double time;
};

// Component c of a shot: 0..3 Fov, Aspect, Near, Far; 4..9 Position[0..5].
double Component(const CameraShot &shot, int c)
{
    switch (c) {
    case 0: return shot.Fov;
    case 1: return shot.Aspect;
    case 2: return shot.Near;
    case 3: return shot.Far;
    default: return shot.Position[c - 4];
    }
}

void SetComponent(CameraShot &shot, int c, double value)
{
    switch (c) {
    case 0: shot.Fov = value; break;
    case 1: shot.Aspect = value; break;
    case 2: shot.Near = value; break;
    case 3: shot.Far = value; break;
    default: shot.Position[c - 4] = value; break;
    }
}

// The segment that holds time a, with the neighbours used for smoothing.
struct Segment
{
    Knot start, end, previous, next;
    bool smoothable;
};

Segment ChooseSegment(const CameraPath &path, double a)
{
    const double total = path.totalTime;
    const uint32_t n = path.innerCount;
    const CameraInnerShot *inner = path.inner;
    Segment s;
    s.smoothable = path.smooth != 0 && n > 0;
    s.start = {path.first, 0.0};
    s.end = {path.last, total};
    s.previous = s.start;
    s.next = s.end;
    if (n == 0)
        return s;

    auto at = [&](uint32_t i) { return Knot{&inner[i], inner[i].Time}; };
    if (a <= inner[0].Time) {
        s.end = at(0);
        s.previous = {&inner[n - 1], inner[n - 1].Time - total};
        s.next = n >= 2 ? at(1) : Knot{path.last, total};
        return s;
    }
    if (a >= inner[n - 1].Time) {
        s.start = at(n - 1);
        s.previous = n >= 2 ? at(n - 2) : Knot{path.first, 0.0};
        s.next = {&inner[0], inner[0].Time + total};
        return s;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (inner[i].Time <= a && a <= inner[i + 1].Time) {
            s.start = at(i);
            s.end = at(i + 1);
            s.previous = i > 0 ? at(i - 1) : Knot{path.first, 0.0};
            s.next = i + 2 < n ? at(i + 2) : Knot{path.last, total};
            return s;
        }
    }
    // Inner shots out of time order with no pair around a: the whole path as one straight
    // segment from the first to the last shot.
    s.smoothable = false;
    return s;
}

double Linear(double a, double e, double f, double y0, double y1)
{
    if (f == e)
        return y0;
    return y0 + (a - e) * (y1 - y0) / (f - e);
}

// The value at time a on the Bezier curve around the knot (kt, ky) from the mid-point towards
// the earlier point (at, ay) to the mid-point towards the later point (bt, by); q pulls the
// inner control points towards the knot.
double Bezier(double a, double at, double ay, double kt, double ky, double bt, double by, double q)
{
    const double p0t = (at + kt) / 2, p0y = (ay + ky) / 2;
    const double p3t = (kt + bt) / 2, p3y = (ky + by) / 2;
    const double p1y = p0y + q * (ky - p0y);
    const double p2y = p3y - q * (p3y - ky);
    const double span = p3t - p0t;
    const double u = span != 0 ? (a - p0t) / span : 0.0;
    const double w = 1 - u;
    return w * w * w * p0y + 3 * u * w * w * p1y + 3 * u * u * w * p2y + u * u * u * p3y;
}

} // namespace

void EvaluateCameraPath(const CameraPath &path, double t, CameraShot &out)
{
    // Not the time controller's wrapped time: at t equal to the total time a is 0. Without a
    // positive total time the path stands at its start.
    double a = path.totalTime > 0 ? std::fmod(t, path.totalTime) : 0.0;
    if (!std::isfinite(a))
        a = 0.0;

    const Segment s = ChooseSegment(path, a);
    const double e = s.start.time, f = s.end.time;
    const double q0 = s.start.shot->SmoothFactor;
    const bool smoothed = s.smoothable && e <= a && a <= f && f != e && q0 > 0;
    const bool firstHalf = a - e < f - a;

    for (int c = 0; c < 10; ++c) {
        if (c < 4 && !path.useShotPerspective) {
            const CameraPerspective &p = *path.perspective;
            const double values[4] = {p.Fov, p.Aspect, p.Near, p.Far};
            SetComponent(out, c, values[c]);
            continue;
        }
        const double y0 = Component(*s.start.shot, c), y1 = Component(*s.end.shot, c);
        double y;
        if (!smoothed)
            y = Linear(a, e, f, y0, y1);
        else if (firstHalf)
            y = Bezier(a, s.previous.time, Component(*s.previous.shot, c), e, y0, f, y1, q0);
        else
            y = Bezier(a, e, y0, f, y1, s.next.time, Component(*s.next.shot, c), s.end.shot->SmoothFactor);
        SetComponent(out, c, y);
    }
}

} // namespace kavro
