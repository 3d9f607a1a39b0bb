// The player's item pick-ups and the power-up countdowns.
#include "Simulation.h"
#include "World.h"

void StepItems(CPlayer *) {}
void StepPowerUps(CPlayer *) {}
