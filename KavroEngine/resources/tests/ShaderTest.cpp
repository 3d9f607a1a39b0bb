// Shader objects without a rendering context: texts, the compile states that need no runtime,
// the object stream, and the registry exports with the renumbering of packed indices.
#include "PrimitiveTest.h"

#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroSolids.h>

#include "Grid.h"
#include "Shader.h"
#include "ShaderBinding.h"

#include <string>

namespace {

// Fixture over PrimitiveTest whose teardown fails any test that leaves a shader in the factory's
// shader list, so each test must release every shader it creates or adds before it ends, including
// shaders handed out by a model.
class ShaderTest : public PrimitiveTest
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::Shaders).GetCount(), 0u) << "shaders not released";
        PrimitiveTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT, so a failed creation is reported but the test goes on with a
    // null shader; the default kind is the vertex shader.
    IKavroEngineShader *NewShader(const GUID &classId = CLSID_VertexShader)
    {
        IKavroEngineShader *shader = nullptr;
        EXPECT_EQ(CreateShader(m_pFactory, &IID_IKavroEngineShader, &classId, &shader), S_OK);
        return shader;
    }

    // The zero-filled 256-unit buffer holds at most 255 characters plus the terminator, because
    // the getter cuts a text to size - 1 characters; longer texts come back shortened.
    static std::wstring Code(IKavroEngineShader *shader, UINT which)
    {
        wchar_t text[256] = {};
        EXPECT_EQ(shader->GetProgramCode(which, text, 256, TRUE), S_OK);
        return text;
    }

    // Starts at 12345 so a call that succeeds without writing the count shows up; the count
    // includes the terminator ("abc" gives 4) and is 0 for a text never set.
    static UINT Length(IKavroEngineShader *shader, UINT which)
    {
        UINT n = 12345;
        EXPECT_EQ(shader->GetProgramCodeLength(which, &n), S_OK);
        return n;
    }

    static CShader *Own(IKavroEngineShader *shader) { return kavro::ShaderOf(kavro::CoreOf(shader)); }
};

// Bytes of one section: identifier, size, payload.
void PutSection(Bytes &out, int64_t id, const Bytes &payload)
{
    // Copies the eight bytes of the int64 as they lie in memory, i.e. in the machine's byte order,
    // which is the order the stream is expected to hold.
    auto put64 = [&](int64_t v) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&v);
        out.insert(out.end(), p, p + 8);
    };
    // A section is the identifier, then the payload's size in bytes, then the payload itself; the
    // size does not count the 16 header bytes.
    put64(id);
    put64(static_cast<int64_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

Bytes CodePayload(int64_t count, const std::wstring &text)
{
    Bytes payload(8);
    memcpy(payload.data(), &count, 8);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(text.data());
    payload.insert(payload.end(), p, p + 2 * text.size());
    return payload;
}

TEST_F(ShaderTest, TextsAreCopiedInAndOutWithTheirTerminators)
{
    IKavroEngineShader *shader = NewShader();

    // Never set: count 0, and a single terminator comes out.
    EXPECT_EQ(Length(shader, SHADERCODE_PROGRAM), 0u);
    // Pre-filled with 'x' so the check below proves the getter wrote the terminator itself instead
    // of finding a zero already there.
    char narrow[8] = "xxxxxxx";
    EXPECT_EQ(shader->GetProgramCode(SHADERCODE_PROGRAM, narrow, 8, FALSE), S_OK);
    EXPECT_EQ(narrow[0], 0);

    ASSERT_EQ(shader->SetProgramCode(SHADERCODE_PROGRAM, "abc", FALSE), S_OK);
    // Three characters plus the stored terminator.
    EXPECT_EQ(Length(shader, SHADERCODE_PROGRAM), 4u);
    ASSERT_EQ(shader->SetProgramCode(SHADERCODE_TEMPORARY, L"temp\u0141x", TRUE), S_OK);
    // "temp", the one character above 0xFF and "x" make six, plus the terminator.
    EXPECT_EQ(Length(shader, SHADERCODE_TEMPORARY), 7u);
    EXPECT_EQ(Code(shader, SHADERCODE_TEMPORARY), L"temp\u0141x");

    // Cut to size - 1 characters; narrowing keeps the low byte, widening extends the sign.
    wchar_t cut[3] = {1, 1, 1};
    // A size of 3 leaves room for two characters and the terminator, so "temp..." comes out as
    // "te".
    EXPECT_EQ(shader->GetProgramCode(SHADERCODE_TEMPORARY, cut, 3, TRUE), S_OK);
    EXPECT_EQ(std::wstring(cut), L"te");
    EXPECT_EQ(shader->GetProgramCode(SHADERCODE_TEMPORARY, narrow, 8, FALSE), S_OK);
    // U+0141 narrowed to its low byte gives 0x41, which reads as 'A'.
    EXPECT_EQ(std::string(narrow), std::string("temp\x41x"));
    // 0xE9 as a signed char is negative, so widening it sign-extends to 0xFFE9 instead of giving
    // 0x00E9.
    ASSERT_EQ(shader->SetProgramCode(SHADERCODE_TEMPORARY, "\xE9", FALSE), S_OK);
    EXPECT_EQ(Code(shader, SHADERCODE_TEMPORARY), std::wstring(1, static_cast<wchar_t>(0xFFE9)));

    // An empty text that is not NULL keeps its terminator; NULL empties.
    ASSERT_EQ(shader->SetProgramCode(SHADERCODE_PROGRAM, "", FALSE), S_OK);
    // A non-null empty text is stored as its terminator alone (count 1), while NULL leaves no text
    // at all (count 0).
    EXPECT_EQ(Length(shader, SHADERCODE_PROGRAM), 1u);
    ASSERT_EQ(shader->SetProgramCode(SHADERCODE_PROGRAM, nullptr, FALSE), S_OK);
    EXPECT_EQ(Length(shader, SHADERCODE_PROGRAM), 0u);
    shader->Release();
}

TEST_F(ShaderTest, BadArgumentsAreRefusedWithoutWriting)
{
    IKavroEngineShader *shader = NewShader();
    shader->SetProgramCode(SHADERCODE_PROGRAM, "main", FALSE);
    wchar_t buffer[4] = {7, 7, 7, 7};
    UINT n = 99;
    // Every call runs while the array is built, in this order, before any result is checked; index
    // 2 lies past the two texts and is refused before the null pointers are looked at.
    const struct { const char *what; HRESULT got, expected; } cases[] = {
        {"which 2, NULL buffer", shader->GetProgramCode(2, nullptr, 4, TRUE), E_INVALIDARG},
        {"which 2 length", shader->GetProgramCodeLength(2, &n), E_INVALIDARG},
        {"which 2 set", shader->SetProgramCode(2, "x", FALSE), E_INVALIDARG},
        {"NULL buffer", shader->GetProgramCode(1, nullptr, 4, TRUE), E_POINTER},
        {"NULL count", shader->GetProgramCodeLength(1, nullptr), E_POINTER},
        {"size 0", shader->GetProgramCode(1, buffer, 0, TRUE), E_INVALIDARG},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // A refused call leaves the count, the buffer and the stored text untouched.
    EXPECT_EQ(n, 99u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(Code(shader, SHADERCODE_PROGRAM), L"main");
    shader->Release();
}

TEST_F(ShaderTest, OnlyTheProgramCodeMarksTheShaderForCompiling)
{
    IKavroEngineShader *shader = NewShader(CLSID_FragmentShader);
    CShader *own = Own(shader);
    ASSERT_NE(own, nullptr);
    // A new shader starts out marked for compiling.
    EXPECT_TRUE(own->NeedsCompile());

    // Without a rendering context the factory has no Cg context: the compile finds no program.
    shader->SetProgramCode(SHADERCODE_PROGRAM, "float4 main() : COLOR { return 1; }", FALSE);
    // With no Cg context the compile yields no program; the shader then holds the failed-program
    // marker and drops the flag, so a failed program is not tried again at every bind.
    EXPECT_EQ(shader->Compile(), E_FAIL);
    EXPECT_EQ(own->Program(), kavro::FailedProgram());
    EXPECT_FALSE(own->NeedsCompile());

    // Only the program text sets the flag again; the temporary text never does, and setting the
    // program to NULL counts as a change.
    shader->SetProgramCode(SHADERCODE_TEMPORARY, "notes", FALSE);
    EXPECT_FALSE(own->NeedsCompile());
    shader->SetProgramCode(SHADERCODE_PROGRAM, nullptr, FALSE);
    EXPECT_TRUE(own->NeedsCompile());

    // Empty program code: E_ABORT and no program; the flag keeps its value.
    EXPECT_EQ(shader->Compile(), E_ABORT);
    EXPECT_EQ(own->Program(), nullptr);
    EXPECT_TRUE(own->NeedsCompile());

    // DestroyProgram of a failed shader only forgets the failure.
    shader->SetProgramCode(SHADERCODE_PROGRAM, "", FALSE);
    EXPECT_EQ(shader->Compile(), E_FAIL);
    EXPECT_EQ(shader->DestroyProgram(), S_OK);
    EXPECT_EQ(own->Program(), nullptr);
    shader->Release();
}

TEST_F(ShaderTest, SectionsAreWrittenInOrderAndReadInAnyOrder)
{
    IKavroEngineShader *shader = NewShader();
    shader->SetName(L"Wave", TRUE);
    shader->SetProgramCode(SHADERCODE_TEMPORARY, L"t", TRUE);
    shader->SetProgramCode(SHADERCODE_PROGRAM, L"p\u00FFq", TRUE);

    // The expected stream: the name section (0x10000) with its count 4 and eight bytes of UTF-16
    // without terminator, then the temporary code (section 0), then the program code (section 1);
    // the counts leave out the terminator.
    Bytes expected;
    Bytes name(8);
    int64_t four = 4;
    memcpy(name.data(), &four, 8);
    const wchar_t *wave = L"Wave";
    name.insert(name.end(), reinterpret_cast<const uint8_t *>(wave), reinterpret_cast<const uint8_t *>(wave) + 8);
    PutSection(expected, 0x10000, name);
    PutSection(expected, 0, CodePayload(1, L"t"));
    PutSection(expected, 1, CodePayload(3, L"p\u00FFq"));
    EXPECT_EQ(Write(shader), expected);

    // Backwards, into a fresh fragment shader: both texts and the name arrive.
    Bytes reversed;
    PutSection(reversed, 1, CodePayload(3, L"p\u00FFq"));
    PutSection(reversed, 0, CodePayload(1, L"t"));
    PutSection(reversed, 0x10000, name);
    IKavroEngineShader *copy = NewShader(CLSID_FragmentShader);
    // A vertex shader's sections read into a fragment shader without complaint: the sections carry
    // no kind.
    Read(copy, reversed);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Code(copy, SHADERCODE_PROGRAM), L"p\u00FFq");
    EXPECT_EQ(Code(copy, SHADERCODE_TEMPORARY), L"t");
    // The same size shows the name arrived as well, since the two texts alone would give a shorter
    // stream.
    EXPECT_EQ(Write(copy).size(), expected.size());

    // An empty text is written as a count of 0 and comes back as the terminator alone.
    shader->SetProgramCode(SHADERCODE_TEMPORARY, nullptr, FALSE);
    shader->SetProgramCode(SHADERCODE_PROGRAM, L"", TRUE);
    Read(copy, Write(shader));
    EXPECT_EQ(Length(copy, SHADERCODE_TEMPORARY), 1u);
    EXPECT_EQ(Length(copy, SHADERCODE_PROGRAM), 1u);
    shader->Release();
    copy->Release();
}

TEST_F(ShaderTest, DamagedCodeSectionsStayWithinTheirText)
{
    // A count past the payload, or as large as 2^40, is cut to the units present and warned about;
    // a negative count keeps the old program and is warned about too.
    const struct {
        const char *what;
        int64_t count;
        std::wstring units;
        std::wstring program;   // the program code afterwards
        bool warned;
    } cases[] = {
        {"exact", 2, L"ab", L"ab", false},
        {"count beyond the payload", 5, L"ab", L"ab", true},
        {"huge count", int64_t(1) << 40, L"abc", L"abc", true},
        {"negative count", -3, L"ab", L"old", true},
    };
    for (const auto &c : cases) {
        IKavroEngineShader *shader = NewShader();
        shader->SetProgramCode(SHADERCODE_PROGRAM, L"old", TRUE);
        shader->SetProgramCode(SHADERCODE_TEMPORARY, L"keep", TRUE);
        Bytes data;
        // Only the program section is written, so every case also reports the missing temporary
        // section, and the temporary text keeps its value.
        PutSection(data, 1, CodePayload(c.count, c.units));
        ClearWarnings();
        Read(shader, data);
        EXPECT_EQ(Code(shader, SHADERCODE_PROGRAM), c.program) << c.what;
        // The stored length stays the text plus one terminator even where the count in the stream
        // was damaged.
        EXPECT_EQ(Length(shader, SHADERCODE_PROGRAM), c.program.size() + 1) << c.what;
        // The missing sections are reported; the temporary code keeps its text.
        EXPECT_EQ(Code(shader, SHADERCODE_TEMPORARY), L"keep") << c.what;
        bool beyond = false, missingTemp = false;
        for (const std::string &w : Warnings()) {
            // The first warning is matched as a substring, the missing-section warning word for
            // word, including the object's class name.
            beyond = beyond || w.find("SN_SHADER_PROGRAM_CODE\" beyond end") != std::string::npos;
            missingTemp = missingTemp || w == "A section \"SN_SHADER_TEMP_PROGRAM_CODE\" for object \"VertexShader\" "
                                              "was not found in source stream.";
        }
        EXPECT_EQ(beyond, c.warned) << c.what;
        EXPECT_TRUE(missingTemp) << c.what;
        shader->Release();
    }
}

TEST_F(ShaderTest, ReadingForgetsTheProgramAndMarksTheShaderForCompiling)
{
    IKavroEngineShader *shader = NewShader();
    shader->SetProgramCode(SHADERCODE_PROGRAM, L"x", TRUE);
    // Without a context the compile fails, so the shader holds the failed marker before the read
    // clears it.
    EXPECT_EQ(shader->Compile(), E_FAIL);
    CShader *own = Own(shader);
    Read(shader, Write(shader));
    EXPECT_EQ(own->Program(), nullptr);
    EXPECT_TRUE(own->NeedsCompile());

    // A copy takes name and texts; a clone is not served for shaders and makes nothing.
    IKavroEngineShader *copy = NewShader(CLSID_VertexShader);
    shader->SetName("Source", FALSE);
    // A copy between shaders of the same kind takes the name and both texts.
    EXPECT_EQ(copy->CopyFrom(shader), S_OK);
    EXPECT_EQ(Code(copy, SHADERCODE_PROGRAM), L"x");
    // Starts non-null so the test can see that Clone writes NULL when it refuses.
    IKavroEngineObject *clone = reinterpret_cast<IKavroEngineObject *>(1);
    EXPECT_EQ(shader->Clone(&clone), E_INVALIDARG);
    EXPECT_EQ(clone, nullptr);
    // Two shaders in the list show the refused clone added none.
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::Shaders).GetCount(), 2u);
    // Different kinds do not copy.
    IKavroEngineShader *fragment = NewShader(CLSID_FragmentShader);
    // Copying a vertex shader into a fragment shader is refused with E_ABORT.
    EXPECT_EQ(fragment->CopyFrom(shader), E_ABORT);
    fragment->Release();
    copy->Release();
    shader->Release();
}

TEST_F(ShaderTest, CreateShaderServesTheTwoKinds)
{
    IKavroEngineShader *shader = reinterpret_cast<IKavroEngineShader *>(1);
    EXPECT_EQ(CreateShader(nullptr, &IID_IKavroEngineShader, &CLSID_VertexShader, &shader), E_POINTER);
    EXPECT_EQ(CreateShader(m_pFactory, &IID_IKavroEngineShader, &CLSID_VertexShader, nullptr), E_POINTER);
    // E_NOINTERFACE leaves the output as it was, whereas the unknown class below gives E_NOTIMPL
    // and sets it to NULL.
    EXPECT_EQ(CreateShader(m_pFactory, &IID_IKavroEngineObject, &CLSID_VertexShader, &shader), E_NOINTERFACE);
    EXPECT_EQ(shader, reinterpret_cast<IKavroEngineShader *>(1));
    EXPECT_EQ(CreateShader(m_pFactory, &IID_IKavroEngineShader, &IID_IModel, &shader), E_NOTIMPL);
    EXPECT_EQ(shader, nullptr);

    const struct { const GUID *classId; TYPECODE code; const char *name; } kinds[] = {
        {&CLSID_VertexShader, TC_VERTEXSHADER, "VertexShader"},
        {&CLSID_FragmentShader, TC_FRAGMENTSHADER, "FragmentShader"},
    };
    // Each kind reports its type code, carries its class name as the default name, has no parent
    // and is listed until its last reference goes.
    for (const auto &k : kinds) {
        ASSERT_EQ(CreateShader(m_pFactory, &IID_IKavroEngineShader, k.classId, &shader), S_OK);
        TYPECODE code = 0;
        shader->GetTypeCode(&code);
        EXPECT_EQ(code, k.code);
        char name[32] = {};
        shader->GetName(name, sizeof(name), FALSE);
        EXPECT_STREQ(name, k.name);
        IKavroEngineObject *parent = reinterpret_cast<IKavroEngineObject *>(1);
        shader->GetParent(&parent);
        EXPECT_EQ(parent, nullptr);
        EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::Shaders).GetCount(), 1u);
        EXPECT_EQ(shader->Release(), 0u);
        EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::Shaders).GetCount(), 0u);
    }

    // The grass pair belongs to the factory and to no list.
    for (kavro::ObjectCore *grass : {m_pOwnFactory->GrassVertexShader(), m_pOwnFactory->GrassFragmentShader()}) {
        CShader *own = kavro::ShaderOf(grass);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetNameChars(), 0u);
        EXPECT_TRUE(own->NeedsCompile());
        UINT n = 0;
        own->GetProgramCodeLength(SHADERCODE_PROGRAM, &n);
        EXPECT_GT(n, 100u);
    }
    EXPECT_EQ(m_pOwnFactory->GrassVertexShader()->GetTypeCodeValue(), TC_VERTEXSHADER);
    EXPECT_EQ(m_pOwnFactory->GrassFragmentShader()->GetTypeCodeValue(), TC_FRAGMENTSHADER);
}

// ---- Models' shader lists ------------------------------------------------------------------------------

TEST_F(ShaderTest, ModelListsHoldTheirReferences)
{
    IModel *model = Create<IModel>(IID_IModel);
    int count = -1;
    // TC_MODEL is no shader kind and is refused; a NULL model is refused with E_POINTER.
    EXPECT_EQ(AddShader(model, TC_MODEL, nullptr), E_INVALIDARG);
    EXPECT_EQ(AddShader(nullptr, TC_VERTEXSHADER, nullptr), E_POINTER);
    EXPECT_EQ(GetShaderCount(model, &count), S_OK);
    EXPECT_EQ(count, 0);

    IKavroEngineShader *vertex = nullptr;
    ASSERT_EQ(AddShader(model, TC_VERTEXSHADER, &vertex), S_OK);
    ASSERT_EQ(AddShader(model, TC_FRAGMENTSHADER, nullptr), S_OK);
    EXPECT_EQ(GetShaderCount(model, &count), S_OK);
    EXPECT_EQ(count, 2);
    IKavroEngineObject *parent = nullptr;
    // The model is the added shader's parent; GetParent hands out a reference, which is released
    // at once.
    vertex->GetParent(&parent);
    EXPECT_EQ(parent, static_cast<IKavroEngineObject *>(model));
    parent->Release();

    IKavroEngineShader *got = nullptr;
    // Index 2 equals the count and 0xFFFFFFFF is a huge unsigned index; both are refused.
    EXPECT_EQ(GetShader(model, 2, &got), E_INVALIDARG);
    EXPECT_EQ(GetShader(model, 0xFFFFFFFF, &got), E_INVALIDARG);
    EXPECT_EQ(GetShader(model, 0, nullptr), E_POINTER);
    ASSERT_EQ(GetShader(model, 0, &got), S_OK);
    EXPECT_EQ(got, vertex);
    got->Release();

    // A triangle is no model.
    IRenderObject *triangle = Create<IRenderObject>(IID_ITriangle);
    // The functions check the object's type code, so a triangle passed as a model is refused
    // instead of being read as one.
    EXPECT_EQ(AddShader(reinterpret_cast<IModel *>(triangle), TC_VERTEXSHADER, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetShaderCount(reinterpret_cast<IModel *>(triangle), &count), E_INVALIDARG);
    triangle->Release();

    // Removal drops the list's reference: the caller's keeps the shader alive, parentless.
    EXPECT_EQ(RemoveShader(model, 2), E_INVALIDARG);
    EXPECT_EQ(RemoveShader(model, 0), S_OK);
    vertex->GetParent(&parent);
    EXPECT_EQ(parent, nullptr);
    // After removal only the caller's reference is left, so this release destroys the shader; the
    // one left in the list is the fragment shader.
    EXPECT_EQ(vertex->Release(), 0u);
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::Shaders).GetCount(), 1u);
    model->Release();
}

// Reads an integer property and gives 0 when GetValue writes nothing.
int Value(IINTProperty *p)
{
    int v = 0;
    p->GetValue(&v);
    return v;
}

TEST_F(ShaderTest, RemovalRenumbersReferencesBelowTheModel)
{
    IModel *model = Create<IModel>(IID_IModel);
    // List: a vertex shader at 0, a fragment shader at 1, a vertex shader at 2.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AddShader(model, i == 1 ? TC_FRAGMENTSHADER : TC_VERTEXSHADER, nullptr), S_OK);
    IRenderObject *box = nullptr, *nested = nullptr, *inner = nullptr;
    ASSERT_EQ(model->AddChild(TC_BOX, &box), S_OK);
    ASSERT_EQ(model->AddChild(TC_MODEL, &nested), S_OK);
    ASSERT_EQ(static_cast<IModel *>(nested)->AddChild(TC_TRIANGLE, &inner), S_OK);

    IINTProperty *boxVertex = nullptr, *innerVertex = nullptr, *nestedOwn = nullptr;
    IINTProperty *faces[3] = {};
    ASSERT_EQ(GetVertexShader(box, &boxVertex), S_OK);
    ASSERT_EQ(GetVertexShader(inner, &innerVertex), S_OK);
    ASSERT_EQ(GetVertexShader(nested, &nestedOwn), S_OK);
    for (DWORD f = 0; f < 3; ++f)
        ASSERT_EQ(GetFragmentShader(box, f, 0, &faces[f]), S_OK);
    // -1 means no shader; each packed value keeps the index in its low 16 bits and, in its high 16
    // bits, which model's list it refers to counted outward, so 0x00010002 is index 2 one model
    // out, here the outer model.
    boxVertex->SetValue(1);
    faces[0]->SetValue(0);
    faces[1]->SetValue(2);
    faces[2]->SetValue(-1);
    innerVertex->SetValue(0x00010002);
    nestedOwn->SetValue(0x00010002);
    IINTProperty *innerFace = nullptr;
    ASSERT_EQ(GetFragmentShader(inner, 0, 0, &innerFace), S_OK);
    innerFace->SetValue(0x00000002);   // the nested model's own list

    // Resolution before: the fragment shader at 1 is no vertex shader.
    kavro::ObjectCore *boxHolder = kavro::CoreOf(model);
    EXPECT_EQ(kavro::FindShader(boxHolder, 1, TC_VERTEXSHADER), nullptr);
    EXPECT_NE(kavro::FindShader(boxHolder, 1, TC_FRAGMENTSHADER), nullptr);

    // Removing index 1 clears references to it (the box's vertex 1 becomes -1), moves higher ones
    // down by one (2 becomes 1, 0x00010002 becomes 0x00010001) and leaves lower ones and -1 as
    // they are; the inner face points into the nested model's list and is untouched.
    ASSERT_EQ(RemoveShader(model, 1), S_OK);
    EXPECT_EQ(Value(boxVertex), -1);
    EXPECT_EQ(Value(faces[0]), 0);
    EXPECT_EQ(Value(faces[1]), 1);
    EXPECT_EQ(Value(faces[2]), -1);
    EXPECT_EQ(Value(innerVertex), 0x00010001);
    EXPECT_EQ(Value(nestedOwn), 0x00010001);
    EXPECT_EQ(Value(innerFace), 0x00000002);

    box->Release();
    inner->Release();
    nested->Release();
    model->Release();
}

TEST_F(ShaderTest, FragmentShaderPropertiesByClassAndFace)
{
    IModel *model = Create<IModel>(IID_IModel);
    // A box has faces 0 to 5 and a cone 0 to 3; a triangle and a sphere accept the face numbers
    // given here; lines, vertices and models have no fragment-shader property at all.
    const struct { TYPECODE code; DWORD face; HRESULT expected; } cases[] = {
        {TC_BOX, 5, S_OK},          {TC_BOX, 6, E_INVALIDARG},   {TC_HEXAHEDRON, 6, E_INVALIDARG},
        {TC_CYLINDRICSOLID_CONE, 3, S_OK}, {TC_CYLINDRICSOLID_CONE, 4, E_INVALIDARG},
        {TC_TRIANGLE, 77, S_OK},    {TC_SPHERE, 9, S_OK},        {TC_LINE, 0, E_NOTIMPL},
        {TC_VERTEX, 0, E_NOTIMPL},  {TC_MODEL, 0, E_NOTIMPL},
    };
    for (const auto &c : cases) {
        IRenderObject *child = nullptr;
        ASSERT_EQ(model->AddChild(c.code, &child), S_OK) << std::hex << c.code;
        // Starts non-null so the check below sees that a refusal writes NULL.
        IINTProperty *property = reinterpret_cast<IINTProperty *>(1);
        EXPECT_EQ(GetFragmentShader(child, c.face, 0, &property), c.expected) << std::hex << c.code << " " << c.face;
        EXPECT_EQ(property != nullptr, c.expected == S_OK) << std::hex << c.code;
        child->Release();
    }
    IINTProperty *property = nullptr;
    EXPECT_EQ(GetFragmentShader(nullptr, 0, 0, &property), E_POINTER);
    EXPECT_EQ(GetVertexShader(nullptr, &property), E_POINTER);
    model->Release();
}

} // namespace

namespace {

// With a unique number of 0 GetTempFileNameA also creates the empty file, which the test deletes
// after loading.
std::string TempPath()
{
    char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "shd", 0, path);
    return path;
}

TEST_F(ShaderTest, ModelFilesKeepShadersAndTexturesInOrder)
{
    IModel *model = Create<IModel>(IID_IModel);
    const struct { TYPECODE code; const wchar_t *program; const wchar_t *temp; } shaders[] = {
        {TC_FRAGMENTSHADER, L"float4 main() : COLOR { return 1; }", L""},
        {TC_VERTEXSHADER, L"vertex \u00E9", L"scratch"},
        {TC_VERTEXSHADER, nullptr, nullptr},
    };
    for (const auto &s : shaders) {
        IKavroEngineShader *shader = nullptr;
        ASSERT_EQ(AddShader(model, s.code, &shader), S_OK);
        // The third entry sets both texts to NULL, so the file must also carry shaders without
        // code.
        shader->SetProgramCode(SHADERCODE_PROGRAM, s.program, TRUE);
        shader->SetProgramCode(SHADERCODE_TEMPORARY, s.temp, TRUE);
        shader->Release();
    }
    const uint8_t rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    IKavroEngineTexture *texture = nullptr;
    ASSERT_EQ(model->AddTexture(TC_TEXTURE_RGBA32, 2, 2, const_cast<uint8_t *>(rgba), TEXTURESOURCE_RAW, &texture),
              S_OK);
    texture->SetFilter(TEXTUREFILTER_MIN, 0);
    // The texture's bytes are taken now, before the save, to be compared with the loaded texture.
    const Bytes textureBytes = Write(texture);
    texture->Release();

    const std::string path = TempPath();
    ASSERT_EQ(SaveModelToFileA(model, path.c_str()), S_OK);
    IModel *loaded = Create<IModel>(IID_IModel);
    ASSERT_EQ(LoadModelFromFileA(loaded, path.c_str(), m_pWarnings), S_OK);
    DeleteFileA(path.c_str());
    // No warnings: every shader's sections, including those of the shader without code, reach the
    // file.
    EXPECT_TRUE(Warnings().empty());

    int count = 0;
    ASSERT_EQ(GetShaderCount(loaded, &count), S_OK);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i) {
        IKavroEngineShader *original = nullptr, *copy = nullptr;
        ASSERT_EQ(GetShader(model, i, &original), S_OK);
        ASSERT_EQ(GetShader(loaded, i, &copy), S_OK);
        // Byte-equal streams show that name, texts and list order survived the file.
        EXPECT_EQ(Write(copy), Write(original)) << i;
        TYPECODE code = 0;
        copy->GetTypeCode(&code);
        EXPECT_EQ(code, shaders[i].code) << i;
        // A loaded shader comes without a program, marked for compiling.
        EXPECT_TRUE(Own(copy)->NeedsCompile()) << i;
        original->Release();
        copy->Release();
    }
    IKavroEngineTexture *loadedTexture = nullptr;
    ASSERT_EQ(loaded->GetTexture(0, &loadedTexture), S_OK);
    EXPECT_EQ(Write(loadedTexture), textureBytes);
    loadedTexture->Release();
    loaded->Release();
    model->Release();
    // Releasing the models leaves no texture behind in the factory.
    EXPECT_EQ(m_pOwnFactory->List(kavro::ObjectList::Textures).GetCount(), 0u);
}

TEST_F(ShaderTest, GridFragmentShadersAreTheGridsOwnThenOnePerField)
{
    IModel *model = Create<IModel>(IID_IModel);
    IRenderObject *object = nullptr;
    ASSERT_EQ(model->AddChild(TC_GRID, &object), S_OK);
    IGrid *grid = static_cast<IGrid *>(object);
    // Three columns and two rows, so columns 0 to 2 and rows 0 to 1 are valid.
    ASSERT_EQ(grid->SetDimensions(3, 2), S_OK);
    // Number every property by its place among the grid's fragment-shader properties.
    IINTProperty *own = nullptr;
    // GRID_WHOLE asks for the grid's own property; the row value 99 does not make it fail.
    ASSERT_EQ(GetFragmentShader(object, GRID_WHOLE, 99, &own), S_OK);
    const struct { DWORD col, row; HRESULT expected; } cases[] = {
        {0, 0, S_OK}, {2, 0, S_OK}, {0, 1, S_OK}, {2, 1, S_OK}, {3, 0, E_INVALIDARG}, {0, 2, E_INVALIDARG},
    };
    std::vector<IINTProperty *> fields;
    for (const auto &c : cases) {
        // Starts non-null so a refusal can be seen to write NULL.
        IINTProperty *property = reinterpret_cast<IINTProperty *>(1);
        EXPECT_EQ(GetFragmentShader(object, c.col, c.row, &property), c.expected) << c.col << "," << c.row;
        if (c.expected == S_OK) {
            EXPECT_NE(property, own);
            fields.push_back(property);
        } else {
            EXPECT_EQ(property, nullptr);
        }
    }
    // Distinct fields, in row-major order: field (col, row) is col + row * 3 after the grid's own.
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = i + 1; j < fields.size(); ++j)
            EXPECT_NE(fields[i], fields[j]);
    // The grid's own look-up of a field agrees.
    CGrid *own_grid = dynamic_cast<CGrid *>(kavro::CoreOf(object));
    ASSERT_NE(own_grid, nullptr);
    size_t k = 0;
    for (const auto &c : cases)
        if (c.expected == S_OK) {
            IINTProperty *expected = nullptr;
            ASSERT_EQ(own_grid->GetFragmentShader(c.col, c.row, &expected), S_OK);
            EXPECT_EQ(fields[k++], expected) << c.col << "," << c.row;
        }
    object->Release();
    model->Release();
}

// Comparison of program texts only: blanks, tabs and line breaks are skipped, the temporary texts
// and the names are ignored, a prefix is not equal, the kinds must match, and NULL gives 0.
TEST_F(ShaderTest, ProgramsEqualApartFromBlanks)
{
    IKavroEngineShader *base = NewShader();
    base->SetProgramCode(SHADERCODE_PROGRAM, "float4 main() : COLOR\r\n{\treturn 1; }", FALSE);
    base->SetProgramCode(SHADERCODE_TEMPORARY, "one", FALSE);
    const struct { const char *what; const GUID *kind; const char *program; int expected; } cases[] = {
        {"blanks and line breaks", &CLSID_VertexShader, "float4main():COLOR{return1;}", 1},
        {"another character", &CLSID_VertexShader, "float4main():COLOR{return2;}", 0},
        {"a fragment shader", &CLSID_FragmentShader, "float4 main() : COLOR { return 1; }", 0},
        {"a prefix", &CLSID_VertexShader, "float4main()", 0},
    };
    for (const auto &c : cases) {
        IKavroEngineShader *other = NewShader(*c.kind);
        other->SetProgramCode(SHADERCODE_PROGRAM, c.program, FALSE);
        other->SetProgramCode(SHADERCODE_TEMPORARY, "another", FALSE);   // not compared
        // Checked both ways round, so the result does not depend on the order of the arguments.
        EXPECT_EQ(ShadersProgramEquals(base, other), c.expected) << c.what;
        EXPECT_EQ(ShadersProgramEquals(other, base), c.expected) << c.what;
        other->Release();
    }
    EXPECT_EQ(ShadersProgramEquals(base, nullptr), 0);
    base->Release();
}

} // namespace
