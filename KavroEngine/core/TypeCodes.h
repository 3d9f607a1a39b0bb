// Type tests on type codes; the engine library exports them.
#pragma once

#include <KavroEngine/KavroIdentifiers.h>

BOOL IsPrimitiveCode(TYPECODE code);
BOOL IsCylindricSolidCode(TYPECODE code);
BOOL IsPropertyCode(TYPECODE code);
BOOL IsTextureCode(TYPECODE code);
BOOL IsRenderObjectCode(TYPECODE code);
BOOL IsAdvancedObjectCode(TYPECODE code);
BOOL IsWideAreaObjectCode(TYPECODE code);
BOOL IsShaderCode(TYPECODE code);
BOOL IsSameCategoryCode(TYPECODE a, TYPECODE b);
// Whether a property of type a may be linked to a property link of type b (symmetric).
BOOL PropertyTypesCompatible(TYPECODE a, TYPECODE b);
// Number of property controls a link controller keeps per link of this type; 0 for other codes.
int LinkComponentCount(TYPECODE code);
