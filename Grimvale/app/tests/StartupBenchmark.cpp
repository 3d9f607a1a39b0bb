// Times the program under Wine: start to window, start to the main menu (through the logo), a
// campaign level's load from the difficulty button to its first frame with the heads-up display,
// and the build mode over the whole content. Prints milliseconds, best of the given runs.
#include "GameDriver.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace {

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1000.0 * t.QuadPart / f.QuadPart;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 3;
    double window = 1e9, menu = 1e9, level = 1e9;
    for (int run = 0; run < runs; ++run) {
        GameDriver game;
        if (!game.Prepare("benchmark")) {
            printf("%s\n", game.Error().c_str());
            return 1;
        }
        game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
        const double start = Now();
        if (!game.Start("")) {
            printf("%s\n", game.Error().c_str());
            return 1;
        }
        const double shown = Now();
        if (!game.WaitUntilShown("SinglePlayerButton", 60000)) {
            printf("%s\n", game.Error().c_str());
            return 1;
        }
        const double up = Now();
        game.Click("SinglePlayerButton");
        game.WaitUntilShown("NewGameButton", 10000);
        game.Click("NewGameButton");
        game.WaitUntilShown("EasyButton", 10000);
        const double click = Now();
        game.Click("EasyButton");
        const bool loaded = game.WaitUntilText("HealthStatic", 120000);
        const double playing = Now();
        game.Close();
        game.WaitForExit(60000);
        window = std::min(window, shown - start);
        menu = std::min(menu, up - start);
        if (loaded)
            level = std::min(level, playing - click);
    }
    printf("start to window: %.0f ms\nstart to main menu (logo included): %.0f ms\n", window, menu);
    printf("level load to first frame (01-Crossing River): %.0f ms\n", level);
    return 0;
}
