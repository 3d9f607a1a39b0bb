// The world's globals and its built-in tables of monsters, strikes and items.
#include "World.h"

// The tests expect a load to leave the player first here, followed by the creatures of each
// creature group in the order the groups stand in the scene, and to leave this empty after
// UnloadLevel.
std_vector<CCreature *> g_vCreatures;
// After a load the tests expect this to hold as many entries as g_vCreatures, with the same kinds
// in the same order.
std_vector<CCreature *> g_vWorkCreatures;
// Holds one entry per creature marker whose name contains "/guard", as the tests count them in the
// scene file.
std_vector<CCreature *> g_vGuards;
static STRIKE_POOL s_StrikePools[STRIKE_KIND_COUNT];
// The initializer lists nine pools, so STRIKE_KIND_COUNT must stay at nine or more. With more, the
// extra pointers are null; with fewer, the file no longer compiles.
STRIKE_POOL *g_vStrikePools[STRIKE_KIND_COUNT] = {&s_StrikePools[0], &s_StrikePools[1], &s_StrikePools[2],
                                                  &s_StrikePools[3], &s_StrikePools[4], &s_StrikePools[5],
                                                  &s_StrikePools[6], &s_StrikePools[7], &s_StrikePools[8]};
// Holds one item per marker of a known item tag. An item's kind minus ITEM_KIND_FIRST gives its
// row in g_ItemTable.
std_vector<CItem *> g_vItems;
std_vector<SPLASH_SET *> g_vSplashSets;
std_vector<IModel *> g_vDetachedModels;
// Null until a level loads, and null again after UnloadLevel.
CPlayer *g_pPlayer = nullptr;
// Holds the player's health, armour, weapons and ammunition across levels. A failed load leaves it
// as it was. A player whose health fell below 1 carries health 0, and the next level then starts
// him over with 100 health and only the first weapon.
PLAYER_CARRY_OVER g_PlayerCarryOver = {};

// Replaced from a scene's size tag. Loading "<size=400>" leaves this at 400, the motion scale at 2
// and the unit at 0.005, so the motion scale is size / 200 and the unit is 2 / size.
double g_dSceneSize = 200;
double g_dMotionScale = 1;
// The world spans -1 to 1 on each axis, so one unit of the scene's size is 2 / size of it. At the
// default 200 that is 0.01.
double g_dUnit = 0.01;
// Ten minutes of game time are run as 10 * 60 * 100 ticks, i.e. 100 ticks a second of 10 each.
int g_nTickLength = 10;
int g_nTimeWarpLeft = 0;
double g_dTimeFactor = 1.0;
int g_bEyeLight = 0;
int g_bSecretCollected = 0;
// Set to 1 with InterlockedExchange to make the line-of-sight thread end. It is put back to 0
// afterwards so the next thread keeps running.
volatile LONG g_bStopThreads = 0;
// Non-null only while a level's game thread runs. A failed load or a thread that could not start
// leaves it null, and UnloadLevel clears it.
HANDLE g_hGameThread = nullptr;
// Called in place of CreateThread so a test can make the game thread fail to start. Whoever
// replaces it must restore CreateThread.
HANDLE(WINAPI *g_pfnCreateGameThread)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                      LPDWORD) = CreateThread;
void (*g_pfnTickStarted)(DWORD) = nullptr;
void (*g_pfnTickWaiting)() = nullptr;

namespace {
// Fills the last column of each monster row below. The rows' order fixes each kind's index (bats
// 0, skeletons 12), and a scene's creature group is matched by comparing its lower-cased name with
// the row's tag.
constexpr double N = 1.0;   // an animation slot at normal speed
}

// clang-format off
const MONSTER_TABLE_ROW g_MonsterTable[MONSTER_KIND_COUNT] = {
    {"<bats>", "Models/MONSTER Bat/Bat.model", 5.0, 3, 20, 20, 0, 0, -1,
     {0, 0, 1, 1, -2, -2, 2, 3, 4, -2, -2}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<bone_dragons>", "Models/MONSTER Bone Dragon/bone dragon.model", 2.5, 30, 2000, 2000, 1, 0.3, STRIKE_ICE_BALL,
     {0, 1, 2, 3, -2, 4, 5, 6, 7, 8, 9}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<crows>", "Models/MONSTER Crow/crow.model", 5.0, 5, 25, 25, 0, 0, -1,
     {0, 0, 1, 1, -2, -2, 2, 3, 4, -2, -2}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<dead_crossbowmen>", "Models/MONSTER Dead Crossbowman/Dead Crossbowman.model", 1.85, 0, 100, 100, 0, 0.26,
     STRIKE_ARROW, {0, 1, -2, -2, 2, 3, 4, 5, 6, 7, 8}, {N, 0.77, N, N, N, 0.77, N, N, N, N, N}},
    {"<death_knights>", "Models/MONSTER Death Knight/Death Knight.model", 2.6, 25, 200, 200, 0, 0, -1,
     {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {N, 0.77, N, 0.77, N, N, N, N, N, N, N}},
    {"<demons>", "Models/MONSTER Demon/Demon.model", 4.0, 0, 2000, 2000, 0, 0.5, STRIKE_FIRE_BALL,
     {0, 1, -2, -2, 2, 3, 4, 5, 6, 7, 8}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<ghosts>", "Models/MONSTER Ghost/Ghost.model", 0.5, 0, -1, 1, 0, 0.5, STRIKE_SKULL,
     {0, 1, -2, -2, 2, 2, -2, 4, 3, -2, -2}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<hydras>", "Models/MONSTER Hydra/Hydra.model", 2.5, 15, 1000, 1000, 0, 0, -1,
     {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<kerberoses>", "Models/MONSTER Kerberos/Kerberos.model", 4.0, 15, 400, 400, 0, 0, -1,
     {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {N, 0.625, N, 0.625, N, N, N, N, N, N, N}},
    {"<lionfishes>", "Models/MONSTER Lionfish/Lionfish.model", 8.0, 10, 100, 100, 0, 0, -1,
     {0, 1, -2, 2, -2, -2, 3, 4, 5, -2, -2}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<phorusrhacoses>", "Models/MONSTER Phorusrhacos/Phorusrhacos.model", 4.0, 15, 800, 800, 0, 0, -1,
     {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<scorpions>", "Models/MONSTER Scorpion/scorpion.model", 1.3, 10, 50, 50, 0, 0, -1,
     {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<skeletons>", "Models/MONSTER Skeleton/Skeleton.model", 1.7, 10, 80, 80, 0, 0, -1,
     {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {N, 0.77, N, 0.77, N, N, N, N, N, N, N}},
    {"<tarantulas>", "Models/MONSTER Tarantula/tarantula.model", 1.4, 0, 120, 120, 0, 0.25, STRIKE_POISON_BALL,
     {0, 1, -2, -2, 2, -2, 3, 4, 5, 6, 7}, {N, N, N, N, N, N, N, N, N, N, N}},
    {"<vespids>", "Models/MONSTER Vespid/vespid.model", 6.0, 5, 15, 15, 0, 0, -1,
     {0, 0, 1, 1, -2, -2, 2, 3, 4, -2, -2}, {N, N, N, N, N, N, N, N, N, N, N}},
};

// The second field is the size of that kind's pool: after a load the pools hold 16, 16, 16, 32,
// 32, 128, 16, 64 and 8 strikes. The rows must follow the order of g_vStrikePools.
const STRIKE_TABLE_ROW g_StrikeTable[STRIKE_KIND_COUNT] = {
    {"Models/WEAPON Crossbow/Arrow.model", 16, 0.4, 10, 0, 17},
    {"Models/MONSTER Bone Dragon/ice ball.model", 16, 0.3, 20, 1, 15},
    {"Models/MONSTER Demon/fire ball.model", 16, 0.5, 30, 2, 16},
    {"Models/MONSTER Ghost/Skull.model", 32, 0.05, 15, 0, 18},
    {"Models/MONSTER Tarantula/poison ball.model", 32, 0.1, 10, 2, 19},
    {"Models/WEAPON Pistol/bullet.model", 128, 2, 15, 0, 20},
    {"Models/WEAPON Rocket Launcher/rocket.model", 16, 0.2, 100, 3, 21},
    {"Models/WEAPON Plasma Gun/cell.model", 64, 0.5, 40, 0.5, 22},
    {"Models/WEAPON Annihilator/energy ball.model", 8, 0.2, 1000, 10, 36},
};

// Row order is the kind order: small health is row 0 and kind 24, so ITEM_KIND_FIRST is 24 and
// large health is 25. Scene item groups are matched against the tags case-sensitively. Weapon rows
// hold a plain name where the other rows hold a model path.
const ITEM_TABLE_ROW g_ItemTable[ITEM_KIND_COUNT] = {
    {"<small_health>", "Models/ITEM Health/Health.model", ITEM_SMALL_HEALTH, 0, 2},
    {"<large_health>", "Models/ITEM Health/Health.model", ITEM_LARGE_HEALTH, 0, 2},
    {"<mega-health>", "Models/ITEM Health/Health.model", ITEM_MEGA_HEALTH, 0, 2},
    {"<light_armors>", "Models/ITEM Armor/Armor.model", ITEM_ARMOUR, 0, 2},
    {"<medium_armors>", "Models/ITEM Armor/Armor.model", ITEM_ARMOUR, 0, 2},
    {"<heavy_armors>", "Models/ITEM Armor/Armor.model", ITEM_ARMOUR, 0, 2},
    {"<pistol_clips>", "Models/ITEM Pistol Clip/Pistol Clip.model", ITEM_AMMUNITION, 0, 2},
    {"<shells>", "Models/ITEM Shells/Shells.model", ITEM_AMMUNITION, 0, 2},
    {"<sniper_bullets>", "Models/ITEM Sniper Bullets/Sniper Bullets.model", ITEM_AMMUNITION, 0, 2},
    {"<bullet_belts>", "Models/ITEM Bullet Belt/Bullet Belt.model", ITEM_AMMUNITION, 0, 2},
    {"<rockets>", "Models/ITEM Rockets/Rockets.model", ITEM_AMMUNITION, 0, 2},
    {"<plasma_cells>", "Models/ITEM Plasma Cells/Plasma Cells.model", ITEM_AMMUNITION, 0, 2},
    {"<energy_balls>", "Models/ITEM Energy Ball/Energy Ball.model", ITEM_AMMUNITION, 0, 2},
    {"<pistols>", "Pistol", ITEM_WEAPON, 0.1, 2},
    {"<shotguns>", "Shotgun", ITEM_WEAPON, 0.1, 2},
    {"<snipers>", "Sniper", ITEM_WEAPON, 0.1, 2},
    {"<miniguns>", "Minigun", ITEM_WEAPON, 0.3, 2},
    {"<rocket_launchers>", "Rocket Launcher", ITEM_WEAPON, 0.3, 2},
    {"<plasma_guns>", "Plasma Gun", ITEM_WEAPON, 0.3, 2},
    {"<annihilators>", "Annihilator", ITEM_WEAPON, 0.2, 2},
    {"<time-warps>", "Models/ITEM Time-Warp/Time-Warp.model", ITEM_TIME_WARP, 0, 2},
    {"<invisibilities>", "Models/ITEM Invisibility/Invisibility.model", ITEM_INVISIBILITY, 0, 2},
    {"<invulnerabilities>", "Models/ITEM Invulnerability/Invulnerability.model", ITEM_INVULNERABILITY, 0, 3},
    {"<ultra-damages>", "Models/ITEM Ultra-Damage/Ultra-Damage.model", ITEM_ULTRA_DAMAGE, 0, 2},
    {"<frantic_monsters>", "Models/ITEM Frantic Monsters/Frantic Monsters.model", ITEM_FRANTIC_MONSTERS, 0, 2},
    {"<hazard_shields>", "Models/ITEM Hazard Shield/Hazard Shield.model", ITEM_HAZARD_SHIELD, 0, 8},
};
// clang-format on
