// The frame shared by the benchmarks of the campaign levels.
#pragma once

#include <windows.h>

#include <functional>

// Opens an OpenGL window, starts the engine with unattended message boxes and the generated
// content of the build folder, then calls `measure` for each campaign level with g_szLevelPath
// set to its scene, and releases the engine. Answers the process's exit code: 1 when the engine
// could not start or `measure` answered false for a level.
int RunCampaignBenchmark(const std::function<bool(const char *level)> &measure);

// Milliseconds between two readings of the performance counter.
double Milliseconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to);
