// Creature movement, liquids, contact, falls and the collision responses with the level.
#include "Simulation.h"
#include "World.h"

void StepCreatureMovement(CCreature *, int) {}
bool TryStepUp(int, double, bool) { return false; }
