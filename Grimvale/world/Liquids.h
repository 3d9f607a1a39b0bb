// The liquids of the environment: liquid rectangles and regions read from the liquid quads.
#pragma once

#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroPrimitives.h>

void ClearLiquidRegions();
// The liquid branch of the environment loader for the quad at index of parent (world transform
// translation, scale). A quad without a liquid tag is ignored.
void AddLiquidQuad(IModel *parent, int index, IQuad *quad, const char *name, const VECTOR3D &translation,
                   double scale);
// A liquid surface moved into a spatial cell at (cellX, cellZ) and scaled by n: its region now
// refers to the copy, and the outline follows into the cell's frame.
void MoveLiquidSurface(IUnknown *source, IQuad *copy, double cellX, double cellZ, double n);
// Turns the regions' rectangle indices into addresses.
void ResolveLiquidRegions();
// How many liquid regions the environment loader found (until UpdateLiquids frees them).
unsigned GetLiquidRegionCount();
