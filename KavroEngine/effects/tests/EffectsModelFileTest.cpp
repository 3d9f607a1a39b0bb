// Every effect class inside a model: through a model file and back as an advanced object, and the model's texture renumbering reaching the grass's sward types.
#include "EffectsTest.h"

#include "Grass.h"

#include <functional>

namespace {

// A row per effect class: its type code, the name printed with a failed check, and the code that
// sets values the property mutation below does not reach.
struct Effect
{
    TYPECODE typeCode;
    const char *name;
    // Gives the object values of its own beyond its properties.
    std::function<void(IRenderObject *)> shape;
};

// Rows are in the order the objects are added, which is also the index the loaded model must hand
// them back by; LightCone and Glare set nothing of their own.
const Effect kEffects[] = {
    {TC_LIGHTMAP, "LightMap",
     [](IRenderObject *o) {
         ILightMap *map = static_cast<ILightMap *>(o);
         IVERTEX3DProperty *spot = nullptr;
         map->AddSpot(&spot);
         map->SetSize(0.25);
         const AnnulusPoint profile[3] = {{0, 0.5}, {0.4, 1}, {1, 0}};
         map->SetAnnulusPoints(profile, 3);
         map->SetColor(0x00123456);
     }},
    {TC_LIGHTCONE, "LightCone", [](IRenderObject *) {}},
    {TC_GLARE, "Glare", [](IRenderObject *) {}},
    {TC_GRASS, "Grass",
     [](IRenderObject *o) {
         IGrass *grass = static_cast<IGrass *>(o);
         SWARDTYPE s = {0, 40, 0.1, 0.2, 0.3, 0.4};
         grass->AddSwardType(&s);
         grass->AddRegion(REGION_CIRCLE);
         grass->SetDensity(400);
     }},
    {TC_LIQUID, "Liquid",
     [](IRenderObject *o) {
         ILiquid *liquid = static_cast<ILiquid *>(o);
         liquid->SetEruptionPause(2.5);
         liquid->SetLiquidState(LIQUIDSTATE_LIGHTMAPS, 0);
         // Child 0 is the triangle the test adds before any effect, so the association names a
         // surface that exists in the saved model.
         liquid->AddAssociatedObject(0);
     }},
};

class EffectsModelFileTest : public EffectsTest
{
};

TEST_F(EffectsModelFileTest, EveryEffectComesBackAsAdvancedObject)
{
    AddTriangle(VERTEX3D(0, 0, 0), VERTEX3D(1, 0, 0), VERTEX3D(0, 0, 1));
    std::vector<Bytes> advanced;
    for (const Effect &e : kEffects) {
        IRenderObject *object = AddEffect<IRenderObject>(e.typeCode);
        ASSERT_NE(object, nullptr) << e.name;
        e.shape(object);
        MutateProperties(object, -1, false);
        // Link 0 exists only once AddPropertyLink below runs; the save comes after that, and the
        // empty warning list after loading shows each link was resolved.
        PropertyAt(object, 0)->SetLink(0);
        // The bytes are taken before saving so each loaded object can be compared with its own
        // state in memory.
        advanced.push_back(Write(object));
        object->Release();
    }
    IPropertyLink *link = nullptr;
    ASSERT_EQ(m_pModel->AddPropertyLink(TC_INT, &link), S_OK);
    link->Release();
    std::string path = TempPath();
    ASSERT_EQ(SaveModelToFileA(m_pModel, path.c_str()), S_OK);
    IModel *loaded = Create<IModel>(IID_IModel);
    ASSERT_EQ(LoadModelFromFileA(loaded, path.c_str(), m_pWarnings), S_OK);
    EXPECT_TRUE(Warnings().empty());
    // Advanced objects come back by index in the order they were added, so index i matches
    // kEffects[i].
    for (UINT i = 0; i < std::size(kEffects); ++i) {
        IRenderObject *object = nullptr;
        ASSERT_EQ(GetAdvancedObject(loaded, i, &object), S_OK);
        TYPECODE code = 0;
        object->GetTypeCode(&code);
        EXPECT_EQ(code, kEffects[i].typeCode);
        EXPECT_EQ(Write(object), advanced[i]) << kEffects[i].name;
        object->Release();
    }
    int count = 0;
    GetAdvancedObjectCount(loaded, &count);
    EXPECT_EQ(count, static_cast<int>(std::size(kEffects)));
    loaded->Release();
    // GetTempFileNameA already created the file, so it is removed here once the test is done with
    // it.
    DeleteFileA(path.c_str());
}

TEST_F(EffectsModelFileTest, RemovingAModelTextureRenumbersTheSwardTypes)
{
    // The textures take indices 0, 1 and 2; the sward type below names index 2.
    AddTexture(2, 2, 1);
    AddTexture(2, 2, 2);
    AddTexture(2, 2, 3);
    IGrass *grass = AddEffect<IGrass>(TC_GRASS);
    SWARDTYPE s = {2, 100, 0, 0.1, 0.1, 0.1};
    grass->AddSwardType(&s);
    static_cast<CGrass *>(grass)->UpdateDrawData();
    ASSERT_EQ(m_pModel->RemoveTexture(0), S_OK);
    grass->GetSwardType(0, &s);
    // Removing index 0 moves every later texture down by one, so the sward's texture 2 becomes 1.
    EXPECT_EQ(s.Texture, 1);
    EXPECT_TRUE(static_cast<CGrass *>(grass)->IsChanged());
    grass->Release();
}

} // namespace
