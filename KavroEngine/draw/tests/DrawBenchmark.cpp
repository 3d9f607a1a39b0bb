// Draws generated scenes for a number of frames (default 300) into a hidden 256 x 256 window: a
// few thousand points, lines, polylines, triangles, quads, polygons and circles; a 128 x 128 grid
// with 300 spheres and 300 tori; the same with 550 objects of the other solid classes added; each
// once with the draw data cached and once rebuilt in every frame. Prints min/avg/max frame times
// and the share of the rebuilding frame spent rebuilding. Last a field of about 100,000 grass
// instances around the camera and a liquid of bubbles and eruptions ahead of it: the time of the
// first frame (placement, atlas, uploads), then min/avg/max frame times with the draw data cached.
//
//   DrawBenchmark [frames]
#include "DrawTestSupport.h"

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroModel.h>

#include "GLTestWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace drawtest;

namespace {

struct Figures
{
    double min = 0, avg = 0, max = 0;
};

double Unit(uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
}

COLORREF Colour(uint32_t &state)
{
    return 0xFF000000u | static_cast<COLORREF>(Unit(state) * 0xFFFFFF);
}

// Sets an object's centre.
template <class I>
void SetCentre(I *object, const VERTEX3D &at)
{
    IVERTEX3DProperty *centre = nullptr;
    object->GetCentre(&centre);
    centre->SetValue(&at);
}

// Sets the render state of an object's faces 0 to faces - 1.
template <class I>
void SetFaceStates(I *object, DWORD faces, DWORD state)
{
    for (DWORD f = 0; f < faces; ++f) {
        IDWORDProperty *renderState = nullptr;
        object->GetRenderState(f, &renderState);
        renderState->SetValue(state);
    }
}

// Sixteen models in a 4 x 4 block in front of the default camera, each holding a share of the
// primitives at random places inside its box.
uint32_t BuildScene(IModel *root)
{
    uint32_t state = 12345, count = 0;
    for (int m = 0; m < 16; ++m) {
        IModel *model = AddChild<IModel>(root, TC_MODEL, IID_IModel);
        SetCentre(model, VERTEX3D(-1.5 + (m % 4), -1.5 + (m / 4), 4.0));
        IVECTOR3DProperty *scales = nullptr;
        model->GetScales(&scales);
        const VECTOR3D half(0.5, 0.5, 0.5);
        scales->SetValue(&half);
        auto p = [&] { return Unit(state) * 1.6 - 0.8; };
        for (int i = 0; i < 60; ++i, ++count) {
            const double x = p(), y = p(), z = p();
            AddQuad(model, x, y, x + 0.2, y + 0.2, z, Colour(state));
        }
        for (int i = 0; i < 40; ++i, ++count) {
            ITriangle *triangle = AddChild<ITriangle>(model, TC_TRIANGLE, IID_ITriangle);
            const double x = p(), y = p(), z = p();
            const double corners[3][3] = {{x, y, z}, {x + 0.2, y, z}, {x, y + 0.2, z}};
            SetFace(triangle, corners, 3, Colour(state), 3);
        }
        for (int i = 0; i < 20; ++i, ++count) {
            IPolygon *polygon = AddChild<IPolygon>(model, TC_POLYGON, IID_IPolygon);
            IDWORDProperty *vertexCount = nullptr;
            polygon->GetVertexCount(&vertexCount);
            vertexCount->SetValue(6);
            const double x = p(), y = p(), z = p();
            double corners[6][3];
            for (int k = 0; k < 6; ++k) {
                corners[k][0] = x + 0.1 * cos(k * 1.0471975511965976);
                corners[k][1] = y + 0.1 * sin(k * 1.0471975511965976);
                corners[k][2] = z;
            }
            SetFace(polygon, corners, 6, Colour(state), 3);
        }
        for (int i = 0; i < 20; ++i, ++count) {
            ICircle *circle = AddChild<ICircle>(model, TC_CIRCLE, IID_ICircle);
            IVERTEX3DProperty *circleCentre = nullptr;
            circle->GetCentre(&circleCentre);
            const VERTEX3D c(p(), p(), p());
            circleCentre->SetValue(&c);
            IVECTOR3DProperty *normal = nullptr;
            circle->GetNormal(&normal);
            const VECTOR3D towards(0, 0, -1);
            normal->SetValue(&towards);
            IDOUBLEProperty *radius = nullptr;
            circle->GetRadius(0, &radius);
            radius->SetValue(0.1);
            SetDWORD<ICircle>(circle, &ICircle::GetRenderState, 3);
        }
        for (int i = 0; i < 20; ++i, ++count) {
            ILine *line = AddChild<ILine>(model, TC_LINE, IID_ILine);
            for (DWORD k = 0; k < 2; ++k) {
                IVERTEX3DCProperty *end = nullptr;
                line->GetVertex(k, &end);
                const VERTEX3DC v(p(), p(), p(), Colour(state));
                end->SetValue(&v);
            }
        }
        for (int i = 0; i < 20; ++i, ++count) {
            IPolyline *polyline = AddChild<IPolyline>(model, TC_POLYLINE, IID_IPolyline);
            IDWORDProperty *vertexCount = nullptr;
            polyline->GetVertexCount(&vertexCount);
            vertexCount->SetValue(8);
            for (DWORD k = 0; k < 8; ++k) {
                IVERTEX3DCProperty *vertex = nullptr;
                polyline->GetVertex(k, &vertex);
                const VERTEX3DC v(p(), p(), p(), Colour(state));
                vertex->SetValue(&v);
            }
        }
        for (int i = 0; i < 20; ++i, ++count) {
            IVertex *vertex = AddChild<IVertex>(model, TC_VERTEX, IID_IVertex);
            IVERTEX3DCProperty *point = nullptr;
            vertex->GetVertex(&point);
            const VERTEX3DC v(p(), p(), p(), Colour(state));
            point->SetValue(&v);
            SetDWORD<IVertex>(vertex, &IVertex::GetRenderState, 1);
        }
    }
    return count;
}

// A 128 x 128 grid as the floor and 300 spheres and 300 tori above it.
uint32_t BuildSolidsScene(IModel *root)
{
    uint32_t state = 54321, count = 0;
    IGrid *grid = AddChild<IGrid>(root, TC_GRID, IID_IGrid);
    grid->SetRegular(TRUE);
    grid->SetDimensions(128, 128);
    for (DWORD r = 0; r <= 128; ++r)
        for (DWORD c = 0; c <= 128; ++c) {
            IVERTEX3DProperty *point = nullptr;
            grid->GetVertex(c, r, &point);
            const VERTEX3D at(-4 + c / 16.0, -2 + 0.1 * sin(c * 0.3) * cos(r * 0.2), 2 + r / 16.0);
            point->SetValue(&at);
        }
    IDWORDProperty *gridState = nullptr;
    grid->GetRenderState(GRID_WHOLE, 0, &gridState);
    gridState->SetValue(3);
    ++count;
    auto p = [&](double spread) { return (Unit(state) - 0.5) * spread; };
    for (int i = 0; i < 300; ++i, ++count) {
        ISphere *sphere = AddChild<ISphere>(root, TC_SPHERE, IID_ISphere);
        SetCentre(sphere, VERTEX3D(p(6), p(3), 4 + p(4)));
        IDOUBLEProperty *radius = nullptr;
        sphere->GetRadius(0, &radius);
        radius->SetValue(0.1);
        SetDWORD<ISphere>(sphere, &ISphere::GetRenderState, 3);
    }
    for (int i = 0; i < 300; ++i, ++count) {
        ITorus *torus = AddChild<ITorus>(root, TC_TORUS, IID_ITorus);
        SetCentre(torus, VERTEX3D(p(6), p(3), 4 + p(4)));
        IDOUBLEProperty *radius = nullptr;
        torus->GetRadius(0, &radius);
        radius->SetValue(0.15);
        torus->GetRadius(2, &radius);
        radius->SetValue(0.04);
        SetDWORD<ITorus>(torus, &ITorus::GetRenderState, 3);
    }
    return count;
}

// Beside the grid, the spheres and the tori: 100 cylinders and cones, 50 spirals, 100 boxes, 50
// hexahedra, 100 pipelines, 100 lathes and 50 meshes, all filled, spread over the same space.
uint32_t AddEverySolidClass(IModel *root)
{
    uint32_t state = 98765, count = 0;
    auto p = [&](double spread) { return (Unit(state) - 0.5) * spread; };
    auto place = [&] { return VERTEX3D(p(6), p(3), 4 + p(4)); };
    for (int i = 0; i < 100; ++i, ++count) {
        ICylindricSolid *solid = AddChild<ICylindricSolid>(
            root, i % 2 ? TC_CYLINDRICSOLID_CONE : TC_CYLINDRICSOLID_CYLINDER, IID_ICylindricSolid);
        SetCentre(solid, place());
        IDOUBLEProperty *value = nullptr;
        solid->GetRadius(0, &value);
        value->SetValue(0.08);
        solid->GetHeight(&value);
        value->SetValue(0.2);
        SetFaceStates(solid, 3, 3);
    }
    for (int i = 0; i < 50; ++i, ++count) {
        ISpiral *spiral = AddChild<ISpiral>(root, TC_SPIRAL, IID_ISpiral);
        SetCentre(spiral, place());
        IDOUBLEProperty *value = nullptr;
        spiral->GetCoilCount(&value);
        value->SetValue(3);
        spiral->GetPitch(&value);
        value->SetValue(0.05);
        spiral->GetRadius(0, &value);
        value->SetValue(0.1);
        spiral->GetRadius(2, &value);
        value->SetValue(0.02);
        SetDWORD<ISpiral>(spiral, &ISpiral::GetRenderState, 3);
    }
    for (int i = 0; i < 100; ++i, ++count) {
        IBox *box = AddChild<IBox>(root, TC_BOX, IID_IBox);
        SetCentre(box, place());
        IVECTOR3DProperty *dimensions = nullptr;
        box->GetDimensions(&dimensions);
        const VECTOR3D size(0.15, 0.1, 0.2);
        dimensions->SetValue(&size);
        SetFaceStates(box, 6, 3);
    }
    for (int i = 0; i < 50; ++i, ++count) {
        IHexahedron *hexahedron = AddChild<IHexahedron>(root, TC_HEXAHEDRON, IID_IHexahedron);
        const VERTEX3D at = place();
        for (DWORD corner = 0; corner < 8; ++corner) {
            IVERTEX3DProperty *vertex = nullptr;
            hexahedron->GetVertex(corner, &vertex);
            const VERTEX3D v(at.x + ((corner + 1) & 2 ? 0.1 : -0.1), at.y + (corner & 2 ? 0.1 : -0.1),
                             at.z + (corner & 4 ? 0.1 : -0.1));
            vertex->SetValue(&v);
        }
        SetFaceStates(hexahedron, 6, 3);
    }
    for (int i = 0; i < 100; ++i, ++count) {
        IPipeline *pipe = AddChild<IPipeline>(root, TC_PIPELINE, IID_IPipeline);
        const VERTEX3D at = place();
        for (DWORD k = 0; k < 2; ++k) {
            IVERTEX3DCProperty *vertex = nullptr;
            pipe->GetVertex(k, &vertex);
            const VERTEX3DC v(at.x + 0.3 * k, at.y, at.z + p(0.4), Colour(state));
            vertex->SetValue(&v);
        }
        IDOUBLEProperty *radius = nullptr;
        pipe->GetRadius(GRID_WHOLE, 0, &radius);
        radius->SetValue(0.03);
        SetDWORD<IPipeline>(pipe, &IPipeline::GetRenderState, 3);
    }
    for (int i = 0; i < 100; ++i, ++count) {
        ILathe *lathe = AddChild<ILathe>(root, TC_LATHE, IID_ILathe);
        SetCentre(lathe, place());
        IVECTOR3DProperty *scale = nullptr;
        lathe->GetScale(&scale);
        const VECTOR3D small(0.1, 0.1, 0.1);
        scale->SetValue(&small);
        SetDWORD<ILathe>(lathe, &ILathe::GetRenderState, 3);
    }
    for (int i = 0; i < 50; ++i, ++count) {
        IMesh *mesh = AddChild<IMesh>(root, TC_MESH, IID_IMesh);
        // A strip of 20 triangles along x.
        VERTEX3D points[22];
        for (int k = 0; k < 22; ++k)
            points[k] = VERTEX3D(0.02 * (k / 2), 0.05 * (k % 2), 0.01 * k);
        mesh->AddVertices(points, 22);
        DWORD indices[60];
        for (int t = 0; t < 20; ++t)
            for (int c = 0; c < 3; ++c)
                indices[3 * t + c] = static_cast<DWORD>(t + c);
        mesh->AddTriangles(indices, NULL, 20);
        SetCentre(mesh, place());
        SetDWORD<IMesh>(mesh, &IMesh::GetRenderState, 3);
    }
    return count;
}

// A model of the root at the centre with uniform scale holding a black floor over its square from
// -1 to 1 at height y and a wide-area object placed on it.
template <class I>
I *AddWideArea(IModel *root, const VERTEX3D &centre, double scale, double y, TYPECODE code, IModel **holder)
{
    IModel *model = AddChild<IModel>(root, TC_MODEL, IID_IModel);
    IVERTEX3DProperty *at = nullptr;
    model->GetCentre(&at);
    at->SetValue(&centre);
    IVECTOR3DProperty *scales = nullptr;
    model->GetScales(&scales);
    const VECTOR3D s(scale, scale, scale);
    scales->SetValue(&s);
    IQuad *floor = AddChild<IQuad>(model, TC_QUAD, IID_IQuad);
    const double corners[4][3] = {{-1, y, -1}, {1, y, -1}, {1, y, 1}, {-1, y, 1}};
    SetFace(floor, corners, 4, 0xFF000000, 3);
    IRenderObject *object = nullptr;
    AddAdvancedObject(model, code, &object);
    I *area = static_cast<I *>(object);
    area->AddAssociatedObject(0);
    area->SetSolidDistances(TRUE);
    object->Release();   // the model keeps it
    *holder = model;
    return area;
}

// A texture of the model of 16 x 16 pixels from a pattern.
int AddPatternTexture(IModel *model, TYPECODE code, uint32_t (*pixel)(int x, int y))
{
    std::vector<uint32_t> rgba(256);
    std::vector<uint8_t> rgb(256 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = pixel(x, y);
            rgba[y * 16 + x] = p;
            for (int c = 0; c < 3; ++c)
                rgb[(y * 16 + x) * 3 + c] = static_cast<uint8_t>(p >> (8 * c));
        }
    IKavroEngineTexture *texture = nullptr;
    model->AddTexture(code, 16, 16, code == TC_TEXTURE_RGB24 ? static_cast<void *>(rgb.data()) : rgba.data(),
                      TEXTURESOURCE_RAW, &texture);
    if (texture)
        reinterpret_cast<IUnknown *>(texture)->Release();
    int count = 0;
    model->GetTextureCount(&count);
    return count - 1;
}

// Grass of 317 x 317 cells over a square of 16 x 16 around the camera (its box ends before the far
// plane), two sward types of blades about 0.06 high, seen to 2.4 units and faded from 1.2; a liquid of 64 x 64 cells over a square of 4 x 4
// ahead, every tenth cell erupting, its model's clock at one second so that the bubbles show.
uint32_t BuildEffectsScene(IModel *root)
{
    IModel *model = nullptr;
    IGrass *grass = AddWideArea<IGrass>(root, VERTEX3D(0, -0.3, 0), 8, 0, TC_GRASS, &model);
    grass->SetDensity(317 * 317);
    grass->SetZeroAlphaDistance(0.3);
    grass->SetFullAlphaDistance(0.15);
    const int blades = AddPatternTexture(model, TC_TEXTURE_RGBA32, [](int x, int y) {
        return ((x / 3) % 2 == 0 && y >= x % 5) || y > 9 ? 0xFF20C020u : 0x00000000u;
    });
    const int tufts = AddPatternTexture(model, TC_TEXTURE_RGBA32, [](int x, int y) {
        return std::abs(x - 8) <= y / 2 ? 0xFF10A060u : 0x00000000u;
    });
    const SWARDTYPE swards[2] = {{blades, 70, 0.004, 0.003, 0.004, 0.003}, {tufts, 30, 0.004, 0.004, 0.004, 0.004}};
    for (const SWARDTYPE &sward : swards)
        grass->AddSwardType(&sward);

    ILiquid *liquid = AddWideArea<ILiquid>(root, VERTEX3D(0, -0.29, 3), 2, 0, TC_LIQUID, &model);
    liquid->SetDensity(64 * 64);
    liquid->SetZeroAlphaDistance(0.8);
    liquid->SetFullAlphaDistance(0.4);
    IINTProperty *texture = nullptr;
    liquid->GetEruptionTexture(&texture);
    texture->SetValue(AddPatternTexture(model, TC_TEXTURE_RGB24, [](int x, int y) {
        return 0xFF0040FFu + static_cast<uint32_t>((x ^ y) & 15) * 0x000800u;
    }));
    ILinkController *clock = nullptr;
    model->AddController(&clock);
    clock->SetTotalTime(10);
    clock->SetTime(1);
    clock->Release();
    model->SetActiveController(0);
    model->SetTimeSync(0);
    return 317 * 317;
}

Figures Run(IScene *scene, int frames)
{
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        // A frame with a blended pass leaves depth writes off: the clear needs them.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->Render(1);
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Figures figures;
    figures.min = *std::min_element(times.begin(), times.end());
    figures.max = *std::max_element(times.begin(), times.end());
    for (double t : times)
        figures.avg += t / times.size();
    return figures;
}

// The frames with cached draw data, then with a rebuild in every frame.
void Measure(IKavroEngineFactory *factory, IScene *scene, int frames)
{
    Run(scene, 1);   // the first rebuild and the uploads
    const Figures cached = Run(scene, frames);
    factory->SetSetting(SETTING_CACHEDRAWDATA, 0);
    const Figures rebuilt = Run(scene, frames);
    printf("  cached draw data:   min %.3f ms  avg %.3f ms  max %.3f ms\n", cached.min, cached.avg, cached.max);
    printf("  rebuilt each frame: min %.3f ms  avg %.3f ms  max %.3f ms\n", rebuilt.min, rebuilt.avg, rebuilt.max);
    printf("  share of a rebuilding frame spent rebuilding: %.1f %%\n",
           rebuilt.avg > 0 ? 100.0 * (rebuilt.avg - cached.avg) / rebuilt.avg : 0.0);
}

// The grass and liquid scene in place of what the root held: its first frame, then cached frames.
void MeasureEffects(IKavroEngineFactory *factory, IScene *scene, IModel *root, int frames)
{
    root->Clear();
    factory->SetSetting(SETTING_CACHEDRAWDATA, 1);
    printf("grass of %u cells and a liquid of 64 x 64 cells, %d frames\n", BuildEffectsScene(root), frames);
    const Figures first = Run(scene, 1);
    const Figures cached = Run(scene, frames);
    printf("  first frame (placement, atlas, uploads): %.3f ms\n", first.avg);
    printf("  cached draw data:   min %.3f ms  avg %.3f ms  max %.3f ms\n", cached.min, cached.avg, cached.max);
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    GLTestWindow window(256, 256);
    if (!window.IsReady()) {
        fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    glViewport(0, 0, 256, 256);
    IKavroEngineFactory *factory = nullptr;
    IScene *scene = nullptr;
    IModel *root = nullptr;
    if (FAILED(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory)) ||
        FAILED(factory->CreateScene(&IID_IScene, &scene)) || FAILED(scene->GetRootModel(&root))) {
        fprintf(stderr, "no scene\n");
        return 1;
    }
    const uint32_t primitives = BuildScene(root);
    printf("%u points, lines and faces in 16 models, %d frames, %s\n", primitives, frames,
           reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    Measure(factory, scene, frames);

    root->Clear();
    factory->SetSetting(SETTING_CACHEDRAWDATA, 1);
    printf("a 128 x 128 grid, 300 spheres and 300 tori (%u objects), %d frames\n", BuildSolidsScene(root), frames);
    Measure(factory, scene, frames);

    factory->SetSetting(SETTING_CACHEDRAWDATA, 1);
    printf("the same with %u more cylindric solids, spirals, boxes, hexahedra, pipelines, lathes and meshes, "
           "%d frames\n",
           AddEverySolidClass(root), frames);
    Measure(factory, scene, frames);

    MeasureEffects(factory, scene, root, frames);

    root->Release();
    scene->Release();
    factory->Release();
    return 0;
}
