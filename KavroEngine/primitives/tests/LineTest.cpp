/*
 * Checks the line primitive through its interface: the order and defaults of its nine properties,
 * the errors its accessors return, and its export. Mode 0 gives both end points, mode 1 is refused
 * without adding to the sink, and the end points are rebuilt after a vertex setter.
 */
#include "PrimitiveTest.h"

namespace {

class LineTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pLine = Create<ILine>(IID_ILine);
    }
    void TearDown() override
    {
        m_pLine->Release();
        PrimitiveTest::TearDown();
    }
    // Returns a zeroed vertex when GetVertex fails, so the checks compare against zeros instead of
    // reading through a null pointer.
    VERTEX3DC End(DWORD index)
    {
        IVERTEX3DCProperty *p = nullptr;
        EXPECT_EQ(m_pLine->GetVertex(index, &p), S_OK);
        VERTEX3DC v{};
        if (p)
            p->GetValue(&v);
        return v;
    }
    ILine *m_pLine = nullptr;
};

TEST_F(LineTest, PropertiesInRegistrationOrder)
{
    ASSERT_EQ(PropertyCount(m_pLine), 9u);
    IBOOLProperty *blend = nullptr;
    IProperty *enable = nullptr, *function = nullptr, *reference = nullptr;
    IDWORDProperty *state = nullptr;
    IVERTEX3DCProperty *v0 = nullptr, *v1 = nullptr;
    m_pLine->GetAlphaBlend(&blend);
    m_pLine->GetAlphaFunc(0, &enable);
    m_pLine->GetAlphaFunc(1, &function);
    m_pLine->GetAlphaFunc(2, &reference);
    m_pLine->GetRenderState(&state);
    m_pLine->GetVertex(0, &v0);
    m_pLine->GetVertex(1, &v1);
    // The property at index 0 appears again at 6, and the alpha function (1) comes before its
    // enable flag (0).
    const IProperty *expected[] = {PropertyAt(m_pLine, 0), blend, function, enable, reference, state,
                                   PropertyAt(m_pLine, 0), v0, v1};
    for (UINT i = 0; i < 9; ++i)
        EXPECT_EQ(PropertyAt(m_pLine, i), expected[i]) << i;

    DWORD d = 0;
    state->GetValue(&d);
    // The render state starts at 2.
    EXPECT_EQ(d, 2u);
    VERTEX3DC a = End(0), b = End(1);
    EXPECT_EQ(a.x, -0.5);
    EXPECT_EQ(a.y, -0.5);
    EXPECT_EQ(a.z, -0.5);
    EXPECT_EQ(a.color, 0xFFFFAF7Fu);
    EXPECT_EQ(b.x, 0.5);
    EXPECT_EQ(b.y, 0.5);
    EXPECT_EQ(b.z, 0.5);
    EXPECT_EQ(b.color, 0xFFFF7F3Fu);
}

TEST_F(LineTest, AccessorErrors)
{
    IVERTEX3DCProperty *vertex = reinterpret_cast<IVERTEX3DCProperty *>(1);
    EXPECT_EQ(m_pLine->GetVertex(2, &vertex), E_INVALIDARG);
    EXPECT_EQ(vertex, nullptr);
    vertex = reinterpret_cast<IVERTEX3DCProperty *>(1);
    // The largest index is refused too, rather than wrapping round.
    EXPECT_EQ(m_pLine->GetVertex(0xFFFFFFFF, &vertex), E_INVALIDARG);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(m_pLine->GetVertex(0, nullptr), E_POINTER);
    // A null output gives E_POINTER even with a bad index, so the pointer is checked first.
    EXPECT_EQ(m_pLine->GetVertex(2, nullptr), E_POINTER);
    IProperty *out = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pLine->GetAlphaFunc(3, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_pLine->GetAlphaBlend(nullptr), E_POINTER);
    EXPECT_EQ(m_pLine->GetRenderState(nullptr), E_POINTER);
}

TEST_F(LineTest, ExportsBothEndPoints)
{
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DC);
    EXPECT_EQ(m_pLine->AddToVertexBuffer(0, sink, TRUE), S_OK);
    ASSERT_EQ(SinkCount(sink), 2u);
    VERTEX3DC a, b;
    sink->GetVertex(0, &a, VERTEXFORMAT_VERTEX3DC);
    sink->GetVertex(1, &b, VERTEXFORMAT_VERTEX3DC);
    EXPECT_EQ(a.x, -0.5);
    EXPECT_EQ(a.color, 0xFFFFAF7Fu);
    EXPECT_EQ(b.z, 0.5);
    EXPECT_EQ(b.color, 0xFFFF7F3Fu);

    EXPECT_EQ(m_pLine->AddToVertexBuffer(1, sink, TRUE), E_NOTIMPL);
    // The refused mode leaves the two earlier vertices in the sink.
    EXPECT_EQ(SinkCount(sink), 2u);

    // A setter marks the line changed, so the next export rebuilds.
    IVERTEX3DCProperty *p = nullptr;
    m_pLine->GetVertex(1, &p);
    p->SetX(4.0);
    EXPECT_EQ(m_pLine->AddToVertexBuffer(0, sink, TRUE), S_OK);
    sink->GetVertex(1, &b, VERTEXFORMAT_VERTEX3DC);
    EXPECT_EQ(b.x, 4.0);
    EXPECT_EQ(b.y, 0.5);
    sink->Release();
}

} // namespace
