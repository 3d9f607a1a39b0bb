// The liquids of the environment: liquid rectangles and regions read from the liquid quads.
#pragma once

#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroPrimitives.h>

void ClearLiquidRegions();
// The liquid branch of the environment loader for the quad at index of parent (world transform
// translation, scale). A quad without a liquid tag is ignored.
void AddLiquidQuad(IModel *parent, int index, IQuad *quad, const char *name, const VECTOR3D &translation,
                   double scale);
// Turns the regions' rectangle indices into addresses.
void ResolveLiquidRegions();
// How many liquid regions the environment loader found (until UpdateLiquids frees them).
unsigned GetLiquidRegionCount();
