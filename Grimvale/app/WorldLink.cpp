// The shell's side of the game world: level load and unload, the player's input and display
// values, the level's sound, and the world's part of a save.
#include "App.h"
#include "WorldLink.h"

#include <World.h>

#include <Helpers.h>

#include <cstring>

namespace {

bool g_bLevelLoaded = false;

CPlayer *Player() { return g_bLevelLoaded ? g_pPlayer : nullptr; }

} // namespace

void WorldLoadLevel()
{
    if (g_bLevelLoaded)
        WorldUnloadLevel();
    g_bLevelLoaded = true;
    if (!LoadLevel()) {
        // A level that cannot be played: back to the menu scene in order.
        UnloadLevel();
        g_bLevelLoaded = false;
        g_nFlowState = FLOW_LOGO;
        return;
    }
    BeginLevelInput();
}

void WorldUnloadLevel()
{
    UnloadLevel();
    g_bLevelLoaded = false;
}

bool WorldLevelLoaded() { return g_bLevelLoaded; }
void WorldInitialize() {}

void WorldRelease()
{
    // The game and line-of-sight threads stop before anything they read is freed.
    if (g_bLevelLoaded)
        WorldUnloadLevel();
}

HRESULT WorldLoadModelFromStream(IModel *model, IStdStream *stream) { return LoadModelFromStream(model, stream, 0); }
void WorldPreCacheModels(IModel *model) { PreCacheModels(model); }
void WorldPreCacheTextures(IModel *model) { PreCacheTextures(model); }

volatile uint8_t *WorldPlayerInputFlag(int action)
{
    CPlayer *p = Player();
    if (!p || action < 0 || action >= GAME_ACTION_COUNT)
        return nullptr;
    if (action < MOVEMENT_ACTION_COUNT)
        return &p->m_bMove[action];
    switch (action) {
    case GA_ATTACK: return &p->m_bRequests[0];
    case GA_AIMING: return &p->m_bRequests[1];
    case GA_PREV_WEAPON: return &p->m_bPrevWeapon;
    case GA_NEXT_WEAPON: return &p->m_bNextWeapon;
    case GA_RELOAD_WEAPON: return &p->m_bReload;
    case GA_QUICK_SAVE: return &p->m_bRequestLast;
    default: return &p->m_bSelectWeapon[action - GA_KNIFE];
    }
}

volatile double *WorldPlayerYaw() { return Player() ? &g_pPlayer->m_dYaw : nullptr; }
volatile double *WorldPlayerPitch() { return Player() ? &g_pPlayer->m_dPitch : nullptr; }
int WorldPlayerHealth() { return Player() ? g_pPlayer->m_nHealth : 0; }
int WorldPlayerWeapon() { return Player() ? g_pPlayer->m_nCurrentWeapon : 0; }

void WorldSetPlayerHealth(int health)
{
    if (Player())
        g_pPlayer->m_nHealth = health;
}

double WorldMapEndInnerRadius() { return g_bLevelLoaded ? g_MapEnd.innerRadius : 0; }
double WorldMapEndOuterRadius() { return g_bLevelLoaded ? g_MapEnd.radius : 0; }
double WorldMotionScale() { return g_bLevelLoaded && g_dMotionScale > 0 ? g_dMotionScale : 1; }

bool WorldGetPlayerView(PLAYER_VIEW &v)
{
    CPlayer *p = Player();
    if (!p || !p->m_pModel)
        return false;
    WorldLock lock;     // the tick's values all from one tick
    v.x = p->m_dX;
    v.y = p->m_dY;
    v.z = p->m_dZ;
    v.yaw = p->m_dYaw;
    v.pitch = p->m_dPitch;
    v.speed = p->m_dSpeed;
    v.turnLeft = p->m_bMove[MOVE_TURN_LEFT] != 0;
    v.turnRight = p->m_bMove[MOVE_TURN_RIGHT] != 0;
    v.lookUp = p->m_bMove[MOVE_LOOK_UP] != 0;
    v.lookDown = p->m_bMove[MOVE_LOOK_DOWN] != 0;
    v.aiming = p->m_bRequests[1] != 0;
    v.eyeLight = g_bEyeLight != 0;
    v.crosshair = g_ControlsSettings.Crosshair != 0;
    v.model = p->m_pModel;
    v.activeController = -1;
    p->m_pModel->GetActiveController(&v.activeController);
    v.weapon = p->m_nCurrentWeapon;
    v.ownedWeapons = p->m_nOwnedWeapons;
    for (int i = 0; i < 8; ++i) {
        v.reserve[i] = p->m_nReserveAmmo[i];
        v.magazine[i] = p->m_nMagazine[i];
    }
    v.health = p->m_nHealth;
    v.armour = p->m_nArmour;
    v.invisibility = p->m_nInvisibility;
    v.invulnerability = p->m_nInvulnerability;
    v.ultraDamage = p->m_nUltraDamage;
    v.franticMonsters = p->m_nFranticMonsters;
    v.hazardShield = p->m_nHazardShield;
    v.damageFlash = p->m_dDamageFlash;
    v.liquid = p->m_nLiquid;
    v.shotsHit = p->m_nShotsHit;
    v.shotsMissed = p->m_nShotsMissed;
    v.timeFactor = g_dTimeFactor;
    v.timeWarpLeft = g_nTimeWarpLeft;
    return true;
}

void WorldGetLevelStats(LEVEL_STATS &s)
{
    s = LEVEL_STATS();
    WorldLock lock;
    for (CCreature *c : g_vCreatures)
        if (c && (c->m_nFlags & GOF_MONSTER)) {
            ++s.monsters;
            if (c->m_nHealth <= 0)
                ++s.monstersKilled;
        }
    for (CItem *item : g_vItems) {
        if (!item)
            continue;
        if (ItemKindCategory(item->m_nKind) == ITEM_WEAPON) {
            ++s.weapons;
            s.weaponsCollected += item->m_bPicked ? 1 : 0;
        }
        if (item->m_bSecret) {
            ++s.secrets;
            s.secretsFound += item->m_bPicked ? 1 : 0;
        }
    }
    if (g_pTimeController)
        g_pTimeController->GetTime(&s.playTime);
}

bool WorldTakeSecretCollected() { return SharedExchange(g_bSecretCollected, 0) != 0; }

void WorldPlaySounds(IKavroEngineSoundServer *server)
{
    CPlayer *p = Player();
    const double factor = g_dTimeFactor;
    if (factor < 1) {
        float pitch = static_cast<float>(factor);
        server->SetParameter(SOUNDSERVER_PARAM_PITCH_FACTOR, &pitch);
    }
    PlayKavroEngineObject(server, g_pScene, -1.0);
    if (factor < 1) {
        float one = 1.0f;
        server->SetParameter(SOUNDSERVER_PARAM_PITCH_FACTOR, &one);
    }
    if (!p)
        return;
    if (p->m_pModel)
        PlayKavroEngineObject(server, p->m_pModel, -1.0);
    // The game thread fills only empty slots; a served one is emptied for it.
    for (auto &slot : p->m_pStartSounds)
        if (IKavroEngineSoundBuffer *sound = SharedLoad(slot))
            if (ServeSoundStart(sound))
                SharedStore(slot, static_cast<IKavroEngineSoundBuffer *>(nullptr));
    for (auto &slot : p->m_pStopSounds)
        if (IKavroEngineSoundBuffer *sound = SharedLoad(slot))
            if (ServeSoundStop(sound))
                SharedStore(slot, static_cast<IKavroEngineSoundBuffer *>(nullptr));
}

// ---- Saves ---------------------------------------------------------------------------------------

void WorldGetTimeWarp(uint32_t &left, double &factor)
{
    WorldLock lock;
    left = static_cast<uint32_t>(g_nTimeWarpLeft);
    factor = g_dTimeFactor;
}

void WorldSetTimeWarp(uint32_t left, double factor)
{
    g_nTimeWarpLeft = static_cast<int>(left);
    g_dTimeFactor = factor;
}

namespace {

struct SPLASH_ENTRY
{
    VERTEX3D centre;
    int32_t controller;
    double time;
};

// A fresh object of the live object's class holding the live object's state.
CGameObject *CopyOf(const CGameObject *live)
{
    CGameObject *copy = nullptr;
    if (live->m_nFlags & GOF_PLAYER)
        copy = new CPlayer(nullptr);
    else if (live->m_nFlags & GOF_MONSTER)
        copy = new CMonster(nullptr);
    else if (live->m_nFlags & GOF_ITEM)
        copy = new CItem(nullptr);
    else
        copy = new CStrike(nullptr);
    copy->CopyFrom(live, 1);
    return copy;
}

} // namespace

bool WorldSaveObjects(IStdStream *stream)
{
    if (!g_bLevelLoaded)
        return false;
    WorldLock lock;     // a quick save may come while the game thread ticks
    uint32_t count = g_vCreatures.GetCount();
    bool ok = WriteExactly(stream, &count, 4);
    for (CCreature *c : g_vCreatures)
        c->Save(stream);
    count = STRIKE_KIND_COUNT;
    ok = ok && WriteExactly(stream, &count, 4);
    for (STRIKE_POOL *pool : g_vStrikePools) {
        count = pool->GetCount();
        ok = ok && WriteExactly(stream, &count, 4);
        for (CStrike *s : *pool)
            s->Save(stream);
    }
    count = g_vItems.GetCount();
    ok = ok && WriteExactly(stream, &count, 4);
    for (CItem *item : g_vItems)
        item->Save(stream);
    count = g_vSplashSets.GetCount();
    const uint32_t entries = SPLASH_COPIES;
    ok = ok && WriteExactly(stream, &count, 4) && WriteExactly(stream, &entries, 4);
    for (SPLASH_SET *set : g_vSplashSets)
        for (int i = 0; i < SPLASH_COPIES; ++i) {
            SPLASH_ENTRY e = {VERTEX3D(0, 0, 0), -1, 0.0};
            if (set->centres[i])
                e.centre = get_vertex3d(set->centres[i]);
            if (set->models[i])
                set->models[i]->GetActiveController(&e.controller);
            ILinkController *controller = nullptr;
            if (e.controller >= 0 && set->models[i] &&
                SUCCEEDED(set->models[i]->GetController(static_cast<UINT>(e.controller), &controller)) && controller) {
                controller->GetTime(&e.time);
                controller->Release();
            }
            ok = ok && WriteExactly(stream, &e.centre, 24) && WriteExactly(stream, &e.controller, 4) && WriteExactly(stream, &e.time, 8);
        }
    return ok;
}

struct WORLD_SAVE_STAGE
{
    IStdStream *records = nullptr;              // the object section, from its start
    std_vector<SPLASH_ENTRY> splashes;
};

WORLD_SAVE_STAGE *WorldReadObjects(IStdStream *stream)
{
    if (!g_bLevelLoaded || !g_pFactory)
        return nullptr;
    // The object section is kept in memory: checked once against stand-ins, applied from it.
    IStdStream *copy = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0, reinterpret_cast<void **>(&copy))))
        return nullptr;
    char chunk[65536];
    LONG done = 0;
    for (;;) {
        if (FAILED(stream->Read(chunk, sizeof(chunk), &done)) || (done > 0 && !WriteExactly(copy, chunk, done))) {
            copy->Release();
            return nullptr;
        }
        if (done < static_cast<LONG>(sizeof(chunk)))
            break;
    }
    copy->SetPosition(0);

    // Stand-in objects: a scratch model takes the model state each record carries.
    IRenderObject *object = nullptr;
    IModel *scratch = nullptr;
    if (SUCCEEDED(g_pFactory->CreateRenderObject(&IID_IModel, nullptr, &object)) && object) {
        object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&scratch));
        object->Release();
    }
    IDWORDProperty *scratchState = nullptr;
    if (scratch)
        scratch->GetRenderState(&scratchState);
    auto check = [&](CGameObject *live) {
        CGameObject *standIn = CopyOf(live);
        standIn->m_pModel = scratch;
        standIn->m_pRenderState = scratchState;
        const bool fits = standIn->Load(copy) != 0;
        delete standIn;
        return fits;
    };

    auto *stage = new WORLD_SAVE_STAGE;
    uint32_t count = 0;
    bool ok = scratch && scratchState && ReadExactly(copy, &count, 4) && count == g_vCreatures.GetCount();
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = check(g_vCreatures[i]);
    ok = ok && ReadExactly(copy, &count, 4) && count == STRIKE_KIND_COUNT;
    for (int k = 0; ok && k < STRIKE_KIND_COUNT; ++k) {
        STRIKE_POOL &pool = *g_vStrikePools[k];
        ok = ReadExactly(copy, &count, 4) && count == pool.GetCount();
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = check(pool[i]);
    }
    ok = ok && ReadExactly(copy, &count, 4) && count == g_vItems.GetCount();
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = check(g_vItems[i]);
    uint32_t entries = 0;
    ok = ok && ReadExactly(copy, &count, 4) && count == g_vSplashSets.GetCount() && ReadExactly(copy, &entries, 4) &&
         entries == SPLASH_COPIES;
    for (uint32_t i = 0; ok && i < count * SPLASH_COPIES; ++i) {
        SPLASH_ENTRY e;
        ok = ReadExactly(copy, &e.centre, 24) && ReadExactly(copy, &e.controller, 4) && ReadExactly(copy, &e.time, 8) &&
             e.controller >= -1 && e.controller < MAX_OBJECT_CONTROLLERS && e.time == e.time;
        if (ok)
            stage->splashes.Append(e);
    }
    if (scratch)
        scratch->Release();
    if (!ok) {
        copy->Release();
        delete stage;
        return nullptr;
    }
    stage->records = copy;
    return stage;
}

void WorldApplyObjects(WORLD_SAVE_STAGE *stage)
{
    if (!stage)
        return;
    // Every record was checked: load them into copies of the live objects (which sets the
    // models' state) and copy those into the live objects.
    IStdStream *records = stage->records;
    records->SetPosition(4);
    auto apply = [&](CGameObject *live) {
        CGameObject *copy = CopyOf(live);
        if (copy->Load(records))
            live->CopyFrom(copy, 1);
        delete copy;
    };
    for (CCreature *c : g_vCreatures)
        apply(c);
    records->Seek(4, 1, nullptr);
    for (STRIKE_POOL *pool : g_vStrikePools) {
        records->Seek(4, 1, nullptr);
        for (CStrike *s : *pool)
            apply(s);
    }
    records->Seek(4, 1, nullptr);
    for (CItem *item : g_vItems)
        apply(item);
    uint32_t index = 0;
    for (SPLASH_SET *set : g_vSplashSets)
        for (int i = 0; i < SPLASH_COPIES; ++i, ++index) {
            const SPLASH_ENTRY &e = stage->splashes[index];
            if (set->centres[i])
                set_vertex3d(set->centres[i], &e.centre);
            if (!set->models[i])
                continue;
            set->models[i]->SetActiveController(e.controller);
            ILinkController *controller = nullptr;
            if (e.controller >= 0 &&
                SUCCEEDED(set->models[i]->GetController(static_cast<UINT>(e.controller), &controller)) && controller) {
                controller->SetTime(e.time);
                controller->Release();
            }
        }
    records->Release();
    delete stage;
}
