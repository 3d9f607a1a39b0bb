// Section framing: golden layouts, round trips, the load warnings and damaged streams.
#include "Records.h"
#include "TestClasses.h"

#include <cmath>
#include <cstring>

using namespace kavro;

namespace {

// Keeps only the low byte of each value, so tests can write bytes as plain int literals.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// An 8-byte character count followed by 2 bytes per character. For L"Quad" this is 8 + 8 = 16
// bytes.
std::vector<uint8_t> NamePayload(const wchar_t *name)
{
    std::vector<uint8_t> payload;
    size_t n = wcslen(name);
    AppendInt64(payload, static_cast<int64_t>(n));
    const uint8_t *p = reinterpret_cast<const uint8_t *>(name);
    payload.insert(payload.end(), p, p + 2 * n);
    return payload;
}

// An 8-byte link followed by an 8-byte double, 16 bytes in total, the size of sections 1 and 2 in
// the golden layout.
std::vector<uint8_t> DoubleProperty(int64_t link, double value)
{
    std::vector<uint8_t> payload;
    AppendInt64(payload, link);
    AppendDouble(payload, value);
    return payload;
}

} // namespace

class ObjectStream : public EngineTest
{
protected:
    // Writes a primitive named Tri with distinctive values.
    std::vector<uint8_t> WriteSample()
    {
        // Each value differs from its default, so a round trip that dropped any of them would
        // fail.
        CTestPrimitive *p = NewPrimitive("Tri");
        p->m_Size.AssignValue(2.5);
        p->m_Color.AssignValue(0x80FF0001);
        p->m_Vertices[1].Assign(3, VERTEX3DC(1.5, -2.0, 4.25, 0x11223344));
        p->m_Texture.AssignValue(0x00010002);
        int32_t mirror = 1;
        p->SetMirror(0, 0, &mirror);
        IStdStream *stream = CreateMemoryStream();
        LONG written = 0;
        EXPECT_EQ(p->WriteToStream(stream, &written), S_OK);
        std::vector<uint8_t> bytes = BytesOf(stream);
        // The size reported through written must equal the number of bytes actually in the stream.
        EXPECT_EQ(written, static_cast<LONG>(bytes.size()));
        stream->Release();
        p->Release();
        return bytes;
    }

    // Reads bytes into a new primitive, claiming size bytes (default: all of them).
    CTestPrimitive *ReadSample(const std::vector<uint8_t> &bytes, LONG size = -1, bool warnings = true)
    {
        CTestPrimitive *p = NewPrimitive();
        IStdStream *stream = StreamOf(bytes);
        // A size the caller gives can differ from the data length, to cut an object short or to
        // claim more than is there.
        LONG claimed = size < 0 ? static_cast<LONG>(bytes.size()) : size;
        // Passing no warning sink tests that reading without warnings reaches the same state.
        EXPECT_EQ(p->ReadFromStream(stream, claimed, warnings ? m_pWarnings : nullptr), S_OK);
        LONG position = -1;
        stream->GetPosition(&position);
        m_EndPosition = position;
        stream->Release();
        return p;
    }

    // The stream position after the last ReadSample. It is compared with the claimed size to show
    // where the reader stopped.
    LONG m_EndPosition = 0;

    // One value written by the stream encoder, then by the record encoder.
    template <TYPECODE TC>
    static std::vector<uint8_t> Encoded(typename PropertyTraits<TC>::Value value)
    {
        IStdStream *stream = CreateMemoryStream();
        PayloadWriter writer(stream);
        PutValue<TC>(writer, value);
        std::vector<uint8_t> bytes = BytesOf(stream);
        stream->Release();
        uint8_t record[8] = {};
        uint8_t *cursor = record;
        record::PutValue<TC>(cursor, value);
        bytes.insert(bytes.end(), record, record + 8);
        return bytes;
    }
};

TEST_F(ObjectStream, NameSectionHasTheGoldenLayout)
{
    std::vector<uint8_t> bytes = WriteSample();
    // A 16-byte header (identifier 0x10000, size 14), then the payload: an 8-byte count of 3 and
    // three 2-byte characters, 30 bytes in all.
    std::vector<uint8_t> expected = Bytes({0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54, 0x00,
                                           0x72, 0x00, 0x69, 0x00});
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30), expected);
}

TEST_F(ObjectStream, SectionsFollowTheTemplateLevelsThenTheClass)
{
    std::vector<uint8_t> bytes = WriteSample();
    struct Expected { int64_t id; int64_t size; };
    // Three template-level sections in identifier order come before the class sections 0 to 3.
    // Every header is 16 bytes, and the walk must end exactly at the data's end.
    const Expected sections[] = {
        {0x10000, 14}, {0x30000, 8}, {0x30001, 8}, {0x30002, 16}, {0, 80}, {1, 16}, {2, 16}, {3, 32},
    };
    size_t offset = 0;
    for (const Expected &e : sections) {
        ASSERT_LE(offset + 16, bytes.size());
        int64_t id, size;
        memcpy(&id, &bytes[offset], 8);
        memcpy(&size, &bytes[offset + 8], 8);
        EXPECT_EQ(id, e.id);
        EXPECT_EQ(size, e.size) << "section " << e.id;
        offset += 16 + static_cast<size_t>(size);
    }
    EXPECT_EQ(offset, bytes.size());
    // The mirror operation and the vertex-shader property widen with their sign.
    int64_t mirror, shaderLink, shaderValue;
    // The mirror payload starts after the 30-byte name section and a 16-byte header. The shader
    // section starts after two 24-byte sections, and its value follows the link 8 bytes later.
    memcpy(&mirror, &bytes[30 + 16], 8);
    memcpy(&shaderLink, &bytes[30 + 24 + 24 + 16], 8);
    memcpy(&shaderValue, &bytes[30 + 24 + 24 + 24], 8);
    EXPECT_EQ(mirror, 1);
    EXPECT_EQ(shaderLink, -1);
    EXPECT_EQ(shaderValue, -1);
}

TEST_F(ObjectStream, SerializedPropertyAndColorHaveTheGoldenBytes)
{
    // VERTEX3DC record: int64 link, x, y, z, then the colour as four 16-bit channels.
    IStdStream *stream = CreateMemoryStream();
    CVERTEX3DCProperty vertex;
    vertex.SetOwner(nullptr);
    vertex.Assign(-1, VERTEX3DC(1.0, 2.0, 3.0, 0x80FF0001));
    PayloadWriter writer(stream);
    vertex.Write(writer);
    std::vector<uint8_t> expected;
    AppendInt64(expected, -1);
    AppendDouble(expected, 1.0);
    AppendDouble(expected, 2.0);
    AppendDouble(expected, 3.0);
    // Each colour byte is repeated into 16 bits (the byte times 257). The red byte 0x01 becomes
    // 0x0101 and the alpha byte 0x80 becomes 0x8080.
    std::vector<uint8_t> colour = Bytes({0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80});
    expected.insert(expected.end(), colour.begin(), colour.end());
    EXPECT_EQ(BytesOf(stream), expected);
    EXPECT_EQ(expected.size(), SerializedPropertySize(TC_VERTEX3DC));
    stream->Release();

    // Reading divides each channel by 257.
    const struct { SerializedColor stored; COLORREF colour; } colours[] = {
        {{0x0101, 0x0000, 0xFFFF, 0x8080}, 0x80FF0001},
        {{0x00FF, 0x8080, 0xFF00, 0xFFFF}, 0xFFFE8000},
    };
    for (const auto &c : colours)
        EXPECT_EQ(DeserializeColor(c.stored), c.colour);
    SerializedColor s = SerializeColor(0x80FF0001);
    EXPECT_EQ(s.red, 0x0101);
    EXPECT_EQ(s.green, 0);
    EXPECT_EQ(s.blue, 0xFFFF);
    EXPECT_EQ(s.alpha, 0x8080);
    vertex.SetOwner(reinterpret_cast<ObjectCore *>(1));   // registered elsewhere: no message
}

TEST_F(ObjectStream, IntegersWidenByTheirTypeInEveryEncoder)
{
    // BOOL and INT with their sign, DWORD with a high half of 0; the stream writer and the
    // record buffer give the same bytes.
    const struct { int64_t expected; std::vector<uint8_t> (*encode)(); } cases[] = {
        {0x80000000ll, [] { return Encoded<TC_DWORD>(0x80000000u); }},
        {0xFFFFFFFFll, [] { return Encoded<TC_DWORD>(0xFFFFFFFFu); }},
        {-2, [] { return Encoded<TC_INT>(-2); }},
        {-1, [] { return Encoded<TC_BOOL>(-1); }},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> both = c.encode();
        ASSERT_EQ(both.size(), 16u);
        int64_t streamed, recorded;
        memcpy(&streamed, both.data(), 8);
        memcpy(&recorded, both.data() + 8, 8);
        EXPECT_EQ(streamed, c.expected);
        EXPECT_EQ(recorded, c.expected);
    }
}

TEST_F(ObjectStream, MirrorTranslationIsReadFloatSafe)
{
    const std::vector<uint8_t> bytes = WriteSample();
    // 30 + 24 + 16 = 70 is the payload of the mirror translation section.
    const size_t translation = 30 + 24 + 16;     // after the name and the mirror operation
    const struct { double stored, read; } cases[] = {
        {2.5, 2.5}, {NAN, 0.0}, {INFINITY, 0.0}, {1e300, 0.0}, {-1e300, 0.0}, {1e-300, 0.0},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> damaged = bytes;
        memcpy(&damaged[translation], &c.stored, 8);
        CTestPrimitive *p = ReadSample(damaged);
        double read = -1;
        p->GetMirror(0, 1, &read);
        EXPECT_EQ(read, c.read) << c.stored;
        p->Release();
    }
}

TEST_F(ObjectStream, RoundTripRestoresEveryValueAndEndsAtTheObjectsEnd)
{
    std::vector<uint8_t> bytes = WriteSample();
    std::vector<uint8_t> padded = bytes;
    // Seven trailing bytes that are not part of the object. The reader must stop at the claimed
    // size, not at the data's end.
    padded.insert(padded.end(), 7, 0xAB);   // the next record of an enclosing reader
    CTestPrimitive *p = ReadSample(padded, static_cast<LONG>(bytes.size()));
    EXPECT_EQ(m_EndPosition, static_cast<LONG>(bytes.size()));
    EXPECT_TRUE(Warnings().empty());
    char name[16];
    p->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Tri");
    EXPECT_EQ(p->m_Size.OwnValue(), 2.5);
    EXPECT_EQ(p->m_Color.OwnValue(), 0x80FF0001u);
    EXPECT_EQ(p->m_Vertices[1].Link(), 3);
    EXPECT_EQ(p->m_Vertices[1].OwnValue().z, 4.25);
    EXPECT_EQ(p->m_Vertices[1].OwnValue().color, 0x11223344u);
    EXPECT_EQ(p->m_Texture.OwnValue(), 0x00010002);
    int32_t mirror = 0;
    p->GetMirror(0, 0, &mirror);
    EXPECT_EQ(mirror, 1);
    BOOL linked = FALSE;
    p->HasLinkedProperties(&linked);
    EXPECT_TRUE(linked);   // vertex 1 is linked: the flag is recomputed after reading
    // A freshly read object is marked changed.
    EXPECT_TRUE(p->IsChanged());
    p->Release();
}

TEST_F(ObjectStream, SectionsInAnotherOrderAreReadAndUnknownOnesWarn)
{
    std::vector<uint8_t> bytes;
    // The size section comes before the name, and section 99 after it, so the unknown-section
    // warning can already name the object "Quad".
    AppendSection(bytes, 1, DoubleProperty(-1, 7.5));
    AppendSection(bytes, 0x10000, NamePayload(L"Quad"));
    AppendSection(bytes, 99, Bytes({1, 2, 3}));
    CTestPrimitive *p = ReadSample(bytes);
    EXPECT_EQ(p->m_Size.OwnValue(), 7.5);
    std::vector<std::string> w = Warnings();
    ASSERT_GE(w.size(), 1u);
    EXPECT_EQ(w[0], "Unknown section 99 while reading object \"Quad\", possible obsolete data.");
    // The sections not in the data are named, in registry order.
    const char *missing[] = {"SN_RENDEROBJECT_MIRROR_OP", "SN_RENDEROBJECT_MIRROR_OP_TRANSLATION",
                             "SN_RENDEROBJECT_VERTEXSHADER", "SN_TEST_VERTICES", "SN_TEST_COLOR", "SN_TEST_INDICES"};
    ASSERT_EQ(w.size(), 1u + 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(w[1 + i], std::string("A section \"") + missing[i] + "\" for object \"Quad\" was not found in source stream.");
    p->Release();
}

TEST_F(ObjectStream, MissingNameKeepsTheDefaultName)
{
    std::vector<uint8_t> bytes = WriteSample();
    // Dropping the first 30 bytes removes exactly the name section. The other sections still load,
    // and only the missing name warns.
    std::vector<uint8_t> withoutName(bytes.begin() + 30, bytes.end());
    CTestPrimitive *p = ReadSample(withoutName);
    std::vector<std::string> w = Warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "A section \"SN_KAVROENGINEOBJECT_NAME\" for object \"TestPrimitive\" was not found in source stream.");
    EXPECT_EQ(p->m_Size.OwnValue(), 2.5);
    p->Release();
}

TEST_F(ObjectStream, ShortAndLongPayloadsWarn)
{
    // Size section of 12 bytes: the double is cut after 4 bytes.
    std::vector<uint8_t> shortPayload = DoubleProperty(-1, 7.5);
    // 12 bytes keep the 8-byte link and only 4 bytes of the double.
    shortPayload.resize(12);
    // Colour section with 4 extra bytes: the next section is still read from its own header.
    std::vector<uint8_t> longPayload;
    AppendInt64(longPayload, -1);
    // Channels 0xFFFF, 0, 0, 0xFFFF read as red 0xFF and alpha 0xFF, giving 0xFF0000FF. The four
    // 9s are the excess the warning reports.
    std::vector<uint8_t> colour = Bytes({0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 9, 9, 9, 9});
    longPayload.insert(longPayload.end(), colour.begin(), colour.end());
    std::vector<uint8_t> bytes;
    AppendSection(bytes, 0x10000, NamePayload(L"Tri"));
    AppendSection(bytes, 1, shortPayload);
    AppendSection(bytes, 2, longPayload);
    // Two link-and-value pairs. Their values 5 and 6 arrive even after the damaged sections before
    // them.
    AppendSection(bytes, 3, [] {
        std::vector<uint8_t> p;
        AppendInt64(p, -1);
        AppendInt64(p, 5);
        AppendInt64(p, -1);
        AppendInt64(p, 6);
        return p;
    }());
    CTestPrimitive *p = ReadSample(bytes);
    std::vector<std::string> w = Warnings();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[0], "Attempt reading object \"Tri\", section \"SN_TEST_SIZE\" beyond end of stream.");
    EXPECT_EQ(w[1], "Reading section SN_TEST_COLOR didn't reach end of temporary stream.");
    EXPECT_EQ(p->m_Color.OwnValue(), 0xFF0000FFu);
    EXPECT_EQ(p->m_Texture.OwnValue(), 5);
    EXPECT_EQ(p->m_FragmentShader.OwnValue(), 6);
    p->Release();
}

TEST_F(ObjectStream, NameCountThatDoesNotFitItsPayloadKeepsTheOldName)
{
    // Payload of 10 bytes whose count says 10 characters: only one character is there.
    std::vector<uint8_t> payload;
    // The payload is 10 bytes: the 8-byte count and one 2-byte character.
    AppendInt64(payload, 10);
    payload.push_back('X');
    payload.push_back(0);
    // 10 asks for 20 bytes of characters, -1 is negative, and INT64_MAX cannot be doubled into a
    // byte count in 64 bits. Each is refused, and the default name stays.
    const int64_t counts[] = {10, -1, INT64_MAX};
    for (int64_t count : counts) {
        m_pWarnings->Clear();
        memcpy(payload.data(), &count, 8);
        std::vector<uint8_t> bytes;
        AppendSection(bytes, 0x10000, payload);
        CTestPrimitive *p = ReadSample(bytes);
        char name[32];
        p->GetName(name, sizeof(name), FALSE);
        EXPECT_STREQ(name, "TestPrimitive") << count;
        std::vector<std::string> w = Warnings();
        ASSERT_GE(w.size(), 1u);
        EXPECT_EQ(w[0], "Attempt reading object \"TestPrimitive\", section \"SN_KAVROENGINEOBJECT_NAME\" beyond end of stream.");
        p->Release();
    }
}

TEST_F(ObjectStream, WithoutMessagesTheStateIsTheSame)
{
    std::vector<uint8_t> bytes;
    AppendSection(bytes, 99, Bytes({1}));
    AppendSection(bytes, 1, DoubleProperty(-1, 3.0));
    // The unknown section 99 is skipped just as with a sink, and reading ends at the data's end.
    CTestPrimitive *p = ReadSample(bytes, -1, false);
    EXPECT_EQ(p->m_Size.OwnValue(), 3.0);
    EXPECT_EQ(m_EndPosition, static_cast<LONG>(bytes.size()));
    p->Release();
}

TEST_F(ObjectStream, EmptyNameWritesNoCharacters)
{
    CTestPrimitive *p = NewPrimitive("");
    IStdStream *stream = CreateMemoryStream();
    p->WriteToStream(stream, nullptr);
    std::vector<uint8_t> bytes = BytesOf(stream);
    int64_t size, count;
    memcpy(&size, &bytes[8], 8);
    memcpy(&count, &bytes[16], 8);
    // The empty name's section is 8 bytes, just the count, and the count is 0.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(count, 0);
    stream->Release();
    CTestPrimitive *q = ReadSample(bytes);
    UINT length = 99;
    q->GetNameLength(&length);
    EXPECT_EQ(length, 0u);
    q->Release();
    p->Release();
}

TEST_F(ObjectStream, RepeatedSectionIsALoadWarningNotAMessageBox)
{
    std::vector<uint8_t> bytes;
    AppendSection(bytes, 1, DoubleProperty(-1, 1.0));
    // The repeated section is read again, so the later value 2.0 wins, and only a load warning is
    // written.
    AppendSection(bytes, 1, DoubleProperty(-1, 2.0));
    CTestPrimitive *p = ReadSample(bytes);
    std::vector<std::string> w = Warnings();
    ASSERT_GE(w.size(), 1u);
    EXPECT_EQ(w[0], "ReadFromStream() - unexpected error, section name SN_TEST_SIZE already found.");
    EXPECT_EQ(p->m_Size.OwnValue(), 2.0);
    EXPECT_EQ(m_Messages.Text(), "");
    p->Release();
}

// Every damaged stream ends in warnings, leaves the stream at the object's end (or the data's
// end) and keeps what was read correctly.
TEST_F(ObjectStream, DamagedStreamsEndInWarnings)
{
    const std::vector<uint8_t> good = WriteSample();
    const LONG full = static_cast<LONG>(good.size());

    // Truncated at every byte while the caller still claims the full size.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        m_pWarnings->Clear();
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        // Each truncation must produce at least one warning and must never leave the position past
        // the data actually there.
        CTestPrimitive *p = ReadSample(bytes, full);
        EXPECT_FALSE(Warnings().empty()) << "cut at " << cut;
        EXPECT_LE(m_EndPosition, static_cast<LONG>(cut));
        p->Release();
    }
    // The caller's size cuts the object at every byte.
    for (LONG size = 0; size < full; ++size) {
        m_pWarnings->Clear();
        // With the full data present but a shorter claim, reading must stop exactly at the claimed
        // size.
        CTestPrimitive *p = ReadSample(good, size);
        EXPECT_FALSE(Warnings().empty()) << "size " << size;
        EXPECT_EQ(m_EndPosition, size);
        p->Release();
    }

    // Negative and huge section sizes stop the read at the damage.
    const int64_t badSizes[] = {-1, -16, INT64_MIN, INT64_MAX, 1ll << 40, 1000};
    for (int64_t bad : badSizes) {
        m_pWarnings->Clear();
        std::vector<uint8_t> bytes;
        AppendSection(bytes, 1, DoubleProperty(-1, 4.5));
        // A second header with identifier 2 and a bad size, followed by only 8 payload bytes. 1000
        // is larger than what remains.
        AppendInt64(bytes, 2);
        AppendInt64(bytes, bad);
        AppendInt64(bytes, 0);
        CTestPrimitive *p = ReadSample(bytes);
        std::vector<std::string> w = Warnings();
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w[0], "Damaged section 2 with size " + std::to_string(bad) +
                            " while reading object \"TestPrimitive\": the rest of the object is skipped.");
        // The size section before the damaged one keeps its value 4.5, and the position ends at
        // the data's end.
        EXPECT_EQ(p->m_Size.OwnValue(), 4.5);
        EXPECT_EQ(m_EndPosition, static_cast<LONG>(bytes.size()));
        p->Release();
    }
}
