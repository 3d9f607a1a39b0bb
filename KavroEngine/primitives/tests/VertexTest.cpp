/*
 * Tests an IVertex created fresh in SetUp and released in TearDown. The tests pin the seven
 * properties in their registration order with their defaults, the accessors' error codes, the
 * exact bytes a new vertex writes, a read holding only the vertex section, which keeps every other
 * value and warns once for each missing section, and an export that writes the point even at
 * render state 0.
 */
#include "PrimitiveTest.h"

namespace {

class VertexTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pVertex = Create<IVertex>(IID_IVertex);
    }
    void TearDown() override
    {
        m_pVertex->Release();
        PrimitiveTest::TearDown();
    }
    IVertex *m_pVertex = nullptr;
};

// Index 0 is not checked here; indices 1 to 6 follow registration order.
TEST_F(VertexTest, PropertiesInRegistrationOrder)
{
    ASSERT_EQ(PropertyCount(m_pVertex), 7u);
    IBOOLProperty *blend = nullptr;
    IProperty *enable = nullptr, *function = nullptr, *reference = nullptr;
    IDWORDProperty *state = nullptr;
    IVERTEX3DCProperty *vertex = nullptr;
    ASSERT_EQ(m_pVertex->GetAlphaBlend(&blend), S_OK);
    ASSERT_EQ(m_pVertex->GetAlphaFunc(0, &enable), S_OK);
    ASSERT_EQ(m_pVertex->GetAlphaFunc(1, &function), S_OK);
    ASSERT_EQ(m_pVertex->GetAlphaFunc(2, &reference), S_OK);
    ASSERT_EQ(m_pVertex->GetRenderState(&state), S_OK);
    ASSERT_EQ(m_pVertex->GetVertex(&vertex), S_OK);
    EXPECT_EQ(PropertyAt(m_pVertex, 1), blend);
    EXPECT_EQ(PropertyAt(m_pVertex, 2), function);   // the function before the enable
    EXPECT_EQ(PropertyAt(m_pVertex, 3), enable);
    EXPECT_EQ(PropertyAt(m_pVertex, 4), reference);
    EXPECT_EQ(PropertyAt(m_pVertex, 5), state);
    EXPECT_EQ(PropertyAt(m_pVertex, 6), vertex);

    BOOL b = TRUE;
    DWORD d = 0;
    blend->GetValue(&b);
    EXPECT_FALSE(b);
    static_cast<IBOOLProperty *>(enable)->GetValue(&b);
    EXPECT_FALSE(b);
    static_cast<IDWORDProperty *>(function)->GetValue(&d);
    EXPECT_EQ(d, 1u);
    static_cast<IDWORDProperty *>(reference)->GetValue(&d);
    EXPECT_EQ(d, 1u);
    state->GetValue(&d);
    EXPECT_EQ(d, 1u);
    VERTEX3DC v;
    vertex->GetValue(&v);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 0.0);
    // 0xFFFF7F3F: alpha 0xFF, blue 0xFF, green 0x7F, red 0x3F in the low byte.
    EXPECT_EQ(v.color, 0xFFFF7F3Fu);
}

TEST_F(VertexTest, AccessorErrors)
{
    // A non-null sentinel, so the test can see the bad index clear the out pointer.
    IProperty *out = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pVertex->GetAlphaFunc(3, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_pVertex->GetAlphaFunc(0, nullptr), E_POINTER);
    // A null out pointer gives E_POINTER even with index 3, so the pointer is checked before the
    // index.
    EXPECT_EQ(m_pVertex->GetAlphaFunc(3, nullptr), E_POINTER);
    EXPECT_EQ(m_pVertex->GetAlphaBlend(nullptr), E_POINTER);
    EXPECT_EQ(m_pVertex->GetRenderState(nullptr), E_POINTER);
    EXPECT_EQ(m_pVertex->GetVertex(nullptr), E_POINTER);
}

TEST_F(VertexTest, NewVertexWritesItsGoldenBytes)
{
    Bytes data = Write(m_pVertex);
    EXPECT_EQ(data.size(), 300u);
    std::vector<Section> sections = ParseSections(data);
    ASSERT_EQ(sections.size(), 8u);

    const Section *vertex = FindSection(sections, 1);
    ASSERT_NE(vertex, nullptr);
    Bytes expected;
    // The vertex payload: an 8-byte link of -1, three doubles, then four 16-bit channels, each the
    // 8-bit value x 257: 0x3F x 257 = 16191, 0x7F x 257 = 32639, 0xFF x 257 = 65535.
    AppendInt64(expected, -1);
    for (int i = 0; i < 3; ++i)
        AppendDouble(expected, 0.0);
    for (uint16_t channel : {16191, 32639, 65535, 65535})
        AppendUInt16(expected, channel);
    EXPECT_EQ(vertex->payload, expected);
    EXPECT_EQ(FindSection(sections, 2)->payload, Record(-1, 0));
    EXPECT_EQ(FindSection(sections, 0)->payload, Record(-1, 1));
}

TEST_F(VertexTest, PartialDataKeepsWhatIsMissing)
{
    IDWORDProperty *state = nullptr;
    m_pVertex->GetRenderState(&state);
    // Moving render state to 0, off its default 1, lets the test see that a missing section leaves
    // the value alone instead of resetting it.
    state->SetValue(0);
    std::vector<Section> sections;
    Bytes vertex;
    AppendInt64(vertex, 3);
    AppendDouble(vertex, 1.0);
    // A y of 1e-45 is expected back as 0.
    AppendDouble(vertex, 1e-45);
    AppendDouble(vertex, -2.0);
    for (uint16_t channel : {0x0101, 0x0202, 0x0303, 0x1234})
        AppendUInt16(vertex, channel);
    sections.push_back(Section{1, vertex});
    Read(m_pVertex, Serialize(sections));

    IVERTEX3DCProperty *p = nullptr;
    m_pVertex->GetVertex(&p);
    VERTEX3DC v;
    p->GetValue(&v);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, -2.0);
    EXPECT_EQ(v.color, 0x12030201u);     // alpha 0x1234 / 257 = 18
    int link = 0;
    p->GetLink(&link);
    EXPECT_EQ(link, 3);
    DWORD d = 9;
    state->GetValue(&d);
    EXPECT_EQ(d, 0u);

    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 7u);   // the four base sections, then the class's other three
    const char *missing[] = {"SN_KAVROENGINEOBJECT_NAME", "SN_RENDEROBJECT_MIRROR_OP",
                             "SN_RENDEROBJECT_MIRROR_OP_TRANSLATION", "SN_RENDEROBJECT_VERTEXSHADER",
                             "SN_VERTEX_ALPHABLEND", "SN_VERTEX_ALPHAFUNC", "SN_VERTEX_RENDERSTATE"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(warnings[i], std::string("A section \"") + missing[i] + "\" for object \"Vertex\" was not found in "
                                                                          "source stream.");
}

TEST_F(VertexTest, ExportsItsPointEvenWhenHidden)
{
    IVERTEX3DCProperty *p = nullptr;
    m_pVertex->GetVertex(&p);
    VERTEX3DC v(1e39, 2.0, 3.0, 0xFF102030);
    p->SetValue(&v);
    IDWORDProperty *state = nullptr;
    m_pVertex->GetRenderState(&state);
    state->SetValue(0);

    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DC);
    VERTEX3DC other(5, 5, 5, 0);
    // The sink holds one vertex before the export and still holds one after, the vertex's own
    // point.
    sink->AddVertex(&other, VERTEXFORMAT_VERTEX3DC);
    EXPECT_EQ(m_pVertex->AddToVertexBuffer(0, sink, TRUE), S_OK);
    ASSERT_EQ(SinkCount(sink), 1u);
    VERTEX3DC out;
    sink->GetVertex(0, &out, VERTEXFORMAT_VERTEX3DC);
    EXPECT_EQ(out.x, 0.0);    // float-safe in the export, while the property keeps its value
    EXPECT_EQ(out.y, 2.0);
    EXPECT_EQ(out.z, 3.0);
    EXPECT_EQ(out.color, 0xFF102030u);
    p->GetValue(&v);
    EXPECT_EQ(v.x, 1e39);

    // Mode 1 is not implemented and leaves the sink as it was.
    EXPECT_EQ(m_pVertex->AddToVertexBuffer(1, sink, TRUE), E_NOTIMPL);
    EXPECT_EQ(SinkCount(sink), 1u);
    sink->Release();
}

} // namespace
