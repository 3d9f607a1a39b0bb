// Stand-ins of the game program's services that the world calls (tests and benchmark).
#pragma once

#include "World.h"

#include <map>
#include <string>
#include <vector>

// What the game program's stand-ins saw.
struct GameHostLog
{
    std::vector<std::string> captions;
    std::vector<double> progress;
    int loadingPanelShown = 0;
    int soundBufferPasses = 0;
    int levelDisplays = 0;
    int gamePanelShown = 0;
    std::string loadedSave;
    bool useBuildFiles = false;     // serve the generated content of the build folder
    bool stepTimes = false;         // print the time of every loading step
};
extern GameHostLog g_HostLog;

// Assets served by the stand-in of CreateKavroEngineObjectStream, by path; other paths are read
// from the build folder when useBuildFiles is set.
extern std::map<std::string, std::string> g_Assets;

std::string StreamBytes(IStdStream *stream);
IStdStream *MemoryStream(const std::string &bytes);

// The campaign's levels, in order, by their folder and scene name.
extern const char *const kCampaignLevels[5];
