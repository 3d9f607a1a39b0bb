/*
 * Runs a measurement over each campaign level within one engine session, and converts pairs of
 * performance-counter readings into milliseconds.
 */
#include "CampaignBenchmark.h"
#include "GameHostStandIn.h"

#include "GLTestWindow.h"

#include <Common.h>

#include <cstdio>

int RunCampaignBenchmark(const std::function<bool(const char *level)> &measure)
{
    GLTestWindow window(640, 480);
    if (!window.IsReady()) {
        fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    SetEnvironmentVariableA("GRIMVALE_UNATTENDED", "1");
    if (FAILED(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &g_pFactory)) ||
        FAILED(g_pFactory->CreateScene(&IID_IScene, &g_pScene)))
        return 1;
    g_HostLog.useBuildFiles = true;
    g_VideoSettings.DynamicShadows = 1;
    int failed = 0;
    for (const char *level : kCampaignLevels) {
        FormatString(g_szLevelPath, sizeof(g_szLevelPath), "Scenes/%s/%s.scene", level, level);
        // Each false answer adds one, and the loop goes on through the remaining levels, so any
        // failure turns the exit code into 1.
        failed += !measure(level);
    }
    g_pScene->Release();
    g_pFactory->Release();
    return failed ? 1 : 0;
}

double Milliseconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to)
{
    // Read once, on the first call, since the counter's frequency does not change while the system
    // runs.
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return 1000.0 * (to.QuadPart - from.QuadPart) / frequency;
}
