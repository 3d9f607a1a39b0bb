// The shell's side of the game world until the level code is linked in: no level can be loaded,
// and every query answers as without a level.
#include "WorldLink.h"

#include <Helpers.h>

ITimeController *g_pTimeController = nullptr;
double g_dMapEndDistance = 1.0;

void WorldLoadLevel()
{
    ShowMessage("The level %s cannot be loaded: this build has no game world.", g_szLevelPath);
    g_szLevelPath[0] = 0;
}

void WorldUnloadLevel() { g_nFlowState = FLOW_LOGO; }
bool WorldLevelLoaded() { return false; }
void WorldInitialize() {}
void WorldRelease() {}

HRESULT WorldLoadModelFromStream(IModel *model, IStdStream *stream)
{
    LONG size = 0;
    if (!model || !stream || FAILED(stream->GetSize(&size)))
        return E_FAIL;
    return model->LoadModel(stream, size, nullptr);
}

void WorldPreCacheModels(IModel *) {}
void WorldPreCacheTextures(IModel *) {}

volatile uint8_t *WorldPlayerInputFlag(int) { return nullptr; }
volatile double *WorldPlayerYaw() { return nullptr; }
volatile double *WorldPlayerPitch() { return nullptr; }
int WorldPlayerHealth() { return 0; }
int WorldPlayerWeapon() { return 0; }
void WorldSetPlayerHealth(int) {}
double WorldMapEndInnerRadius() { return 0; }
double WorldMapEndOuterRadius() { return 0; }
double WorldMotionScale() { return 1; }
bool WorldGetPlayerView(PLAYER_VIEW &) { return false; }
void WorldGetLevelStats(LEVEL_STATS &stats) { stats = LEVEL_STATS(); }
bool WorldTakeSecretCollected() { return false; }
void WorldPlaySounds(IKavroEngineSoundServer *) {}

void WorldGetTimeWarp(uint32_t &left, double &factor)
{
    left = 0;
    factor = 1.0;
}

void WorldSetTimeWarp(uint32_t, double) {}
bool WorldSaveObjects(IStdStream *) { return false; }
WORLD_SAVE_STAGE *WorldReadObjects(IStdStream *) { return nullptr; }
void WorldApplyObjects(WORLD_SAVE_STAGE *) {}
