// The game thread: the tick every g_nTickLength milliseconds while the game panel is up, and the
// stepping of the objects' animation controllers.
#include "World.h"

#include <Common.h>

#include <mmsystem.h>

void UpdateAnimation(CGameObject *object)
{
    int k = -1;
    object->m_pModel->GetActiveController(&k);
    if (!object->m_bAnimationEnded && k >= 0 && k < object->m_nControllerCount && object->m_pControllers[k]) {
        ILinkController *controller = object->m_pControllers[k];
        double total = 0, time = 0;
        controller->GetTotalTime(&total);
        controller->GetTime(&time);
        double f = (object->m_nFlags & GOF_PLAYER) ? 1.0 : g_dTimeFactor;
        double r1 = RandomFraction(), r2 = RandomFraction();
        double next = time + f * (g_nTickLength * 0.001 + (r1 - r2) * 0.002) / object->m_dControllerTimeScale[k];
        if (total < next)
            object->m_bAnimationEnded = 1;
        else
            controller->SetTime(next);
        if (!object->m_bAnimationEnded)
            return;
    }
    if (!object->m_bAnimationEnded)
        return;     // no controller to step
    int n;
    if (object->m_nQueuedController >= 0) {
        n = object->m_nQueuedController;
        object->m_nQueuedController = -1;
    } else {
        n = object->m_nDefaultController;
    }
    if (n < 0) {
        set_dword(object->m_pRenderState, 0);
    } else {
        if (get_dword(object->m_pRenderState) == 0)
            set_dword(object->m_pRenderState, 1);
        if (n < object->m_nControllerCount && object->m_pControllers[n])
            object->m_pControllers[n]->SetTime(0);
    }
    if (n != k)
        object->m_pModel->SetActiveController(n);
    object->m_bAnimationEnded = 0;
    object->AfterMove(k, n);
}

void GameTick()
{
    if (g_nFlowState != FLOW_PLAYING)
        return;
    // Time warp: the factor falls to 0.5 over the first second and rises back over the last.
    int c = g_nTimeWarpLeft;
    if (c < 1) {
        g_dTimeFactor = 1.0;
    } else {
        if (c >= 59001) {
            double a = 60000 - c;
            g_dTimeFactor = (1 - a / 1000) + 0.5 * a / 1000;
        } else if (c >= 1000) {
            g_dTimeFactor = 0.5;
        } else {
            g_dTimeFactor = (1 - c / 1000.0) + 0.5 * c / 1000.0;
        }
        g_nTimeWarpLeft = c - g_nTickLength;
    }
    for (SPLASH_SET *set : g_vSplashSets)
        for (int k = 0; k < SPLASH_COPIES; ++k) {
            IModel *model = set->models[k];
            int active = -1;
            if (!model || !set->controllers[k] || FAILED(model->GetActiveController(&active)) || active < 0)
                continue;
            double t = 0;
            set->controllers[k]->GetTime(&t);
            t += g_nTickLength * 0.001 * g_dTimeFactor;
            if (t >= set->duration)
                model->SetActiveController(-1);
            else
                set->controllers[k]->SetTime(t);
        }
    uint32_t count = g_vCreatures.GetCount() < g_vWorkCreatures.GetCount() ? g_vCreatures.GetCount()
                                                                          : g_vWorkCreatures.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        CCreature *creature = g_vCreatures[i];
        CCreature *work = g_vWorkCreatures[i];
        int active = -1;
        creature->m_pModel->GetActiveController(&active);
        if (active < 0)
            continue;
        work->CopyFrom(creature, 1);
        if (work->m_nAwake >= 1)
            --work->m_nAwake;
        creature->CopyFrom(work, (creature->m_nFlags & GOF_PLAYER) ? 0 : 1);
        UpdateAnimation(creature);
    }
    for (STRIKE_POOL *pool : g_vStrikePools)
        for (CStrike *strike : *pool)
            UpdateAnimation(strike);
}

DWORD WINAPI GameThread(LPVOID)
{
    while (!g_bStopThreads) {
        if (g_nMenuStage != STAGE_PLAYING) {
            Sleep(1);
            continue;
        }
        DWORD start = timeGetTime();
        GameTick();
        g_nFlowState = FLOW_PLAYING;
        DWORD elapsed = timeGetTime() - start;
        if (elapsed < static_cast<DWORD>(g_nTickLength)) {
            Sleep(g_nTickLength - elapsed);
            elapsed = g_nTickLength;
        }
        if (g_pTimeController) {
            double time = 0;
            g_pTimeController->GetTime(&time);
            g_pTimeController->SetTime(time + elapsed * 0.001 * g_dTimeFactor);
        }
    }
    return 0;
}
