// The operations through KavroEngine32.dll's exports only.

#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroPrimitives.h>

#include <gtest/gtest.h>

namespace {

// Works only through the functions the library exports: a line is made, one vertex is moved
// through all four transforms, and the null-argument paths of the remaining exports are checked
// for E_POINTER.
TEST(OperationsDll, TransformsEqualityAndImportAnswerAcrossTheBoundary)
{
    IKavroEngineFactory *factory = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    IKavroEngineObject *a = nullptr, *b = nullptr;
    ASSERT_EQ(CreateKavroEngineObject(factory, TC_LINE, &a), S_OK);
    ASSERT_EQ(CreateKavroEngineObject(factory, TC_LINE, &b), S_OK);
    // The object made for TC_LINE is used as an ILine by a plain pointer cast.
    ILine *line = reinterpret_cast<ILine *>(a);
    IVERTEX3DCProperty *v = nullptr;
    // Vertex 1 is the one read back at the end, so the transforms are traced on this point only.
    ASSERT_EQ(line->GetVertex(1, &v), S_OK);
    VERTEX3DC start(2, 0, 0, 0xFF000000);
    ASSERT_EQ(v->SetValue(&start), S_OK);

    // a now has a changed vertex and b does not, so the two differ.
    EXPECT_EQ(ObjectsEqual(a, b), 0);
    EXPECT_EQ(TranslateRenderObject(line, 1, 0.5), 1);
    EXPECT_EQ(ScaleRenderObject(line, 2.0), 1);
    EXPECT_EQ(RotateRenderObject(line, 2, 90.0, 0), 1);
    EXPECT_EQ(MirrorRenderObject(line, 0), 1);
    VERTEX3DC end;
    ASSERT_EQ(v->GetValue(&end), S_OK);
    // (2, 0.5, 0) scaled to (4, 1, 0), turned to (1, -4, 0), mirrored to (-1, -4, 0).
    EXPECT_NEAR(end.x, -1, 1e-9);
    EXPECT_NEAR(end.y, -4, 1e-9);
    EXPECT_NEAR(end.z, 0, 1e-9);

    // The rotation part is the identity and elements 12 to 14 hold (3, 4, 5); the expected eye.x
    // of -3 shows that the position is read as the negated translation.
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    VERTEX3D eye;
    EXPECT_EQ(GetCameraPosition(identity, &eye), 1);
    EXPECT_EQ(eye.x, -3);
    EXPECT_EQ(OptimizeKavroEngineObjects(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr),
              E_POINTER);
    EXPECT_EQ(VRMLtoModelW(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(OptimizeTextures(nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(OptimizeShaders(nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(ExportModel(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(ExportModelToFileA(nullptr, "x"), E_POINTER);
    EXPECT_EQ(ExportModelToFileW(nullptr, L"x"), E_POINTER);
    // The created objects are released before the factory that made them.
    a->Release();
    b->Release();
    factory->Release();
}

} // namespace
