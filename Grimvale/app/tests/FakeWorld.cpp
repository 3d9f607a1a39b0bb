/*
 * Implements the world calls the shell makes by reading and writing one global FakeWorld, so a
 * test can set its fields, drive the shell and then check what changed. Input and look calls act
 * only while hasPlayer is set, and level loads and unloads are just counted. A save writes a count
 * and then that many 32-bit values. Reading a save builds a heap WORLD_SAVE_STAGE, which
 * WorldApplyObjects then copies in and deletes.
 */
#include "FakeWorld.h"

#include <Helpers.h>

FakeWorld g_FakeWorld;

// Assigning a fresh FakeWorld restores every field's initializer, so health goes back to 100 and
// objects becomes empty.
void ResetFakeWorld() { g_FakeWorld = FakeWorld(); }

void WorldLoadLevel() { ++g_FakeWorld.loads; }
void WorldUnloadLevel()
{
    ++g_FakeWorld.unloads;
    g_nFlowState = FLOW_LOGO;
}
void WorldStartNewGame() { g_FakeWorld.carriedOver = false; }
bool WorldLevelLoaded() { return g_FakeWorld.hasPlayer; }
void WorldInitialize() {}
void WorldRelease() {}
HRESULT WorldLoadModelFromStream(IModel *, IStdStream *) { return S_OK; }
void WorldPreCacheModels(IModel *) {}
void WorldPreCacheTextures(IModel *) {}

bool WorldSetPlayerInput(int action, uint8_t state)
{
    // Calls with no player or with an action outside 0 to GAME_ACTION_COUNT-1 return false, so
    // flags is never indexed out of range.
    if (!g_FakeWorld.hasPlayer || action < 0 || action >= GAME_ACTION_COUNT)
        return false;
    g_FakeWorld.flags[action] = state;
    return true;
}
uint8_t WorldPlayerInput(int action)
{
    return g_FakeWorld.hasPlayer && action >= 0 && action < GAME_ACTION_COUNT ? g_FakeWorld.flags[action] : 0;
}
bool WorldGetPlayerLook(double &yaw, double &pitch)
{
    if (!g_FakeWorld.hasPlayer)
        return false;
    yaw = g_FakeWorld.yaw;
    pitch = g_FakeWorld.pitch;
    return true;
}
void WorldSetPlayerLook(double yaw, double pitch)
{
    if (g_FakeWorld.hasPlayer) {
        g_FakeWorld.yaw = yaw;
        g_FakeWorld.pitch = pitch;
    }
}
int WorldPlayerHealth() { return g_FakeWorld.health; }
int WorldPlayerWeapon() { return g_FakeWorld.weapon; }
void WorldSetPlayerHealth(int health) { g_FakeWorld.health = health; }
double WorldMapEndInnerRadius() { return 0; }
double WorldMapEndOuterRadius() { return 0; }
double WorldMotionScale() { return 1; }
bool WorldGetPlayerView(PLAYER_VIEW &) { return false; }
void WorldRenderScene()
{
    if (g_pScene)
        g_pScene->Render(0);
}
void WorldRenderModel(IModel *model)
{
    if (model)
        model->Render();
}
void WorldGetLevelStats(LEVEL_STATS &stats) { stats = LEVEL_STATS(); }
bool WorldTakeSecretCollected() { return false; }
void WorldPlaySounds(IKavroEngineSoundServer *) {}

void WorldGetTimeWarp(uint32_t &left, double &factor)
{
    left = g_FakeWorld.timeWarpLeft;
    factor = g_FakeWorld.timeFactor;
}

void WorldSetTimeWarp(uint32_t left, double factor)
{
    g_FakeWorld.timeWarpLeft = left;
    g_FakeWorld.timeFactor = factor;
}

SAVE_RESULT WorldSaveObjects(IStdStream *stream)
{
    // A player with health below 1, such as 0, ends the save before anything is written.
    if (g_FakeWorld.hasPlayer && g_FakeWorld.health < 1)
        return SAVE_PLAYER_DEAD;
    uint32_t count = static_cast<uint32_t>(g_FakeWorld.objects.size());
    LONG done = 0;
    if (FAILED(stream->Write(&count, 4, &done)) || done != 4)
        return SAVE_FAILED;
    for (int32_t value : g_FakeWorld.objects) {
        if (FAILED(stream->Write(&value, 4, &done)) || done != 4)
            return SAVE_FAILED;
        // objectsFail is checked only after a value is written, so a failing save leaves the count
        // and the first record in the stream.
        if (g_FakeWorld.objectsFail)
            return SAVE_FAILED;
    }
    return SAVE_WRITTEN;
}

struct WORLD_SAVE_STAGE
{
    std::vector<int32_t> objects;
};

WORLD_SAVE_STAGE *WorldReadObjects(IStdStream *stream)
{
    uint32_t count = 0;
    LONG done = 0;
    // The count must equal the world's current number of objects: a save of 3 records read into a
    // world holding 2 gives nullptr.
    if (FAILED(stream->Read(&count, 4, &done)) || done != 4 || count != g_FakeWorld.objects.size())
        return nullptr;
    auto *stage = new WORLD_SAVE_STAGE;
    stage->objects.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        if (FAILED(stream->Read(&stage->objects[i], 4, &done)) || done != 4) {
            delete stage;
            return nullptr;
        }
    return stage;
}

void WorldApplyObjects(WORLD_SAVE_STAGE *stage)
{
    // The stage is deleted here, so the caller must not use it after this call.
    g_FakeWorld.objects = stage->objects;
    delete stage;
}
