// Linked properties feed the cached draw data, which AddToVertexBuffer rebuilds only when the
// object is marked changed.
#include "PrimitiveTest.h"

namespace {

class LinksTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pModel = new CStandInModel(m_pOwnFactory);
    }
    // Each child's parent core is cleared before the child is released and before the model is
    // deleted, so no child is left pointing at the freed model. The links are deleted last.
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

    // Creates the object, has the model adopt it, and keeps it in m_Children so TearDown can
    // detach and release it.
    template <class I>
    I *Child(const GUID &classId)
    {
        I *object = Create<I>(classId);
        m_pModel->Adopt(object);
        m_Children.push_back(object);
        return object;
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
    // Exports through a fresh VERTEX3DCT sink, checks for S_OK, and returns a copy of what the
    // sink received. The sink is released here.
    template <class I>
    std::vector<VERTEX3DCT> Export(I *object, UINT mode)
    {
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(object->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
        sink->Release();
        return vertices;
    }
    // A setter call that marks the object changed, so the next export rebuilds its cached draw
    // data from the current link values.
    static void Touch(IRenderObject *object)
    {
        int32_t none = -1;
        object->SetMirror(0, 0, &none);
    }

    CStandInModel *m_pModel = nullptr;
    std::vector<IRenderObject *> m_Children;
    std::vector<CStandInLink *> m_Links;
};

TEST_F(LinksTest, LinkedCountLowersButNeverRaisesTheDrawnVertices)
{
    IPolyline *line = Child<IPolyline>(IID_IPolyline);
    IDWORDProperty *count = nullptr;
    line->GetVertexCount(&count);
    count->SetValue(5);
    // Index 0 in the model's list; the count is linked to it on the next line.
    CStandInLink *link = Link(TC_DWORD, DWORD(2));
    count->SetLink(0);
    BOOL linked = FALSE;
    line->HasLinkedProperties(&linked);
    EXPECT_TRUE(linked);
    // The link's 2 is below the own count of 5, so two vertices are drawn.
    EXPECT_EQ(Export(line, 0).size(), 2u);

    // The link moves without a setter: the cache of the last rebuild stays.
    link->Set(DWORD(9));
    EXPECT_EQ(Export(line, 0).size(), 2u);
    Touch(line);
    // After the rebuild, the link's 9 exceeds the own 5, so the own count of 5 is drawn.
    EXPECT_EQ(Export(line, 0).size(), 5u);
    // The own value keeps 5, and so does the vertex storage: vertex 4 is still reachable.
    DWORD own = 0;
    count->GetValue(&own);
    EXPECT_EQ(own, 5u);
    IVERTEX3DCProperty *fifth = nullptr;
    EXPECT_EQ(line->GetVertex(4, &fifth), S_OK);
}

TEST_F(LinksTest, LinkedPolygonCountCutsTheTriangleList)
{
    IPolygon *polygon = Child<IPolygon>(IID_IPolygon);
    IDWORDProperty *count = nullptr;
    polygon->GetVertexCount(&count);
    count->SetValue(6);
    // Each vertex's x is its index, so an exported x tells which vertex came out.
    for (DWORD i = 0; i < 6; ++i) {
        IVERTEX3DCTProperty *v = nullptr;
        polygon->GetVertex(i, &v);
        v->SetX(i);
    }
    Link(TC_DOUBLE, 3.7);   // a DOUBLE link feeds a DWORD truncated
    count->SetLink(0);
    // 3.7 becomes a count of 3. Mode 1 exports those three points as one triangle, in the order 2,
    // 0, 1.
    std::vector<VERTEX3DCT> triangle = Export(polygon, 1);
    ASSERT_EQ(triangle.size(), 3u);
    EXPECT_EQ(triangle[0].x, 2.0);
    EXPECT_EQ(triangle[1].x, 0.0);
    EXPECT_EQ(triangle[2].x, 1.0);
}

TEST_F(LinksTest, LinkedVertexTakesWhatTheLinkSupplies)
{
    ITriangle *triangle = Child<ITriangle>(IID_ITriangle);
    IVERTEX3DCTProperty *v = nullptr;
    triangle->GetVertex(2, &v);
    // A z of 1e39 lies beyond the float range, and the export below expects it as 0.
    Link(TC_VERTEX3D, VERTEX3D(7, 8, 1e39));
    v->SetLink(0);
    std::vector<VERTEX3DCT> out = Export(triangle, 0);
    ExpectPoint(out[2], 7, 8, 0, 0);          // linked position, made float-safe
    EXPECT_EQ(out[2].color, 0x007F3F1Fu);     // own colour and texture coordinate
    EXPECT_EQ(out[2].u, 1.0);
    VERTEX3DCT own;
    v->GetValue(&own);
    // The own value keeps its default x of -0.2; the link feeds only the drawn vertex.
    EXPECT_EQ(own.x, -0.2);

    // The stream keeps the own value and the link index.
    IRenderObject *copy = Create<IRenderObject>(IID_ITriangle);
    Read(copy, Write(triangle));
    IVERTEX3DCTProperty *cv = nullptr;
    static_cast<ITriangle *>(copy)->GetVertex(2, &cv);
    int index = -1;
    cv->GetLink(&index);
    EXPECT_EQ(index, 0);
    cv->GetValue(&own);
    EXPECT_EQ(own.x, -0.2);
    copy->Release();
}

TEST_F(LinksTest, LinkedCircleSettings)
{
    ICircle *circle = Child<ICircle>(IID_ICircle);
    IBOOLProperty *cornered = nullptr;
    circle->GetState(0, &cornered);
    IDWORDProperty *corners = nullptr;
    circle->GetCornerCount(&corners);
    // Index 0 feeds the cornered state and index 1 the corner count. An INT link feeds the DWORD
    // count.
    Link(TC_BOOL, BOOL(TRUE));
    Link(TC_INT, 5);
    cornered->SetLink(0);
    corners->SetLink(1);
    // Cornered, with five corners from the links, the circle exports six vertices.
    EXPECT_EQ(Export(circle, 0).size(), 6u);
}

} // namespace
