// Frame times of the campaign levels as a player meets them, on both renderers: the game program
// itself (bin/Grimvale.exe, then its Direct3D 9 copy in bin-d3d9/), each in a folder of its own
// below the build, started on each level from the command line at 1024 x 768 in a window (its
// settings file) and played by posted input along a scripted walk from the player's start for a
// fixed time, with the game thread running as in play. The program marks every presented frame of
// the level in its timeline (GRIMVALE_TIMELINE); the frames are counted from the first one after
// the level's first playable frame (which writes the autosave) to the end of the walk. Per level
// and renderer: the frames, the average frame time and frames per second, the 1 % low (frames per
// second over the slowest 1 % of the frames), the slowest frame, the Direct3D 9 / OpenGL ratio of
// the averages and the machine's load average at the end of the walk.
//
//   build/wine-run.sh build/tests/GrimvaleFrameBenchmark.exe [seconds] [gl | d3d9] [01 .. 05]
//
// (default: 20 s of walk, both renderers, every level). A screenshot of the end of each walk is
// left in build/programtest/frame-<renderer>/ for a person to look at.
#include "GameDriver.h"

#include <Timeline.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const char *const kLevels[] = {"01-Crossing River", "02-Castle Garden", "03-Catacombs", "04-Lava Cave",
                               "05-Dark Canyon"};
constexpr int kLevelCount = static_cast<int>(sizeof(kLevels) / sizeof(kLevels[0]));

struct Renderer
{
    const char *name, *folder, *label;
};
const Renderer kRenderers[] = {{"OpenGL", GRIMVALE_BUILD_DIR "\\bin", "gl"},
                               {"Direct3D 9", GRIMVALE_D3D9_BIN, "d3d9"}};

struct Times
{
    int frames = 0;
    double avg = 0, low = 0, max = 0;   // milliseconds; low: the mean of the slowest 1 %
    std::string load;                   // the load average at the end
};

// The walk: forward all along, in a cycle of 8 s of 50 ms steps: a turn to the right with the
// mouse (1.5 s), straight on, a turn to the right with the turn key (1 s), a turn back to the left
// with the mouse looking up and down (1.5 s); the attack button held for 0.3 s every 2 s.
void Walk(GameDriver &game, double seconds)
{
    const HWND window = game.Window();
    game.PostKey(window, 'W', true);
    for (int step = 0; step < seconds * 20; ++step) {
        const int t = step % 160;
        if (t < 30)
            game.MoveMouseBy(6, 0);
        else if (t == 60 || t == 80)
            game.PostKey(window, 'E', t == 60);
        else if (t >= 100 && t < 130)
            game.MoveMouseBy(-6, t < 115 ? -2 : 2);
        if (t % 40 == 0 || t % 40 == 6)
            game.PressCentre(t % 40 == 0);
        Sleep(50);
    }
    game.PostKey(window, 'W', false);
}

std::string LoadAverage()
{
    // Wine shows the host's files under Z:.
    char text[64] = "";
    if (FILE *f = fopen("Z:\\proc\\loadavg", "r")) {
        fscanf(f, "%63s", text);
        fclose(f);
    }
    return text;
}

// One level on one renderer; false when the program did not reach the level or the walk's end.
bool Measure(GameDriver &game, const std::string &timeline, const char *level, double seconds, Times &times)
{
    DeleteFileA(timeline.c_str());
    // The command line takes the path up to its first '/' (the switches): backslashes only.
    const std::string path = std::string("Scenes\\") + level + "\\" + level + ".scene";
    if (!game.Start(path.c_str())) {
        printf("%s: %s\n", level, game.Error().c_str());
        return false;
    }
    const double playable = game.AwaitMark("frame playing");
    const double started = playable >= 0 ? game.AwaitMark("autosave written", playable) : -1;
    bool walked = false;
    if (started >= 0) {
        Walk(game, seconds);
        walked = WaitForSingleObject(game.Process(), 0) == WAIT_TIMEOUT;
        game.SaveScreenshot(level);
    }
    const double end = TimelineNow();
    times.load = LoadAverage();
    game.Close();
    if (game.WaitForExit() != 0)
        printf("%s: %s %s\n", level, game.Error().c_str(), game.Messages().c_str());
    if (!walked) {
        printf("%s: %s\n", level, started < 0 ? "the level did not start" : "the program ended during the walk");
        return false;
    }
    std::vector<double> ms;
    double last = -1;
    for (const TimelineMark &m : ReadTimeline(timeline))
        if (m.event == "frame" && m.time > started && m.time <= end) {
            if (last >= 0)
                ms.push_back(m.time - last);
            last = m.time;
        }
    if (ms.empty())
        return false;
    std::sort(ms.begin(), ms.end(), std::greater<double>());
    const size_t slowest = std::max<size_t>(1, ms.size() / 100);
    double sum = 0, slow = 0;
    for (size_t i = 0; i < ms.size(); ++i) {
        sum += ms[i];
        slow += i < slowest ? ms[i] : 0;
    }
    times.frames = static_cast<int>(ms.size());
    times.avg = sum / ms.size();
    times.low = slow / slowest;
    times.max = ms.front();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 20;
    bool renderers[2] = {false, false};
    std::vector<int> levels;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "gl" || a == "d3d9")
            renderers[a == "d3d9"] = true;
        else if (a.size() == 2 && atoi(a.c_str()) >= 1 && atoi(a.c_str()) <= kLevelCount)
            levels.push_back(atoi(a.c_str()) - 1);
        else if (atof(a.c_str()) > 0)
            seconds = atof(a.c_str());
    }
    if (!renderers[0] && !renderers[1])
        renderers[0] = renderers[1] = true;
    if (levels.empty())
        for (int l = 0; l < kLevelCount; ++l)
            levels.push_back(l);
    setvbuf(stdout, nullptr, _IONBF, 0);

    Times times[2][kLevelCount];
    bool measured[2][kLevelCount] = {};
    int failures = 0;
    for (int r = 0; r < 2; ++r) {
        if (!renderers[r])
            continue;
        GameDriver game;
        if (!game.Prepare((std::string("frame-") + kRenderers[r].label).c_str(), kRenderers[r].folder)) {
            printf("%s\n", game.Error().c_str());
            return 1;
        }
        const std::string timeline = game.Folder() + "\\timeline.txt";
        SetEnvironmentVariableA("GRIMVALE_TIMELINE", timeline.c_str());
        game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=1024\r\nDeviceHeight=768\r\n");
        for (int l : levels) {
            measured[r][l] = Measure(game, timeline, kLevels[l], seconds, times[r][l]);
            failures += !measured[r][l];
        }
    }

    printf("frame times of %.0f s of play a level, 1024 x 768 in a window, from the first frame after the "
           "level's start\n",
           seconds);
    printf("%-18s %-11s %6s %8s %6s %10s %8s %8s  %s\n", "level", "renderer", "frames", "avg ms", "fps",
           "1% low fps", "max ms", "D3D9/GL", "load average");
    for (int l : levels)
        for (int r = 0; r < 2; ++r) {
            if (!renderers[r])
                continue;
            const Times &t = times[r][l];
            if (!measured[r][l]) {
                printf("%-18s %-11s failed\n", kLevels[l], kRenderers[r].name);
                continue;
            }
            char ratio[16] = "";
            if (r == 1 && measured[0][l] && times[0][l].avg > 0)
                snprintf(ratio, sizeof(ratio), "%.2f", t.avg / times[0][l].avg);
            printf("%-18s %-11s %6d %8.1f %6.1f %10.1f %8.1f %8s  %s\n", kLevels[l], kRenderers[r].name, t.frames,
                   t.avg, 1000 / t.avg, 1000 / t.low, t.max, ratio, t.load.c_str());
        }
    return failures ? 1 : 0;
}
