// Times the program under Wine as a player meets it, 800 x 600 in a window:
// - start to the main menu (the logo animation shown in full; of it the logo from its first frame
//   to its end, and from there to the menu's first frame), and from the EASY button of the
//   new-game panel to the first playable frame of the first campaign level;
// - every campaign level started from the command line, from the program's load request to the
//   first playable frame;
// each as a first start (every compiled twin deleted before the run, so the load compiles the
// twins it needs, and Mesa's shader cache emptied when the run names its folder) and as a warm
// start (twins current, the shader cache as the runs before left it), median of the runs, each
// run a new process with no saves (the autosave is written). Mesa keeps the shaders it compiled
// in a cache on disk unless told not to; the test runner turns the cache off, so a run that is to
// meet a player's warm start turns it on (README). The program writes its timeline (the
// performance counter at each mark) into a file named by GRIMVALE_TIMELINE; the click is timed
// from just before it is posted. The program runs in a folder of its own below the build with a
// copy of the content sources, so the twins it deletes and compiles are its own.
//
// GrimvaleStartupBenchmark [runs] [-v] [menu] [01 02 ...]: runs (default 3); -v prints the
// loading steps of the last warm run of each level; "menu" and level numbers pick what to run
// (default: everything).
#include "GameDriver.h"

#include <Timeline.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kLevels[] = {"01-Crossing River", "02-Castle Garden", "03-Catacombs", "04-Lava Cave",
                               "05-Dark Canyon"};

// The sources only: twins and compiled scenes are the program's to make.
bool IsSource(const std::string &name)
{
    const bool twin = name.size() > 2 && name.compare(name.size() - 2, 2, ".X") == 0;
    return !twin && name.compare(0, 9, "Compiled ") != 0;
}

bool KeepNothing(const std::string &) { return false; }

// Deletes every file below the folder that is not kept: answers how many.
int DeleteFiles(const std::string &folder, bool (*keep)(const std::string &name))
{
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            count += DeleteFiles(path, keep);
        else if (!keep(name))
            count += DeleteFileA(path.c_str()) ? 1 : 0;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// Mesa's shader cache as this run has it, read from the environment Wine passes on: whether
// it is on (Mesa's default; the test runner turns it off) and its folder as a Windows path when
// MESA_SHADER_CACHE_DIR names one (the Unix root is the drive Z:).
bool ShaderCacheOn(std::string &folder)
{
    char value[MAX_PATH] = {};
    folder.clear();
    const DWORD n = GetEnvironmentVariableA("MESA_SHADER_CACHE_DISABLE", value, sizeof(value));
    if (n > 0 && n < sizeof(value) &&
        (strcmp(value, "true") == 0 || strcmp(value, "1") == 0 || strcmp(value, "yes") == 0))
        return false;
    const DWORD m = GetEnvironmentVariableA("MESA_SHADER_CACHE_DIR", value, sizeof(value));
    if (m > 0 && m < sizeof(value) && value[0] == '/') {
        folder = std::string("Z:") + value;
        std::replace(folder.begin(), folder.end(), '/', '\\');
    }
    return true;
}

void DeleteSaves(const std::string &root)
{
    const std::string folder = root + "\\Saves";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Figure(const std::vector<double> &v)
{
    if (v.empty())
        return "failed";
    char text[96];
    snprintf(text, sizeof(text), "%6.0f (%.0f-%.0f)", Median(v), *std::min_element(v.begin(), v.end()),
             *std::max_element(v.begin(), v.end()));
    return text;
}

class Bench
{
public:
    bool Prepare()
    {
        // The program with its libraries: a build during the run does not change what is measured.
        const std::string bin = std::string(GRIMVALE_BUILD_DIR) + "\\bin";
        if (!m_game.Prepare("benchmark", bin.c_str())) {
            printf("%s\n", m_game.Error().c_str());
            return false;
        }
        m_root = m_game.Folder();
        const std::string build = GRIMVALE_BUILD_DIR;
        if (!CopyFolder(build + "\\Models", m_root + "\\Models", IsSource) ||
            !CopyFolder(build + "\\Scenes", m_root + "\\Scenes", IsSource)) {
            printf("cannot copy the content of %s\n", build.c_str());
            return false;
        }
        // A player's Mesa keeps the shaders it compiled (its default); a first start empties the
        // cache when the run names its folder.
        if (!ShaderCacheOn(m_shaderCache))
            printf("Mesa's shader cache is off: every start compiles every shader\n");
        else if (m_shaderCache.empty())
            printf("Mesa's shader cache is on in its default folder: first starts keep it\n");
        else if (CreateDirectoryA(m_shaderCache.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            printf("Mesa's shader cache is on in %s: emptied before every first start\n", m_shaderCache.c_str());
        else
            printf("Mesa's shader cache folder %s cannot be made\n", m_shaderCache.c_str());
        m_timeline = m_root + "\\timeline.txt";
        SetEnvironmentVariableA("GRIMVALE_TIMELINE", m_timeline.c_str());
        m_game.WriteSettings("[Video]\r\nFullscreen=0\r\nDeviceWidth=800\r\nDeviceHeight=600\r\n");
        return true;
    }

    // One run from a fresh process; answers false when the program failed.
    bool StartRun(bool first, const char *arguments)
    {
        if (first) {
            DeleteFiles(m_root, IsSource);
            if (!m_shaderCache.empty())
                DeleteFiles(m_shaderCache, KeepNothing);
        }
        DeleteSaves(m_root);
        DeleteFileA(m_timeline.c_str());
        m_start = TimelineNow();
        if (!m_game.Start(arguments)) {
            printf("%s\n", m_game.Error().c_str());
            return false;
        }
        return true;
    }

    void EndRun(double playing)
    {
        // The autosave belongs to the start: the run ends once it is written.
        if (playing >= 0)
            m_game.AwaitMark("autosave written", playing - 1);
        m_last = ReadTimeline(m_timeline);
        m_game.Close();
        if (m_game.WaitForExit() < 0)
            printf("%s\n", m_game.Error().c_str());
    }

    // Start to main menu, then the EASY button to the first playable frame.
    bool MenuRun(bool first, double &menu, double &logo, double &after, double &level)
    {
        menu = logo = after = level = -1;
        if (!StartRun(first, ""))
            return false;
        const double up = m_game.AwaitMark("frame menu");
        if (up >= 0) {
            menu = up - m_start;
            const std::vector<TimelineMark> marks = ReadTimeline(m_timeline);
            const double shown = FindMark(marks, "frame logo"), end = FindMark(marks, "logo end");
            logo = shown >= 0 && end >= shown ? end - shown : -1;
            after = end >= 0 ? up - end : -1;
        }
        double playing = -1;
        if (up >= 0 && m_game.WaitUntilShown("SinglePlayerButton", 30000)) {
            m_game.Click("SinglePlayerButton");
            m_game.WaitUntilShown("NewGameButton", 10000);
            m_game.Click("NewGameButton");
            if (m_game.WaitUntilShown("EasyButton", 10000)) {
                const double click = TimelineNow();
                m_game.Click("EasyButton");
                playing = m_game.AwaitMark("frame playing", click);
                if (playing >= 0)
                    level = playing - click;
            }
        }
        EndRun(playing);
        return menu >= 0 && level >= 0;
    }

    bool LevelRun(const char *name, bool first, double &level)
    {
        level = -1;
        // The command line takes the path up to its first '/' (the switches): backslashes only.
        const std::string arguments = std::string("Scenes\\") + name + "\\" + name + ".scene";
        if (!StartRun(first, arguments.c_str()))
            return false;
        const double playing = m_game.AwaitMark("frame playing");
        const double request = FindMark(ReadTimeline(m_timeline), "load request");
        if (playing >= 0 && request >= 0)
            level = playing - request;
        EndRun(playing);
        return level >= 0;
    }

    // The loading steps of the last run, from the load request to the autosave.
    void PrintSteps() const
    {
        const double request = FindMark(m_last, "load request");
        if (request < 0)
            return;
        // Not the frames' own marks: the steps are the loading's.
        std::vector<TimelineMark> steps;
        for (const TimelineMark &m : m_last)
            if (m.time >= request && m.event != "frame")
                steps.push_back(m);
        for (size_t i = 0; i < steps.size(); ++i) {
            const double next = i + 1 < steps.size() ? steps[i + 1].time : steps[i].time;
            printf("    %8.1f %7.1f  %s\n", steps[i].time - request, next - steps[i].time, steps[i].event.c_str());
        }
    }

    std::string Error() const { return m_game.Error(); }

private:
    GameDriver m_game;
    std::string m_root, m_timeline, m_shaderCache;
    double m_start = 0;
    std::vector<TimelineMark> m_last;
};

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    bool verbose = false, menu = false;
    std::vector<int> levels;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-v")
            verbose = true;
        else if (a == "menu")
            menu = true;
        else if (a.size() == 2 && atoi(a.c_str()) >= 1 && atoi(a.c_str()) <= 5)
            levels.push_back(atoi(a.c_str()) - 1);
        else if (atoi(a.c_str()) > 0)
            runs = atoi(a.c_str());
    }
    if (!menu && levels.empty()) {
        menu = true;
        for (int l = 0; l < 5; ++l)
            levels.push_back(l);
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    Bench bench;
    if (!bench.Prepare())
        return 1;
    int failures = 0;
    printf("milliseconds, median of %d runs (min-max); first: every twin deleted before the run\n", runs);
    printf("%-40s %-22s %-22s\n", "", "first start", "warm start");
    if (menu) {
        std::vector<double> menus[2], logos[2], afters[2], clicks[2];
        for (int pass = 0; pass < 2; ++pass)
            for (int r = 0; r < runs; ++r) {
                double m, l, a, c;
                if (!bench.MenuRun(pass == 0, m, l, a, c))
                    ++failures;
                if (m >= 0)
                    menus[pass].push_back(m);
                if (l >= 0)
                    logos[pass].push_back(l);
                if (a >= 0)
                    afters[pass].push_back(a);
                if (c >= 0)
                    clicks[pass].push_back(c);
            }
        printf("%-40s %-22s %-22s\n", "start to main menu", Figure(menus[0]).c_str(), Figure(menus[1]).c_str());
        printf("%-40s %-22s %-22s\n", "  of which the logo (first frame to end)", Figure(logos[0]).c_str(),
               Figure(logos[1]).c_str());
        printf("%-40s %-22s %-22s\n", "  and the logo's end to the menu", Figure(afters[0]).c_str(),
               Figure(afters[1]).c_str());
        printf("%-40s %-22s %-22s\n", "EASY to first frame, 01-Crossing River", Figure(clicks[0]).c_str(),
               Figure(clicks[1]).c_str());
    }
    for (int l : levels) {
        std::vector<double> times[2];
        for (int pass = 0; pass < 2; ++pass)
            for (int r = 0; r < runs; ++r) {
                double t;
                if (!bench.LevelRun(kLevels[l], pass == 0, t))
                    ++failures;
                if (t >= 0)
                    times[pass].push_back(t);
            }
        const std::string label = std::string("load to first frame, ") + kLevels[l];
        printf("%-40s %-22s %-22s\n", label.c_str(), Figure(times[0]).c_str(), Figure(times[1]).c_str());
        if (verbose)
            bench.PrintSteps();
    }
    return failures ? 1 : 0;
}
