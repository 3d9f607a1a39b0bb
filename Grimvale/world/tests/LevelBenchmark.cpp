// Loads each campaign level of the build folder through LoadLevel and prints the time it took,
// then unloads it. Arguments: the number of rounds (default 3), and -v for the time of each step.
#include "GameHostStandIn.h"

#include "GLTestWindow.h"

#include <Common.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-v") == 0)
            g_HostLog.stepTimes = true;
        else
            rounds = atoi(argv[i]) > 0 ? atoi(argv[i]) : rounds;
    }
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
        double best = 1e9, first = 0;
        for (int r = 0; r < rounds; ++r) {
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            int loaded = LoadLevel();
            QueryPerformanceCounter(&end);
            UnloadLevel();
            if (!loaded) {
                ++failed;
                break;
            }
            double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
            best = seconds < best ? seconds : best;
            if (r == 0)
                first = seconds;
        }
        printf("%-20s first %7.3f s, best of %d %7.3f s\n", level, first, rounds, best);
        fflush(stdout);
    }
    g_pScene->Release();
    g_pFactory->Release();
    return failed ? 1 : 0;
}
