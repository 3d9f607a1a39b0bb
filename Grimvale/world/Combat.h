// What the weapon, strike, monster and line-of-sight steps share among themselves.
#pragma once

#include "Simulation.h"
#include "World.h"

#include <cstdint>

// The monster kind (m_nKind) of the crows: they circle while they have no target.
constexpr int MONSTER_CROW = 2;

// The index of a creature or of its work copy; -1 when it is neither.
int CreatureIndexOf(const CCreature *creature);

// The time of one of the object's controllers; 0 for an index it does not have.
double ControllerTime(const CGameObject *object, int controller);

inline VERTEX3D PositionOf(const CGameObject *object) { return VERTEX3D(object->m_dX, object->m_dY, object->m_dZ); }

// ---- The line-of-sight thread's view of the creatures ------------------------------------------
// The line-of-sight thread reads nothing of the creature records, which the game thread writes
// without locks. The game thread publishes what the thread needs into a view of atomic fields as
// it steps each creature; the thread answers through atomic requests (a target found, the hit
// flag cleared) that the monster's next behaviour step takes into its work copy. Neither thread
// ever waits for the other.

// Publishes the creature's state (from its work copy) for the line-of-sight thread.
void PublishSightView(const CCreature *creature, int index);
// Takes the line-of-sight thread's requests for a monster into its work copy.
void TakeSightRequests(CMonster *work, int index);
// Empties the view and the requests; the line-of-sight thread does so as it starts and ends.
void ResetSightView();
