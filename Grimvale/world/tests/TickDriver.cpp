#include "TickDriver.h"

#include <cstring>

void TakeOverFromGameThread()
{
    if (!g_hGameThread)
        return;
    InterlockedExchange(&g_bStopThreads, 1);
    WaitForSingleObject(g_hGameThread, INFINITE);
    CloseHandle(g_hGameThread);
    g_hGameThread = nullptr;
    InterlockedExchange(&g_bStopThreads, 0);
}

void ScriptPlayerInput(int tick)
{
    CPlayer *p = g_pPlayer;
    if (!p)
        return;
    const int phase = tick / 150;
    memset(p->m_bMove, 0, sizeof(p->m_bMove));
    p->m_bMove[MOVE_FORWARD] = phase % 4 != 3;
    p->m_bMove[MOVE_BACKWARD] = phase % 4 == 3;
    p->m_bMove[MOVE_STRAFE_LEFT] = phase % 5 == 1;
    p->m_bMove[MOVE_STRAFE_RIGHT] = phase % 7 == 2;
    p->m_bMove[MOVE_JUMP] = tick % 293 < 3;
    p->m_bMove[MOVE_CROUCH] = phase % 6 == 4;
    if (tick % 150 == 0)
        p->m_dYaw += 0.9;   // the window thread turns the player
    p->m_dPitch = 0.1 * (phase % 3);
}
