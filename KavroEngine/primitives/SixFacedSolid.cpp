/*
 * Turns the eight corners of a six-faced solid into per-face vertices, wrap modes, normals and
 * draw vertices, and exports the faces as triangles. BuildSolidFaces fills faceVertices, which
 * ExportSolidFaces reads, so it has to run first.
 */
#include "SixFacedSolid.h"

namespace kavro {

// Indexed by entry 3 * corner + axis; the solid's constructor copies each into its
// texture-coordinate property.
const TEXCOORD kSolidDefaultTexCoords[kSolidEntries] = {
    {1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 0}, {0, 1}, {0, 0},
    {0, 1}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0},
};

namespace {

VECTOR3D Difference(const VERTEX3DCT &a, const VERTEX3DCT &b)
{
    return VECTOR3D(a.x - b.x, a.y - b.y, a.z - b.z);
}

VECTOR3D Scaled(const VECTOR3D &v, double factor)
{
    return VECTOR3D(v.x * factor, v.y * factor, v.z * factor);
}

bool OutsideUnitSquare(const VERTEX3DCT &v)
{
    return v.u < 0.0 || v.u > 1.0 || v.v < 0.0 || v.v > 1.0;
}

} // namespace

void BuildSolidFaces(SolidFacesDrawData &draw, TFaceSettings<kSolidFaces> &faces, CCOLORREFProperty *colors,
                     CTEXCOORDProperty *texCoords, ObjectCore *indexHolder)
{
    std_vector<VERTEX3FNCT, 1> &out = draw.drawVertices.Vertices();
    // Five draw vertices per face, 30 in all, whatever the render state, so face f always starts
    // at 5 * f.
    out.SetSize(5 * kSolidFaces);
    for (uint32_t f = 0; f < kSolidFaces; ++f) {
        faces.Cache(f, indexHolder, draw.faces[f]);
        // Clamp unless a corner's coordinate leaves [0, 1]; a u of 1.5 on any corner switches the
        // face to repeat.
        draw.wrapModes[f] = kWrapClampToEdge;

        VERTEX3DCT *v = &draw.faceVertices[4 * f];
        for (uint32_t r = 0; r < 4; ++r) {
            const uint32_t corner = kSolidFaceCorners[f][r];
            // For face 2 (+y, axis 1), corner 3 uses entry 10.
            const uint32_t entry = SolidCornerEntry(corner, SolidFaceAxis(f));
            const VERTEX3D &position = draw.corners[corner];
            const TEXCOORD uv = texCoords[entry].GetFloatSafeValue();
            v[r] = VERTEX3DCT(position.x, position.y, position.z, colors[entry].GetEffectiveValue(), uv.u, uv.v);
            if (OutsideUnitSquare(v[r]))
                draw.wrapModes[f] = kWrapRepeat;
        }

        // Normals from the two halves of the face; V1 and V3 take their mean, so a face whose
        // corners are not in one plane shades smoothly across its diagonal.
        const VECTOR3D n1 = Normalized(Cross(Difference(v[3], v[0]), Difference(v[1], v[0])));
        // n1 is the normal of the triangle at V0 (edges to V3 and V1), n2 that at V2 (edges to V1
        // and V3); a normalSign of -1 flips all four.
        const VECTOR3D n2 = Normalized(Cross(Difference(v[1], v[2]), Difference(v[3], v[2])));
        const VECTOR3D mean = Normalized(VECTOR3D((n1.x + n2.x) / 2, (n1.y + n2.y) / 2, (n1.z + n2.z) / 2));
        const double sign = draw.normalSign;
        const VECTOR3D normals[4] = {Scaled(n1, sign), Scaled(mean, sign), Scaled(n2, sign), Scaled(mean, sign)};

        static const uint32_t kStrip[5] = {0, 3, 1, 2, 2};
        static const uint32_t kOutline[5] = {0, 1, 2, 3, 0};
        const int32_t state = draw.faces[f].renderState;
        // The strip repeats V2, so both orders fill the same five slots.
        const uint32_t *order = state == 3 || state == 4 ? kStrip : kOutline;
        for (uint32_t k = 0; k < 5; ++k)
            out[5 * f + k] = DrawVertex(v[order[k]], normals[order[k]]);
    }
}

void ExportSolidFaces(const SolidFacesDrawData &draw, IVertexBuffer *sink)
{
    // Six vertices per face, 36 in all, taken from the four face vertices with position, colour
    // and texture coordinate but no normal.
    for (uint32_t f = 0; f < kSolidFaces; ++f)
        for (uint32_t k = 0; k < 6; ++k)
            sink->AddVertex(&draw.faceVertices[4 * f + kQuadSplit[k]], VERTEXFORMAT_VERTEX3DCT);
}

} // namespace kavro
