// The world's part of a save: the records of every creature, strike and item and the state of
// the splash models, written, read back and checked against the loaded level, and applied.
#include "World.h"

#include <Helpers.h>

#include <cmath>

namespace {

bool Put(IStdStream *stream, const void *data, LONG size)
{
    LONG done = 0;
    return SUCCEEDED(stream->Write(data, size, &done)) && done == size;
}

bool Take(IStdStream *stream, void *data, LONG size)
{
    LONG done = 0;
    return SUCCEEDED(stream->Read(data, size, &done)) && done == size;
}

IStdStream *NewMemoryStream()
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0,
                             reinterpret_cast<void **>(&stream))))
        return nullptr;
    return stream;
}

// Copies the rest of from into to; false on a failed read or write, and when from holds more
// than limit bytes (then no more than limit bytes were copied).
bool CopyRest(IStdStream *from, IStdStream *to, LONG limit)
{
    char chunk[65536];
    LONG copied = 0;
    for (;;) {
        LONG done = 0;
        if (FAILED(from->Read(chunk, sizeof(chunk), &done)) || done > limit - copied ||
            (done > 0 && !Put(to, chunk, done)))
            return false;
        copied += done;
        if (done < static_cast<LONG>(sizeof(chunk)))
            return true;
    }
}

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

// Every record and the splash state, in the order of the file.
bool WriteRecords(IStdStream *stream)
{
    uint32_t count = g_vCreatures.GetCount();
    bool ok = Put(stream, &count, 4);
    for (CCreature *c : g_vCreatures)
        c->Save(stream);
    count = STRIKE_KIND_COUNT;
    ok = ok && Put(stream, &count, 4);
    for (STRIKE_POOL *pool : g_vStrikePools) {
        count = pool->GetCount();
        ok = ok && Put(stream, &count, 4);
        for (CStrike *s : *pool)
            s->Save(stream);
    }
    count = g_vItems.GetCount();
    ok = ok && Put(stream, &count, 4);
    for (CItem *item : g_vItems)
        item->Save(stream);
    count = g_vSplashSets.GetCount();
    const uint32_t entries = SPLASH_COPIES;
    ok = ok && Put(stream, &count, 4) && Put(stream, &entries, 4);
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
            ok = ok && Put(stream, &e.centre, 24) && Put(stream, &e.controller, 4) && Put(stream, &e.time, 8);
        }
    return ok;
}

} // namespace

SAVE_RESULT SaveWorldObjects(IStdStream *stream)
{
    // The records are copied into memory under the world lock (a save may come while the game
    // thread ticks); compressing and writing them to the file happens outside it, so the tick
    // never waits for the disk.
    IStdStream *copy = NewMemoryStream();
    if (!copy)
        return SAVE_FAILED;
    bool alive, ok;
    {
        WorldLock lock;
        // The frame that asked for the save saw the player alive, but a tick may have killed him
        // since; only the records taken now tell.
        alive = !g_pPlayer || g_pPlayer->m_nHealth >= 1;
        ok = alive && WriteRecords(copy);
    }
    // A section the load would refuse as too long is not written either.
    ok = ok && SUCCEEDED(copy->SetPosition(0)) && CopyRest(copy, stream, SAVED_OBJECTS_LIMIT);
    copy->Release();
    return !alive ? SAVE_PLAYER_DEAD : ok ? SAVE_WRITTEN : SAVE_FAILED;
}

struct SAVED_OBJECTS
{
    IStdStream *records = nullptr;              // the object section, from its start
    std_vector<SPLASH_ENTRY> splashes;
};

SAVED_OBJECTS *ReadWorldObjects(IStdStream *stream)
{
    if (!g_pFactory)
        return nullptr;
    // The object section is kept in memory: checked once against stand-ins, applied from it. A
    // damaged save may inflate to gigabytes: it is refused once it passes the limit, unread beyond.
    IStdStream *copy = NewMemoryStream();
    if (!copy)
        return nullptr;
    if (!CopyRest(stream, copy, SAVED_OBJECTS_LIMIT)) {
        copy->Release();
        return nullptr;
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

    auto *stage = new SAVED_OBJECTS;
    uint32_t count = 0;
    bool ok = scratch && scratchState && Take(copy, &count, 4) && count == g_vCreatures.GetCount();
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = check(g_vCreatures[i]);
    ok = ok && Take(copy, &count, 4) && count == STRIKE_KIND_COUNT;
    for (int k = 0; ok && k < STRIKE_KIND_COUNT; ++k) {
        STRIKE_POOL &pool = *g_vStrikePools[k];
        ok = Take(copy, &count, 4) && count == pool.GetCount();
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = check(pool[i]);
    }
    ok = ok && Take(copy, &count, 4) && count == g_vItems.GetCount();
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = check(g_vItems[i]);
    uint32_t entries = 0;
    ok = ok && Take(copy, &count, 4) && count == g_vSplashSets.GetCount() && Take(copy, &entries, 4) &&
         entries == SPLASH_COPIES;
    for (uint32_t i = 0; ok && i < count * SPLASH_COPIES; ++i) {
        SPLASH_ENTRY e;
        ok = Take(copy, &e.centre, 24) && Take(copy, &e.controller, 4) && Take(copy, &e.time, 8) &&
             e.controller >= -1 && e.controller < MAX_OBJECT_CONTROLLERS && std::isfinite(e.time) &&
             std::isfinite(e.centre.x) && std::isfinite(e.centre.y) && std::isfinite(e.centre.z);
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

void ApplyWorldObjects(SAVED_OBJECTS *stage)
{
    if (!stage)
        return;
    WorldLock lock;     // a load from the pause menu may come while a tick ends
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
    for (CCreature *c : g_vCreatures) {
        apply(c);
        // A loaded creature is awake: it finds its ground and its target again before it may
        // rest (nothing it stood on was saved).
        if (c->m_nAwake < 1)
            c->m_nAwake = 1;
    }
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
