// Record codecs of every property type and section tables with per-face blocks, on a probe class
// built on the primitive frame as the many-faced classes build on it.
#include "PrimitiveTest.h"

#include "ClassRegistry.h"
#include "PrimitiveFrame.h"

#include <cmath>
#include <limits>

using namespace kavro;

namespace {

// The probe's interface adds one operation to IRenderObject, in the same slot where the solids
// declare their AddToVertexBuffer.
struct IProbe : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) = 0;
};

KAVRO_GUID(IID_IProbe, 0x3C1F9A20, 0x5B1E, 0x4D7A, 0x9E, 0x11, 0x42, 0x0B, 0x6D, 0x55, 0x21, 0x90);
// The type code under which the probe is registered in SetUp and removed in TearDown.
constexpr TYPECODE TC_PROBE = 0x01011999;
inline constexpr IID IIDList_Probe[] = {IID_IProbe, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                        IID_IUnknownEntry};

// Three faces of settings, one property of every type, and a section of its own making.
class CProbe : public TPrimitive<IProbe, IIDList_Probe>
{
    using Base = TPrimitive<IProbe, IIDList_Probe>;

public:
    // The probe takes its name before its properties are registered, and it sets the face defaults
    // only after the face properties are in its list.
    CProbe()
    {
        SetNameText(L"Probe");
        RegisterProperties();
        m_Faces.SetDefaults(2);
    }

    void RegisterProperties() override
    {
        // The frame's own properties are registered first, so the probe's properties follow them
        // in index order.
        Base::RegisterProperties();
        // The faces are registered one at a time, with all eight settings of face 0 before face 1,
        // rather than one kind across all faces.
        for (uint32_t f = 0; f < 3; ++f) {
            RegisterProperty(m_Faces.AlphaBlend[f]);
            RegisterProperty(m_Faces.AlphaEnable[f]);
            RegisterProperty(m_Faces.AlphaFunction[f]);
            RegisterProperty(m_Faces.AlphaReference[f]);
            RegisterProperty(m_Faces.CullMode[f]);
            RegisterProperty(m_Faces.FragmentShader[f]);
            RegisterProperty(m_Faces.RenderState[f]);
            RegisterProperty(m_Faces.Texture[f]);
        }
        RegisterProperty(m_Faces.NormalInverted);
        RegisterProperty(m_Double);
        RegisterProperty(m_Vertex3D);
        RegisterProperty(m_Vector);
        RegisterProperty(m_Color);
        RegisterProperty(m_TexCoord);
        RegisterProperty(m_Vertex3DT);
        RegisterProperty(m_Vertex3DC);
        RegisterProperty(m_Vertex3DCT);
        RegisterProperty(m_Int);
        RegisterProperty(m_Dword);
        // UpdateLinkedFlag runs after the last registration, so the linked flag covers every
        // property, including the frame's.
        UpdateLinkedFlag();
    }

    // Each Add pairs an identifier with the name the reader uses in its warnings. Identifier 1 is
    // the alpha-function section, which AlphaFuncSection fills with three per-face blocks:
    // enables, then functions, then references.
    void DescribeClassSections(SectionTable &table) override
    {
        table.Add(0, "SN_PROBE_ALPHABLENDS").Records(m_Faces.AlphaBlend);
        m_Faces.AlphaFuncSection(table.Add(1, "SN_PROBE_ALPHAFUNC"));
        table.Add(2, "SN_PROBE_DOUBLE").Records(m_Double);
        table.Add(3, "SN_PROBE_VERTEX3D").Records(m_Vertex3D);
        table.Add(4, "SN_PROBE_VECTOR3D").Records(m_Vector);
        table.Add(5, "SN_PROBE_COLORREF").Records(m_Color);
        table.Add(6, "SN_PROBE_TEXCOORD").Records(m_TexCoord);
        table.Add(7, "SN_PROBE_VERTEX3DT").Records(m_Vertex3DT);
        table.Add(8, "SN_PROBE_VERTEX3DC").Records(m_Vertex3DC);
        table.Add(9, "SN_PROBE_VERTEX3DCT").Records(m_Vertex3DCT);
        table.Add(10, "SN_PROBE_INT").Records(m_Int);
        table.Add(11, "SN_PROBE_DWORD").Records(m_Dword);
        // A Custom section has no records of its own; writing and reading go through the two
        // overrides below.
        table.Add(12, "SN_PROBE_RAW").Custom();
    }
    // The section identifier is ignored because 12 is the probe's only custom section; the payload
    // is one int64, so it is 8 bytes long.
    void WriteCustomSection(int64_t, PayloadWriter &w) override { w.PutInt64(m_Raw); }
    void ReadCustomSection(int64_t, PayloadReader &payload) override { m_Raw = payload.GetInt64(); }

    TFaceSettings<3> m_Faces;
    CDOUBLEProperty m_Double;
    CVERTEX3DProperty m_Vertex3D;
    CVECTOR3DProperty m_Vector;
    CCOLORREFProperty m_Color;
    CTEXCOORDProperty m_TexCoord;
    CVERTEX3DTProperty m_Vertex3DT;
    CVERTEX3DCProperty m_Vertex3DC;
    CVERTEX3DCTProperty m_Vertex3DCT;
    CINTProperty m_Int;
    CDWORDProperty m_Dword;
    int64_t m_Raw = 0;

protected:
    // The probe never checks its export, so ExportVertices produces nothing.
    void ExportVertices(UINT, IVertexBuffer *) override {}
};

class RecordsTest : public PrimitiveTest
{
protected:
    void SetUp() override
    {
        // The class is registered before PrimitiveTest::SetUp and Create, so the factory can build
        // the probe from IID_IProbe.
        RegisterEngineClass({TC_PROBE, CreateRoute::RenderObject, &IID_IProbe, nullptr, &ConstructClass<CProbe>,
                             sizeof(CProbe), true, true});
        PrimitiveTest::SetUp();
        m_pProbe = static_cast<CProbe *>(Create<IProbe>(IID_IProbe));
    }
    // TearDown runs in the reverse order of SetUp: the probe's reference is released, then the
    // base fixture is torn down, and only then is the class unregistered.
    void TearDown() override
    {
        m_pProbe->Release();
        PrimitiveTest::TearDown();
        UnregisterEngineClass(TC_PROBE);
    }

    // Returns one section's payload from a fresh write of the probe, or an empty Bytes if no
    // section has that identifier.
    Bytes Payload(int64_t id)
    {
        std::vector<Section> sections = ParseSections(Write(m_pProbe));
        const Section *s = FindSection(sections, id);
        return s ? s->payload : Bytes();
    }

    // Reads the probe's own data with one section's payload replaced.
    void ReadWith(int64_t id, const Bytes &payload)
    {
        // The probe's current data is the starting point, so every other section reads back
        // unchanged. If no section has the identifier, the data is read back as written.
        std::vector<Section> sections = ParseSections(Write(m_pProbe));
        for (Section &s : sections)
            if (s.id == id)
                s.payload = payload;
        Read(m_pProbe, Serialize(sections));
    }

    CProbe *m_pProbe = nullptr;
};

// Every record starts with an int64 link (-1 when unlinked), followed by the value widened to
// int64, doubles, or 16-bit colour channels.
TEST_F(RecordsTest, EncodingOfEveryType)
{
    CProbe &p = *m_pProbe;
    p.m_Double.SetValue(1.5);
    p.m_Double.SetLink(-7);
    VERTEX3D v3(1, 2, 3);
    p.m_Vertex3D.SetValue(&v3);
    VECTOR3D vec(-1, -2, -3);
    p.m_Vector.SetValue(&vec);
    p.m_Color.SetValue(0x80402010);
    TEXCOORD tc(0.25, 0.75);
    p.m_TexCoord.SetValue(&tc);
    VERTEX3DT vt(4, 5, 6, 0.5, 0.125);
    p.m_Vertex3DT.SetValue(&vt);
    VERTEX3DC vc(7, 8, 9, 0xFF00FF01);
    p.m_Vertex3DC.SetValue(&vc);
    VERTEX3DCT vct(10, 11, 12, 0x01020304, 2, 3);
    p.m_Vertex3DCT.SetValue(&vct);
    p.m_Int.SetValue(-5);
    p.m_Dword.SetValue(0x80000000u);
    p.m_Faces.AlphaBlend[1].SetValue(-1);

    // A COLORREF is stored as four uint16 channels in red, green, blue, alpha order, each byte
    // repeated. For 0x80402010, red 0x10 becomes 0x1010 and alpha 0x80 becomes 0x8080.
    auto colour = [](Bytes &b, uint16_t r, uint16_t g, uint16_t bl, uint16_t a) {
        AppendUInt16(b, r);
        AppendUInt16(b, g);
        AppendUInt16(b, bl);
        AppendUInt16(b, a);
    };
    Bytes expected;
    AppendInt64(expected, -7);
    AppendDouble(expected, 1.5);
    EXPECT_EQ(Payload(2), expected);

    expected.clear();
    AppendInt64(expected, -1);
    for (double d : {1.0, 2.0, 3.0})
        AppendDouble(expected, d);
    EXPECT_EQ(Payload(3), expected);

    expected.clear();
    AppendInt64(expected, -1);
    colour(expected, 0x1010, 0x2020, 0x4040, 0x8080);
    EXPECT_EQ(Payload(5), expected);

    expected.clear();
    AppendInt64(expected, -1);
    AppendDouble(expected, 0.25);
    AppendDouble(expected, 0.75);
    EXPECT_EQ(Payload(6), expected);

    expected.clear();
    AppendInt64(expected, -1);
    for (double d : {4.0, 5.0, 6.0, 0.5, 0.125})
        AppendDouble(expected, d);
    EXPECT_EQ(Payload(7), expected);

    expected.clear();
    AppendInt64(expected, -1);
    for (double d : {7.0, 8.0, 9.0})
        AppendDouble(expected, d);
    // For 0xFF00FF01, red 0x01, green 0xFF, blue 0x00 and alpha 0xFF become 0x0101, 0xFFFF, 0x0000
    // and 0xFFFF.
    colour(expected, 0x0101, 0xFFFF, 0x0000, 0xFFFF);
    EXPECT_EQ(Payload(8), expected);

    expected.clear();
    AppendInt64(expected, -1);
    for (double d : {10.0, 11.0, 12.0})
        AppendDouble(expected, d);
    colour(expected, 0x0404, 0x0303, 0x0202, 0x0101);
    AppendDouble(expected, 2.0);
    AppendDouble(expected, 3.0);
    EXPECT_EQ(Payload(9), expected);

    // INT and BOOL widen with their sign, DWORD with zeros.
    EXPECT_EQ(Payload(10), Record(-1, -5));
    EXPECT_EQ(Payload(11), Record(-1, 0x80000000ll));
    EXPECT_EQ(Int64At(Payload(0), 16 + 8), -1);
    // Payload size is 8 for the link plus the value's width. A vertex or vector holds three
    // doubles (32 bytes), a texture coordinate two (24), VERTEX3DT five (48), VERTEX3DC three
    // doubles and a colour (40), VERTEX3DCT adds two doubles (56), and scalars take 16.
    for (int64_t id = 2; id <= 11; ++id)
        EXPECT_EQ(Payload(id).size(), id == 3 || id == 4 ? 32u
                                      : id == 6          ? 24u
                                      : id == 7          ? 48u
                                      : id == 8          ? 40u
                                      : id == 9          ? 56u
                                                         : 16u)
            << id;
}

TEST_F(RecordsTest, DecodingTakesLowWordsSafeDoublesAndChannels)
{
    // Link and integer values take the low 32 bits.
    ReadWith(11, Record(0x100000005ll, 0x7700000003ll));
    // Link 0x100000005 keeps its low word, 5. The value 0x7700000003 likewise reads as 3.
    EXPECT_EQ(m_pProbe->m_Dword.Link(), 5);
    EXPECT_EQ(m_pProbe->m_Dword.OwnValue(), 3u);
    // The low word 0xFFFFFFFE reads as the INT -2.
    ReadWith(10, Record(-1, 0xFFFFFFFEll));
    EXPECT_EQ(m_pProbe->m_Int.OwnValue(), -2);

    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    struct DoubleCase
    {
        double stored, read;
    };
    // Each case puts the value in x and z, with 1.0 in y. Out-of-range values (1e300, 1e39), tiny
    // ones (1e-40, 1e-45) and non-finite ones are expected to read as 0, while 3.0e38 and -2.5 are
    // kept.
    const DoubleCase doubles[] = {{1e300, 0}, {-1e300, 0}, {1e39, 0}, {1e-40, 0},      {1e-45, 0},
                                  {kNaN, 0},  {kInf, 0},   {-kInf, 0}, {3.0e38, 3.0e38}, {-2.5, -2.5}};
    for (const DoubleCase &c : doubles) {
        Bytes payload;
        AppendInt64(payload, -1);
        AppendDouble(payload, c.stored);
        AppendDouble(payload, 1.0);
        AppendDouble(payload, c.stored);
        ReadWith(4, payload);
        VECTOR3D v;
        m_pProbe->m_Vector.GetValue(&v);
        EXPECT_EQ(v.x, c.read) << c.stored;
        // y stays at 1.0, which shows that only the bad coordinates are replaced.
        EXPECT_EQ(v.y, 1.0);
        EXPECT_EQ(v.z, c.read) << c.stored;
    }

    struct ChannelCase
    {
        uint16_t stored;
        uint8_t read;
    };
    // A stored channel reads back as stored / 257, truncated. For example, 0x8000 is 32768 / 257 =
    // 127.5, which gives 127; 0x1234 gives 18; 256 gives 0.
    const ChannelCase channels[] = {{0x8000, 127}, {0xFF00, 254}, {0xFFFF, 255}, {0x1234, 18}, {0, 0}, {256, 0}};
    for (const ChannelCase &c : channels) {
        Bytes payload;
        // The colour record carries link 2, and green and blue are 0x0101 and 0x0202, which read
        // as 1 and 2.
        AppendInt64(payload, 2);
        AppendUInt16(payload, c.stored);
        AppendUInt16(payload, 0x0101);
        AppendUInt16(payload, 0x0202);
        AppendUInt16(payload, c.stored);
        ReadWith(5, payload);
        COLORREF colour = 0;
        m_pProbe->m_Color.GetValue(&colour);
        EXPECT_EQ(colour, static_cast<COLORREF>(c.read | 1 << 8 | 2 << 16 | c.read << 24)) << c.stored;
    }
    // Neither out-of-range doubles nor odd channels produce a warning.
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(RecordsTest, AlphaReferenceIsStoredTimes257)
{
    struct Case
    {
        DWORD reference;
        int64_t stored;
        DWORD readBack;
    };
    // The stored value is reference × 257, kept to 32 bits. 0xFF00FF × 257 = 0xFFFFFFFF reads back
    // whole. 16711936 × 257 = 2^32 + 256 wraps to 256, and that reads back as 256 / 257 = 0.
    const Case cases[] = {{0, 0, 0},           {1, 257, 1},
                          {128, 32896, 128},  {200, 51400, 200},
                          {255, 65535, 255},  {16711935, 0xFFFFFFFFll, 16711935},
                          {16711936, 256, 0}};
    for (const Case &c : cases) {
        m_pProbe->m_Faces.AlphaReference[2].SetValue(c.reference);
        Bytes payload = Payload(1);
        // Three faces times three blocks give nine 16-byte records.
        ASSERT_EQ(payload.size(), 144u);
        // The reference block starts after six records (96 bytes). Face 2's record is 32 bytes
        // further on, and its value follows the 8-byte link.
        EXPECT_EQ(Int64At(payload, 96 + 32 + 8), c.stored) << c.reference;
        ReadWith(1, payload);
        EXPECT_EQ(m_pProbe->m_Faces.AlphaReference[2].OwnValue(), c.readBack) << c.reference;
    }
    // A stored 300 reads as 1.
    Bytes payload = Payload(1);
    Bytes record = Record(-1, 300);
    // This overwrites face 0's reference record at offset 96; 300 / 257 truncates to 1.
    std::copy(record.begin(), record.end(), payload.begin() + 96);
    ReadWith(1, payload);
    EXPECT_EQ(m_pProbe->m_Faces.AlphaReference[0].OwnValue(), 1u);
}

TEST_F(RecordsTest, PerFaceAlphaFuncIsThreeBlocks)
{
    for (uint32_t f = 0; f < 3; ++f) {
        m_pProbe->m_Faces.AlphaEnable[f].SetValue(f == 1);
        m_pProbe->m_Faces.AlphaFunction[f].SetValue(10 + f);
        m_pProbe->m_Faces.AlphaReference[f].SetValue(20 + f);
    }
    Bytes payload = Payload(1);
    Bytes expected;
    // Enables are stored as 0 or 1, functions as they are, and references multiplied by 257, block
    // after block.
    for (int64_t v : {0, 1, 0, 10, 11, 12, 20 * 257, 21 * 257, 22 * 257}) {
        Bytes r = Record(-1, v);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_EQ(payload, expected);
    // The alpha-blend section holds only one record per face.
    EXPECT_EQ(Payload(0).size(), 48u);

    // Enables whole, the functions cut inside their second record, no references: the function
    // block and the reference block are each reported; what was not read whole is kept.
    Bytes cut;
    // There are four records with link 5: three enables of 1 and face 0's function 30. The 12 zero
    // bytes that follow are too short for a 16-byte record.
    for (int64_t v : {1, 1, 1, 30})
        for (uint8_t b : Record(5, v))
            cut.push_back(b);
    cut.resize(cut.size() + 12, 0);
    ReadWith(1, cut);
    std::vector<std::string> warnings = Warnings();
    // One warning for the function block cut inside its second record, and one for the reference
    // block, which has no bytes.
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string &w : warnings)
        EXPECT_EQ(w, "Attempt reading object \"Probe\", section \"SN_PROBE_ALPHAFUNC\" beyond end of stream.");
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(m_pProbe->m_Faces.AlphaEnable[f].OwnValue(), 1);
        EXPECT_EQ(m_pProbe->m_Faces.AlphaEnable[f].Link(), 5);
        EXPECT_EQ(m_pProbe->m_Faces.AlphaReference[f].OwnValue(), 20 + f);
    }
    // Face 0's function was read whole, so it is replaced. Faces 1 and 2 keep 11 and 12 from
    // before the read.
    EXPECT_EQ(m_pProbe->m_Faces.AlphaFunction[0].OwnValue(), 30u);
    EXPECT_EQ(m_pProbe->m_Faces.AlphaFunction[1].OwnValue(), 11u);
    EXPECT_EQ(m_pProbe->m_Faces.AlphaFunction[2].OwnValue(), 12u);
}

TEST_F(RecordsTest, PerFaceAccessorsAndCustomSections)
{
    // out is preset to a non-null value, so the test can see that a failing call clears it.
    IProperty *out = reinterpret_cast<IProperty *>(1);
    // The first argument picks the kind (0 enable, 2 reference) and the second picks the face, so
    // (2, 2) is face 2's reference.
    EXPECT_EQ(m_pProbe->m_Faces.GetAlphaFunc(2, 2, &out), S_OK);
    EXPECT_EQ(out, static_cast<IProperty *>(&m_pProbe->m_Faces.AlphaReference[2]));
    EXPECT_EQ(m_pProbe->m_Faces.GetAlphaFunc(0, 1, &out), S_OK);
    EXPECT_EQ(out, static_cast<IProperty *>(&m_pProbe->m_Faces.AlphaEnable[1]));
    // Face 3 and kind 3 are each one past the end; both fail with E_INVALIDARG and set out to
    // null.
    EXPECT_EQ(m_pProbe->m_Faces.GetAlphaFunc(0, 3, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(m_pProbe->m_Faces.GetAlphaFunc(3, 0, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    // A null out pointer is checked before anything else and returns E_POINTER.
    EXPECT_EQ(m_pProbe->m_Faces.GetAlphaFunc(0, 0, nullptr), E_POINTER);

    IINTProperty *texture = nullptr;
    EXPECT_EQ(HandOutAt(m_pProbe->m_Faces.Texture, 3, 2, &texture), S_OK);
    EXPECT_EQ(texture, &m_pProbe->m_Faces.Texture[2]);
    // 0xFFFFFFFF is rejected as beyond the three elements, and the out pointer is cleared.
    EXPECT_EQ(HandOutAt(m_pProbe->m_Faces.Texture, 3, 0xFFFFFFFF, &texture), E_INVALIDARG);
    EXPECT_EQ(texture, nullptr);

    m_pProbe->m_Raw = 0x123456789;
    EXPECT_EQ(Payload(12).size(), 8u);
    Bytes raw;
    AppendInt64(raw, -42);
    // Whatever the custom payload holds replaces m_Raw; here -42 replaces 0x123456789.
    ReadWith(12, raw);
    EXPECT_EQ(m_pProbe->m_Raw, -42);
    EXPECT_TRUE(Warnings().empty());
}

} // namespace
