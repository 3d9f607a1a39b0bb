// The player's weapons, the strikes, the monsters' behaviour and the line-of-sight thread.
#include "Simulation.h"
#include "World.h"

void StepPlayerWeapons(CPlayer *) {}
bool FireStrike(int, STRIKE_POOL *, const VERTEX3D &, const VECTOR3D &, double, int) { return false; }
void CycleWeapon(CPlayer *, bool, bool) {}
int FindStrikeVictim(const CStrike *) { return -1; }
void PlaySplash(CCreature *, const VERTEX3D &) {}
void StepStrike(CStrike *) {}
bool StepMonsterBehaviour(CMonster *, int) { return true; }
void RememberAttacker(CCreature *, int) {}

DWORD WINAPI LineOfSightThread(LPVOID)
{
    while (!g_bStopThreads)
        Sleep(1);
    return 0;
}
