// The game object classes: construction from models, collision shapes, damage, the wander
// point, copies and the save records.
#include "WorldTestSupport.h"

#include "Records.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A creature model at centre with scale 2: a living box 1 x 2 x 1 centred 0.25 above the
// model's centre, a dead box, two strike spheres, two strike cylinders, a strike start sphere,
// a swimmer's liquid quad and one attack cylinder, all under "Collisions" (capitals on purpose).
IModel *CreatureModel(VERTEX3D centre, int controllers = 4)
{
    IModel *model = CreateModel("creature");
    SetCentre(model, centre);
    // Scale 2 doubles each shape. The living box reaches 2 * (1 + 0.25) = 2.5 above the centre and
    // 2 * (1 - 0.25) = 1.5 below it, with a half width of 1.
    SetScales(model, VECTOR3D(2, 2, 2));
    AddControllers(model, controllers);
    IModel *collisions = AddModel(model, "Collisions");
    AddBox(collisions, "Environment Box", VERTEX3D(0, 0.25, 0), VECTOR3D(1, 2, 1));
    AddBox(collisions, "dead environment box", VERTEX3D(0, 0, 0), VECTOR3D(2, 0.5, 2));
    AddSphere(collisions, "strike sphere head", VERTEX3D(0.5, 1, 0), 0.25);
    AddSphere(collisions, "Strike Sphere chest", VERTEX3D(0, 0.5, 0), 0.5);
    // The tests read this cylinder's radius, centre height and height after scaling: 0.6, -1.0 and
    // 2.0.
    AddCylinder(collisions, "strike cylinder legs", VERTEX3D(9, -0.5, 9), 0.3, 1.0);
    AddCylinder(collisions, "strike cylinder body", VERTEX3D(0, 0.5, 0), 0.4, 1.0);
    AddSphere(collisions, "strike start sphere", VERTEX3D(0, 0.75, 0.5), 0.1);
    // A quad at y 0.4 makes the creature a swimmer, with a liquid level of 0.8 after scaling.
    const VERTEX3D quad[4] = {{0, 0.4, 0}, {1, 0.4, 0}, {1, 0.4, 1}, {0, 0.4, 1}};
    AddQuad(collisions, "Liquid Quad fish", quad);
    ICylindricSolid *attack = AddCylinder(collisions, "attack cylinder", VERTEX3D(0, 0.5, 1), 0.5, 1.0);
    IDOUBLEProperty *hitTime = nullptr;
    // The attack cylinder's second radius holds its hit time, which is read back as 0.35.
    attack->GetRadius(1, &hitTime);
    set_double(hitTime, 0.35);
    return model;
}

// Keeps every model a test builds so that each is released once, after the world has been torn
// down.
class GameObjects : public WorldTest
{
protected:
    void TearDown() override
    {
        // The base tear-down runs first, so whatever it clears is gone before the kept models are
        // released.
        WorldTest::TearDown();
        for (IModel *m : m_models)
            m->Release();
    }
    // Returns its argument so that calls can nest.
    IModel *Keep(IModel *model)
    {
        m_models.push_back(model);
        return model;
    }
    std::vector<IModel *> m_models;
};

} // namespace

TEST_F(GameObjects, CreatureTakesItsShapesFromTheCollisionsModelScaled)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3)));
    CMonster monster(model);
    EXPECT_EQ(monster.m_nFlags, GOF_CREATURE | GOF_MONSTER);
    const COLLISION_SET &alive = monster.m_AliveSet;
    EXPECT_DOUBLE_EQ(alive.halfWidth, 1.0);
    EXPECT_DOUBLE_EQ(alive.depth, (1 - 0.25) * 2);
    EXPECT_DOUBLE_EQ(alive.height, (0.25 + 1) * 2);
    EXPECT_DOUBLE_EQ(alive.fullDepth, alive.depth);
    // The step height is a sixth of the box's full height of 2.5 + 1.5.
    EXPECT_DOUBLE_EQ(monster.m_dStepHeight, (2.5 + 1.5) / 6);
    EXPECT_DOUBLE_EQ(monster.m_dStepHeightThird, monster.m_dStepHeight / 3);
    // The dead box is 2 wide, which doubles to a half width of 2.
    EXPECT_DOUBLE_EQ(monster.m_DeadSet.halfWidth, 2.0);
    ASSERT_EQ(alive.sphereCount, 2);
    // The sphere and cylinder figures are the model-space ones doubled: head sphere x 0.5 becomes
    // 1.0, chest radius 0.5 becomes 1.0, and leg radius 0.3 becomes 0.6.
    EXPECT_DOUBLE_EQ(alive.sphereCentres[0].x, 1.0);
    EXPECT_DOUBLE_EQ(alive.sphereRadii[1], 1.0);
    ASSERT_EQ(alive.cylinderCount, 2);
    EXPECT_DOUBLE_EQ(alive.cylinders[0].radius, 0.6);
    EXPECT_DOUBLE_EQ(alive.cylinders[0].centreY, -1.0);
    EXPECT_DOUBLE_EQ(alive.cylinders[0].height, 2.0);
    EXPECT_DOUBLE_EQ(monster.m_vStrikeStart.z, 1.0);
    EXPECT_EQ(monster.m_nLiquidMode, MOTION_SWIMMER);
    EXPECT_DOUBLE_EQ(monster.m_dLiquidQuadY, 0.8);
    ASSERT_EQ(monster.m_nAttackCylinderCount, 1);
    EXPECT_DOUBLE_EQ(monster.m_AttackCylinders[0].z, 2.0);
    EXPECT_DOUBLE_EQ(monster.m_dAttackHitTime[0], 0.35);

    // Placed at the position: corners, bounds and the cylinders' world heights.
    EXPECT_DOUBLE_EQ(monster.m_vBoxCorners[0].x, 0.1 - 1.0);
    EXPECT_DOUBLE_EQ(monster.m_vBoxCorners[6].x, 0.1 + 1.0);
    EXPECT_DOUBLE_EQ(monster.m_vBoxCorners[0].y, 0.2 - 1.5);
    EXPECT_DOUBLE_EQ(monster.m_vBoxCorners[7].y, 0.2 + 2.5);
    // The body cylinder's centre of 0.5 doubles to 1 and its height to 2. At position y 0.2 that
    // gives a bottom of 0.2 + 1 - 1 and a top of 0.2 + 1 + 1.
    EXPECT_DOUBLE_EQ(alive.cylinders[1].worldBottom, 0.2 + 1.0 - 1.0);
    EXPECT_DOUBLE_EQ(alive.cylinders[1].worldTop, 0.2 + 1.0 + 1.0);
    // The highest point is 2.5 above the centre: the box top, and also the head sphere's centre of
    // 2 plus its radius of 0.5.
    EXPECT_DOUBLE_EQ(alive.maxY, 0.2 + 2 + 0.5);
    // A new creature starts on its living set.
    EXPECT_EQ(monster.m_pCollisionSet, &monster.m_AliveSet);
}

TEST_F(GameObjects, ShapesTurnWithTheYaw)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    IDOUBLEProperty *yaw = nullptr;
    model->GetAngles(0, &yaw);
    set_double(yaw, 90);    // m_dYaw = pi/2 + pi: the shapes turn by pi - yaw = -pi/2
    CMonster monster(model);
    EXPECT_NEAR(monster.m_dYaw, 1.5 * kPi, 1e-12);
    // The head sphere at (1, 2, 0) model space turns to (0, -1) in x-z.
    EXPECT_NEAR(monster.m_AliveSet.worldSphereCentres[0].x, 0, 1e-9);
    EXPECT_NEAR(monster.m_AliveSet.worldSphereCentres[0].z, -1, 1e-9);
    // The attack cylinder at (0, 1, 2) turns to (2, 0).
    EXPECT_NEAR(monster.m_vAttackWorldXZ[0].x, 2, 1e-9);
    EXPECT_NEAR(monster.m_vAttackWorldXZ[0].z, 0, 1e-9);
    // Turning leaves heights alone: the centre of 1 minus half the height of 1 gives 0.
    EXPECT_DOUBLE_EQ(monster.m_vAttackWorldY[0].bottom, 1 - 1);
}

TEST_F(GameObjects, ModelWithoutCollisionsGivesEmptySets)
{
    IModel *model = Keep(CreateModel("plain"));
    SetCentre(model, VERTEX3D(0.5, 0.25, -0.5));
    CMonster monster(model);
    // Without a liquid quad the creature is a flyer.
    EXPECT_EQ(monster.m_nLiquidMode, MOTION_FLYER);
    const COLLISION_SET &s = *monster.m_pCollisionSet;
    // Empty sets have their minimum above their maximum, 1 against -1, so no range test against
    // them can pass.
    EXPECT_EQ(s.minX, 1);
    EXPECT_EQ(s.maxX, -1);
    EXPECT_EQ(s.minY, 1);
    EXPECT_EQ(s.maxZ, -1);
    // All eight corners collapse onto the model's centre.
    for (const VERTEX3D &corner : monster.m_vBoxCorners) {
        EXPECT_EQ(corner.x, 0.5);
        EXPECT_EQ(corner.y, 0.25);
        EXPECT_EQ(corner.z, -0.5);
    }
    // Health defaults to 1, and there is no dead animation slot (-1).
    EXPECT_EQ(monster.m_nHealth, 1);
    EXPECT_EQ(monster.m_nAnimSlots[ANIM_DEAD], -1);
    EXPECT_EQ(Messages(), "");
}

TEST_F(GameObjects, ShapesBeyondTheSetsAreReportedAndIgnored)
{
    IModel *model = Keep(CreateModel("crowded"));
    // The collisions model is lowercase here and capitalised in CreatureModel; the creature finds
    // it either way.
    IModel *collisions = AddModel(model, "collisions");
    for (int i = 0; i < 13; ++i)
        AddSphere(collisions, "strike sphere", VERTEX3D(i, 0, 0), 1);
    for (int i = 0; i < 11; ++i)
        AddCylinder(collisions, "strike cylinder", VERTEX3D(0, i, 0), 1, 1);
    for (int i = 0; i < 6; ++i)
        AddCylinder(collisions, "attack cylinder", VERTEX3D(0, 0, i), 1, 1);
    CMonster monster(model);
    // The first 12 spheres are kept (centres 0 to 11), along with the first 10 cylinders and the
    // first 5 attack cylinders. The rest are reported.
    EXPECT_EQ(monster.m_AliveSet.sphereCount, 12);
    EXPECT_EQ(monster.m_AliveSet.sphereCentres[11].x, 11);
    EXPECT_EQ(monster.m_AliveSet.cylinderCount, 10);
    EXPECT_EQ(monster.m_AliveSet.cylinders[9].centreY, 9);
    EXPECT_EQ(monster.m_nAttackCylinderCount, 5);
    EXPECT_EQ(monster.m_AttackCylinders[4].z, 4);
    std::string text = Messages();
    EXPECT_NE(text.find("CCreature::CCreature() : too many strike spheres found: 13"), std::string::npos);
    EXPECT_NE(text.find("CCreature::CCreature() : too many strike cylinders found: 11"), std::string::npos);
    EXPECT_NE(text.find("CCreature::CCreature() : too many attack cylinders found"), std::string::npos);
}

TEST_F(GameObjects, TooManyControllersAreCutToTheTable)
{
    IModel *model = Keep(CreateModel("busy"));
    AddControllers(model, 45);
    CItem item(model);
    // 45 controllers are cut to the table size. Entry 41 is filled, so the table holds at least
    // 42.
    EXPECT_EQ(item.m_nControllerCount, MAX_OBJECT_CONTROLLERS);
    EXPECT_NE(item.m_pControllers[41], nullptr);
    // The message is matched exactly as the code spells it.
    EXPECT_NE(Messages().find("CGameObject::CGameObject() : to many controllers"), std::string::npos);

    IModel *few = Keep(CreateModel("few"));
    AddControllers(few, 2);
    CItem other(few);
    EXPECT_EQ(other.m_nControllerCount, 2);
    EXPECT_NE(other.m_pControllers[1], nullptr);
    // Entries past the model's count stay null.
    EXPECT_EQ(other.m_pControllers[2], nullptr);
    EXPECT_EQ(other.m_nFlags, GOF_ITEM);
}

TEST_F(GameObjects, CrouchingRaisesTheBoxBottom)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    CMonster monster(model);
    // Crouching is expressed through the depth; SetPositionY rebuilds the corners from it.
    monster.m_AliveSet.depth = 0.5;
    monster.SetPositionY(0.1);
    // The bottom is 0.1 - 0.5, while the top is still 0.1 + 2.5.
    EXPECT_DOUBLE_EQ(monster.m_vBoxCorners[0].y, 0.1 - 0.5);
    EXPECT_DOUBLE_EQ(monster.m_vBoxCorners[4].y, 0.1 + 2.5);
}

TEST_F(GameObjects, DeadSetFollowsHealthOrTheDeadAnimation)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0), 8));
    CMonster walker(model);
    walker.m_nLiquidMode = MOTION_WALKER;
    walker.m_nAnimSlots[ANIM_DEAD] = 5;
    walker.m_nHealth = -3;
    // A walker with negative health keeps the living set until its active controller is the dead
    // animation's slot.
    walker.SelectCollisionSet();
    EXPECT_EQ(walker.m_pCollisionSet, &walker.m_AliveSet);  // dead animation not playing yet
    model->SetActiveController(5);
    walker.SelectCollisionSet();
    EXPECT_EQ(walker.m_pCollisionSet, &walker.m_DeadSet);

    walker.m_nLiquidMode = MOTION_FLYER;    // flyers go by health alone
    model->SetActiveController(0);
    walker.SelectCollisionSet();
    EXPECT_EQ(walker.m_pCollisionSet, &walker.m_DeadSet);
}

// A creature without a model (a work copy before its first copy, a creature whose model could
// not be given) breaks nothing: its collision set goes by health, it saves, loads and copies, and
// the tick leaves it where it is, also when it is a walker with a death animation.
TEST_F(GameObjects, ACreatureWithoutAModelBreaksNothing)
{
    struct Case
    {
        const char *name;
        CCreature *(*make)();
        int liquidMode;
    };
    const Case cases[] = {
        {"player", []() -> CCreature * { return new CPlayer(nullptr); }, MOTION_WALKER},
        {"walker", []() -> CCreature * { return new CMonster(nullptr); }, MOTION_WALKER},
        {"flyer", []() -> CCreature * { return new CMonster(nullptr); }, MOTION_FLYER},
    };
    // GameTick is run below in the playing state.
    g_nFlowState = FLOW_PLAYING;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CCreature *creature = c.make();
        EXPECT_EQ(creature->m_pModel, nullptr);
        EXPECT_EQ(creature->m_nControllerCount, 0);
        creature->m_nLiquidMode = c.liquidMode;
        // Slot 5 names a dead animation that cannot play, since there is neither a model nor a
        // controller.
        creature->m_nAnimSlots[ANIM_DEAD] = 5;
        creature->m_dX = 0.25;
        creature->SelectCollisionSet();
        EXPECT_EQ(creature->m_pCollisionSet, &creature->m_AliveSet);
        EXPECT_EQ(creature->m_vBoxCorners[0].x, 0.25);

        const std::string bytes = SaveBytes(creature);
        EXPECT_FALSE(bytes.empty());
        // A fresh creature of the same kind loads the record. After a partial and then a full
        // copy, its record equals the original byte for byte.
        CCreature *copy = c.make();
        IStdStream *stream = MemoryStream(bytes);
        EXPECT_NE(copy->Load(stream), 0);
        stream->Release();
        EXPECT_EQ(copy->m_dX, 0.25);
        copy->CopyFrom(creature, 1);
        copy->CopyFrom(creature, 0);
        EXPECT_EQ(SaveBytes(copy), bytes);
        delete copy;

        creature->m_nHealth = -2;
        creature->SelectCollisionSet();     // a walker is dead by its death animation: it has none
        EXPECT_EQ(creature->m_pCollisionSet,
                  c.liquidMode == MOTION_FLYER ? &creature->m_DeadSet : &creature->m_AliveSet);
        // Placed in the level arrays so that UpdateAnimation and GameTick see it. ClearLevelArrays
        // ends each case.
        g_vCreatures.Append(creature);
        g_vWorkCreatures.Append(c.make());
        // Neither the animation update nor the tick may move the creature or change its health.
        UpdateAnimation(creature);
        GameTick();
        EXPECT_EQ(creature->m_dX, 0.25);
        EXPECT_EQ(creature->m_nHealth, -2);
        ClearLevelArrays();
    }
    g_nFlowState = 0;
}

TEST_F(GameObjects, PlayerConstruction)
{
    SetSceneSize(400);
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    CPlayer player(model);
    EXPECT_EQ(player.m_nFlags, GOF_CREATURE | GOF_PLAYER);
    EXPECT_EQ(player.m_nHealth, 100);
    EXPECT_EQ(player.m_nMaxHealth, 100);
    EXPECT_DOUBLE_EQ(player.m_dSpeed, 0.005 * 5 / 1000 * 10);
    EXPECT_EQ(player.m_nOwnedWeapons, 1);
    EXPECT_EQ(player.m_nReserveAmmo[0], -1);
    EXPECT_EQ(player.m_nMagazine[0], -1);
    EXPECT_EQ(player.m_nReserveAmmo[3], 0);
    EXPECT_DOUBLE_EQ(player.m_dBodyHeight, 2.0);
    EXPECT_DOUBLE_EQ(player.m_dBodyCentreY, -1.0);
    // The first child is the collisions model; constructing a player leaves its render state at 0.
    IRenderObject *child = nullptr;
    model->GetChild(0, &child);
    IModel *collisions = nullptr;
    child->QueryInterface(IID_IModel, reinterpret_cast<void **>(&collisions));
    IDWORDProperty *state = nullptr;
    collisions->GetRenderState(&state);
    EXPECT_EQ(get_dword(state), 0u);
    collisions->Release();
    child->Release();
}

TEST_F(GameObjects, PlayerBodyCylinderFillsTheBoxAboveTheSecond)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    CPlayer player(model);
    player.SelectCollisionSet();    // the player's own placement
    const COLLISION_SET &s = player.m_AliveSet;
    double second = s.cylinders[1].height;
    // With the creature model, the box is 2.5 + 1.5 = 4 tall and the second cylinder 2. So the
    // first cylinder is 2 high, centred at -2 / 2 - 2 / 2 = -2.
    EXPECT_DOUBLE_EQ(s.cylinders[0].height, s.height + s.depth - second);
    EXPECT_DOUBLE_EQ(s.cylinders[0].centreY, -second / 2 - s.cylinders[0].height / 2);
}

TEST_F(GameObjects, PlayerDamageAndArmour)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    struct Case
    {
        int armour, amount, invulnerable;
        int health, armourLeft, pain;
    };
    // Each row gives armour, damage and invulnerability in, then health, armour left and pain out.
    // The health lost is the larger of a third of the damage (integer) and what the armour cannot
    // absorb. Armour 50 against 30 damage loses 10 health and 20 armour; armour 1 loses 29 health.
    // Invulnerability, or zero or negative damage, changes nothing.
    const Case cases[] = {
        {1, 30, 0, 100 - 29, 0, 29},
        {50, 30, 0, 100 - 10, 30, 10},
        {5, 1, 0, 100, 4, 0},
        {0, 30, 0, 70, 0, 30},
        {50, 30, 1, 100, 50, 0},
        {0, 0, 0, 100, 0, 0},
        {0, -5, 0, 100, 0, 0},
    };
    for (const Case &c : cases) {
        CPlayer player(model);
        player.m_nArmour = c.armour;
        player.m_nInvulnerability = c.invulnerable;
        player.TakeDamage(c.amount, -1);
        EXPECT_EQ(player.m_nHealth, c.health) << c.armour << " " << c.amount;
        EXPECT_EQ(player.m_nArmour, c.armourLeft) << c.armour << " " << c.amount;
        EXPECT_EQ(player.m_nPendingPain, c.pain) << c.armour << " " << c.amount;
        // The damage flash equals the pain.
        EXPECT_EQ(player.m_dDamageFlash, c.pain);
    }
}

TEST_F(GameObjects, DamageFromACreatureIsScaledByTheDifficulty)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    // Difficulty 3 triples damage from a creature, so 10 becomes 30 before the random spread.
    g_nDifficulty = 3;
    CPlayer player(model);
    player.TakeDamage(10, 0);
    int taken = 100 - player.m_nHealth;
    EXPECT_GE(taken, 0);     // 30 +- up to 30 of random spread
    EXPECT_LE(taken, 60);
    srand(7);
    // Replays the two rand draws the damage uses, each divided by 32767. Their difference times
    // 30, truncated, is the spread.
    double r1 = rand() / 32767.0, r2 = rand() / 32767.0;
    // Reseeding before building the second player means nothing between the seed and the damage
    // draws other random numbers.
    srand(7);
    CPlayer again(model);
    again.TakeDamage(10, 0);
    EXPECT_EQ(100 - again.m_nHealth, 30 + static_cast<int>((r1 - r2) * 30));
}

TEST_F(GameObjects, MonsterDamageUnderUltraDamageAndTargeting)
{
    IModel *playerModel = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    IModel *monsterModel = Keep(CreatureModel(VERTEX3D(0.5, 0, 0)));
    CPlayer *player = new CPlayer(playerModel);
    CMonster *monster = new CMonster(monsterModel);
    g_vCreatures.Append(player);
    g_vCreatures.Append(monster);
    monster->m_nHealth = 100;
    // With the player's ultra damage running, 10 damage from creature 0, the player, takes 50 of
    // the monster's health. The attacker becomes the monster's target, provoking and waking it.
    player->m_nUltraDamage = 500;
    monster->TakeDamage(10, 0);
    EXPECT_EQ(monster->m_nHealth, 50);
    EXPECT_EQ(monster->m_nTarget, 0);
    EXPECT_EQ(monster->m_bProvoked, 1);
    EXPECT_EQ(monster->m_nAwake, 1);

    player->m_nUltraDamage = 0;
    monster->m_nTarget = -1;
    monster->m_bProvoked = 0;
    monster->TakeDamage(10, -1);    // the environment: no target
    EXPECT_EQ(monster->m_nHealth, 40);
    EXPECT_EQ(monster->m_nTarget, -1);
    EXPECT_EQ(monster->m_bProvoked, 0);
    // Index 7 names no creature, so the target stays unset.
    monster->TakeDamage(10, 7);     // no such creature: no target either
    EXPECT_EQ(monster->m_nTarget, -1);
}

TEST_F(GameObjects, WanderPointStepsAsideAndEnds)
{
    SetSceneSize(200);
    IModel *playerModel = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    IModel *monsterModel = Keep(CreatureModel(VERTEX3D(0.5, 0, 0)));
    CPlayer *player = new CPlayer(playerModel);
    CMonster *monster = new CMonster(monsterModel);
    monster->m_nLiquidMode = MOTION_WALKER;
    g_vCreatures.Append(player);
    g_vCreatures.Append(monster);

    // Without a target, the wander point stays at 0.
    monster->SetWanderPoint(10);    // no target: nothing
    EXPECT_EQ(monster->m_dWanderX, 0);

    monster->m_nTarget = 0;
    // In each trial the point lies 10 units from the monster at x 0.5, between 45 and 135 degrees
    // off the line to the player at the origin, and the stuck counter is reset.
    for (int i = 0; i < 50; ++i) {
        monster->m_nStuckTicks = 99;
        monster->SetWanderPoint(10);
        double vx = monster->m_dWanderX - 0.5, vz = monster->m_dWanderZ;
        EXPECT_NEAR(std::hypot(vx, vz), 10 * g_dUnit, 1e-12);
        // Between 45 and 135 degrees off the line to the target (direction -x).
        double angle = std::acos(-vx / std::hypot(vx, vz));
        EXPECT_GE(angle, kPi / 4 - 1e-9);
        EXPECT_LE(angle, 3 * kPi / 4 + 1e-9);
        EXPECT_EQ(monster->m_nStuckTicks, 0u);
    }

    // Stuck while walking: a wander point is chosen; within a unit of it, it ends.
    monster->m_nAnimSlots[ANIM_WALK] = 1;
    monster->m_nAnimSlots[ANIM_WALK_SHOOT] = 3;
    monster->m_dWanderX = monster->m_dWanderZ = 0;
    monster->m_vLastPosition = VERTEX3D(monster->m_dX, monster->m_dY, monster->m_dZ);
    // Stuck for 201 ticks, with AfterMove given 3, the walk-shoot slot: a wander point is chosen.
    monster->m_nStuckTicks = 201;
    monster->AfterMove(3, 1);
    EXPECT_NE(monster->m_dWanderX, 0);
    monster->m_nStuckTicks = 201;
    // Given 1, the walk slot, and stuck again while a point is set, the point is dropped.
    monster->AfterMove(1, 1);       // still stuck with a wander point: it is dropped
    EXPECT_EQ(monster->m_dWanderX, 0);
    monster->m_dWanderX = monster->m_dX + 0.5 * g_dUnit;
    monster->m_dWanderZ = monster->m_dZ;
    monster->m_nStuckTicks = 0;
    monster->AfterMove(0, 0);
    EXPECT_EQ(monster->m_dWanderX, 0);
    // After a move, the last position follows the creature's position.
    monster->m_dX = 0.3;
    monster->AfterMove(0, 0);
    EXPECT_EQ(monster->m_vLastPosition.x, 0.3);
}

TEST_F(GameObjects, StrikeIsScaledHiddenAndTakesItsRadius)
{
    SetSceneSize(400);
    IModel *model = Keep(CreateModel("rocket"));
    SetScales(model, VECTOR3D(0.5, 0.5, 0.5));
    AddControllers(model, 3);
    AddSphere(AddModel(model, "collisions"), "hit", VERTEX3D(0, 0, 0), 0.2);
    CStrike strike(model);
    // In scene size 400 the strike's scale becomes 0.5 * 2000 / 400 = 2.5, so the collision
    // sphere's radius of 0.2 becomes 0.5.
    double s = 0.5 * 2000 / 400;
    IVECTOR3DProperty *scales = nullptr;
    model->GetScales(&scales);
    VECTOR3D v = get_vector3d(scales);
    EXPECT_DOUBLE_EQ(v.x, s);
    EXPECT_DOUBLE_EQ(v.z, s);
    EXPECT_DOUBLE_EQ(strike.m_dRadius, 0.2 * s);
    // No default controller and none active; the render state is 0.
    EXPECT_EQ(strike.m_nDefaultController, -1);
    int active = 0;
    model->GetActiveController(&active);
    EXPECT_EQ(active, -1);
    EXPECT_EQ(get_dword(strike.m_pRenderState), 0u);
    EXPECT_EQ(strike.m_nFlags, GOF_STRIKE);

    IModel *capital = Keep(CreateModel("arrow"));
    AddSphere(AddModel(capital, "Collisions"), "hit", VERTEX3D(0, 0, 0), 0.2);
    CStrike other(capital);
    EXPECT_EQ(other.m_dRadius, 0);  // strike names are compared as they stand
}

TEST_F(GameObjects, PlayerPartialCopyKeepsTheWindowThreadsFields)
{
    IModel *model = Keep(CreatureModel(VERTEX3D(0, 0, 0)));
    CPlayer source(model);
    source.m_dX = 0.25;
    source.m_nHealth = 42;
    source.m_dYaw = 1.0;
    source.m_bMove[MOVE_FORWARD] = 1;
    source.m_bRequests[0] = 1;
    source.m_bSelectWeapon[3] = 1;
    CPlayer copy(nullptr);
    // A partial copy takes position, yaw and weapon selection.
    copy.CopyFrom(&source, 1);
    EXPECT_EQ(copy.m_dX, 0.25);
    EXPECT_EQ(copy.m_dYaw, 1.0);
    EXPECT_EQ(copy.m_bSelectWeapon[3], 1);
    EXPECT_EQ(copy.m_pCollisionSet, &copy.m_AliveSet);

    copy.m_dYaw = 2.0;
    copy.m_bMove[MOVE_FORWARD] = 0;
    copy.m_bMove[MOVE_JUMP] = 1;
    copy.m_bRequests[0] = 0;
    copy.m_bSelectWeapon[3] = 0;
    source.m_dX = 0.5;
    source.m_nHealth = 7;
    // A full copy takes the world's state (position, health) but keeps the copy's own yaw,
    // movement keys, requests and weapon selection. It rebuilds the box corners at the new x,
    // giving 0.5 - 1.0.
    copy.CopyFrom(&source, 0);
    EXPECT_EQ(copy.m_dX, 0.5);
    EXPECT_EQ(copy.m_nHealth, 7);
    EXPECT_EQ(copy.m_dYaw, 2.0);
    EXPECT_EQ(copy.m_bMove[MOVE_FORWARD], 0);
    EXPECT_EQ(copy.m_bMove[MOVE_JUMP], 1);
    EXPECT_EQ(copy.m_bRequests[0], 0);
    EXPECT_EQ(copy.m_bSelectWeapon[3], 0);
    EXPECT_EQ(copy.m_pCollisionSet, &copy.m_AliveSet);
    EXPECT_DOUBLE_EQ(copy.m_vBoxCorners[0].x, 0.5 - 1.0);
}

// ---- Save records ---------------------------------------------------------------------------------

namespace {

// Reads a T at a byte offset with memcpy, so misaligned fields read correctly. The offset plus
// sizeof(T) must lie inside bytes.
template <class T>
T At(const std::string &bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

} // namespace

TEST_F(GameObjects, RecordsHaveTheirSizesAndLayout)
{
    IModel *creatureModel = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3)));
    IModel *plain = Keep(CreateModel("plain"));
    AddControllers(plain, 2, 4.0);
    CPlayer player(creatureModel);
    CMonster monster(creatureModel);
    CStrike strike(plain);
    CItem item(plain);
    // Each record is the object part followed by the parts of the classes below it.
    const uint32_t creature = SAVE_RECORD_OBJECT + SAVE_RECORD_CREATURE;
    EXPECT_EQ(SaveBytes(&player).size(), creature + SAVE_RECORD_PLAYER);
    EXPECT_EQ(SaveBytes(&monster).size(), creature + SAVE_RECORD_MONSTER);
    EXPECT_EQ(SaveBytes(&strike).size(), SAVE_RECORD_OBJECT + SAVE_RECORD_STRIKE);
    EXPECT_EQ(SaveBytes(&item).size(), SAVE_RECORD_OBJECT + SAVE_RECORD_ITEM);
    EXPECT_EQ(SAVE_RECORD_OBJECT, 116u);
    EXPECT_EQ(SAVE_RECORD_CREATURE, 2426u);

    // The item's record field by field.
    plain->SetActiveController(1);
    ILinkController *controller = nullptr;
    plain->GetController(1, &controller);
    controller->SetTime(1.5);
    controller->Release();
    set_dword(item.m_pRenderState, 1);
    item.m_bPicked = 1;
    item.m_nQueuedController = 1;
    item.m_vVelocity = VECTOR3D(1, 2, 3);
    item.m_nLiquid = 2;
    std::string bytes = SaveBytes(&item);
    // Offset 0 holds the marker 1, followed by the flags. Yaw is at 12, position x at 28, and
    // velocity from 52, so y is at 60. The item's own part starts at 116, right after the object's
    // part.
    EXPECT_EQ(At<uint32_t>(bytes, 0), 1u);
    EXPECT_EQ(At<int32_t>(bytes, 4), GOF_ITEM);
    EXPECT_EQ(At<int32_t>(bytes, 8), 0);
    EXPECT_EQ(At<double>(bytes, 12), item.m_dYaw);
    EXPECT_EQ(At<double>(bytes, 28), item.m_dX);
    EXPECT_EQ(At<double>(bytes, 60), 2.0);      // velocity y
    EXPECT_EQ(At<int32_t>(bytes, 84), 2);       // liquid
    EXPECT_EQ(At<uint32_t>(bytes, 88), 1u);     // render state
    EXPECT_EQ(At<int32_t>(bytes, 92), 0);       // default controller
    EXPECT_EQ(At<int32_t>(bytes, 96), 1);       // queued
    EXPECT_EQ(At<int32_t>(bytes, 104), 1);      // active controller
    EXPECT_EQ(At<double>(bytes, 108), 1.5);     // its time
    EXPECT_EQ(At<uint32_t>(bytes, 116), 1u);    // picked

    // The creature part opens with the movement flags, then the living set as raw bytes.
    player.m_bMove[MOVE_CROUCH] = 1;
    bytes = SaveBytes(&player);
    // The creature part starts at 116 with one byte per movement flag; the living set begins 10
    // bytes in, at 126.
    EXPECT_EQ(bytes[116 + MOVE_CROUCH], 1);
    EXPECT_EQ(memcmp(bytes.data() + 126, &player.m_AliveSet, sizeof(COLLISION_SET)), 0);
    // Health sits 8 bytes before the creature part ends. The player part starts at 116 + 2426,
    // with owned weapons at 16 and the first reserve at 17.
    EXPECT_EQ(At<int32_t>(bytes, 116 + 2426 - 8), player.m_nHealth);
    EXPECT_EQ(At<uint8_t>(bytes, 116 + 2426 + 16), 1);  // owned weapons
    EXPECT_EQ(At<int32_t>(bytes, 116 + 2426 + 17), -1); // the knife's reserve
}

TEST_F(GameObjects, RecordsRoundTripForEveryClass)
{
    IModel *creatureModel = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3), 6));
    IModel *plain = Keep(CreateModel("plain"));
    AddControllers(plain, 3, 2.0);
    // Both creatures go into g_vCreatures, because the monster's target 0 and the strike's shooter
    // 1 are checked against it when loading.
    CPlayer *player = new CPlayer(creatureModel);
    CMonster *monster = new CMonster(creatureModel);
    g_vCreatures.Append(player);
    g_vCreatures.Append(monster);
    player->m_nArmour = 33;
    player->m_nReserveAmmo[2] = 17;
    player->m_nCurrentWeapon = 2;
    player->m_nHazardShield = 1234;
    player->m_bRequests[1] = 1;
    monster->m_nTarget = 0;
    monster->m_dWanderX = 0.125;
    monster->m_nStuckTicks = 77;
    monster->m_nRecentAttackers[1] = 0;
    CStrike strike(plain);
    strike.m_nShooter = 1;
    strike.m_vStart = VERTEX3D(0.5, 0.25, 0.125);
    CItem item(plain);
    item.m_bPicked = 1;

    // Each record is loaded into a buffer of its own class and saved again, and the bytes must
    // match.
    CGameObject *objects[] = {player, monster, &strike, &item};
    CPlayer playerBuffer(creatureModel);
    CMonster monsterBuffer(creatureModel);
    CStrike strikeBuffer(plain);
    CItem itemBuffer(plain);
    CGameObject *buffers[] = {&playerBuffer, &monsterBuffer, &strikeBuffer, &itemBuffer};
    for (int i = 0; i < 4; ++i) {
        std::string bytes = SaveBytes(objects[i]);
        IStdStream *stream = MemoryStream(bytes);
        EXPECT_NE(buffers[i]->Load(stream), 0) << i;
        stream->Release();
        EXPECT_EQ(SaveBytes(buffers[i]), bytes) << i;
    }
    EXPECT_EQ(playerBuffer.m_nArmour, 33);
    EXPECT_EQ(playerBuffer.m_bRequests[1], 0);  // action flags are cleared by a load
    EXPECT_EQ(monsterBuffer.m_nStuckTicks, 77u);
    EXPECT_EQ(strikeBuffer.m_vStart.y, 0.25);
}

TEST_F(GameObjects, ALoadedPlayerHoldsNoMovementKeys)
{
    // Saved while walking forward and turning: the keys are not held when the save is loaded.
    // A monster's movement is its own decision and comes back as it was.
    IModel *creatureModel = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3), 6));
    CPlayer *player = new CPlayer(creatureModel);
    CMonster *monster = new CMonster(creatureModel);
    g_vCreatures.Append(player);
    g_vCreatures.Append(monster);
    player->m_bMove[MOVE_FORWARD] = 1;
    player->m_bMove[MOVE_TURN_LEFT] = 1;
    monster->m_bMove[MOVE_FORWARD] = 1;
    CPlayer playerBuffer(creatureModel);
    CMonster monsterBuffer(creatureModel);
    // The buffer already holds a key before loading, and the load clears that one too.
    playerBuffer.m_bMove[MOVE_BACKWARD] = 1;
    for (CGameObject *buffer : {static_cast<CGameObject *>(&playerBuffer), static_cast<CGameObject *>(&monsterBuffer)}) {
        IStdStream *stream = MemoryStream(SaveBytes(buffer == &playerBuffer ? static_cast<CGameObject *>(player) : monster));
        EXPECT_NE(buffer->Load(stream), 0);
        stream->Release();
    }
    for (int i = 0; i < MOVE_COUNT; ++i)
        EXPECT_EQ(playerBuffer.m_bMove[i], 0) << i;
    EXPECT_EQ(monsterBuffer.m_bMove[MOVE_FORWARD], 1);
}

TEST_F(GameObjects, DamagedOrForeignRecordsAreRefused)
{
    IModel *creatureModel = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3), 6));
    IModel *plain = Keep(CreateModel("plain"));
    AddControllers(plain, 3, 2.0);
    CMonster *monster = new CMonster(creatureModel);
    g_vCreatures.Append(monster);
    CStrike strike(plain);
    std::string monsterBytes = SaveBytes(monster);
    std::string strikeBytes = SaveBytes(&strike);

    auto loads = [](CGameObject &object, const std::string &bytes) {
        IStdStream *stream = MemoryStream(bytes);
        int result = object.Load(stream);
        stream->Release();
        return result;
    };
    auto patched = [](std::string bytes, size_t offset, int32_t value) {
        memcpy(&bytes[offset], &value, sizeof(value));
        return bytes;
    };
    CMonster monsterBuffer(creatureModel);
    CStrike strikeBuffer(plain);
    // A monster record loaded into a strike fails on its class. Each patch below damages one field
    // of an otherwise good record.
    EXPECT_EQ(loads(strikeBuffer, monsterBytes), 0);                          // another class
    EXPECT_EQ(loads(strikeBuffer, patched(strikeBytes, 0, 0)), 0);            // zero marker
    // The buffer's kind differs from the record's, so the load refuses; the kind is then set back.
    strikeBuffer.m_nKind = 20;
    EXPECT_EQ(loads(strikeBuffer, strikeBytes), 0);                           // another kind
    strikeBuffer.m_nKind = strike.m_nKind;
    // 130 bytes stop inside the strike's part.
    EXPECT_EQ(loads(strikeBuffer, strikeBytes.substr(0, 130)), 0);           // truncated
    // The plain model has controllers 0 to 2, so 3 as the active controller and 17 as the default
    // are out of range.
    EXPECT_EQ(loads(strikeBuffer, patched(strikeBytes, 104, 3)), 0);          // no controller 3
    EXPECT_EQ(loads(strikeBuffer, patched(strikeBytes, 92, 17)), 0);          // default controller
    // Only the monster is in g_vCreatures, so shooter 1 is refused and shooter 0 accepted.
    EXPECT_EQ(loads(strikeBuffer, patched(strikeBytes, 116, 1)), 0);          // shooter 1 of 1 creature
    EXPECT_NE(loads(strikeBuffer, patched(strikeBytes, 116, 0)), 0);

    const size_t monsterPart = SAVE_RECORD_OBJECT + SAVE_RECORD_CREATURE;
    // Target 5 with only one creature, 13 spheres at the living set's count, 11 cylinders at the
    // dead set's count, and a record one byte short are each refused.
    EXPECT_EQ(loads(monsterBuffer, patched(monsterBytes, monsterPart, 5)), 0);           // target
    EXPECT_EQ(loads(monsterBuffer, patched(monsterBytes, 126 + 416, 13)), 0);            // spheres
    EXPECT_EQ(loads(monsterBuffer, patched(monsterBytes, 126 + 1168 + 1112, 11)), 0);    // cylinders
    EXPECT_EQ(loads(monsterBuffer, monsterBytes.substr(0, monsterBytes.size() - 1)), 0);
    EXPECT_NE(loads(monsterBuffer, monsterBytes), 0);

    CPlayer player(creatureModel);
    std::string playerBytes = SaveBytes(&player);
    CPlayer playerBuffer(creatureModel);
    // Current weapon 8, at 81 bytes into the player's part, is out of range.
    EXPECT_EQ(loads(playerBuffer, patched(playerBytes, monsterPart + 81, 8)), 0);        // weapon 8
    EXPECT_NE(loads(playerBuffer, playerBytes), 0);
}

// The monster's part of its record, field by field at the offsets of the record's description
// (after the object's 116 and the creature's 2426 bytes): the fields take 116 bytes, the part is
// 148, the last 32 reserved and written as zeros.
TEST_F(GameObjects, MonsterRecordLayoutFieldByField)
{
    IModel *creatureModel = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3)));
    CMonster *monster = new CMonster(creatureModel);
    g_vCreatures.Append(monster);
    g_vCreatures.Append(new CMonster(creatureModel));
    monster->m_nTarget = 1;
    monster->m_nReserved = 0;
    monster->m_vTargetSeen = VERTEX3D(1.5, 2.5, 3.5);
    monster->m_dWanderX = 4.5;
    monster->m_dWanderZ = 5.5;
    monster->m_vLastPosition = VERTEX3D(6.5, 7.5, 8.5);
    monster->m_bProvoked = 1;
    monster->m_nSurfacing = 9;
    monster->m_vHome = VERTEX3D(10.5, 11.5, 12.5);
    monster->m_bHomeLost = 1;
    monster->m_bFreeSwimming = 1;
    monster->m_nStuckTicks = 201;
    const std::string bytes = SaveBytes(monster);
    const size_t m = 116 + 2426;
    ASSERT_EQ(bytes.size(), m + 148);
    EXPECT_EQ(At<int32_t>(bytes, m + 0), 1);            // target
    EXPECT_EQ(At<int32_t>(bytes, m + 4), 0);            // reserved word
    EXPECT_EQ(At<double>(bytes, m + 8), 1.5);           // target seen x, y, z
    EXPECT_EQ(At<double>(bytes, m + 16), 2.5);
    EXPECT_EQ(At<double>(bytes, m + 24), 3.5);
    EXPECT_EQ(At<double>(bytes, m + 32), 4.5);          // wander x
    EXPECT_EQ(At<double>(bytes, m + 40), 5.5);          // wander z
    EXPECT_EQ(At<double>(bytes, m + 48), 6.5);          // last position x, y, z
    EXPECT_EQ(At<double>(bytes, m + 56), 7.5);
    EXPECT_EQ(At<double>(bytes, m + 64), 8.5);
    EXPECT_EQ(At<int32_t>(bytes, m + 72), 1);           // provoked
    EXPECT_EQ(At<int32_t>(bytes, m + 76), 9);           // surfacing
    EXPECT_EQ(At<double>(bytes, m + 80), 10.5);         // home x, y, z
    EXPECT_EQ(At<double>(bytes, m + 88), 11.5);
    EXPECT_EQ(At<double>(bytes, m + 96), 12.5);
    EXPECT_EQ(At<int32_t>(bytes, m + 104), 1);          // home lost
    EXPECT_EQ(At<int32_t>(bytes, m + 108), 1);          // free swimming
    EXPECT_EQ(At<uint32_t>(bytes, m + 112), 201u);      // stuck ticks
    EXPECT_EQ(bytes.substr(m + 116), std::string(32, '\0'));

    // Reading takes each field from its offset, and whatever the reserved bytes hold is ignored.
    std::string stored = bytes;
    const double seen = 0.75;
    memcpy(&stored[m + 16], &seen, 8);
    const uint32_t stuck = 7;
    memcpy(&stored[m + 112], &stuck, 4);
    // Filling the reserved bytes with a non-zero byte must not stop the load.
    for (size_t i = m + 116; i < stored.size(); ++i)
        stored[i] = '\x5A';
    CMonster buffer(creatureModel);
    IStdStream *stream = MemoryStream(stored);
    ASSERT_NE(buffer.Load(stream), 0);
    stream->Release();
    EXPECT_EQ(buffer.m_vTargetSeen.y, 0.75);
    EXPECT_EQ(buffer.m_nStuckTicks, 7u);
    EXPECT_EQ(buffer.m_vHome.z, 12.5);
}

// A record whose numbers play can never leave - not a number, infinite, far outside the world,
// a dead or overfull player, a countdown longer than its power-up - is refused whole, like any
// other damaged record.
TEST_F(GameObjects, RecordsWithImpossibleValuesAreRefused)
{
    IModel *creatureModel = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3), 6));
    IModel *plain = Keep(CreateModel("plain"));
    AddControllers(plain, 3, 2.0);
    CPlayer *player = new CPlayer(creatureModel);
    CMonster *monster = new CMonster(creatureModel);
    g_vCreatures.Append(player);
    g_vCreatures.Append(monster);
    CStrike strike(plain);
    const std::string playerBytes = SaveBytes(player);
    const std::string monsterBytes = SaveBytes(monster);
    const std::string strikeBytes = SaveBytes(&strike);

    const double nan = std::nan(""), inf = HUGE_VAL;
    // set is where the living set begins, 10 bytes into the creature part. The player and monster
    // parts both begin at 116 + 2426.
    const size_t creature = 116, set = creature + 10, p = 116 + 2426, m = 116 + 2426;
    struct Case
    {
        const char *what;
        int record;         // 0 player, 1 monster, 2 strike
        size_t offset;
        double number;      // written as a double, or
        int32_t integer;    // as an int32 when number is 0
    };
    const Case cases[] = {
        {"yaw NaN", 0, 12, nan, 0},
        {"yaw infinite", 0, 12, inf, 0},
        {"pitch NaN", 0, 20, nan, 0},
        {"x infinite", 0, 28, -inf, 0},
        {"z far outside", 0, 44, 1e300, 0},
        {"velocity NaN", 0, 52, nan, 0},
        {"velocity z infinite", 1, 68, inf, 0},
        {"fall speed NaN", 1, 76, nan, 0},
        {"controller time NaN", 2, 108, nan, 0},
        {"collision half width NaN", 0, set, nan, 0},
        {"collision depth infinite", 1, set + 8, inf, 0},
        {"sphere centre NaN", 0, set + 32, nan, 0},
        {"cylinder height infinite", 1, set + 712 + 16, inf, 0},
        {"dead set bounds NaN", 1, set + 1168 + 1120, nan, 0},
        {"step top NaN", 0, set + 2336 + 8, nan, 0},
        {"health beyond any creature", 1, creature + 2426 - 8, 0, 2147483647},
        {"timer beyond a day", 1, creature + 2426 - 24, 0, 2147483647},
        {"dead player", 0, creature + 2426 - 8, 0, 0},
        {"player health below zero", 0, creature + 2426 - 8, 0, -400},
        {"player health past the mega-health", 0, creature + 2426 - 8, 0, 2147483647},
        {"damage flash NaN", 0, p + 4, nan, 0},
        {"armour past the heavy armour", 0, p + 12, 0, 2147483647},
        {"armour below zero", 0, p + 12, 0, -1},
        {"reserve ammunition huge", 0, p + 17 + 8, 0, 1 << 30},
        {"magazine below -1", 0, p + 17 + 32 + 4, 0, -7},
        {"shots hit below zero", 0, p + 17 + 64 + 8, 0, -1},
        {"invisibility past its countdown", 0, p + 17 + 64 + 16, 0, 45001},
        {"hazard shield huge", 0, p + 17 + 64 + 32, 0, 2147483647},
        {"target seen NaN", 1, m + 8, nan, 0},
        {"wander point infinite", 1, m + 32, inf, 0},
        {"home NaN", 1, m + 88, nan, 0},
        {"strike start infinite", 2, 116 + 4, inf, 0},
    };
    CPlayer playerBuffer(creatureModel);
    CMonster monsterBuffer(creatureModel);
    CStrike strikeBuffer(plain);
    CGameObject *buffers[] = {&playerBuffer, &monsterBuffer, &strikeBuffer};
    const std::string *records[] = {&playerBytes, &monsterBytes, &strikeBytes};
    // Each undamaged record is loaded first, so a refusal below comes from its patch alone.
    for (int r = 0; r < 3; ++r) {
        IStdStream *stream = MemoryStream(*records[r]);
        EXPECT_NE(buffers[r]->Load(stream), 0) << "the undamaged record " << r;
        stream->Release();
    }
    for (const Case &c : cases) {
        // A fresh copy is used for each case, so only one field is damaged at a time.
        std::string bytes = *records[c.record];
        if (c.number != 0)
            memcpy(&bytes[c.offset], &c.number, 8);
        else
            memcpy(&bytes[c.offset], &c.integer, 4);
        IStdStream *stream = MemoryStream(bytes);
        EXPECT_EQ(buffers[c.record]->Load(stream), 0) << c.what;
        stream->Release();
    }
}

namespace {

// A stream that, at every write, has another thread take the world lock and notes whether it
// got it (the game thread's view of a save being written). When that thread gets to run is the
// machine's doing (starting a thread goes through the Wine server, slow on a busy machine), so
// the write waits for it to be about to take the lock, a minute at most (a thread that has not
// run by then counts as no probe, and fails the test); a free lock is then had at once, and one
// held through the write never, so ten seconds tell the two apart on any machine.
struct LockTaker
{
    // A manual-reset event that starts unset; the thread sets it just before it asks for the lock.
    HANDLE aboutToTake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    // Waits for the thread to end before closing its handles.
    ~LockTaker()
    {
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        CloseHandle(aboutToTake);
    }
    static DWORD WINAPI Take(LPVOID self)
    {
        // Signals, then takes the world lock and frees it at once when the scope ends.
        SetEvent(static_cast<LockTaker *>(self)->aboutToTake);
        WorldLock lock;
        return 0;
    }
};

class LockProbeStream : public IStdStream
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Reference counts are fixed at 1, because the stream lives on the test's stack and is never
    // deleted through Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void *, LONG, LONG *done) override
    {
        if (done)
            *done = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void *, LONG count, LONG *done) override
    {
        // Each write starts one taker. The write waits up to a minute for the taker to signal,
        // then 10 s for it to take the lock and end. Ending in time means the lock was free during
        // the write; not ending means it was held. The data are dropped and the whole count is
        // reported as written.
        m_takers.emplace_back(new LockTaker);
        LockTaker &taker = *m_takers.back();
        taker.thread = CreateThread(nullptr, 0, LockTaker::Take, &taker, 0, nullptr);
        if (!taker.thread || WaitForSingleObject(taker.aboutToTake, 60000) != WAIT_OBJECT_0)
            ++unprobedWrites;
        else if (WaitForSingleObject(taker.thread, 10000) != WAIT_OBJECT_0)
            ++blockedWrites;
        ++writes;
        if (done)
            *done = count;
        return S_OK;
    }
    // Positioning is ignored, since nothing is kept to move within.
    HRESULT STDMETHODCALLTYPE Seek(LONG, DWORD, LONG *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CopyFrom(IStdStream *, LONG, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(LONG *position) override
    {
        *position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSize(LONG *size) override
    {
        *size = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(LONG) override { return S_OK; }

    int writes = 0, blockedWrites = 0, unprobedWrites = 0;

private:
    // Destroyed after the save has let the lock go: each taker's thread then ends.
    std::vector<std::unique_ptr<LockTaker>> m_takers;
};

} // namespace

// A save copies the records under the world lock and writes them to its (compressing) file after
// letting go: the game thread never waits for the disk.
TEST_F(GameObjects, ASaveWritesItsFileOutsideTheWorldLock)
{
    IModel *creatureModel = Keep(CreatureModel(VERTEX3D(0.1, 0.2, 0.3)));
    g_vCreatures.Append(new CPlayer(creatureModel));
    g_vCreatures.Append(new CMonster(creatureModel));
    LockProbeStream probe;
    // SaveWorldObjects must report SAVE_WRITTEN after writing its records through the probe.
    EXPECT_EQ(SaveWorldObjects(&probe), SAVE_WRITTEN);
    EXPECT_GT(probe.writes, 0);
    EXPECT_EQ(probe.unprobedWrites, 0) << "no thread to take the lock, or none that ran within a minute";
    EXPECT_EQ(probe.blockedWrites, 0);
}
