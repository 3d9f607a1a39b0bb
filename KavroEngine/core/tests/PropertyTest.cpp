// Properties: defaults, registration order, link indices, effective values through links.
#include "TestClasses.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace kavro;

// Empty fixture: factory setup, teardown and the object helpers come from EngineTest. Its teardown
// expects every factory object list to be empty, so each test releases what it creates.
class Properties : public EngineTest
{
};

TEST_F(Properties, DefaultsTypeCodesAndInterfaces)
{
    CTestPrimitive *p = NewPrimitive();
    struct Case { IProperty *property; TYPECODE code; const IID *iid; };
    const Case cases[] = {
        {&p->m_Flag, TC_BOOL, &IID_IBOOLProperty},           {&p->m_Count, TC_DWORD, &IID_IDWORDProperty},
        {&p->m_Texture, TC_INT, &IID_IINTProperty},          {&p->m_Size, TC_DOUBLE, &IID_IDOUBLEProperty},
        {&p->m_Color, TC_COLORREF, &IID_ICOLORREFProperty},  {&p->m_Position, TC_VERTEX3D, &IID_IVERTEX3DProperty},
        {&p->m_Direction, TC_VECTOR3D, &IID_IVECTOR3DProperty}, {&p->m_Vertices[0], TC_VERTEX3DC, &IID_IVERTEX3DCProperty},
        {&p->m_Textured, TC_VERTEX3DT, &IID_IVERTEX3DTProperty}, {&p->m_Full, TC_VERTEX3DCT, &IID_IVERTEX3DCTProperty},
        {&p->m_TexCoord, TC_TEXCOORD, &IID_ITEXCOORDProperty},
    };
    // For each property the type code must match, the link starts at -1 (unlinked), and
    // QueryInterface for the typed IID, IProperty and IUnknown must hand back the property pointer
    // itself.
    for (const Case &c : cases) {
        TYPECODE code = 0;
        c.property->GetTypeCode(&code);
        EXPECT_EQ(code, c.code);
        int link = 0;
        c.property->GetLink(&link);
        EXPECT_EQ(link, -1);
        for (const IID *iid : {c.iid, &IID_IProperty, &IID_IUnknown}) {
            void *out = nullptr;
            EXPECT_EQ(c.property->QueryInterface(*iid, &out), S_OK);
            EXPECT_EQ(out, c.property);
        }
        // The engine-object IID is refused with E_NOINTERFACE even though the out pointer is null.
        EXPECT_EQ(c.property->QueryInterface(IID_IKavroEngineObject, nullptr), E_NOINTERFACE);
        // AddRef and Release both answer 0, so a property is not counted on its own. It lives
        // inside the object that holds it.
        EXPECT_EQ(c.property->AddRef(), 0u);
        EXPECT_EQ(c.property->Release(), 0u);
    }
    EXPECT_EQ(p->m_Flag.OwnValue(), FALSE);
    EXPECT_EQ(p->m_Count.OwnValue(), 1u);
    EXPECT_EQ(p->m_Size.OwnValue(), 1.0);
    // The default colour is compared as exact bits.
    EXPECT_EQ(p->m_Color.OwnValue(), 0xFFFFAF7Fu);
    EXPECT_EQ(p->m_Position.OwnValue().y, 0.5);
    EXPECT_EQ(p->m_Direction.OwnValue().z, 0.5);
    EXPECT_EQ(p->m_TexCoord.OwnValue().u, 0.0);
    p->Release();
}

TEST_F(Properties, RegistrationOrderIsThePropertyIndex)
{
    CTestPrimitive *p = NewPrimitive();
    UINT count = 0;
    p->GetPropertyCount(&count);
    // 14 is one property from the base (the vertex shader) plus the 13 that
    // CTestPrimitive::RegisterProperties adds. Indices follow registration order, with the base
    // first.
    EXPECT_EQ(count, 14u);
    IProperty *expected[] = {&p->VertexShaderProperty(), &p->m_Vertices[0], &p->m_Vertices[1], &p->m_Size, &p->m_Color};
    for (UINT i = 0; i < 5; ++i) {
        IProperty *out = nullptr;
        EXPECT_EQ(p->GetProperty(i, &out), S_OK);
        EXPECT_EQ(out, expected[i]);
    }
    // out is preset to a non-null value to prove that GetProperty nulls it on failure. index ==
    // count is the first invalid index.
    IProperty *out = reinterpret_cast<IProperty *>(1);
    EXPECT_EQ(p->GetProperty(count, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    int shader = 0;
    p->VertexShaderProperty().GetValue(&shader);
    EXPECT_EQ(shader, -1);
    p->Release();
}

TEST_F(Properties, SettersMarkTheOwnerAndLinksSetTheLinkedFlag)
{
    CTestPrimitive *p = NewPrimitive();
    // UpdateDrawData clears the changed flag. Each setter below must set it again.
    auto cleared = [&] { p->UpdateDrawData(); return !p->IsChanged(); };
    ASSERT_TRUE(cleared());
    p->m_Position.SetX(3.0);
    EXPECT_TRUE(p->IsChanged());
    ASSERT_TRUE(cleared());
    p->m_Full.SetTCoord(1, 0.25);
    EXPECT_TRUE(p->IsChanged());
    ASSERT_TRUE(cleared());
    p->m_Color.SetValue(5);
    EXPECT_TRUE(p->IsChanged());

    // linked is preset to TRUE so the test sees HasLinkedProperties actually write FALSE.
    BOOL linked = TRUE;
    p->HasLinkedProperties(&linked);
    EXPECT_FALSE(linked);
    p->m_Size.SetLink(5);   // whether or not link 5 exists
    p->HasLinkedProperties(&linked);
    EXPECT_TRUE(linked);
    p->m_Size.SetLink(-1);
    p->HasLinkedProperties(&linked);
    EXPECT_FALSE(linked);

    double d = 0;
    // The null out pointer is checked before the index, so E_POINTER wins even with the invalid
    // index 3.
    EXPECT_EQ(p->m_Position.GetVCoord(3, nullptr), E_POINTER);
    EXPECT_EQ(p->m_Position.GetVCoord(3, &d), E_INVALIDARG);
    EXPECT_EQ(p->m_Full.GetTCoord(2, &d), E_INVALIDARG);
    EXPECT_EQ(p->m_Position.SetVCoord(3, 1.0), E_INVALIDARG);
    EXPECT_EQ(p->m_Position.SetValue(nullptr), E_POINTER);
    p->Release();
}

// Effective values through a link of the model that holds the object.
TEST_F(Properties, EffectiveValuesThroughLinks)
{
    CTestModel *model = NewModel("Root");
    CTestPrimitive *p = NewPrimitive();
    // Adding the primitive as a child makes its properties resolve link indices against this
    // model's PropertyLinks list.
    model->AddToList(ModelList::Children, p);

    struct LinkSetup
    {
        TYPECODE type;
        unsigned char value[64];
    };
    auto addLink = [&](TYPECODE type, auto defaultValue, auto currentValue) {
        CTestLink *link = NewLink(type);
        link->SetBoth(defaultValue, currentValue);
        model->AddToList(ModelList::PropertyLinks, link);
        // The new link's index is its position in PropertyLinks: the first addLink call answers 0,
        // the next 1, and so on.
        return static_cast<int>(model->GetModelListCount(ModelList::PropertyLinks) - 1);
    };
    const int dbl07 = addLink(TC_DOUBLE, 0.7, 0.7);
    const int dblNeg = addLink(TC_DOUBLE, -1.5, -1.5);
    const int dblBig = addLink(TC_DOUBLE, 3000000000.5, 3000000000.5);
    const int dwMax = addLink(TC_DWORD, DWORD(0xFFFFFFFF), DWORD(0xFFFFFFFF));
    const int colour = addLink(TC_COLORREF, COLORREF(0x01020304), COLORREF(0x01020304));
    const int point = addLink(TC_VERTEX3D, VERTEX3D(9, 8, 7), VERTEX3D(9, 8, 7));
    const int animated = addLink(TC_INT, 10, 20);
    const int uv = addLink(TC_VERTEX3DCT, VERTEX3DCT(1, 2, 3, 0xAABBCCDD, 0.5, 0.75),
                           VERTEX3DCT(1, 2, 3, 0xAABBCCDD, 0.5, 0.75));

    // A double link into a BOOL property truncates toward zero: 0.7 gives 0 and -1.5 gives -1.
    p->m_Flag.SetLink(dbl07);
    EXPECT_EQ(p->m_Flag.GetEffectiveValue(), 0);
    p->m_Flag.SetLink(dblNeg);
    EXPECT_EQ(p->m_Flag.GetEffectiveValue(), -1);
    // own is preset to 7. GetValue writes the own value FALSE, not the linked -1.
    BOOL own = 7;
    p->m_Flag.GetValue(&own);
    EXPECT_EQ(own, FALSE);   // GetValue answers the own value
    p->m_Count.SetLink(dblBig);
    // 3000000000.5 becomes 3000000000, above the INT32 maximum, so the DWORD result does not pass
    // through a signed int.
    EXPECT_EQ(p->m_Count.GetEffectiveValue(), 3000000000u);
    p->m_Size.SetLink(dwMax);
    EXPECT_EQ(p->m_Size.GetEffectiveValue(), 4294967295.0);

    // Assign sets the link and the own value together. A COLORREF link replaces only the color
    // member, so x, y and z come from the own value 4, 5, 6.
    p->m_Vertices[0].Assign(colour, VERTEX3DC(4, 5, 6, 0));
    VERTEX3DC v = p->m_Vertices[0].GetEffectiveValue();
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.z, 6);
    EXPECT_EQ(v.color, 0x01020304u);

    p->m_Full.Assign(uv, VERTEX3DCT(0, 0, 0, 0, 0, 0));
    VERTEX3DCT full = p->m_Full.GetEffectiveValue();
    EXPECT_EQ(full.color, 0xAABBCCDDu);
    EXPECT_EQ(full.v, 0.75);
    // A TEXCOORD property linked to a VERTEX3DCT takes the link's u and v: 0.5 and 0.75.
    p->m_TexCoord.Assign(uv, TEXCOORD(0, 0));
    EXPECT_EQ(p->m_TexCoord.GetEffectiveValue().u, 0.5);

    // An incompatible link type: own value, and the property is unlinked for good.
    p->m_TexCoord.Assign(point, TEXCOORD(0.1, 0.2));
    EXPECT_EQ(p->m_TexCoord.GetEffectiveValue().u, 0.1);
    int link = 0;
    p->m_TexCoord.GetLink(&link);
    EXPECT_EQ(link, -1);

    // A link index past the model's links: own value, the index is kept.
    p->m_Texture.Assign(40, 3);
    EXPECT_EQ(p->m_Texture.GetEffectiveValue(), 3);
    p->m_Texture.GetLink(&link);
    EXPECT_EQ(link, 40);

    // Default value without an active controller, current value with one.
    p->m_Texture.Assign(animated, 3);
    // Without an active controller the link's default value (10) is used. With one, its current
    // value (20) is used.
    EXPECT_EQ(p->m_Texture.GetEffectiveValue(), 10);
    model->SetActiveController(true);
    EXPECT_EQ(p->m_Texture.GetEffectiveValue(), 20);

    // The model's own properties read the model's links.
    model->VertexShaderProperty().Assign(animated, -1);
    // The controller is still active here, hence 20.
    EXPECT_EQ(model->VertexShaderProperty().GetEffectiveValue(), 20);

    // Unregistered or parentless: own value.
    CTestPrimitive *loose = NewPrimitive();
    // loose has no parent model, so the link index cannot resolve and the own value 4 stays.
    loose->m_Texture.Assign(animated, 4);
    EXPECT_EQ(loose->m_Texture.GetEffectiveValue(), 4);
    loose->Release();
    model->Release();
}

TEST_F(Properties, FloatSafeValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, the infinities, magnitudes beyond the float maximum and values below the float minimum
    // normal (including the tiny negative -1e-300) map to 0. The exact float maximum, its negative
    // and the minimum normal pass unchanged.
    const struct { double in, out; } cases[] = {
        {1e-39, 0.0}, {std::nan(""), 0.0}, {inf, 0.0}, {-inf, 0.0}, {3.5e38, 0.0}, {-1e-300, 0.0},
        {3.4028234663852886e38, 3.4028234663852886e38}, {1.1754943508222875e-38, 1.1754943508222875e-38},
        {-3.4028234663852886e38, -3.4028234663852886e38}, {1.5, 1.5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatSafe(c.in), c.out) << c.in;
    // -0.0 comes back as +0.0, not negative zero.
    EXPECT_FALSE(std::signbit(FloatSafe(-0.0)));

    CTestPrimitive *p = NewPrimitive();
    p->m_Textured.AssignValue(VERTEX3DT(std::nan(""), 2.0, 1e39, 1e-40, 0.5));
    // The conversion is applied per member: NaN x, 1e39 z and 1e-40 u become 0, while y 2.0 and v
    // 0.5 stay.
    VERTEX3DT safe = p->m_Textured.GetFloatSafeValue();
    EXPECT_EQ(safe.x, 0.0);
    EXPECT_EQ(safe.y, 2.0);
    EXPECT_EQ(safe.z, 0.0);
    EXPECT_EQ(safe.u, 0.0);
    EXPECT_EQ(safe.v, 0.5);
    p->Release();

    // Out-of-range and NaN inputs to the int32 truncation give INT32_MIN. -1.0 to uint32 gives
    // 0xFFFFFFFF.
    EXPECT_EQ(TruncateToInt32(1e10), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(std::nan("")), INT32_MIN);
    EXPECT_EQ(TruncateToUInt32(-1.0), 0xFFFFFFFFu);
}

TEST_F(Properties, AnUnregisteredPropertyIsReportedWhenDestroyed)
{
    {
        // A property built outside any object is never registered. Its destructor reports that
        // through the fixture's message sink.
        CDOUBLEProperty loose;
        loose.SetValue(2.0);   // no owner to notify
    }
    EXPECT_NE(m_Messages.Text().find(" was not registered."), std::string::npos);
    // rfind with position 0 checks that the text starts with "Property at 0x".
    EXPECT_EQ(m_Messages.Text().rfind("Property at 0x", 0), 0u);
}
