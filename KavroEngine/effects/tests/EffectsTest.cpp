/*
 * Fixture helpers for the effect tests. SetUp registers a minimal texture class under the RGBA32
 * and RGB24 type codes only when no class serves the texture route, then creates the model;
 * TearDown releases the model, runs the base teardown and then unregisters those codes only if
 * this SetUp registered them. Each Add helper creates one child or texture in the model, fills it
 * through its interfaces, drops its own reference and answers the model's count minus one, so it
 * relies on new entries being appended at the end.
 */
#include "EffectsTest.h"

#include "ClassRegistry.h"

#include <cstring>

namespace {

struct ITestTexture : IKavroEngineObject
{
};
inline constexpr IID IIDList_TestTexture[] = {IID_IKavroEngineTexture, IID_IKavroEngineObject, IID_IUnknownEntry};

class CTestTexture : public TKavroEngineObject<ITestTexture, IIDList_TestTexture>
{
public:
    // Answers its own pixel store, which the grass tests read from an atlas and free to get a
    // texture without pixels.
    kavro::TexturePixels *GetTexturePixels() override { return &m_Pixels; }
    kavro::TexturePixels m_Pixels;
};

} // namespace

void EffectsTest::SetUp()
{
    PrimitiveTest::SetUp();
    // Registration happens only when nothing serves the texture route, so a class the engine
    // registered is used as it is.
    if (!kavro::FindFirstClassOfRoute(kavro::CreateRoute::Texture)) {
        for (TYPECODE code : {TC_TEXTURE_RGBA32, TC_TEXTURE_RGB24})
            kavro::RegisterEngineClass(kavro::ClassRegistration{code, kavro::CreateRoute::Texture,
                                                                &IID_IKavroEngineTexture, nullptr,
                                                                &kavro::ConstructClass<CTestTexture>,
                                                                sizeof(CTestTexture), true, true});
        m_bOwnTextureClass = true;
    }
    m_pModel = Create<IModel>(IID_IModel);
}

void EffectsTest::TearDown()
{
    if (m_pModel)
        m_pModel->Release();
    PrimitiveTest::TearDown();
    if (m_bOwnTextureClass) {
        kavro::UnregisterEngineClass(TC_TEXTURE_RGBA32);
        kavro::UnregisterEngineClass(TC_TEXTURE_RGB24);
    }
}

int EffectsTest::ChildCount()
{
    int count = 0;
    m_pModel->GetChildCount(&count);
    return count;
}

template <class I>
static void SetCorners(IRenderObject *child, const VERTEX3D *corners, uint32_t count)
{
    I *face = static_cast<I *>(child);
    for (uint32_t i = 0; i < count; ++i) {
        IVERTEX3DCTProperty *vertex = nullptr;
        ASSERT_EQ(face->GetVertex(i, &vertex), S_OK);
        // Only the position comes from the corner; the three further components are set to zero.
        VERTEX3DCT v(corners[i].x, corners[i].y, corners[i].z, 0, 0, 0);
        vertex->SetValue(&v);
    }
}

int EffectsTest::AddTriangle(const VERTEX3D &a, const VERTEX3D &b, const VERTEX3D &c)
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(m_pModel->AddChild(TC_TRIANGLE, &child), S_OK);
    const VERTEX3D corners[3] = {a, b, c};
    SetCorners<ITriangle>(child, corners, 3);
    child->Release();
    return ChildCount() - 1;
}

int EffectsTest::AddQuad(const VERTEX3D (&corners)[4])
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(m_pModel->AddChild(TC_QUAD, &child), S_OK);
    SetCorners<IQuad>(child, corners, 4);
    child->Release();
    return ChildCount() - 1;
}

int EffectsTest::AddPolygon(const std::vector<VERTEX3D> &corners)
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(m_pModel->AddChild(TC_POLYGON, &child), S_OK);
    IDWORDProperty *count = nullptr;
    static_cast<IPolygon *>(child)->GetVertexCount(&count);
    // The vertex count is set before the corners so that GetVertex answers for every index up to
    // corners.size() - 1.
    count->SetValue(static_cast<DWORD>(corners.size()));
    SetCorners<IPolygon>(child, corners.data(), static_cast<uint32_t>(corners.size()));
    child->Release();
    return ChildCount() - 1;
}

int EffectsTest::AddGrid(DWORD cols, DWORD rows, double (*height)(double x, double z))
{
    IRenderObject *child = nullptr;
    EXPECT_EQ(m_pModel->AddChild(TC_GRID, &child), S_OK);
    IGrid *grid = static_cast<IGrid *>(child);
    EXPECT_EQ(grid->SetDimensions(cols, rows), S_OK);
    // Both loops include their upper bound, so cols x rows fields have (cols + 1) x (rows + 1)
    // vertices; with cols 2, c runs 0, 1, 2 and x is -1, 0 and 1.
    for (DWORD r = 0; r <= rows; ++r)
        for (DWORD c = 0; c <= cols; ++c) {
            IVERTEX3DProperty *p = nullptr;
            EXPECT_EQ(grid->GetVertex(c, r, &p), S_OK);
            double x = -1.0 + 2.0 * c / cols, z = -1.0 + 2.0 * r / rows;
            VERTEX3D v(x, height(x, z), z);
            p->SetValue(&v);
        }
    child->Release();
    return ChildCount() - 1;
}

int EffectsTest::AddTexture(UINT w, UINT h, uint32_t pixel)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, pixel);
    IKavroEngineTexture *texture = nullptr;
    EXPECT_EQ(m_pModel->AddTexture(TC_TEXTURE_RGBA32, w, h, pixels.data(), TEXTURESOURCE_RAW, &texture), S_OK);
    if (texture)
        reinterpret_cast<IUnknown *>(texture)->Release();
    int count = 0;
    m_pModel->GetTextureCount(&count);
    return count - 1;
}

void EffectsTest::UseCircleRegion(IWideAreaObject *object, double radius)
{
    // Assumes the object holds a region at index 0; the new circle then becomes the only region,
    // at index 0.
    ASSERT_EQ(object->RemoveRegion(0), S_OK);
    ASSERT_EQ(object->AddRegion(REGION_CIRCLE), S_OK);
    IRegion *region = nullptr;
    ASSERT_EQ(object->GetRegion(0, &region), S_OK);
    static_cast<ICircleRegion *>(region)->SetRadius(radius);
    region->Release();
}

std::string EffectsTest::TempPath()
{
    char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // With 0 as the unique number, GetTempFileNameA creates an empty file with the prefix eff and
    // answers its name, so each call gives a distinct path.
    GetTempFileNameA(folder, "eff", 0, path);
    return path;
}
