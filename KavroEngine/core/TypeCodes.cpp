/*
 * Sorts type codes into categories by membership in fixed lists, and answers the link questions
 * for property types from a single table. Each row of kPropertyKinds gives a property code its own
 * bit, the mask of bits it accepts, and its component count. IsPropertyCode,
 * PropertyTypesCompatible and LinkComponentCount all look codes up through FindPropertyKind, so
 * one new row updates all three. Render-object membership is the primitive list, the advanced list
 * and TC_MODEL, and IsSameCategoryCode combines the category tests pairwise.
 */
#include "TypeCodes.h"

#include <initializer_list>

namespace {

// A linear scan; the brace lists at the call sites below are the only definition of each category.
bool OneOf(TYPECODE code, std::initializer_list<TYPECODE> codes)
{
    for (TYPECODE c : codes)
        if (c == code)
            return true;
    return false;
}

// Bit of each property type, for the link compatibility table.
enum : unsigned {
    // One bit per property type, used only to build the accepts masks; the eleven bits fit in an
    // unsigned.
    B_BOOL = 1 << 0, B_DWORD = 1 << 1, B_INT = 1 << 2, B_DOUBLE = 1 << 3, B_VERTEX3D = 1 << 4,
    B_VECTOR3D = 1 << 5, B_VERTEX3DC = 1 << 6, B_VERTEX3DT = 1 << 7, B_VERTEX3DCT = 1 << 8,
    B_TEXCOORD = 1 << 9, B_COLORREF = 1 << 10,
};

struct PropertyKind
{
    TYPECODE code;
    unsigned bit;
    // PropertyTypesCompatible reads only the first argument's mask, so the symmetry promised in
    // the header holds only while the rows are kept mutually consistent: row X lists Y exactly
    // when row Y lists X.
    unsigned accepts;   // link types a property of this type may be linked to
    int components;
};

// Lookup is linear and takes the first match, so row order does not matter. For example,
// TC_VERTEX3DC accepts B_COLORREF but TC_VERTEX3D does not.
const PropertyKind kPropertyKinds[] = {
    {TC_BOOL, B_BOOL, B_BOOL | B_DWORD | B_INT | B_DOUBLE, 1},
    {TC_DWORD, B_DWORD, B_BOOL | B_DWORD | B_INT | B_DOUBLE, 1},
    {TC_INT, B_INT, B_BOOL | B_DWORD | B_INT | B_DOUBLE, 1},
    {TC_DOUBLE, B_DOUBLE, B_BOOL | B_DWORD | B_INT | B_DOUBLE, 1},
    {TC_VERTEX3D, B_VERTEX3D, B_VERTEX3D | B_VECTOR3D | B_VERTEX3DC | B_VERTEX3DT | B_VERTEX3DCT, 3},
    {TC_VECTOR3D, B_VECTOR3D, B_VERTEX3D | B_VECTOR3D | B_VERTEX3DC | B_VERTEX3DT | B_VERTEX3DCT, 3},
    {TC_VERTEX3DC, B_VERTEX3DC, B_VERTEX3D | B_VECTOR3D | B_VERTEX3DT | B_VERTEX3DC | B_VERTEX3DCT | B_COLORREF, 4},
    {TC_VERTEX3DT, B_VERTEX3DT, B_VERTEX3D | B_VECTOR3D | B_VERTEX3DC | B_VERTEX3DT | B_VERTEX3DCT | B_TEXCOORD, 5},
    {TC_VERTEX3DCT, B_VERTEX3DCT,
     B_VERTEX3D | B_VECTOR3D | B_VERTEX3DC | B_VERTEX3DT | B_VERTEX3DCT | B_COLORREF | B_TEXCOORD, 6},
    {TC_TEXCOORD, B_TEXCOORD, B_TEXCOORD | B_VERTEX3DT | B_VERTEX3DCT, 2},
    {TC_COLORREF, B_COLORREF, B_COLORREF | B_VERTEX3DC | B_VERTEX3DCT, 1},
};

// Returns nullptr for any code without a row, which makes the three table-based tests answer false
// or 0 for non-property codes.
const PropertyKind *FindPropertyKind(TYPECODE code)
{
    for (const PropertyKind &k : kPropertyKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

} // namespace

BOOL IsPrimitiveCode(TYPECODE code)
{
    return OneOf(code, {TC_VERTEX, TC_LINE, TC_TRIANGLE, TC_QUAD, TC_POLYLINE, TC_POLYGON, TC_CIRCLE, TC_BOX,
                        TC_HEXAHEDRON, TC_CYLINDRICSOLID_CYLINDER, TC_CYLINDRICSOLID_CONE, TC_CYLINDRICSOLID_FREE,
                        TC_SPHERE, TC_TORUS, TC_SPIRAL, TC_GRID, TC_PIPELINE, TC_LATHE, TC_MESH});
}

BOOL IsCylindricSolidCode(TYPECODE code)
{
    return OneOf(code, {TC_CYLINDRICSOLID_CYLINDER, TC_CYLINDRICSOLID_CONE, TC_CYLINDRICSOLID_FREE});
}

BOOL IsPropertyCode(TYPECODE code)
{
    return FindPropertyKind(code) != nullptr;
}

BOOL IsTextureCode(TYPECODE code)
{
    return OneOf(code, {TC_TEXTURE_RGB24, TC_TEXTURE_RGBA32});
}

BOOL IsAdvancedObjectCode(TYPECODE code)
{
    return OneOf(code, {TC_LIGHTMAP, TC_LIGHTCONE, TC_GLARE, TC_GRASS, TC_LIQUID});
}

BOOL IsRenderObjectCode(TYPECODE code)
{
    // TC_GRASS and TC_LIQUID are both advanced and wide-area, and through the advanced list they
    // are also render objects.
    return IsPrimitiveCode(code) || code == TC_MODEL || IsAdvancedObjectCode(code);
}

BOOL IsWideAreaObjectCode(TYPECODE code)
{
    return OneOf(code, {TC_GRASS, TC_LIQUID});
}

BOOL IsShaderCode(TYPECODE code)
{
    return OneOf(code, {TC_VERTEXSHADER, TC_FRAGMENTSHADER});
}

BOOL IsSameCategoryCode(TYPECODE a, TYPECODE b)
{
    // Each clause needs both codes in the same category. TC_LINKCONTROLLER and TC_SOUNDBUFFER
    // match only themselves, and codes in no clause, such as TC_SCENE, are not the same category
    // even as themselves.
    return (IsRenderObjectCode(a) && IsRenderObjectCode(b)) || (IsPropertyCode(a) && IsPropertyCode(b)) ||
           (a == TC_LINKCONTROLLER && b == a) || (IsTextureCode(a) && IsTextureCode(b)) ||
           (IsAdvancedObjectCode(a) && IsAdvancedObjectCode(b)) || (IsShaderCode(a) && IsShaderCode(b)) ||
           (a == TC_SOUNDBUFFER && b == a);
}

BOOL PropertyTypesCompatible(TYPECODE a, TYPECODE b)
{
    const PropertyKind *ka = FindPropertyKind(a);
    const PropertyKind *kb = FindPropertyKind(b);
    // Worked case: TC_VERTEX3DC with TC_COLORREF is true because each mask holds the other's bit;
    // TC_VERTEX3D with TC_COLORREF is false because neither mask does.
    return ka && kb && (ka->accepts & kb->bit) != 0;
}

int LinkComponentCount(TYPECODE code)
{
    const PropertyKind *k = FindPropertyKind(code);
    return k ? k->components : 0;
}
