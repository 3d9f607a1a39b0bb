// The game objects of a level: the player, the monsters, the projectiles (strikes) and the
// pick-up items. Each wraps one engine model of the loaded scene and mirrors its placement and
// animation controllers in plain fields that the game thread reads and writes every tick.
#pragma once

#include "Collision.h"

#include <Fluvia32.h>
#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroSound.h>
#include <Vector.h>

#include <cstddef>
#include <cstdint>

// Object-kind flags; each class level ORs its bit in.
enum : int32_t {
    GOF_STRIKE = 0x1,
    GOF_CREATURE = 0x2,
    GOF_PLAYER = 0x4,
    GOF_MONSTER = 0x8,
    GOF_ITEM = 0x10,
};

// How a creature moves through liquids.
enum : int32_t {
    MOTION_WALKER = 0,
    MOTION_FLYER = 1,
    MOTION_SWIMMER = 2,
};

// A creature's support in the current tick.
enum : int32_t {
    GROUND_AIRBORNE = 0,
    GROUND_STANDING = 1,
    GROUND_SUBMERGED = 2,
};

// Animation roles: indices of m_nAnimSlots.
enum : int32_t {
    ANIM_STAND = 0,
    ANIM_WALK = 1,
    ANIM_ATTACK = 2,
    ANIM_WALK_ATTACK = 3,
    ANIM_SHOOT = 4,
    ANIM_WALK_SHOOT = 5,
    ANIM_DYING = 6,
    ANIM_DEAD = 7,
    ANIM_GIBBED = 8,
    ANIM_START = 9,
    ANIM_STOP = 10,
    ANIM_COUNT = 11,
};

// Movement flags of m_bMove, in the order of the game actions.
enum : int32_t {
    MOVE_FORWARD = 0,
    MOVE_BACKWARD = 1,
    MOVE_STRAFE_LEFT = 2,
    MOVE_STRAFE_RIGHT = 3,
    MOVE_JUMP = 4,
    MOVE_CROUCH = 5,
    MOVE_TURN_LEFT = 6,
    MOVE_TURN_RIGHT = 7,
    MOVE_LOOK_UP = 8,
    MOVE_LOOK_DOWN = 9,
    MOVE_COUNT = 10,
};

constexpr int MAX_OBJECT_CONTROLLERS = 42;
constexpr int MAX_COLLISION_SPHERES = 12;
constexpr int MAX_COLLISION_CYLINDERS = 10;
constexpr int MAX_ATTACK_CYLINDERS = 5;
// The player's weapons, in the order of their slots.
enum : int32_t {
    WEAPON_KNIFE = 0,
    WEAPON_PISTOL = 1,
    WEAPON_SHOTGUN = 2,
    WEAPON_SNIPER = 3,
    WEAPON_MINIGUN = 4,
    WEAPON_ROCKET_LAUNCHER = 5,
    WEAPON_PLASMA_GUN = 6,
    WEAPON_ANNIHILATOR = 7,
};
constexpr int WEAPON_COUNT = 8;
constexpr int PLAYER_SOUND_COUNT = 16;
constexpr int SPLASH_COPIES = 20;

// One strike cylinder of a collision set; it stands on the creature's vertical axis.
struct COLLISION_CYLINDER
{
    double radius;
    double centreY;     // model space x scale, relative to the centre
    double height;
    double worldBottom;
    double worldTop;
};

// The shapes of a living or a dead creature. Saved as raw bytes: the layout is a file format
// (little-endian, 1168 bytes, the same on 32- and 64-bit builds).
struct COLLISION_SET
{
    double halfWidth;       // half the environment box's x size; also the creature's radius
    double depth;           // centre down to the box bottom (reduced while crouched)
    double height;          // centre up to the box top
    double fullDepth;       // depth at construction
    VERTEX3D sphereCentres[MAX_COLLISION_SPHERES];
    double sphereRadii[MAX_COLLISION_SPHERES];
    int32_t sphereCount;
    int32_t padding1;
    VERTEX3D worldSphereCentres[MAX_COLLISION_SPHERES];
    COLLISION_CYLINDER cylinders[MAX_COLLISION_CYLINDERS];
    int32_t cylinderCount;
    int32_t padding2;
    double minX, maxX, minY, maxY, minZ, maxZ;  // world bounds
};
static_assert(sizeof(COLLISION_SET) == 1168, "COLLISION_SET is a file format");
static_assert(offsetof(COLLISION_SET, sphereCount) == 416, "COLLISION_SET is a file format");
static_assert(offsetof(COLLISION_SET, worldSphereCentres) == 424, "COLLISION_SET is a file format");
static_assert(offsetof(COLLISION_SET, cylinderCount) == 1112, "COLLISION_SET is a file format");
static_assert(offsetof(COLLISION_SET, minX) == 1120, "COLLISION_SET is a file format");

// Reach of a creature's blow, model space x scale.
struct ATTACK_CYLINDER
{
    double x, y, z;
    double radius;
    double height;
};

// The splash models a creature kind shows when it enters a liquid: 20 copies of one effect.
struct SPLASH_SET
{
    IModel *models[SPLASH_COPIES];
    IVERTEX3DProperty *centres[SPLASH_COPIES];
    ILinkController *controllers[SPLASH_COPIES];
    double duration;
};

class CStrike;
typedef std_vector<CStrike *> STRIKE_POOL;

// ---- Fields two threads share (the rule is written at the top of GameThread.cpp) ----------------

// Whole-word atomic access to a plain field that another thread writes or reads.
template <class T>
inline T SharedLoad(const T &field)
{
    T value;
    __atomic_load(&field, &value, __ATOMIC_ACQUIRE);
    return value;
}
template <class T>
inline void SharedStore(T &field, T value)
{
    __atomic_store(&field, &value, __ATOMIC_RELEASE);
}
template <class T>
inline T SharedExchange(T &field, T value)
{
    T old;
    __atomic_exchange(&field, &value, &old, __ATOMIC_ACQ_REL);
    return old;
}

// A value that two threads write: every read, write and copy of it is atomic. Same size and
// layout as the value itself.
template <class T>
class SharedValue
{
public:
    SharedValue() = default;
    SharedValue(T value) { SharedStore(m_value, value); }
    SharedValue(const SharedValue &other) { SharedStore(m_value, other.Get()); }
    SharedValue &operator=(const SharedValue &other)
    {
        SharedStore(m_value, other.Get());
        return *this;
    }
    SharedValue &operator=(T value)
    {
        SharedStore(m_value, value);
        return *this;
    }
    operator T() const { return Get(); }
    T Get() const { return SharedLoad(m_value); }

private:
    T m_value;
};

// ---- Game object -------------------------------------------------------------------------------

class CGameObject
{
public:
    // With a model: reads its placement and controllers. Without one (NULL): an object at the
    // origin with no controllers, which the tick leaves alone and which saves, loads and copies
    // like any other (work copies and load buffers receive their state through CopyFrom or Load).
    explicit CGameObject(IModel *model);
    virtual ~CGameObject() = default;
    virtual void AfterMove(int previousController, int newController);
    virtual void CopyFrom(const CGameObject *source, int full) = 0;
    virtual void Save(IStdStream *stream);
    // 0 when the record does not fit the object (another class or kind, a zero marker, a
    // damaged or truncated record); nonzero otherwise.
    virtual int Load(IStdStream *stream);

    double m_dYaw;
    double m_dPitch;
    int32_t m_nFlags;
    int32_t m_nKind;
    double m_dX, m_dY, m_dZ;
    VECTOR3D m_vVelocity;
    double m_dFallSpeed;
    double m_dSpeed;
    int32_t m_nLiquid;
    int32_t m_nDamage;
    IModel *m_pModel;
    IVERTEX3DProperty *m_pCentre;
    IDOUBLEProperty *m_pYaw;
    IDOUBLEProperty *m_pPitch;
    IDWORDProperty *m_pRenderState;
    ILinkController *m_pControllers[MAX_OBJECT_CONTROLLERS];
    double m_dControllerTimeScale[MAX_OBJECT_CONTROLLERS];
    int32_t m_nControllerCount;
    int32_t m_nDefaultController;
    int32_t m_nQueuedController;
    int32_t m_bAnimationEnded;

protected:
    // Reads and checks the record of each class level in turn; the model is touched only by Load
    // once the whole record was accepted.
    virtual int ReadFields(IStdStream *stream);

private:
    // The model's state as the record holds it, applied when the whole record was accepted.
    DWORD m_nLoadedRenderState = 0;
    int32_t m_nLoadedController = -1;
    double m_dLoadedTime = 0;
};

// ---- Creature ----------------------------------------------------------------------------------

class CCreature : public CGameObject
{
public:
    explicit CCreature(IModel *model);
    void Save(IStdStream *stream) override;
    virtual void UpdateCollisionShapes();
    virtual void TakeDamage(int amount, int attackerIndex) = 0;

    // The dead set while dead (by health, or by the ANIM_DEAD animation playing), else the living
    // one; then places the box and shapes at the position.
    void SelectCollisionSet();
    void SetPositionX(double x);
    void SetPositionY(double y);
    void SetPositionZ(double z);

    uint8_t m_bMove[MOVE_COUNT];
    COLLISION_SET *m_pCollisionSet;
    COLLISION_SET m_AliveSet;
    COLLISION_SET m_DeadSet;
    VERTEX3D m_vBoxCorners[8];
    SPLASH_SET *m_pSplashSet;
    ATTACK_CYLINDER m_AttackCylinders[MAX_ATTACK_CYLINDERS];
    struct { double x, z; } m_vAttackWorldXZ[MAX_ATTACK_CYLINDERS];
    struct { double bottom, top; } m_vAttackWorldY[MAX_ATTACK_CYLINDERS];
    double m_dAttackHitTime[MAX_ATTACK_CYLINDERS];
    int32_t m_nAttackCylinderCount;
    VERTEX3D m_vStrikeStart;
    double m_dStepHeight;
    double m_dStepHeightThird;
    int32_t m_bUpright;
    int32_t m_bCrouchLatch;
    double m_dStepTop;
    int32_t m_nRecentAttackers[4];
    int32_t m_nRecentAttackerNext;
    int32_t m_nLiquidMode;
    int32_t m_nGround;
    int32_t m_bCollided;
    const COLLISION_PLANE *m_pStandingOn;
    int32_t m_nJumpTicks;
    int32_t m_nLiquidIndex;
    double m_dLiquidQuadY;
    int32_t m_nStepGrace;
    int32_t m_nAwake;
    int32_t m_nAirTime;
    int32_t m_nSubmergedTime;
    int32_t m_nAnimSlots[ANIM_COUNT];
    int32_t m_bAltAnimSlots;
    int32_t m_nMaxHealth;
    int32_t m_nHealth;
    int32_t m_bFiredOnce;

protected:
    int ReadFields(IStdStream *stream) override;
};

// The creature of that index, NULL for an index outside the level's creatures.
CCreature *CreatureAt(int index);
// The work copy of the creature of that index, NULL outside.
CCreature *WorkCreatureAt(int index);

// ---- Player ------------------------------------------------------------------------------------

class CPlayer : public CCreature
{
public:
    explicit CPlayer(IModel *model);
    // full 1: member by member (the window thread's fields read whole); 0: leaves yaw, pitch,
    // movement flags, the collision-set pointer, the action flags and the sound requests as they
    // are (the window thread writes them) and writes none of them.
    void CopyFrom(const CGameObject *source, int full) override;
    // Asks the window thread's audio step to start or stop a sound: the first empty of the eight
    // slots takes it; nothing happens when all are taken.
    void QueueSoundStart(IKavroEngineSoundBuffer *sound);
    void QueueSoundStop(IKavroEngineSoundBuffer *sound);
    void Save(IStdStream *stream) override;
    void UpdateCollisionShapes() override;
    void TakeDamage(int amount, int attackerIndex) override;

    double m_dBodyCentreY;
    double m_dBodyHeight;
    int32_t m_nPendingPain;
    double m_dDamageFlash;
    int32_t m_nArmour;
    uint8_t m_nOwnedWeapons;
    int32_t m_nReserveAmmo[WEAPON_COUNT];
    int32_t m_nMagazine[WEAPON_COUNT];
    int32_t m_nCurrentWeapon;
    int32_t m_bShellLoaded;
    int32_t m_nShotsHit;
    int32_t m_nShotsMissed;
    int32_t m_nInvisibility;
    int32_t m_nInvulnerability;
    int32_t m_nUltraDamage;
    int32_t m_nFranticMonsters;
    int32_t m_nHazardShield;
    IKavroEngineSoundBuffer *m_pSounds[PLAYER_SOUND_COUNT];
    int32_t m_nPainSoundTimer;
    int32_t m_nSoundTimer2;
    int32_t m_nSwimSoundTimer;
    // Handed over to the window thread: filled here only when empty, emptied there.
    IKavroEngineSoundBuffer *m_pStartSounds[8];
    IKavroEngineSoundBuffer *m_pStopSounds[8];
    IVERTEX3DProperty *m_pLightPosition;
    uint8_t m_bRequests[2];     // Attack, Aiming
    uint8_t m_bPrevWeapon;
    uint8_t m_bNextWeapon;
    uint8_t m_bReload;
    uint8_t m_bSelectWeapon[WEAPON_COUNT];
    uint8_t m_bRequestLast;     // QuickSave

protected:
    int ReadFields(IStdStream *stream) override;
};

// ---- Monster -----------------------------------------------------------------------------------

class CMonster : public CCreature
{
public:
    explicit CMonster(IModel *model);
    // The stuck check and the wander point's end.
    void AfterMove(int previousController, int newController) override;
    void CopyFrom(const CGameObject *source, int full) override;
    void Save(IStdStream *stream) override;
    void TakeDamage(int amount, int attackerIndex) override;
    // A point to walk to, about distance units aside from the line to the target.
    void SetWanderPoint(double distance);

    SharedValue<int32_t> m_nTarget;     // the line-of-sight thread's finds arrive through TakeSightRequests
    int32_t m_nReserved;
    VERTEX3D m_vTargetSeen;
    double m_dWanderX;
    double m_dWanderZ;
    VERTEX3D m_vLastPosition;
    SharedValue<int32_t> m_bProvoked;   // cleared on the line-of-sight thread's request (TakeSightRequests)
    int32_t m_nSurfacing;
    VERTEX3D m_vHome;
    int32_t m_bHomeLost;
    int32_t m_bFreeSwimming;
    uint32_t m_nStuckTicks;
    double m_dStrikeRelease;
    STRIKE_POOL *m_pStrikePool;

protected:
    int ReadFields(IStdStream *stream) override;
};

// ---- Strike ------------------------------------------------------------------------------------

class CStrike : public CGameObject
{
public:
    explicit CStrike(IModel *model);
    void CopyFrom(const CGameObject *source, int full) override;
    void Save(IStdStream *stream) override;

    double m_dRadius;
    double m_dBlastRadius;
    int32_t m_nShooter;
    VERTEX3D m_vStart;
    IVECTOR3DProperty *m_pAxis;

protected:
    int ReadFields(IStdStream *stream) override;
};

// ---- Item --------------------------------------------------------------------------------------

class CItem : public CGameObject
{
public:
    explicit CItem(IModel *model);
    void CopyFrom(const CGameObject *source, int full) override;
    void Save(IStdStream *stream) override;

    uint32_t m_bPicked;
    uint32_t m_bSecret;     // the model's name holds "/secret"; not saved

protected:
    int ReadFields(IStdStream *stream) override;
};
