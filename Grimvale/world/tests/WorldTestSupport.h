// Test support for the world: the stand-ins of the game program's services, and helpers that
// build models and levels through the engine.
#pragma once

#include "GameHostStandIn.h"

#include "MessageCapture.h"

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroPrimitives.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSolids.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Assets the stand-in of CreateKavroEngineObjectStream serves from memory.
void RegisterAsset(const std::string &path, IModel *model);
void RegisterSceneAsset(const std::string &path, IScene *scene);
void ClearAssets();

// The engine factory of the tests (g_pFactory), made on first use.
IKavroEngineFactory *TestFactory();

IModel *CreateModel(const char *name);
// A new child of the model, queried for interface I; the model holds it (no reference returned).
template <class I>
I *AddChild(IModel *parent, TYPECODE code, const GUID &iid, const char *name)
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(parent->AddChild(code, &child), S_OK);
    if (!child)
        return nullptr;
    child->SetName(name, FALSE);
    I *out = nullptr;
    child->QueryInterface(iid, reinterpret_cast<void **>(&out));
    child->Release();
    if (out)
        out->Release();
    return out;
}
IModel *AddModel(IModel *parent, const char *name);
IBox *AddBox(IModel *parent, const char *name, VERTEX3D centre, VECTOR3D dimensions);
ISphere *AddSphere(IModel *parent, const char *name, VERTEX3D centre, double radius);
ICylindricSolid *AddCylinder(IModel *parent, const char *name, VERTEX3D centre, double radius, double height,
                             TYPECODE code = TC_CYLINDRICSOLID_CYLINDER);
IQuad *AddQuad(IModel *parent, const char *name, const VERTEX3D corners[4]);
// A grid of columns x rows fields from (x0, z0) in steps of step, its heights from height(x, z).
IGrid *AddGrid(IModel *parent, const char *name, DWORD columns, DWORD rows, double x0, double z0, double step,
               double (*height)(double x, double z), DWORD fieldState = 0);
// A liquid quad of size x size at height y from corner (x, z).
IQuad *AddLiquid(IModel *parent, const char *name, double x, double z, double y, double size = 0.2);
void SetCentre(IModel *model, VERTEX3D centre);
void SetScales(IModel *model, VECTOR3D scales);
void AddControllers(IModel *model, int count, double totalTime = 1.0);

// The record bytes an object writes.
std::string SaveBytes(CGameObject *object);

// Sets the world scale as a level of the given size does.
void SetSceneSize(double size);
// Deletes every object of the level arrays (between tests).
void ClearLevelArrays();

class WorldTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Messages() const { return m_messages.Text(); }
    void ClearMessages() { m_messages.Clear(); }

    MessageCapture m_messages;
};

// A test with an empty "<environment>" model to build a level's collision world in; the
// environment arrays and cells are emptied before and after.
class EnvironmentTest : public WorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    IModel *m_env = nullptr;
};
