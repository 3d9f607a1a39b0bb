// Loading and unloading a level, and the preparation walks over its model tree.
#include <KavroEngine/KavroOperations.h>
#include "Liquids.h"
#include "ModelUtil.h"
#include "World.h"

#include <Common.h>
#include <Helpers.h>
#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSolids.h>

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

void ProcessShaders(IModel *model)
{
    if (!model)
        return;
    IModel *library = CreateEmptyModel(g_pFactory);
    IStdStream *stream = nullptr;
    if (library && SUCCEEDED(CreateKavroEngineObjectStream(kShaderLibrary, &stream, nullptr)) && stream) {
        LoadModelFromStream(library, stream, 0);
        stream->Release();
    }
    ProcessShadersIn(model, library, g_VideoSettings.DynamicShadows);
    if (library)
        library->Release();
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

void PreCacheModels(IModel *model)
{
    if (!model)
        return;
    ForEachChild(model, [](IRenderObject *child, TYPECODE code) {
        if (code == TC_MODEL)
            PreCacheModels(QueryBorrowed<IModel>(child, IID_IModel));
        else
            child->Render();
    });
    ForEachAdvancedObject(model, [](IRenderObject *object) { object->Render(); });
}

void PreCacheTextures(IModel *model)
{
    if (!model)
        return;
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
    ForEachChildModel(model, [](IModel *child) { PreCacheTextures(child); });
}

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
    texture->GetPixelDataSize(&size);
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
    if (!root)
        return 0;
    char name[1024] = "";
    root->GetName(name, sizeof(name), FALSE);
    StringToLower(name, sizeof(name));
    double size = 0;
    if (!ReadSceneSize(name, size)) {
        ShowMessage("ERROR: Scene size not specified.");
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
    for (int group = 1; group <= 3; ++group)
        ForEachChildModel(root, [group, &environment, &creatures](IModel *child) {
            if (GroupOf(child) != group)
                return;
            if (group == 1) {
                Announce("Loading Environment ...", 0.1);
                LoadEnvironment(child);
                if (environment)
                    environment->Release();
                environment = child;
                environment->AddRef();
            } else if (group == 2) {
                Announce("Loading Game Objects ...", 0.2);
                LoadGameObjects(child);
                creatures = true;
            } else {
                Announce("Loading Items ...", 0.3);
                LoadItems(child);
            }
        });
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
        ProcessShaders(root);
        ProcessShaders(playerModel);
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
    g_hGameThread = CreateThread(nullptr, 0, GameThread, nullptr, 0, nullptr);
    if (g_hGameThread)
        SetThreadPriority(g_hGameThread, THREAD_PRIORITY_HIGHEST);
    return 1;
}

void UnloadLevel()
{
    InterlockedExchange(&g_bStopThreads, 1);
    if (g_hGameThread) {
        WaitForSingleObject(g_hGameThread, INFINITE);
        CloseHandle(g_hGameThread);
        g_hGameThread = nullptr;
    }
    if (g_pFactory)
        g_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, 0);
    FreeEnvironmentGrid();
    g_pLevelCell = nullptr;
    TakeCarryOver(g_pPlayer);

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
