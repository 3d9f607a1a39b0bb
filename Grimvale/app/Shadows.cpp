// Baked shading of a compiled environment. Every shaded object gets a translucent black copy
// placed right after it ("#name SHADOW"), whose faces, corners or texture grow more opaque the
// more the surface turns away from the level's light; the main ground grid has its own texture
// darkened instead, and the grass loses as much brightness as the ground did on average.
//
// Everywhere: t = angle between the outward normal and the direction to the light, over pi (0
// facing the light, 1 facing away); a shading colour is black with alpha trunc(t x 255), a
// texture channel becomes trunc((1 - t) x channel).
#include "App.h"

#include <Common.h>
#include <Environment.h>
#include <Helpers.h>
#include <ModelUtil.h>

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSolids.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

using grimvale::AngleBetween;

// Box and hexahedron faces: their corners, and the colour axis of each face.
const int kFaceOrder[6] = {4, 0, 5, 1, 2, 3};
const int kFaceCorners[6][4] = {{3, 0, 4, 7}, {5, 1, 2, 6}, {2, 3, 7, 6}, {4, 0, 1, 5}, {1, 0, 3, 2}, {7, 4, 5, 6}};
int FaceAxis(int face) { return face / 2; }

struct WORLD_TRANSFORM
{
    VECTOR3D t;
    double s;
    VERTEX3D Point(const VERTEX3D &p) const { return VERTEX3D(p.x * s + t.x, p.y * s + t.y, p.z * s + t.z); }
};

VECTOR3D Towards(const VERTEX3D &from, const VERTEX3D &to) { return VECTOR3D(to.x - from.x, to.y - from.y, to.z - from.z); }

// The shading value of a surface with the normal at the point.
double ShadeValue(const VECTOR3D &normal, const VERTEX3D &point, const VERTEX3D &light)
{
    return AngleBetween(normal, Towards(point, light)) / GAME_PI;
}

COLORREF ShadeColor(uint32_t alpha) { return static_cast<COLORREF>(alpha << 24); }
uint32_t Alpha(double t) { return static_cast<uint32_t>(t * 255); }
int Wrap16(int v) { return ((v % 16) + 16) % 16; }

bool IsDrawn(IDWORDProperty *state)
{
    const DWORD v = state ? get_dword(state) : 0;
    return v == 3 || v == 4;
}

void SetState(IDWORDProperty *state, DWORD value)
{
    if (state)
        set_dword(state, value);
}

void SetOn(IBOOLProperty *flag)
{
    if (flag)
        set_bool(flag, TRUE);
}

// The angle between two 2-D vectors; 0 when either has no length.
double AngleBetween2D(const POINT2 &a, const POINT2 &b)
{
    const double la = grimvale::VectorLength2D(a), lb = grimvale::VectorLength2D(b);
    if (la == 0 || lb == 0)
        return 0;
    return std::acos(std::max(-1.0, std::min(1.0, grimvale::DotProduct2D(a, b) / (la * lb))));
}

// The names of the object and its ancestors joined by "/", outermost first.
void GetObjectPath(IKavroEngineObject *object, char *text, size_t size)
{
    text[0] = 0;
    IKavroEngineObject *current = object;
    current->AddRef();
    for (bool first = true; current; first = false) {
        char name[128] = "";
        current->GetName(name, sizeof(name), FALSE);
        if (!first)
            StringInsert(text, size, 0, "/");
        StringInsert(text, size, 0, name);
        IKavroEngineObject *parent = nullptr;
        if (FAILED(current->GetParent(&parent)))
            parent = nullptr;
        current->Release();
        current = parent;
    }
}

// The shading takes objects as upright: a turned axis is reported, and the object is still
// shaded as if it were upright.
void CheckUniformAngle(IRenderObject *object, const char *name, IDOUBLEProperty *angle)
{
    if (strchr(name, '!') || !angle || get_double(angle) == 0)
        return;
    char path[1024];
    GetObjectPath(object, path, sizeof(path));
    ShowMessage("GenerateShadows(): Warning - %s has non-uniformed angle", path);
}

void CheckUniformVector(IRenderObject *object, const char *name, IVECTOR3DProperty *vector)
{
    if (strchr(name, '!') || !vector)
        return;
    const VECTOR3D v = get_vector3d(vector);
    if (v.x == 0 && v.y > 0 && v.z == 0)
        return;
    char path[1024];
    GetObjectPath(object, path, sizeof(path));
    ShowMessage("GenerateShadows(): Warning - %s has non-uniformed vector", path);
}

// Boxes and cylindric solids: their axis vector and the turn about it.
template <class Solid>
void CheckUpright(Solid *solid, IRenderObject *caster, const char *name)
{
    IVECTOR3DProperty *vector = nullptr;
    solid->GetVector(0, &vector);
    CheckUniformVector(caster, name, vector);
    IDOUBLEProperty *angle = nullptr;
    solid->GetAngle(1, &angle);
    CheckUniformAngle(caster, name, angle);
}

// The solid's centre in world coordinates.
template <class Solid>
VERTEX3D WorldCentre(Solid *solid, const WORLD_TRANSFORM &w)
{
    IVERTEX3DProperty *centre = nullptr;
    solid->GetCentre(&centre);
    return w.Point(centre ? get_vertex3d(centre) : VERTEX3D(0, 0, 0));
}

// One of the solid's angles (degrees).
template <class Solid>
double AngleOf(Solid *solid, DWORD which)
{
    IDOUBLEProperty *angle = nullptr;
    solid->GetAngle(which, &angle);
    return angle ? get_double(angle) : 0;
}

// A new child of the model of the caster's type, a copy of it (with a reference).
IRenderObject *AddCopy(IModel *parent, TYPECODE code, IRenderObject *caster)
{
    IRenderObject *copy = nullptr;
    if (FAILED(parent->AddChild(code, &copy)) || !copy)
        return nullptr;
    copy->CopyFrom(caster);
    return copy;
}

// A 16-column shading texture added to the model; answers its index there.
int AddShadingTexture(IModel *parent, const char *prefix, UINT height, const std::vector<uint8_t> &alpha)
{
    std::vector<uint8_t> pixels(alpha.size() * 4, 0);
    for (size_t k = 0; k < alpha.size(); ++k)
        pixels[k * 4 + 3] = alpha[k];
    IKavroEngineTexture *texture = nullptr;
    if (FAILED(parent->AddTexture(TC_TEXTURE_RGBA32, 16, height, pixels.data(), TEXTURESOURCE_RAW, &texture)) ||
        !texture)
        return -1;
    char name[128];
    snprintf(name, sizeof(name), "%s%d", prefix, rand());
    texture->SetName(name, FALSE);
    int index = -1;
    parent->GetChildIndex(texture, &index);
    texture->Release();
    return index;
}

// The texture column turned towards the light, for an object turned by angle (degrees) about
// its upright axis, with D the direction to the light.
int LitColumn(const VECTOR3D &d, double angle)
{
    const double v = AngleBetween2D(POINT2{-1, 0}, POINT2{d.x, d.z}) - angle * GAME_PI / 180;
    const double s = d.z > 0 ? -1 : 1;
    return Wrap16(8 - static_cast<int>(-8 * s * v / GAME_PI));
}

template <class Solid>
void ShadeQuadFace(Solid *copy, int face, const uint32_t alpha[4])
{
    IBOOLProperty *blend = nullptr;
    copy->GetAlphaBlend(face, &blend);
    SetOn(blend);
    for (int k = 0; k < 4; ++k) {
        ICOLORREFProperty *colour = nullptr;
        if (SUCCEEDED(copy->GetColor(kFaceCorners[face][k], FaceAxis(face), &colour)) && colour)
            set_color(colour, ShadeColor(alpha[k]));
    }
}

// The visible faces of a box or hexahedron; false when none is.
template <class Solid>
bool VisibleFaces(Solid *solid, bool visible[6])
{
    bool any = false;
    for (int face : kFaceOrder) {
        IDWORDProperty *state = nullptr;
        solid->GetRenderState(face, &state);
        visible[face] = IsDrawn(state);
        any = any || visible[face];
    }
    return any;
}

// Shades the faces of the copy: alpha[face] gives the four corner alphas of each visible face.
template <class Solid, class F>
void ShadeFaces(Solid *copy, const bool visible[6], F alphaOf)
{
    for (int face : kFaceOrder) {
        IDWORDProperty *state = nullptr;
        copy->GetRenderState(face, &state);
        if (!visible[face]) {
            SetState(state, 0);
            continue;
        }
        SetState(state, 3);
        uint32_t alpha[4];
        alphaOf(face, alpha);
        ShadeQuadFace(copy, face, alpha);
    }
}

IRenderObject *ShadeBox(IModel *parent, IRenderObject *caster, const char *name, const WORLD_TRANSFORM &w,
                        const VERTEX3D &light)
{
    IBox *box = QueryBorrowed<IBox>(caster, IID_IBox);
    if (!box)
        return nullptr;
    CheckUpright(box, caster, name);
    bool visible[6];
    if (!VisibleFaces(box, visible))
        return nullptr;
    IRenderObject *copy = AddCopy(parent, TC_BOX, caster);
    IBox *shade = copy ? QueryBorrowed<IBox>(copy, IID_IBox) : nullptr;
    if (!shade)
        return copy;

    IVECTOR3DProperty *dimensions = nullptr;
    box->GetDimensions(&dimensions);
    const VERTEX3D c = WorldCentre(box, w);
    const VECTOR3D size = dimensions ? get_vector3d(dimensions) : VECTOR3D(0, 0, 0);
    const VECTOR3D h(size.x * w.s / 2, size.y * w.s / 2, size.z * w.s / 2);
    const double turn = -AngleOf(box, 0) * GAME_PI / 180;
    static const int kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    VERTEX3D corners[8];
    for (int k = 0; k < 8; ++k) {
        const POINT2 p{c.x + kSigns[k][0] * h.x, c.z + kSigns[k][2] * h.z};
        POINT2 turned;
        grimvale::RotatePoint2D(POINT2{c.x, c.z}, p, turn, turned);
        corners[k] = VERTEX3D(turned.x, c.y + kSigns[k][1] * h.y, turned.y);
    }
    ShadeFaces(shade, visible, [&](int face, uint32_t alpha[4]) {
        VERTEX3D fc(0, 0, 0);
        for (int k : kFaceCorners[face])
            fc = VERTEX3D(fc.x + corners[k].x / 4, fc.y + corners[k].y / 4, fc.z + corners[k].z / 4);
        const uint32_t a = Alpha(ShadeValue(Towards(c, fc), fc, light));
        std::fill(alpha, alpha + 4, a);
    });
    return copy;
}

IRenderObject *ShadeHexahedron(IModel *parent, IRenderObject *caster, const WORLD_TRANSFORM &w,
                               const VERTEX3D &light)
{
    IHexahedron *hexahedron = QueryBorrowed<IHexahedron>(caster, IID_IHexahedron);
    if (!hexahedron)
        return nullptr;
    bool visible[6];
    if (!VisibleFaces(hexahedron, visible))
        return nullptr;
    IRenderObject *copy = AddCopy(parent, TC_HEXAHEDRON, caster);
    IHexahedron *shade = copy ? QueryBorrowed<IHexahedron>(copy, IID_IHexahedron) : nullptr;
    if (!shade)
        return copy;
    SOLID_BODY solid = {};
    for (int k = 0; k < 8; ++k) {
        IVERTEX3DProperty *vertex = nullptr;
        hexahedron->GetVertex(k, &vertex);
        solid.corners[k] = w.Point(vertex ? get_vertex3d(vertex) : VERTEX3D(0, 0, 0));
        solid.centre = VERTEX3D(solid.centre.x + solid.corners[k].x / 8, solid.centre.y + solid.corners[k].y / 8,
                                solid.centre.z + solid.corners[k].z / 8);
    }
    ShadeFaces(shade, visible, [&](int face, uint32_t alpha[4]) {
        const int *q = kFaceCorners[face];
        double t[2];
        const int triangles[2][3] = {{q[0], q[1], q[2]}, {q[2], q[3], q[0]}};
        for (int n = 0; n < 2; ++n) {
            SetupCollisionTriangle(solid, n, triangles[n][0], triangles[n][1], triangles[n][2]);
            const COLLISION_PLANE &plane = solid.triangles[n].planes[0];
            const VERTEX3D centroid((plane.points[0].x + plane.points[1].x + plane.points[2].x) / 3,
                                    (plane.points[0].y + plane.points[1].y + plane.points[2].y) / 3,
                                    (plane.points[0].z + plane.points[1].z + plane.points[2].z) / 3);
            t[n] = ShadeValue(plane.normal, centroid, light);
        }
        // Corners a and c take the first triangle's value alone (254 t1).
        alpha[0] = static_cast<uint32_t>(t[0] * 2 * 127);
        alpha[1] = Alpha(t[0]);
        alpha[2] = alpha[0];
        alpha[3] = Alpha(t[1]);
    });
    return copy;
}

IRenderObject *ShadeCylindricSolid(IModel *parent, IRenderObject *caster, TYPECODE code, const char *name,
                                   const WORLD_TRANSFORM &w, const VERTEX3D &light)
{
    ICylindricSolid *solid = QueryBorrowed<ICylindricSolid>(caster, IID_ICylindricSolid);
    if (!solid)
        return nullptr;
    CheckUpright(solid, caster, name);
    bool visible[3];
    for (DWORD face = 0; face < 3; ++face) {
        IDWORDProperty *state = nullptr;
        solid->GetRenderState(face, &state);
        visible[face] = IsDrawn(state);
    }
    if (!visible[0] && !visible[1] && !visible[2])
        return nullptr;
    IRenderObject *copy = AddCopy(parent, code, caster);
    ICylindricSolid *shade = copy ? QueryBorrowed<ICylindricSolid>(copy, IID_ICylindricSolid) : nullptr;
    if (!shade)
        return copy;
    const VERTEX3D c = WorldCentre(solid, w);
    const VECTOR3D d = Towards(c, light);

    IDWORDProperty *mantleState = nullptr;
    shade->GetRenderState(0, &mantleState);
    if (visible[0]) {
        const int b = LitColumn(d, AngleOf(solid, 0));
        std::vector<uint8_t> alpha(16 * 4);
        for (int column = b - 8; column <= b + 7; ++column)
            for (int row = 0; row < 4; ++row)
                alpha[row * 16 + Wrap16(column)] = static_cast<uint8_t>(0.125 * 192 * std::abs(b - column));
        const int index = AddShadingTexture(parent, "CylindricSolid_Shadow_", 4, alpha);
        IINTProperty *texture = nullptr;
        shade->GetTexture(0, &texture);
        if (texture)
            set_int(texture, index);
        ITEXCOORDProperty *coordinate = nullptr;
        shade->GetTexCoord(0, &coordinate);
        if (coordinate)
            set_u(coordinate, 1.0);
        IBOOLProperty *blend = nullptr;
        shade->GetAlphaBlend(0, &blend);
        SetOn(blend);
    } else {
        SetState(mantleState, 0);
    }
    for (DWORD face = 1; face <= 2; ++face) {
        IDWORDProperty *state = nullptr;
        shade->GetRenderState(face, &state);
        if (!visible[face]) {
            SetState(state, 0);
            continue;
        }
        SetState(state, 3);
        const VECTOR3D normal(0, face == 1 ? -1 : 1, 0);
        ICOLORREFProperty *colour = nullptr;
        shade->GetColor(face, &colour);
        if (colour)
            set_color(colour, ShadeColor(Alpha(AngleBetween(normal, d) / GAME_PI)));
        IBOOLProperty *blend = nullptr;
        shade->GetAlphaBlend(face, &blend);
        SetOn(blend);
    }
    return copy;
}

IRenderObject *ShadeSphere(IModel *parent, IRenderObject *caster, const char *name, const WORLD_TRANSFORM &w,
                           const VERTEX3D &light)
{
    ISphere *sphere = QueryBorrowed<ISphere>(caster, IID_ISphere);
    if (!sphere)
        return nullptr;
    IVECTOR3DProperty *vector = nullptr;
    sphere->GetVector(&vector);
    CheckUniformVector(caster, name, vector);
    IDWORDProperty *state = nullptr;
    sphere->GetRenderState(&state);
    if (!IsDrawn(state))
        return nullptr;
    const VERTEX3D c = WorldCentre(sphere, w);
    const VECTOR3D d = Towards(c, light);
    const int b = LitColumn(d, AngleOf(sphere, 0));
    // The light's elevation gives the row turned towards it.
    const double u = AngleBetween(VECTOR3D(d.x, 0, d.z), d);
    const double s = light.y < c.y ? 1 : -1;
    const int r = Wrap16(8 - static_cast<int>(-8 * s * u / (GAME_PI / 2)));
    std::vector<uint8_t> alpha(16 * 16);
    for (int row = r - 8; row <= r + 7; ++row)
        for (int column = b - 8; column <= b + 7; ++column)
            alpha[Wrap16(row) * 16 + Wrap16(column)] =
                static_cast<uint8_t>(0.125 * 192 * std::max(std::abs(r - row), std::abs(b - column)));
    const int index = AddShadingTexture(parent, "Sphere_Shadow_", 16, alpha);
    IRenderObject *copy = AddCopy(parent, TC_SPHERE, caster);
    ISphere *shade = copy ? QueryBorrowed<ISphere>(copy, IID_ISphere) : nullptr;
    if (!shade)
        return copy;
    IINTProperty *texture = nullptr;
    shade->GetTexture(&texture);
    if (texture)
        set_int(texture, index);
    IBOOLProperty *blend = nullptr;
    shade->GetAlphaBlend(&blend);
    SetOn(blend);
    return copy;
}

VERTEX3D Lattice(IGrid *grid, DWORD c, DWORD r)
{
    IVERTEX3DProperty *vertex = nullptr;
    grid->GetVertex(c, r, &vertex);
    return vertex ? get_vertex3d(vertex) : VERTEX3D(0, 0, 0);
}

// A texture's pixels with their layout.
struct TEXTURE_PIXELS
{
    UINT width = 0, height = 0;
    size_t bytes = 0;           // per pixel: 3 or 4
    std::vector<uint8_t> data;
};

// False when the texture holds no complete image.
bool ReadPixels(IKavroEngineTexture *texture, TEXTURE_PIXELS &out)
{
    UINT size = 0;
    TYPECODE code = 0;
    texture->GetWidth(&out.width);
    texture->GetHeight(&out.height);
    texture->GetTypeCode(&code);
    size = HeldPixelBytes(texture);
    out.bytes = code == TC_TEXTURE_RGB24 ? 3 : 4;
    if (out.width == 0 || out.height == 0 || size != static_cast<size_t>(out.width) * out.height * out.bytes)
        return false;
    out.data.resize(size);
    return SUCCEEDED(texture->GetPixels(out.data.data(), size));
}

void WritePixels(IKavroEngineTexture *texture, const TEXTURE_PIXELS &pixels)
{
    texture->SetPixels(pixels.data.data(), static_cast<UINT>(pixels.data.size()));
}

// The first span i of [i step - 1, (i + 1) step - 1] holding v; the first or last span outside.
DWORD FindSpan(double v, double step, DWORD count)
{
    const double guess = step > 0 ? std::floor((v + 1) / step) : 0;
    for (double i = guess - 1; i <= guess + 1; ++i)
        if (i >= 0 && i < count && i * step - 1 <= v && v <= (i + 1) * step - 1)
            return static_cast<DWORD>(i);
    return v < -1 ? 0 : count - 1;
}

// Bakes the shading into the main ground grid's texture; answers the average loss per channel.
long BakeGroundTexture(IModel *parent, IGrid *grid, const WORLD_TRANSFORM &w, const VERTEX3D &light)
{
    DWORD columns = 0, rows = 0;
    grid->GetDimensions(&columns, &rows);
    if (columns == 0 || rows == 0)
        return 0;
    const VERTEX3D a = Lattice(grid, 0, 0), b = Lattice(grid, 1, 1);
    const double width = std::fabs(a.x - b.x), depth = std::fabs(a.z - b.z);
    // Every field is split along the diagonal its own state chooses, as the level loader does.
    std::vector<GROUND_FIELD> fields(static_cast<size_t>(columns) * rows);
    for (DWORD r = 0; r < rows; ++r)
        for (DWORD c = 0; c < columns; ++c) {
            IDWORDProperty *state = nullptr;
            grid->GetFieldState(c, r, &state);
            SetupGroundField(fields[r * columns + c], w.Point(Lattice(grid, c, r)), w.Point(Lattice(grid, c + 1, r)),
                             w.Point(Lattice(grid, c, r + 1)), w.Point(Lattice(grid, c + 1, r + 1)),
                             state && get_dword(state) != 0, c, r, width, depth);
        }

    IINTProperty *textureIndex = nullptr;
    grid->GetTexture(GRID_WHOLE, 0, &textureIndex);
    IKavroEngineTexture *texture = nullptr;
    if (!textureIndex || FAILED(GetValidTexture(parent, get_int(textureIndex), &texture)) || !texture)
        return 0;
    TEXTURE_PIXELS pixels;
    if (!ReadPixels(texture, pixels)) {
        texture->Release();
        return 0;
    }
    const UINT W = pixels.width, H = pixels.height;
    // The per-texel tables come from the engine's allocation: a failure ends the program with
    // its out-of-memory message (W x H is bounded by the pixels the texture really holds).
    std_vector<double, 1> value(W * H);
    for (UINT k = 0; k < H; ++k)
        for (UINT i = 0; i < W; ++i) {
            const VERTEX3D p((i + 0.5) * 2 / W - 1, -1, (H - k - 0.5) * 2 / H - 1);
            const GROUND_FIELD &f = fields[FindSpan(p.z, depth, rows) * columns + FindSpan(p.x, width, columns)];
            const COLLISION_PLANE &half = p.z <= f.slope * p.x + f.offset ? f.first : f.second;
            value[static_cast<size_t>(k) * W + i] = ShadeValue(half.normal, p, light);
        }
    // The mean over the 31 x 31 window about each texel, clipped to the texture: row sums first,
    // then column sums of those.
    const int R = 15;
    std_vector<double, 1> across(value.GetCount());
    for (UINT k = 0; k < H; ++k)
        for (UINT i = 0; i < W; ++i) {
            double sum = 0;
            for (int j = std::max(0, static_cast<int>(i) - R); j <= std::min<int>(W - 1, i + R); ++j)
                sum += value[static_cast<size_t>(k) * W + j];
            across[static_cast<size_t>(k) * W + i] = sum;
        }
    for (UINT k = 0; k < H; ++k) {
        const int k0 = std::max(0, static_cast<int>(k) - R), k1 = std::min<int>(H - 1, k + R);
        for (UINT i = 0; i < W; ++i) {
            const int i0 = std::max(0, static_cast<int>(i) - R), i1 = std::min<int>(W - 1, i + R);
            double sum = 0;
            for (int j = k0; j <= k1; ++j)
                sum += across[static_cast<size_t>(j) * W + i];
            value[static_cast<size_t>(k) * W + i] = sum / ((k1 - k0 + 1) * (i1 - i0 + 1));
        }
    }

    uint64_t removed = 0;
    for (size_t n = 0; n < value.GetCount(); ++n)
        for (size_t ch = 0; ch < 3; ++ch) {
            uint8_t &byte = pixels.data[n * pixels.bytes + ch];
            const uint8_t darker = static_cast<uint8_t>((1 - value[n]) * byte);
            removed += byte - darker;
            byte = darker;
        }
    WritePixels(texture, pixels);
    texture->Release();
    return static_cast<long>(removed / (static_cast<uint64_t>(W) * H * 3));
}

// A grid's shading copy with one shading colour per field corner; the main ground grid is
// baked into its texture instead (adding its average loss to loss).
IRenderObject *ShadeGrid(IModel *parent, IRenderObject *caster, const char *name, const WORLD_TRANSFORM &w,
                         const VERTEX3D &light, long &loss)
{
    IGrid *grid = QueryBorrowed<IGrid>(caster, IID_IGrid);
    if (!grid)
        return nullptr;
    IBOOLProperty *separate = nullptr;
    grid->GetState(GRIDSTATE_SEPARATED_FIELDS, &separate);
    const bool separated = separate && get_bool(separate);
    DWORD columns = 0, rows = 0;
    grid->GetDimensions(&columns, &rows);
    bool visible = true;
    if (separated) {
        for (DWORD r = 0; r < rows; ++r)
            for (DWORD c = 0; c < columns; ++c) {
                IDWORDProperty *state = nullptr;
                grid->GetRenderState(c, r, &state);
                visible = visible && IsDrawn(state);
            }
    } else {
        IDWORDProperty *state = nullptr;
        grid->GetRenderState(GRID_WHOLE, 0, &state);
        visible = IsDrawn(state);
    }
    if (!visible)
        return nullptr;
    if (strstr(name, "<regular>")) {
        loss += BakeGroundTexture(parent, grid, w, light);
        return nullptr;
    }
    if (!separated)
        ShowMessage("Warning: GenerateShadows() - grid \"%s\" doesn't have set 'SeparatedFields' property", name);
    IRenderObject *copy = AddCopy(parent, TC_GRID, caster);
    IGrid *shade = copy ? QueryBorrowed<IGrid>(copy, IID_IGrid) : nullptr;
    if (!shade)
        return copy;
    IBOOLProperty *shadeSeparate = nullptr;
    shade->GetState(GRIDSTATE_SEPARATED_FIELDS, &shadeSeparate);
    SetOn(shadeSeparate);
    auto upwards = [](VECTOR3D n) { return n.y < 0 ? grimvale::Negated(n) : n; };
    for (DWORD r = 0; r < rows; ++r)
        for (DWORD c = 0; c < columns; ++c) {
            IDWORDProperty *state = nullptr;
            shade->GetRenderState(c, r, &state);
            SetState(state, 3);
            IBOOLProperty *blend = nullptr;
            shade->GetAlphaBlend(c, r, &blend);
            SetOn(blend);
            const VERTEX3D p00 = w.Point(Lattice(grid, c, r)), p10 = w.Point(Lattice(grid, c + 1, r));
            const VERTEX3D p01 = w.Point(Lattice(grid, c, r + 1)), p11 = w.Point(Lattice(grid, c + 1, r + 1));
            VECTOR3D na, nb;
            grimvale::CrossProduct(Towards(p00, p10), Towards(p00, p01), na);
            grimvale::CrossProduct(Towards(p11, p01), Towards(p11, p10), nb);
            const double ta = ShadeValue(upwards(na), p00, light), tb = ShadeValue(upwards(nb), p11, light);
            const uint32_t alpha[4] = {Alpha(ta), Alpha((ta + tb) / 2), Alpha(tb), Alpha((ta + tb) / 2)};
            for (DWORD corner = 0; corner < 4; ++corner) {
                ICOLORREFProperty *colour = nullptr;
                if (SUCCEEDED(shade->GetColor(c, r, corner, &colour)) && colour)
                    set_color(colour, ShadeColor(alpha[corner]));
            }
        }
    return copy;
}

// Every sward texture of the grass loses the ground's average loss in each channel.
void DarkenGrass(IModel *environment, IGrass *grass, long loss)
{
    UINT count = 0;
    grass->GetSwardTypeCount(&count);
    for (UINT n = 0; n < count; ++n) {
        SWARDTYPE sward = {};
        IKavroEngineTexture *texture = nullptr;
        if (FAILED(grass->GetSwardType(n, &sward)) || FAILED(GetValidTexture(environment, sward.Texture, &texture)) ||
            !texture)
            continue;
        TEXTURE_PIXELS pixels;
        if (ReadPixels(texture, pixels)) {
            for (size_t p = 0; p < pixels.data.size(); p += pixels.bytes)
                for (size_t ch = 0; ch < 3; ++ch)
                    pixels.data[p + ch] = static_cast<uint8_t>(std::max<long>(0, pixels.data[p + ch] - loss));
            WritePixels(texture, pixels);
        }
        texture->Release();
    }
}

// The grass with the lowest index among the environment's advanced objects, or NULL (no own
// reference: the environment holds it).
IGrass *FindGrass(IModel *environment)
{
    IGrass *found = nullptr;
    ForEachAdvancedObject(environment, [&found](IRenderObject *object) {
        TYPECODE code = 0;
        object->GetTypeCode(&code);
        if (!found && code == TC_GRASS)
            found = QueryBorrowed<IGrass>(object, IID_IGrass);
    });
    return found;
}

// Every object of the model tree that may get shading, in tree order: nothing under a model
// whose name holds "$" or "<trees>", no object whose name holds "$" (pointers without references).
void CollectShadowCasters(IModel *model, std::vector<IRenderObject *> &list)
{
    char name[128] = "";
    model->GetName(name, sizeof(name), FALSE);
    if (strchr(name, '$') || strstr(name, "<trees>"))
        return;
    ForEachChild(model, [&list](IRenderObject *child, TYPECODE code) {
        char childName[128] = "";
        child->GetName(childName, sizeof(childName), FALSE);
        if (strchr(childName, '$'))
            return;
        if (code != TC_MODEL)
            list.push_back(child);
        else if (IModel *sub = QueryBorrowed<IModel>(child, IID_IModel))
            CollectShadowCasters(sub, list);
    });
}

} // namespace

namespace {
void GenerateShadowsIn(IModel *environment);
} // namespace

void GenerateShadows(IModel *environment)
{
    if (!environment)
        return;
    // The tables of the baked shading are as large as the ground's texture: running out of
    // memory for any of them is the program's out-of-memory end, never an abort.
    try {
        GenerateShadowsIn(environment);
    } catch (const std::bad_alloc &) {
        KavroOutOfMemory();
    }
}

namespace {

void GenerateShadowsIn(IModel *environment)
{
    const VERTEX3D light = g_pLightPosition ? get_vertex3d(g_pLightPosition) : VERTEX3D(0, 0, 0);
    IGrass *grass = FindGrass(environment);
    std::vector<IRenderObject *> casters;
    CollectShadowCasters(environment, casters);
    long loss = 0;
    for (IRenderObject *caster : casters) {
        TYPECODE code = 0;
        caster->GetTypeCode(&code);
        char name[128] = "";
        caster->GetName(name, sizeof(name), FALSE);
        IModel *parent = ParentModel(caster);
        if (!parent)
            continue;
        WORLD_TRANSFORM w;
        GetWorldTransform(parent, w.t, w.s);
        int index = -1;
        parent->GetChildIndex(caster, &index);
        IRenderObject *copy = nullptr;
        if (code == TC_BOX)
            copy = ShadeBox(parent, caster, name, w, light);
        else if (code == TC_HEXAHEDRON)
            copy = ShadeHexahedron(parent, caster, w, light);
        else if (IsCylindricSolid(code))
            copy = ShadeCylindricSolid(parent, caster, code, name, w, light);
        else if (code == TC_SPHERE)
            copy = ShadeSphere(parent, caster, name, w, light);
        else if (code == TC_GRID)
            copy = ShadeGrid(parent, caster, name, w, light, loss);
        if (copy) {
            parent->MoveChild(copy, index + 1);
            char shadowName[128];
            StringCopy(shadowName, sizeof(shadowName), name);
            if (!strchr(shadowName, '#'))
                StringInsert(shadowName, sizeof(shadowName), 0, "#");
            StringAppend(shadowName, sizeof(shadowName), " SHADOW");
            copy->SetName(shadowName, FALSE);
            copy->Release();
        }
        parent->Release();
    }
    if (grass)
        DarkenGrass(environment, grass, loss);
}

} // namespace
