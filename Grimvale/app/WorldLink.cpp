// The shell's side of the game world: level load and unload, the player's input and display
// values, the level's sound, and the world's part of a save.
#include "App.h"
#include "WorldLink.h"

#include <World.h>

#include <Helpers.h>
#include <Timeline.h>

#include <cstring>

namespace {

// Set before LoadLevel runs, and cleared after an unload or a failed load. While it is false,
// every getter below that goes through Player() or checks this flag answers its empty value,
// whatever g_pPlayer holds.
bool g_bLevelLoaded = false;

// Yields the player only while a level is loaded, so each caller needs just one null check.
CPlayer *Player() { return g_bLevelLoaded ? g_pPlayer : nullptr; }

} // namespace

void WorldLoadLevel()
{
    MarkTimeline("load request");
    // A second load first unloads the current level, so two levels are never loaded at once.
    if (g_bLevelLoaded)
        WorldUnloadLevel();
    // Marked loaded for the whole of LoadLevel; the failure path below clears the flag again.
    g_bLevelLoaded = true;
    g_bLevelShown = false;
    // The missing-file report is bracketed around LoadLevel alone, so it covers only this load.
    BeginMissingFileReport();
    const int loaded = LoadLevel();
    EndMissingFileReport();
    MarkTimeline("load done");
    // A zero result from LoadLevel is a failed load. The partly loaded level is freed, the flag is
    // cleared, the flow goes to FLOW_LOGO, and BeginLevelInput is skipped.
    if (!loaded) {
        // A level that cannot be played: back to the menu scene in order.
        UnloadLevel();
        g_bLevelLoaded = false;
        g_nFlowState = FLOW_LOGO;
        return;
    }
    BeginLevelInput();
}

void WorldUnloadLevel()
{
    UnloadLevel();
    g_bLevelLoaded = false;
}

void WorldStartNewGame()
{
    if (g_bLevelLoaded)
        WorldUnloadLevel();
    // Replaces the carry-over with a value-initialised PLAYER_CARRY_OVER, so nothing from an
    // earlier level reaches the new game.
    g_PlayerCarryOver = PLAYER_CARRY_OVER();
}

bool WorldLevelLoaded() { return g_bLevelLoaded; }
void WorldInitialize() {}

void WorldRelease()
{
    // The game and line-of-sight threads stop before anything they read is freed.
    if (g_bLevelLoaded)
        WorldUnloadLevel();
}

HRESULT WorldLoadModelFromStream(IModel *model, IStdStream *stream) { return LoadModelFromStream(model, stream, 0); }
void WorldPreCacheModels(IModel *model) { PreCacheModels(model); }
void WorldPreCacheTextures(IModel *model) { PreCacheTextures(model); }

namespace {

// Maps an action to the byte holding its state. Actions below MOVEMENT_ACTION_COUNT index m_bMove
// directly, and the named actions get their own fields. Any other action in range indexes
// m_bSelectWeapon from GA_KNIFE, e.g. GA_KNIFE + 2 gives m_bSelectWeapon[2]. Returns null without
// a player or for an action outside 0 to GAME_ACTION_COUNT - 1.
uint8_t *InputField(CPlayer *p, int action)
{
    if (!p || action < 0 || action >= GAME_ACTION_COUNT)
        return nullptr;
    if (action < MOVEMENT_ACTION_COUNT)
        return &p->m_bMove[action];
    switch (action) {
    case GA_ATTACK: return &p->m_bRequests[0];
    case GA_AIMING: return &p->m_bRequests[1];
    case GA_PREV_WEAPON: return &p->m_bPrevWeapon;
    case GA_NEXT_WEAPON: return &p->m_bNextWeapon;
    case GA_RELOAD_WEAPON: return &p->m_bReload;
    case GA_QUICK_SAVE: return &p->m_bRequestLast;
    default: return &p->m_bSelectWeapon[action - GA_KNIFE];
    }
}

} // namespace

// Writes through SharedStore because the game thread reads the same byte. Returns true only when a
// player exists and the action maps to a field.
bool WorldSetPlayerInput(int action, uint8_t state)
{
    uint8_t *field = InputField(Player(), action);
    if (field)
        SharedStore(*field, state);
    return field != nullptr;
}

// Returns 0 alike for a released input, a missing player or an unknown action.
uint8_t WorldPlayerInput(int action)
{
    const uint8_t *field = InputField(Player(), action);
    return field ? SharedLoad(*field) : 0;
}

bool WorldGetPlayerLook(double &yaw, double &pitch)
{
    CPlayer *p = Player();
    if (!p)
        return false;
    yaw = SharedLoad(p->m_dYaw);
    pitch = SharedLoad(p->m_dPitch);
    return true;
}

void WorldSetPlayerLook(double yaw, double pitch)
{
    if (CPlayer *p = Player()) {
        SharedStore(p->m_dYaw, yaw);
        SharedStore(p->m_dPitch, pitch);
    }
}

// Player() only gates the call. The value is read from g_pPlayer under WorldLock, so it comes from
// between ticks.
int WorldPlayerHealth()
{
    if (!Player())
        return 0;
    WorldLock lock;
    return g_pPlayer->m_nHealth;
}

int WorldPlayerWeapon()
{
    if (!Player())
        return 0;
    WorldLock lock;
    return g_pPlayer->m_nCurrentWeapon;
}

void WorldSetPlayerHealth(int health)
{
    if (!Player())
        return;
    WorldLock lock;
    g_pPlayer->m_nHealth = health;
}

double WorldMapEndInnerRadius() { return g_bLevelLoaded ? g_MapEnd.innerRadius : 0; }
double WorldMapEndOuterRadius() { return g_bLevelLoaded ? g_MapEnd.radius : 0; }
// A non-positive g_dMotionScale falls back to 1, e.g. a scale of 0 gives 1, so callers can always
// multiply by the result.
double WorldMotionScale() { return g_bLevelLoaded && g_dMotionScale > 0 ? g_dMotionScale : 1; }

bool WorldGetPlayerView(PLAYER_VIEW &v)
{
    CPlayer *p = Player();
    // Needs both a player and its model, and returns false before taking the lock if either is
    // missing.
    if (!p || !p->m_pModel)
        return false;
    WorldLock lock;     // the tick's values all from one tick
    v.x = p->m_dX;
    v.y = p->m_dY;
    v.z = p->m_dZ;
    v.yaw = SharedLoad(p->m_dYaw);         // the window thread's own fields, read whole
    v.pitch = SharedLoad(p->m_dPitch);
    v.speed = p->m_dSpeed;
    v.turnLeft = SharedLoad(p->m_bMove[MOVE_TURN_LEFT]) != 0;
    v.turnRight = SharedLoad(p->m_bMove[MOVE_TURN_RIGHT]) != 0;
    v.lookUp = SharedLoad(p->m_bMove[MOVE_LOOK_UP]) != 0;
    v.lookDown = SharedLoad(p->m_bMove[MOVE_LOOK_DOWN]) != 0;
    v.aiming = SharedLoad(p->m_bRequests[1]) != 0;
    v.eyeLight = g_bEyeLight != 0;
    v.crosshair = g_ControlsSettings.Crosshair != 0;
    v.model = p->m_pModel;
    // Preset to -1, so the field holds -1 if GetActiveController leaves it unwritten.
    v.activeController = -1;
    p->m_pModel->GetActiveController(&v.activeController);
    v.weapon = p->m_nCurrentWeapon;
    v.ownedWeapons = p->m_nOwnedWeapons;
    // Eight slots, one per weapon, matching the reserve and magazine arrays of PLAYER_VIEW.
    for (int i = 0; i < 8; ++i) {
        v.reserve[i] = p->m_nReserveAmmo[i];
        v.magazine[i] = p->m_nMagazine[i];
    }
    v.health = p->m_nHealth;
    v.armour = p->m_nArmour;
    v.invisibility = p->m_nInvisibility;
    v.invulnerability = p->m_nInvulnerability;
    v.ultraDamage = p->m_nUltraDamage;
    v.franticMonsters = p->m_nFranticMonsters;
    v.hazardShield = p->m_nHazardShield;
    v.damageFlash = p->m_dDamageFlash;
    v.liquid = p->m_nLiquid;
    v.shotsHit = p->m_nShotsHit;
    v.shotsMissed = p->m_nShotsMissed;
    v.timeFactor = g_dTimeFactor;
    v.timeWarpLeft = g_nTimeWarpLeft;
    return true;
}

// Drawn holding the world lock: the drawing reads and updates the models the tick moves. The
// game thread makes up the ticks that fall due meanwhile (see GameThread.cpp, 8).
void WorldRenderScene()
{
    // Without a scene nothing is drawn and the lock is never taken.
    if (!g_pScene)
        return;
    WorldLock lock;
    g_pScene->Render(0);
}

void WorldRenderModel(IModel *model)
{
    if (!model)
        return;
    WorldLock lock;
    model->Render();
}

void WorldGetLevelStats(LEVEL_STATS &s)
{
    // Reset first, so every count starts at zero. A single item can count both as a weapon and as
    // a secret, and a monster counts as killed when its health is at or below 0.
    s = LEVEL_STATS();
    WorldLock lock;
    for (CCreature *c : g_vCreatures)
        if (c && (c->m_nFlags & GOF_MONSTER)) {
            ++s.monsters;
            if (c->m_nHealth <= 0)
                ++s.monstersKilled;
        }
    for (CItem *item : g_vItems) {
        if (!item)
            continue;
        if (ItemKindCategory(item->m_nKind) == ITEM_WEAPON) {
            ++s.weapons;
            s.weaponsCollected += item->m_bPicked ? 1 : 0;
        }
        if (item->m_bSecret) {
            ++s.secrets;
            s.secretsFound += item->m_bPicked ? 1 : 0;
        }
    }
    // Without a time controller, playTime stays 0 from the reset above.
    if (g_pTimeController)
        g_pTimeController->GetTime(&s.playTime);
}

// Reads and clears in one atomic exchange, so a signal set between a read and a clear cannot be
// lost; each signal is answered true exactly once.
bool WorldTakeSecretCollected() { return SharedExchange(g_bSecretCollected, 0) != 0; }

void WorldPlaySounds(IKavroEngineSoundServer *server)
{
    CPlayer *p = Player();
    // The factor is read once, so the pitch change and its restore below agree even if it changes
    // meanwhile.
    const double factor = SharedLoad(g_dTimeFactor);
    // The scene is pitched only during time warp, e.g. a factor of 0.5 plays it at pitch 0.5. The
    // server goes back to 1 right after, so the player's sounds play unpitched.
    if (factor < 1) {
        float pitch = static_cast<float>(factor);
        server->SetParameter(SOUNDSERVER_PARAM_PITCH_FACTOR, &pitch);
    }
    {
        WorldLock lock;     // the sounds of the models the tick moves and animates
        PlayKavroEngineObject(server, g_pScene, -1.0);
    }
    if (factor < 1) {
        float one = 1.0f;
        server->SetParameter(SOUNDSERVER_PARAM_PITCH_FACTOR, &one);
    }
    // Without a player the scene's sound still plays; only the player's part is skipped.
    if (!p)
        return;
    if (p->m_pModel) {
        WorldLock lock;
        PlayKavroEngineObject(server, p->m_pModel, -1.0);
    }
    // The game thread fills only empty slots; a served one is emptied for it.
    for (auto &slot : p->m_pStartSounds)
        if (IKavroEngineSoundBuffer *sound = SharedLoad(slot))
            if (ServeSoundStart(sound))
                SharedStore(slot, static_cast<IKavroEngineSoundBuffer *>(nullptr));
    // As with the start slots, a request the serve call does not accept stays queued for the next
    // frame.
    for (auto &slot : p->m_pStopSounds)
        if (IKavroEngineSoundBuffer *sound = SharedLoad(slot))
            if (ServeSoundStop(sound))
                SharedStore(slot, static_cast<IKavroEngineSoundBuffer *>(nullptr));
}

// ---- Saves ---------------------------------------------------------------------------------------

void WorldGetTimeWarp(uint32_t &left, double &factor)
{
    WorldLock lock;
    left = static_cast<uint32_t>(g_nTimeWarpLeft);
    factor = g_dTimeFactor;
}

void WorldSetTimeWarp(uint32_t left, double factor)
{
    WorldLock lock;
    g_nTimeWarpLeft = static_cast<int>(left);
    // Stored with SharedStore because WorldPlaySounds reads the factor without the lock.
    SharedStore(g_dTimeFactor, factor);
}

// Holds the records read by WorldReadObjects until WorldApplyObjects applies them and deletes the
// stage.
struct WORLD_SAVE_STAGE
{
    SAVED_OBJECTS *objects;
};

SAVE_RESULT WorldSaveObjects(IStdStream *stream)
{
    // Without a loaded level nothing is written and SAVE_FAILED is returned.
    return g_bLevelLoaded ? SaveWorldObjects(stream) : SAVE_FAILED;
}

WORLD_SAVE_STAGE *WorldReadObjects(IStdStream *stream)
{
    // Null when no level is loaded or the read fails. The stage is allocated only after a
    // successful read and belongs to the caller until passed to WorldApplyObjects.
    SAVED_OBJECTS *objects = g_bLevelLoaded ? ReadWorldObjects(stream) : nullptr;
    return objects ? new WORLD_SAVE_STAGE{objects} : nullptr;
}

void WorldApplyObjects(WORLD_SAVE_STAGE *stage)
{
    if (!stage)
        return;
    // Applies, then deletes the stage, so the caller's pointer is invalid after this call.
    ApplyWorldObjects(stage->objects);
    delete stage;
}
