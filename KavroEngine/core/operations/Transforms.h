// The geometric transforms of render objects (mirror, translate, scale, rotate).
//
// Each class that the transforms handle has one entry in a table (TransformClasses.cpp): the
// transforms it answers, and a function that lists the values of an object that the transforms
// touch, each with the roles saying which transform changes it and how. Adding a class means
// adding one entry and its listing function.
#pragma once

#include <KavroEngine/KavroInterfaces.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroModel.h>

#include <vector>

namespace kavro {

// Which transforms change a value.
enum TransformRole : unsigned {
    ROLE_MIRRORED = 1u,          // Mirror negates it (a point: the coordinate of the axis)
    ROLE_TRANSLATED = 2u,        // Translate adds the delta to the coordinate of the axis
    ROLE_SCALED = 4u,            // Scale multiplies it (a point: every coordinate)
    ROLE_TURNED = 8u,            // Rotate turns it about the object's pivot; it counts for the pivot
    ROLE_TURNED_AT_ORIGIN = 16u, // Rotate turns it about the axis through the origin
};

// The transforms a class answers.
enum TransformKind : unsigned {
    TRANSFORM_MIRROR = 1u,
    TRANSFORM_TRANSLATE = 2u,
    TRANSFORM_SCALE = 4u,
    TRANSFORM_ROTATE = 8u,
    TRANSFORM_ALL = 15u,
};

// Class flags.
enum TransformClassFlag : unsigned {
    TRANSFORMCLASS_CHILDREN = 1u,     // Mirror, Scale and Rotate go on to the model's children
    TRANSFORMCLASS_GROUND_PLANE = 2u, // points of the ground plane: Translate refuses axis 1
};

// One value a transform may change: a point through its property accessors, a point stored
// elsewhere (mesh vertex, or plain doubles changed in place), or a scalar.
struct TransformValue
{
    enum Kind { PointProperty, MeshVertex, RawPoint, ScalarProperty, RawScalar } kind;
    unsigned roles;
    IProperty *property;  // PointProperty
    IDOUBLEProperty *scalar; // ScalarProperty
    IMesh *mesh;          // MeshVertex
    DWORD index;          // MeshVertex
    double *raw[3];       // RawPoint: x, y, z (a NULL coordinate does not exist); RawScalar: raw[0]
};

class TransformValues
{
public:
    void Point(IProperty *property, unsigned roles);
    void Scalar(IDOUBLEProperty *property, unsigned roles);
    void MeshVertex(IMesh *mesh, DWORD index, unsigned roles);
    // Changed in place, without a setter and without marking the owner changed.
    void RawPoint(double *x, double *y, double *z, unsigned roles);
    void RawScalar(double *value, unsigned roles);

    const std::vector<TransformValue> &Items() const { return m_Items; }

private:
    void Add(const TransformValue &value) { m_Items.push_back(value); }
    std::vector<TransformValue> m_Items;
};

struct TransformClass
{
    TYPECODE typeCode;
    unsigned transforms; // TransformKind bits
    unsigned flags;      // TransformClassFlag bits
    void (*list)(IRenderObject *object, TransformValues &values);
};

// The entry of a type code, or NULL.
const TransformClass *FindTransformClass(TYPECODE typeCode);

// Turns point v about the axis through the origin with direction axis by angle radians; a
// positive angle turns v towards v x axis.
void RotateAroundAxis(const VECTOR3D &v, const VECTOR3D &axis, double angle, VECTOR3D *out);

} // namespace kavro
