// The game tick on each campaign level in a fight: every living monster awake and hunting the
// player, the player armed with every weapon, firing half of each second and changing weapons,
// invulnerable so that the fight goes on; the monsters' and the player's strikes fly. Printed per
// level: the time of one tick (mean, 90th and 99th percentile, slowest), with the test thread ticking alone
// (the line-of-sight thread, which only hands out targets, is not run: every monster has one).
// Arguments: the number of ticks per level (default 3000).
#include "CampaignBenchmark.h"
#include "Combat.h"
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
        ArmPlayer();
        g_nFlowState = FLOW_PLAYING;
        int monsters = 0, mostStrikes = 0;
        for (CCreature *c : g_vCreatures)
            monsters += (c->m_nFlags & GOF_MONSTER) != 0;
        std::vector<double> times;
        times.reserve(ticks);
        for (int t = 0; t < ticks + 100; ++t) {
            SetEveryMonsterOnThePlayer();
            ScriptPlayerInput(t, true);
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            GameTick();
            QueryPerformanceCounter(&end);
            if (t >= 100)   // after the first second
                times.push_back(Milliseconds(start, end));
            int flying = 0;
            for (STRIKE_POOL *pool : g_vStrikePools)
                for (CStrike *s : *pool)
                    flying += ActiveController(s) >= 0;
            mostStrikes = flying > mostStrikes ? flying : mostStrikes;
        }
        int alive = 0;
        for (CCreature *c : g_vCreatures)
            alive += (c->m_nFlags & GOF_MONSTER) && c->m_nHealth >= 1;
        double sum = 0;
        for (double t : times)
            sum += t;
        std::sort(times.begin(), times.end());
        printf("%-20s %3d monsters (%3d alive at the end, up to %3d strikes flying)  mean %6.3f ms  90th percentile "
               "%6.3f ms  99th %6.3f ms  slowest %6.3f ms per tick\n",
               level, monsters, alive, mostStrikes, sum / times.size(), times[times.size() * 9 / 10],
               times[times.size() * 99 / 100], times.back());
        fflush(stdout);
        UnloadLevel();
        return true;
    });
}
