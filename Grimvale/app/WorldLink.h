// Everything the shell asks of the game world, in one place: level load and unload, the
// world's model helpers, and the player's input fields and display values.
#pragma once

#include "Game.h"

#include <cstdint>

// Loads g_szLevelPath (a level or a save); the flow is FLOW_LOADING at least until it returns.
void WorldLoadLevel();
// Stops the game and line-of-sight threads and frees the level; the flow returns to FLOW_LOGO.
void WorldUnloadLevel();
// A new game: unloads a loaded level and forgets what the player carried out of the last one.
void WorldStartNewGame();
// Whether a level is loaded (its threads may be running).
bool WorldLevelLoaded();
// Fills the tables the world needs before any level (the strike pools).
void WorldInitialize();
// Frees every level array at shutdown (the threads are stopped first).
void WorldRelease();

// Reads a model file from a stream into the model, without the model's own sections.
HRESULT WorldLoadModelFromStream(IModel *model, IStdStream *stream);
void WorldPreCacheModels(IModel *model);
void WorldPreCacheTextures(IModel *model);

// The player's input, which the game thread reads while the window thread writes it: every
// access is atomic. Movement flags are actions 0 to 9, action flags 10 to 23. Without a player
// the setters do nothing (false) and the getters answer 0.
bool WorldSetPlayerInput(int action, uint8_t state);
uint8_t WorldPlayerInput(int action);
// The player's look angles (radians); false without a player.
bool WorldGetPlayerLook(double &yaw, double &pitch);
void WorldSetPlayerLook(double yaw, double pitch);
// The player's health and weapon, read under the world lock (0 without a player).
int WorldPlayerHealth();
int WorldPlayerWeapon();
// Sets the player's health (leaving a level from the menu: nothing carries over).
void WorldSetPlayerHealth(int health);

// The map end's radii (0 without a level).
double WorldMapEndInnerRadius();
double WorldMapEndOuterRadius();
// The scene size / 200 of the loaded level (1 without one).
double WorldMotionScale();

// What one frame of the level shows of the player and the world, read once per frame.
struct PLAYER_VIEW
{
    double x, y, z, yaw, pitch;
    double speed;                 // turn step per frame
    bool turnLeft, turnRight, lookUp, lookDown, aiming;
    bool eyeLight;                // the level's light follows the eye
    bool crosshair;
    IModel *model;                // the first-person model (no own reference)
    int activeController;         // of the player's model
    int weapon;                   // 0 Knife .. 7 Annihilator
    int ownedWeapons;             // bit w for weapon w
    int reserve[8], magazine[8];
    int health, armour;
    int invisibility, invulnerability, ultraDamage, franticMonsters, hazardShield;   // ms left
    double damageFlash;
    int liquid;                   // 0 none, 1 water, 2 acid, 3 lava
    int shotsHit, shotsMissed;
    double timeFactor;            // below 1 during time warp
    int timeWarpLeft;             // ms
};
// False without a loaded level and player.
bool WorldGetPlayerView(PLAYER_VIEW &view);
// Draws the scene, or one model of it, while the game thread does not tick: the engine models it
// moves (centres, angles, active controllers and their times, changed flags) are read and
// updated by the drawing.
void WorldRenderScene();
void WorldRenderModel(IModel *model);

struct LEVEL_STATS
{
    int monstersKilled, monsters;
    int weaponsCollected, weapons;
    int secretsFound, secrets;
    double playTime;              // seconds of the level's controller
};
void WorldGetLevelStats(LEVEL_STATS &stats);
// Answers and clears the "secret item collected" signal.
bool WorldTakeSecretCollected();

// The level's frame of sound: the scene (pitched during time warp), the player's model and its
// queued start and stop requests.
void WorldPlaySounds(IKavroEngineSoundServer *server);

// ---- Saves ----------------------------------------------------------------------------------

void WorldGetTimeWarp(uint32_t &left, double &factor);
void WorldSetTimeWarp(uint32_t left, double factor);
// Writes the creature, strike, item and splash records of the level: SAVE_FAILED on a failed
// write, SAVE_PLAYER_DEAD (nothing written) when the player is dead.
SAVE_RESULT WorldSaveObjects(IStdStream *stream);
// The records of a save read into temporaries and checked against the loaded level (every
// count and index, every read); NULL when anything does not fit. Nothing live is touched.
struct WORLD_SAVE_STAGE;
WORLD_SAVE_STAGE *WorldReadObjects(IStdStream *stream);
// Copies the checked records into the level and frees the stage.
void WorldApplyObjects(WORLD_SAVE_STAGE *stage);
