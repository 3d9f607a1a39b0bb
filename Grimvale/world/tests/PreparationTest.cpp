// The preparation walks of a level load: shaders, back-face culling and the level preview.
#include "WorldTestSupport.h"

#include <string>

namespace {

// Adds a fragment shader to the model, gives it a name and program text, and drops the local
// reference before returning the pointer; the callers here ignore the result.
IKavroEngineShader *AddNamedShader(IModel *model, const char *name, const char *program)
{
    IKavroEngineShader *shader = nullptr;
    EXPECT_EQ(AddShader(model, TC_FRAGMENTSHADER, &shader), S_OK);
    shader->SetName(name, FALSE);
    shader->SetProgramCode(SHADERCODE_PROGRAM, program, FALSE);
    shader->Release();
    return shader;
}

// Reads back the program text of the shader at the index into a 64-byte buffer, or gives an empty
// string when the lookup fails or yields no shader, so a removed shader shows up as a failed
// comparison.
std::string Program(IModel *model, UINT index)
{
    IKavroEngineShader *shader = nullptr;
    if (FAILED(GetShader(model, index, &shader)) || !shader)
        return "";
    char text[64] = "";
    shader->GetProgramCode(SHADERCODE_PROGRAM, text, sizeof(text), FALSE);
    shader->Release();
    return text;
}

class Preparation : public WorldTest
{
protected:
    // The assets are cleared before the base teardown, so the shader library registered by one
    // test does not reach the next.
    void TearDown() override
    {
        ClearAssets();
        WorldTest::TearDown();
    }
};

} // namespace

TEST_F(Preparation, ShadersFollowTheDynamicShadowsSetting)
{
    IModel *library = CreateModel("DynamicShadows");
    AddNamedShader(library, "shadow volume", "library program");
    RegisterAsset("Models/RESOURCE Shaders/DynamicShadows.model", library);
    library->Release();

    // Both settings are run on a fresh level: with shadows on, every "shadow volume" shader,
    // including the child's, takes the library's program; with them off, those shaders are
    // removed; "water" keeps its own program either way.
    for (int dynamicShadows = 0; dynamicShadows <= 1; ++dynamicShadows) {
        IModel *level = CreateModel("level");
        AddNamedShader(level, "water", "own program");
        AddNamedShader(level, "shadow volume", "old program");
        IModel *child = AddModel(level, "house");
        AddNamedShader(child, "shadow volume", "old program");
        // ProcessShaders reads this global, so it must be set before the call.
        g_VideoSettings.DynamicShadows = dynamicShadows;
        ProcessShaders(level);
        int count = 0, childCount = 0;
        GetShaderCount(level, &count);
        GetShaderCount(child, &childCount);
        if (dynamicShadows) {
            EXPECT_EQ(count, 2);
            EXPECT_EQ(Program(level, 1), "library program");
            EXPECT_EQ(Program(child, 0), "library program");
        } else {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(childCount, 0);
        }
        EXPECT_EQ(Program(level, 0), "own program");
        level->Release();
    }
}

TEST_F(Preparation, BackFaceCullingForOpaqueSolids)
{
    IModel *level = CreateModel("level");
    IBox *opaque = AddBox(level, "wall", VERTEX3D(0, 0, 0), VECTOR3D(1, 1, 1));
    IBox *glass = AddBox(level, "window", VERTEX3D(0, 0, 0), VECTOR3D(1, 1, 1));
    IBox *shadow = AddBox(level, "wall SHADOW", VERTEX3D(0, 0, 0), VECTOR3D(1, 1, 1));
    IBox *front = AddBox(AddModel(level, "inner"), "front culled", VERTEX3D(0, 0, 0), VECTOR3D(1, 1, 1));
    ISphere *ball = AddSphere(level, "ball", VERTEX3D(0, 0, 0), 1);
    // Only face 3 is blended, yet the check expects cull 0 on all six faces of the window, while
    // the blended "SHADOW" box keeps cull 1.
    for (IBox *box : {glass, shadow}) {
        IBOOLProperty *blend = nullptr;
        box->GetAlphaBlend(3, &blend);
        set_bool(blend, TRUE);
    }
    // A cull mode of 2 set beforehand on every face is expected to survive SetBackFaceCulling
    // unchanged.
    for (DWORD f = 0; f < 6; ++f) {
        IDWORDProperty *cull = nullptr;
        front->GetCullMode(f, &cull);
        set_dword(cull, 2);
    }
    SetBackFaceCulling(level);
    auto cullOf = [](IBox *box, DWORD face) {
        IDWORDProperty *cull = nullptr;
        box->GetCullMode(face, &cull);
        return get_dword(cull);
    };
    for (DWORD f = 0; f < 6; ++f) {
        EXPECT_EQ(cullOf(opaque, f), 1u);
        EXPECT_EQ(cullOf(glass, f), 0u);
        EXPECT_EQ(cullOf(shadow, f), 1u);
        EXPECT_EQ(cullOf(front, f), 2u);
    }
    IDWORDProperty *cull = nullptr;
    // A sphere has one cull mode, with no face index.
    ball->GetCullMode(&cull);
    EXPECT_EQ(get_dword(cull), 1u);
    level->Release();
}

TEST_F(Preparation, PreviewTextureLeavesTheRootModel)
{
    ASSERT_EQ(TestFactory()->CreateScene(&IID_IScene, &g_pScene), S_OK);
    IModel *root = nullptr;
    g_pScene->GetRootModel(&root);
    // With no preview texture on the root, nothing is removed and the call returns 0.
    EXPECT_EQ(ShowLevelPreview(), 0);
    std::vector<uint8_t> pixels(4 * 4 * 3, 9);
    IKavroEngineTexture *texture = nullptr;
    root->AddTexture(TC_TEXTURE_RGB24, 4, 4, pixels.data(), TEXTURESOURCE_RAW, &texture);
    texture->SetName("ground", FALSE);
    texture->Release();
    // Two textures are added, but only the one named "level <preview>" is expected to go: the call
    // returns 1 and "ground" stays at index 0.
    root->AddTexture(TC_TEXTURE_RGB24, 4, 4, pixels.data(), TEXTURESOURCE_RAW, &texture);
    texture->SetName("level <preview>", FALSE);
    texture->Release();
    EXPECT_EQ(ShowLevelPreview(), 1);
    int count = 0;
    root->GetTextureCount(&count);
    EXPECT_EQ(count, 1);
    root->GetTexture(0, &texture);
    char name[64] = "";
    texture->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "ground");
    texture->Release();
    root->Release();
    g_pScene->Release();
    // The global is cleared after the release, so no later code reaches the released scene through
    // it.
    g_pScene = nullptr;
}
