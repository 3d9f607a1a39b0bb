/*
 * Checks the category tests and the link table against hand-written code lists and case tables.
 * The arrays split codes into primitives, property types, advanced objects and the rest. Each test
 * walks an array or a case table and prints the codes in hex on failure, so the broken case can be
 * found.
 */
#include "TypeCodes.h"

#include <gtest/gtest.h>

namespace {

// Mirrors the list in IsPrimitiveCode; a code added there must also be added here to be checked.
const TYPECODE kPrimitives[] = {TC_VERTEX, TC_LINE, TC_TRIANGLE, TC_QUAD, TC_POLYLINE, TC_POLYGON, TC_CIRCLE,
                                TC_BOX, TC_HEXAHEDRON, TC_CYLINDRICSOLID_CYLINDER, TC_CYLINDRICSOLID_CONE,
                                TC_CYLINDRICSOLID_FREE, TC_SPHERE, TC_TORUS, TC_SPIRAL, TC_GRID, TC_PIPELINE,
                                TC_LATHE, TC_MESH};
// The order differs from the property table, which is harmless because lookup there is linear.
const TYPECODE kProperties[] = {TC_BOOL, TC_DWORD, TC_INT, TC_DOUBLE, TC_VERTEX3D, TC_VERTEX3DT,
                                TC_VERTEX3DC, TC_VERTEX3DCT, TC_COLORREF, TC_VECTOR3D, TC_TEXCOORD};
const TYPECODE kAdvanced[] = {TC_LIGHTMAP, TC_LIGHTCONE, TC_GLARE, TC_GRASS, TC_LIQUID};
const TYPECODE kOthers[] = {TC_MODEL, TC_SCENE, TC_CAMERA, TC_LINKCONTROLLER, TC_TEXTURE_RGB24,
                            TC_TEXTURE_RGBA32, TC_VERTEXSHADER, TC_FRAGMENTSHADER, TC_SOUNDBUFFER};

} // namespace

// Pins the raw values of a few codes, so any change to the identifier header that alters them
// fails here.
TEST(TypeCodes, ValuesReadAsDates)
{
    EXPECT_EQ(TC_BOOL, 0x01022003u);
    EXPECT_EQ(TC_TRIANGLE, 0x18102002u);
    EXPECT_EQ(TC_MODEL, 0x11122002u);
    EXPECT_EQ(TC_LIQUID, 0x10072007u);
    EXPECT_EQ(TC_TEXCOORD, 0x26032003u);
}

// A primitive is also always a render object and never a property, and every property type has at
// least one link component.
TEST(TypeCodes, ClassTestsPartitionTheCodes)
{
    for (TYPECODE c : kPrimitives) {
        EXPECT_TRUE(IsPrimitiveCode(c)) << std::hex << c;
        EXPECT_TRUE(IsRenderObjectCode(c));
        EXPECT_FALSE(IsPropertyCode(c));
        EXPECT_EQ(IsCylindricSolidCode(c), c == TC_CYLINDRICSOLID_CYLINDER || c == TC_CYLINDRICSOLID_CONE ||
                                               c == TC_CYLINDRICSOLID_FREE);
    }
    for (TYPECODE c : kProperties) {
        EXPECT_TRUE(IsPropertyCode(c)) << std::hex << c;
        EXPECT_FALSE(IsRenderObjectCode(c));
        EXPECT_GE(LinkComponentCount(c), 1);
    }
    for (TYPECODE c : kAdvanced) {
        EXPECT_TRUE(IsAdvancedObjectCode(c));
        EXPECT_TRUE(IsRenderObjectCode(c));
        EXPECT_FALSE(IsPrimitiveCode(c));
        // Among the advanced objects, only grass and liquid are wide-area.
        EXPECT_EQ(IsWideAreaObjectCode(c), c == TC_GRASS || c == TC_LIQUID);
    }
    EXPECT_FALSE(IsPrimitiveCode(TC_MODEL));
    EXPECT_TRUE(IsRenderObjectCode(TC_MODEL));
    EXPECT_TRUE(IsTextureCode(TC_TEXTURE_RGB24));
    EXPECT_TRUE(IsTextureCode(TC_TEXTURE_RGBA32));
    EXPECT_FALSE(IsPropertyCode(TC_TEXTURE_RGB24));
    EXPECT_TRUE(IsShaderCode(TC_VERTEXSHADER));
    EXPECT_TRUE(IsShaderCode(TC_FRAGMENTSHADER));
    EXPECT_FALSE(IsShaderCode(TC_SOUNDBUFFER));
    // Zero is in no list.
    EXPECT_FALSE(IsPrimitiveCode(0));
}

TEST(TypeCodes, SameCategory)
{
    struct Case { TYPECODE a, b; BOOL same; };
    // TC_SCENE and TC_CAMERA fall in no clause of IsSameCategoryCode, so they give 0 even when
    // paired with themselves; TC_TRIANGLE and TC_GRASS give 1 because both are render objects.
    const Case cases[] = {
        {TC_TRIANGLE, TC_GRASS, 1}, {TC_MODEL, TC_BOX, 1}, {TC_TEXTURE_RGB24, TC_TEXTURE_RGBA32, 1},
        {TC_VERTEXSHADER, TC_FRAGMENTSHADER, 1}, {TC_SCENE, TC_SCENE, 0}, {TC_CAMERA, TC_CAMERA, 0},
        {TC_LINKCONTROLLER, TC_LINKCONTROLLER, 1}, {TC_SOUNDBUFFER, TC_SOUNDBUFFER, 1},
        {TC_BOOL, TC_TEXCOORD, 1}, {TC_BOOL, TC_TRIANGLE, 0}, {TC_SOUNDBUFFER, TC_VERTEXSHADER, 0},
        {TC_LINKCONTROLLER, TC_MODEL, 0}, {TC_LIGHTMAP, TC_LIQUID, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSameCategoryCode(c.a, c.b), c.same) << std::hex << c.a << " " << c.b;
}

TEST(TypeCodes, PropertyLinkCompatibilityIsSymmetricAndMatchesTheTable)
{
    struct Case { TYPECODE a, b; BOOL ok; };
    // {0, 0, 0} checks that codes without a table row are never compatible, not even with each
    // other.
    const Case cases[] = {
        {TC_VERTEX3D, TC_VERTEX3D, 1}, {TC_BOOL, TC_DOUBLE, 1}, {TC_DWORD, TC_INT, 1},
        {TC_VERTEX3D, TC_VERTEX3DCT, 1}, {TC_VECTOR3D, TC_VERTEX3DC, 1}, {TC_VERTEX3DC, TC_COLORREF, 1},
        {TC_VERTEX3DT, TC_TEXCOORD, 1}, {TC_VERTEX3DCT, TC_TEXCOORD, 1}, {TC_VERTEX3DCT, TC_COLORREF, 1},
        {TC_VERTEX3D, TC_COLORREF, 0}, {TC_VERTEX3D, TC_TEXCOORD, 0}, {TC_VERTEX3DC, TC_TEXCOORD, 0},
        {TC_VERTEX3DT, TC_COLORREF, 0}, {TC_COLORREF, TC_DWORD, 0}, {TC_DOUBLE, TC_VERTEX3D, 0},
        {TC_TEXCOORD, TC_DOUBLE, 0}, {TC_MODEL, TC_MODEL, 0}, {TC_VERTEX3D, TC_MODEL, 0}, {0, 0, 0},
    };
    // Each case runs in both orders because the code reads only the first argument's mask, so an
    // asymmetric table row would show up here.
    for (const Case &c : cases) {
        EXPECT_EQ(PropertyTypesCompatible(c.a, c.b), c.ok) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(PropertyTypesCompatible(c.b, c.a), c.ok) << std::hex << c.b << " " << c.a;
    }
    // Covers all 121 ordered pairs of property types, including pairs not listed in the cases.
    for (TYPECODE a : kProperties)
        for (TYPECODE b : kProperties)
            EXPECT_EQ(PropertyTypesCompatible(a, b), PropertyTypesCompatible(b, a));
}

TEST(TypeCodes, LinkComponentCounts)
{
    struct Case { TYPECODE code; int n; };
    // Each expected count matches the components column of the table; TC_MODEL has no row and
    // gives 0.
    const Case cases[] = {{TC_BOOL, 1}, {TC_DWORD, 1}, {TC_INT, 1}, {TC_DOUBLE, 1}, {TC_COLORREF, 1},
                          {TC_TEXCOORD, 2}, {TC_VERTEX3D, 3}, {TC_VECTOR3D, 3}, {TC_VERTEX3DC, 4},
                          {TC_VERTEX3DT, 5}, {TC_VERTEX3DCT, 6}, {TC_MODEL, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(LinkComponentCount(c.code), c.n) << std::hex << c.code;
}
