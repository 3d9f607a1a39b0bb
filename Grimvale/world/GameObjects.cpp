/*
 * Turns level models into game objects (the base object, creatures, the player, monsters, strikes
 * and items) and saves and restores their state. CGameObject caches a model's controllers, centre,
 * angle and render-state properties. CCreature reads its collision shapes from the model's
 * "collisions" children, keeps an alive set and a dead set, and rebuilds the box corners and world
 * shapes whenever the position or the chosen set changes. Save writes one record per class level,
 * base first, and Load reads them in the same order through ReadFields, which checks every value
 * before it assigns any member. CopyFrom copies one object's state into a second object of the
 * same class.
 */
#include "GameObjects.h"

#include "ModelUtil.h"
#include "Records.h"
#include "Simulation.h"
#include "World.h"

#include <Common.h>
#include <Helpers.h>
#include <KavroEngine/KavroPrimitives.h>
#include <KavroEngine/KavroSolids.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The corner signs of a creature's environment box, corners 0 to 7.
constexpr int kCornerSignX[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
// Corners 0 to 3 form the bottom rectangle and 4 to 7 the top one. Both go round in the same
// order: (-,-), (+,-), (+,+), (-,+) in x and z.
constexpr int kCornerSignZ[8] = {-1, -1, 1, 1, -1, -1, 1, 1};

// The index is checked against the creature list of the loaded level, so a saved index stays valid
// only while that same level is loaded.
bool IsCreatureIndex(int index) { return index >= 0 && static_cast<uint32_t>(index) < g_vCreatures.GetCount(); }
// A creature index read from a record: -1 (none) or an index of the loaded level.
bool IsCreatureIndexOrNone(int index) { return index == -1 || IsCreatureIndex(index); }

// Values read from a record: coordinates, speeds, angles and times are finite and of a size
// play can reach; counters lie within what play can set. Anything else marks a damaged record.
constexpr double kRecordValueLimit = 1e6;
// For example, 1e7 and NaN both fail, and -999999.5 passes.
bool Sane(double v) { return std::isfinite(v) && std::fabs(v) <= kRecordValueLimit; }
bool Sane(const VERTEX3D &v) { return Sane(v.x) && Sane(v.y) && Sane(v.z); }
bool Sane(const VECTOR3D &v) { return Sane(v.x) && Sane(v.y) && Sane(v.z); }
bool Within(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }
// Millisecond counters of a creature: a day of play at most either way. (The sound cool-downs
// count down without end and are not checked.)
bool SaneCounter(int32_t v) { return Within(v, -86400000, 86400000); }
constexpr int32_t kHealthLimit = 1000000;         // any creature, dead bodies included
constexpr int32_t kPlayerHealthLimit = 200;       // the mega-health's limit
constexpr int32_t kPlayerArmourLimit = 200;       // the heavy armour
constexpr int32_t kAmmunitionLimit = 1000;        // above every reserve limit and magazine
constexpr int32_t kPowerUpLimit = 45000;          // a power-up's full countdown

VERTEX3D Scaled(const VERTEX3D &v, double s) { return VERTEX3D(v.x * s, v.y * s, v.z * s); }

// Turns (x, z) about the origin by angle (counter-clockwise).
void RotateXZ(double x, double z, double angle, double &outX, double &outZ)
{
    POINT2 centre = {0, 0};
    POINT2 point = {x, z};
    POINT2 out;
    grimvale::RotatePoint2D(centre, point, angle, out);
    outX = out.x;
    outZ = out.y;
}

// The sphere, cylinder and attack shapes of the "collisions" models of a creature.
struct ShapeReader
{
    CCreature &creature;
    double scale;

    COLLISION_SET &SetFor(const char *name)
    {
        // Any shape whose name contains "dead" goes into the dead set. Every other shape goes into
        // the alive set.
        return strstr(name, "dead") ? creature.m_DeadSet : creature.m_AliveSet;
    }

    void Read(IRenderObject *shape, const char *name)
    {
        // The tests run in this order, and only the first substring that matches counts. "strike
        // start sphere" does not contain "strike sphere", so the two never clash.
        if (strstr(name, "environment box")) {
            if (IBox *box = QueryBorrowed<IBox>(shape, IID_IBox))
                EnvironmentBox(box, SetFor(name));
        } else if (strstr(name, "strike sphere")) {
            if (ISphere *sphere = QueryBorrowed<ISphere>(shape, IID_ISphere))
                StrikeSphere(sphere, SetFor(name));
        } else if (strstr(name, "strike cylinder")) {
            if (ICylindricSolid *cylinder = QueryBorrowed<ICylindricSolid>(shape, IID_ICylindricSolid))
                StrikeCylinder(cylinder, SetFor(name));
        } else if (strstr(name, "strike start sphere")) {
            if (ISphere *sphere = QueryBorrowed<ISphere>(shape, IID_ISphere))
                creature.m_vStrikeStart = Scaled(get_vertex3d(Centre(sphere)), scale);
        } else if (strstr(name, "liquid quad")) {
            if (IQuad *quad = QueryBorrowed<IQuad>(shape, IID_IQuad)) {
                IVERTEX3DCTProperty *vertex = nullptr;
                quad->GetVertex(0, &vertex);
                // The y of the quad's first vertex, scaled, is the liquid surface height. If a
                // creature has no liquid quad, m_nLiquidMode keeps the MOTION_FLYER value set by
                // the constructor.
                creature.m_dLiquidQuadY = get_y(vertex) * scale;
                creature.m_nLiquidMode = strstr(name, "fish") ? MOTION_SWIMMER : MOTION_WALKER;
            }
        } else if (strstr(name, "attack cylinder")) {
            if (ICylindricSolid *cylinder = QueryBorrowed<ICylindricSolid>(shape, IID_ICylindricSolid))
                AttackCylinder(cylinder);
        }
    }

    template <class I>
    static IVERTEX3DProperty *Centre(I *object)
    {
        IVERTEX3DProperty *centre = nullptr;
        object->GetCentre(&centre);
        return centre;
    }
    template <class I>
    static double Radius(I *object, DWORD which)
    {
        IDOUBLEProperty *radius = nullptr;
        object->GetRadius(which, &radius);
        // Returns 0 when the object gives no radius property, so a shape without one counts as
        // having zero radius.
        return radius ? get_double(radius) : 0;
    }
    static double Height(ICylindricSolid *cylinder)
    {
        IDOUBLEProperty *height = nullptr;
        cylinder->GetHeight(&height);
        return height ? get_double(height) : 0;
    }

    void EnvironmentBox(IBox *box, COLLISION_SET &set)
    {
        IVECTOR3DProperty *dimensions = nullptr;
        box->GetDimensions(&dimensions);
        VECTOR3D d = get_vector3d(dimensions);
        VERTEX3D c = get_vertex3d(Centre(box));
        // The box centre's y is an offset from the creature's origin. The box's bottom lies d.y/2
        // - c.y below the origin and its top c.y + d.y/2 above it. For example, d.y = 2 and c.y =
        // 0.5 at scale 1 give depth 0.5 and height 1.5.
        set.halfWidth = d.x * 0.5 * scale;
        set.depth = (d.y * 0.5 - c.y) * scale;
        set.height = (c.y + d.y * 0.5) * scale;
        set.fullDepth = set.depth;
        // Only the alive box sets the step height, which is a sixth of the box's full height. In
        // the example above, 2 / 6 gives about 0.333, and a third of that is about 0.111.
        if (&set == &creature.m_AliveSet) {
            creature.m_bUpright = 0;
            creature.m_dStepHeight = (set.height + set.depth) / 6;
            creature.m_dStepHeightThird = creature.m_dStepHeight / 3;
        }
    }

    void StrikeSphere(ISphere *sphere, COLLISION_SET &set)
    {
        // Shapes beyond the fixed capacity are reported and dropped, and the ones already read
        // stay.
        if (set.sphereCount >= MAX_COLLISION_SPHERES) {
            ShowMessage("CCreature::CCreature() : too many strike spheres found: %i", set.sphereCount + 1);
            return;
        }
        set.sphereCentres[set.sphereCount] = Scaled(get_vertex3d(Centre(sphere)), scale);
        set.sphereRadii[set.sphereCount] = Radius(sphere, 0) * scale;
        ++set.sphereCount;
    }

    void StrikeCylinder(ICylindricSolid *cylinder, COLLISION_SET &set)
    {
        if (set.cylinderCount >= MAX_COLLISION_CYLINDERS) {
            ShowMessage("CCreature::CCreature() : too many strike cylinders found: %i", set.cylinderCount + 1);
            return;
        }
        // The cylinder keeps no x or z offset. UpdateCollisionShapes centres it on the creature's
        // position and places only its y.
        COLLISION_CYLINDER &c = set.cylinders[set.cylinderCount++];
        c.radius = Radius(cylinder, 0) * scale;
        c.centreY = get_y(Centre(cylinder)) * scale;
        c.height = Height(cylinder) * scale;
    }

    void AttackCylinder(ICylindricSolid *cylinder)
    {
        int &count = creature.m_nAttackCylinderCount;
        if (count >= MAX_ATTACK_CYLINDERS) {
            ShowMessage("CCreature::CCreature() : too many attack cylinders found");
            return;
        }
        VERTEX3D c = Scaled(get_vertex3d(Centre(cylinder)), scale);
        ATTACK_CYLINDER &a = creature.m_AttackCylinders[count];
        a.x = c.x;
        a.y = c.y;
        a.z = c.z;
        a.radius = Radius(cylinder, 0) * scale;
        a.height = Height(cylinder) * scale;
        // The cylinder's second radius is kept unscaled as the hit time of this attack. It uses
        // the same index as the cylinder.
        creature.m_dAttackHitTime[count] = Radius(cylinder, 1);
        ++count;
    }
};

// Calls f(child model) for every child model named (lower-cased) "collisions".
template <class F>
void ForEachCollisionsModel(IModel *model, F f)
{
    ForEachChildModel(model, [&f](IModel *child) {
        // The name is lower-cased in place before the exact comparison, so "Collisions" also
        // matches.
        char name[1024] = "";
        child->GetName(name, sizeof(name), FALSE);
        StringToLower(name, sizeof(name));
        if (strcmp(name, "collisions") == 0)
            f(child);
    });
}

} // namespace

// ---- CGameObject ---------------------------------------------------------------------------------

CGameObject::CGameObject(IModel *model)
{
    m_nFlags = 0;
    m_nKind = 0;
    m_pModel = model;
    m_pCentre = nullptr;
    m_pYaw = m_pPitch = nullptr;
    m_pRenderState = nullptr;
    // Controller 0 is the default only when there is a model. Without a model it stays at -1 and
    // every model call below is skipped.
    m_nDefaultController = model ? 0 : -1;
    m_nQueuedController = -1;
    m_bAnimationEnded = 0;
    m_dX = m_dY = m_dZ = 0;
    m_dYaw = m_dPitch = 0;
    m_nLiquid = 0;
    m_nDamage = 0;
    m_vVelocity = VECTOR3D(0, 0, 0);
    m_dFallSpeed = 0;
    m_dSpeed = 0;
    m_nControllerCount = 0;
    for (int i = 0; i < MAX_OBJECT_CONTROLLERS; ++i) {
        m_pControllers[i] = nullptr;
        m_dControllerTimeScale[i] = 1.0;
    }
    if (!model)
        return;
    int count = 0;
    model->GetControllerCount(&count);
    // Extra controllers are reported and ignored. Only the first MAX_OBJECT_CONTROLLERS are kept.
    if (count > MAX_OBJECT_CONTROLLERS) {
        ShowMessage("CGameObject::CGameObject() : to many controllers");
        count = MAX_OBJECT_CONTROLLERS;
    }
    m_nControllerCount = count;
    for (int i = 0; i < count; ++i) {
        ILinkController *controller = nullptr;
        if (SUCCEEDED(model->GetController(i, &controller)) && controller)
            controller->Release();  // borrowed from the model
        m_pControllers[i] = controller;
    }
    model->SetTimeSync(0);
    model->GetCentre(&m_pCentre);
    model->GetAngles(0, &m_pYaw);
    model->GetAngles(1, &m_pPitch);
    model->GetRenderState(&m_pRenderState);
    model->SetActiveController(0);
    VERTEX3D centre = get_vertex3d(m_pCentre);
    m_dX = centre.x;
    m_dY = centre.y;
    m_dZ = centre.z;
    // The model's yaw in degrees is turned into radians and half a turn is added. For example, 90
    // degrees becomes pi/2 + pi = 3pi/2. Pitch gets no offset.
    m_dYaw = get_double(m_pYaw) * kPi / 180 + kPi;
    m_dPitch = get_double(m_pPitch) * kPi / 180;
}

void CGameObject::AfterMove(int, int) {}

void CGameObject::Save(IStdStream *stream)
{
    // The time of the running controller is saved so that Load can resume the animation at the
    // same point. The time stays 0 when no controller is active.
    const int active = ActiveController(this);
    double time = 0;
    ILinkController *controller = nullptr;
    if (active >= 0 && SUCCEEDED(m_pModel->GetController(active, &controller)) && controller) {
        controller->GetTime(&time);
        controller->Release();
    }
    RecordWriter w;
    // This nonzero marker comes first in the record, and ReadFields rejects a record whose marker
    // is 0. The field order below must match ReadFields exactly.
    w.Put<uint32_t>(1);
    w.Put(m_nFlags);
    w.Put(m_nKind);
    w.Put(m_dYaw);
    w.Put(m_dPitch);
    w.Put(m_dX);
    w.Put(m_dY);
    w.Put(m_dZ);
    w.Put(m_vVelocity);
    w.Put(m_dFallSpeed);
    w.Put(m_nLiquid);
    // An object without a render-state property saves 0 in its place.
    w.Put<uint32_t>(m_pRenderState ? get_dword(m_pRenderState) : 0);
    w.Put(m_nDefaultController);
    w.Put(m_nQueuedController);
    w.Put(m_bAnimationEnded);
    w.Put<int32_t>(active);
    w.Put(time);
    w.WriteTo(stream);
}

int CGameObject::ReadFields(IStdStream *stream)
{
    RecordReader r(stream, SAVE_RECORD_OBJECT);
    uint32_t marker = r.Get<uint32_t>();
    int32_t flags = r.Get<int32_t>();
    int32_t kind = r.Get<int32_t>();
    // The saved flags and kind must equal this object's own, so a record can only restore an
    // object of the same class and kind.
    if (!r.Ok() || marker == 0 || flags != m_nFlags || kind != m_nKind)
        return 0;
    double yaw = r.Get<double>(), pitch = r.Get<double>();
    double x = r.Get<double>(), y = r.Get<double>(), z = r.Get<double>();
    VECTOR3D velocity = r.Get<VECTOR3D>();
    double fallSpeed = r.Get<double>();
    int32_t liquid = r.Get<int32_t>();
    uint32_t renderState = r.Get<uint32_t>();
    int32_t defaultController = r.Get<int32_t>();
    int32_t queuedController = r.Get<int32_t>();
    int32_t animationEnded = r.Get<int32_t>();
    int32_t active = r.Get<int32_t>();
    double time = r.Get<double>();
    // Controller indices must name controllers of the loaded model.
    auto controllerOrNone = [this](int32_t index) { return index >= -1 && index < m_nControllerCount; };
    // Each controller index may be -1 or a controller of this model. The liquid value must lie
    // from 0 to 4. Nothing has been assigned yet, so a rejected record leaves the object as it
    // was.
    if (!r.Ok() || !controllerOrNone(defaultController) || !controllerOrNone(queuedController) ||
        !controllerOrNone(active) || liquid < 0 || liquid > LIQUID_LAVA + 1 || !Sane(yaw) || !Sane(pitch) ||
        !Sane(x) || !Sane(y) || !Sane(z) || !Sane(velocity) || !std::isfinite(fallSpeed) || !Sane(time))
        return 0;
    m_dYaw = yaw;
    m_dPitch = pitch;
    m_dX = x;
    m_dY = y;
    m_dZ = z;
    m_vVelocity = velocity;
    m_dFallSpeed = fallSpeed;
    m_nLiquid = liquid;
    m_nDefaultController = defaultController;
    m_nQueuedController = queuedController;
    m_bAnimationEnded = animationEnded;
    // The render state, the active controller and its time are only stored here. Load applies them
    // to the model afterwards.
    m_nLoadedRenderState = renderState;
    m_nLoadedController = active;
    m_dLoadedTime = time;
    return 1;
}

int CGameObject::Load(IStdStream *stream)
{
    // ReadFields of a derived class first reads its base class's record, so the records are read
    // in the same order Save wrote them.
    if (!stream || !ReadFields(stream))
        return 0;
    // The render state is restored even when the object has no model. The controller part below
    // needs a model.
    if (m_pRenderState)
        set_dword(m_pRenderState, m_nLoadedRenderState);
    if (!m_pModel)
        return 1;
    // A saved controller of -1 is passed on as it is, and then no time is set.
    m_pModel->SetActiveController(m_nLoadedController);
    ILinkController *controller = nullptr;
    if (m_nLoadedController >= 0 && SUCCEEDED(m_pModel->GetController(m_nLoadedController, &controller)) &&
        controller) {
        controller->SetTime(m_dLoadedTime);
        controller->Release();
    }
    return 1;
}

// ---- CCreature -----------------------------------------------------------------------------------

CCreature::CCreature(IModel *model) : CGameObject(model)
{
    // The constructor of CGameObject has already run, so m_dX, m_dY, m_dZ and the yaw come from
    // the model's centre and angles.
    m_nFlags |= GOF_CREATURE;
    m_pSplashSet = nullptr;
    memset(m_bMove, 0, sizeof(m_bMove));
    memset(&m_AliveSet, 0, sizeof(m_AliveSet));
    memset(&m_DeadSet, 0, sizeof(m_DeadSet));
    m_pCollisionSet = &m_AliveSet;
    m_nAttackCylinderCount = 0;
    // The constructor sets MOTION_FLYER before the shapes are read, so a liquid quad can override
    // it.
    m_nLiquidMode = MOTION_FLYER;
    memset(m_AttackCylinders, 0, sizeof(m_AttackCylinders));
    memset(m_vAttackWorldXZ, 0, sizeof(m_vAttackWorldXZ));
    memset(m_vAttackWorldY, 0, sizeof(m_vAttackWorldY));
    memset(m_dAttackHitTime, 0, sizeof(m_dAttackHitTime));
    m_vStrikeStart = VERTEX3D(0, 0, 0);
    m_dStepHeight = 0;
    m_dStepHeightThird = 0;
    m_bUpright = 0;
    m_bCrouchLatch = 0;
    m_bCollided = 0;
    m_dLiquidQuadY = 0;
    m_bAltAnimSlots = 0;

    if (model) {
        IVECTOR3DProperty *scales = nullptr;
        model->GetScales(&scales);
        // The model's x scale is the only scale used, for every axis of every shape.
        ShapeReader reader{*this, get_x(scales)};
        ForEachCollisionsModel(model, [&reader](IModel *collisions) {
            ForEachChild(collisions, [&reader](IRenderObject *shape, TYPECODE) {
                char name[1024] = "";
                shape->GetName(name, sizeof(name), FALSE);
                StringToLower(name, sizeof(name));
                reader.Read(shape, name);
            });
        });
    }

    m_dStepTop = 1.0;
    memset(m_nRecentAttackers, 0, sizeof(m_nRecentAttackers));
    m_nRecentAttackerNext = 0;
    m_nGround = GROUND_AIRBORNE;
    m_nJumpTicks = 0;
    m_nLiquidIndex = 0;
    m_nStepGrace = 0;
    m_nAwake = 0;
    m_nAirTime = 0;
    m_nSubmergedTime = 0;
    m_bFiredOnce = 0;
    m_pStandingOn = nullptr;
    for (int &slot : m_nAnimSlots)
        slot = -1;
    // With health 1 and every animation slot at -1, SelectCollisionSet below picks the alive set.
    m_nMaxHealth = m_nHealth = 1;
    SelectCollisionSet();
    SetPositionX(m_dX);
    SetPositionY(m_dY);
    SetPositionZ(m_dZ);
}

void CCreature::SelectCollisionSet()
{
    bool dead;
    // Flyers and creatures without a dead animation count as dead by health alone. The others
    // count as dead while their active controller is the dead animation.
    if (m_nLiquidMode == MOTION_FLYER || m_nAnimSlots[ANIM_DEAD] < 0) {
        dead = m_nHealth <= 0;
    } else {
        dead = ActiveController(this) == m_nAnimSlots[ANIM_DEAD];    // -1 without a model
    }
    m_pCollisionSet = dead ? &m_DeadSet : &m_AliveSet;
    // The two sets can differ in width, depth and height, so the box corners are rebuilt around
    // the unchanged position.
    SetPositionX(m_dX);
    SetPositionY(m_dY);
    SetPositionZ(m_dZ);
    UpdateCollisionShapes();
}

void CCreature::SetPositionX(double x)
{
    m_dX = x;
    // For example, x = 10 and halfWidth 0.5 put corners 0, 3, 4 and 7 at 9.5 and the rest at 10.5.
    for (int i = 0; i < 8; ++i)
        m_vBoxCorners[i].x = x + kCornerSignX[i] * m_pCollisionSet->halfWidth;
}

void CCreature::SetPositionY(double y)
{
    m_dY = y;
    // The bottom corners 0 to 3 sit depth below y, and the top corners 4 to 7 sit height above it.
    for (int i = 0; i < 8; ++i)
        m_vBoxCorners[i].y = i < 4 ? y - m_pCollisionSet->depth : y + m_pCollisionSet->height;
}

void CCreature::SetPositionZ(double z)
{
    m_dZ = z;
    for (int i = 0; i < 8; ++i)
        m_vBoxCorners[i].z = z + kCornerSignZ[i] * m_pCollisionSet->halfWidth;
}

void CCreature::UpdateCollisionShapes()
{
    COLLISION_SET &s = *m_pCollisionSet;
    s.minX = s.minY = s.minZ = 1;
    s.maxX = s.maxY = s.maxZ = -1;
    auto grow = [&s](double minX, double maxX, double minY, double maxY, double minZ, double maxZ) {
        s.minX = minX < s.minX ? minX : s.minX;
        s.maxX = maxX > s.maxX ? maxX : s.maxX;
        s.minY = minY < s.minY ? minY : s.minY;
        s.maxY = maxY > s.maxY ? maxY : s.maxY;
        s.minZ = minZ < s.minZ ? minZ : s.minZ;
        s.maxZ = maxZ > s.maxZ ? maxZ : s.maxZ;
    };
    // yaw already includes the half turn added by the constructor, so yaw = pi gives a turn of 0
    // and leaves the model offsets unrotated.
    double turn = kPi - m_dYaw;
    // The saved counts are clamped to the array capacity before they are used as loop limits.
    int spheres = s.sphereCount < MAX_COLLISION_SPHERES ? s.sphereCount : MAX_COLLISION_SPHERES;
    for (int i = 0; i < spheres; ++i) {
        double x, z;
        RotateXZ(s.sphereCentres[i].x, s.sphereCentres[i].z, turn, x, z);
        VERTEX3D &w = s.worldSphereCentres[i];
        w = VERTEX3D(m_dX + x, m_dY + s.sphereCentres[i].y, m_dZ + z);
        double r = s.sphereRadii[i];
        grow(w.x - r, w.x + r, w.y - r, w.y + r, w.z - r, w.z + r);
    }
    int cylinders = s.cylinderCount < MAX_COLLISION_CYLINDERS ? s.cylinderCount : MAX_COLLISION_CYLINDERS;
    for (int i = 0; i < cylinders; ++i) {
        COLLISION_CYLINDER &c = s.cylinders[i];
        // Strike cylinders stay vertical and centred on the creature. Only their y extent moves
        // with the offset, so they need no rotation.
        c.worldBottom = m_dY + c.centreY - c.height / 2;
        c.worldTop = m_dY + c.centreY + c.height / 2;
        grow(m_dX - c.radius, m_dX + c.radius, c.worldBottom, c.worldTop, m_dZ - c.radius, m_dZ + c.radius);
    }
    // Attack cylinders turn with the creature like the spheres do, but they do not widen the set's
    // bounds.
    for (int i = 0; i < m_nAttackCylinderCount && i < MAX_ATTACK_CYLINDERS; ++i) {
        const ATTACK_CYLINDER &a = m_AttackCylinders[i];
        double x, z;
        RotateXZ(a.x, a.z, turn, x, z);
        m_vAttackWorldXZ[i].x = m_dX + x;
        m_vAttackWorldXZ[i].z = m_dZ + z;
        m_vAttackWorldY[i].bottom = m_dY + a.y - a.height / 2;
        m_vAttackWorldY[i].top = m_dY + a.y + a.height / 2;
    }
}

void CCreature::Save(IStdStream *stream)
{
    // The base record comes first, and the creature record follows it in the order
    // CCreature::ReadFields reads it.
    CGameObject::Save(stream);
    RecordWriter w;
    w.PutBytes(m_bMove, sizeof(m_bMove));
    w.Put(m_AliveSet);
    w.Put(m_DeadSet);
    w.Put(m_bUpright);
    w.Put(m_bCrouchLatch);
    w.Put(m_dStepTop);
    w.PutBytes(m_nRecentAttackers, sizeof(m_nRecentAttackers));
    w.Put(m_nRecentAttackerNext);
    w.Put(m_nLiquidMode);
    w.Put(m_nGround);
    w.Put(m_bCollided);
    w.Put(m_nJumpTicks);
    w.Put(m_nLiquidIndex);
    w.Put(m_nStepGrace);
    w.Put(m_nAwake);
    w.Put(m_nAirTime);
    w.Put(m_nSubmergedTime);
    w.Put(m_nHealth);
    w.Put(m_bFiredOnce);
    w.WriteTo(stream);
}

namespace {
bool CollisionSetFits(const COLLISION_SET &s)
{
    // The counts must fit the arrays, because they later bound loops over those arrays.
    if (s.sphereCount < 0 || s.sphereCount > MAX_COLLISION_SPHERES || s.cylinderCount < 0 ||
        s.cylinderCount > MAX_COLLISION_CYLINDERS)
        return false;
    bool sane = Sane(s.halfWidth) && Sane(s.depth) && Sane(s.height) && Sane(s.fullDepth) && Sane(s.minX) &&
                Sane(s.maxX) && Sane(s.minY) && Sane(s.maxY) && Sane(s.minZ) && Sane(s.maxZ);
    // Every slot up to the capacity is checked, whether the saved count uses it or not.
    for (int i = 0; sane && i < MAX_COLLISION_SPHERES; ++i)
        sane = Sane(s.sphereCentres[i]) && Sane(s.sphereRadii[i]) && Sane(s.worldSphereCentres[i]);
    for (int i = 0; sane && i < MAX_COLLISION_CYLINDERS; ++i) {
        const COLLISION_CYLINDER &c = s.cylinders[i];
        sane = Sane(c.radius) && Sane(c.centreY) && Sane(c.height) && Sane(c.worldBottom) && Sane(c.worldTop);
    }
    return sane;
}
} // namespace

int CCreature::ReadFields(IStdStream *stream)
{
    if (!CGameObject::ReadFields(stream))
        return 0;
    RecordReader r(stream, SAVE_RECORD_CREATURE);
    uint8_t move[MOVE_COUNT];
    r.GetBytes(move, sizeof(move));
    COLLISION_SET alive = r.Get<COLLISION_SET>();
    COLLISION_SET dead = r.Get<COLLISION_SET>();
    int32_t upright = r.Get<int32_t>(), crouchLatch = r.Get<int32_t>();
    double stepTop = r.Get<double>();
    int32_t attackers[4];
    r.GetBytes(attackers, sizeof(attackers));
    int32_t attackerNext = r.Get<int32_t>();
    int32_t liquidMode = r.Get<int32_t>();
    int32_t ground = r.Get<int32_t>();
    int32_t collided = r.Get<int32_t>();
    int32_t jumpTicks = r.Get<int32_t>();
    int32_t liquidIndex = r.Get<int32_t>();
    int32_t timers[4];
    r.GetBytes(timers, sizeof(timers));
    int32_t health = r.Get<int32_t>();
    int32_t firedOnce = r.Get<int32_t>();
    // Each range is checked before any member is assigned. attackerNext indexes the four
    // recent-attacker slots, so it must lie from 0 to 3.
    if (!r.Ok() || !CollisionSetFits(alive) || !CollisionSetFits(dead) || attackerNext < 0 || attackerNext > 3 ||
        liquidMode < MOTION_WALKER || liquidMode > MOTION_SWIMMER || ground < GROUND_AIRBORNE ||
        ground > GROUND_SUBMERGED || liquidIndex < 0 || liquidIndex > LIQUID_LAVA + 1 || !Sane(stepTop) ||
        !Within(jumpTicks, -1000, 1000000) || !Within(health, -kHealthLimit, kHealthLimit))
        return 0;
    for (int32_t timer : timers)
        if (!SaneCounter(timer))
            return 0;
    // A recent-attacker slot may hold 0 (empty), -1 or a creature index of the loaded level.
    for (int32_t a : attackers)
        if (a != 0 && !IsCreatureIndexOrNone(a))
            return 0;
    memcpy(m_bMove, move, sizeof(m_bMove));
    m_AliveSet = alive;
    m_DeadSet = dead;
    m_bUpright = upright;
    m_bCrouchLatch = crouchLatch;
    m_dStepTop = stepTop;
    memcpy(m_nRecentAttackers, attackers, sizeof(attackers));
    m_nRecentAttackerNext = attackerNext;
    m_nLiquidMode = liquidMode;
    m_nGround = ground;
    m_bCollided = collided;
    m_nJumpTicks = jumpTicks;
    m_nLiquidIndex = liquidIndex;
    m_nStepGrace = timers[0];
    m_nAwake = timers[1];
    m_nAirTime = timers[2];
    m_nSubmergedTime = timers[3];
    m_nHealth = health;
    m_bFiredOnce = firedOnce;
    // The pointer to the surface stood on is not saved. It starts out empty and gets set again by
    // later movement.
    m_pStandingOn = nullptr;
    return 1;
}

// Returns null for any index outside the loaded creature list, negative ones included.
CCreature *CreatureAt(int index) { return IsCreatureIndex(index) ? g_vCreatures[index] : nullptr; }

CCreature *WorkCreatureAt(int index)
{
    return index >= 0 && static_cast<uint32_t>(index) < g_vWorkCreatures.GetCount() ? g_vWorkCreatures[index]
                                                                                     : nullptr;
}

// ---- CPlayer -------------------------------------------------------------------------------------

CPlayer::CPlayer(IModel *model) : CCreature(model)
{
    m_nFlags |= GOF_PLAYER;
    m_nMaxHealth = m_nHealth = 100;
    // This is five units per second, turned into distance per tick. For example, a 10 ms tick
    // gives g_dUnit * 0.05 per tick.
    m_dSpeed = g_dUnit * 5 / 1000 * g_nTickLength;
    // These are still the values read from the model. The shape update inside the CCreature
    // constructor runs as CCreature's, not as CPlayer's override, so cylinder 0 has not been
    // resized yet.
    m_dBodyCentreY = m_AliveSet.cylinders[0].centreY;
    m_dBodyHeight = m_AliveSet.cylinders[0].height;
    m_nPendingPain = 0;
    m_dDamageFlash = 0;
    m_nArmour = 0;
    m_nOwnedWeapons = 1;
    for (int w = 0; w < WEAPON_COUNT; ++w)
        m_nReserveAmmo[w] = m_nMagazine[w] = w == 0 ? -1 : 0;
    m_nCurrentWeapon = 0;
    m_bShellLoaded = 0;
    m_nShotsHit = m_nShotsMissed = 0;
    m_nInvisibility = m_nInvulnerability = m_nUltraDamage = m_nFranticMonsters = m_nHazardShield = 0;
    memset(m_pSounds, 0, sizeof(m_pSounds));
    m_nPainSoundTimer = m_nSoundTimer2 = m_nSwimSoundTimer = 0;
    memset(m_pStartSounds, 0, sizeof(m_pStartSounds));
    memset(m_pStopSounds, 0, sizeof(m_pStopSounds));
    memset(m_bRequests, 0, sizeof(m_bRequests));
    m_bPrevWeapon = m_bNextWeapon = m_bReload = 0;
    memset(m_bSelectWeapon, 0, sizeof(m_bSelectWeapon));
    m_bRequestLast = 0;
    m_pLightPosition = nullptr;
    if (!model)
        return;
    // Only the first "collisions" child has its render state set to 0. Any later ones are left
    // alone.
    bool hidden = false;
    ForEachCollisionsModel(model, [&hidden](IModel *collisions) {
        if (hidden)
            return;
        IDWORDProperty *renderState = nullptr;
        collisions->GetRenderState(&renderState);
        set_dword(renderState, 0);
        hidden = true;
    });
    model->GetLightPosition(&m_pLightPosition);
}

namespace {

// Copies the members from first through last (inclusive, declared in this order) as raw bytes.
template <class T, class A, class OwnerA, class B, class OwnerB>
void CopyMembers(T *to, const T *from, A OwnerA::*first, B OwnerB::*last)
{
    // This relies on first to last being laid out in that order inside T. The same byte offset is
    // used in both objects, and everything in between, padding included, is copied.
    const char *begin = reinterpret_cast<const char *>(&(from->*first));
    const char *end = reinterpret_cast<const char *>(&(from->*last)) + sizeof(B);
    const size_t offset = begin - reinterpret_cast<const char *>(from);
    memcpy(reinterpret_cast<char *>(to) + offset, begin, end - begin);
}

// Every element of a shared array, read whole.
template <class T, size_t N>
void LoadArray(T (&to)[N], const T (&from)[N])
{
    // Each element is read on its own with SharedLoad, so no element is torn, but the array as a
    // whole is not read as one snapshot.
    for (size_t i = 0; i < N; ++i)
        to[i] = SharedLoad(from[i]);
}

} // namespace

void CPlayer::CopyFrom(const CGameObject *source, int full)
{
    // A source of another class, or the object itself, leaves this object unchanged.
    const CPlayer *s = dynamic_cast<const CPlayer *>(source);
    if (!s || s == this)
        return;
    // The game thread's members; the window thread's (yaw, pitch, movement and action flags,
    // sound requests) are never written by a partial copy.
    CopyMembers<CPlayer>(this, s, &CPlayer::m_nFlags, &CPlayer::m_bAnimationEnded);
    CopyMembers<CPlayer>(this, s, &CPlayer::m_AliveSet, &CPlayer::m_nSwimSoundTimer);
    m_pLightPosition = s->m_pLightPosition;
    if (full) {
        m_dYaw = SharedLoad(s->m_dYaw);
        m_dPitch = SharedLoad(s->m_dPitch);
        LoadArray(m_bMove, s->m_bMove);
        LoadArray(m_bRequests, s->m_bRequests);
        m_bPrevWeapon = SharedLoad(s->m_bPrevWeapon);
        m_bNextWeapon = SharedLoad(s->m_bNextWeapon);
        m_bReload = SharedLoad(s->m_bReload);
        LoadArray(m_bSelectWeapon, s->m_bSelectWeapon);
        m_bRequestLast = SharedLoad(s->m_bRequestLast);
        LoadArray(m_pStartSounds, s->m_pStartSounds);
        LoadArray(m_pStopSounds, s->m_pStopSounds);
    }
    // The copy brings over the source's health, animation and set data, so the collision set is
    // chosen again. m_pCollisionSet is pointed at this object's own sets, and the corners and
    // shapes are rebuilt.
    SelectCollisionSet();
}

namespace {
void QueueSound(IKavroEngineSoundBuffer *(&slots)[8], IKavroEngineSoundBuffer *sound)
{
    if (!sound)
        return;
    for (IKavroEngineSoundBuffer *&slot : slots) {
        IKavroEngineSoundBuffer *empty = nullptr;
        // The sound goes into the first slot that is null, claimed atomically so concurrent
        // callers never take the same slot. When all eight slots are taken, the sound is dropped.
        if (__atomic_compare_exchange_n(&slot, &empty, sound, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}
} // namespace

void CPlayer::QueueSoundStart(IKavroEngineSoundBuffer *sound) { QueueSound(m_pStartSounds, sound); }
void CPlayer::QueueSoundStop(IKavroEngineSoundBuffer *sound) { QueueSound(m_pStopSounds, sound); }

void CPlayer::UpdateCollisionShapes()
{
    if (m_pCollisionSet == &m_AliveSet) {
        COLLISION_SET &s = m_AliveSet;
        // Cylinder 0 fills the rest of the alive box's full height below cylinder 1. Its top sits
        // at -h1/2. For example, height 1.5, depth 0.5 and h1 0.6 give h0 = 1.4 and centreY =
        // -1.0.
        double second = s.cylinders[1].height;
        s.cylinders[0].height = s.height + s.depth - second;
        s.cylinders[0].centreY = -second / 2 - s.cylinders[0].height / 2;
    }
    CCreature::UpdateCollisionShapes();
}

void CPlayer::TakeDamage(int amount, int attackerIndex)
{
    // Zero or negative damage and any active invulnerability leave the player untouched.
    if (amount <= 0 || m_nInvulnerability >= 1)
        return;
    // Only damage from a creature is scaled by the difficulty and shifted by the difference of two
    // RandomFraction draws times the amount.
    if (attackerIndex >= 0) {
        amount *= g_nDifficulty;
        double r1 = RandomFraction();
        double r2 = RandomFraction();
        amount += static_cast<int>((r1 - r2) * amount);
    }
    // Armour takes two thirds of the hit, at most all the armour left and at least 1. For example,
    // 30 damage with 50 armour takes 20 armour and 10 health. With 5 armour it takes 5 armour and
    // 25 health.
    if (m_nArmour != 0) {
        double absorbed = 2.0 * amount / 3;
        if (absorbed > m_nArmour)
            absorbed = m_nArmour;
        if (absorbed < 1)
            absorbed = 1;
        int taken = static_cast<int>(absorbed);
        m_nArmour -= taken;
        amount -= taken;
    }
    m_nHealth -= amount;
    // The flash grows only while it is below 400. One large hit can still carry it past 400.
    if (m_dDamageFlash < 400)
        m_dDamageFlash += amount;
    m_nPendingPain = amount;
}

void CPlayer::Save(IStdStream *stream)
{
    CCreature::Save(stream);
    RecordWriter w;
    w.Put(m_nPendingPain);
    w.Put(m_dDamageFlash);
    w.Put(m_nArmour);
    w.Put(m_nOwnedWeapons);
    w.PutBytes(m_nReserveAmmo, sizeof(m_nReserveAmmo));
    w.PutBytes(m_nMagazine, sizeof(m_nMagazine));
    w.Put(m_nCurrentWeapon);
    w.Put(m_bShellLoaded);
    w.Put(m_nShotsHit);
    w.Put(m_nShotsMissed);
    w.Put(m_nInvisibility);
    w.Put(m_nInvulnerability);
    w.Put(m_nUltraDamage);
    w.Put(m_nFranticMonsters);
    w.Put(m_nHazardShield);
    w.Put(m_nPainSoundTimer);
    w.Put(m_nSoundTimer2);
    w.Put(m_nSwimSoundTimer);
    w.WriteTo(stream);
}

int CPlayer::ReadFields(IStdStream *stream)
{
    if (!CCreature::ReadFields(stream))
        return 0;
    RecordReader r(stream, SAVE_RECORD_PLAYER);
    int32_t pendingPain = r.Get<int32_t>();
    double damageFlash = r.Get<double>();
    int32_t armour = r.Get<int32_t>();
    uint8_t owned = r.Get<uint8_t>();
    int32_t reserve[WEAPON_COUNT], magazine[WEAPON_COUNT];
    r.GetBytes(reserve, sizeof(reserve));
    r.GetBytes(magazine, sizeof(magazine));
    int32_t weapon = r.Get<int32_t>();
    int32_t rest[11];   // shell latch, shots hit and missed, five power-ups, three sound timers
    r.GetBytes(rest, sizeof(rest));
    // The player of a save is alive (a dead player is never saved) and holds what items can give.
    if (!r.Ok() || weapon < 0 || weapon >= WEAPON_COUNT || !Within(m_nHealth, 1, kPlayerHealthLimit) ||
        !Within(armour, 0, kPlayerArmourLimit) || !Sane(damageFlash) || !Within(pendingPain, -kHealthLimit, kHealthLimit))
        return 0;
    // Each weapon's reserve and magazine must lie from -1 to kAmmunitionLimit, and -1 is the value
    // weapon 0 starts with.
    for (int w = 0; w < WEAPON_COUNT; ++w)
        if (!Within(reserve[w], -1, kAmmunitionLimit) || !Within(magazine[w], -1, kAmmunitionLimit))
            return 0;
    // Indices into rest follow the write order in Save: 0 is the shell latch, 1 and 2 the shot
    // counts, 3 to 7 the power-ups and 8 to 10 the sound timers.
    if (!Within(rest[1], 0, INT32_MAX) || !Within(rest[2], 0, INT32_MAX))   // shots hit and missed
        return 0;
    // Each power-up countdown may run up to 1000 below zero, up to its full length.
    for (int i = 3; i < 8; ++i)   // the power-up countdowns
        if (!Within(rest[i], -1000, kPowerUpLimit))
            return 0;
    m_nPendingPain = pendingPain;
    m_dDamageFlash = damageFlash;
    m_nArmour = armour;
    m_nOwnedWeapons = owned;
    memcpy(m_nReserveAmmo, reserve, sizeof(reserve));
    memcpy(m_nMagazine, magazine, sizeof(magazine));
    m_nCurrentWeapon = weapon;
    m_bShellLoaded = rest[0];
    m_nShotsHit = rest[1];
    m_nShotsMissed = rest[2];
    m_nInvisibility = rest[3];
    m_nInvulnerability = rest[4];
    m_nUltraDamage = rest[5];
    m_nFranticMonsters = rest[6];
    m_nHazardShield = rest[7];
    m_nPainSoundTimer = rest[8];
    m_nSoundTimer2 = rest[9];
    m_nSwimSoundTimer = rest[10];
    // The keys held when the game was saved are not held now: a loaded player stands still.
    memset(m_bMove, 0, sizeof(m_bMove));
    memset(m_bRequests, 0, sizeof(m_bRequests));
    m_bPrevWeapon = m_bNextWeapon = m_bReload = 0;
    memset(m_bSelectWeapon, 0, sizeof(m_bSelectWeapon));
    m_bRequestLast = 0;
    return 1;
}

// ---- CMonster ------------------------------------------------------------------------------------

CMonster::CMonster(IModel *model) : CCreature(model)
{
    m_nFlags |= GOF_MONSTER;
    // No target (-1) until damage from a creature provokes the monster.
    m_nTarget = -1;
    m_nReserved = 0;
    m_vTargetSeen = VERTEX3D(0, 0, 0);
    m_dWanderX = m_dWanderZ = 0;
    m_bProvoked = 0;
    m_nSurfacing = 0;
    m_bHomeLost = m_bFreeSwimming = 0;
    m_nStuckTicks = 0;
    // Home and the last position start at the model's centre, which the base constructors read.
    m_vLastPosition = m_vHome = VERTEX3D(m_dX, m_dY, m_dZ);
    m_dStrikeRelease = 0;
    m_pStrikePool = nullptr;
}

void CMonster::CopyFrom(const CGameObject *source, int)
{
    const CMonster *s = dynamic_cast<const CMonster *>(source);
    if (!s || s == this)
        return;
    *this = *s;
    // The assignment copied the source's state, so the collision set is chosen again and pointed
    // at this object's own alive or dead set.
    SelectCollisionSet();
}

void CMonster::TakeDamage(int amount, int attackerIndex)
{
    // A player's ultra-damage power-up multiplies the hit by five. Monsters have no armour to take
    // away from it.
    if (IsCreatureIndex(attackerIndex)) {
        CCreature *attacker = g_vCreatures[attackerIndex];
        if ((attacker->m_nFlags & GOF_PLAYER) && static_cast<CPlayer *>(attacker)->m_nUltraDamage >= 1)
            amount *= 5;
    }
    // The amount is applied as given, with no check for zero or negative values.
    m_nHealth -= amount;
    if (IsCreatureIndex(attackerIndex)) {
        m_nTarget = attackerIndex;
        m_bProvoked = 1;
    }
    // Any hit wakes the monster, even one without a valid attacker.
    m_nAwake = 1;
}

void CMonster::SetWanderPoint(double d)
{
    // Without a valid target nothing changes, not even m_nStuckTicks.
    if (!IsCreatureIndex(m_nTarget))
        return;
    double nx = 0, nz = 0, length = 0;
    // Only a swimmer that touches a surface uses that surface's horizontal normal. A vertical
    // normal gives length 0 and falls through to the sideways case.
    if (m_nLiquidMode == MOTION_SWIMMER && m_pStandingOn) {
        nx = m_pStandingOn->normal.x;
        nz = m_pStandingOn->normal.z;
        length = std::sqrt(nx * nx + nz * nz);
    }
    if (length > 0) {
        // Away from the surface touched, along its horizontal normal.
        double k = RandomFraction() * d / length;
        double r1 = RandomFraction(), r2 = RandomFraction();
        // The point scatters up to d/2 units either way. It is then pushed up to d units along the
        // normalised horizontal normal, with distances in units of g_dUnit.
        m_dWanderX = (d / 2 * (r1 - r2) + nx * k) * g_dUnit + m_dX;
        double r3 = RandomFraction(), r4 = RandomFraction();
        m_dWanderZ = (d / 2 * (r3 - r4) + nz * k) * g_dUnit + m_dZ;
    } else {
        // Aside, between 45 and 135 degrees off the line to the target.
        double r1 = RandomFraction(), r2 = RandomFraction();
        // The difference of two draws keeps the angle within a quarter turn of pi/2, and the sign
        // picks left or right at random.
        double angle = (r1 - r2) * kPi / 4 + kPi / 2;
        if (RandomFraction() >= 0.5)
            angle = -angle;
        const CCreature *target = g_vCreatures[m_nTarget];
        double x, z;
        RotateXZ(target->m_dX - m_dX, target->m_dZ - m_dZ, angle, x, z);
        double l = std::sqrt(x * x + z * z);
        // If the monster stands exactly on its target in x and z, the direction is undefined and
        // the old wander point stays.
        if (l > 0) {
            m_dWanderX = m_dX + x / l * d * g_dUnit;
            m_dWanderZ = m_dZ + z / l * d * g_dUnit;
        }
    }
    m_nStuckTicks = 0;
}

void CMonster::AfterMove(int previous, int next)
{
    // m_nStuckTicks is not counted up here. Only values above 200 set by other code make this
    // branch run.
    if (m_nStuckTicks > 200) {
        // A nonzero m_dWanderX marks an active wander point. Being stuck while one is active drops
        // it.
        if (m_dWanderX != 0) {
            m_dWanderX = m_dWanderZ = 0;
        } else if ((previous == m_nAnimSlots[ANIM_WALK] || previous == m_nAnimSlots[ANIM_WALK_SHOOT]) &&
                   next == m_nAnimSlots[ANIM_WALK] &&
                   Distance3D(VERTEX3D(m_dX, m_dY, m_dZ), m_vLastPosition) < 0.1 * g_dUnit &&
                   IsCreatureIndex(m_nTarget) &&
                   !(g_vCreatures[m_nTarget]->m_dX == m_dX && g_vCreatures[m_nTarget]->m_dZ == m_dZ)) {
            SetWanderPoint(10);
        }
    }
    // A wander point counts as reached within one unit and is then cleared.
    if (m_dWanderX != 0) {
        double dx = m_dWanderX - m_dX, dz = m_dWanderZ - m_dZ;
        if (std::sqrt(dx * dx + dz * dz) < g_dUnit)
            m_dWanderX = m_dWanderZ = 0;
    }
    // The position saved here is what the next call compares against for the stuck check.
    m_vLastPosition = VERTEX3D(m_dX, m_dY, m_dZ);
}

void CMonster::Save(IStdStream *stream)
{
    CCreature::Save(stream);
    RecordWriter w;
    // The target and the provoked flag are written as int32_t, in the order CMonster::ReadFields
    // reads them.
    w.Put<int32_t>(m_nTarget);
    w.Put(m_nReserved);
    w.Put(m_vTargetSeen);
    w.Put(m_dWanderX);
    w.Put(m_dWanderZ);
    w.Put(m_vLastPosition);
    w.Put<int32_t>(m_bProvoked);
    w.Put(m_nSurfacing);
    w.Put(m_vHome);
    w.Put(m_bHomeLost);
    w.Put(m_bFreeSwimming);
    w.Put(m_nStuckTicks);
    // The reserved tail is written as zeros and skipped unread by ReadFields, so both sides must
    // use the same MONSTER_RECORD_RESERVED.
    w.PutZeros(MONSTER_RECORD_RESERVED);
    w.WriteTo(stream);
}

int CMonster::ReadFields(IStdStream *stream)
{
    if (!CCreature::ReadFields(stream))
        return 0;
    RecordReader r(stream, SAVE_RECORD_MONSTER);
    int32_t target = r.Get<int32_t>();
    int32_t reserved = r.Get<int32_t>();
    VERTEX3D targetSeen = r.Get<VERTEX3D>();
    double wanderX = r.Get<double>(), wanderZ = r.Get<double>();
    VERTEX3D lastPosition = r.Get<VERTEX3D>();
    int32_t provoked = r.Get<int32_t>(), surfacing = r.Get<int32_t>();
    VERTEX3D home = r.Get<VERTEX3D>();
    int32_t homeLost = r.Get<int32_t>(), freeSwimming = r.Get<int32_t>();
    uint32_t stuck = r.Get<uint32_t>();
    r.Skip(MONSTER_RECORD_RESERVED);
    // Only the target and the coordinates are range-checked. The flags, the surfacing value and
    // the stuck count are taken as read.
    if (!r.Ok() || !IsCreatureIndexOrNone(target) || !Sane(targetSeen) || !Sane(wanderX) || !Sane(wanderZ) ||
        !Sane(lastPosition) || !Sane(home))
        return 0;
    m_nTarget = target;
    m_nReserved = reserved;
    m_vTargetSeen = targetSeen;
    m_dWanderX = wanderX;
    m_dWanderZ = wanderZ;
    m_vLastPosition = lastPosition;
    m_bProvoked = provoked;
    m_nSurfacing = surfacing;
    m_vHome = home;
    m_bHomeLost = homeLost;
    m_bFreeSwimming = freeSwimming;
    m_nStuckTicks = stuck;
    return 1;
}

// ---- CStrike -------------------------------------------------------------------------------------

CStrike::CStrike(IModel *model) : CGameObject(model)
{
    m_nFlags |= GOF_STRIKE;
    // A strike starts with no default controller, and SetActiveController(-1) below stops its
    // model's animation.
    m_nDefaultController = -1;
    m_dRadius = 0;
    m_dBlastRadius = 0;
    m_nShooter = -1;
    m_vStart = VERTEX3D(0, 0, 0);
    m_pAxis = nullptr;
    if (!model)
        return;
    IVECTOR3DProperty *scales = nullptr;
    model->GetScales(&scales);
    // With a positive scene size, the x scale is rescaled to a 2000-unit scene and applied to all
    // three axes. For example, scale 1 in a scene of 4000 becomes 0.5.
    double s = g_dSceneSize > 0 ? get_x(scales) * 2000 / g_dSceneSize : get_x(scales);
    VECTOR3D scaled(s, s, s);
    set_vector3d(scales, &scaled);
    ForEachChildModel(model, [this, s](IModel *child) {
        char name[128] = "";
        child->GetName(name, sizeof(name), FALSE);
        IRenderObject *first = nullptr;
        // Unlike for creatures, the name is not lower-cased here, so only an exact "collisions"
        // matches. Only its first child is looked at.
        if (strcmp(name, "collisions") != 0 || FAILED(child->GetChild(0, &first)) || !first)
            return;
        if (ISphere *sphere = QueryBorrowed<ISphere>(first, IID_ISphere))
            m_dRadius = ShapeReader::Radius(sphere, 0) * s;
        // GetChild hands over a reference, which is released once the radius is read.
        first->Release();
    });
    model->GetVectors(0, &m_pAxis);
    // The render state is set to 0 after the animation is stopped.
    model->SetActiveController(-1);
    set_dword(m_pRenderState, 0);
}

void CStrike::CopyFrom(const CGameObject *source, int)
{
    // A source of another class, or the object itself, leaves this object unchanged.
    if (const CStrike *s = dynamic_cast<const CStrike *>(source))
        if (s != this)
            *this = *s;
}

void CStrike::Save(IStdStream *stream)
{
    CGameObject::Save(stream);
    RecordWriter w;
    w.Put(m_nShooter);
    w.Put(m_vStart);
    w.WriteTo(stream);
}

int CStrike::ReadFields(IStdStream *stream)
{
    if (!CGameObject::ReadFields(stream))
        return 0;
    RecordReader r(stream, SAVE_RECORD_STRIKE);
    int32_t shooter = r.Get<int32_t>();
    VERTEX3D start = r.Get<VERTEX3D>();
    // The shooter must be -1 or a creature of the loaded level, and the start point must be a sane
    // coordinate.
    if (!r.Ok() || !IsCreatureIndexOrNone(shooter) || !Sane(start))
        return 0;
    m_nShooter = shooter;
    m_vStart = start;
    return 1;
}

// ---- CItem ---------------------------------------------------------------------------------------

CItem::CItem(IModel *model) : CGameObject(model)
{
    // Both flags start at 0, and only m_bPicked is saved.
    m_nFlags |= GOF_ITEM;
    m_bPicked = 0;
    m_bSecret = 0;
}

void CItem::CopyFrom(const CGameObject *source, int)
{
    if (const CItem *s = dynamic_cast<const CItem *>(source))
        if (s != this)
            *this = *s;
}

void CItem::Save(IStdStream *stream)
{
    CGameObject::Save(stream);
    RecordWriter w;
    w.Put(m_bPicked);
    w.WriteTo(stream);
}

int CItem::ReadFields(IStdStream *stream)
{
    if (!CGameObject::ReadFields(stream))
        return 0;
    RecordReader r(stream, SAVE_RECORD_ITEM);
    uint32_t picked = r.Get<uint32_t>();
    // The picked flag is accepted only as 0 or 1.
    if (!r.Ok() || picked > 1)
        return 0;
    m_bPicked = picked;
    return 1;
}
