// The game-flow state machine: logo, menu scene, loading, playing, and the end of a level.
#include "App.h"
#include "WorldLink.h"

#include <Common.h>
#include <Helpers.h>
#include <Timeline.h>

#include <mmsystem.h>

#include <cstring>

std::atomic<int> g_nFlowState{FLOW_START_LOGO};
std::atomic<int> g_nMenuStage{STAGE_NONE};
ICamera *g_pMenuCamera = nullptr;
ITimeController *g_pTimeController = nullptr;
double g_dMapEndDistance = 1.0;

namespace {

uint32_t g_nLogoStartTime = 0;

void LoadLogo()
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateKavroEngineObjectStream("Models/Qelmar Logo/Logo.model", &stream, nullptr)) || !stream)
        return;
    WorldLoadModelFromStream(g_pRootModel, stream);
    stream->Release();
    WorldPreCacheModels(g_pRootModel);
    WorldPreCacheTextures(g_pRootModel);
    ILinkController *controller = nullptr;
    if (SUCCEEDED(g_pRootModel->GetController(0, &controller)) && controller) {
        // The model keeps the controller alive; the pointer stays in use without a reference.
        g_pTimeController = controller;
        g_pTimeController->SetTime(0);
        controller->Release();
    }
}

// Opens the menu scene. A missing scene leaves an empty scene and the menus still work.
void OpenMenuScene()
{
    g_pMenuCamera = nullptr;
    IStdStream *stream = nullptr;
    if (SUCCEEDED(CreateKavroEngineObjectStream("Scenes/Menu/Menu.scene", &stream, nullptr)) && stream) {
        LONG size = 0;
        if (FAILED(stream->GetSize(&size)) || FAILED(g_pScene->LoadScene(stream, size, nullptr))) {
            ShowMessage("The menu scene %s cannot be read.", "Scenes/Menu/Menu.scene");
            g_pScene->Clear();
        }
        stream->Release();
    }
    WorldPreCacheTextures(g_pRootModel);
    WorldPreCacheModels(g_pRootModel);
    ICamera *camera = nullptr;
    if (SUCCEEDED(g_pScene->GetCamera(0, &camera)) && camera) {
        g_pMenuCamera = camera;
        g_pMenuCamera->SetTime(0);
        camera->Release();
    }
    g_pRootModel->SetTimeSync(1);
    if (IDOUBLEProperty *music = FindMusicBuffer())
        music->SetValue(g_SoundSettings.MusicVolume);
    if (g_bAfterRendererReset) {
        ShowVideoSettings(1);
        g_bAfterRendererReset = 0;
    } else {
        ShowMainMenu(1);
    }
    g_nFlowState = FLOW_MENU;
}

void NextCampaignLevel()
{
    WorldUnloadLevel();
    char name[GAME_PATH_CHARS];
    GetLastPathComponent(name, sizeof(name), g_szLevelPath);
    if (char *dot = strchr(name, '.'))
        *dot = 0;
    int k = CAMPAIGN_LEVEL_COUNT;
    for (int i = 0; i < CAMPAIGN_LEVEL_COUNT; ++i)
        if (strstr(g_CampaignLevels[i], name)) {
            k = i;
            break;
        }
    if (k + 1 < CAMPAIGN_LEVEL_COUNT) {
        StringCopy(g_szLevelPath, sizeof(g_szLevelPath), g_CampaignLevels[k + 1]);
        WorldLoadLevel();
    } else {
        UpdateGameFlow();
        ShowCredits(1);
    }
}

} // namespace

void UpdateGameFlow()
{
    if (!g_pScene || !g_pRootModel)
        return;
    switch (g_nFlowState) {
    case FLOW_START_LOGO:
        if (!g_bAfterRendererReset)
            LoadLogo();
        // GDI draws the characters of the menus' faces on a thread of its own while the logo
        // runs, so that the menus' first frame only colours them.
        PrefetchControlFonts(g_pGUIRoot);
        g_nFlowState = FLOW_LOGO;
        break;
    case FLOW_LOGO:
        if (g_pTimeController) {
            double t = 0, total = 0;
            g_pTimeController->GetTime(&t);
            g_pTimeController->GetTotalTime(&total);
            const uint32_t now = timeGetTime();
            double elapsed;
            if (t == 0) {
                g_nLogoStartTime = now;
                elapsed = 0.001;
            } else {
                elapsed = static_cast<uint32_t>(now - g_nLogoStartTime) * 0.001;
            }
            if (total > elapsed) {
                g_pTimeController->SetTime(elapsed);
                return;
            }
            g_pTimeController = nullptr;
        }
        MarkTimeline("logo end");
        OpenMenuScene();
        break;
    case FLOW_MENU:
        if (g_pMenuCamera)
            g_pMenuCamera->SetTime(timeGetTime() * 0.001);
        break;
    case FLOW_PLAYING:
        if (WorldLevelLoaded() && g_dMapEndDistance < WorldMapEndInnerRadius())
            NextCampaignLevel();
        break;
    default:
        break;
    }
}
