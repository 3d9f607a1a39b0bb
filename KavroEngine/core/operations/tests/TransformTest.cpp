// Mirror, translate, scale and rotate over the primitive classes and models, the vector
// rotation and the matrix helpers.

#include "OperationsTest.h"

#include "Transforms.h"

#include <cmath>

namespace {

// Double-precision pi, used to turn each test angle from degrees to radians as degrees * kPi /
// 180.
const double kPi = 3.141592653589793;

// Rodrigues' rotation turning v towards v x axis by angle (the engine's sense of rotation).
VECTOR3D Reference(const VECTOR3D &v, const VECTOR3D &axis, double angle)
{
    // The axis is divided by its length, so any non-zero axis works, such as (1, 1, 1), (0, 0, 3)
    // or (0, 0, -1) below. A zero axis would divide by zero, and no case in the circle test passes
    // one.
    double l = sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    VECTOR3D k(axis.x / l, axis.y / l, axis.z / l);
    // Negating the angle gives the engine's sense of turn. Example: v = (1, 0, 0), axis z, 90
    // degrees gives c = 0 and s = -1, k x v = (0, 1, 0), so the result is (0, -1, 0).
    // RotationPivot expects the same turn, taking (3, 0, 0) to (0, -3, 0).
    double c = cos(-angle), s = sin(-angle);
    // k x v and k . v are the two parts of Rodrigues' formula v c + (k x v) s + k (k . v)(1 - c),
    // which the return statement applies to each component.
    VECTOR3D kxv(k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x);
    double kv = k.x * v.x + k.y * v.y + k.z * v.z;
    return VECTOR3D(v.x * c + kxv.x * s + k.x * kv * (1 - c), v.y * c + kxv.y * s + k.y * kv * (1 - c),
                    v.z * c + kxv.z * s + k.z * kv * (1 - c));
}

// Compares RotateAroundAxis with Reference to 1e-9 over zero, full and multiple turns (0, 360,
// 750), a negative angle, non-unit axes, and the neighbouring angles 45 and 44.9.
TEST(RotateAroundAxisTest, MatchesRotationOverTheWholeCircle)
{
    struct Case
    {
        VECTOR3D v, axis;
        double degrees;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, 90},     {{1, 0, 0}, {0, 0, 1}, 45},    {{1, 0, 0}, {0, 0, 1}, 44.9},
        {{2, 3, -1}, {0, 1, 0}, 200},   {{2, 3, -1}, {1, 1, 1}, 133},  {{0.5, -2, 4}, {0, 0, 3}, 359},
        {{1, 2, 3}, {-1, 0.5, 2}, 0},   {{1, 2, 3}, {-1, 0.5, 2}, 360}, {{-3, 0, 1}, {1, 0, 0}, 720 + 30},
        {{1, 0, 0}, {0, 0, 1}, -90},    {{4, 4, 0}, {0, 0, -1}, 10},
    };
    for (const Case &c : cases) {
        VECTOR3D out;
        // RotateAroundAxis takes radians and writes its result through the last pointer.
        kavro::RotateAroundAxis(c.v, c.axis, c.degrees * kPi / 180, &out);
        VECTOR3D want = Reference(c.v, c.axis, c.degrees * kPi / 180);
        // Streaming the degrees into each expectation shows which case failed.
        EXPECT_NEAR(out.x, want.x, 1e-9) << c.degrees;
        EXPECT_NEAR(out.y, want.y, 1e-9) << c.degrees;
        EXPECT_NEAR(out.z, want.z, 1e-9) << c.degrees;
    }
}

// For a point on the axis (either side), the origin, or a zero axis, the output must equal the
// input exactly: EXPECT_EQ allows no rounding at all.
TEST(RotateAroundAxisTest, DegenerateInputsLeaveThePoint)
{
    struct Case
    {
        VECTOR3D v, axis;
    };
    const Case cases[] = {
        {{0, 0, 2}, {0, 0, 1}},  // on the axis
        {{0, 0, -2}, {0, 0, 1}}, // on the axis, opposite
        {{0, 0, 0}, {0, 0, 1}},  // the origin
        {{1, 2, 3}, {0, 0, 0}},  // no axis
    };
    for (const Case &c : cases) {
        VECTOR3D out;
        // The angle of 1 radian is arbitrary. No turn may move these points.
        kavro::RotateAroundAxis(c.v, c.axis, 1.0, &out);
        EXPECT_EQ(out.x, c.v.x);
        EXPECT_EQ(out.y, c.v.y);
        EXPECT_EQ(out.z, c.v.z);
    }
}

// The matrix is column-major: m[col * 4 + row], with the translation in m[12..14]. Each of the
// three columns of s R has length s, so the expected scale is (2, 2, 2).
TEST(MatrixTest, ScaleAndCameraPosition)
{
    // Rotation about z by 30 degrees, scaled by 2, stored column by column, translation t.
    const double a = 30 * kPi / 180, s = 2.0;
    const double R[3][3] = {{cos(a), -sin(a), 0}, {sin(a), cos(a), 0}, {0, 0, 1}};
    const double t[3] = {1, -2, 5};
    double m[16] = {0};
    // The fill stores s * R[row][col] at col * 4 + row. This transposes the row-major R into
    // column order.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            m[col * 4 + row] = s * R[row][col];
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1;
    VECTOR3D scale;
    // GetScaleFromMatrix and GetCameraPosition report success as 1 and refusal as 0.
    EXPECT_EQ(GetScaleFromMatrix(m, &scale), 1);
    EXPECT_POINT(VERTEX3D(scale.x, scale.y, scale.z), 2, 2, 2);
    VERTEX3D eye;
    EXPECT_EQ(GetCameraPosition(m, &eye), 1);
    // The eye of M = S R | t is -(S R)^-1 t = -R^T t / s.
    double want[3];
    // R[row][i] summed over row is row i of R^T times t. With cos 30 = 0.866 and sin 30 = 0.5, t =
    // (1, -2, 5) gives want = (0.067, 1.116, -2.5).
    for (int i = 0; i < 3; ++i)
        want[i] = -(R[0][i] * t[0] + R[1][i] * t[1] + R[2][i] * t[2]) / s;
    EXPECT_POINT(eye, want[0], want[1], want[2]);

    // An all-zero 3x3 part is singular. The call must still succeed and give finite coordinates,
    // with no NaN or infinity.
    double zero[16] = {0};
    zero[12] = 3;
    EXPECT_EQ(GetCameraPosition(zero, &eye), 1);
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
    // A null matrix or a null output pointer is refused with 0.
    EXPECT_EQ(GetScaleFromMatrix(nullptr, &scale), 0);
    EXPECT_EQ(GetCameraPosition(m, nullptr), 0);
}

using TransformTest = OperationsTest;

// Valid axes for translate and rotate are 0 to 2. Axis 3 or -1 returns 0 and leaves the vertex at
// (1, 2, 3). A null object returns 0 from every transform.
TEST_F(TransformTest, RefusedArgumentsChangeNothing)
{
    ILine *line = Create<ILine>(TC_LINE);
    IVERTEX3DCProperty *v0 = nullptr;
    ASSERT_EQ(line->GetVertex(0, &v0), S_OK);
    Put(v0, 1, 2, 3);
    EXPECT_EQ(TranslateRenderObject(line, 3, 1.0), 0);
    EXPECT_EQ(RotateRenderObject(line, 3, 90, 1), 0);
    EXPECT_EQ(RotateRenderObject(line, -1, 90, 1), 0);
    EXPECT_POINT(Get(v0), 1, 2, 3);
    // Mirror does not test the axis: with an axis above 2 no coordinate changes.
    EXPECT_EQ(MirrorRenderObject(line, 5), 1);
    EXPECT_POINT(Get(v0), 1, 2, 3);
    EXPECT_EQ(MirrorRenderObject(nullptr, 0), 0);
    EXPECT_EQ(TranslateRenderObject(nullptr, 0, 1), 0);
    EXPECT_EQ(ScaleRenderObject(nullptr, 2), 0);
    EXPECT_EQ(RotateRenderObject(nullptr, 0, 1, 0), 0);
}

TEST_F(TransformTest, FixedVerticesFollowEveryTransform)
{
    // The vertices are chosen so that their centroid is (1, 1, 1). Rotating with the last argument
    // 1 then turns about that centroid.
    ITriangle *tri = Create<ITriangle>(TC_TRIANGLE);
    IVERTEX3DCTProperty *v[3];
    const double p[3][3] = {{2, 1, 0}, {0, 2, 1}, {1, 0, 2}}; // centroid (1, 1, 1)
    for (DWORD i = 0; i < 3; ++i) {
        ASSERT_EQ(tri->GetVertex(i, &v[i]), S_OK);
        Put(v[i], p[i][0], p[i][1], p[i][2]);
    }
    EXPECT_EQ(RotateRenderObject(tri, 2, 90.0, 1), 1);
    // centroid + (1, 0, -1) turns to centroid + (0, -1, -1).
    EXPECT_POINT(Get(v[0]), 1, 0, 0);
    // Mirror about axis 0 negates x: (1, 0, 0) becomes (-1, 0, 0).
    EXPECT_EQ(MirrorRenderObject(tri, 0), 1);
    EXPECT_POINT(Get(v[0]), -1, 0, 0);
    // Translate adds 2.5 to z only.
    EXPECT_EQ(TranslateRenderObject(tri, 2, 2.5), 1);
    EXPECT_POINT(Get(v[0]), -1, 0, 2.5);
    // Scaling works from the origin, not the centroid: (-1, 0, 2.5) becomes (-2, 0, 5). Both
    // results are exact in double, so the plain comparison holds.
    EXPECT_EQ(ScaleRenderObject(tri, 2.0), 1);
    EXPECT_POINT(Get(v[0]), -2, 0, 5);
}

TEST_F(TransformTest, RotationPivot)
{
    // A single vertex of a list turns about the origin even about its own centre.
    IPolyline *line = Create<IPolyline>(TC_POLYLINE);
    IDWORDProperty *count = nullptr;
    ASSERT_EQ(line->GetVertexCount(&count), S_OK);
    // Setting the vertex count to 1 gives the polyline its single vertex.
    set_dword(count, 1);
    IVERTEX3DCProperty *v = nullptr;
    ASSERT_EQ(line->GetVertex(0, &v), S_OK);
    Put(v, 3, 0, 0);
    // The fourth argument 1 asks for a turn about the centre. With one vertex the turn still goes
    // about the origin: (3, 0, 0) goes to (0, -3, 0).
    EXPECT_EQ(RotateRenderObject(line, 2, 90.0, 1), 1);
    EXPECT_POINT(Get(v), 0, -3, 0);

    // Two vertices about their middle, or about the origin without the fourth argument.
    set_dword(count, 2);
    IVERTEX3DCProperty *w = nullptr;
    // Both vertex properties are read after the count changes to 2. The pointer from the
    // one-vertex list is not reused.
    ASSERT_EQ(line->GetVertex(0, &v), S_OK);
    ASSERT_EQ(line->GetVertex(1, &w), S_OK);
    Put(v, 4, 0, 0);
    Put(w, 6, 0, 0);
    // The middle is (5, 0, 0). The offset (-1, 0) turns to (0, 1), giving (5, 1, 0), and (1, 0)
    // turns to (0, -1), giving (5, -1, 0).
    EXPECT_EQ(RotateRenderObject(line, 2, 90.0, 1), 1);
    EXPECT_POINT(Get(v), 5, 1, 0);
    EXPECT_POINT(Get(w), 5, -1, 0);
    // Without the fourth argument the turn is about the origin: 180 degrees takes (5, 1, 0) to
    // (-5, -1, 0).
    EXPECT_EQ(RotateRenderObject(line, 2, 180.0, 0), 1);
    EXPECT_POINT(Get(v), -5, -1, 0);
}

TEST_F(TransformTest, BodiesTurnTheirCentreAboutTheOriginOnly)
{
    IBox *box = Create<IBox>(TC_BOX);
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *axe = nullptr;
    IDOUBLEProperty *angle = nullptr;
    ASSERT_EQ(box->GetCentre(&centre), S_OK);
    ASSERT_EQ(box->GetVector(0, &axe), S_OK);
    ASSERT_EQ(box->GetAngle(0, &angle), S_OK);
    Put(centre, 1, 2, 3);
    Put(axe, 0.5, 0.25, 0.125);
    set_double(angle, 30);
    // Axis 1 is y. A half turn about the origin takes (1, 2, 3) to (-1, 2, -3). A turn about the
    // box's own centre would have left it in place.
    EXPECT_EQ(RotateRenderObject(box, 1, 180.0, 1), 1);
    EXPECT_POINT(Get(centre), -1, 2, -3);
    // The orientation vector and angle keep their values under rotation.
    EXPECT_POINT(Get(axe), 0.5, 0.25, 0.125);
    EXPECT_EQ(get_double(angle), 30);
}

TEST_F(TransformTest, MirrorNegatesPositionAndOrientation)
{
    IBox *box = Create<IBox>(TC_BOX);
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *vec[2], *dims = nullptr;
    IDOUBLEProperty *angle[2], *diffusion = nullptr;
    ASSERT_EQ(box->GetCentre(&centre), S_OK);
    ASSERT_EQ(box->GetDimensions(&dims), S_OK);
    ASSERT_EQ(box->GetDiffusion(&diffusion), S_OK);
    Put(centre, 1, 2, 3);
    Put(dims, 4, 5, 6);
    set_double(diffusion, 0.5);
    for (DWORD i = 0; i < 2; ++i) {
        ASSERT_EQ(box->GetVector(i, &vec[i]), S_OK);
        ASSERT_EQ(box->GetAngle(i, &angle[i]), S_OK);
        Put(vec[i], 1, 1, 1);
        set_double(angle[i], 10.0 * (i + 1));
    }
    // Mirroring about y negates the y of the centre and of both vectors, and negates both angles.
    // Dimensions and diffusion are untouched.
    EXPECT_EQ(MirrorRenderObject(box, 1), 1);
    EXPECT_POINT(Get(centre), 1, -2, 3);
    EXPECT_POINT(Get(vec[0]), 1, -1, 1);
    EXPECT_POINT(Get(vec[1]), 1, -1, 1);
    EXPECT_EQ(get_double(angle[0]), -10);
    EXPECT_EQ(get_double(angle[1]), -20);
    EXPECT_POINT(Get(dims), 4, 5, 6);
    EXPECT_EQ(get_double(diffusion), 0.5);
    // An axis above 2 moves no coordinate, yet the angles turn sign.
    EXPECT_EQ(MirrorRenderObject(box, 3), 1);
    EXPECT_POINT(Get(centre), 1, -2, 3);
    EXPECT_EQ(get_double(angle[0]), 10);
    EXPECT_EQ(get_double(angle[1]), 20);

    ILathe *lathe = Create<ILathe>(TC_LATHE);
    IVERTEX3DProperty *lc = nullptr;
    IVECTOR3DProperty *lv = nullptr;
    ASSERT_EQ(lathe->GetCentre(&lc), S_OK);
    ASSERT_EQ(lathe->GetVector(0, &lv), S_OK);
    Put(lc, 1, 2, 3);
    Put(lv, 0, 1, 0.5);
    // Mirroring the lathe about x negates its centre's x. The vector's x is 0, so it reads (0, 1,
    // 0.5) after the call.
    EXPECT_EQ(MirrorRenderObject(lathe, 0), 1);
    EXPECT_POINT(Get(lc), -1, 2, 3);
    EXPECT_POINT(Get(lv), 0, 1, 0.5);
}

TEST_F(TransformTest, ScaleSizesAndKeepShapeParameters)
{
    ISpiral *spiral = Create<ISpiral>(TC_SPIRAL);
    IVERTEX3DProperty *centre = nullptr;
    IDOUBLEProperty *diffusion = nullptr, *pitch = nullptr, *coils = nullptr, *radius[4];
    ASSERT_EQ(spiral->GetCentre(&centre), S_OK);
    ASSERT_EQ(spiral->GetDiffusion(&diffusion), S_OK);
    ASSERT_EQ(spiral->GetPitch(&pitch), S_OK);
    ASSERT_EQ(spiral->GetCoilCount(&coils), S_OK);
    Put(centre, 1, -2, 3);
    set_double(diffusion, 0.25);
    set_double(pitch, 0.7);
    set_double(coils, 3);
    for (DWORD i = 0; i < 4; ++i) {
        ASSERT_EQ(spiral->GetRadius(i, &radius[i]), S_OK);
        set_double(radius[i], 1.0 + i);
    }
    double mirrorShift = 1.5;
    ASSERT_EQ(spiral->SetMirror(0, 1, &mirrorShift), S_OK);
    // Scaling by 2 doubles the centre, the diffusion, all four radii and the mirror shift at (0,
    // 1), which goes from 1.5 to 3. Pitch and coil count keep their values.
    EXPECT_EQ(ScaleRenderObject(spiral, 2.0), 1);
    EXPECT_POINT(Get(centre), 2, -4, 6);
    EXPECT_EQ(get_double(diffusion), 0.5);
    for (DWORD i = 0; i < 4; ++i)
        EXPECT_EQ(get_double(radius[i]), 2.0 * (1.0 + i));
    EXPECT_EQ(get_double(pitch), 0.7);
    EXPECT_EQ(get_double(coils), 3);
    ASSERT_EQ(spiral->GetMirror(0, 1, &mirrorShift), S_OK);
    EXPECT_EQ(mirrorShift, 3.0);

    ICylindricSolid *cone = Create<ICylindricSolid>(TC_CYLINDRICSOLID_CONE);
    IDOUBLEProperty *height = nullptr, *border = nullptr, *r3 = nullptr;
    ASSERT_EQ(cone->GetHeight(&height), S_OK);
    ASSERT_EQ(cone->GetBorderWidth(&border), S_OK);
    ASSERT_EQ(cone->GetRadius(3, &r3), S_OK);
    set_double(height, 2);
    set_double(border, 0.1);
    set_double(r3, 0.3);
    // Halving is exact in binary, so 0.3 * 0.5 compares equal to 0.15. Height and radius 3 halve;
    // the border width stays 0.1.
    EXPECT_EQ(ScaleRenderObject(cone, 0.5), 1);
    EXPECT_EQ(get_double(height), 1);
    EXPECT_EQ(get_double(border), 0.1);
    EXPECT_EQ(get_double(r3), 0.15);
}

TEST_F(TransformTest, PipelineDirectionVectorsMirrorAndScaleButNeverMove)
{
    IPipeline *pipe = Create<IPipeline>(TC_PIPELINE);
    IVERTEX3DCProperty *vertex = nullptr;
    IVECTOR3DProperty *vector = nullptr;
    IDOUBLEProperty *size = nullptr, *globalRadius = nullptr;
    ASSERT_EQ(pipe->GetVertex(1, &vertex), S_OK);
    ASSERT_EQ(pipe->GetVector(1, &vector), S_OK);
    ASSERT_EQ(pipe->GetVectorSize(1, &size), S_OK);
    ASSERT_EQ(pipe->GetRadius(0xFFFFFFFFu, 1, &globalRadius), S_OK);
    // Vertex 1 starts at (1, 2, 3). Translating y by 1 gives (1, 3, 3), and turning 90 degrees
    // about the origin in z gives (3, -1, 3). Direction vector 1 keeps (0, 1, 0) through both.
    Put(vertex, 1, 2, 3);
    Put(vector, 0, 1, 0);
    set_double(size, 0.5);
    set_double(globalRadius, 0.25);
    EXPECT_EQ(TranslateRenderObject(pipe, 1, 1.0), 1);
    EXPECT_EQ(RotateRenderObject(pipe, 2, 90, 0), 1);
    EXPECT_POINT(Get(vector), 0, 1, 0);
    EXPECT_POINT(Get(vertex), 3, -1, 3);
    // Mirroring about y flips the direction vector to (0, -1, 0) and the vertex to (3, 1, 3).
    EXPECT_EQ(MirrorRenderObject(pipe, 1), 1);
    EXPECT_POINT(Get(vector), 0, -1, 0);
    // Scaling by 2 doubles the vector, the vertex, the vector size and the radius read at index
    // 0xFFFFFFFF.
    EXPECT_EQ(ScaleRenderObject(pipe, 2), 1);
    EXPECT_POINT(Get(vector), 0, -2, 0);
    EXPECT_POINT(Get(vertex), 6, 2, 6);
    EXPECT_EQ(get_double(size), 1.0);
    EXPECT_EQ(get_double(globalRadius), 0.5);
}

TEST_F(TransformTest, MeshTurnsItsVerticesAndMovesItsCentre)
{
    IMesh *mesh = Create<IMesh>(TC_MESH);
    const VERTEX3D points[2] = {{1, 0, 0}, {3, 0, 0}};
    ASSERT_EQ(mesh->AddVertices(points, 2), S_OK);
    IVERTEX3DProperty *centre = nullptr;
    ASSERT_EQ(mesh->GetCentre(&centre), S_OK);
    Put(centre, 1, 1, 1);
    // The turn goes about the middle of the vertices, (2, 0, 0): vertex (1, 0, 0) goes to (2, 1,
    // 0). The mesh's centre property stays (1, 1, 1).
    EXPECT_EQ(RotateRenderObject(mesh, 2, 90, 1), 1);
    VERTEX3D v;
    ASSERT_EQ(mesh->GetVertex(0, &v), S_OK);
    EXPECT_POINT(v, 2, 1, 0);
    EXPECT_POINT(Get(centre), 1, 1, 1);
    // Mirror and translate act on the centre only: (1, 1, 1) becomes (1, -1, 1), then (2, -1, 1).
    // Vertex 0 stays at (2, 1, 0).
    EXPECT_EQ(MirrorRenderObject(mesh, 1), 1);
    EXPECT_EQ(TranslateRenderObject(mesh, 0, 1), 1);
    ASSERT_EQ(mesh->GetVertex(0, &v), S_OK);
    EXPECT_POINT(v, 2, 1, 0);
    EXPECT_POINT(Get(centre), 2, -1, 1);
}

TEST_F(TransformTest, GridLatticeFollowsEveryTransform)
{
    IGrid *grid = Create<IGrid>(TC_GRID);
    DWORD cols = 0, rows = 0;
    ASSERT_EQ(grid->GetDimensions(&cols, &rows), S_OK);
    IVERTEX3DProperty *last = nullptr;
    // The vertex at (cols, rows) is the far corner of the lattice.
    ASSERT_EQ(grid->GetVertex(cols, rows, &last), S_OK);
    Put(last, 1, 2, 3);
    // (1, 2, 3) is mirrored in z to (1, 2, -3), translated in x to (2, 2, -3), then scaled by 3 to
    // (6, 6, -9).
    EXPECT_EQ(MirrorRenderObject(grid, 2), 1);
    EXPECT_EQ(TranslateRenderObject(grid, 0, 1), 1);
    EXPECT_EQ(ScaleRenderObject(grid, 3), 1);
    EXPECT_POINT(Get(last), 6, 6, -9);
}

TEST_F(TransformTest, ModelPassesMirrorScaleAndRotateToItsChildren)
{
    IModel *model = Create<IModel>(TC_MODEL);
    IModel *inner = AddChild<IModel>(model, TC_MODEL);
    IVertex *vertex = AddChild<IVertex>(inner, TC_VERTEX);
    ILine *line = AddChild<ILine>(model, TC_LINE);
    IVERTEX3DProperty *centre = nullptr, *innerCentre = nullptr;
    IVECTOR3DProperty *vec = nullptr;
    IDOUBLEProperty *angle = nullptr;
    IVERTEX3DCProperty *vp = nullptr, *lp = nullptr;
    ASSERT_EQ(model->GetCentre(&centre), S_OK);
    ASSERT_EQ(inner->GetCentre(&innerCentre), S_OK);
    ASSERT_EQ(model->GetVectors(2, &vec), S_OK);
    ASSERT_EQ(model->GetAngles(1, &angle), S_OK);
    ASSERT_EQ(vertex->GetVertex(&vp), S_OK);
    ASSERT_EQ(line->GetVertex(0, &lp), S_OK);
    Put(centre, 1, 1, 1);
    Put(innerCentre, 2, 2, 2);
    Put(vec, 0, 0, 1);
    set_double(angle, 45);
    Put(vp, 3, 3, 3);
    Put(lp, 4, 0, 0);

    // Translation moves only the model's own centre. The nested model's centre and the vertex
    // under it keep their values.
    EXPECT_EQ(TranslateRenderObject(model, 1, 2.0), 1);
    EXPECT_POINT(Get(centre), 1, 3, 1);
    EXPECT_POINT(Get(innerCentre), 2, 2, 2);
    EXPECT_POINT(Get(vp), 3, 3, 3);

    // Mirror reaches every level: the model's centre, vector and angle, the nested model's centre,
    // and the vertex two levels down.
    EXPECT_EQ(MirrorRenderObject(model, 2), 1);
    EXPECT_POINT(Get(centre), 1, 3, -1);
    EXPECT_POINT(Get(vec), 0, 0, -1);
    EXPECT_EQ(get_double(angle), -45);
    EXPECT_POINT(Get(innerCentre), 2, 2, -2);
    EXPECT_POINT(Get(vp), 3, 3, -3);

    // Scale doubles centres and vertices at each level. The model's direction vector keeps (0, 0,
    // -1).
    EXPECT_EQ(ScaleRenderObject(model, 2), 1);
    EXPECT_POINT(Get(centre), 2, 6, -2);
    EXPECT_POINT(Get(vec), 0, 0, -1);
    EXPECT_POINT(Get(innerCentre), 4, 4, -4);
    EXPECT_POINT(Get(vp), 6, 6, -6);

    // Rotate turns the children (the line about the origin, the model's own values stay).
    EXPECT_EQ(RotateRenderObject(model, 2, 90, 1), 1);
    EXPECT_POINT(Get(centre), 2, 6, -2);
    // The line vertex (4, 0, 0) was left alone by the z mirror and became (8, 0, 0) under the
    // scale. A 90 degree turn about the origin takes it to (0, -8, 0). The vertex inside the
    // nested model keeps (6, 6, -6).
    EXPECT_POINT(Get(lp), 0, -8, 0);
    EXPECT_POINT(Get(vp), 6, 6, -6);
}

} // namespace
