// The draw data of the tubes swept along a path, the torus (around a closed ring) and the
// spiral (along an open helix): a cross-section profile of n_t points, a lattice of n_s sweep
// positions by n_t profile points (point (e, j) at j * n_s + e), its normals, and the draw
// vertices with their strips.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"
#include "SolidGeometry.h"

namespace kavro {

struct SweptTubeDrawData
{
    FaceSettingsCache settings;
    int32_t normalSign = 1;
    double axeAngle = 0.0;              // degrees
    VECTOR3D axisVector = VECTOR3D(0, 1, 0);
    VERTEX3D centre = VERTEX3D(0, 0, 0);
    COLORREF color = 0;
    int32_t drawable = 1;               // 0 while VECTOR_AXE points nowhere or straight down
    VERTEX3D bounds[8] = {};            // box of the lattice and the origin
    double rotatingAngle = 0.0;         // degrees
    VECTOR3D rotatingVector = VECTOR3D(1, 0, 0);
    uint32_t sweepCount = 0;            // n_s
    uint32_t tubeCount = 0;             // n_t
    std_vector<VERTEX3D, 2> profile;    // n_t points (x across, y along the axis, z = 0)
    std_vector<VERTEX3DT, 2> lattice;
    std_vector<VECTOR3D, 2> normals;
    TGLBufferObject<VERTEX3FNT> drawVertices;
    std_vector<int, 2> stripStarts;
    std_vector<int, 2> stripLengths;

    const VERTEX3DT &At(uint32_t e, uint32_t j) const { return lattice[j * sweepCount + e]; }
    // Sizes the profile, the lattice and the normals for the counts.
    void Resize(uint32_t sweep, uint32_t tube);
    void CompactArrays();
    uint32_t GetArraysMemorySize() const;
};

// What follows the lattice in both rebuilds: its normals (closed around the tube, and around the
// sweep when closedSweep), the diffusion of every point (e by e, j by j) while diffused, the draw
// vertices for the render state, the bounding box; a static object then frees its profile and
// normals.
void FinishSweptTube(SweptTubeDrawData &draw, bool closedSweep, bool diffused, double diffusion, bool hasLinks);

// Mode 0: the origin, then the lattice in storage order; mode 1: two triangles per cell between
// neighbouring sweep positions (the last to the first too when closedSweep), the tube closed.
void ExportSweptTube(const SweptTubeDrawData &draw, bool closedSweep, UINT mode, IVertexBuffer *sink);

} // namespace kavro
