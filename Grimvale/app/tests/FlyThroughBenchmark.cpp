// Drawing times of the campaign levels' scenes alone on both renderers (the frame times of play
// are GrimvaleFrameBenchmark's). The game's own code opens the window,
// the context and the engine, loads each level as the game does, and draws it from a camera that
// flies a fixed path from the player's start for a fixed number of frames. The program in build/tests
// draws through OpenGL; its second link in the Direct3D 9 copy's folder through the Direct3D 9
// renderer. Run without arguments, the first runs itself, then the second, and prints one table:
// per level and renderer the frames, the seconds, the min/avg/max and standard deviation of the
// frame time, and the Direct3D 9 / OpenGL ratio of the average.
//
//   build/wine-run.sh build/tests/GrimvaleFlyThroughBenchmark.exe [frames]
#include "App.h"
#include "WorldLink.h"

#include <Common.h>
#include <GL/gl.h>
#include <KavroGLPresent.h>
#include <Timeline.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kLevels[] = {"01-Crossing River", "02-Castle Garden", "03-Catacombs", "04-Lava Cave",
                               "05-Dark Canyon"};
constexpr int kLevelCount = static_cast<int>(sizeof(kLevels) / sizeof(kLevels[0]));
constexpr int kWarmUpFrames = 10;

struct Times
{
    int frames = 0;
    double seconds = 0;                                  // the timed frames together
    double min = 0, avg = 0, max = 0, deviation = 0;     // of one frame, milliseconds
    double drawn = 0;                                    // share of the frame not left black
    bool loaded = false;
};

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The camera's path: from the player's eyes at the level's start, a quarter of the scene's width
// forward while it turns once around.
struct Path
{
    double x = 0, y = 0, z = 0, yaw = 0;
};
Path g_Path;

// One frame from the camera at point t (0 to 1) of the path.
void DrawFrame(double t, bool present = true)
{
    const double yaw = g_Path.yaw + 2 * GAME_PI * t, pitch = 0;
    const double x = g_Path.x + 0.5 * t * sin(g_Path.yaw), y = g_Path.y, z = g_Path.z + 0.5 * t * cos(g_Path.yaw);
    // As the game's frame: a frame with a blended pass leaves depth writes off.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    SetProjection(g_Perspective[2]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScaled(1, 1, -1);
    glRotated(-pitch * 180 / GAME_PI, 1, 0, 0);
    glRotated(-yaw * 180 / GAME_PI, 0, 1, 0);
    glTranslated(-x, -y, -z);
    g_pScene->Render(0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (present && g_pfnSwapBuffers)
        g_pfnSwapBuffers(g_hDC);
    glFinish();
}

// The share of the frame at the middle of the path that the level covers (a camera that looks
// past the level would time empty frames).
double DrawnShare()
{
    DrawFrame(0.5, false);
    const int w = g_VideoSettings.DeviceWidth, h = g_VideoSettings.DeviceHeight;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t drawn = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        drawn += pixels[i] > 8 || pixels[i + 1] > 8 || pixels[i + 2] > 8;
    return static_cast<double>(drawn) / (static_cast<size_t>(w) * h);
}

Times MeasureLevel(const char *level, int frames)
{
    Times times;
    FormatString(g_szLevelPath, sizeof(g_szLevelPath), "Scenes\\%s\\%s.scene", level, level);
    WorldLoadLevel();
    if (!WorldLevelLoaded())
        return times;
    times.loaded = true;
    PLAYER_VIEW start;
    if (WorldGetPlayerView(start))
        g_Path = Path{start.x, start.y, start.z, start.yaw};
    // The camera flies alone: no simulation steps, no panels over the level.
    g_nMenuStage = STAGE_NONE;
    ShowPanels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    g_dFieldOfView = g_Perspective[0];
    for (int i = 0; i < kWarmUpFrames; ++i) {
        PumpMessages();
        DrawFrame(0);
    }
    std::vector<double> ms;
    const double begin = TimelineNow();
    for (int i = 0; i < frames; ++i) {
        PumpMessages();
        const double start = TimelineNow();
        DrawFrame(static_cast<double>(i) / frames);
        ms.push_back(TimelineNow() - start);
    }
    times.seconds = (TimelineNow() - begin) / 1000;
    times.drawn = DrawnShare();
    WorldUnloadLevel();
    times.frames = frames;
    times.min = *std::min_element(ms.begin(), ms.end());
    times.max = *std::max_element(ms.begin(), ms.end());
    double sum = 0, squares = 0;
    for (double v : ms) {
        sum += v;
        squares += v * v;
    }
    times.avg = sum / frames;
    times.deviation = std::sqrt(std::max(0.0, squares / frames - times.avg * times.avg));
    return times;
}

// Every level on this program's renderer; false when the game could not start.
bool MeasureAll(int frames, Times (&times)[kLevelCount])
{
    SetEnvironmentVariableA("GRIMVALE_UNATTENDED", "1");
    UseRendererPresent();
    g_hInstance = GetModuleHandleA(nullptr);
    LoadSettingsFrom("");
    g_VideoSettings.Fullscreen = 0;
    g_VideoSettings.DeviceWidth = 800;
    g_VideoSettings.DeviceHeight = 600;
    SetDisplayMode(&g_VideoSettings, 1, 0);
    if (!CreateWindowAndGUI())
        return false;
    InitializeOpenGL(1);
    InitializeEngine();
    for (int i = 0; i < kLevelCount; ++i)
        times[i] = MeasureLevel(kLevels[i], frames);
    ReleaseGame();
    DestroyOpenGL();
    DestroyGameWindow();
    return true;
}

void PrintRow(const char *level, const char *renderer, const Times &t, const char *ratio)
{
    if (!t.loaded)
        printf("%-18s %-11s not loaded\n", level, renderer);
    else
        printf("%-18s %-11s %6d %8.2f %8.2f %8.2f %8.2f %8.2f %7s %6.0f\n", level, renderer, t.frames, t.seconds,
               t.min, t.avg, t.max, t.deviation, ratio, 100 * t.drawn);
}

} // namespace

int main(int argc, char **argv)
{
    int frames = 300;
    const char *resultFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-results") == 0 && i + 1 < argc)
            resultFile = argv[++i];
        else if (atoi(argv[i]) > 0)
            frames = atoi(argv[i]);
    }
    Times own[kLevelCount];
    const bool ran = MeasureAll(frames, own);

    // The Direct3D 9 link writes its rows into the file it is given.
    if (resultFile) {
        FILE *out = fopen(resultFile, "w");
        if (!out || !ran)
            return 1;
        for (const Times &t : own)
            fprintf(out, "%d %d %.6f %.6f %.6f %.6f %.6f %.6f\n", t.loaded ? 1 : 0, t.frames, t.seconds, t.min,
                    t.avg, t.max, t.deviation, t.drawn);
        fclose(out);
        return 0;
    }
    if (!ran) {
        printf("the game could not start\n");
        return 1;
    }

    char temp[MAX_PATH], results[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    GetTempFileNameA(temp, "gfb", 0, results);
    const std::string program = std::string(GRIMVALE_D3D9_BIN) + "\\GrimvaleFlyThroughBenchmark.exe";
    std::string line = "\"" + program + "\" " + std::to_string(frames) + " -results \"" + results + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    Times d3d[kLevelCount];
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, GRIMVALE_D3D9_BIN, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (FILE *in = fopen(results, "r")) {
            for (Times &t : d3d) {
                int loaded = 0;
                if (fscanf(in, "%d %d %lf %lf %lf %lf %lf %lf", &loaded, &t.frames, &t.seconds, &t.min, &t.avg,
                           &t.max, &t.deviation, &t.drawn) == 8)
                    t.loaded = loaded != 0;
            }
            fclose(in);
        }
    } else {
        printf("cannot start %s\n", program.c_str());
    }
    DeleteFileA(results);

    printf("frame times in ms, %d frames a level, 800 x 600\n", frames);
    printf("%-18s %-11s %6s %8s %8s %8s %8s %8s %7s %6s\n", "level", "renderer", "frames", "seconds", "min", "avg",
           "max", "std-dev", "D3D9/GL", "drawn%");
    int failed = 0;
    for (int i = 0; i < kLevelCount; ++i) {
        char ratio[16] = "";
        if (own[i].loaded && d3d[i].loaded && own[i].avg > 0)
            snprintf(ratio, sizeof(ratio), "%.2f", d3d[i].avg / own[i].avg);
        PrintRow(kLevels[i], "OpenGL", own[i], "");
        PrintRow(kLevels[i], "Direct3D 9", d3d[i], ratio);
        failed += !own[i].loaded || !d3d[i].loaded;
    }
    return failed ? 1 : 0;
}
