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
std::atomic<bool> g_bLevelShown{false};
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

const char kMenuScene[] = "Scenes/Menu/Menu.scene";

// Reads the menu scene into g_pScene (its twin built first when it is not current): answers
// whether it was read. A missing file is reported by the stream's opening and changes nothing; a
// file that cannot be read is reported here and leaves the scene empty.
bool ReadMenuScene()
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateKavroEngineObjectStream(kMenuScene, &stream, nullptr)) || !stream)
        return false;
    LONG size = 0;
    const bool read = SUCCEEDED(stream->GetSize(&size)) && SUCCEEDED(g_pScene->LoadScene(stream, size, nullptr));
    stream->Release();
    if (!read) {
        ShowFileReport("The menu scene %s cannot be read.", kMenuScene);
        g_pScene->Clear();
    }
    return read;
}

// Prepares the scene read for drawing: its textures and models are made ready.
void PreCacheMenuScene()
{
    WorldPreCacheTextures(g_pRootModel);
    WorldPreCacheModels(g_pRootModel);
}

// Sets the prepared scene going: answers its camera 0 at time 0 (no reference), or none.
ICamera *StartMenuScene()
{
    ICamera *camera = nullptr;
    if (FAILED(g_pScene->GetCamera(0, &camera)))
        camera = nullptr;
    if (camera) {
        // The scene keeps the camera alive; the pointer stays in use without a reference.
        camera->SetTime(0);
        camera->Release();
    }
    g_pRootModel->SetTimeSync(1);
    return camera;
}

// The menu's rehearsal. While the logo holds still, the menu scene is opened once in a scene of
// its own and the main menu's first frame is drawn from it unseen (the logo's next frame clears
// it): the menu scene's twin is built then, and the renderer prepares its programs for every state
// the menu draws in, which takes a software renderer a few hundred milliseconds the first time.
// At the logo's end the menu opens on the rehearsal's scene, which takes the place of the logo's as
// the game's scene, and only the steps not done yet are done then: on a Direct3D 9 renderer of a
// busy machine, reading and preparing the scene again took seconds. The first step draws the main
// menu over the rehearsal's scene while it is still empty: the menu's captions make their glyph
// textures then, which on such a renderer take longer than the scene's steps, and which a
// rehearsal given up before its scene was read keeps (the menu's opening then reads the scene into
// the game's scene, as after a level). Each step runs with the scene globals naming the
// rehearsal's scene, so that it takes the menu's own paths (the twin's build and the pre-caching
// read them); the reports of missing or damaged files stay unsaid, and a rehearsal that left one
// unsaid gives its scene up, since the menu's opening meets them again and says them then.
class MenuRehearsal
{
public:
    // One step a call while the logo runs: draw the menu's captions, read the scene, prepare it,
    // draw its frame. The scene is kept once rehearsed, for the menu's opening.
    void Step()
    {
        if (m_nStep == kDone || !g_pFactory)
            return;
        if (!m_pScene) {
            MarkTimeline("menu rehearsal");
            if (FAILED(g_pFactory->CreateScene(&IID_IScene, &m_pScene)) || !m_pScene) {
                m_nStep = kDone;
                return;
            }
        }
        bool going = true;
        {
            QuietFileReports quiet;
            SceneInUse scene(m_pScene);
            if (TestFaultRequested("menu rehearsal"))
                RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
            if (m_nStep == kCaptions) {
                DrawMainMenu();
            } else if (m_nStep == kStart) {
                going = ReadMenuScene();
            } else if (m_nStep == kRead) {
                PreCacheMenuScene();
                StartMenuScene();
            } else {
                DrawMainMenu();
                MarkTimeline("menu rehearsed");
            }
            ++m_nStep;
            m_bUnsaid = m_bUnsaid || quiet.LeftUnsaid();
        }
        if (!going || m_bUnsaid)
            End();
    }

    // At the logo's end: a rehearsal that has read the menu scene hands it over as the game's
    // scene, in place of the logo's (the scene globals name it, the sound server plays it from
    // the next frame on, and the logo's scene with its sounds is let go), and answers whether it
    // had prepared it too. Otherwise answers false and changes nothing. Either way the rehearsal
    // ends.
    bool HandOver(bool &prepared)
    {
        prepared = false;
        if (!m_pScene || m_nStep <= kStart) {
            End();
            return false;
        }
        IModel *root = nullptr;
        if (FAILED(m_pScene->GetRootModel(&root)) || !root) {
            End();
            return false;
        }
        if (g_pRootModel)
            g_pRootModel->Release();
        if (g_pScene)
            g_pScene->Release();
        g_pScene = m_pScene;
        g_pRootModel = root;
        g_pLightPosition = nullptr;
        g_pRootModel->GetLightPosition(&g_pLightPosition);
        prepared = m_nStep > kRead;
        m_pScene = nullptr;
        End();
        return true;
    }

    // Lets the scene go, finished or not; the rehearsal is not held again.
    void End()
    {
        if (m_pScene)
            m_pScene->Release();
        m_pScene = nullptr;
        m_nStep = kDone;
    }

private:
    enum { kCaptions, kStart, kRead, kPrepared, kDone };

    // The scene globals name the scene given while it lives.
    class SceneInUse
    {
    public:
        explicit SceneInUse(IScene *scene)
            : m_pScene(g_pScene), m_pRoot(g_pRootModel), m_pLight(g_pLightPosition)
        {
            g_pScene = scene;
            g_pRootModel = nullptr;
            g_pLightPosition = nullptr;
            if (SUCCEEDED(scene->GetRootModel(&g_pRootModel)) && g_pRootModel)
                g_pRootModel->GetLightPosition(&g_pLightPosition);
        }
        ~SceneInUse()
        {
            if (g_pRootModel)
                g_pRootModel->Release();
            g_pScene = m_pScene;
            g_pRootModel = m_pRoot;
            g_pLightPosition = m_pLight;
        }
        SceneInUse(const SceneInUse &) = delete;
        SceneInUse &operator=(const SceneInUse &) = delete;

    private:
        IScene *m_pScene;
        IModel *m_pRoot;
        IVERTEX3DProperty *m_pLight;
    };

    // The menu scene's frame with the main menu over it and the cursor, as the menu's first frame
    // draws it; nothing is presented.
    static void DrawMainMenu()
    {
        IOpenGLControl *panel = FindGUIControl("MainMenuPanel");
        const int shown = panel ? panel->GetVisible() : 0;
        const int cursor = g_bMenuCursor;
        if (panel)
            panel->SetVisible(1);
        g_bMenuCursor = 1;
        DrawFrame(FLOW_MENU);
        g_bMenuCursor = cursor;
        if (panel)
            panel->SetVisible(shown);
    }

    IScene *m_pScene = nullptr;
    int m_nStep = kCaptions;
    bool m_bUnsaid = false;     // a report of a game file left unsaid by a step
};

MenuRehearsal g_MenuRehearsal;

// Opens the menu scene, on the rehearsal's when it has read it. A missing scene leaves an empty
// scene and the menus still work.
void OpenMenuScene()
{
    bool prepared = false;
    if (!g_MenuRehearsal.HandOver(prepared))
        ReadMenuScene();
    if (!prepared)
        PreCacheMenuScene();
    g_pMenuCamera = StartMenuScene();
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

void EndMenuRehearsal() { g_MenuRehearsal.End(); }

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
                // The logo's mark has grown to its size by half its time and holds still.
                if (elapsed > total / 2)
                    g_MenuRehearsal.Step();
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
