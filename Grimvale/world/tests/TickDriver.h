// Driving a loaded level's tick from the calling thread, as the soak test and the tick benchmark
// do: the level's own threads are stopped, input is scripted into the player record.
#pragma once

#include "World.h"

// Stops the game thread (and with it the line-of-sight thread) that LoadLevel started, so that the
// caller alone runs GameTick; the level stays loaded and UnloadLevel still frees it.
void TakeOverFromGameThread();
// Writes the input of that tick into the player record, as the window thread would (each field
// whole, so the game thread may tick meanwhile): walking in changing directions, strafing,
// turning, jumping and crouching in a fixed pattern, and with fire set, holding the trigger half
// of each second and choosing the next weapon every 3.75 seconds (3,000 ticks go through all
// eight, so each kind of shot is fired).
void ScriptPlayerInput(int tick, bool fire = false);
// Gives the player every weapon with full ammunition and a countdown of invulnerability long
// enough for the run, so that he fights on against every monster.
void ArmPlayer();
// Wakes every living monster and sets the player as its target (a dead or hidden one is left).
void SetEveryMonsterOnThePlayer();
