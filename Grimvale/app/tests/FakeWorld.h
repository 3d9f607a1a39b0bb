// A stand-in world for the shell's tests: a player record, counters of the level calls, and a
// small object section in saves (a count, then that many 32-bit values).
#pragma once

#include <WorldLink.h>

#include <cstdint>
#include <vector>

struct FakeWorld
{
    bool hasPlayer = false;
    uint8_t flags[GAME_ACTION_COUNT] = {};
    double yaw = 0, pitch = 0;
    int health = 100;
    int weapon = 0;
    int loads = 0, unloads = 0;
    bool carriedOver = false;     // the player's state carried from a level to the next
    uint32_t timeWarpLeft = 0;
    double timeFactor = 1.0;
    std::vector<int32_t> objects;   // the level's object records
    bool objectsFail = false;       // writing the records fails after the first of them
};

extern FakeWorld g_FakeWorld;
void ResetFakeWorld();
