// Linked properties of the solids feed the draw data, which AddToVertexBuffer rebuilds only when
// the object is marked changed; a swept body with links keeps its profile and normals.
#include "PrimitiveTest.h"
#include "SolidTestHelpers.h"

#include "Box.h"
#include "CylindricSolid.h"
#include "Torus.h"

namespace {

class SolidLinksTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pModel = new CStandInModel(m_pOwnFactory);
    }
    void TearDown() override
    {
        for (IRenderObject *child : m_Children) {
            kavro::CoreOf(child)->SetParentCore(nullptr);
            child->Release();
        }
        delete m_pModel;
        for (CStandInLink *link : m_Links)
            delete link;
        PrimitiveTest::TearDown();
    }

    template <class I>
    I *Child(const GUID &classId, const GUID *variant = nullptr)
    {
        IRenderObject *object = nullptr;
        EXPECT_EQ(m_pFactory->CreateRenderObject(&classId, variant, &object), S_OK);
        m_pModel->Adopt(object);
        m_Children.push_back(object);
        return static_cast<I *>(object);
    }
    // A link at the next index of the model's list.
    template <class V>
    CStandInLink *Link(TYPECODE type, const V &value)
    {
        CStandInLink *link = new CStandInLink(m_pOwnFactory, type);
        link->Set(value);
        m_pModel->Append(kavro::ModelList::PropertyLinks, link);
        m_Links.push_back(link);
        return link;
    }
    template <class I>
    std::vector<VERTEX3DCT> Export(I *object, UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(object->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    static void Touch(IRenderObject *object)
    {
        int32_t none = -1;
        object->SetMirror(0, 0, &none);
    }

    CStandInModel *m_pModel = nullptr;
    std::vector<IRenderObject *> m_Children;
    std::vector<CStandInLink *> m_Links;
};

TEST_F(SolidLinksTest, TorusFollowsItsLinkOnlyWhenChanged)
{
    ITorus *torus = Child<ITorus>(IID_ITorus);
    IDOUBLEProperty *ring = nullptr;
    torus->GetRadius(0, &ring);
    CStandInLink *link = Link(TC_DOUBLE, 2.0);
    ring->SetLink(0);
    EXPECT_NEAR(Export(torus, 0)[1].x, 1.85, 1e-12);
    const kavro::SweptTubeDrawData &draw = static_cast<CTorus *>(torus)->GetDrawData();
    EXPECT_EQ(draw.normals.GetCount(), draw.lattice.GetCount());   // kept: the links may move it
    EXPECT_EQ(draw.profile.GetCount(), 32u);

    link->Set(3.0);   // no setter ran: the last rebuild stands
    EXPECT_NEAR(Export(torus, 0)[1].x, 1.85, 1e-12);
    Touch(torus);
    EXPECT_NEAR(Export(torus, 0)[1].x, 2.85, 1e-12);
    double own = 0;
    ring->GetValue(&own);
    EXPECT_EQ(own, 0.8);
}

TEST_F(SolidLinksTest, ConeTakesItsLinkedTopRadius)
{
    ICylindricSolid *cone = Child<ICylindricSolid>(IID_ICylindricSolid, &CLSID_CylindricSolidCone);
    IDOUBLEProperty *top = nullptr;
    cone->GetRadius(2, &top);
    Link(TC_DOUBLE, 0.2);
    top->SetLink(0);
    std::vector<VERTEX3DCT> points = Export(cone, 0);
    EXPECT_NEAR(points[64].x, 0.2, 1e-12);   // top outline point 0
    EXPECT_NEAR(points[1].x, 0.5, 1e-12);
}

TEST_F(SolidLinksTest, BoxFaceSettingsAndCornerColoursFromLinks)
{
    IBox *box = Child<IBox>(IID_IBox);
    IDWORDProperty *state = nullptr;
    box->GetRenderState(4, &state);
    ICOLORREFProperty *colour = nullptr;
    box->GetColor(0, 2, &colour);
    Link(TC_DWORD, DWORD(3));
    Link(TC_COLORREF, COLORREF(0x12345678));
    state->SetLink(0);
    colour->SetLink(1);
    std::vector<VERTEX3DCT> triangles = Export(box, 1);
    // Face 4 is (r3, r0, r2), (r0, r2, r1): r0 is corner 0 with entry 2.
    EXPECT_EQ(triangles[24 + 1].color, 0x12345678u);
    const kavro::SolidFacesDrawData &draw = static_cast<CBox *>(box)->GetFacesDrawData();
    EXPECT_EQ(draw.faces[4].renderState, 3);
    // Filled: the strip V0 V3 V1 V2 V2; V3 is corner 3.
    EXPECT_FLOAT_EQ(DrawVertices(draw.drawVertices)[21].y, 0.1f);
    EXPECT_FLOAT_EQ(DrawVertices(draw.drawVertices)[21].x, -0.1f);
}

} // namespace
