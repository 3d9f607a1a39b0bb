// Driving a loaded level's tick from the calling thread, as the soak test and the tick benchmark
// do: the level's own threads are stopped, input is scripted into the player record.
#pragma once

#include "World.h"

// Stops the game thread (and with it the line-of-sight thread) that LoadLevel started, so that the
// caller alone runs GameTick; the level stays loaded and UnloadLevel still frees it.
void TakeOverFromGameThread();
// Writes the input of that tick into the player record, as the window thread would: walking in
// changing directions, strafing, turning, jumping and crouching in a fixed pattern.
void ScriptPlayerInput(int tick);
