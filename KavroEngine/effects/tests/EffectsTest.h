// Fixture of the effect tests: the primitive fixture (factory, warnings, sinks, stream bytes),
// a model holding surfaces and effect objects, and a texture class for the classes that build
// textures when the engine has none registered.
#pragma once

#include "PrimitiveTest.h"

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroModel.h>

#include <string>

class EffectsTest : public PrimitiveTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An effect object of the type code in the model's advanced-object list, with a reference.
    template <class I>
    I *AddEffect(TYPECODE code)
    {
        IRenderObject *object = nullptr;
        EXPECT_EQ(AddAdvancedObject(m_pModel, code, &object), S_OK);
        return static_cast<I *>(object);
    }
    // A triangle child of the model with the three corners; answers its child index.
    int AddTriangle(const VERTEX3D &a, const VERTEX3D &b, const VERTEX3D &c);
    int AddQuad(const VERTEX3D (&corners)[4]);
    int AddPolygon(const std::vector<VERTEX3D> &corners);
    // A grid child of cols x rows fields on the lattice x, z in [-1, 1], height y = f(x, z).
    int AddGrid(DWORD cols, DWORD rows, double (*height)(double x, double z));
    int ChildCount();
    // A texture of the model's texture list (packed index = its position) of w x h RGBA pixels,
    // every pixel the value.
    int AddTexture(UINT w, UINT h, uint32_t pixel);
    // Replaces the object's regions by one include circle around (0, 0) of the radius: a region
    // that draws no random numbers.
    void UseCircleRegion(IWideAreaObject *object, double radius);
    std::string TempPath();

    IModel *m_pModel = nullptr;
    bool m_bOwnTextureClass = false;
};
