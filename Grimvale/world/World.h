// The game world: the level arrays, the world values of the running level, level loading and
// unloading, and what the world needs of the game program.
#pragma once

#include "Environment.h"
#include "GameObjects.h"

#include <Game.h>

#include <Fluvia32.h>
#include <KavroEngine/KavroScene.h>
#include <Vector.h>

#include <windows.h>

#include <cstdint>

// ---- Tables --------------------------------------------------------------------------------------

constexpr int MONSTER_KIND_COUNT = 15;
constexpr int STRIKE_KIND_COUNT = 9;
constexpr int ITEM_KIND_FIRST = 24;
constexpr int ITEM_KIND_COUNT = 26;

enum : int32_t {
    STRIKE_ARROW = 0,
    STRIKE_ICE_BALL,
    STRIKE_FIRE_BALL,
    STRIKE_SKULL,
    STRIKE_POISON_BALL,
    STRIKE_BULLET,
    STRIKE_ROCKET,
    STRIKE_PLASMA_CELL,
    STRIKE_ENERGY_BALL,
};

// What a pick-up gives; also the index of its pick-up sound.
enum : int32_t {
    ITEM_SMALL_HEALTH = 0,
    ITEM_LARGE_HEALTH = 1,
    ITEM_MEGA_HEALTH = 2,
    ITEM_ARMOUR = 3,
    ITEM_WEAPON = 4,
    ITEM_AMMUNITION = 5,
    ITEM_TIME_WARP = 6,
    ITEM_INVISIBILITY = 7,
    ITEM_INVULNERABILITY = 8,
    ITEM_ULTRA_DAMAGE = 9,
    ITEM_FRANTIC_MONSTERS = 10,
    ITEM_HAZARD_SHIELD = 11,
};

struct MONSTER_TABLE_ROW
{
    const char *tag;
    const char *modelPath;
    double speed;               // units per second (the crows' is drawn per load)
    int32_t damage;
    int32_t maxHealth;
    int32_t health;
    int32_t altAnimSlots;
    double strikeRelease;
    int32_t strikePool;         // STRIKE_KIND, -1 none
    int32_t animSlots[ANIM_COUNT];
    double animTimeScales[ANIM_COUNT];
};
extern const MONSTER_TABLE_ROW g_MonsterTable[MONSTER_KIND_COUNT];

struct STRIKE_TABLE_ROW
{
    const char *modelPath;
    uint32_t poolSize;
    double speed;
    int32_t damage;
    double blastRadius;         // units
    int32_t code;               // m_nKind of the strikes
};
extern const STRIKE_TABLE_ROW g_StrikeTable[STRIKE_KIND_COUNT];

struct ITEM_TABLE_ROW
{
    const char *tag;
    const char *model;          // a model file (holds "/") or a part of the player's model
    int32_t category;
    double shift;
    double period;              // seconds of the hover-and-spin animation
};
extern const ITEM_TABLE_ROW g_ItemTable[ITEM_KIND_COUNT];
// The pick-up category of an item kind, or -1 for a kind outside the item table.
inline int32_t ItemKindCategory(int32_t kind)
{
    return kind >= ITEM_KIND_FIRST && kind < ITEM_KIND_FIRST + ITEM_KIND_COUNT
               ? g_ItemTable[kind - ITEM_KIND_FIRST].category
               : -1;
}

// ---- The level's objects -------------------------------------------------------------------------

// Creatures are identified by their index here: targets, shooters, attackers (-1 the environment).
extern std_vector<CCreature *> g_vCreatures;
extern std_vector<CCreature *> g_vWorkCreatures;   // one work copy per creature, built without a model
extern std_vector<CCreature *> g_vGuards;          // monsters that must die before the level can end
extern STRIKE_POOL *g_vStrikePools[STRIKE_KIND_COUNT];
extern std_vector<CItem *> g_vItems;
extern std_vector<SPLASH_SET *> g_vSplashSets;
extern std_vector<IModel *> g_vDetachedModels;     // with a reference each: the player's model
extern CPlayer *g_pPlayer;

// What the player carries into the next level (taken by UnloadLevel, given by LoadLevel).
struct PLAYER_CARRY_OVER
{
    uint8_t health;         // 0: nothing carried (first level, or the player died)
    uint8_t armour;
    uint8_t ownedWeapons;
    int8_t currentWeapon;
    int32_t reserveAmmo[WEAPON_COUNT];
    int32_t magazine[WEAPON_COUNT];
};
extern PLAYER_CARRY_OVER g_PlayerCarryOver;

// ---- World values of the running level ---------------------------------------------------------------

extern double g_dSceneSize;         // scene units across the world cube
extern double g_dMotionScale;       // g_dSceneSize / 200
extern double g_dUnit;              // one scene unit in world coordinates: 2 / g_dSceneSize
extern int g_nTickLength;           // milliseconds per game tick (10)
extern int g_nTimeWarpLeft;         // milliseconds
extern double g_dTimeFactor;
extern int g_bEyeLight;
extern int g_bSecretCollected;
extern volatile LONG g_bStopThreads;
extern HANDLE g_hGameThread;
// What LoadLevel starts the game thread with: CreateThread (a test may put one that fails).
extern HANDLE(WINAPI *g_pfnCreateGameThread)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                             LPDWORD);
// Called by the game thread before each tick, holding the world lock, with the real time
// (timeGetTime) at which it took the lock for the ticks it runs under that holding; none unless a
// test watches the clock.
extern void (*g_pfnTickStarted)(DWORD lockTaken);
// Called by the game thread when it begins to wait for the world lock to run the ticks that fell
// due (other threads taking the lock afresh let it go first from then on); none unless a test
// watches the lock.
extern void (*g_pfnTickWaiting)();

// ---- Loading and unloading -------------------------------------------------------------------------

// Loads the level g_szLevelPath names and starts the game thread; 1 when the level runs, 0 when
// it could not be loaded (after its message; UnloadLevel then frees what was loaded). No game
// thread may run.
int LoadLevel();
// Stops the threads and frees everything of the running level (also after a failed load).
void UnloadLevel();

void ProcessShaders(IModel *model);
void SetBackFaceCulling(IModel *model);
void PreCacheModels(IModel *model);
void PreCacheTextures(IModel *model);
// The preview picture of the level (a texture of the root model named "<preview>") put behind
// the loading panel; the texture leaves the model. Answers whether there was one.
int ShowLevelPreview();

void LoadGameObjects(IModel *group);
// The creatures of every group, in order, as one level's (a level may hold several groups).
void LoadGameObjects(IModel *const *groups, uint32_t count);
void LoadStrikes();
void LoadItems(IModel *group);
// The items of every group, in order.
void LoadItems(IModel *const *groups, uint32_t count);
void ApplyBrightness(IModel *model, double factor);
// Replaces the model by the model file of the stream; with keep the model keeps its own name,
// placement and render state.
HRESULT LoadModelFromStream(IModel *model, IStdStream *stream, int keep);
// Depth-first search of a model tree for the model named exactly name (no reference added).
IModel *RecurseGetWeaponModel(IModel *model, const char *name);
void SwapColorChannels(IRenderObject *object, const GUID &iid, int redGreen);

// The game thread: one tick every g_nTickLength ms of real time while the game panel is up (ticks
// that fell due while it waited run back to back); it starts and joins the line-of-sight thread. How the threads share the world: GameThread.cpp.
DWORD WINAPI GameThread(LPVOID);
void GameTick();
void UpdateAnimation(CGameObject *object);
// True once UnloadLevel asked the threads to stop.
inline bool StopRequested() { return InterlockedCompareExchange(&g_bStopThreads, 0, 0) != 0; }

// ---- The world's part of a save ---------------------------------------------------------------------

// The most bytes a save's object section may hold. A campaign level's takes 82 to 90 KB (11 to
// 14 creatures of about 2.7 KB, 328 strikes of 144 bytes, 10 to 12 items of 120 bytes, 5 or 6
// splash sets of 720 bytes); the limit leaves room for levels of some 12,000 creatures, yet a
// damaged save that inflates to gigabytes costs a load no more memory than this.
constexpr LONG SAVED_OBJECTS_LIMIT = 32 * 1024 * 1024;

// Writes the creature, strike, item and splash records of the loaded level: copied under the
// world lock, written to the stream after it; SAVE_FAILED on a failed write or a section past
// SAVED_OBJECTS_LIMIT. A player found dead under that lock is not saved (a save of a dead player
// would never load): SAVE_PLAYER_DEAD, and nothing is written.
SAVE_RESULT SaveWorldObjects(IStdStream *stream);
// The records of a save read into memory and checked against the loaded level (every count,
// index and value, through stand-ins of the live objects); NULL when anything does not fit,
// also when the section holds more than SAVED_OBJECTS_LIMIT bytes (it is never read further).
// Nothing live is touched.
struct SAVED_OBJECTS;
SAVED_OBJECTS *ReadWorldObjects(IStdStream *stream);
// Copies checked records into the level (every creature wakes up) and frees them.
void ApplyWorldObjects(SAVED_OBJECTS *objects);

// Held by the game thread through each tick and by the window thread while it copies what it
// shows or saves and while it draws and sounds the models of the level (see GameThread.cpp).
class WorldLock
{
public:
    WorldLock();
    ~WorldLock();
    WorldLock(const WorldLock &) = delete;
    WorldLock &operator=(const WorldLock &) = delete;
};

// ---- Supplied by the game program ------------------------------------------------------------------
// Game.h: g_szLevelPath, g_pFactory, g_pScene, g_nFlowState, g_nMenuStage, g_nDifficulty,
// g_pTimeController, g_dMapEndDistance, the settings, the GUI root, the loading and game panels,
// the heads-up display's preparation, CreateKavroEngineObjectStream, LoadGame, LoadSoundBuffers.
