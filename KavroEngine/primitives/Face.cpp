/*
 * Defines the triangle and the quad as face primitives, each registered under its own type code,
 * plus a helper that gives their corners flat normals. Each constructor sets a name, registers
 * properties and assigns default corners with colour and texture coordinates. Section naming and
 * vertex export are thin calls into shared face code, each using its class's own names.
 */
#include "Face.h"

#include "ClassRegistry.h"
#include "Geometry.h"

using namespace kavro;

KAVRO_REGISTER_CLASS(CTriangle, TC_TRIANGLE, RenderObject, &IID_ITriangle, NULL, true, true);
KAVRO_REGISTER_CLASS(CQuad, TC_QUAD, RenderObject, &IID_IQuad, NULL, true, true);

// Expects n of 3 or 4, since any other n takes the quad path and reads four corners. A triangle
// gets one normal, (v1 - v0) × (v2 - v0), at all three corners. A quad gets one normal at corner 0
// from its edges to 1 and 3, one at corner 2 from its edges to 3 and 1, and their normalised mean
// at the shared corners 1 and 3. The sign is applied last, so -1 flips every normal.
void kavro::BuildFlatFaceNormals(const VERTEX3DCT *v, uint32_t n, int32_t sign, VECTOR3D *normals)
{
    auto difference = [](const VERTEX3DCT &a, const VERTEX3DCT &b) { return VECTOR3D(a.x - b.x, a.y - b.y, a.z - b.z); };
    if (n == 3) {
        const VECTOR3D face = Normalized(Cross(difference(v[1], v[0]), difference(v[2], v[0])));
        for (uint32_t i = 0; i < 3; ++i)
            normals[i] = face;
    } else {
        const VECTOR3D n0 = Normalized(Cross(difference(v[1], v[0]), difference(v[3], v[0])));
        const VECTOR3D n2 = Normalized(Cross(difference(v[3], v[2]), difference(v[1], v[2])));
        const VECTOR3D mean = Normalized(VECTOR3D((n0.x + n2.x) / 2, (n0.y + n2.y) / 2, (n0.z + n2.z) / 2));
        normals[0] = n0;
        normals[1] = mean;
        normals[2] = n2;
        normals[3] = mean;
    }
    for (uint32_t i = 0; i < n; ++i)
        normals[i] = VECTOR3D(normals[i].x * sign, normals[i].y * sign, normals[i].z * sign);
}

// ---- CTriangle ---------------------------------------------------------------------------------

CTriangle::CTriangle()
{
    SetNameText(L"Triangle");
    RegisterProperties();
    m_Vertices[0].AssignValue(VERTEX3DCT(0.5, 0.5, 0.5, 0x00FFAF7F, 0.0, 0.0));
    m_Vertices[1].AssignValue(VERTEX3DCT(-0.5, -0.5, -0.5, 0x00AF7F3F, 0.0, 1.0));
    m_Vertices[2].AssignValue(VERTEX3DCT(-0.2, -0.2, 0.2, 0x007F3F1F, 1.0, 1.0));
}

void CTriangle::DescribeClassSections(SectionTable &table)
{
    static const FaceSectionNames names = {
        "SN_TRIANGLE_ALPHABLEND", "SN_TRIANGLE_ALPHAFUNC",   "SN_TRIANGLE_CULLMODE",
        "SN_TRIANGLE_FRAGMENTSHADER", "SN_TRIANGLE_NORMAL_INVERTED_STATE", "SN_TRIANGLE_RENDERSTATE",
        "SN_TRIANGLE_TEXTURE", "SN_TRIANGLE_VERTICES"};
    DescribeFaceSections(table, names);
}

// Both modes export the three corners in order.
void CTriangle::ExportVertices(UINT, IVertexBuffer *sink)
{
    for (uint32_t i = 0; i < kVertexCount; ++i)
        AppendVertex(sink, i);
}

// ---- CQuad -------------------------------------------------------------------------------------

CQuad::CQuad()
{
    SetNameText(L"Quad");
    RegisterProperties();
    m_Vertices[0].AssignValue(VERTEX3DCT(-0.5, -0.5, -0.5, 0x00FFAF7F, 0.0, 1.0));
    m_Vertices[1].AssignValue(VERTEX3DCT(-0.5, 0.5, 0.5, 0x00FFAF7F, 0.0, 0.0));
    m_Vertices[2].AssignValue(VERTEX3DCT(0.5, 0.5, 0.5, 0x00FFAF7F, 1.0, 0.0));
    m_Vertices[3].AssignValue(VERTEX3DCT(0.5, -0.5, -0.5, 0x00FFAF7F, 1.0, 1.0));
}

void CQuad::DescribeClassSections(SectionTable &table)
{
    static const FaceSectionNames names = {
        "SN_QUAD_ALPHABLEND", "SN_QUAD_ALPHAFUNC",   "SN_QUAD_CULLMODE", "SN_QUAD_FRAGMENTSHADER",
        "SN_QUAD_NORMAL_INVERTED_STATE", "SN_QUAD_RENDERSTATE", "SN_QUAD_TEXTURE", "SN_QUAD_VERTICES"};
    DescribeFaceSections(table, names);
}

void CQuad::ExportVertices(UINT mode, IVertexBuffer *sink)
{
    if (mode == VERTEXBUFFER_VERTICES) {
        for (uint32_t i = 0; i < kVertexCount; ++i)
            AppendVertex(sink, i);
    } else {
        // Other modes export the corners in the order kQuadSplit lists them.
        for (uint32_t corner : kQuadSplit)
            AppendVertex(sink, corner);
    }
}
