// The game tick on each campaign level with every monster awake: the time of one tick (mean,
// and the slowest of the ten per cent slowest), the test thread ticking alone.
// Arguments: the number of ticks per level (default 3000).
#include "GameHostStandIn.h"
#include "TickDriver.h"

#include "GLTestWindow.h"

#include <Common.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    int ticks = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 3000;
    GLTestWindow window(640, 480);
    if (!window.IsReady()) {
        fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    if (!StartCampaignHost())
        return 1;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int failed = 0;
    for (const char *level : kCampaignLevels) {
        FormatString(g_szLevelPath, sizeof(g_szLevelPath), "Scenes/%s/%s.scene", level, level);
        srand(1);
        if (!LoadLevel()) {
            ++failed;
            UnloadLevel();
            continue;
        }
        TakeOverFromGameThread();
        g_nFlowState = FLOW_PLAYING;
        int monsters = 0;
        std::vector<double> times;
        times.reserve(ticks);
        for (int t = 0; t < ticks + 100; ++t) {
            for (CCreature *c : g_vCreatures)
                if (c->m_nFlags & GOF_MONSTER) {
                    c->m_nAwake = 2;
                    monsters += t == 0;
                }
            ScriptPlayerInput(t);
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            GameTick();
            QueryPerformanceCounter(&end);
            if (t >= 100)   // after the first second
                times.push_back(1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart);
        }
        double sum = 0;
        for (double t : times)
            sum += t;
        std::sort(times.begin(), times.end());
        printf("%-20s %3d monsters  mean %6.3f ms  90th percentile %6.3f ms  slowest %6.3f ms per tick\n", level,
               monsters, sum / times.size(), times[times.size() * 9 / 10], times.back());
        fflush(stdout);
        UnloadLevel();
    }
    g_pScene->Release();
    g_pFactory->Release();
    return failed ? 1 : 0;
}
