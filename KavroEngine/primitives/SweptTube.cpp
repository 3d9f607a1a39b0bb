/*
 * Does the work the torus and the spiral share once their lattice is filled: sizing and compacting
 * the arrays, deriving normals, diffusing points, building draw vertices and strip ranges for the
 * render state, boxing the points and exporting them. A rebuild calls Resize, fills the profile
 * and the lattice, then calls FinishSweptTube. ExportSweptTube reads only the lattice and the
 * counts.
 */
#include "SweptTube.h"

namespace kavro {

// Only sizes and never fills, so the caller must write all n_s * n_t lattice entries and n_t
// profile points. For example, 32 by 8 gives 256 lattice and normal slots.
void SweptTubeDrawData::Resize(uint32_t sweep, uint32_t tube)
{
    sweepCount = sweep;
    tubeCount = tube;
    profile.SetSize(tube);
    lattice.SetSize(sweep * tube);
    normals.SetSize(sweep * tube);
}

void SweptTubeDrawData::CompactArrays()
{
    profile.Compact();
    lattice.Compact();
    normals.Compact();
    stripStarts.Compact();
    stripLengths.Compact();
}

// Counts allocated bytes, not used bytes, and leaves out the draw vertex buffer.
uint32_t SweptTubeDrawData::GetArraysMemorySize() const
{
    return profile.GetAllocatedBytes() + lattice.GetAllocatedBytes() + normals.GetAllocatedBytes() +
           stripStarts.GetAllocatedBytes() + stripLengths.GetAllocatedBytes();
}

namespace {

// Filled and textured: one strip per band between sweep positions r and r + 1, the first profile
// point repeated with t = 1 so the texture wraps; a closed sweep adds the band from the last
// position back to the first with s = 1. Outline: a closed loop around the tube per sweep
// position, then a line along the sweep per profile point (closed for a closed sweep). Points:
// the lattice as stored.
void BuildDrawVertices(SweptTubeDrawData &draw, bool closedSweep)
{
    const uint32_t ns = draw.sweepCount, nt = draw.tubeCount;
    std_vector<VERTEX3FNT, 1> &out = draw.drawVertices.Vertices();
    std_vector<int, 2> &starts = draw.stripStarts, &lengths = draw.stripLengths;
    starts.SetSize(0);
    lengths.SetSize(0);
    auto vertex = [&](uint32_t e, uint32_t j, bool sOne, bool tOne) {
        const VERTEX3DT &p = draw.At(e, j);
        return DrawVertex(p, draw.normals[j * ns + e], sOne ? 1.0 : p.u, tOne ? 1.0 : p.v);
    };
    const int32_t state = draw.settings.renderState;
    // Example with n_s = 4, n_t = 3 and a closed sweep: 4 bands of 2 * (3 + 1) = 8 vertices, 32 in
    // all, with strips starting at 0, 8, 16 and 24. Each step writes the point at r and then at
    // next.
    if (state == 3 || state == 4) {
        const uint32_t bands = closedSweep ? ns : ns - 1;
        out.SetSize(2 * bands * (nt + 1));
        uint32_t k = 0;
        for (uint32_t r = 0; r < bands; ++r) {
            const uint32_t next = (r + 1) % ns;
            // Only the closing band of a closed sweep returns to position 0, so its far edge gets
            // s = 1 instead of jumping back to 0.
            const bool wraps = next == 0;
            for (uint32_t j = 0; j <= nt; ++j) {
                out[k++] = vertex(r, j % nt, false, j == nt);
                out[k++] = vertex(next, j % nt, wraps, j == nt);
            }
            starts.Append(static_cast<int>(2 * (nt + 1) * r));
            lengths.Append(static_cast<int>(2 * nt + 2));
        }
    } else if (state == 2) {
        // The same example as an outline: 4 loops of 4 vertices at 0 to 15, then 3 lines of 5
        // vertices starting at 16, 21 and 26, where the fifth vertex repeats position 0. That
        // makes 31 vertices.
        const uint32_t along = closedSweep ? ns + 1 : ns;
        out.SetSize((nt + 1) * ns + along * nt);
        uint32_t k = 0;
        for (uint32_t e = 0; e < ns; ++e) {
            for (uint32_t j = 0; j <= nt; ++j)
                out[k++] = vertex(e, j % nt, false, false);
            starts.Append(static_cast<int>((nt + 1) * e));
            lengths.Append(static_cast<int>(nt + 1));
        }
        for (uint32_t j = 0; j < nt; ++j) {
            for (uint32_t e = 0; e < along; ++e)
                out[k++] = vertex(e % ns, j, false, false);
            starts.Append(static_cast<int>((nt + 1) * ns + along * j));
            lengths.Append(static_cast<int>(along));
        }
    } else if (state == 1) {
        out.SetSize(ns * nt);
        for (uint32_t k = 0; k < ns * nt; ++k)
            out[k] = DrawVertex(draw.lattice[k], draw.normals[k]);
    }
}

} // namespace

void FinishSweptTube(SweptTubeDrawData &draw, bool closedSweep, bool diffused, double diffusion, bool hasLinks)
{
    const uint32_t ns = draw.sweepCount, nt = draw.tubeCount;
    // Normals are taken before diffusion, so they belong to the undiffused lattice while the draw
    // vertices carry the diffused positions.
    BuildLatticeNormals(draw.lattice.GetData(), ns, nt, closedSweep, true, draw.normalSign, draw.normals.GetData());
    if (diffused) {
        ResetDiffusionOffsets();
        // Visits e in the outer loop and j in the inner loop, which is not storage order.
        for (uint32_t e = 0; e < ns; ++e)
            for (uint32_t j = 0; j < nt; ++j)
                Diffuse(draw.lattice[j * ns + e], diffusion);
    }
    BuildDrawVertices(draw, closedSweep);
    // Starts around the origin, so the box always contains the origin as well as the lattice.
    Bounds box = Bounds::AroundOrigin();
    for (const VERTEX3DT &p : draw.lattice)
        box.Add(p);
    box.Corners(draw.bounds);
    // The next rebuild's Resize sizes the profile and the normals again before they are used.
    if (!hasLinks) {
        draw.profile.Free();
        draw.normals.Free();
    }
}

void ExportSweptTube(const SweptTubeDrawData &draw, bool closedSweep, UINT mode, IVertexBuffer *sink)
{
    auto add = [sink](const VERTEX3DT &v) { sink->AddVertex(&v, VERTEXFORMAT_VERTEX3DT); };
    if (mode == VERTEXBUFFER_VERTICES) {
        add(VERTEX3DT(0, 0, 0, 0, 0));
        for (const VERTEX3DT &p : draw.lattice)
            add(p);
        return;
    }
    const uint32_t ns = draw.sweepCount, nt = draw.tubeCount;
    const uint32_t bands = closedSweep ? ns : ns - 1;
    // Each cell adds triangles a b c and b c d, where a is (e, j) and d is (e + 1, j + 1). With
    // n_s = 4 and n_t = 3, a closed sweep gives 72 vertices and an open one 54.
    for (uint32_t e = 0; e < bands; ++e) {
        const uint32_t e1 = (e + 1) % ns;
        for (uint32_t j = 0; j < nt; ++j) {
            const uint32_t j1 = (j + 1) % nt;
            const VERTEX3DT &a = draw.At(e, j), &b = draw.At(e1, j), &c = draw.At(e, j1), &d = draw.At(e1, j1);
            add(a);
            add(b);
            add(c);
            add(b);
            add(c);
            add(d);
        }
    }
}

} // namespace kavro
