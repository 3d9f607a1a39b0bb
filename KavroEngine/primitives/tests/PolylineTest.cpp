// The polyline, and with it the resizable vertex list that the polygon shares.
#include "PrimitiveTest.h"

namespace {

class PolylineTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        m_pLine = Create<IPolyline>(IID_IPolyline);
        m_pLine->GetVertexCount(&m_pCount);
    }
    void TearDown() override
    {
        m_pLine->Release();
        PrimitiveTest::TearDown();
    }

    // Reads every vertex up to the count property's value, then checks that index count itself is
    // refused with a null out-pointer, so each call also proves that the list and the count agree.
    std::vector<VERTEX3DC> Vertices()
    {
        std::vector<VERTEX3DC> result;
        DWORD count = 0;
        m_pCount->GetValue(&count);
        for (DWORD i = 0; i < count; ++i) {
            IVERTEX3DCProperty *p = nullptr;
            EXPECT_EQ(m_pLine->GetVertex(i, &p), S_OK);
            VERTEX3DC v{};
            p->GetValue(&v);
            result.push_back(v);
        }
        IVERTEX3DCProperty *past = reinterpret_cast<IVERTEX3DCProperty *>(1);
        EXPECT_EQ(m_pLine->GetVertex(count, &past), E_INVALIDARG);
        EXPECT_EQ(past, nullptr);
        return result;
    }
    int LinkOf(DWORD index)
    {
        IVERTEX3DCProperty *p = nullptr;
        m_pLine->GetVertex(index, &p);
        int link = 0;
        p->GetLink(&link);
        return link;
    }

    // The polyline's own data with the VERTEXCOUNT section (1) and the VERTICES section (2)
    // replaced, in the order given.
    Bytes DataWith(std::vector<Section> replacement)
    {
        std::vector<Section> sections;
        // Every other section comes from a fresh write, so only sections 1 and 2 differ from the
        // reader's usual input.
        for (const Section &s : ParseSections(Write(m_pLine)))
            if (s.id != 1 && s.id != 2)
                sections.push_back(s);
        sections.insert(sections.end(), replacement.begin(), replacement.end());
        return Serialize(sections);
    }

    // Builds count 40-byte records: link i, x = base + i, y = -base, z = 0.5, then four colour
    // channels. The channels 0xFFFF, 0, 0x8000, 0xFFFF load as 0xFF7F00FF, so 0x8000 becomes 0x7F
    // rather than its high byte 0x80.
    static Bytes VertexRecords(int count, double base)
    {
        Bytes bytes;
        for (int i = 0; i < count; ++i) {
            AppendInt64(bytes, i);
            AppendDouble(bytes, base + i);
            AppendDouble(bytes, -base);
            AppendDouble(bytes, 0.5);
            for (uint16_t c : {0xFFFF, 0, 0x8000, 0xFFFF})
                AppendUInt16(bytes, c);
        }
        return bytes;
    }

    IPolyline *m_pLine = nullptr;
    IDWORDProperty *m_pCount = nullptr;
};

TEST_F(PolylineTest, NewPolyline)
{
    // Eight fixed properties, then the four default vertices at slots 8 to 11.
    ASSERT_EQ(PropertyCount(m_pLine), 12u);
    std::vector<VERTEX3DC> vertices = Vertices();
    ASSERT_EQ(vertices.size(), 4u);
    for (const VERTEX3DC &v : vertices)
        for (double c : {v.x, v.y, v.z}) {
            EXPECT_GE(c, 0.0);
            EXPECT_LE(c, 1.0);
        }
    IBOOLProperty *blend = nullptr;
    IProperty *enable = nullptr, *function = nullptr, *reference = nullptr;
    IDWORDProperty *state = nullptr;
    m_pLine->GetAlphaBlend(&blend);
    m_pLine->GetAlphaFunc(0, &enable);
    m_pLine->GetAlphaFunc(1, &function);
    m_pLine->GetAlphaFunc(2, &reference);
    m_pLine->GetRenderState(&state);
    // Unlike the polygon, enable comes before function here; slot 7 repeats the property at slot
    // 0.
    const IProperty *expected[] = {PropertyAt(m_pLine, 0), blend, enable, function, reference, state, m_pCount,
                                   PropertyAt(m_pLine, 0)};
    for (UINT i = 0; i < 8; ++i)
        EXPECT_EQ(PropertyAt(m_pLine, i), expected[i]) << i;
    for (DWORD i = 0; i < 4; ++i) {
        IVERTEX3DCProperty *p = nullptr;
        m_pLine->GetVertex(i, &p);
        EXPECT_EQ(PropertyAt(m_pLine, 8 + i), p);
    }
    DWORD d = 0;
    state->GetValue(&d);
    EXPECT_EQ(d, 2u);
    IProperty *out = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pLine->GetAlphaFunc(3, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    // A null out-pointer gives E_POINTER, which is distinct from the E_INVALIDARG of a bad index.
    EXPECT_EQ(m_pLine->GetAlphaFunc(1, nullptr), E_POINTER);
    EXPECT_EQ(m_pLine->GetVertexCount(nullptr), E_POINTER);
}

TEST_F(PolylineTest, NewVerticesTakeFourDrawsInOrder)
{
    // Records the first eight draws after seeding, then reseeds, so that growing by two vertices
    // must consume exactly these draws.
    SeedRandom(1234);
    int draws[8];
    for (int &d : draws)
        d = RandomDraw();
    SeedRandom(1234);
    ASSERT_EQ(m_pCount->SetValue(6), S_OK);
    std::vector<VERTEX3DC> vertices = Vertices();
    for (int k = 0; k < 2; ++k) {
        const VERTEX3DC &v = vertices[4 + k];
        // Each new vertex takes four draws in the order x, y, z, colour, each divided by 32767;
        // the colour fraction is then scaled by 4294967295 and truncated. Vertex 4 uses draws 0 to
        // 3, and vertex 5 uses draws 4 to 7.
        EXPECT_EQ(v.x, draws[4 * k] / 32767.0);
        EXPECT_EQ(v.y, draws[4 * k + 1] / 32767.0);
        EXPECT_EQ(v.z, draws[4 * k + 2] / 32767.0);
        EXPECT_EQ(v.color, static_cast<COLORREF>(draws[4 * k + 3] / 32767.0 * 4294967295.0));
    }
}

TEST_F(PolylineTest, CountChangesResizeTheList)
{
    std::vector<VERTEX3DC> first = Vertices();
    ASSERT_EQ(m_pCount->SetValue(6), S_OK);
    // Two added vertices add two properties, 12 to 14, and the first four vertices stay as they
    // were.
    EXPECT_EQ(PropertyCount(m_pLine), 14u);
    std::vector<VERTEX3DC> grown = Vertices();
    ASSERT_EQ(grown.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameVertex(grown[i], first[i])) << i;

    // Shrinking keeps the storage: vertices taken back get new values but their old links.
    for (DWORD i = 3; i < 6; ++i) {
        IVERTEX3DCProperty *p = nullptr;
        m_pLine->GetVertex(i, &p);
        // Links 43 to 45 go on vertices 3 to 5, the ones that the shrink to 3 removes.
        p->SetLink(static_cast<int>(40 + i));
    }
    ASSERT_EQ(m_pCount->SetValue(3), S_OK);
    EXPECT_EQ(PropertyCount(m_pLine), 11u);
    BOOL linked = TRUE;
    m_pLine->HasLinkedProperties(&linked);
    // The linked vertices are out of the list, so the object reports nothing linked.
    EXPECT_FALSE(linked);
    ASSERT_EQ(m_pCount->SetValue(6), S_OK);
    std::vector<VERTEX3DC> again = Vertices();
    for (DWORD i = 3; i < 6; ++i) {
        EXPECT_EQ(LinkOf(i), static_cast<int>(40 + i));
        // Regrown vertices get fresh coordinates but keep their old links, so HasLinkedProperties
        // turns true again.
        EXPECT_NE(again[i].x, grown[i].x);
    }
    m_pLine->HasLinkedProperties(&linked);
    EXPECT_TRUE(linked);

    // Zero vertices: nothing to export, an empty section.
    ASSERT_EQ(m_pCount->SetValue(0), S_OK);
    EXPECT_TRUE(Vertices().empty());
    EXPECT_EQ(PropertyCount(m_pLine), 8u);
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DC);
    EXPECT_EQ(m_pLine->AddToVertexBuffer(0, sink, TRUE), S_OK);
    EXPECT_EQ(SinkCount(sink), 0u);
    sink->Release();
    std::vector<Section> sections = ParseSections(Write(m_pLine));
    EXPECT_TRUE(FindSection(sections, 2)->payload.empty());
    // The count section keeps its 16-byte record: link -1, value 0.
    EXPECT_EQ(FindSection(sections, 1)->payload, Record(-1, 0));
}

TEST_F(PolylineTest, ReservedCountsAreRefused)
{
    std::vector<VERTEX3DC> before = Vertices();
    // 0xFFFFFFFE and 0xFFFFFFFF are refused outright; the count stays 4 and the list keeps its
    // four vertices.
    for (DWORD count : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
        EXPECT_EQ(m_pCount->SetValue(count), E_INVALIDARG);
        DWORD d = 0;
        m_pCount->GetValue(&d);
        EXPECT_EQ(d, 4u);
        EXPECT_EQ(Vertices().size(), 4u);
    }
    EXPECT_EQ(set_dword(m_pCount, 0xFFFFFFFFu), E_INVALIDARG);
}

TEST_F(PolylineTest, ExportUsesTheDrawnVertices)
{
    std::vector<VERTEX3DC> vertices = Vertices();
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DC);
    VERTEX3DC marker(9, 9, 9, 0);
    sink->AddVertex(&marker, VERTEXFORMAT_VERTEX3DC);
    // Mode 1 is refused with E_NOTIMPL and adds nothing, leaving the marker alone in the sink.
    EXPECT_EQ(m_pLine->AddToVertexBuffer(1, sink, TRUE), E_NOTIMPL);
    EXPECT_EQ(SinkCount(sink), 1u);
    // Mode 0 with TRUE replaces the marker, so the sink ends with the four list vertices in order.
    EXPECT_EQ(m_pLine->AddToVertexBuffer(0, sink, TRUE), S_OK);
    ASSERT_EQ(SinkCount(sink), 4u);
    for (UINT i = 0; i < 4; ++i) {
        VERTEX3DC v;
        sink->GetVertex(i, &v, VERTEXFORMAT_VERTEX3DC);
        EXPECT_TRUE(SameVertex(v, vertices[i])) << i;
    }
    sink->Release();
}

TEST_F(PolylineTest, StoredCountSetsTheListBeforeItsVertices)
{
    // Count first: the list is sized to 3 and then filled from the records, leaving 11 properties
    // and vertex 2 with x 12 and link 2.
    Read(m_pLine, DataWith({Section{1, Record(-1, 3)}, Section{2, VertexRecords(3, 10)}}));
    EXPECT_TRUE(Warnings().empty());
    std::vector<VERTEX3DC> v = Vertices();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].x, 12.0);
    EXPECT_EQ(v[2].color, 0xFF7F00FFu);
    EXPECT_EQ(LinkOf(2), 2);
    EXPECT_EQ(PropertyCount(m_pLine), 11u);

    // Vertices first: they fill the list at its current length, then the count resizes it.
    Read(m_pLine, DataWith({Section{2, VertexRecords(3, 20)}, Section{1, Record(-1, 5)}}));
    v = Vertices();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].x, 20.0);
    EXPECT_EQ(v[2].x, 22.0);
    // Vertex 4 is added by the count after the records were read, so it holds a default within [0,
    // 1].
    EXPECT_LE(v[4].x, 1.0);
}

TEST_F(PolylineTest, ShortAndLongVertexSections)
{
    // Count 4 with three records: the reader warns of reading past the section yet keeps what it
    // got, so vertex 2 has x 32.
    Read(m_pLine, DataWith({Section{1, Record(-1, 4)}, Section{2, VertexRecords(3, 30)}}));
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Attempt reading object \"Polyline\", section \"SN_POLYLINE_VERTICES\" beyond end of "
                           "stream.");
    EXPECT_EQ(Vertices()[2].x, 32.0);

    ClearWarnings();
    // Count 2 with three records: two are read, and the unread third record is reported.
    Read(m_pLine, DataWith({Section{1, Record(-1, 2)}, Section{2, VertexRecords(3, 40)}}));
    warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Reading section SN_POLYLINE_VERTICES didn't reach end of temporary stream.");
    EXPECT_EQ(Vertices().size(), 2u);
    EXPECT_EQ(Vertices()[1].x, 41.0);
}

// A count the object's data cannot hold is damage: it is reported and changes nothing, so a
// corrupt file never makes the reader allocate for it.
TEST_F(PolylineTest, DamagedStoredCountIsAWarning)
{
    // With link 7, each count needs more than the data holds; 100000 records of 40 bytes alone are
    // 4,000,000 bytes. The warning prints the count as an unsigned 32-bit value.
    for (int64_t count : {0x7FFFFFFFll, 0x10000000ll, 0xFFFFFFFEll, 0xFFFFFFFFll, 100000ll}) {
        ClearWarnings();
        Read(m_pLine, DataWith({Section{1, Record(7, count)}, Section{2, VertexRecords(4, 50)}}));
        std::vector<std::string> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u) << count;
        EXPECT_EQ(warnings[0], "Count " + std::to_string(static_cast<uint32_t>(count)) +
                                   " in section \"SN_POLYLINE_VERTEXCOUNT\" of object \"Polyline\" exceeds the "
                                   "object's data; the count stays 4.");
        DWORD d = 0;
        m_pCount->GetValue(&d);
        EXPECT_EQ(d, 4u);
        int link = 0;
        m_pCount->GetLink(&link);
        // The record's link is dropped along with its value; the count keeps link -1.
        EXPECT_EQ(link, -1);
        std::vector<VERTEX3DC> v = Vertices();
        ASSERT_EQ(v.size(), 4u);
        // The vertex section is still read into the unchanged list, so vertex 3 has x 50 + 3.
        EXPECT_EQ(v[3].x, 53.0);
    }
    // A size that claims more than the stream holds does not make room for the count.
    ClearWarnings();
    // 0x1000000 is 16777216 records, or 671088640 bytes at 40 each, which is under the 0x7FFFFFFF
    // size handed to ReadFromStream. It is refused anyway, so the count is weighed against the
    // bytes actually present.
    Bytes data = DataWith({Section{1, Record(-1, 0x1000000)}, Section{2, VertexRecords(4, 60)}});
    IStdStream *stream = kavro::CreateMemoryStream();
    stream->Write(data.data(), static_cast<LONG>(data.size()), NULL);
    stream->SetPosition(0);
    // Read is bypassed here because it passes the true length and checks the final position.
    EXPECT_EQ(m_pLine->ReadFromStream(stream, 0x7FFFFFFF, m_pWarnings), S_OK);
    stream->Release();
    EXPECT_EQ(Vertices().size(), 4u);
    EXPECT_EQ(Vertices()[0].x, 60.0);
    ASSERT_FALSE(Warnings().empty());
    EXPECT_NE(Warnings()[0].find("Count 16777216 in section"), std::string::npos);

    // A count that the data does hold goes through even when its vertices are missing.
    ClearWarnings();
    // With no vertex section, the list grows to 6 with default vertices.
    Read(m_pLine, DataWith({Section{1, Record(-1, 6)}}));
    EXPECT_EQ(Vertices().size(), 6u);
}

} // namespace
