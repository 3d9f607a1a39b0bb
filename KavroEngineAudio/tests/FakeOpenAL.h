// A stand-in for the OpenAL layer that the device tests steer: the device list, the enumeration
// extension, which names fail to open, how many sources can be made, and what was opened.
#pragma once

#include <string>
#include <vector>

struct FakeOpenAL
{
    std::string deviceList;             // names, each ended by NUL, plus one NUL
    bool enumeration = true;
    std::vector<std::string> failingNames;
    bool defaultFails = false;
    bool contextFails = false;
    int sourceLimit = 1 << 30;

    std::vector<std::string> opened;    // names asked of alcOpenDevice ("" for the default)
    int openDevices = 0;
    int liveContexts = 0;
    int sourcesMade = 0;
};

extern FakeOpenAL g_Fake;
