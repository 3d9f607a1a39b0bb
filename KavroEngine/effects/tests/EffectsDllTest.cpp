// Through the library's exports only: every effect class is created by CreateAdvancedObject and by
// type code, answers its interfaces and exports its vertices.
#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroModel.h>

#include <gtest/gtest.h>

namespace {

// One row per effect class: the identifier it is created and queried by, the type code it must
// report, whether it must answer IID_IWideAreaObject, and how many vertices mode 0 leaves in the
// emptied buffer.
struct Entry
{
    const GUID *classId;
    TYPECODE typeCode;
    bool wideArea;
    UINT vertices;   // mode 0 of a new object
};

// The two classes that answer IID_IWideAreaObject are also the two that export no vertex while
// new.
const Entry kEntries[] = {{&IID_ILightMap, TC_LIGHTMAP, false, 1},
                          {&IID_ILightCone, TC_LIGHTCONE, false, 34},
                          {&IID_IGlare, TC_GLARE, false, 8},
                          {&IID_IGrass, TC_GRASS, true, 0},
                          {&IID_ILiquid, TC_LIQUID, true, 0}};

TEST(EffectsInTheLibrary, CreatedByIdentifierAndByTypeCode)
{
    IKavroEngineFactory *factory = nullptr;
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    IVertexBuffer *sink = nullptr;
    ASSERT_EQ(factory->CreateVertexBuffer(&IID_IVertexBuffer, VERTEXFORMAT_VERTEX3D, &sink), S_OK);
    for (const Entry &e : kEntries) {
        IRenderObject *object = nullptr;
        ASSERT_EQ(CreateAdvancedObject(factory, e.classId, &object), S_OK);
        TYPECODE code = 0;
        object->GetTypeCode(&code);
        EXPECT_EQ(code, e.typeCode);
        void *same = nullptr;
        ASSERT_EQ(object->QueryInterface(*e.classId, &same), S_OK);
        void *wide = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_IWideAreaObject, &wide), e.wideArea ? S_OK : E_NOINTERFACE);
        if (wide)
            static_cast<IUnknown *>(wide)->Release();
        // The object can be released before the export below because same holds the reference that
        // QueryInterface added.
        object->Release();
        // TRUE empties the shared sink first, so the count read next belongs to this entry alone
        // and not to the entries before it.
        ASSERT_EQ(static_cast<ILightMap *>(same)->AddToVertexBuffer(0, sink, TRUE), S_OK);
        UINT count = 0;
        sink->GetCount(&count);
        EXPECT_EQ(count, e.vertices);
        static_cast<IUnknown *>(same)->Release();

        IKavroEngineObject *byCode = nullptr;
        // The type code must reach the same class through the second export, which takes no
        // identifier.
        EXPECT_EQ(CreateKavroEngineObject(factory, e.typeCode, &byCode), S_OK);
        ASSERT_NE(byCode, nullptr);
        byCode->Release();
    }
    sink->Release();
    factory->Release();
}

} // namespace
