// The steps of the game tick, one file per concern:
//   Movement.cpp - creature movement, liquids, contact, falls and the level's collision responses
//   Pickups.cpp  - the player's item pick-ups and power-up countdowns
//   Combat.cpp   - strikes: launch, flight, hits, blasts and splashes
//   Weapons.cpp  - the player's weapons
//   Monsters.cpp - monster behaviour
//   LineOfSight.cpp - the line-of-sight thread
// GameTick (GameThread.cpp) calls them in its fixed order on the work copies of the creatures.
#pragma once

#include "GameObjects.h"

#include <windows.h>

// The model's active controller, -1 none.
int ActiveController(const CGameObject *object);
// A controller index the object's model has, else -1 (so an absent animation hides nothing it
// should not and never reaches past the controller arrays).
int ExistingController(const CGameObject *object, int controller);

// ---- Weapons, strikes and monsters ----------------------------------------------------------------

// The player's weapon step on its work copy (before the items and the movement); it also shows
// the player to the line-of-sight thread.
void StepPlayerWeapons(CPlayer *work);
// Launches one strike from the pool; false when the pool has no free strike.
bool FireStrike(int shooter, STRIKE_POOL *pool, const VERTEX3D &origin, const VECTOR3D &direction, double speed,
                int damage);
// Selects the next (up) or previous usable weapon.
void CycleWeapon(CPlayer *player, bool up, bool skipKnife);
// The creature a strike touches, or -1.
int FindStrikeVictim(const CStrike *strike);
// Starts a splash (blood) effect of the creature's kind at a point.
void PlaySplash(CCreature *creature, const VERTEX3D &point);
// Flies and resolves one strike (the tick passes g_WorkStrike).
void StepStrike(CStrike *strike);
// The behaviour of one monster on its work copy; false when the monster is dormant (its
// animation advances, it does not move). Called for every shown monster, crows without a target
// too (they circle): it takes the line-of-sight thread's answers into the work copy and shows the
// monster to that thread.
bool StepMonsterBehaviour(CMonster *work, int index);
// Puts index into the creature's ring of the last four attackers unless it is there already.
void RememberAttacker(CCreature *creature, int index);
// Gives the monsters the player as their target when they can see it; started by GameThread.
DWORD WINAPI LineOfSightThread(LPVOID);
// One pass of that thread over every monster, on the calling thread (the thread runs it over and
// over; a driver that ticks alone may run it between ticks). settled: the pass may take an
// unpublished creature for one the tick passes over.
void LineOfSightPass(bool settled);

// ---- Movement and the level -----------------------------------------------------------------------

// Movement, liquids, creature contact, falls, timers and sounds with the collisions with the level,
// on the work copy of creature index (the creature itself still holds the state before the tick).
void StepCreatureMovement(CCreature *work, int index);
// Lifts the work copy of creature index onto a step height above its feet; false when refused.
bool TryStepUp(int index, double height, bool smooth);

// ---- Items and power-ups --------------------------------------------------------------------------

// The player's pick-ups and the item animations.
void StepItems(CPlayer *work);
// Counts the player's power-ups down by one tick.
void StepPowerUps(CPlayer *work);
