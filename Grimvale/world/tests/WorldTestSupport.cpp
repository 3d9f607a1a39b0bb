// Test support: building models through the engine, assets, records and fixtures.
#include "WorldTestSupport.h"

#include <Helpers.h>

// Saves the model into an empty memory stream and stores its bytes under path in g_Assets;
// registering the same path again overwrites the stored bytes.
void RegisterAsset(const std::string &path, IModel *model)
{
    IStdStream *stream = MemoryStream("");
    LONG size = 0;
    EXPECT_EQ(model->SaveModel(stream, &size), S_OK);
    g_Assets[path] = StreamBytes(stream);
    stream->Release();
}

void RegisterSceneAsset(const std::string &path, IScene *scene)
{
    IStdStream *stream = MemoryStream("");
    LONG size = 0;
    EXPECT_EQ(scene->SaveScene(stream, &size), S_OK);
    g_Assets[path] = StreamBytes(stream);
    stream->Release();
}

void ClearAssets() { g_Assets.clear(); }

// The factory is made on the first call and kept in g_pFactory, so every later call and every test
// share the same factory.
IKavroEngineFactory *TestFactory()
{
    if (!g_pFactory) {
        EXPECT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &g_pFactory), S_OK);
    }
    return g_pFactory;
}

IModel *CreateModel(const char *name)
{
    IRenderObject *object = nullptr;
    EXPECT_EQ(TestFactory()->CreateRenderObject(&IID_IModel, nullptr, &object), S_OK);
    IModel *model = nullptr;
    // QueryInterface adds a reference and the first object is then released, so the caller ends up
    // holding the one reference to the model and must release it.
    object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model));
    object->Release();
    model->SetName(name, FALSE);
    return model;
}

IModel *AddModel(IModel *parent, const char *name) { return AddChild<IModel>(parent, TC_MODEL, IID_IModel, name); }

IBox *AddBox(IModel *parent, const char *name, VERTEX3D centre, VECTOR3D dimensions)
{
    // AddChild hands back a pointer the parent holds, so the box is not released here or by the
    // caller.
    IBox *box = AddChild<IBox>(parent, TC_BOX, IID_IBox, name);
    IVERTEX3DProperty *c = nullptr;
    box->GetCentre(&c);
    set_vertex3d(c, &centre);
    IVECTOR3DProperty *d = nullptr;
    box->GetDimensions(&d);
    set_vector3d(d, &dimensions);
    return box;
}

ISphere *AddSphere(IModel *parent, const char *name, VERTEX3D centre, double radius)
{
    ISphere *sphere = AddChild<ISphere>(parent, TC_SPHERE, IID_ISphere, name);
    IVERTEX3DProperty *c = nullptr;
    sphere->GetCentre(&c);
    set_vertex3d(c, &centre);
    IDOUBLEProperty *r = nullptr;
    sphere->GetRadius(0, &r);
    set_double(r, radius);
    return sphere;
}

ICylindricSolid *AddCylinder(IModel *parent, const char *name, VERTEX3D centre, double radius, double height,
                             TYPECODE code)
{
    // code picks the cylindric-solid variant; the same property pointer p is reused, first for the
    // radius and then for the height.
    ICylindricSolid *cylinder = AddChild<ICylindricSolid>(parent, code, IID_ICylindricSolid, name);
    IVERTEX3DProperty *c = nullptr;
    cylinder->GetCentre(&c);
    set_vertex3d(c, &centre);
    IDOUBLEProperty *p = nullptr;
    cylinder->GetRadius(0, &p);
    set_double(p, radius);
    cylinder->GetHeight(&p);
    set_double(p, height);
    return cylinder;
}

IQuad *AddQuad(IModel *parent, const char *name, const VERTEX3D corners[4])
{
    IQuad *quad = AddChild<IQuad>(parent, TC_QUAD, IID_IQuad, name);
    // Each vertex is handed out as IVERTEX3DCTProperty. set_vertex3d accepts only TC_VERTEX3D, so
    // the coordinates go one at a time through set_x, set_y and set_z, which accept any point
    // type. The colour and texture coordinates stay untouched.
    for (DWORD i = 0; i < 4; ++i) {
        IVERTEX3DCTProperty *v = nullptr;
        quad->GetVertex(i, &v);
        set_x(v, corners[i].x);
        set_y(v, corners[i].y);
        set_z(v, corners[i].z);
    }
    return quad;
}

IGrid *AddGrid(IModel *parent, const char *name, DWORD columns, DWORD rows, double x0, double z0, double step,
               double (*height)(double x, double z), DWORD fieldState)
{
    IGrid *grid = AddChild<IGrid>(parent, TC_GRID, IID_IGrid, name);
    grid->SetDimensions(columns, rows);
    // Vertices run 0..columns by 0..rows, one more than the fields each way. For columns 2, rows 1
    // and step 0.5 from (0, 0), that gives 6 vertices at x 0, 0.5, 1 and z 0, 0.5.
    for (DWORD r = 0; r <= rows; ++r)
        for (DWORD c = 0; c <= columns; ++c) {
            IVERTEX3DProperty *v = nullptr;
            grid->GetVertex(c, r, &v);
            double x = x0 + c * step, z = z0 + r * step;
            VERTEX3D p(x, height(x, z), z);
            set_vertex3d(v, &p);
        }
    // Fields number exactly columns × rows (2 in the example above), and each one gets the same
    // state.
    for (DWORD r = 0; r < rows; ++r)
        for (DWORD c = 0; c < columns; ++c) {
            IDWORDProperty *state = nullptr;
            grid->GetFieldState(c, r, &state);
            set_dword(state, fieldState);
        }
    return grid;
}

IQuad *AddLiquid(IModel *parent, const char *name, double x, double z, double y, double size)
{
    // The corners go round the square from (x, z) through +x, then +x+z, then +z, all at height y;
    // with the default size 0.2 the far corner is (x+0.2, z+0.2).
    const VERTEX3D corners[4] = {{x, y, z}, {x + size, y, z}, {x + size, y, z + size}, {x, y, z + size}};
    IQuad *quad = AddQuad(parent, name, corners);
    IINTProperty *texture = nullptr;
    quad->GetTexture(&texture);
    set_int(texture, 0);
    return quad;
}

void SetCentre(IModel *model, VERTEX3D centre)
{
    IVERTEX3DProperty *c = nullptr;
    model->GetCentre(&c);
    set_vertex3d(c, &centre);
}

void SetScales(IModel *model, VECTOR3D scales)
{
    IVECTOR3DProperty *s = nullptr;
    model->GetScales(&s);
    set_vector3d(s, &scales);
}

void AddControllers(IModel *model, int count, double totalTime)
{
    // Each controller is released right after its total time is set, leaving the model as its only
    // holder.
    for (int i = 0; i < count; ++i) {
        ILinkController *controller = nullptr;
        model->AddController(&controller);
        controller->SetTotalTime(totalTime);
        controller->Release();
    }
}

std::string SaveBytes(CGameObject *object)
{
    IStdStream *stream = MemoryStream("");
    object->Save(stream);
    std::string bytes = StreamBytes(stream);
    stream->Release();
    return bytes;
}

void SetSceneSize(double size)
{
    g_dSceneSize = size;
    // Both factors follow from size; at size 200 the motion scale is 1 and the unit is 0.01, and
    // the tick length is always 10.
    g_dMotionScale = size / 200;
    g_dUnit = 2 / size;
    g_nTickLength = 10;
}

void ClearLevelArrays()
{
    // Creatures in both creature arrays are deleted; guards are only emptied, not deleted.
    for (CCreature *c : g_vCreatures)
        delete c;
    for (CCreature *c : g_vWorkCreatures)
        delete c;
    g_vCreatures.Free();
    g_vWorkCreatures.Free();
    g_vGuards.Free();
    // Each strike pool has its strikes deleted and is emptied, but the pool array itself stays as
    // it is.
    for (STRIKE_POOL *pool : g_vStrikePools) {
        for (CStrike *s : *pool)
            delete s;
        pool->Free();
    }
    for (CItem *i : g_vItems)
        delete i;
    g_vItems.Free();
    // The player pointer is reset so the next test starts without a player.
    g_pPlayer = nullptr;
}

void WorldTest::SetUp()
{
    TestFactory();
    SetSceneSize(200);
    g_nDifficulty = 1;
    g_HostLog = GameHostLog();
    // A fixed seed makes the rand sequence the same in every test.
    srand(1);
}

void WorldTest::TearDown() { ClearLevelArrays(); }

void EnvironmentTest::SetUp()
{
    WorldTest::SetUp();
    ClearEnvironmentArrays();
    m_env = CreateModel("<environment>");
}

void EnvironmentTest::TearDown()
{
    // The grid is freed and the environment arrays are emptied before the model is released.
    // Assets are cleared, and the base tear-down runs last.
    FreeEnvironmentGrid();
    ClearEnvironmentArrays();
    m_env->Release();
    ClearAssets();
    WorldTest::TearDown();
}
