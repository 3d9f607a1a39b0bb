// What every point, line and face class shares: identity, the vertex-shader property at its two
// indices, the section layout of a new object, the reader's handling of missing, unknown and
// repeated sections, copying, and the checks of AddToVertexBuffer. One table row per class.
#include "PrimitiveTest.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// One row describes one class for every parameterised test: how it identifies itself, its property
// layout, and the sections a new object writes.
struct ClassCase
{
    const char *label;
    const GUID *classId;
    TYPECODE typeCode;
    const wchar_t *name;
    UINT propertyCount;
    int secondShaderIndex;              // -1: registered once
    int vertexCountIndex;               // -1: none
    bool hasSurface;
    std::vector<int64_t> sectionIds;    // class sections in writing order
    std::vector<size_t> payloadBytes;   // of a new object
    std::vector<std::string> sectionNames;
};

// Class sections are written in the alphabetical order of their names, so sectionIds runs out of
// numeric order. For example, Vertex writes ALPHABLEND (id 2) first and RENDERSTATE (id 0) third.
// The payloadBytes and sectionNames entries sit at the same positions.
const ClassCase kClasses[] = {
    {"Vertex", &IID_IVertex, TC_VERTEX, L"Vertex", 7, -1, -1, false, {2, 3, 0, 1}, {16, 48, 16, 40},
     {"SN_VERTEX_ALPHABLEND", "SN_VERTEX_ALPHAFUNC", "SN_VERTEX_RENDERSTATE", "SN_VERTEX_VERTEX"}},
    {"Line", &IID_ILine, TC_LINE, L"Line", 9, 6, -1, false, {2, 3, 0, 1}, {16, 48, 16, 80},
     {"SN_LINE_ALPHABLEND", "SN_LINE_ALPHAFUNC", "SN_LINE_RENDERSTATE", "SN_LINE_VERTICES"}},
    {"Polyline", &IID_IPolyline, TC_POLYLINE, L"Polyline", 12, 7, 6, false, {3, 4, 0, 1, 2}, {16, 48, 16, 16, 160},
     {"SN_POLYLINE_ALPHABLEND", "SN_POLYLINE_ALPHAFUNC", "SN_POLYLINE_RENDERSTATE", "SN_POLYLINE_VERTEXCOUNT",
      "SN_POLYLINE_VERTICES"}},
    {"Triangle", &IID_ITriangle, TC_TRIANGLE, L"Triangle", 14, 10, -1, true, {4, 5, 0, 6, 7, 1, 2, 3},
     {16, 48, 16, 16, 16, 16, 16, 168},
     {"SN_TRIANGLE_ALPHABLEND", "SN_TRIANGLE_ALPHAFUNC", "SN_TRIANGLE_CULLMODE", "SN_TRIANGLE_FRAGMENTSHADER",
      "SN_TRIANGLE_NORMAL_INVERTED_STATE", "SN_TRIANGLE_RENDERSTATE", "SN_TRIANGLE_TEXTURE", "SN_TRIANGLE_VERTICES"}},
    {"Quad", &IID_IQuad, TC_QUAD, L"Quad", 15, 10, -1, true, {4, 5, 0, 6, 7, 1, 2, 3},
     {16, 48, 16, 16, 16, 16, 16, 224},
     {"SN_QUAD_ALPHABLEND", "SN_QUAD_ALPHAFUNC", "SN_QUAD_CULLMODE", "SN_QUAD_FRAGMENTSHADER",
      "SN_QUAD_NORMAL_INVERTED_STATE", "SN_QUAD_RENDERSTATE", "SN_QUAD_TEXTURE", "SN_QUAD_VERTICES"}},
    {"Polygon", &IID_IPolygon, TC_POLYGON, L"Polygon", 16, 11, 10, true, {5, 6, 0, 7, 8, 1, 2, 3, 4},
     {16, 48, 16, 16, 16, 16, 16, 16, 224},
     {"SN_POLYGON_ALPHABLEND", "SN_POLYGON_ALPHAFUNC", "SN_POLYGON_CULLMODE", "SN_POLYGON_FRAGMENTSHADER",
      "SN_POLYGON_NORMAL_INVERTED_STATE", "SN_POLYGON_RENDERSTATE", "SN_POLYGON_TEXTURE", "SN_POLYGON_VERTEXCOUNT",
      "SN_POLYGON_VERTICES"}},
    {"Circle", &IID_ICircle, TC_CIRCLE, L"Circle", 25, 24, -1, true,
     {17, 18, 0, 1, 2, 3, 4, 5, 6, 7, 8, 19, 9, 20, 10, 11, 12, 13, 14, 15, 16},
     {16, 48, 16, 16, 16, 32, 16, 16, 16, 16, 16, 16, 32, 16, 16, 16, 16, 16, 16, 16, 16},
     {"SN_CIRCLE_ALPHABLEND", "SN_CIRCLE_ALPHAFUNC", "SN_CIRCLE_ANGLE_NORMAL", "SN_CIRCLE_ANGLE_CORNERS",
      "SN_CIRCLE_ANGLE_TEXTURE", "SN_CIRCLE_CENTRE", "SN_CIRCLE_COLOR_CENTRE", "SN_CIRCLE_COLOR_BORDER",
      "SN_CIRCLE_CORNERCOUNT", "SN_CIRCLE_CULLMODE", "SN_CIRCLE_DIFFUSION", "SN_CIRCLE_FRAGMENTSHADER",
      "SN_CIRCLE_NORMAL", "SN_CIRCLE_NORMAL_INVERTED_STATE", "SN_CIRCLE_RADIUS_MAIN", "SN_CIRCLE_RADIUS_2ND",
      "SN_CIRCLE_RENDERSTATE", "SN_CIRCLE_STATE_CORNERED", "SN_CIRCLE_STATE_DIFFUSED", "SN_CIRCLE_STATE_ELLIPTIC",
      "SN_CIRCLE_TEXTURE"}},
};

// This lets gtest print a failing parameter as its label instead of a byte dump.
void PrintTo(const ClassCase &c, std::ostream *os)
{
    *os << c.label;
}

// These are the ids of the four sections every object writes ahead of its class sections. The
// tests below check them as the name, the mirror, a double that is zero when new, and the vertex
// shader record.
const int64_t kBaseIds[] = {0x10000, 0x30000, 0x30001, 0x30002};

class FrameTest : public PrimitiveTest, public ::testing::WithParamInterface<ClassCase>
{
protected:
    IRenderObject *New() { return Create<IRenderObject>(*GetParam().classId); }

    // The class's AddToVertexBuffer (the first operation after IRenderObject in every class).
    static HRESULT AddTo(IRenderObject *object, UINT mode, IVertexBuffer *sink, BOOL clear)
    {
        return static_cast<IVertex *>(object)->AddToVertexBuffer(mode, sink, clear);
    }

    // Gives every property a link index and a value of its own, except the vertex count.
    void Mutate(IRenderObject *object)
    {
        // Each value is derived from the index, so no two properties agree. For example, at i = 3
        // the link is 103, d is 3.25, an INT gets 0, a DWORD gets 3 and a BOOL gets 1.
        UINT count = PropertyCount(object);
        for (UINT i = 0; i < count; ++i) {
            IProperty *p = PropertyAt(object, i);
            p->SetLink(static_cast<int>(100 + i));
            TYPECODE type = 0;
            p->GetTypeCode(&type);
            double d = i + 0.25;
            switch (type) {
            case TC_BOOL: static_cast<IBOOLProperty *>(p)->SetValue(i % 2); break;
            case TC_DWORD:
                if (static_cast<int>(i) != GetParam().vertexCountIndex)
                    static_cast<IDWORDProperty *>(p)->SetValue(i % 7);
                break;
            case TC_INT: static_cast<IINTProperty *>(p)->SetValue(static_cast<int>(i) - 3); break;
            case TC_DOUBLE: static_cast<IDOUBLEProperty *>(p)->SetValue(d); break;
            case TC_COLORREF: static_cast<ICOLORREFProperty *>(p)->SetValue(0x10203040u + i); break;
            case TC_VERTEX3D: {
                VERTEX3D v(d, -d, 2 * d);
                static_cast<IVERTEX3DProperty *>(p)->SetValue(&v);
                break;
            }
            case TC_VECTOR3D: {
                VECTOR3D v(-d, d, 3 * d);
                static_cast<IVECTOR3DProperty *>(p)->SetValue(&v);
                break;
            }
            case TC_VERTEX3DC: {
                VERTEX3DC v(d, 2 * d, -d, 0x80FF0000u + i);
                static_cast<IVERTEX3DCProperty *>(p)->SetValue(&v);
                break;
            }
            case TC_VERTEX3DCT: {
                VERTEX3DCT v(d, 2 * d, -d, 0x80FF0000u + i, d / 4, -d / 8);
                static_cast<IVERTEX3DCTProperty *>(p)->SetValue(&v);
                break;
            }
            // Any other property type fails the test, so a class that adds a new type needs a case
            // here.
            default: ADD_FAILURE() << "unexpected property type " << std::hex << type;
            }
        }
        double translation = 2.5;
        int32_t operation = 1;
        // Setting the mirror and the name makes the base sections differ from those of a new
        // object, whose mirror section holds -1. The name "Mutated" is the one the reader's
        // warnings quote.
        object->SetMirror(0, 0, &operation);
        object->SetMirror(0, 1, &translation);
        object->SetName("Mutated", FALSE);
    }

    // The data of the object without the class sections listed.
    Bytes WithoutSections(IRenderObject *object, std::vector<int64_t> dropped)
    {
        // Only class ids are passed in, and in every row they stay below the base ids, so the four
        // base sections are always kept.
        std::vector<Section> kept;
        for (const Section &s : ParseSections(Write(object)))
            if (std::find(dropped.begin(), dropped.end(), s.id) == dropped.end())
                kept.push_back(s);
        return Serialize(kept);
    }
};

TEST_P(FrameTest, IdentityAndInterfaces)
{
    IRenderObject *object = New();
    TYPECODE code = 0;
    EXPECT_EQ(object->GetTypeCode(&code), S_OK);
    EXPECT_EQ(code, GetParam().typeCode);
    wchar_t name[64] = {};
    object->GetName(name, 64, TRUE);
    EXPECT_STREQ(name, GetParam().name);

    // Each interface answers with the same pointer, and the reference QueryInterface added is
    // released right away.
    for (const GUID *iid : {GetParam().classId, &IID_IRenderObject, &IID_IDynamicObject, &IID_IKavroEngineObject,
                            &IID_IUnknownEntry}) {
        void *out = nullptr;
        EXPECT_EQ(object->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void *>(object));
        static_cast<IUnknown *>(out)->Release();
    }
    // No primitive class answers the sphere interface. The out pointer is preset to 1 to show that
    // a refusal clears it.
    const GUID *other = &IID_ISphere;
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(object->QueryInterface(*other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    BOOL linked = TRUE;
    EXPECT_EQ(object->HasLinkedProperties(&linked), S_OK);
    EXPECT_FALSE(linked);
    object->Release();
}

TEST_P(FrameTest, VertexShaderPropertyAtItsIndices)
{
    IRenderObject *object = New();
    EXPECT_EQ(PropertyCount(object), GetParam().propertyCount);
    IProperty *shader = PropertyAt(object, 0);
    TYPECODE type = 0;
    shader->GetTypeCode(&type);
    EXPECT_EQ(type, TC_INT);
    int value = 0;
    static_cast<IINTProperty *>(shader)->GetValue(&value);
    EXPECT_EQ(value, -1);
    int link = 0;
    shader->GetLink(&link);
    EXPECT_EQ(link, -1);

    // The shader object is counted at every index. For example, Line has 9 properties with the
    // shader at 0 and 6, so the count is 2. A third place, or a second one at the wrong index,
    // fails.
    int shaderIndices = 0;
    for (UINT i = 0; i < PropertyCount(object); ++i)
        if (PropertyAt(object, i) == shader) {
            ++shaderIndices;
            EXPECT_TRUE(i == 0 || static_cast<int>(i) == GetParam().secondShaderIndex) << i;
        }
    EXPECT_EQ(shaderIndices, GetParam().secondShaderIndex < 0 ? 1 : 2);

    IProperty *out = reinterpret_cast<IProperty *>(1);
    // The property count itself is the first index that is out of range.
    EXPECT_EQ(object->GetProperty(GetParam().propertyCount, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    object->Release();
}

TEST_P(FrameTest, NewObjectSectionLayout)
{
    IRenderObject *object = New();
    std::vector<Section> sections = ParseSections(Write(object));
    const ClassCase &c = GetParam();
    // A new Vertex writes 4 + 4 = 8 sections, and a new Circle writes 4 + 21.
    ASSERT_EQ(sections.size(), 4 + c.sectionIds.size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sections[i].id, kBaseIds[i]);
    // The name section is an int64 length followed by two bytes per character: "Vertex" gives 8 +
    // 2 * 6 = 20 bytes.
    EXPECT_EQ(sections[0].payload.size(), 8 + 2 * wcslen(c.name));
    EXPECT_EQ(Int64At(sections[0].payload, 0), static_cast<int64_t>(wcslen(c.name)));
    EXPECT_EQ(Int64At(sections[1].payload, 0), -1);                        // no mirror
    EXPECT_EQ(DoubleAt(sections[2].payload, 0), 0.0);
    EXPECT_EQ(sections[3].payload, Record(-1, -1));                        // no vertex shader
    for (size_t i = 0; i < c.sectionIds.size(); ++i) {
        EXPECT_EQ(sections[4 + i].id, c.sectionIds[i]) << "position " << i;
        EXPECT_EQ(sections[4 + i].payload.size(), c.payloadBytes[i]) << c.sectionNames[i];
    }
    // The alpha-test defaults of every class: off, function 1, reference 1 (stored as 257).
    const Section *alphaFunc = FindSection(sections, c.sectionIds[1]);
    ASSERT_NE(alphaFunc, nullptr);
    // There are three 16-byte records, each with link -1. That is the 48 bytes listed for
    // ALPHAFUNC in every row.
    Bytes expected = Record(-1, 0);
    for (int64_t v : {1, 257}) {
        Bytes r = Record(-1, v);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_EQ(alphaFunc->payload, expected);
    object->Release();
}

TEST_P(FrameTest, RoundTripKeepsValuesLinksAndNames)
{
    IRenderObject *source = New();
    Mutate(source);
    Bytes data = Write(source);

    IRenderObject *target = New();
    Read(target, data);
    EXPECT_TRUE(Warnings().empty());
    // Byte-equal output shows that every value, link, name and mirror setting came through the
    // read.
    EXPECT_EQ(Write(target), data);
    BOOL linked = FALSE;
    target->HasLinkedProperties(&linked);
    // The links 100 + i set by Mutate make the target report linked properties.
    EXPECT_TRUE(linked);
    for (UINT i = 0; i < PropertyCount(source); ++i) {
        int a = 0, b = 0;
        PropertyAt(source, i)->GetLink(&a);
        PropertyAt(target, i)->GetLink(&b);
        EXPECT_EQ(a, b) << "property " << i;
    }
    source->Release();
    target->Release();
}

TEST_P(FrameTest, CopyAndClone)
{
    IRenderObject *source = New();
    Mutate(source);
    IKavroEngineObject *clone = nullptr;
    ASSERT_EQ(source->Clone(&clone), S_OK);
    TYPECODE code = 0;
    clone->GetTypeCode(&code);
    EXPECT_EQ(code, GetParam().typeCode);
    EXPECT_EQ(Write(clone), Write(source));

    // Another class refuses, and nothing changes.
    const GUID *otherId = GetParam().classId == &IID_ILine ? &IID_IVertex : &IID_ILine;
    IRenderObject *other = Create<IRenderObject>(*otherId);
    Bytes before = Write(other);
    // A copy between different classes gives E_ABORT and leaves the target's written bytes
    // unchanged.
    EXPECT_EQ(other->CopyFrom(source), E_ABORT);
    EXPECT_EQ(Write(other), before);
    EXPECT_EQ(source->CopyFrom(NULL), E_POINTER);

    other->Release();
    clone->Release();
    source->Release();
}

TEST_P(FrameTest, MissingSectionsAreReportedInListingOrder)
{
    const ClassCase &c = GetParam();
    IRenderObject *source = New();
    Mutate(source);
    // Only the four base sections remain, so the name, mirror and vertex shader are read while
    // every class section is missing.
    Bytes data = WithoutSections(source, c.sectionIds);

    // The same data is read twice, first with warnings on and then with them off. Each pass uses a
    // fresh target and starts from cleared warnings.
    for (bool withWarnings : {true, false}) {
        ClearWarnings();
        IRenderObject *target = New();
        std::vector<Section> before = ParseSections(Write(target));
        Read(target, data, withWarnings);
        std::vector<std::string> warnings = Warnings();
        if (withWarnings) {
            // There is one warning per missing section, in sectionNames order, which is the
            // writing order and not id order.
            ASSERT_EQ(warnings.size(), c.sectionNames.size());
            for (size_t i = 0; i < warnings.size(); ++i)
                EXPECT_EQ(warnings[i], "A section \"" + c.sectionNames[i] +
                                           "\" for object \"Mutated\" was not found in source stream.");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        // The class's values stay as they were; name, mirror and vertex shader came in.
        std::vector<Section> after = ParseSections(Write(target));
        // From index 4 on, the sections are class sections. They must still equal those the same
        // fresh target wrote before the read.
        for (size_t i = 4; i < after.size(); ++i)
            EXPECT_EQ(after[i].payload, before[i].payload) << c.sectionNames[i - 4];
        wchar_t name[16] = {};
        target->GetName(name, 16, TRUE);
        EXPECT_STREQ(name, L"Mutated");
        target->Release();
    }
    source->Release();
}

TEST_P(FrameTest, UnknownSectionIsSkippedAndLaterSectionsRead)
{
    const ClassCase &c = GetParam();
    IRenderObject *source = New();
    Mutate(source);
    std::vector<Section> sections = ParseSections(Write(source));
    // sectionIds.size() is one past the highest class id, for example 4 for Vertex, so the class
    // does not know it.
    int64_t unknown = static_cast<int64_t>(c.sectionIds.size());
    // It is placed ahead of the first class section. The reader must skip its 24 bytes by length
    // to reach the sections after it.
    sections.insert(sections.begin() + 4, Section{unknown, Bytes(24, 0xAB)});
    IRenderObject *target = New();
    Read(target, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Unknown section " + std::to_string(unknown) +
                               " while reading object \"Mutated\", possible obsolete data.");
    // Output equal to the source's shows that every class section after the unknown one was still
    // read.
    EXPECT_EQ(Write(target), Write(source));
    target->Release();
    source->Release();
}

TEST_P(FrameTest, RepeatedSectionTakesTheLaterValues)
{
    IRenderObject *first = New();
    IRenderObject *second = New();
    Mutate(second);
    // Every class section of a new object, then every class section of the mutated one.
    std::vector<Section> data = ParseSections(Write(second));
    std::vector<Section> early = ParseSections(Write(first));
    // Each class id now appears twice, with the new object's value first. The target must end up
    // equal to the mutated object.
    data.insert(data.begin() + 4, early.begin() + 4, early.end());

    IRenderObject *target = New();
    Read(target, Serialize(data));
    EXPECT_EQ(Write(target), Write(second));
    first->Release();
    second->Release();
    target->Release();
}

TEST_P(FrameTest, ShortSectionsWarnAndKeepTheRest)
{
    const ClassCase &c = GetParam();
    IRenderObject *source = New();
    Mutate(source);
    std::vector<Section> sections = ParseSections(Write(source));
    // The first record of the blending section, cut in half.
    sections[4].payload.resize(8);
    IRenderObject *target = New();
    Bytes before = ParseSections(Write(target))[4].payload;
    Read(target, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    // The first warning must name the cut section. Any further warnings are not checked.
    ASSERT_GE(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Attempt reading object \"Mutated\", section \"" + c.sectionNames[0] +
                               "\" beyond end of stream.");
    std::vector<Section> after = ParseSections(Write(target));
    // From index 5 on, each later class section must hold the source's mutated payload, so the
    // read went on past the short section.
    EXPECT_EQ(after[4].payload, before);               // the cut record kept its value
    for (size_t i = 5; i < after.size(); ++i)
        EXPECT_EQ(after[i].payload, sections[i].payload) << c.sectionNames[i - 4];
    target->Release();
    source->Release();
}

TEST_P(FrameTest, AddToVertexBufferChecks)
{
    IRenderObject *object = New();
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
    VERTEX3DCT marker(7, 7, 7, 0x11223344, 1, 2);
    sink->AddVertex(&marker, VERTEXFORMAT_VERTEX3DCT);

    // A null sink gives E_POINTER even with the invalid mode 2, so the pointer is checked before
    // the mode.
    EXPECT_EQ(AddTo(object, 0, NULL, TRUE), E_POINTER);
    EXPECT_EQ(AddTo(object, 2, NULL, TRUE), E_POINTER);
    // The refused call must leave the sink as it was, holding the marker only.
    EXPECT_EQ(AddTo(object, 2, sink, TRUE), E_INVALIDARG);
    EXPECT_EQ(SinkCount(sink), 1u);
    // Classes without a surface refuse mode 1 with E_NOTIMPL and also leave the sink alone.
    if (!GetParam().hasSurface) {
        EXPECT_EQ(AddTo(object, 1, sink, TRUE), E_NOTIMPL);
        EXPECT_EQ(SinkCount(sink), 1u);
    }
    // Without clear the vertices come behind what the sink holds.
    EXPECT_EQ(AddTo(object, 0, sink, FALSE), S_OK);
    // The marker was the only vertex before this call, so the rest is what the object appended.
    // The marker must still be first.
    UINT appended = SinkCount(sink) - 1;
    EXPECT_GT(appended, 0u);
    ExpectPoint(SinkVertices(sink)[0], 7, 7, 7, 0);
    EXPECT_EQ(AddTo(object, 0, sink, TRUE), S_OK);
    // With clear set to TRUE the marker is dropped, and the same number of object vertices
    // remains.
    EXPECT_EQ(SinkCount(sink), appended);
    sink->Release();
    object->Release();
}

// The vertices are the same in every sink format; what a format lacks is zero.
TEST_P(FrameTest, AddToVertexBufferInEveryFormat)
{
    IRenderObject *object = New();
    Mutate(object);
    // Surface classes are checked in modes 0 and 1, and the others only in mode 0.
    for (UINT mode = 0; mode < (GetParam().hasSurface ? 2u : 1u); ++mode) {
        IVertexBuffer *full = NewSink(VERTEXFORMAT_VERTEX3DCT);
        ASSERT_EQ(AddTo(object, mode, full, TRUE), S_OK);
        std::vector<VERTEX3DCT> reference = SinkVertices(full);
        // Formats 0 to 2 are each exported and read back widened to VERTEX3DCT. Only the VERTEX3DC
        // sink may carry colour and only the VERTEX3DT sink texture coordinates; every other field
        // must be zero.
        for (int format = 0; format < 3; ++format) {
            IVertexBuffer *sink = NewSink(format);
            ASSERT_EQ(AddTo(object, mode, sink, TRUE), S_OK);
            std::vector<VERTEX3DCT> got = SinkVertices(sink);
            ASSERT_EQ(got.size(), reference.size());
            for (size_t i = 0; i < got.size(); ++i) {
                ExpectPoint(got[i], reference[i].x, reference[i].y, reference[i].z, 0);
                bool colour = format == VERTEXFORMAT_VERTEX3DC;
                bool uv = format == VERTEXFORMAT_VERTEX3DT;
                EXPECT_EQ(got[i].color, colour ? reference[i].color : 0u);
                EXPECT_EQ(got[i].u, uv ? reference[i].u : 0.0);
                EXPECT_EQ(got[i].v, uv ? reference[i].v : 0.0);
            }
            sink->Release();
        }
        full->Release();
    }
    object->Release();
}

// Each row's label becomes the test suffix, for example Primitives/FrameTest.CopyAndClone/Quad.
INSTANTIATE_TEST_SUITE_P(Primitives, FrameTest, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<ClassCase> &info) { return std::string(info.param.label); });

} // namespace
