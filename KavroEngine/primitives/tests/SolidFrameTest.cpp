// What every solid and curved class shares with the frame: identity, the vertex-shader property
// at its two indices, the section layout of a new object, round trips of values and links, the
// reader's warnings for missing and unknown sections, copying, and the export counts and checks
// of AddToVertexBuffer. One table row per class (and per cylindric-solid variant).
#include "PrimitiveTest.h"

#include <KavroEngine/KavroSolids.h>

#include <algorithm>
#include <cwchar>

namespace {

// One parameter row describes a class, or one variant of the cylindric solid.
struct SolidCase
{
    const char *label;
    const GUID *classId;
    const GUID *variantId;
    TYPECODE typeCode;
    const wchar_t *name;
    UINT propertyCount;
    UINT secondShaderIndex;
    // sectionIds, payloadBytes and sectionNames are parallel: entry i of each describes the i-th
    // class section written after the four frame sections.
    std::vector<int64_t> sectionIds;    // class sections in writing order
    std::vector<size_t> payloadBytes;   // of a new object
    std::vector<std::string> sectionNames;
    // Used by UnknownSectionIsSkipped; every row picks the first identifier after its class's
    // highest one.
    int64_t unknownId;                  // an identifier the class does not know
    UINT verticesMode0, verticesMode1;  // exports of a new object
    int unstoredIndex = -1;             // a property without a section (the box's diffused state)
};

// gtest prints a parameter through this overload, so failure messages show only the row's label.
void PrintTo(const SolidCase &c, std::ostream *os)
{
    *os << c.label;
}

// The names are in writing order, which is also the order of the missing-section warnings. The
// identifiers behind them are not ascending, as the Box row's sectionIds {13, 14, 0, ...} show.
const std::vector<std::string> kBoxNames = {
    "SN_BOX_ALPHABLENDS",  "SN_BOX_ALPHAFUNC",   "SN_BOX_ANGLE_AXE",   "SN_BOX_ANGLE_ROTVECTOR",
    "SN_BOX_CENTRE",       "SN_BOX_COLORS",      "SN_BOX_CULLMODES",   "SN_BOX_DIFFUSION",
    "SN_BOX_DIMENSIONS",   "SN_BOX_FRAGMENTSHADERS", "SN_BOX_NORMAL_INVERTED_STATE", "SN_BOX_RENDERSTATES",
    "SN_BOX_TEXCOORDS",    "SN_BOX_TEXTURES",    "SN_BOX_VECTOR_AXE",  "SN_BOX_VECTOR_ROTATING"};

const std::vector<std::string> kHexahedronNames = {
    "SN_HEXAHEDRON_ALPHABLENDS",     "SN_HEXAHEDRON_ALPHAFUNC",   "SN_HEXAHEDRON_COLORS",
    "SN_HEXAHEDRON_CULLMODES",       "SN_HEXAHEDRON_FRAGMENTSHADERS", "SN_HEXAHEDRON_NORMAL_INVERTED_STATE",
    "SN_HEXAHEDRON_RENDERSTATES",    "SN_HEXAHEDRON_TEXCOORDS",   "SN_HEXAHEDRON_TEXTURES",
    "SN_HEXAHEDRON_VERTICES"};

const std::vector<std::string> kCylindricNames = {
    "SN_CYLINDRICSOLID_TYPE",          "SN_CYLINDRICSOLID_ALPHABLENDS",      "SN_CYLINDRICSOLID_ALPHAFUNC",
    "SN_CYLINDRICSOLID_ANGLE_AXE",     "SN_CYLINDRICSOLID_ANGLE_ROTVECTOR",  "SN_CYLINDRICSOLID_ANGLE_CORNERS",
    "SN_CYLINDRICSOLID_ANGLE_BOTTOMBEV", "SN_CYLINDRICSOLID_ANGLE_TOPBEV",   "SN_CYLINDRICSOLID_ANGLE_BOTTOMTEX",
    "SN_CYLINDRICSOLID_ANGLE_TOPTEX",  "SN_CYLINDRICSOLID_BEVELLING_BOTTOM", "SN_CYLINDRICSOLID_BEVELLING_TOP",
    "SN_CYLINDRICSOLID_BORDERWIDTH",   "SN_CYLINDRICSOLID_CENTRE",           "SN_CYLINDRICSOLID_COLORS",
    "SN_CYLINDRICSOLID_CORNERCOUNT",   "SN_CYLINDRICSOLID_CULLMODES",        "SN_CYLINDRICSOLID_DIFFUSION",
    "SN_CYLINDRICSOLID_FRAGMENTSHADERS", "SN_CYLINDRICSOLID_HEIGHT",         "SN_CYLINDRICSOLID_NORMAL_INVERTED_STATE",
    "SN_CYLINDRICSOLID_RADIUS_BOTTOM_MAIN", "SN_CYLINDRICSOLID_RADIUS_BOTTOM_2ND",
    "SN_CYLINDRICSOLID_RADIUS_TOP_MAIN", "SN_CYLINDRICSOLID_RADIUS_TOP_2ND", "SN_CYLINDRICSOLID_RENDERSTATES",
    "SN_CYLINDRICSOLID_STATE_CORNERED", "SN_CYLINDRICSOLID_STATE_DIFFUSED",  "SN_CYLINDRICSOLID_STATE_BORDERED",
    "SN_CYLINDRICSOLID_STATE_ELLIPTIC", "SN_CYLINDRICSOLID_TEXCOORDS",       "SN_CYLINDRICSOLID_TEXTURES",
    "SN_CYLINDRICSOLID_VECTOR_AXE",    "SN_CYLINDRICSOLID_VECTOR_ROTATING",  "SN_CYLINDRICSOLID_STATE_BLENDED_COLORS"};
// Cylinder, cone and free use one section table. Only the variant and the type code tell them
// apart.
const std::vector<int64_t> kCylindricIds = {0,  29, 30, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                            32, 16, 33, 17, 18, 19, 20, 21, 22, 23, 24, 25, 34, 26, 27, 28, 31};
const std::vector<size_t> kCylindricBytes = {8,  64, 192, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 32, 64, 16, 64, 16,
                                             64, 16, 16,  16, 16, 16, 16, 64, 16, 16, 16, 16, 96, 64, 32, 32, 16};

const std::vector<std::string> kSphereNames = {
    "SN_SPHERE_ALPHABLEND",   "SN_SPHERE_ALPHAFUNC",      "SN_SPHERE_ANGLE_VECTOR",
    "SN_SPHERE_ANGLE_CORNERS", "SN_SPHERE_CENTRE",        "SN_SPHERE_COLOR",
    "SN_SPHERE_CORNERCOUNT",  "SN_SPHERE_CULLMODE",       "SN_SPHERE_DIFFUSION",
    "SN_SPHERE_FRAGMENTSHADER", "SN_SPHERE_NORMAL_INVERTED_STATE", "SN_SPHERE_RADIUS_MAIN",
    "SN_SPHERE_RADIUS_2ND",   "SN_SPHERE_RADIUS_3RD",     "SN_SPHERE_RENDERSTATE",
    "SN_SPHERE_STATE_CORNERED", "SN_SPHERE_STATE_DIFFUSED", "SN_SPHERE_STATE_ELLIPTIC",
    "SN_SPHERE_TEXTURE",      "SN_SPHERE_VECTOR"};

const std::vector<std::string> kTorusNames = {
    "SN_TORUS_ALPHABLEND",   "SN_TORUS_ALPHAFUNC",   "SN_TORUS_ANGLE_AXE",       "SN_TORUS_ANGLE_ROTVECTOR",
    "SN_TORUS_ANGLE_RING_AXE", "SN_TORUS_ANGLE_RING_CORNERS", "SN_TORUS_ANGLE_TUBE_CORNERS", "SN_TORUS_CENTRE",
    "SN_TORUS_COLOR",        "SN_TORUS_CORNERCOUNT_RING", "SN_TORUS_CORNERCOUNT_TUBE", "SN_TORUS_CULLMODE",
    "SN_TORUS_DIFFUSION",    "SN_TORUS_FRAGMENTSHADER", "SN_TORUS_NORMAL_INVERTED_STATE", "SN_TORUS_RADIUS_RING_MAIN",
    "SN_TORUS_RADIUS_RING_2ND", "SN_TORUS_RADIUS_TUBE_MAIN", "SN_TORUS_RADIUS_TUBE_2ND", "SN_TORUS_RENDERSTATE",
    "SN_TORUS_STATE_CORNERED_RING", "SN_TORUS_STATE_CORNERED_TUBE", "SN_TORUS_STATE_DIFFUSED",
    "SN_TORUS_STATE_ELLIPTIC_RING", "SN_TORUS_STATE_ELLIPTIC_TUBE", "SN_TORUS_TEXTURE", "SN_TORUS_VECTOR_AXE",
    "SN_TORUS_VECTOR_ROTATING"};

const std::vector<std::string> kSpiralNames = {
    "SN_SPIRAL_ALPHABLEND",    "SN_SPIRAL_ALPHAFUNC",     "SN_SPIRAL_ANGLE_AXE",      "SN_SPIRAL_ANGLE_ROTVECTOR",
    "SN_SPIRAL_ANGLE_COIL_AXE", "SN_SPIRAL_ANGLE_TUBE_CORNERS", "SN_SPIRAL_CENTRE",   "SN_SPIRAL_COILCOUNT",
    "SN_SPIRAL_COLOR",         "SN_SPIRAL_CORNERCOUNT_SPIRAL", "SN_SPIRAL_CORNERCOUNT_TUBE", "SN_SPIRAL_CULLMODE",
    "SN_SPIRAL_DIFFUSION",     "SN_SPIRAL_FRAGMENTSHADER", "SN_SPIRAL_NORMAL_INVERTED_STATE", "SN_SPIRAL_PITCH",
    "SN_SPIRAL_RADIUS_SPIRAL_MAIN", "SN_SPIRAL_RADIUS_SPIRAL_2ND", "SN_SPIRAL_RADIUS_TUBE_MAIN",
    "SN_SPIRAL_RADIUS_TUBE_2ND", "SN_SPIRAL_RENDERSTATE",  "SN_SPIRAL_STATE_CORNERED_SPIRAL",
    "SN_SPIRAL_STATE_CORNERED_TUBE", "SN_SPIRAL_STATE_DIFFUSED", "SN_SPIRAL_STATE_ELLIPTIC_SPIRAL",
    "SN_SPIRAL_STATE_ELLIPTIC_TUBE", "SN_SPIRAL_STATE_SENSE_OF_ROT", "SN_SPIRAL_TEXTURE", "SN_SPIRAL_VECTOR_AXE",
    "SN_SPIRAL_VECTOR_ROTATING"};

// Builds count sizes of 16 bytes each, then overwrites the listed positions. For example,
// Sixteens(20, {{1, 48}, {4, 32}, {19, 32}}) gives the sphere's 48-byte alpha-function section and
// its two 32-byte vector sections.
std::vector<size_t> Sixteens(size_t count, std::vector<std::pair<size_t, size_t>> others)
{
    std::vector<size_t> bytes(count, 16);
    for (auto &o : others)
        bytes[o.first] = o.second;
    return bytes;
}

// Fields after sectionNames are unknownId, then the export counts for modes 0 and 1, then the
// unstored index. Only Box sets the unstored index; every other row keeps -1.
const SolidCase kSolids[] = {
    {"Box", &IID_IBox, nullptr, TC_BOX, L"Box", 107, 106,
     {13, 14, 0, 1, 2, 3, 4, 5, 6, 15, 16, 7, 9, 10, 11, 12},
     {96, 288, 16, 16, 32, 384, 96, 16, 32, 96, 16, 96, 576, 96, 32, 32}, kBoxNames, 8, 9, 36, 103},
    {"Hexahedron", &IID_IHexahedron, nullptr, TC_HEXAHEDRON, L"Hexahedron", 107, 98,
     {6, 7, 0, 1, 8, 9, 2, 3, 4, 5}, {96, 288, 384, 96, 96, 16, 96, 576, 96, 256}, kHexahedronNames, 10, 8, 36},
    {"Cylinder", &IID_ICylindricSolid, &CLSID_CylindricSolidCylinder, TC_CYLINDRICSOLID_CYLINDER, L"CylindricSolid",
     68, 67, kCylindricIds, kCylindricBytes, kCylindricNames, 35, 65, 372},
    {"Cone", &IID_ICylindricSolid, &CLSID_CylindricSolidCone, TC_CYLINDRICSOLID_CONE, L"CylindricSolid", 68, 67,
     kCylindricIds, kCylindricBytes, kCylindricNames, 35, 65, 372},
    {"Free", &IID_ICylindricSolid, &CLSID_CylindricSolidFree, TC_CYLINDRICSOLID_FREE, L"CylindricSolid", 68, 67,
     kCylindricIds, kCylindricBytes, kCylindricNames, 35, 65, 372},
    {"Sphere", &IID_ISphere, nullptr, TC_SPHERE, L"Sphere", 24, 23,
     {16, 17, 0, 1, 2, 3, 4, 5, 6, 18, 19, 7, 8, 9, 10, 11, 12, 13, 14, 15}, Sixteens(20, {{1, 48}, {4, 32}, {19, 32}}),
     kSphereNames, 20, 1025, 5952},
    {"Torus", &IID_ITorus, nullptr, TC_TORUS, L"Torus", 32, 31,
     {24, 25, 0, 1, 2, 23, 3, 4, 5, 6, 7, 8, 9, 26, 27, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
     Sixteens(28, {{1, 48}, {7, 32}, {26, 32}, {27, 32}}), kTorusNames, 28, 1025, 6144},
    {"Spiral", &IID_ISpiral, nullptr, TC_SPIRAL, L"Spiral", 34, 33,
     {26, 27, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 28, 29, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
     Sixteens(30, {{1, 48}, {6, 32}, {28, 32}, {29, 32}}), kSpiralNames, 30, 10241, 61248},
};

// The frame writes these four sections first in every class, ahead of the class's own sections.
const int64_t kBaseIds[] = {0x10000, 0x30000, 0x30001, 0x30002};

class SolidFrameTest : public PrimitiveTest, public ::testing::WithParamInterface<SolidCase>
{
protected:
    // A null variantId is passed for classes with a single form. The cylindric rows pass the CLSID
    // of their variant.
    IRenderObject *New()
    {
        IRenderObject *object = nullptr;
        EXPECT_EQ(m_pFactory->CreateRenderObject(GetParam().classId, GetParam().variantId, &object), S_OK);
        return object;
    }

    // AddToVertexBuffer is the first operation after IRenderObject in every class.
    static HRESULT AddTo(IRenderObject *object, UINT mode, IVertexBuffer *sink, BOOL clear)
    {
        // Casting to IBox chooses only the operation's slot, so the same call reaches the matching
        // operation of every class in the table.
        return static_cast<IBox *>(object)->AddToVertexBuffer(mode, sink, clear);
    }

    // -1 leaves every vertex-count property at its default, so the export counts of a new object
    // still apply after mutation.
    void Mutate(IRenderObject *object) { MutateProperties(object, -1); }

    UINT ExportCount(IRenderObject *object, UINT mode)
    {
        // Each call uses a fresh sink, cleared through TRUE, so the count is that export alone.
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DT);
        EXPECT_EQ(AddTo(object, mode, sink, TRUE), S_OK);
        UINT count = SinkCount(sink);
        sink->Release();
        return count;
    }
};

TEST_P(SolidFrameTest, IdentityAndInterfaces)
{
    IRenderObject *object = New();
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    EXPECT_EQ(code, GetParam().typeCode);
    wchar_t name[64] = {};
    object->GetName(name, 64, TRUE);
    EXPECT_STREQ(name, GetParam().name);
    // Each supported interface must return the object itself, with an added reference that is
    // released at once.
    for (const GUID *iid : {GetParam().classId, &IID_IRenderObject, &IID_IDynamicObject, &IID_IKavroEngineObject,
                            &IID_IUnknownEntry}) {
        void *out = nullptr;
        EXPECT_EQ(object->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void *>(object));
        static_cast<IUnknown *>(out)->Release();
    }
    void *out = reinterpret_cast<void *>(1);
    // The foreign interface is one the class cannot implement. The sphere row uses IBox, because
    // ISphere is its own.
    const GUID &other = GetParam().classId == &IID_ISphere ? IID_IBox : IID_ISphere;
    EXPECT_EQ(object->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    BOOL linked = TRUE;
    object->HasLinkedProperties(&linked);
    EXPECT_FALSE(linked);
    object->Release();
}

// The type code alone selects the class and, for the cylindric rows, the variant.
TEST_P(SolidFrameTest, CreatedByTypeCodeToo)
{
    IKavroEngineObject *object = nullptr;
    ASSERT_EQ(CreateKavroEngineObject(m_pFactory, GetParam().typeCode, &object), S_OK);
    ASSERT_NE(object, nullptr);
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    EXPECT_EQ(code, GetParam().typeCode);
    object->Release();
}

TEST_P(SolidFrameTest, VertexShaderStandsFirstAndLast)
{
    IRenderObject *object = New();
    ASSERT_EQ(PropertyCount(object), GetParam().propertyCount);
    IProperty *shader = PropertyAt(object, 0);
    // The vertex shader is registered at index 0 and again at the last index, so both indices hand
    // out the same property object.
    EXPECT_EQ(PropertyAt(object, GetParam().secondShaderIndex), shader);
    int value = 0;
    static_cast<IINTProperty *>(shader)->GetValue(&value);
    EXPECT_EQ(value, -1);
    // No other index may return the shader; a second duplicate would change the property count.
    for (UINT i = 1; i < PropertyCount(object); ++i) {
        if (i != GetParam().secondShaderIndex) {
            EXPECT_NE(PropertyAt(object, i), shader) << i;
        }
    }
    // A link set through the second index is the first's.
    PropertyAt(object, GetParam().secondShaderIndex)->SetLink(4);
    int link = 0;
    shader->GetLink(&link);
    EXPECT_EQ(link, 4);
    IProperty *out = reinterpret_cast<IProperty *>(1);
    // propertyCount is one past the last valid index; the call fails and clears out.
    EXPECT_EQ(object->GetProperty(GetParam().propertyCount, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    object->Release();
}

TEST_P(SolidFrameTest, NewObjectSectionLayout)
{
    const SolidCase &c = GetParam();
    IRenderObject *object = New();
    std::vector<Section> sections = ParseSections(Write(object));
    // The four frame sections come first, followed by exactly the class sections of the row, with
    // none missing and none extra.
    ASSERT_EQ(sections.size(), 4 + c.sectionIds.size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sections[i].id, kBaseIds[i]);
    for (size_t i = 0; i < c.sectionIds.size(); ++i) {
        EXPECT_EQ(sections[4 + i].id, c.sectionIds[i]) << c.sectionNames[i];
        EXPECT_EQ(sections[4 + i].payload.size(), c.payloadBytes[i]) << c.sectionNames[i];
    }
    object->Release();
}

TEST_P(SolidFrameTest, RoundTripKeepsValuesLinksAndVariant)
{
    IRenderObject *source = New();
    Mutate(source);
    Bytes data = Write(source);
    IRenderObject *target = New();
    Read(target, data);
    EXPECT_TRUE(Warnings().empty());
    // Writing the target again must give the source's bytes, which proves that every section was
    // read fully and in place.
    EXPECT_EQ(Write(target), data);
    for (UINT i = 0; i < PropertyCount(source); ++i) {
        int a = 0, b = 0;
        PropertyAt(source, i)->GetLink(&a);
        PropertyAt(target, i)->GetLink(&b);
        // The property at unstoredIndex has no section, so its link stays -1 in the target,
        // whatever the source's link was.
        EXPECT_EQ(b, static_cast<int>(i) == GetParam().unstoredIndex ? -1 : a) << "property " << i;
    }
    BOOL linked = FALSE;
    target->HasLinkedProperties(&linked);
    // The links read from the stream make the target report linked properties, while a new object
    // reports none.
    EXPECT_TRUE(linked);
    TYPECODE code = 0;
    target->GetTypeCode(&code);
    EXPECT_EQ(code, GetParam().typeCode);
    source->Release();
    target->Release();
}

TEST_P(SolidFrameTest, CloneCopiesAndOtherClassesRefuse)
{
    IRenderObject *source = New();
    Mutate(source);
    IKavroEngineObject *clone = nullptr;
    ASSERT_EQ(source->Clone(&clone), S_OK);
    EXPECT_EQ(Write(clone), Write(source));
    // Torus and spiral swap, so other is never the same class as the source.
    IRenderObject *other = Create<IRenderObject>(GetParam().classId == &IID_ITorus ? IID_ISpiral : IID_ITorus);
    Bytes before = Write(other);
    EXPECT_EQ(other->CopyFrom(source), E_ABORT);
    EXPECT_EQ(Write(other), before);
    other->Release();
    clone->Release();
    source->Release();
}

TEST_P(SolidFrameTest, MissingSectionsAreReportedInListingOrder)
{
    const SolidCase &c = GetParam();
    IRenderObject *source = New();
    Mutate(source);
    std::vector<Section> kept;
    // Only the four frame sections are kept; every class section is dropped.
    for (const Section &s : ParseSections(Write(source)))
        if (std::find(c.sectionIds.begin(), c.sectionIds.end(), s.id) == c.sectionIds.end())
            kept.push_back(s);
    IRenderObject *target = New();
    const Bytes before = Write(target);
    Read(target, Serialize(kept));
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), c.sectionNames.size());
    for (size_t i = 0; i < warnings.size(); ++i)
        EXPECT_EQ(warnings[i], "A section \"" + c.sectionNames[i] +
                                   "\" for object \"Mutated\" was not found in source stream.");
    std::vector<Section> after = ParseSections(Write(target)), original = ParseSections(before);
    // With no class sections to read, every class section keeps the defaults of a new object.
    for (size_t i = 4; i < after.size(); ++i)
        EXPECT_EQ(after[i].payload, original[i].payload) << c.sectionNames[i - 4];
    target->Release();
    source->Release();
}

TEST_P(SolidFrameTest, UnknownSectionIsSkipped)
{
    const SolidCase &c = GetParam();
    IRenderObject *source = New();
    Mutate(source);
    std::vector<Section> sections = ParseSections(Write(source));
    // The unknown 40-byte section goes after the first class section, between known sections.
    sections.insert(sections.begin() + 5, Section{c.unknownId, Bytes(40, 0x5A)});
    IRenderObject *target = New();
    Read(target, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Unknown section " + std::to_string(c.unknownId) +
                               " while reading object \"Mutated\", possible obsolete data.");
    // The unknown section is skipped by its size, and the later sections still read correctly.
    EXPECT_EQ(Write(target), Write(source));
    target->Release();
    source->Release();
}

TEST_P(SolidFrameTest, AddToVertexBufferCountsAndChecks)
{
    IRenderObject *object = New();
    EXPECT_EQ(ExportCount(object, 0), GetParam().verticesMode0);
    EXPECT_EQ(ExportCount(object, 1), GetParam().verticesMode1);

    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
    VERTEX3DCT marker(7, 7, 7, 0x11223344, 1, 2);
    // The marker shows whether a call clears the sink or appends to it.
    sink->AddVertex(&marker, VERTEXFORMAT_VERTEX3DCT);
    // A null sink fails with E_POINTER even with the invalid mode 2, so the pointer is checked
    // before the mode.
    EXPECT_EQ(AddTo(object, 0, NULL, TRUE), E_POINTER);
    EXPECT_EQ(AddTo(object, 2, NULL, TRUE), E_POINTER);
    EXPECT_EQ(AddTo(object, 2, sink, TRUE), E_INVALIDARG);
    // The failed calls leave the sink as it was.
    EXPECT_EQ(SinkCount(sink), 1u);
    // FALSE appends, so the marker stays first and the mode-0 export follows it.
    EXPECT_EQ(AddTo(object, 0, sink, FALSE), S_OK);
    EXPECT_EQ(SinkCount(sink), 1 + GetParam().verticesMode0);
    ExpectPoint(SinkVertices(sink)[0], 7, 7, 7, 0);
    sink->Release();
    object->Release();
}

// Each instance is named after its row's label.
INSTANTIATE_TEST_SUITE_P(Solids, SolidFrameTest, ::testing::ValuesIn(kSolids),
                         [](const ::testing::TestParamInfo<SolidCase> &info) { return std::string(info.param.label); });

} // namespace
