// Loading and unloading a level, and the preparation walks over its model tree.
#include <KavroEngine/KavroOperations.h>
#include "Liquids.h"
#include "ModelUtil.h"
#include "World.h"

#include <Common.h>
#include <AnsweringWaits.h>
#include <Helpers.h>
#include <Timeline.h>
#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSolids.h>

#include <GL/gl.h>
#include <KavroEngine/KavroFog.h>  // after the OpenGL header

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kShaderLibrary[] = "Models/RESOURCE Shaders/DynamicShadows.model";

// ---- Shaders ----------------------------------------------------------------------------------------

void ProcessShadersIn(IModel *model, IModel *library, int dynamicShadows)
{
    int count = 0, libraryCount = 0;
    GetShaderCount(model, &count);
    if (library)
        GetShaderCount(library, &libraryCount);
    for (int i = count - 1; i >= 0; --i) {
        IKavroEngineShader *shader = nullptr;
        if (FAILED(GetShader(model, static_cast<UINT>(i), &shader)) || !shader)
            continue;
        char name[128] = "";
        shader->GetName(name, sizeof(name), FALSE);
        for (int j = 0; j < libraryCount; ++j) {
            IKavroEngineShader *candidate = nullptr;
            if (FAILED(GetShader(library, static_cast<UINT>(j), &candidate)) || !candidate)
                continue;
            char candidateName[128] = "";
            candidate->GetName(candidateName, sizeof(candidateName), FALSE);
            bool equal = strcmp(name, candidateName) == 0;
            if (equal && dynamicShadows)
                shader->CopyFrom(candidate);
            candidate->Release();
            if (equal) {
                if (!dynamicShadows) {
                    shader->Release();
                    shader = nullptr;
                    RemoveShader(model, static_cast<UINT>(i));
                }
                break;
            }
        }
        if (shader)
            shader->Release();
    }
    ForEachChildModel(model, [library, dynamicShadows](IModel *child) {
        ProcessShadersIn(child, library, dynamicShadows);
    });
}

// ---- Back-face culling ------------------------------------------------------------------------------

template <class I>
void CullFaces(I *object, DWORD faces, bool shadow)
{
    if (!shadow)
        for (DWORD f = 0; f < faces; ++f) {
            IBOOLProperty *blend = nullptr;
            if (SUCCEEDED(object->GetAlphaBlend(f, &blend)) && blend && get_bool(blend))
                return;
        }
    for (DWORD f = 0; f < faces; ++f) {
        IDWORDProperty *cull = nullptr;
        if (SUCCEEDED(object->GetCullMode(f, &cull)) && cull && get_dword(cull) == 0)
            set_dword(cull, 1);
    }
}

// The one-face classes: the same with the faceless accessors.
template <class I>
void CullSingleFace(I *object, bool shadow)
{
    IBOOLProperty *blend = nullptr;
    if (!shadow && SUCCEEDED(object->GetAlphaBlend(&blend)) && blend && get_bool(blend))
        return;
    IDWORDProperty *cull = nullptr;
    if (SUCCEEDED(object->GetCullMode(&cull)) && cull && get_dword(cull) == 0)
        set_dword(cull, 1);
}

// ---- Announcements ----------------------------------------------------------------------------------

void Announce(const char *caption, double progress) { ShowLoadingStep(caption, progress); }

// The scene size of the root model's (lower-cased) name: the positive number after "<size=".
bool ReadSceneSize(const char *name, double &size)
{
    const char *tag = strstr(name, "<size=");
    if (!tag)
        return false;
    char number[128];
    CopyStringA(number, tag + strlen("<size="), sizeof(number));
    if (char *end = strchr(number, '>'))
        *end = 0;
    char *end = nullptr;
    size = strtod(number, &end);
    return end != number && std::isfinite(size) && size > 0;
}

const char kPreviewResource[] = "PreviewTextureResource";

// The level preview behind the loading panel: a BMP file image, or NULL to release it.
void SetLevelPreviewImage(const uint8_t *bitmap, uint32_t size)
{
    if (!g_pGUIRoot)
        return;
    const uint32_t mask = OGT_BINARYRESOURCE | OGT_COMPRESSEDBINARYRESOURCE;
    IOpenGLControlsBase *found = g_pGUIRoot->FindControlResource(kPreviewResource, mask);
    if (!bitmap) {
        if (IOpenGLBinaryResource *resource = static_cast<IOpenGLBinaryResource *>(found))
            resource->SetData(nullptr, 0);
        return;
    }
    if (!found) {
        found = g_pGUIRoot->CreateResource(OGT_COMPRESSEDBINARYRESOURCE);
        if (!found)
            return;
        found->SetName(kPreviewResource);
    }
    IOpenGLControl *frame = g_pGUIRoot->FindControl("Frame", OGT_FRAME);
    if (IOpenGLFrame *f = frame ? static_cast<IOpenGLFrame *>(frame) : nullptr) {
        f->SetImageResource(kPreviewResource);
        if (IOpenGLPanel *panel = (frame->GetFlags() & OGT_PANEL) ? static_cast<IOpenGLPanel *>(frame) : nullptr)
            for (uint32_t corner = 1; corner <= 4; ++corner)
                panel->SetColor(corner, 0xFF000000);
        RECT client = {0, 0, 1, 1};
        if (g_hWnd)
            GetClientRect(g_hWnd, &client);
        double aspect = client.bottom > client.top
                            ? static_cast<double>(client.right - client.left) / (client.bottom - client.top)
                            : 1.0;
        f->SetBottom(-1 - aspect / 2);
        f->SetHeight(aspect + 2);
    }
    if (IOpenGLBinaryResource *resource = static_cast<IOpenGLBinaryResource *>(found))
        resource->SetData(bitmap, size);
}

bool OpenLevelScene()
{
    char name[260];
    GetLastPathComponent(name, sizeof(name), g_szLevelPath);
    if (char *dot = strchr(name, '.'))
        *dot = 0;
    char path[260];
    FormatString(path, sizeof(path), "Scenes\\%s\\%s.scene", name, name);
    if (!path[0] || !g_pScene) {
        ShowMessage("ERROR: Level path %s is too long.", g_szLevelPath);
        return false;
    }
    IStdStream *stream = nullptr;
    if (FAILED(CreateKavroEngineObjectStream(path, &stream, nullptr)) || !stream)
        return false;
    LONG size = 0;
    stream->GetSize(&size);
    HRESULT hr = g_pScene->LoadScene(stream, size, nullptr);
    stream->Release();
    if (FAILED(hr)) {
        ShowMessage("ERROR: Scene %s could not be read.", path);
        return false;
    }
    return true;
}

// Which group a child of the root model is: 1 environment, 2 creatures, 3 items, 0 none.
int GroupOf(IModel *child)
{
    char name[1024] = "";
    child->GetName(name, sizeof(name), FALSE);
    StringToLower(name, sizeof(name));
    if (strstr(name, "<environment>"))
        return 1;
    if (strstr(name, "<creatures>"))
        return 2;
    if (strcmp(name, "<items>") == 0)
        return 3;
    return 0;
}

void ApplyCarryOver(CPlayer *player)
{
    const PLAYER_CARRY_OVER &c = g_PlayerCarryOver;
    if (!player || c.health == 0)
        return;
    player->m_nHealth = c.health;
    player->m_nArmour = c.armour;
    player->m_nOwnedWeapons = c.ownedWeapons;
    player->m_nCurrentWeapon = c.currentWeapon >= 0 && c.currentWeapon < WEAPON_COUNT ? c.currentWeapon : 0;
    memcpy(player->m_nReserveAmmo, c.reserveAmmo, sizeof(c.reserveAmmo));
    memcpy(player->m_nMagazine, c.magazine, sizeof(c.magazine));
}

// Set while a level that started play is loaded: only such a level hands its player's state on
// (a level that failed to load keeps what the previous one carried).
bool g_bCarryOverApplied = false;

void TakeCarryOver(const CPlayer *player)
{
    PLAYER_CARRY_OVER &c = g_PlayerCarryOver;
    c = PLAYER_CARRY_OVER();
    if (!player)
        return;
    auto byte = [](int v) { return static_cast<uint8_t>(v <= 0 ? 0 : (v > 255 ? 255 : v)); };
    c.health = byte(player->m_nHealth);
    c.armour = byte(player->m_nArmour);
    c.ownedWeapons = player->m_nOwnedWeapons;
    c.currentWeapon = static_cast<int8_t>(player->m_nCurrentWeapon);
    memcpy(c.reserveAmmo, player->m_nReserveAmmo, sizeof(c.reserveAmmo));
    memcpy(c.magazine, player->m_nMagazine, sizeof(c.magazine));
}

} // namespace

// ---- Preparation walks --------------------------------------------------------------------------------

namespace {

// The shader library, read from its file; NULL without a factory.
IModel *LoadShaderLibrary()
{
    IModel *library = CreateEmptyModel(g_pFactory);
    IStdStream *stream = nullptr;
    if (library && SUCCEEDED(CreateKavroEngineObjectStream(kShaderLibrary, &stream, nullptr)) && stream) {
        LoadModelFromStream(library, stream, 0);
        stream->Release();
    }
    return library;
}

// ProcessShaders on each of the models with one reading of the library.
void ProcessShadersOfModels(std::initializer_list<IModel *> models)
{
    IModel *library = LoadShaderLibrary();
    for (IModel *model : models)
        if (model)
            ProcessShadersIn(model, library, g_VideoSettings.DynamicShadows);
    if (library)
        library->Release();
}

} // namespace

void ProcessShaders(IModel *model)
{
    if (model)
        ProcessShadersOfModels({model});
}

void SetBackFaceCulling(IModel *model)
{
    if (!model)
        return;
    ForEachChild(model, [](IRenderObject *child, TYPECODE code) {
        char name[128] = "";
        child->GetName(name, sizeof(name), FALSE);
        bool shadow = strstr(name, "SHADOW") != nullptr;
        if (code == TC_BOX) {
            if (IBox *box = QueryBorrowed<IBox>(child, IID_IBox))
                CullFaces(box, 6, shadow);
        } else if (code == TC_HEXAHEDRON) {
            if (IHexahedron *hexahedron = QueryBorrowed<IHexahedron>(child, IID_IHexahedron))
                CullFaces(hexahedron, 6, shadow);
        } else if (IsCylindricSolid(code)) {
            if (ICylindricSolid *solid = QueryBorrowed<ICylindricSolid>(child, IID_ICylindricSolid))
                CullFaces(solid, 4, shadow);
        } else if (code == TC_SPHERE) {
            if (ISphere *sphere = QueryBorrowed<ISphere>(child, IID_ISphere))
                CullSingleFace(sphere, shadow);
        } else if (code == TC_TORUS) {
            if (ITorus *torus = QueryBorrowed<ITorus>(child, IID_ITorus))
                CullSingleFace(torus, shadow);
        } else if (code == TC_MODEL) {
            SetBackFaceCulling(QueryBorrowed<IModel>(child, IID_IModel));
        }
    });
}

namespace {

// The hidden copies of a strike pool or a splash set after the first: each is loaded from the
// same file as the first copy of its pool or set and drawn with the same state, so the first
// copy's draw prepares everything the renderer needs for them. Their own draw data are made when
// they are first shown; drawing every one of them here only made the renderer transform the same
// geometry hundreds of times.
std::vector<IModel *> IdenticalHiddenCopies()
{
    std::vector<IModel *> copies;
    for (STRIKE_POOL *pool : g_vStrikePools) {
        if (!pool)
            continue;
        for (uint32_t i = 1; i < pool->GetCount(); ++i)
            if (CStrike *strike = (*pool)[i])
                if (strike->m_pModel)
                    copies.push_back(strike->m_pModel);
    }
    for (SPLASH_SET *set : g_vSplashSets)
        if (set)
            for (int k = 1; k < SPLASH_COPIES; ++k)
                if (set->models[k])
                    copies.push_back(set->models[k]);
    std::sort(copies.begin(), copies.end());
    return copies;
}

// Pre-caching takes seconds, and on a busy machine with a renderer that works on a thread of its
// own (Direct3D 9's) the window thread mostly waits for it: given a count, each child model done
// is marked on the timeline, for the tests that wait while the game makes progress.
void PreCacheModelsIn(IModel *model, const std::vector<IModel *> &skipped, int *marked = nullptr)
{
    ForEachChild(model, [&skipped, marked](IRenderObject *child, TYPECODE code) {
        if (code == TC_MODEL) {
            IModel *m = QueryBorrowed<IModel>(child, IID_IModel);
            if (m && !std::binary_search(skipped.begin(), skipped.end(), m)) {
                PreCacheModelsIn(m, skipped);
                if (marked)
                    MarkTimelineF("pre-cached model %d", ++*marked);
            }
        } else {
            child->Render();
        }
    });
    ForEachAdvancedObject(model, [](IRenderObject *object) { object->Render(); });
}

void PreCacheTexturesIn(IModel *model, int *marked = nullptr)
{
    static const VERTEX3DT quad[4] = {
        {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}};
    int count = 0;
    model->GetTextureCount(&count);
    for (int i = 0; i < count; ++i) {
        IKavroEngineTexture *texture = nullptr;
        if (SUCCEEDED(model->GetTexture(static_cast<UINT>(i), &texture)) && texture) {
            texture->Draw(TEXTUREDRAW_OPENGL, quad);
            texture->Release();
        }
    }
    ForEachChildModel(model, [marked](IModel *child) {
        PreCacheTexturesIn(child);
        if (marked)
            MarkTimelineF("pre-cached the textures of model %d", ++*marked);
    });
}

// What pre-caching draws is never shown (the next frame clears it): the draws go through the
// whole path - draw data, buffers, textures, shaders and the renderer's own state - but only one
// pixel is written, so a software rasterizer does not fill the window once for every object.
class PreCacheClip
{
public:
    PreCacheClip()
    {
        m_bEnabled = glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
        glGetIntegerv(GL_SCISSOR_BOX, m_Box);
        glScissor(0, 0, 1, 1);
        glEnable(GL_SCISSOR_TEST);
    }
    ~PreCacheClip()
    {
        glScissor(m_Box[0], m_Box[1], m_Box[2], m_Box[3]);
        if (!m_bEnabled)
            glDisable(GL_SCISSOR_TEST);
    }
    PreCacheClip(const PreCacheClip &) = delete;
    PreCacheClip &operator=(const PreCacheClip &) = delete;

private:
    bool m_bEnabled = false;
    GLint m_Box[4] = {0, 0, 0, 0};
};

// The state the frame draws the level's opaque pass in (RenderFrame, the scene's fog, the root
// model's frame state). A software renderer prepares its programs for the state they are drawn
// in: objects first drawn in the loading screen's state would be prepared twice.
class FrameDrawState
{
public:
    FrameDrawState()
    {
        m_bBlend = glIsEnabled(GL_BLEND);
        m_bDepthTest = glIsEnabled(GL_DEPTH_TEST);
        m_bFog = glIsEnabled(GL_FOG);
        glGetIntegerv(GL_BLEND_SRC, &m_nBlendSource);
        glGetIntegerv(GL_BLEND_DST, &m_nBlendDestination);
        glGetIntegerv(GL_DEPTH_FUNC, &m_nDepthFunction);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &m_bDepthMask);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        FogSettings fog;
        if (g_pScene && SUCCEEDED(g_pScene->GetFogSettings(&fog)) && fog.Type == FOG_OPENGL)
            ApplyOpenGLFog(fog);
    }
    ~FrameDrawState()
    {
        Set(GL_BLEND, m_bBlend);
        Set(GL_DEPTH_TEST, m_bDepthTest);
        Set(GL_FOG, m_bFog);
        glBlendFunc(static_cast<GLenum>(m_nBlendSource), static_cast<GLenum>(m_nBlendDestination));
        glDepthFunc(static_cast<GLenum>(m_nDepthFunction));
        glDepthMask(m_bDepthMask);
    }
    FrameDrawState(const FrameDrawState &) = delete;
    FrameDrawState &operator=(const FrameDrawState &) = delete;

private:
    static void Set(GLenum capability, GLboolean enabled)
    {
        if (enabled)
            glEnable(capability);
        else
            glDisable(capability);
    }

    GLboolean m_bBlend = GL_FALSE, m_bDepthTest = GL_FALSE, m_bFog = GL_FALSE, m_bDepthMask = GL_TRUE;
    GLint m_nBlendSource = GL_ONE, m_nBlendDestination = GL_ZERO, m_nDepthFunction = GL_LESS;
};

} // namespace

void PreCacheModels(IModel *model)
{
    if (!model)
        return;
    PreCacheClip clip;
    FrameDrawState state;
    int marked = 0;
    PreCacheModelsIn(model, IdenticalHiddenCopies(), &marked);
}

void PreCacheTextures(IModel *model)
{
    if (!model)
        return;
    PreCacheClip clip;
    int marked = 0;
    PreCacheTexturesIn(model, &marked);
}

namespace {

void PreCacheFirstView()
{
    // The walk above draws each object's opaque faces in the opaque pass's state; the first
    // frame also draws the blended pass and the models' own vertex programs, which a software
    // renderer prepares at their first use. Drawing the view once here moves that work into the
    // load. Without occlusion queries: a query of this one-pixel draw would hide the model in
    // the first frame.
    int queries = 0;
    if (g_pFactory && FAILED(g_pFactory->GetSetting(SETTING_OCCLUSIONQUERIES, &queries)))
        queries = 0;
    if (g_pFactory && queries)
        g_pFactory->SetSetting(SETTING_OCCLUSIONQUERIES, 0);
    {
        PreCacheClip clip;
        PreDrawLevelView();
    }
    if (g_pFactory && queries)
        g_pFactory->SetSetting(SETTING_OCCLUSIONQUERIES, queries);
}

} // namespace

int ShowLevelPreview()
{
    IModel *root = nullptr;
    if (!g_pScene || FAILED(g_pScene->GetRootModel(&root)) || !root)
        return 0;
    int count = 0, found = -1;
    root->GetTextureCount(&count);
    IKavroEngineTexture *texture = nullptr;
    for (int i = 0; i < count && found < 0; ++i) {
        if (FAILED(root->GetTexture(static_cast<UINT>(i), &texture)) || !texture)
            continue;
        char name[128] = "";
        texture->GetName(name, sizeof(name), FALSE);
        if (strstr(name, "<preview>"))
            found = i;
        else
            texture->Release();
    }
    if (found < 0) {
        root->Release();
        return 0;
    }
    UINT width = 0, height = 0, size = 0;
    TYPECODE type = 0;
    texture->GetWidth(&width);
    texture->GetHeight(&height);
    texture->GetTypeCode(&type);
    size = HeldPixelBytes(texture);
    uint32_t bytes = type == TC_TEXTURE_RGB24 ? 3 : 4;
    std::vector<uint8_t> pixels(size), flipped(size);
    if (size && size == width * height * bytes && SUCCEEDED(texture->GetPixels(pixels.data(), size))) {
        // Bottom row first, blue before red, as a bitmap file keeps them.
        uint32_t row = width * bytes;
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *from = pixels.data() + (height - 1 - y) * row;
            uint8_t *to = flipped.data() + y * row;
            memcpy(to, from, row);
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t r = to[x * bytes];
                to[x * bytes] = to[x * bytes + 2];
                to[x * bytes + 2] = r;
            }
        }
        uint32_t fileSize = CreateBitmapFile(width, height, bytes * 8, flipped.data(), size, nullptr, 0);
        std::vector<uint8_t> file(fileSize);
        if (fileSize &&
            CreateBitmapFile(width, height, bytes * 8, flipped.data(), size, file.data(), fileSize) == fileSize)
            SetLevelPreviewImage(file.data(), fileSize);
    }
    texture->Release();
    root->RemoveTexture(static_cast<UINT>(found));
    root->Release();
    return 1;
}

// ---- Loading and unloading ----------------------------------------------------------------------------

int LoadLevel()
{
    g_nFlowState = FLOW_LOADING;
    ShowLoadingPanel(1);
    Announce("Loading Scene ...", 0);
    if (!OpenLevelScene())
        return 0;
    ShowLevelPreview();
    ClearEnvironmentArrays();

    IModel *root = nullptr;
    g_pScene->GetRootModel(&root);
    if (!root) {
        SetLevelPreviewImage(nullptr, 0);
        return 0;
    }
    char name[1024] = "";
    root->GetName(name, sizeof(name), FALSE);
    StringToLower(name, sizeof(name));
    double size = 0;
    if (!ReadSceneSize(name, size)) {
        ShowMessage("ERROR: Scene size not specified.");
        SetLevelPreviewImage(nullptr, 0);   // nothing of the level stays behind the menu
        root->Release();
        return 0;
    }
    g_dSceneSize = size;
    g_dMotionScale = size / 200;
    g_dUnit = 2 / size;
    g_nTickLength = 10;
    g_nTimeWarpLeft = 0;
    g_dTimeFactor = 1.0;
    g_bEyeLight = strstr(name, "<eye_light_pos>") != nullptr;

    // The environment first (items are set on its ground), then the creatures (weapon items come
    // from the player's model), then the items, whatever their order in the scene.
    IModel *environment = nullptr;
    bool creatures = false;
    // Every creature and item group of the level is loaded, not only the last one.
    for (int group = 1; group <= 3; ++group) {
        std::vector<IModel *> groups;
        ForEachChildModel(root, [group, &groups](IModel *child) {
            if (GroupOf(child) == group) {
                child->AddRef();
                groups.push_back(child);
            }
        });
        if (group == 1) {
            for (IModel *child : groups) {
                Announce("Loading Environment ...", 0.1);
                LoadEnvironment(child);
                if (environment)
                    environment->Release();
                environment = child;
                environment->AddRef();
            }
        } else if (group == 2 && !groups.empty()) {
            Announce("Loading Game Objects ...", 0.2);
            LoadGameObjects(groups.data(), static_cast<uint32_t>(groups.size()));
            creatures = true;
        } else if (group == 3 && !groups.empty()) {
            Announce("Loading Items ...", 0.3);
            LoadItems(groups.data(), static_cast<uint32_t>(groups.size()));
        }
        for (IModel *child : groups)
            child->Release();
    }
    if (!creatures)
        ShowMessage("Player start position not found");
    Announce("Loading Strikes ...", 0.35);
    LoadStrikes();

    ILinkController *controller = nullptr;
    if (FAILED(root->GetController(0, &controller)) || !controller)
        root->AddController(&controller);
    g_pTimeController = controller;     // the root model keeps it
    if (controller)
        controller->Release();
    root->SetActiveController(0);
    root->SetTimeSync(0);

    bool ready = g_pPlayer != nullptr;  // a level without a player cannot be played
    if (ready) {
        IModel *playerModel = g_pPlayer->m_pModel;
        Announce(g_VideoSettings.DynamicShadows ? "Processing Dynamic Shadows ..." : "Processing Shaders ...", 0.4);
        // The library is read once for both trees: the same result as a reading per tree.
        ProcessShadersOfModels({root, playerModel});
        Announce("Optimizing Textures ...", 0.45);
        OptimizeTextures(root, nullptr, nullptr, nullptr);
        Announce("Optimizing Shaders ...", 0.5);
        OptimizeShaders(root, nullptr, nullptr, nullptr);
        Announce("Optimizing Sound Buffers ...", 0.55);
        OptimizeSoundBuffers(root, nullptr, nullptr, nullptr);
        if (environment) {
            Announce("Updating Liquids ...", 0.6);
            UpdateLiquids(environment);
        }
        Announce("Initializing Sound Buffer Links ...", 0.7);
        LoadSoundBuffers(root, 0);
        Announce("Optimizing Models ...", 0.75);
        SetBackFaceCulling(root);
        SetBackFaceCulling(playerModel);
        if (g_pFactory)
            g_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, 1);
        Announce("Initializing Sound Buffers ...", 0.8);
        LoadSoundBuffers(root, 1);
        Announce("Pre-Caching Models ...", 0.85);
        PreCacheModels(root);
        PreCacheModels(playerModel);
        Announce("Pre-Caching Textures ...", 0.95);
        PreCacheTextures(root);
        PreCacheFirstView();
        Announce("Clearing Unused Caches ...", 0.95);
        if (g_pFactory) {
            g_pFactory->FreeObjectNames();
            g_pFactory->CompactMemory();
        }
        Announce("Entering Game ...", 1.0);
    }
    SetLevelPreviewImage(nullptr, 0);
    ClearLiquidRegions();
    if (environment)
        environment->Release();
    root->Release();
    if (!ready)
        return 0;

    ApplyCarryOver(g_pPlayer);
    g_bCarryOverApplied = true;
    PrepareHeadsUpDisplay();
    ShowGamePanel(1);
    if (strstr(g_szLevelPath, "save.X")) {
        LoadGame(g_szLevelPath, nullptr, nullptr);
        g_nSaveRequest = SAVE_NONE;
    } else {
        g_nSaveRequest = SAVE_AUTO;
    }
    g_dMapEndDistance = 1.0;
    InterlockedExchange(&g_bStopThreads, 0);
    g_hGameThread = g_pfnCreateGameThread(nullptr, 0, GameThread, nullptr, 0, nullptr);
    if (!g_hGameThread) {
        // Nothing would ever leave the loading screen: the level is refused.
        ShowMessage("ERROR: The game could not be started (no thread for the game).");
        return 0;
    }
    SetThreadPriority(g_hGameThread, THREAD_PRIORITY_HIGHEST);
    return 1;
}

void UnloadLevel()
{
    InterlockedExchange(&g_bStopThreads, 1);
    if (g_hGameThread) {
        // The game thread may be showing a box (a crash report) that needs the window answered.
        WaitAnsweringMessages(g_hGameThread, INFINITE);
        CloseHandle(g_hGameThread);
        g_hGameThread = nullptr;
    }
    if (g_pFactory)
        g_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, 0);
    FreeEnvironmentGrid();
    g_pLevelCell = nullptr;
    if (g_bCarryOverApplied)
        TakeCarryOver(g_pPlayer);
    g_bCarryOverApplied = false;

    for (CCreature *creature : g_vCreatures)
        delete creature;
    for (CCreature *copy : g_vWorkCreatures)
        delete copy;
    g_vCreatures.Clear();
    g_vWorkCreatures.Clear();
    g_vGuards.Clear();
    g_pPlayer = nullptr;
    for (STRIKE_POOL *pool : g_vStrikePools) {
        for (CStrike *strike : *pool)
            delete strike;
        pool->Clear();
    }
    for (CItem *item : g_vItems)
        delete item;
    g_vItems.Clear();
    for (SPLASH_SET *set : g_vSplashSets)
        delete set;
    g_vSplashSets.Clear();
    for (IModel *model : g_vDetachedModels)
        model->Release();
    g_vDetachedModels.Clear();

    g_pTimeController = nullptr;
    if (g_pScene)
        g_pScene->Clear();
    g_nFlowState = FLOW_LOGO;
}
