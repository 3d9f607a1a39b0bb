// Through the library's exports only: every point, line and face class is created by the factory
// of KavroEngine32.dll, by class identifier and by type code, and answers its interface.
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroPrimitives.h>

#include <gtest/gtest.h>

namespace {

// One row per primitive class: the identifier the factory is given, the type code the object must
// report, and how many vertices mode 0 of a new object writes into a cleared sink.
struct Entry
{
    const GUID *classId;
    TYPECODE typeCode;
    UINT vertices;   // mode 0 of a new object
};

// The counts are not all the corner count of the shape: polyline and polygon give 4 and circle 33,
// each read back from the sink after one export.
const Entry kEntries[] = {{&IID_IVertex, TC_VERTEX, 1},    {&IID_ILine, TC_LINE, 2},
                          {&IID_IPolyline, TC_POLYLINE, 4}, {&IID_ITriangle, TC_TRIANGLE, 3},
                          {&IID_IQuad, TC_QUAD, 4},         {&IID_IPolygon, TC_POLYGON, 4},
                          {&IID_ICircle, TC_CIRCLE, 33}};

TEST(PrimitivesInTheLibrary, CreatedByIdentifierAndByTypeCode)
{
    IKavroEngineFactory *factory = nullptr;
    // One factory serves the whole loop, and one VERTEX3D sink is refilled for every class,
    // because each export clears it first.
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    IVertexBuffer *sink = nullptr;
    ASSERT_EQ(factory->CreateVertexBuffer(&IID_IVertexBuffer, VERTEXFORMAT_VERTEX3D, &sink), S_OK);
    for (const Entry &e : kEntries) {
        IRenderObject *object = nullptr;
        ASSERT_EQ(factory->CreateRenderObject(e.classId, NULL, &object), S_OK);
        TYPECODE code = 0;
        object->GetTypeCode(&code);
        EXPECT_EQ(code, e.typeCode);
        void *same = nullptr;
        EXPECT_EQ(object->QueryInterface(*e.classId, &same), S_OK);
        // The reference QueryInterface added to `same` keeps the object alive after this Release,
        // until `same` is released below.
        object->Release();
        // Every class is driven through an IVertex cast. TRUE clears the sink, so the count below
        // holds this object's vertices only.
        ASSERT_EQ(static_cast<IVertex *>(same)->AddToVertexBuffer(0, sink, TRUE), S_OK);
        UINT count = 0;
        sink->GetCount(&count);
        EXPECT_EQ(count, e.vertices);
        static_cast<IUnknown *>(same)->Release();

        IKavroEngineObject *byCode = nullptr;
        // This is the second route, the exported helper that builds an object from its type code
        // alone with no class identifier.
        EXPECT_EQ(CreateKavroEngineObject(factory, e.typeCode, &byCode), S_OK);
        ASSERT_NE(byCode, nullptr);
        byCode->GetTypeCode(&code);
        EXPECT_EQ(code, e.typeCode);
        byCode->Release();
    }
    sink->Release();
    factory->Release();
}

} // namespace
