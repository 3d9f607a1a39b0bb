// Property links: names and defaults of the eleven classes, the float-safe rule, default and
// current values, the stream sections byte for byte, copy and clone.
#include "ModelTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace kavro;

namespace {

// Links come from the fixture's factory and are pushed onto m_Held, so TearDown releases them.
class PropertyLinkTest : public ModelTest
{
protected:
    // The cast relies on CreateKavroEngineObject returning a property link for each link type code
    // passed in these tests.
    IPropertyLink *NewLink(TYPECODE type)
    {
        IKavroEngineObject *object = nullptr;
        EXPECT_EQ(CreateKavroEngineObject(m_pFactory, type, &object), S_OK);
        m_Held.push_back(object);
        return static_cast<IPropertyLink *>(object);
    }
    static std::string Name(IKavroEngineObject *object)
    {
        char name[64];
        object->GetName(name, sizeof(name), FALSE);
        return name;
    }
    template <class V> static V Default(IPropertyLink *link)
    {
        // V must be the link's own value type, because the getter writes through an untyped
        // pointer whose size it does not receive.
        V value;
        EXPECT_EQ(link->GetDefaultValue(&value), S_OK);
        return value;
    }
    template <class V> static V Current(IPropertyLink *link)
    {
        V value;
        EXPECT_EQ(link->GetValue(&value), S_OK);
        return value;
    }
    // The payload of the default-value section of a link as written.
    std::vector<uint8_t> DefaultPayload(IPropertyLink *link)
    {
        // A written link is its name section, then a 16-byte header of two int64 values (0 and the
        // payload length), then the payload. For example, a DOUBLE link has header 0, 8 followed
        // by 8 payload bytes.
        std::vector<uint8_t> bytes = Written(link);
        std::vector<uint8_t> name = NameSection(Name(link).c_str());
        EXPECT_GE(bytes.size(), name.size() + 16);
        // The early return keeps the iterators below from running past the end of a short stream.
        if (bytes.size() < name.size() + 16)
            return {};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + name.size()), name);
        std::vector<uint8_t> header(bytes.begin() + name.size(), bytes.begin() + name.size() + 16);
        std::vector<uint8_t> payload(bytes.begin() + name.size() + 16, bytes.end());
        EXPECT_EQ(header, Int64Bytes(0) + Int64Bytes(static_cast<int64_t>(payload.size())));
        return payload;
    }
};

struct LinkClassCase
{
    TYPECODE type;
    const GUID *clsid;
    const char *name;
    std::vector<uint8_t> defaultPayload;
};

// Each 8-bit channel is written as two equal bytes. Color(0x3F, 0x7F, 0xFF, 0x7F) gives 3F 3F 7F
// 7F FF FF 7F 7F.
std::vector<uint8_t> Color(int r, int g, int b, int a)
{
    return Bytes({r, r, g, g, b, b, a, a});
}

// Compares two values of a link type field by field (the coloured types have padding).
bool SameValue(TYPECODE type, const void *a, const void *b, size_t size)
{
    // The coloured types are compared field by field, so padding bytes cannot cause a mismatch.
    // Every other type is compared as raw bytes.
    if (type == TC_VERTEX3DC) {
        const VERTEX3DC &x = *static_cast<const VERTEX3DC *>(a), &y = *static_cast<const VERTEX3DC *>(b);
        return x.x == y.x && x.y == y.y && x.z == y.z && x.color == y.color;
    }
    if (type == TC_VERTEX3DCT) {
        const VERTEX3DCT &x = *static_cast<const VERTEX3DCT *>(a), &y = *static_cast<const VERTEX3DCT *>(b);
        return x.x == y.x && x.y == y.y && x.z == y.z && x.color == y.color && x.u == y.u && x.v == y.v;
    }
    return memcmp(a, b, size) == 0;
}

} // namespace

TEST_F(PropertyLinkTest, EveryClassHasItsNameTypeAndDefaultAndWritesIt)
{
    const std::vector<uint8_t> zero8 = Int64Bytes(0), zero = DoubleBytes(0), one = DoubleBytes(1);
    // The default colour read back as a COLORREF is 0x7FFF7F3F, with red in the low byte and alpha
    // in the high byte.
    const std::vector<uint8_t> colour = Color(0x3F, 0x7F, 0xFF, 0x7F);
    // VECTOR3D defaults to 1, 1, 1 and every other numeric default is zero. Each coloured type
    // ends its payload with the default colour.
    const LinkClassCase cases[] = {
        {TC_BOOL, &CLSID_BOOLPropertyLink, "BOOL Property", zero8},
        {TC_DWORD, &CLSID_DWORDPropertyLink, "DWORD Property", zero8},
        {TC_INT, &CLSID_INTPropertyLink, "INT Property", zero8},
        {TC_DOUBLE, &CLSID_DOUBLEPropertyLink, "DOUBLE Property", zero},
        {TC_VERTEX3D, &CLSID_VERTEX3DPropertyLink, "VERTEX3D Property", zero + zero + zero},
        {TC_VERTEX3DC, &CLSID_VERTEX3DCPropertyLink, "VERTEX3DC Property", zero + zero + zero + colour},
        {TC_VERTEX3DT, &CLSID_VERTEX3DTPropertyLink, "VERTEX3DT Property", zero + zero + zero + zero + zero},
        {TC_VERTEX3DCT, &CLSID_VERTEX3DCTPropertyLink, "VERTEX3DCT Property",
         zero + zero + zero + zero + zero + colour},
        {TC_TEXCOORD, &CLSID_TEXCOORDPropertyLink, "TEXCOORD Property", zero + zero},
        {TC_VECTOR3D, &CLSID_VECTOR3DPropertyLink, "VECTOR3D Property", one + one + one},
        {TC_COLORREF, &CLSID_COLORREFPropertyLink, "COLORREF Property", colour},
    };
    for (const LinkClassCase &c : cases) {
        SCOPED_TRACE(c.name);
        IPropertyLink *link = nullptr;
        ASSERT_EQ(m_pFactory->CreatePropertyLink(&IID_IPropertyLink, c.clsid, &link), S_OK);
        m_Held.push_back(link);
        TYPECODE type = 0;
        link->GetTypeCode(&type);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(Name(link), c.name);
        EXPECT_EQ(DefaultPayload(link), c.defaultPayload);

        // The current value starts as a copy of the default value.
        uint8_t defaults[64] = {}, current[64] = {};
        link->GetDefaultValue(defaults);
        link->GetValue(current);
        // Only 8 bytes are compared for the uncoloured types, the first field of each. SameValue
        // compares the coloured types in full.
        EXPECT_TRUE(SameValue(c.type, defaults, current, 8));

        // A link is an engine object without properties.
        void *p = nullptr;
        EXPECT_EQ(link->QueryInterface(IID_IDynamicObject, &p), E_NOINTERFACE);
        EXPECT_EQ(link->QueryInterface(IID_IRenderObject, &p), E_NOINTERFACE);
        EXPECT_EQ(link->QueryInterface(IID_IKavroEngineObject, nullptr), S_OK);
        EXPECT_EQ(link->QueryInterface(IID_IPropertyLink, nullptr), S_OK);
        // The parent starts non-null, so the check shows that a free-standing link reports no
        // parent.
        IKavroEngineObject *parent = reinterpret_cast<IKavroEngineObject *>(1);
        link->GetParent(&parent);
        EXPECT_EQ(parent, nullptr);
    }
    EXPECT_EQ(Default<COLORREF>(NewLink(TC_COLORREF)), 0x7FFF7F3Fu);
    VECTOR3D v = Current<VECTOR3D>(NewLink(TC_VECTOR3D));
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.z, 1.0);
}

TEST_F(PropertyLinkTest, CreationRefusesOtherIdentifiers)
{
    // The output starts non-null, so the checks show that a refused creation writes nullptr.
    IPropertyLink *link = reinterpret_cast<IPropertyLink *>(1);
    EXPECT_EQ(m_pFactory->CreatePropertyLink(&IID_IBOOLProperty, &CLSID_BOOLPropertyLink, &link), E_NOINTERFACE);
    EXPECT_EQ(link, nullptr);
    link = reinterpret_cast<IPropertyLink *>(1);
    // A model interface id passed as the class id is not a link class and gives E_NOINTERFACE.
    EXPECT_EQ(m_pFactory->CreatePropertyLink(&IID_IPropertyLink, &IID_IModel, &link), E_NOINTERFACE);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(m_pFactory->CreatePropertyLink(&IID_IPropertyLink, nullptr, &link), E_POINTER);
}

TEST_F(PropertyLinkTest, SetDefaultValueAppliesTheFloatSafeRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles keep their value only if they are finite and lie within float range. Either float
    // limit itself, 1.1754943508222875e-38 or ±3.4028234663852886e38, is kept. NaN, infinities,
    // magnitudes below the smallest normal float (1e-39, 4.9e-324) and above the largest float
    // (1e39, -3.5e38) become 0.
    const struct
    {
        double given, stored;
    } cases[] = {
        {nan, 0.0},
        {inf, 0.0},
        {-inf, 0.0},
        {1e-39, 0.0},
        {-1e-300, 0.0},
        {1e39, 0.0},
        {-3.5e38, 0.0},
        {4.9e-324, 0.0},
        {1.1754943508222875e-38, 1.1754943508222875e-38},
        {-3.4028234663852886e38, -3.4028234663852886e38},
        {3.4028234663852886e38, 3.4028234663852886e38},
        {1.5, 1.5},
    };
    IPropertyLink *link = NewLink(TC_DOUBLE);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(link->SetDefaultValue(&c.given), S_OK);
        double stored = Default<double>(link);
        // memcmp compares bits, so a stored -0.0 or NaN would fail here where operator== might
        // not.
        EXPECT_EQ(memcmp(&stored, &c.stored, sizeof(double)), 0) << stored;
    }
    // -0.0 becomes +0.0, all 64 bits zero.
    double negativeZero = -0.0;
    link->SetDefaultValue(&negativeZero);
    double stored = Default<double>(link);
    EXPECT_FALSE(std::signbit(stored));
}

TEST_F(PropertyLinkTest, DefaultAndCurrentValueAreSeparate)
{
    IPropertyLink *link = NewLink(TC_DOUBLE);
    double current = 4, newDefault = 7;
    // The current value is set before the default, and changing the default leaves the current
    // value at 4.
    link->SetValue(&current);
    link->SetDefaultValue(&newDefault);
    EXPECT_EQ(Current<double>(link), 4.0);
    // A null value is not an error for SetValue: it resets the current value to the default, 7.
    EXPECT_EQ(link->SetValue(nullptr), S_OK);
    EXPECT_EQ(Current<double>(link), 7.0);

    // SetValue makes the doubles float-safe and keeps the colour as given.
    IPropertyLink *coloured = NewLink(TC_VERTEX3DC);
    // The NaN x becomes 0 under the same rule, and the colour 0x80112233 is stored unchanged.
    VERTEX3DC value(std::numeric_limits<double>::quiet_NaN(), 2, 3, 0x80112233);
    coloured->SetValue(&value);
    VERTEX3DC got = Current<VERTEX3DC>(coloured);
    EXPECT_EQ(got.x, 0.0);
    EXPECT_EQ(got.y, 2.0);
    EXPECT_EQ(got.z, 3.0);
    EXPECT_EQ(got.color, 0x80112233u);

    // A BOOL link keeps any 32-bit value.
    IPropertyLink *flag = NewLink(TC_BOOL);
    // BOOL values are not normalised to 0 or 1.
    BOOL five = 5;
    flag->SetDefaultValue(&five);
    EXPECT_EQ(Default<BOOL>(flag), 5);

    // Unlike SetValue, these three calls refuse a null pointer.
    EXPECT_EQ(link->GetDefaultValue(nullptr), E_POINTER);
    EXPECT_EQ(link->SetDefaultValue(nullptr), E_POINTER);
    EXPECT_EQ(link->GetValue(nullptr), E_POINTER);
}

TEST_F(PropertyLinkTest, IntegerDefaultsWidenBySignednessAndReadBack)
{
    // The integer payloads are 8 bytes. BOOL and INT are sign-extended, so -1 becomes all 0xFF and
    // -5 becomes Int64Bytes(-5). DWORD is zero-extended, so 0xFFFFFFFF gains four zero bytes.
    IPropertyLink *flag = NewLink(TC_BOOL);
    BOOL minusOne = -1;
    flag->SetDefaultValue(&minusOne);
    EXPECT_EQ(DefaultPayload(flag), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    IPropertyLink *word = NewLink(TC_DWORD);
    DWORD all = 0xFFFFFFFF;
    word->SetDefaultValue(&all);
    EXPECT_EQ(DefaultPayload(word), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    IPropertyLink *number = NewLink(TC_INT);
    int minusFive = -5;
    number->SetDefaultValue(&minusFive);
    EXPECT_EQ(DefaultPayload(number), Int64Bytes(-5));

    IPropertyLink *readFlag = NewLink(TC_BOOL);
    // Reading narrows back to 32 bits: BOOL -1 and DWORD 0xFFFFFFFF come back whole, the current
    // value follows the read default, and no warning is raised.
    ReadInto(readFlag, Written(flag), m_pWarnings);
    EXPECT_EQ(Default<BOOL>(readFlag), -1);
    EXPECT_EQ(Current<BOOL>(readFlag), -1);
    IPropertyLink *readWord = NewLink(TC_DWORD);
    ReadInto(readWord, Written(word), m_pWarnings);
    EXPECT_EQ(Default<DWORD>(readWord), 0xFFFFFFFFu);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(PropertyLinkTest, ColourOfVertex3DCTIsWrittenAfterUAndV)
{
    IPropertyLink *link = NewLink(TC_VERTEX3DCT);
    // The constructor takes the colour before u and v, but the payload puts it after them.
    // 0x80FF4001 splits into red 0x01, green 0x40, blue 0xFF and alpha 0x80.
    VERTEX3DCT value(1, 2, 3, 0x80FF4001, 4, 5);
    link->SetDefaultValue(&value);
    EXPECT_EQ(DefaultPayload(link), DoubleBytes(1) + DoubleBytes(2) + DoubleBytes(3) + DoubleBytes(4) + DoubleBytes(5) +
                                        Color(0x01, 0x40, 0xFF, 0x80));
}

TEST_F(PropertyLinkTest, EveryTypeRoundTripsByteForByte)
{
    VERTEX3D v3(1.25, -2.5, 1e10);
    VERTEX3DC vc(-1, 0.5, 3, 0x01FF8000);
    VERTEX3DT vt(1, 2, 3, 0.25, 0.75);
    VERTEX3DCT vct(-3, 2, 1, 0xFE7F0102, 0.5, -0.5);
    TEXCOORD tc(0.125, 8);
    VECTOR3D vec(0, -1, 0.5);
    COLORREF colour = 0x80402010;
    BOOL flag = 1;
    DWORD word = 0x89ABCDEF;
    int number = -123456;
    double d = 3.75;
    const struct
    {
        TYPECODE type;
        const void *value;
        size_t size;
    } cases[] = {
        {TC_BOOL, &flag, sizeof(flag)},       {TC_DWORD, &word, sizeof(word)},   {TC_INT, &number, sizeof(number)},
        {TC_DOUBLE, &d, sizeof(d)},           {TC_VERTEX3D, &v3, sizeof(v3)},    {TC_VERTEX3DC, &vc, sizeof(vc)},
        {TC_VERTEX3DT, &vt, sizeof(vt)},      {TC_VERTEX3DCT, &vct, sizeof(vct)}, {TC_TEXCOORD, &tc, sizeof(tc)},
        {TC_VECTOR3D, &vec, sizeof(vec)},     {TC_COLORREF, &colour, sizeof(colour)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        IPropertyLink *source = NewLink(c.type);
        // The name contains a character outside ASCII and is set as wide text, so the name section
        // must round-trip it too.
        source->SetName(L"Shared \x0142ink", TRUE);
        source->SetDefaultValue(c.value);
        std::vector<uint8_t> bytes = Written(source);

        IPropertyLink *copy = NewLink(c.type);
        // The copy's current value starts as 0x5A junk, so the later check proves that reading
        // sets the current value from the read default.
        uint8_t stale[64];
        memset(stale, 0x5A, sizeof(stale));
        copy->SetValue(stale);
        ReadInto(copy, bytes, m_pWarnings);
        EXPECT_EQ(Written(copy), bytes);
        uint8_t defaults[64] = {}, current[64] = {};
        copy->GetDefaultValue(defaults);
        copy->GetValue(current);
        EXPECT_TRUE(SameValue(c.type, defaults, c.value, c.size));
        EXPECT_TRUE(SameValue(c.type, current, c.value, c.size));
    }
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(PropertyLinkTest, ReadingDecodesColoursAndCleansDoubles)
{
    // Stored channels 0x00FF, 0x8080, 0xFF00 and 0xFFFF read as 0, 128, 254 and 255.
    IPropertyLink *colour = NewLink(TC_COLORREF);
    // The channel pairs assemble to 0xFFFE8000: red 0 in the low byte, then green 0x80, blue 0xFE
    // and alpha 0xFF.
    ReadInto(colour,
             NameSection("C") + Int64Bytes(0) + Int64Bytes(8) + Bytes({0xFF, 0x00, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0xFF}),
             m_pWarnings);
    EXPECT_EQ(Default<COLORREF>(colour), 0xFFFE8000u);

    IPropertyLink *number = NewLink(TC_DOUBLE);
    // A NaN stored in the stream is turned into 0 without a warning.
    ReadInto(number, NameSection("D") + Int64Bytes(0) + Int64Bytes(8) + DoubleBytes(std::nan("")), m_pWarnings);
    EXPECT_EQ(Default<double>(number), 0.0);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(PropertyLinkTest, MissingOrShortDefaultKeepsTheOldValueWithAWarning)
{
    IPropertyLink *link = NewLink(TC_DOUBLE);
    double five = 5, nine = 9;
    link->SetDefaultValue(&five);
    link->SetValue(&nine);
    // The stream holds only a name section, so the default stays 5. The current value is still
    // reset to the default, dropping the 9, and one warning is added.
    ReadInto(link, NameSection("Speed"), m_pWarnings);
    EXPECT_EQ(Default<double>(link), 5.0);
    EXPECT_EQ(Current<double>(link), 5.0);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0],
              "A section \"SN_PROPERTY_DEFAULT_VALUE\" for object \"Speed\" was not found in source stream.");

    // Four of the eight bytes: the beyond-end warning, and the default value stays.
    m_pWarnings->Clear();
    // The header claims 4 bytes, fewer than the 8 a double needs.
    ReadInto(link, NameSection("Speed") + Int64Bytes(0) + Int64Bytes(4) + Bytes({0, 0, 0xF0, 0x3F}), m_pWarnings);
    EXPECT_EQ(Default<double>(link), 5.0);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0],
              "Attempt reading object \"Speed\", section \"SN_PROPERTY_DEFAULT_VALUE\" beyond end of stream.");
}

TEST_F(PropertyLinkTest, CopyTakesTheDefaultAndCloneHasNoParent)
{
    IPropertyLink *number = NewLink(TC_INT);
    IPropertyLink *flag = NewLink(TC_BOOL);
    BOOL flagDefault = 1;
    flag->SetDefaultValue(&flagDefault);
    // Copying from a link of another type fails with E_ABORT and leaves the default untouched.
    EXPECT_EQ(flag->CopyFrom(number), E_ABORT);
    EXPECT_EQ(Default<BOOL>(flag), 1);

    IPropertyLink *source = NewLink(TC_BOOL);
    BOOL sourceDefault = 3, sourceCurrent = 4;
    source->SetDefaultValue(&sourceDefault);
    source->SetValue(&sourceCurrent);
    source->SetName("Open", FALSE);
    // The copy takes the source's default (3) as both its default and its current value, ignoring
    // the source's current 4. It also takes the name.
    EXPECT_EQ(flag->CopyFrom(source), S_OK);
    EXPECT_EQ(Default<BOOL>(flag), 3);
    EXPECT_EQ(Current<BOOL>(flag), 3);
    EXPECT_EQ(Name(flag), "Open");

    // A clone of a link in a model belongs to no model.
    CModel *model = NewModel();
    // The model holds the link added here.
    IPropertyLink *member = AddLink(model, TC_BOOL);
    member->SetDefaultValue(&sourceDefault);
    IKavroEngineObject *clone = nullptr;
    // The clone is pushed onto m_Held so that TearDown releases it.
    ASSERT_EQ(member->Clone(&clone), S_OK);
    m_Held.push_back(clone);
    IKavroEngineObject *parent = reinterpret_cast<IKavroEngineObject *>(1);
    clone->GetParent(&parent);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(Default<BOOL>(static_cast<IPropertyLink *>(clone)), 3);
    // The clone keeps the default value 3 and the class name "BOOL Property".
    EXPECT_EQ(Name(clone), "BOOL Property");
}
