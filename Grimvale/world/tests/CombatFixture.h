// A small level for the weapon, strike and monster tests: a player, monsters of the monster table,
// strike pools and splash sets built in the test, and a tick that runs the steps of one creature
// or of the strikes directly (single-threaded; movement is not part of it).
#pragma once

#include "WorldTestSupport.h"

#include "Combat.h"

#include <Common.h>

#include <memory>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

class CombatTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ClearEnvironmentArrays();
        ResetSightView();
        g_dTimeFactor = 1.0;
        g_bStopThreads = 0;
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        FreeEnvironmentGrid();
        ClearEnvironmentArrays();
        ResetSightView();
        g_dTimeFactor = 1.0;
        for (IModel *m : m_models)
            m->Release();
    }

    IModel *Keep(IModel *model)
    {
        m_models.push_back(model);
        return model;
    }

    // The player: 42 controllers of `seconds` each, a box one unit wide and two high around the
    // centre, a body and a head cylinder, a strike start half a unit up and one ahead.
    CPlayer *AddPlayer(VERTEX3D at, double seconds = 1.0, int controllers = MAX_OBJECT_CONTROLLERS)
    {
        const double u = g_dUnit;
        IModel *model = Keep(CreateModel("player"));
        SetCentre(model, at);
        AddControllers(model, controllers, seconds);
        IModel *collisions = AddModel(model, "collisions");
        AddBox(collisions, "environment box", VERTEX3D(0, 0, 0), VECTOR3D(u, 2 * u, u));
        AddCylinder(collisions, "strike cylinder body", VERTEX3D(0, -0.2 * u, 0), 0.5 * u, 1.6 * u);
        AddCylinder(collisions, "strike cylinder head", VERTEX3D(0, 0.8 * u, 0), 0.3 * u, 0.4 * u);
        AddSphere(collisions, "strike start sphere", VERTEX3D(0, 0.5 * u, u), 0.1 * u);
        CPlayer *player = new CPlayer(model);
        player->m_dYaw = 0;     // looking along +z
        player->m_dPitch = 0;
        g_pPlayer = player;
        Enter(player, new CPlayer(nullptr));
        return player;
    }

    // A monster of a table kind facing along yaw: a box two units wide and high, a strike sphere
    // and cylinder, an attack cylinder reaching 1.5 units ahead (its blow lands 0.3 s into the
    // attack), controllers of `seconds` each. Models face -z.
    CMonster *AddMonster(VERTEX3D at, int kind, double yaw, double seconds = 1.0, bool walker = true)
    {
        const double u = g_dUnit;
        IModel *model = Keep(CreateModel("monster"));
        SetCentre(model, at);
        AddControllers(model, 11, seconds);
        IModel *collisions = AddModel(model, "collisions");
        AddBox(collisions, "environment box", VERTEX3D(0, 0, 0), VECTOR3D(2 * u, 2 * u, 2 * u));
        AddBox(collisions, "dead environment box", VERTEX3D(0, -0.5 * u, 0), VECTOR3D(2 * u, u, 2 * u));
        AddSphere(collisions, "strike sphere", VERTEX3D(0, 0.5 * u, 0), 0.5 * u);
        AddCylinder(collisions, "strike cylinder", VERTEX3D(0, 0, 0), 0.8 * u, 2 * u);
        AddCylinder(collisions, "dead strike cylinder", VERTEX3D(0, -0.5 * u, 0), 0.8 * u, u);
        AddSphere(collisions, "strike start sphere", VERTEX3D(0, 0.5 * u, -u), 0.1 * u);
        if (walker) {
            const VERTEX3D quad[4] = {{0, 0, 0}, {u, 0, 0}, {u, 0, u}, {0, 0, u}};
            AddQuad(collisions, "liquid quad", quad);
        }
        ICylindricSolid *attack = AddCylinder(collisions, "attack cylinder", VERTEX3D(0, 0, -1.5 * u), u, 2 * u);
        IDOUBLEProperty *hitTime = nullptr;
        attack->GetRadius(1, &hitTime);
        set_double(hitTime, 0.3);
        CMonster *monster = new CMonster(model);
        const MONSTER_TABLE_ROW &row = g_MonsterTable[kind];
        monster->m_nKind = kind;
        for (int r = 0; r < ANIM_COUNT; ++r)
            monster->m_nAnimSlots[r] = row.animSlots[r];
        monster->m_bAltAnimSlots = row.altAnimSlots;
        monster->m_nDamage = row.damage;
        monster->m_dSpeed = row.speed * g_dUnit / 1000 * g_nTickLength;
        monster->m_nMaxHealth = row.maxHealth;
        monster->m_nHealth = row.health;
        monster->m_dStrikeRelease = row.strikeRelease;
        monster->m_pStrikePool = row.strikePool >= 0 ? g_vStrikePools[row.strikePool] : nullptr;
        monster->m_dYaw = yaw;
        monster->m_nGround = GROUND_STANDING;
        monster->SelectCollisionSet();
        Enter(monster, new CMonster(nullptr));
        return monster;
    }

    void Enter(CCreature *creature, CCreature *work)
    {
        g_vCreatures.Append(creature);
        g_vWorkCreatures.Append(work);
        work->CopyFrom(creature, 1);
    }

    // Fills a pool as the level loader does, with strikes of three controllers (flight, impact,
    // launch) of `seconds` each and a collision sphere of radius 0.1 unit.
    void FillPool(int kind, uint32_t count, double seconds = 0.05)
    {
        const STRIKE_TABLE_ROW &row = g_StrikeTable[kind];
        for (uint32_t i = 0; i < count; ++i) {
            IModel *model = Keep(CreateModel("strike"));
            AddControllers(model, 3, seconds);
            IModel *collisions = AddModel(model, "collisions");
            // The strike's scale becomes 1000 units: the sphere's radius is in thousandths.
            AddSphere(collisions, "sphere", VERTEX3D(0, 0, 0), 0.1 / 1000);
            CStrike *strike = new CStrike(model);
            strike->m_dSpeed = row.speed;
            strike->m_nDamage = row.damage;
            strike->m_nKind = row.code;
            strike->m_dBlastRadius = row.blastRadius * g_dUnit;
            g_vStrikePools[kind]->Append(strike);
        }
    }

    // Strikes of the pool that are armed or flying.
    int StrikesInUse(int kind) const
    {
        int n = 0;
        for (CStrike *s : *g_vStrikePools[kind])
            if (s->m_nDefaultController >= 0 || ActiveController(s) >= 0)
                ++n;
        return n;
    }

    // A splash set of 20 copies of one-controller models for the creature.
    SPLASH_SET *GiveSplashSet(CCreature *creature)
    {
        m_splashSets.emplace_back(new SPLASH_SET());
        SPLASH_SET *set = m_splashSets.back().get();
        for (int k = 0; k < SPLASH_COPIES; ++k) {
            IModel *model = Keep(CreateModel("splash"));
            AddControllers(model, 1, 0.5);
            model->SetActiveController(-1);
            set->models[k] = model;
            model->GetCentre(&set->centres[k]);
            model->GetController(0, &set->controllers[k]);
            set->controllers[k]->Release();
        }
        set->duration = 0.5;
        creature->m_pSplashSet = set;
        int index = CreatureIndexOf(creature);
        if (index >= 0)
            g_vWorkCreatures[index]->m_pSplashSet = set;
        return set;
    }
    static int SplashesPlaying(const SPLASH_SET *set)
    {
        int n = 0;
        for (IModel *m : set->models) {
            int active = -1;
            m->GetActiveController(&active);
            n += active >= 0;
        }
        return n;
    }

    // Plays controller c of the object from time t.
    static void Play(CGameObject *object, int c, double t = 0)
    {
        object->m_pModel->SetActiveController(c);
        object->m_pControllers[c]->SetTime(t);
    }
    static double Time(const CGameObject *object) { return ControllerTime(object, ActiveController(object)); }

    // The player's part of a tick: the weapon step on the work copy, the commit that leaves the
    // input fields to the window thread, and (unless frozen) the animation.
    void StepPlayer(bool animate = true)
    {
        int i = CreatureIndexOf(g_pPlayer);
        CPlayer *work = static_cast<CPlayer *>(g_vWorkCreatures[i]);
        work->CopyFrom(g_pPlayer, 1);
        StepPlayerWeapons(work);
        g_pPlayer->CopyFrom(work, 0);
        if (animate)
            UpdateAnimation(g_pPlayer);
    }

    // A monster's part of a tick; false when it was dormant.
    bool StepMonster(CMonster *monster, bool animate = true)
    {
        int i = CreatureIndexOf(monster);
        CMonster *work = static_cast<CMonster *>(g_vWorkCreatures[i]);
        work->CopyFrom(monster, 1);
        bool awake = StepMonsterBehaviour(work, i);
        if (work->m_nAwake >= 1)
            --work->m_nAwake;
        monster->CopyFrom(work, 1);
        if (animate)
            UpdateAnimation(monster);
        return awake;
    }

    // The strikes' part of a tick.
    void StepStrikes()
    {
        for (STRIKE_POOL *pool : g_vStrikePools)
            for (CStrike *strike : *pool) {
                m_workStrike.CopyFrom(strike, 1);
                StepStrike(&m_workStrike);
                strike->CopyFrom(&m_workStrike, 1);
                UpdateAnimation(strike);
            }
    }

    // An environment of boxes (centre, size), with a map end far away.
    void LoadBoxes(std::initializer_list<std::pair<VERTEX3D, VECTOR3D>> boxes)
    {
        IModel *env = Keep(CreateModel("<environment>"));
        AddCylinder(env, "<map_end>", VERTEX3D(0.9, 0.9, 0.9), 0.05, 0.05);
        for (const auto &b : boxes)
            AddBox(env, "wall", b.first, b.second);
        LoadEnvironment(env);
    }

    CStrike m_workStrike{nullptr};
    std::vector<IModel *> m_models;
    std::vector<std::unique_ptr<SPLASH_SET>> m_splashSets;
};
