// The camera's path of shots as numbers: the first shot at time 0, the inner shots at their own
// times, the last shot at the total time. Evaluation interpolates every component linearly or,
// with smoothing, along cubic Bezier curves that pass through the mid-points between shots.
#pragma once

#include <KavroEngine/KavroScene.h>

#include <cstdint>

namespace kavro {

struct CameraPath
{
    const CameraPerspective *perspective;
    const CameraShot *first;
    const CameraInnerShot *inner;
    uint32_t innerCount;
    const CameraShot *last;
    double totalTime;
    int32_t smooth;
    int32_t useShotPerspective;
};

// The camera state at time t: Fov, Aspect, Near, Far and Position[0..5] of out are written,
// SmoothFactor is not. Fov .. Far come from the perspective unless the path uses the shots'.
void EvaluateCameraPath(const CameraPath &path, double t, CameraShot &out);

} // namespace kavro
