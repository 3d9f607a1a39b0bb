// Loads each campaign level of the build folder through LoadLevel and prints the time it took,
// then unloads it. Arguments: the number of rounds (default 3), and -v for the time of each step.
#include "CampaignBenchmark.h"
#include "GameHostStandIn.h"

#include <cstdio>
#include <cstdlib>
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
    return RunCampaignBenchmark([rounds](const char *level) {
        double best = 1e9, first = 0;
        bool loaded = true;
        for (int r = 0; r < rounds && loaded; ++r) {
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            loaded = LoadLevel() != 0;
            QueryPerformanceCounter(&end);
            UnloadLevel();
            if (!loaded)
                break;
            const double seconds = Milliseconds(start, end) / 1000;
            best = seconds < best ? seconds : best;
            if (r == 0)
                first = seconds;
        }
        printf("%-20s first %7.3f s, best of %d %7.3f s\n", level, first, rounds, best);
        fflush(stdout);
        return loaded;
    });
}
