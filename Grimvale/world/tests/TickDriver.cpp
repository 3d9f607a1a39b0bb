/*
 * Lets a test thread run a loaded level's tick by itself. The game thread is stopped first through
 * the shared stop flag. Then, for each tick, the caller writes scripted input into the player
 * record, keeps every living, shown monster awake on the player, and arms the player under the
 * world lock.
 */
#include "TickDriver.h"

#include "Combat.h"
#include "Simulation.h"

void TakeOverFromGameThread()
{
    if (!g_hGameThread)
        return;
    // The flag is raised before the wait so that the thread returns, and lowered after it so that
    // the flag is not left set.
    InterlockedExchange(&g_bStopThreads, 1);
    WaitForSingleObject(g_hGameThread, INFINITE);
    CloseHandle(g_hGameThread);
    g_hGameThread = nullptr;
    InterlockedExchange(&g_bStopThreads, 0);
}

void ScriptPlayerInput(int tick, bool fire)
{
    CPlayer *p = g_pPlayer;
    if (!p)
        return;
    // Each pattern changes every 150 ticks. For example, tick 450 gives phase 3, which walks
    // backward.
    const int phase = tick / 150;
    uint8_t move[MOVE_COUNT] = {};
    move[MOVE_FORWARD] = phase % 4 != 3;
    move[MOVE_BACKWARD] = phase % 4 == 3;
    move[MOVE_STRAFE_LEFT] = phase % 5 == 1;
    move[MOVE_STRAFE_RIGHT] = phase % 7 == 2;
    move[MOVE_JUMP] = tick % 293 < 3;
    move[MOVE_CROUCH] = phase % 6 == 4;
    for (int i = 0; i < MOVE_COUNT; ++i)
        SharedStore(p->m_bMove[i], move[i]);
    if (tick % 150 == 0)
        SharedStore(p->m_dYaw, SharedLoad(p->m_dYaw) + 0.9);   // the window thread turns the player
    SharedStore(p->m_dPitch, 0.1 * (phase % 3));
    if (fire) {
        // Attack is held for ticks 0 to 49 of every hundred.
        SharedStore(p->m_bRequests[0], static_cast<uint8_t>(tick % 100 < 50));
        // Every 375 ticks the next weapon's key is set, wrapping at WEAPON_COUNT: tick 750 selects
        // weapon 2.
        if (tick % 375 == 0)
            SharedStore(p->m_bSelectWeapon[(tick / 375) % WEAPON_COUNT], static_cast<uint8_t>(1));
    }
}

void ArmPlayer()
{
    CPlayer *p = g_pPlayer;
    if (!p)
        return;
    WorldLock lock;
    // One bit per weapon, so eight weapons give 0xFF.
    p->m_nOwnedWeapons = static_cast<uint8_t>((1u << WEAPON_COUNT) - 1);
    for (int w = 0; w < WEAPON_COUNT; ++w) {
        p->m_nReserveAmmo[w] = 100000;
        p->m_nMagazine[w] = 0;     // loaded from the reserve at the first shot
    }
    p->m_nInvulnerability = 100000000;
}

void SetEveryMonsterOnThePlayer()
{
    const int player = CreatureIndexOf(g_pPlayer);
    if (player < 0)
        return;
    for (CCreature *c : g_vCreatures)
        if ((c->m_nFlags & GOF_MONSTER) && c->m_nHealth >= 1 && ActiveController(c) >= 0) {
            CMonster *m = static_cast<CMonster *>(c);
            m->m_nTarget = player;
            m->m_nAwake = 2;
        }
}
