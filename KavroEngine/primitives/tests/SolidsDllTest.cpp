// Through the library's exports only: every solid and curved class is created by the factory of
// KavroEngine32.dll, by class identifier (and variant) and by type code, exports its points, and
// ConvertCylindricSolid switches the variant of a cylindric solid.
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroSolids.h>

#include <gtest/gtest.h>

namespace {

// One class as seen from outside the library: its interface identifier, a variant class identifier
// (NULL where the class has none), its type code and its point count in mode 0.
struct Entry
{
    const GUID *classId;
    const GUID *variantId;
    TYPECODE typeCode;
    UINT vertices;   // mode 0 of a new object
};

// The sphere's 1025 is one leading point plus a 32 x 32 grid; the three cylindric variants share
// one interface identifier and differ only in the variant.
const Entry kEntries[] = {
    {&IID_IBox, NULL, TC_BOX, 9},
    {&IID_IHexahedron, NULL, TC_HEXAHEDRON, 8},
    {&IID_ICylindricSolid, &CLSID_CylindricSolidCylinder, TC_CYLINDRICSOLID_CYLINDER, 65},
    {&IID_ICylindricSolid, &CLSID_CylindricSolidCone, TC_CYLINDRICSOLID_CONE, 65},
    {&IID_ICylindricSolid, &CLSID_CylindricSolidFree, TC_CYLINDRICSOLID_FREE, 65},
    {&IID_ISphere, NULL, TC_SPHERE, 1025},
    {&IID_ITorus, NULL, TC_TORUS, 1025},
    {&IID_ISpiral, NULL, TC_SPIRAL, 10241},
};

// The factory comes from the exported CreateKavroEngineFactory, and a single VERTEX3D sink serves
// every call of Points.
class SolidsInTheLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
        ASSERT_EQ(m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, VERTEXFORMAT_VERTEX3D, &m_pSink), S_OK);
    }
    void TearDown() override
    {
        m_pSink->Release();
        m_pFactory->Release();
    }
    // The sink is shared, so each expected count holds only if passing TRUE replaces whatever an
    // earlier call left in it; the count read back is that of this object alone.
    UINT Points(IRenderObject *object)
    {
        // AddToVertexBuffer follows IRenderObject in every class interface.
        EXPECT_EQ(static_cast<IBox *>(object)->AddToVertexBuffer(0, m_pSink, TRUE), S_OK);
        UINT count = 0;
        m_pSink->GetCount(&count);
        return count;
    }

    IKavroEngineFactory *m_pFactory = nullptr;
    IVertexBuffer *m_pSink = nullptr;
};

TEST_F(SolidsInTheLibrary, CreatedByIdentifierAndByTypeCode)
{
    // Each entry is created twice, once by identifiers and once by type code, and both objects
    // must export the same count.
    for (const Entry &e : kEntries) {
        IRenderObject *object = nullptr;
        ASSERT_EQ(m_pFactory->CreateRenderObject(e.classId, e.variantId, &object), S_OK);
        TYPECODE code = 0;
        object->GetTypeCode(&code);
        EXPECT_EQ(code, e.typeCode);
        EXPECT_EQ(Points(object), e.vertices);
        object->Release();

        IKavroEngineObject *byCode = nullptr;
        // A type code alone picks the variant, so QueryInterface for the class's interface must
        // succeed on the object made from it.
        ASSERT_EQ(CreateKavroEngineObject(m_pFactory, e.typeCode, &byCode), S_OK);
        void *same = nullptr;
        EXPECT_EQ(byCode->QueryInterface(*e.classId, &same), S_OK);
        EXPECT_EQ(Points(static_cast<IRenderObject *>(same)), e.vertices);
        // Two releases: one for the reference QueryInterface added, one for the object made by
        // type code.
        static_cast<IUnknown *>(same)->Release();
        byCode->Release();
    }
    // The pointer is preset to a non-null marker, so the check below proves the failing call
    // writes nullptr; ICylindricSolid without a variant is refused.
    IRenderObject *object = reinterpret_cast<IRenderObject *>(1);
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_ICylindricSolid, NULL, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(SolidsInTheLibrary, ConvertCylindricSolid)
{
    IRenderObject *solid = nullptr;
    ASSERT_EQ(m_pFactory->CreateRenderObject(&IID_ICylindricSolid, &CLSID_CylindricSolidCylinder, &solid), S_OK);
    EXPECT_TRUE(IsCylindricSolid(TC_CYLINDRICSOLID_CONE));
    // Converting to the variant the solid already has gives E_ABORT, a type code that is not
    // cylindric gives E_INVALIDARG and a NULL object gives E_POINTER; the type code read below
    // shows that only the first call changed the solid.
    EXPECT_EQ(ConvertCylindricSolid(solid, TC_CYLINDRICSOLID_CONE), S_OK);
    EXPECT_EQ(ConvertCylindricSolid(solid, TC_CYLINDRICSOLID_CONE), E_ABORT);
    EXPECT_EQ(ConvertCylindricSolid(solid, TC_SPHERE), E_INVALIDARG);
    EXPECT_EQ(ConvertCylindricSolid(NULL, TC_CYLINDRICSOLID_FREE), E_POINTER);
    TYPECODE code = 0;
    solid->GetTypeCode(&code);
    EXPECT_EQ(code, TC_CYLINDRICSOLID_CONE);
    solid->Release();
}

} // namespace
