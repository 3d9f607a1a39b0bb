// One frame: the logo, the menu scene or the level with its heads-up display, then the GUI, a
// pending save, the menu cursor and the present.
#include "App.h"

#include <Common.h>
#include <Timeline.h>

#include <GL/gl.h>

int g_nFrameCount = 0;

namespace {

// How long the level's first frame takes when a test asks for a slow one.
constexpr DWORD kSlowFirstFrameMilliseconds = 6000;

// For tests of a stuck game: the window thread held in the main menu's first frame for good, as a
// driver call that never returns would hold it, waiting for an event nobody sets ("menu frame
// wait") or spinning ("menu frame spin"). Kept out of line so that a stack names them.
__attribute__((noinline)) void WaitInMenuFrameForAnEventNeverSet()
{
    const HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Not the function's last call, which the compiler would make a jump that leaves no frame.
    for (;;)
        WaitForSingleObject(never, INFINITE);
}

__attribute__((noinline)) void SpinInMenuFrame()
{
    for (volatile unsigned long long turns = 0;; turns = turns + 1) {
    }
}

} // namespace

bool DrawFrame(int drawnFlow)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    RECT client = {0, 0, 1, 1};
    GetClientRect(g_hWnd, &client);
    const int w = client.right > 0 ? client.right : 1, h = client.bottom > 0 ? client.bottom : 1;

    bool save = false;
    switch (drawnFlow) {
    case FLOW_LOGO:
        if (g_pRootModel) {
            glPushMatrix();
            glScaled(static_cast<double>(h) / w, 1, 1);
            g_pRootModel->Render();
            glPopMatrix();
        }
        break;
    case FLOW_MENU:
        if (g_pScene)
            g_pScene->Render(1);
        break;
    case FLOW_PLAYING:
        save = RenderLevelView();
        break;
    default:
        break;
    }

    if (g_pGUIRoot)
        g_pGUIRoot->Render(1);
    // The save's preview is this frame as drawn; the file is written once the frame is shown.
    if (save)
        CaptureSavePreview();
    if (g_bMenuCursor && g_pCursorTexture)
        DrawTexturedQuad(g_pCursorTexture, 2.0 * g_nMouseX / w - 1, 2.0 * (h - g_nMouseY) / h - 1, 0.08,
                         0.08 * w / h);
    return save;
}

void RenderFrame()
{
    if (!g_hDC)
        return;
    // A loaded level before the game thread's first tick: the game panel is up but the view is
    // not drawn yet. Nothing is presented, so the last loading frame stays until the level shows.
    if (g_nFlowState == FLOW_LOADING && g_nMenuStage == STAGE_PLAYING)
        return;
    const int drawnFlow = g_nFlowState;
    // The level's first frame: its time runs from when the frame is presented (LevelTimeStopped).
    const bool firstOfLevel = drawnFlow == FLOW_PLAYING && !g_bLevelShown;
    static const bool s_bMenuFrameWait = TestFaultRequested("menu frame wait");
    static const bool s_bMenuFrameSpin = TestFaultRequested("menu frame spin");
    if (drawnFlow == FLOW_MENU && (s_bMenuFrameWait || s_bMenuFrameSpin)) {
        MarkTimeline("menu frame held");
        if (s_bMenuFrameWait)
            WaitInMenuFrameForAnEventNeverSet();
        SpinInMenuFrame();
    }
    const bool save = DrawFrame(drawnFlow);
    // For tests: the level's first frame takes seconds to present, as it does on a slow machine
    // where the driver compiles and uploads the level's shaders and textures for it.
    static const bool s_bSlowFirstFrame = TestFaultRequested("slow first frame");
    if (firstOfLevel && s_bSlowFirstFrame)
        Sleep(kSlowFirstFrameMilliseconds);
    if (g_pfnSwapBuffers)
        g_pfnSwapBuffers(g_hDC);
    // For the benchmarks' timeline: every frame of the level as it is presented, every loading
    // frame, and the first frame presented in each flow state.
    if (drawnFlow == FLOW_PLAYING)
        MarkTimeline("frame");
    static int s_nMarkedFlow = -1;
    if ((drawnFlow != s_nMarkedFlow || drawnFlow == FLOW_LOADING) && TimelineActive()) {
        s_nMarkedFlow = drawnFlow;
        static const char *const kFlowNames[] = {"start", "logo", "menu", "loading", "playing"};
        MarkTimelineF("frame %s", drawnFlow >= 0 && drawnFlow <= FLOW_PLAYING ? kFlowNames[drawnFlow] : "other");
    }
    if (firstOfLevel)
        g_bLevelShown = true;
    if (save)
        SaveGame();
    // A box raised inside the engine while the level plays, once, when a test asks for one.
    static const bool s_bEngineBox = TestFaultRequested("engine box");
    static bool s_bEngineBoxShown = false;
    if (s_bEngineBox && drawnFlow == FLOW_PLAYING && !s_bEngineBoxShown) {
        s_bEngineBoxShown = true;
        get_x(nullptr);
    }
    if (g_bDiagnostics)
        ++g_nFrameCount;
}
