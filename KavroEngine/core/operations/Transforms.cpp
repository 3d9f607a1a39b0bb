// The transform exports and the vector rotation they share.

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroOperations.h>

#include "Transforms.h"

#include "Helpers.h"
#include "ObjectCore.h"

#include <cmath>

namespace kavro {

void TransformValues::Point(IProperty *property, unsigned roles)
{
    // The braces zero every member, so pointers and raw coordinates that a kind does not use stay
    // null. Each registration appends one value, and the transforms walk the values in call order.
    TransformValue v{};
    v.kind = TransformValue::PointProperty;
    v.roles = roles;
    v.property = property;
    Add(v);
}

void TransformValues::Scalar(IDOUBLEProperty *property, unsigned roles)
{
    TransformValue v{};
    v.kind = TransformValue::ScalarProperty;
    v.roles = roles;
    v.scalar = property;
    Add(v);
}

void TransformValues::MeshVertex(IMesh *mesh, DWORD index, unsigned roles)
{
    TransformValue v{};
    v.kind = TransformValue::MeshVertex;
    v.roles = roles;
    v.mesh = mesh;
    v.index = index;
    Add(v);
}

void TransformValues::RawPoint(double *x, double *y, double *z, unsigned roles)
{
    // A null x, y or z stays null: GetPoint reads that coordinate as 0, and SetCoordinate leaves
    // it alone.
    TransformValue v{};
    v.kind = TransformValue::RawPoint;
    v.roles = roles;
    v.raw[0] = x;
    v.raw[1] = y;
    v.raw[2] = z;
    Add(v);
}

void TransformValues::RawScalar(double *value, unsigned roles)
{
    TransformValue v{};
    v.kind = TransformValue::RawScalar;
    v.roles = roles;
    // Only raw[0] is set; GetScalar and SetScalar use just that pointer.
    v.raw[0] = value;
    Add(v);
}

// The turn is made of tangential steps, not a rotation matrix. Each step pushes the point along
// out x axis, which keeps it in the plane through the foot perpendicular to the axis. A final
// rescale puts it back at its original distance from the axis.
void RotateAroundAxis(const VECTOR3D &v, const VECTOR3D &axis, double angle, VECTOR3D *out)
{
    const double kStep = 0.7853981633974483; // pi / 4
    *out = v;
    angle = WrapAngle(angle);
    const double lv = VectorLength(v), la = VectorLength(axis);
    // A zero-length point or axis gives no direction to turn about, so out keeps the copy of v.
    if (lv == 0 || la == 0)
        return;
    const double theta = AngleBetweenVectors(v, axis);
    // lv <= lv * cos(theta) holds only when cos(theta) is 1 up to rounding, that is when v lies
    // along the axis, where a turn leaves it in place.
    if (theta == 0 || lv <= lv * cos(theta))
        return;
    // The foot of v on the axis and the distance of v from it.
    const double f = lv * cos(theta) / la;
    const VERTEX3D foot(f * axis.x, f * axis.y, f * axis.z);
    const double radius = lv * sin(theta);
    // Tangential steps of at most pi/4: each moves by tan(step) times the present distance.
    double remaining = angle;
    for (bool last = false; !last;) {
        // Capping each step at pi/4 keeps tan(step) at most 1, away from its blow-up at pi/2. With
        // remaining = 1.0 the first pass takes pi/4 and leaves about 0.2146, which the second pass
        // takes before ending. With pi/2 the steps are pi/4, pi/4 and a final step of 0.
        double step = kStep;
        if (remaining >= kStep)
            remaining -= kStep;
        else {
            step = remaining;
            last = true;
        }
        const VECTOR3D c(out->y * axis.z - out->z * axis.y, out->z * axis.x - out->x * axis.z,
                         out->x * axis.y - out->y * axis.x); // out x axis
        const double lc = VectorLength(c);
        // c is zero only when out has come to lie along the axis line; there is no tangent then,
        // and out keeps the turn made so far.
        if (lc == 0)
            return;
        const double d = VectorDistance(foot, VERTEX3D(out->x, out->y, out->z));
        // The move has length |k * c| = tan(step) * d at right angles to the line from the foot.
        // The direction from the foot therefore turns by exactly step, while the distance grows to
        // d / cos(step).
        const double k = tan(step) * d / lc;
        out->x += k * c.x;
        out->y += k * c.y;
        out->z += k * c.z;
    }
    // Worked example: v = (1,0,0), axis (0,0,1), remaining pi/2. The first step reaches (1,-1,0).
    // The second (c = (-1,-1,0), k = 1) reaches (0,-2,0), and the last step is 0. Then q = 2, and
    // rescaling to radius 1 gives (0,-1,0).
    const double q = VectorDistance(foot, VERTEX3D(out->x, out->y, out->z));
    if (q == 0)
        return;
    // This rescale undoes the growth of every step, so only the direction change remains.
    out->x = foot.x + (out->x - foot.x) * (radius / q);
    out->y = foot.y + (out->y - foot.y) * (radius / q);
    out->z = foot.z + (out->z - foot.z) * (radius / q);
}

namespace {

// Reading and writing the values of the listing.
VECTOR3D GetPoint(const TransformValue &v)
{
    // The scalar kinds have no point and yield the origin.
    VECTOR3D p(0, 0, 0);
    double *c[3] = {&p.x, &p.y, &p.z};
    switch (v.kind) {
    case TransformValue::PointProperty:
        for (int i = 0; i < 3; ++i)
            *c[i] = get_v_coord(v.property, i);
        break;
    case TransformValue::MeshVertex: {
        VERTEX3D vertex(0, 0, 0);
        v.mesh->GetVertex(v.index, &vertex);
        p = VECTOR3D(vertex.x, vertex.y, vertex.z);
        break;
    }
    case TransformValue::RawPoint:
        for (int i = 0; i < 3; ++i)
            if (v.raw[i])
                *c[i] = *v.raw[i];
        break;
    default:
        break;
    }
    return p;
}

double GetCoordinate(const TransformValue &v, int axis)
{
    // The whole point is read even for one coordinate; for a mesh vertex this is a single
    // GetVertex call.
    const VECTOR3D p = GetPoint(v);
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

void SetCoordinate(const TransformValue &v, int axis, double value)
{
    switch (v.kind) {
    case TransformValue::PointProperty:
        set_v_coord(v.property, axis, value);
        break;
    // A mesh vertex has no per-coordinate setter, so the vertex is read, one coordinate is
    // replaced, and the whole vertex is written back.
    case TransformValue::MeshVertex: {
        VECTOR3D p = GetPoint(v);
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = value;
        VERTEX3D vertex(p.x, p.y, p.z);
        v.mesh->SetVertex(v.index, &vertex);
        break;
    }
    case TransformValue::RawPoint:
        if (v.raw[axis])
            *v.raw[axis] = value;
        break;
    default:
        break;
    }
}

void SetPoint(const TransformValue &v, const VECTOR3D &p)
{
    // A mesh vertex is written in one SetVertex call instead of three read-modify-write rounds
    // through SetCoordinate. Every other kind goes coordinate by coordinate, so null raw
    // coordinates are skipped.
    if (v.kind == TransformValue::MeshVertex) {
        VERTEX3D vertex(p.x, p.y, p.z);
        v.mesh->SetVertex(v.index, &vertex);
        return;
    }
    const double c[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i)
        SetCoordinate(v, i, c[i]);
}

bool IsScalar(const TransformValue &v)
{
    return v.kind == TransformValue::ScalarProperty || v.kind == TransformValue::RawScalar;
}

double GetScalar(const TransformValue &v)
{
    // Anything that is not a ScalarProperty is read through raw[0], so callers test IsScalar
    // first.
    return v.kind == TransformValue::ScalarProperty ? get_double(v.scalar) : *v.raw[0];
}

void SetScalar(const TransformValue &v, double value)
{
    if (v.kind == TransformValue::ScalarProperty)
        set_double(v.scalar, value);
    else
        *v.raw[0] = value;
}

TYPECODE TypeCodeOf(IRenderObject *object)
{
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    return code;
}

// The class entry when it answers the transform.
const TransformClass *ClassFor(IRenderObject *object, TransformKind kind)
{
    const TransformClass *entry = FindTransformClass(TypeCodeOf(object));
    // Null when the type code has no table entry, or when its entry lacks the requested transform
    // bit.
    return entry && (entry->transforms & kind) ? entry : nullptr;
}

// Calls step on every child of a model (in child order).
template <class Step>
void ForEachChild(IRenderObject *object, Step step)
{
    IModel *model = nullptr;
    // QueryInterface adds the reference that the final Release drops. An object that is not a
    // model gets no call of step.
    if (FAILED(object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model))) || !model)
        return;
    int count = 0;
    // The count is read once before the walk. A failed GetChild skips that index, and each child's
    // reference is released right after its step.
    model->GetChildCount(&count);
    for (int i = 0; i < count; ++i) {
        IRenderObject *child = nullptr;
        if (SUCCEEDED(model->GetChild(static_cast<UINT>(i), &child)) && child) {
            step(child);
            child->Release();
        }
    }
    model->Release();
}

// Values changed in place tell their owner nothing; the object is marked changed once so that
// its drawing data (spot positions, effective distances) follows.
void MarkChangedInPlace(IRenderObject *object, const TransformValues &values, unsigned role)
{
    // Only raw values with the given role count, and one is enough: the early return marks the
    // object at most once per call.
    for (const TransformValue &v : values.Items())
        if ((v.kind == TransformValue::RawPoint || v.kind == TransformValue::RawScalar) && (v.roles & role)) {
            if (ObjectCore *core = CoreOf(object))
                core->MarkChanged();
            return;
        }
}

VECTOR3D Minus(const VECTOR3D &a, const VECTOR3D &b) { return VECTOR3D(a.x - b.x, a.y - b.y, a.z - b.z); }
VECTOR3D Plus(const VECTOR3D &a, const VECTOR3D &b) { return VECTOR3D(a.x + b.x, a.y + b.y, a.z + b.z); }

} // namespace

} // namespace kavro

using namespace kavro;

extern "C" {

// Scalars are negated whatever the axis. Points flip only the coordinate of an axis from 0 to 2;
// any other axis still returns 1 and still goes on to the children. The result is 0 only for a
// null object or a class that does not answer Mirror.
int WINAPI MirrorRenderObject(IRenderObject *object, int axis)
{
    if (!object)
        return 0;
    const TransformClass *entry = ClassFor(object, TRANSFORM_MIRROR);
    if (!entry)
        return 0;
    TransformValues values;
    entry->list(object, values);
    for (const TransformValue &v : values.Items()) {
        if (!(v.roles & ROLE_MIRRORED))
            continue;
        if (IsScalar(v))
            SetScalar(v, GetScalar(v) * -1.0);
        else if (axis >= 0 && axis <= 2)
            SetCoordinate(v, axis, GetCoordinate(v, axis) * -1.0);
    }
    if (entry->flags & TRANSFORMCLASS_CHILDREN)
        ForEachChild(object, [&](IRenderObject *child) { MirrorRenderObject(child, axis); });
    return 1;
}

int WINAPI TranslateRenderObject(IRenderObject *object, unsigned axis, double delta)
{
    if (!object || axis > 2)
        return 0;
    const TransformClass *entry = ClassFor(object, TRANSFORM_TRANSLATE);
    // A ground-plane class refuses axis 1 outright, returning 0 before any value is touched.
    if (!entry || ((entry->flags & TRANSFORMCLASS_GROUND_PLANE) && axis == 1))
        return 0;
    TransformValues values;
    entry->list(object, values);
    // Scalars are skipped even when they carry ROLE_TRANSLATED, and Translate does not go on to
    // children.
    for (const TransformValue &v : values.Items())
        if ((v.roles & ROLE_TRANSLATED) && !IsScalar(v))
            SetCoordinate(v, static_cast<int>(axis), GetCoordinate(v, static_cast<int>(axis)) + delta);
    MarkChangedInPlace(object, values, ROLE_TRANSLATED);
    return 1;
}

int WINAPI ScaleRenderObject(IRenderObject *object, double factor)
{
    if (!object)
        return 0;
    double translation = 0.0;
    // This value is scaled before the class check, so it changes even when the function then
    // returns 0 for a class that does not answer Scale.
    if (SUCCEEDED(object->GetMirror(0, 1, &translation))) {
        translation *= factor;
        object->SetMirror(0, 1, &translation);
    }
    const TransformClass *entry = ClassFor(object, TRANSFORM_SCALE);
    if (!entry)
        return 0;
    TransformValues values;
    entry->list(object, values);
    for (const TransformValue &v : values.Items()) {
        if (!(v.roles & ROLE_SCALED))
            continue;
        if (IsScalar(v)) {
            SetScalar(v, GetScalar(v) * factor);
        } else {
            const VECTOR3D p = GetPoint(v);
            // Points scale about the origin: (2, -1, 4) with factor 0.5 becomes (1, -0.5, 2).
            SetPoint(v, VECTOR3D(p.x * factor, p.y * factor, p.z * factor));
        }
    }
    MarkChangedInPlace(object, values, ROLE_SCALED);
    if (entry->flags & TRANSFORMCLASS_CHILDREN)
        ForEachChild(object, [&](IRenderObject *child) { ScaleRenderObject(child, factor); });
    return 1;
}

int WINAPI RotateRenderObject(IRenderObject *object, int axis, double angle, int aboutCentre)
{
    if (!object || axis < 0 || axis > 2)
        return 0;
    const TransformClass *entry = ClassFor(object, TRANSFORM_ROTATE);
    if (!entry)
        return 0;
    const VECTOR3D axisVector(axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0);
    // Degrees in, radians to RotateAroundAxis: 90 becomes pi/2.
    const double radians = angle * 3.141592653589793 / 180;
    TransformValues values;
    entry->list(object, values);

    // The pivot: the mean of the points turned about it, when asked and there are two or more.
    VECTOR3D pivot(0, 0, 0);
    uint32_t turned = 0;
    // Scalars with ROLE_TURNED are counted too, adding the origin to the sum.
    for (const TransformValue &v : values.Items())
        if (v.roles & ROLE_TURNED) {
            pivot = Plus(pivot, GetPoint(v));
            ++turned;
        }
    // For example, turned points (0,0,0) and (2,4,0) give the pivot (1,2,0). With aboutCentre 0,
    // or with a single turned point, the pivot is the origin.
    if (aboutCentre && turned >= 2)
        pivot = VECTOR3D(pivot.x / turned, pivot.y / turned, pivot.z / turned);
    else
        pivot = VECTOR3D(0, 0, 0);

    for (const TransformValue &v : values.Items()) {
        if (IsScalar(v) || !(v.roles & (ROLE_TURNED | ROLE_TURNED_AT_ORIGIN)))
            continue;
        // A value with ROLE_TURNED goes about the pivot even when it also has
        // ROLE_TURNED_AT_ORIGIN; the rest go about the origin.
        const VECTOR3D centre = (v.roles & ROLE_TURNED) ? pivot : VECTOR3D(0, 0, 0);
        VECTOR3D result;
        RotateAroundAxis(Minus(GetPoint(v), centre), axisVector, radians, &result);
        SetPoint(v, Plus(result, centre));
    }
    if (entry->flags & TRANSFORMCLASS_CHILDREN)
        ForEachChild(object, [&](IRenderObject *child) { RotateRenderObject(child, axis, angle, 0); });
    // The object is marked changed whatever its values were, unlike Translate and Scale, which
    // mark only for raw values.
    if (ObjectCore *core = CoreOf(object))
        core->MarkChanged();
    return 1;
}

int WINAPI GetScaleFromMatrix(const double *m, VECTOR3D *out)
{
    if (!m || !out)
        return 0;
    double s[3];
    // Each factor is the length of the first three entries of one row of a 4x4 matrix stored with
    // stride 4: m[0..2], m[4..6] and m[8..10]. The identity gives (1, 1, 1).
    for (int i = 0; i < 3; ++i)
        s[i] = sqrt(m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] + m[4 * i + 2] * m[4 * i + 2]);
    *out = VECTOR3D(s[0], s[1], s[2]);
    return 1;
}

int WINAPI GetCameraPosition(const double *m, VERTEX3D *out)
{
    if (!m || !out)
        return 0;
    const double t0 = m[12], t1 = m[13], t2 = m[14];
    // The result is minus the product of the upper 3x3 rows with the translation m[12..14].
    double x = -(m[0] * t0 + m[1] * t1 + m[2] * t2);
    double y = -(m[4] * t0 + m[5] * t1 + m[6] * t2);
    double z = -(m[8] * t0 + m[9] * t1 + m[10] * t2);
    VECTOR3D scale;
    GetScaleFromMatrix(m, &scale);
    // s is the mean absolute row length. For example, a uniform scale of 2 gives s = 2, and each
    // coordinate is divided by 4.
    const double s = (fabs(scale.x) + fabs(scale.y) + fabs(scale.z)) / 3.0;
    // A matrix without scale has no eye position to divide out; its translation part stands.
    if (s != 0) {
        x /= s * s;
        y /= s * s;
        z /= s * s;
    }
    *out = VERTEX3D(x, y, z);
    return 1;
}

} // extern "C"
