// Helpers that build engine models through the engine's exported API: primitives, textures,
// sound buffers, property links and controllers.
//
// Every Add... function appends to the model and returns the new object without a reference
// (the model owns it and outlives the pointer's use).
#pragma once

#include "Media.h"

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroScene.h>
#include <KavroEngine/KavroSolids.h>
#include <KavroEngine/KavroSound.h>

#include <string>
#include <utility>
#include <vector>

namespace content {

struct Image;

// The engine factory of one generator run; no OpenGL context is needed to build and save.
class Engine
{
public:
    Engine();
    ~Engine();
    bool Ok() const { return m_pFactory != nullptr; }
    IKavroEngineFactory *Factory() const { return m_pFactory; }
    // A new empty model with one reference.
    IModel *NewModel(const char *name);
    // A new scene with one reference.
    IScene *NewScene(const char *name);

private:
    IKavroEngineFactory *m_pFactory = nullptr;
};

// A colour 0xAABBGGRR from red, green, blue (0..255).
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

void SetName(IUnknown *object, const std::string &name);
std::string GetName(IUnknown *object);

IModel *AddModel(IModel *parent, const std::string &name, VERTEX3D centre = VERTEX3D(0, 0, 0), double scale = 1);
void SetScale(IModel *model, double scale);

// Textures: the index in the model's list.
int AddTexture(IModel *model, const Image &image, bool alpha, const std::string &name);
// A packed texture index: the texture index in the model levels above the object's model.
inline int Packed(int index, int levels = 0) { return levels << 16 | index; }

// Solids and faces. texture < 0: filled with the colour, else textured (render state 4).
IBox *AddBox(IModel *model, const std::string &name, VERTEX3D centre, VECTOR3D size, uint32_t colour,
             int texture = -1, double angle = 0);
ISphere *AddSphere(IModel *model, const std::string &name, VERTEX3D centre, double radius, uint32_t colour,
                   int texture = -1);
// A cylinder (top radius equal to the bottom one) or a cone (TC_CYLINDRICSOLID_CONE).
ICylindricSolid *AddCylinder(IModel *model, const std::string &name, VERTEX3D centre, double radius, double height,
                             uint32_t colour, int texture = -1, TYPECODE kind = TC_CYLINDRICSOLID_CYLINDER,
                             double topRadius = -1);
// A quad over four corners (in order), texture coordinates repeated `repeat` times.
IQuad *AddQuad(IModel *model, const std::string &name, const VERTEX3D corners[4], uint32_t colour, int texture = -1,
               double repeat = 1);
IPolygon *AddPolygon(IModel *model, const std::string &name, const std::vector<VERTEX3D> &points, uint32_t colour);
// A grid of cols x rows fields over x, z from (x0, z0) with field size (dx, dz); height(c, r)
// gives the y of lattice point (c, r).
template <class F>
IGrid *AddGrid(IModel *model, const std::string &name, int cols, int rows, double x0, double z0, double dx, double dz,
               F height, uint32_t colour, int texture);
// Hides every face of a solid (render state 0): collision-only geometry.
void HideSolid(IRenderObject *object);

// Sound buffers.
IKavroEngineSoundBuffer *AddSound(IModel *model, const std::string &name, const Bytes &wave, bool loop = false,
                                  double play = -1);

// Links and controllers.
int AddLink(IModel *model, TYPECODE typeCode, const std::string &name, const void *defaultValue);
void Bind(IProperty *property, int link);
ILinkController *AddController(IModel *model, const std::string &name, double totalTime);
ILinkController *Controller(IModel *model, int index);
int ControllerCount(IModel *model);
// One component of a link under a controller.
void Constant(ILinkController *controller, int link, int component, ControlValue value);
void Linear(ILinkController *controller, int link, int component, ControlValue start,
            const std::vector<std::pair<double, ControlValue>> &knots, ControlValue end);
inline ControlValue D(double v) { ControlValue c; c.Double = v; return c; }
inline ControlValue I(int32_t v) { ControlValue c = {}; c.Int = v; return c; }

// The model's file bytes; SaveModel into a memory stream.
Bytes SaveModelBytes(IModel *model);
Bytes SaveSceneBytes(IScene *scene);
bool WriteModel(IModel *model, const std::string &path, std::string &error);
bool WriteScene(IScene *scene, const std::string &path, std::string &error);

// ---- template --------------------------------------------------------------------------------

void SetupGridField(IGrid *grid, int c, int r, int cols, int rows, uint32_t colour, int texture);

template <class F>
IGrid *AddGrid(IModel *model, const std::string &name, int cols, int rows, double x0, double z0, double dx, double dz,
               F height, uint32_t colour, int texture)
{
    IRenderObject *object = nullptr;
    model->AddChild(TC_GRID, &object);
    IGrid *grid = nullptr;
    object->QueryInterface(IID_IGrid, reinterpret_cast<void **>(&grid));
    object->Release();
    grid->Release();
    SetName(grid, name);
    grid->SetRegular(FALSE);
    grid->SetDimensions(static_cast<DWORD>(cols), static_cast<DWORD>(rows));
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            IVERTEX3DProperty *vertex = nullptr;
            grid->GetVertex(static_cast<DWORD>(c), static_cast<DWORD>(r), &vertex);
            VERTEX3D p(x0 + c * dx, height(c, r), z0 + r * dz);
            vertex->SetValue(&p);
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            SetupGridField(grid, c, r, cols, rows, colour, texture);
    return grid;
}

} // namespace content
