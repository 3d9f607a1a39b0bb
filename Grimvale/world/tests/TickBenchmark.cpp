// The game tick on each campaign level with every monster awake: the time of one tick (mean,
// and the slowest of the ten per cent slowest), the test thread ticking alone.
// Arguments: the number of ticks per level (default 3000).
#include "CampaignBenchmark.h"
#include "GameHostStandIn.h"
#include "TickDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    const int ticks = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 3000;
    return RunCampaignBenchmark([ticks](const char *level) {
        srand(1);
        if (!LoadLevel()) {
            UnloadLevel();
            return false;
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
                times.push_back(Milliseconds(start, end));
        }
        double sum = 0;
        for (double t : times)
            sum += t;
        std::sort(times.begin(), times.end());
        printf("%-20s %3d monsters  mean %6.3f ms  90th percentile %6.3f ms  slowest %6.3f ms per tick\n", level,
               monsters, sum / times.size(), times[times.size() * 9 / 10], times.back());
        fflush(stdout);
        UnloadLevel();
        return true;
    });
}
