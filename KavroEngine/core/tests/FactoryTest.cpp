// The factory: creation, lists, settings, rendering resources, memory and reports.
#include "TestClasses.h"

#include <olectl.h>

#include <cstring>
#include <string>

using namespace kavro;

namespace {

// A rendering platform without OpenGL: one current context, a chosen extension string and a
// record of every deletion.
struct FakeGL
{
    // The context the fake reports as current. 0 stands for no context, and the tests switch
    // between Context(1) and Context(2) to act as two different contexts.
    static HGLRC current;
    // The string returned as the extension list. SetUp resets it to nullptr, so Initialize sees no
    // extensions until a test assigns a string.
    static const char *extensions;
    // Each unbind, delete and upload appends one space-terminated token. Tests compare the whole
    // string, so both the set of calls and their order are checked.
    static std::string log;
    // The next name CreateBuffer hands out. SetUp starts it at 100, so the first uploaded buffer
    // in every test is named 100 and the second would be 101.
    static GLName nextBuffer;

    // Counts Load calls, that is, how often the factory loads its entry points.
    // InitializeAndCapability uses it to show that a refusing context is not loaded again.
    static int loads;

    static HGLRC Current() { return current; }
    static void Load() { ++loads; }
    static const char *Extensions() { return extensions; }
    static void UnbindTexture() { log += "unbind-texture "; }
    static void DeleteTexture(GLName n) { log += "texture:" + std::to_string(n) + " "; }
    static void UnbindBuffer() { log += "unbind-buffer "; }
    static void DeleteBuffer(GLName n) { log += "buffer:" + std::to_string(n) + " "; }
    static void DeleteQuery(GLName n) { log += "query:" + std::to_string(n) + " "; }
    // Records the uploaded byte count. For example, 72 VERTEX3F vertices log "upload:864 " and
    // three VERTEX3FC vertices log "upload:48 ". The returned name comes from nextBuffer, which is
    // then incremented.
    static GLName CreateBuffer(const void *, size_t bytes)
    {
        log += "upload:" + std::to_string(bytes) + " ";
        return nextBuffer++;
    }
    // Passes 7 and 8 as the shader runtime values. After a successful Initialize the 7 is read
    // back through VertexProfile().
    static void Shaders(CKavroEngineFactory &factory) { factory.SetShaderRuntime(nullptr, 7, 8); }

    // The function table installed by SetGLBackend in every Factory test. The factory reaches the
    // fake only through these pointers.
    static const GLBackend table;
};

HGLRC FakeGL::current = 0;
const char *FakeGL::extensions = nullptr;
std::string FakeGL::log;
GLName FakeGL::nextBuffer = 100;
int FakeGL::loads = 0;
// The initializer is positional, so the entries must stay in the member order of GLBackend or the
// factory would call the wrong fake.
const GLBackend FakeGL::table = {Current, Load, Extensions, UnbindTexture, DeleteTexture, UnbindBuffer,
                                 DeleteBuffer, DeleteQuery, CreateBuffer, Shaders};

// Turns a small integer into a distinct HGLRC. The handle is only compared and stored, never used
// as a real context.
HGLRC Context(uintptr_t n) { return reinterpret_cast<HGLRC>(n); }

// A camera stand-in: an engine object that answers ICamera.
struct ITestCamera : IKavroEngineObject
{
};
// IID_ICamera must be in this list for CreateCamera to accept the class registered with it in
// MemorySizeCompactionAndNames.
inline constexpr IID IIDList_TestCamera[] = {IID_ICamera, IID_IKavroEngineObject, IID_IUnknownEntry};
class CTestCamera : public TKavroEngineObject<ITestCamera, IIDList_TestCamera>
{
};

} // namespace

// The FakeGL members are static and outlive each test. The fixture resets every one of them, so no
// test sees another's log, counters or context.
class Factory : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        FakeGL::current = 0;
        FakeGL::extensions = nullptr;
        FakeGL::log.clear();
        FakeGL::nextBuffer = 100;
        FakeGL::loads = 0;
        // The fake table is installed last, after its state is reset, so nothing the factory does
        // can reach stale fake state.
        SetGLBackend(&FakeGL::table);
    }
    void TearDown() override
    {
        FakeGL::current = Context(1);   // let queued names go
        EngineTest::TearDown();
        // The backend is removed only after the base TearDown has run, so whatever that teardown
        // triggers still reaches the fake table with context 1 current.
        SetGLBackend(nullptr);
    }

    // Reads every setting from 0 to SETTING_COUNT - 1. The -99 start value would show up if
    // GetSetting returned S_OK without writing. SettingsAndTheirEffects expects exactly ten
    // values.
    std::vector<int> Settings()
    {
        std::vector<int> values;
        for (UINT i = 0; i < SETTING_COUNT; ++i) {
            int v = -99;
            EXPECT_EQ(m_pFactory->GetSetting(i, &v), S_OK);
            values.push_back(v);
        }
        return values;
    }

    // Makes context 1 current with the given extension string and requires Initialize to succeed.
    // Tests that need a ready factory start here.
    void Initialize(const char *extensions)
    {
        FakeGL::current = Context(1);
        FakeGL::extensions = extensions;
        ASSERT_EQ(m_pFactory->Initialize(), S_OK);
    }
};

// A null output gives E_POINTER, a null identifier gives E_POINTER, and IID_IUnknown gives
// E_UNEXPECTED without touching the output, which still holds the sentinel 1.
TEST(FactoryExport, CreationArgumentsAndLifetime)
{
    IKavroEngineFactory *factory = reinterpret_cast<IKavroEngineFactory *>(1);
    EXPECT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, nullptr), E_POINTER);
    EXPECT_EQ(CreateKavroEngineFactory(nullptr, &factory), E_POINTER);
    EXPECT_EQ(CreateKavroEngineFactory(&IID_IUnknown, &factory), E_UNEXPECTED);
    EXPECT_EQ(factory, reinterpret_cast<IKavroEngineFactory *>(1));
    ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &factory), S_OK);
    void *same = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &same), S_OK);
    EXPECT_EQ(same, factory);
    // Two releases balance the reference from creation and the one added by QueryInterface.
    factory->Release();
    factory->Release();
}

TEST_F(Factory, CreateOperationsCheckTheirIdentifiers)
{
    IRenderObject *object = reinterpret_cast<IRenderObject *>(1);
    // A wrong interface identifier gives E_NOINTERFACE and clears the output to nullptr. Null
    // pointer arguments give E_POINTER instead.
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_IScene, nullptr, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_pFactory->CreateRenderObject(nullptr, nullptr, &object), E_POINTER);
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_ITriangle, nullptr, nullptr), E_POINTER);

    // A variant identifier selects the type code of a class registered under several codes; an
    // identifier that names no variant is refused. The engine's own cone class comes back after.
    const ClassRegistration *engineCone = FindClassByTypeCode(TC_CYLINDRICSOLID_CONE);
    const bool hadCone = engineCone != nullptr;
    // The engine's own cone registration is copied by value before the test class replaces it, so
    // it can be registered again at the end.
    const ClassRegistration savedCone = hadCone ? *engineCone : ClassRegistration{};
    // Registers the test primitive under the cone type code, so the created object is a
    // CTestPrimitive that reports TC_CYLINDRICSOLID_CONE.
    ClassRegistration cone = {TC_CYLINDRICSOLID_CONE, CreateRoute::RenderObject, &IID_ICylindricSolid,
                              &CLSID_CylindricSolidCone, &ConstructClass<CTestPrimitive>, sizeof(CTestPrimitive),
                              true, true};
    RegisterEngineClass(cone);
    // With the cone registered, a null variant and IID_IBox are both refused with E_NOINTERFACE.
    // Only CLSID_CylindricSolidCone selects the class.
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_ICylindricSolid, nullptr, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_pFactory->CreateRenderObject(&IID_ICylindricSolid, &IID_IBox, &object), E_NOINTERFACE);
    ASSERT_EQ(m_pFactory->CreateRenderObject(&IID_ICylindricSolid, &CLSID_CylindricSolidCone, &object), S_OK);
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    EXPECT_EQ(code, TC_CYLINDRICSOLID_CONE);
    object->Release();
    // The test class is removed before the saved registration comes back, so the test class never
    // stays registered after this test.
    UnregisterEngineClass(TC_CYLINDRICSOLID_CONE);
    if (hadCone)
        RegisterEngineClass(savedCone);

    IPropertyLink *link = reinterpret_cast<IPropertyLink *>(1);
    // The first argument must be IID_IPropertyLink and the second a link class identifier.
    // IID_IBOOLProperty in the first place or IID_IModel in the second is refused, and the output
    // is cleared.
    EXPECT_EQ(m_pFactory->CreatePropertyLink(&IID_IBOOLProperty, &CLSID_BOOLPropertyLink, &link), E_NOINTERFACE);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(m_pFactory->CreatePropertyLink(&IID_IPropertyLink, &IID_IModel, &link), E_NOINTERFACE);
    ASSERT_EQ(m_pFactory->CreatePropertyLink(&IID_IPropertyLink, &CLSID_BOOLPropertyLink, &link), S_OK);
    link->GetTypeCode(&code);
    EXPECT_EQ(code, TC_BOOL);
    // The created link joins the PropertyLinks list. A count of 1 shows the list was empty before.
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::PropertyLinks).GetCount(), 1u);
    link->Release();

    // Classes that are not in the table yet are not served.
    ICamera *camera = reinterpret_cast<ICamera *>(1);
    EXPECT_EQ(m_pFactory->CreateCamera(&IID_IScene, &camera), E_NOINTERFACE);
    EXPECT_EQ(camera, nullptr);

    IVertexBuffer *buffer = reinterpret_cast<IVertexBuffer *>(1);
    // A count of 4 is refused with E_INVALIDARG and leaves the output at the sentinel. A wrong
    // interface with 0 gives E_NOINTERFACE and a null output. ReportUnreleasedObjects creates a
    // buffer with 1.
    EXPECT_EQ(m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, 4, &buffer), E_INVALIDARG);
    EXPECT_EQ(buffer, reinterpret_cast<IVertexBuffer *>(1));
    EXPECT_EQ(m_pFactory->CreateVertexBuffer(&IID_IUnknown, 0, &buffer), E_NOINTERFACE);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(Factory, TexturesFromRawPixelsAndTheWhiteDefault)
{
    IKavroEngineTexture *texture = reinterpret_cast<IKavroEngineTexture *>(1);
    // 64x48, 1x2 and 65536x2 are refused and 2x32768 is accepted, all with no pixels and the raw
    // source. The loop releases texture whenever it is non-null, and it starts at the sentinel 1,
    // so each refusal must null the output.
    const struct { UINT w, h; HRESULT hr; } sizes[] = {
        {64, 48, E_INVALIDARG}, {1, 2, E_INVALIDARG}, {65536, 2, E_INVALIDARG}, {2, 32768, S_OK},
    };
    for (const auto &s : sizes) {
        EXPECT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGB24, s.w, s.h, nullptr,
                                            TEXTURESOURCE_RAW, &texture), s.hr) << s.w << "x" << s.h;
        if (texture)
            reinterpret_cast<IUnknown *>(texture)->Release();
    }

    // Casts through ITestTexture to CTestTexture to read the decoded pixels directly, not through
    // the texture interface.
    auto pixelsOf = [](IKavroEngineTexture *t) {
        return static_cast<CTestTexture *>(reinterpret_cast<ITestTexture *>(t))->m_Pixels;
    };
    auto nameOf = [](IKavroEngineTexture *t) {
        char name[64];
        reinterpret_cast<IKavroEngineObject *>(t)->GetName(name, sizeof(name), FALSE);
        return std::string(name);
    };
    auto codeOf = [](IKavroEngineTexture *t) {
        TYPECODE code = 0;
        reinterpret_cast<IKavroEngineObject *>(t)->GetTypeCode(&code);
        return code;
    };

    // A 0x0 size with source 0 yields the default texture: RGBA32 even though RGB24 was asked, 4 x
    // 4 pixels of 4 bytes each, giving 64 bytes, all 0xFF (byte 17 is sampled).
    ASSERT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGB24, 0, 0, nullptr, 0, &texture), S_OK);
    EXPECT_EQ(codeOf(texture), TC_TEXTURE_RGBA32);
    EXPECT_EQ(nameOf(texture), "32bit RGBA texture");
    EXPECT_EQ(pixelsOf(texture).width, 4u);
    EXPECT_EQ(pixelsOf(texture).pixels.GetCount(), 64u);
    EXPECT_EQ(pixelsOf(texture).pixels[17], 0xFF);
    reinterpret_cast<IUnknown *>(texture)->Release();

    // Raw RGB24 data of 2 x 2 pixels at 3 bytes each gives 12 bytes, copied unchanged into the
    // texture.
    const uint8_t raw[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGB24, 2, 2, const_cast<uint8_t *>(raw),
                                        TEXTURESOURCE_RAW, &texture), S_OK);
    EXPECT_EQ(nameOf(texture), "24bit RGB texture");
    ASSERT_EQ(pixelsOf(texture).pixels.GetCount(), 12u);
    EXPECT_EQ(memcmp(pixelsOf(texture).pixels.GetData(), raw, 12), 0);
    reinterpret_cast<IUnknown *>(texture)->Release();

    // Source 7 is not a known source kind. The call fails with E_FAIL, nulls the output and writes
    // no message.
    EXPECT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGB24, 2, 2, nullptr, 7, &texture), E_FAIL);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(m_Messages.Text(), "");

    // By type code: the 4 x 4 white texture, of the 32-bit kind for both codes.
    IKavroEngineObject *object = nullptr;
    // Creation by type code goes through the same default path, so TC_TEXTURE_RGB24 again gives
    // the 32-bit texture.
    ASSERT_EQ(CreateKavroEngineObject(m_pFactory, TC_TEXTURE_RGB24, &object), S_OK);
    TYPECODE code = 0;
    object->GetTypeCode(&code);
    EXPECT_EQ(code, TC_TEXTURE_RGBA32);
    object->Release();
}

TEST_F(Factory, CreationByTypeCode)
{
    IKavroEngineObject *object = reinterpret_cast<IKavroEngineObject *>(1);
    // TC_VERTEXSHADER and a code the factory refuses both give E_INVALIDARG and leave the output
    // untouched. A null factory or null output gives E_POINTER.
    EXPECT_EQ(CreateKavroEngineObject(m_pFactory, TC_VERTEXSHADER, &object), E_INVALIDARG);
    EXPECT_EQ(CreateKavroEngineObject(m_pFactory, 0x12345678, &object), E_INVALIDARG);
    EXPECT_EQ(object, reinterpret_cast<IKavroEngineObject *>(1));
    EXPECT_EQ(CreateKavroEngineObject(nullptr, TC_TRIANGLE, &object), E_POINTER);
    EXPECT_EQ(CreateKavroEngineObject(m_pFactory, TC_TRIANGLE, nullptr), E_POINTER);

    // codes[i] is paired with lists[i]. Each object is counted in its list while alive, leaves it
    // on Release, and reports the factory it was created by.
    const TYPECODE codes[] = {TC_TRIANGLE, TC_MODEL, TC_BOOL, TC_VERTEX3DCT, TC_COLORREF};
    const ObjectList lists[] = {ObjectList::RenderObjects, ObjectList::RenderObjects, ObjectList::PropertyLinks,
                                ObjectList::PropertyLinks, ObjectList::PropertyLinks};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(CreateKavroEngineObject(m_pFactory, codes[i], &object), S_OK);
        TYPECODE code = 0;
        object->GetTypeCode(&code);
        EXPECT_EQ(code, codes[i]);
        EXPECT_EQ(m_pOwnFactory->List(lists[i]).GetCount(), 1u);
        IKavroEngineFactory *owner = nullptr;
        object->GetFactory(&owner);
        EXPECT_EQ(owner, m_pFactory);
        object->Release();
        EXPECT_EQ(m_pOwnFactory->List(lists[i]).GetCount(), 0u);
    }
}

TEST_F(Factory, SettingsAndTheirEffects)
{
    // The default values of the ten settings, read through GetSetting.
    EXPECT_EQ(Settings(), (std::vector<int>{1, 0, 0, 0, 0, 1, 1, 1, 1, 0}));
    int out = 0;
    EXPECT_EQ(m_pFactory->GetSetting(10, &out), E_INVALIDARG);
    EXPECT_EQ(m_pFactory->GetSetting(static_cast<UINT>(-1), &out), E_INVALIDARG);
    EXPECT_EQ(m_pFactory->GetSetting(0, nullptr), E_POINTER);
    // SetSetting ignores an index out of range and still returns S_OK, while GetSetting refuses
    // the same indices with E_INVALIDARG.
    EXPECT_EQ(m_pFactory->SetSetting(10, 5), S_OK);
    EXPECT_EQ(m_pFactory->SetSetting(static_cast<UINT>(-3), 5), S_OK);

    // Setting 2 only holds while setting 1 divides.
    m_pFactory->SetSetting(SETTING_REDUCECORNERS, 1);
    EXPECT_EQ(m_pOwnFactory->StoredSetting(2), 0);
    // Setting 1 is stored as a power of two: the value 2 lands as 4 in slot 1. Once slot 1 is
    // non-zero, the same SETTING_REDUCECORNERS call that stored 0 before now keeps 1.
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 2);
    EXPECT_EQ(m_pOwnFactory->StoredSetting(1), 4);
    m_pFactory->SetSetting(SETTING_REDUCECORNERS, 1);
    EXPECT_EQ(m_pOwnFactory->StoredSetting(2), 1);

    // Powers of two refuse exponents they cannot hold.
    const int refused[] = {-1, 31, 32, 100};
    for (int v : refused) {
        EXPECT_EQ(m_pFactory->SetSetting(SETTING_TEXTUREQUALITY, v), E_INVALIDARG) << v;
        m_pFactory->GetSetting(SETTING_TEXTUREQUALITY, &out);
        EXPECT_EQ(out, 0);
    }
    EXPECT_EQ(m_pFactory->SetSetting(SETTING_DISTANCERENDERMODEL, 30), S_OK);
    m_pFactory->GetSetting(SETTING_DISTANCERENDERMODEL, &out);
    EXPECT_EQ(out, 30);

    // A change of setting 1 marks every render object changed; setting 3 releases the textures'
    // OpenGL textures, once per change.
    CTestPrimitive *p = NewPrimitive();
    // UpdateDrawData clears the changed flag. The next SetSetting repeats the 2 already set
    // earlier in this test, so nothing is marked. The change to 1 at 286 then marks the primitive.
    p->UpdateDrawData();
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 2);
    EXPECT_FALSE(p->IsChanged());
    m_pFactory->SetSetting(SETTING_POLYGONCOUNT, 1);
    EXPECT_TRUE(p->IsChanged());
    IKavroEngineTexture *texture = nullptr;
    m_pFactory->CreateTexture(&IID_IKavroEngineTexture, 0, 0, 0, nullptr, 0, &texture);
    // Texture quality is still 0 here. Setting 1 is a change and releases once, while setting 1
    // again is no change and releases nothing.
    CTestTexture::s_Releases = 0;
    m_pFactory->SetSetting(SETTING_TEXTUREQUALITY, 1);
    EXPECT_EQ(CTestTexture::s_Releases, 1);
    m_pFactory->SetSetting(SETTING_TEXTUREQUALITY, 1);
    EXPECT_EQ(CTestTexture::s_Releases, 1);
    reinterpret_cast<IUnknown *>(texture)->Release();
    p->Release();
}

TEST_F(Factory, InitializeAndCapability)
{
    int out = 0;
    // Capabilities answer E_PENDING until an Initialize has succeeded. The first Initialize fails
    // because no context is current.
    EXPECT_EQ(m_pFactory->GetCapability(0, &out), E_PENDING);
    EXPECT_EQ(m_pFactory->GetCapability(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pFactory->Initialize(), E_FAIL);   // no context, no extensions
    // The counter is reset so that the check at 310 counts only loads made for context 1.
    FakeGL::loads = 0;
    FakeGL::current = Context(1);
    FakeGL::extensions = "GL_ARB_vertex_buffer_object GL_ARB_occlusion_query";
    // The string that succeeds at 318 differs only by GL_EXT_multi_draw_arrays, so that is the
    // extension this one lacks. GL_ARB_occlusion_query is not needed, as the tests calling
    // Initialize show.
    EXPECT_EQ(m_pFactory->Initialize(), E_FAIL);   // the required extension is missing
    EXPECT_EQ(m_pFactory->GetCapability(0, &out), E_PENDING);
    EXPECT_EQ(FakeGL::loads, 1);
    // The drawing asks at every frame: the context that lacked the extension is not examined
    // again, another one is.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(m_pFactory->Initialize(), E_FAIL);
    EXPECT_EQ(FakeGL::loads, 1) << "the entry points are loaded once for the refusing context";

    // A different context is examined afresh, so its entry points are loaded, which makes the
    // second load.
    FakeGL::current = Context(2);
    FakeGL::extensions = "GL_EXT_multi_draw_arrays GL_ARB_vertex_buffer_object GL_ARB_occlusion_query";
    ASSERT_EQ(m_pFactory->Initialize(), S_OK);
    EXPECT_EQ(FakeGL::loads, 2);
    EXPECT_EQ(m_pFactory->GetCapability(0, &out), S_OK);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(m_pFactory->GetCapability(1, &out), E_INVALIDARG);
    // A second Initialize on an already initialized context returns E_ABORT and does no new work.
    EXPECT_EQ(m_pFactory->Initialize(), E_ABORT);
    EXPECT_EQ(m_pOwnFactory->VertexProfile(), 7);
    // The occlusion box: 72 vertices moved into a static buffer.
    EXPECT_EQ(FakeGL::log, "upload:864 ");
    EXPECT_EQ(m_pOwnFactory->OcclusionBox().Buffer().name, 100u);
    EXPECT_EQ(m_pOwnFactory->OcclusionBox().Vertices().GetCount(), 0u);

    std_vector<VERTEX3F, 1> box;
    BuildOcclusionBox(box);
    ASSERT_EQ(box.GetCount(), 72u);
    // The samples fix the first two vertices and the last one, (1, -1, 1), of the box
    // BuildOcclusionBox fills.
    EXPECT_EQ(box[0].x, -1.0f);                                 // corner 0
    EXPECT_EQ(box[1].x, 1.0f);                                  // corner 1
    EXPECT_EQ(box[71].x, 1.0f);                                 // corner 5 of (1, 6, 5)
    EXPECT_EQ(box[71].z, 1.0f);
    EXPECT_EQ(box[71].y, -1.0f);
}

TEST_F(Factory, DeletionListsArePerContext)
{
    // GL_EXT_multi_draw_arrays and GL_ARB_vertex_buffer_object are enough for Initialize to
    // succeed.
    Initialize("GL_EXT_multi_draw_arrays GL_ARB_vertex_buffer_object");
    FakeGL::log.clear();
    FakeGL::current = 0;
    // With nothing queued, the call succeeds even without a current context. Once entries exist,
    // no context gives E_FAIL and all queues stay as they were.
    EXPECT_EQ(m_pFactory->ReleaseContextResources(7), S_OK);   // nothing queued
    m_pOwnFactory->TextureDeletions().Append({Context(1), 11});
    m_pOwnFactory->TextureDeletions().Append({Context(2), 12});
    m_pOwnFactory->TextureDeletions().Append({Context(1), 13});
    m_pOwnFactory->QueryDeletions().Append({Context(2), 21});
    m_pOwnFactory->BufferDeletions().Append({Context(1), 31});
    EXPECT_EQ(m_pFactory->ReleaseContextResources(7), E_FAIL);
    EXPECT_EQ(m_pOwnFactory->TextureDeletions().GetCount(), 3u);

    FakeGL::current = Context(1);
    // Only entries of the current context are deleted, and the latest queued first: 13, then 11.
    // One unbind comes before the deletions. Texture 12 belongs to context 2, and buffer 31 stays
    // because no buffer flag was passed.
    EXPECT_EQ(m_pFactory->ReleaseContextResources(RELEASE_TEXTURES | RELEASE_QUERIES), S_OK);
    EXPECT_EQ(FakeGL::log, "unbind-texture texture:13 texture:11 ");
    EXPECT_EQ(m_pOwnFactory->TextureDeletions().GetCount(), 1u);
    EXPECT_EQ(m_pOwnFactory->BufferDeletions().GetCount(), 1u);
    FakeGL::log.clear();
    FakeGL::current = Context(2);
    // Flags 7 release textures, buffers and queries for context 2. The unbind-buffer still appears
    // although context 2 has no queued buffer.
    EXPECT_EQ(m_pFactory->ReleaseContextResources(7), S_OK);
    EXPECT_EQ(FakeGL::log, "unbind-texture texture:12 unbind-buffer query:21 ");
    EXPECT_EQ(m_pOwnFactory->BufferDeletions().GetCount(), 1u);   // belongs to context 1
}

TEST_F(Factory, BufferObjectsFollowTheOwnersLinks)
{
    Initialize("GL_EXT_multi_draw_arrays GL_ARB_vertex_buffer_object");
    FakeGL::log.clear();
    CTestPrimitive *p = NewPrimitive();
    {
        TGLBufferObject<VERTEX3FC> draw;
        draw.SetOwner(static_cast<ITestPrimitive *>(p));
        draw.Vertices().SetSize(3);
        // A linked property keeps the draw data in client memory: Upload creates no buffer and the
        // three vertices stay.
        p->m_Size.SetLink(0);   // linked: the draw data stay in client memory
        draw.Upload();
        EXPECT_EQ(draw.Buffer().name, 0u);
        EXPECT_EQ(draw.Vertices().GetCount(), 3u);
        p->m_Size.SetLink(-1);
        // Unlinked, Upload moves the vertices into buffer 100. 48 bytes for three VERTEX3FC
        // vertices gives 16 bytes each, and the client copy is emptied.
        draw.Upload();
        EXPECT_EQ(draw.Buffer().name, 100u);
        EXPECT_EQ(draw.Vertices().GetCount(), 0u);
        EXPECT_EQ(FakeGL::log, "upload:48 ");
    }
    // Destroyed in its context: the name is queued and deleted at once.
    EXPECT_EQ(FakeGL::log, "upload:48 unbind-buffer buffer:100 ");
    EXPECT_EQ(m_pOwnFactory->BufferDeletions().GetCount(), 0u);

    // Setting 7 off: no buffer.
    m_pFactory->SetSetting(SETTING_VERTEXBUFFEROBJECTS, 0);
    TGLBufferObject<VERTEX3F> other;
    other.SetOwner(static_cast<ITestPrimitive *>(p));
    other.Vertices().SetSize(1);
    other.Upload();
    EXPECT_EQ(other.Buffer().name, 0u);
    p->Release();
}

TEST_F(Factory, MemorySizeCompactionAndNames)
{
    CTestModel *model = NewModel("Root");
    CTestPrimitive *p = NewPrimitive("Tri");
    model->AddToList(ModelList::Children, p);
    DWORD size = 0;
    EXPECT_EQ(m_pFactory->GetObjectMemorySize(nullptr, &size), E_POINTER);
    ASSERT_EQ(m_pFactory->GetObjectMemorySize(p, &size), S_OK);
    // Before compaction the containers may hold spare capacity, so this size is expected to be
    // larger than the compact one.
    const DWORD grown = size;

    // After compaction every capacity equals its count: the instance, the name with its
    // terminator and the 14 registered properties; the model adds its child.
    EXPECT_EQ(m_pFactory->CompactMemory(), S_OK);
    m_pFactory->GetObjectMemorySize(p, &size);
    // "Tri" and its terminator are 4 wchar_t. With the instance and 14 property pointers this is
    // the exact compact size.
    const DWORD compact = sizeof(CTestPrimitive) + 4 * sizeof(wchar_t) + 14 * sizeof(IProperty *);
    EXPECT_EQ(size, compact);
    EXPECT_GT(grown, compact);
    DWORD modelSize = 0;
    m_pFactory->GetObjectMemorySize(static_cast<ITestModel *>(model), &modelSize);
    // The model counts its own instance, 5 wchar_t for "Root" with its terminator and one pointer
    // for its child, then adds the child's whole compact size.
    EXPECT_EQ(modelSize, sizeof(CTestModel) + 5 * sizeof(wchar_t) + 1 * sizeof(IProperty *) + compact);

    // An unlisted type code counts nothing.
    ClassRegistration camera = {TC_CAMERA, CreateRoute::Camera, &IID_ICamera, nullptr,
                                &ConstructClass<CTestCamera>, sizeof(CTestCamera), true, false};
    RegisterEngineClass(camera);
    ICamera *cam = nullptr;
    ASSERT_EQ(m_pFactory->CreateCamera(&IID_ICamera, &cam), S_OK);
    m_pFactory->GetObjectMemorySize(reinterpret_cast<IKavroEngineObject *>(cam), &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::Cameras).GetCount(), 1u);
    reinterpret_cast<IUnknown *>(cam)->Release();
    UnregisterEngineClass(TC_CAMERA);

    // FreeObjectNames empties the names, so the length becomes 0 and the written name section
    // holds a count of 0. The count sits at byte 16, after the first section's 8-byte identifier
    // and 8-byte size.
    EXPECT_EQ(m_pFactory->FreeObjectNames(), S_OK);
    UINT length = 9;
    p->GetNameLength(&length);
    EXPECT_EQ(length, 0u);
    IStdStream *stream = CreateMemoryStream();
    p->WriteToStream(stream, nullptr);
    std::vector<uint8_t> bytes = BytesOf(stream);
    int64_t count = -1;
    memcpy(&count, &bytes[16], 8);
    EXPECT_EQ(count, 0);
    stream->Release();
    model->Release();
}

TEST_F(Factory, ReportUnreleasedObjects)
{
    // A null collection is refused before anything is reported.
    EXPECT_EQ(m_pFactory->ReportUnreleasedObjects(nullptr), E_POINTER);
    CTestModel *model = NewModel("Root");
    CTestPrimitive *named = NewPrimitive("Tri");
    CTestPrimitive *unnamed = NewPrimitive("");
    model->AddToList(ModelList::Children, named);
    model->AddToList(ModelList::Children, unnamed);
    IVertexBuffer *buffer = nullptr;
    // A vertex buffer holding two vertices, reported before the objects with its length of 2.
    m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, 1, &buffer);
    VERTEX3D v(1, 2, 3);
    buffer->AddVertex(&v, 0);
    buffer->AddVertex(&v, 0);

    IStrings *report = nullptr;
    CreateStringCollection(&IID_IStrings, &CLSID_StringsW, reinterpret_cast<void **>(&report));
    EXPECT_EQ(m_pFactory->ReportUnreleasedObjects(report), S_OK);
    UINT count = 0;
    report->GetCount(&count);
    ASSERT_EQ(count, 4u);
    // Get with TRUE fills a wide buffer; 4096 characters holds any of the expected lines.
    auto line = [&](UINT i) {
        wchar_t text[4096];
        report->Get(i, text, 4096, TRUE);
        return std::wstring(text);
    };
    wchar_t expected[512];
    // The buffer address is printed as %X of its low 32 bits. The objects use %p of their
    // IKavroEngineObject pointer.
    swprintf(expected, 512, L"The vertex buffer 0x%X with length 2 was not released. m_iRefCnt == 1.",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)));
    EXPECT_EQ(line(0), expected);
    swprintf(expected, 512, L"The object \"Root\" at address %p was not released. m_iRefCnt == 1.",
             static_cast<void *>(static_cast<IKavroEngineObject *>(model)));
    EXPECT_EQ(line(1), expected);
    // A child's name is followed by "/" and its parent's name, so "Tri" under "Root" reads
    // "Tri/Root". The unnamed child gives "/Root", of which only the first 17 characters are
    // compared.
    swprintf(expected, 512, L"The object \"Tri/Root\" at address %p was not released. m_iRefCnt == 1.",
             static_cast<void *>(static_cast<IKavroEngineObject *>(named)));
    EXPECT_EQ(line(2), expected);
    EXPECT_EQ(line(3).substr(0, 17), L"The object \"/Root");
    report->Release();
    buffer->Release();
    model->Release();
}

TEST_F(Factory, TextureValidDimension)
{
    // Values are rounded up to the next power of two, with 0 becoming 1: for example 3 gives 4 and
    // 65 gives 128. 65536 is the largest value accepted.
    const struct { uint32_t in, out; } cases[] = {{0, 1}, {1, 1}, {3, 4}, {64, 64}, {65, 128}, {65536, 65536}};
    for (const auto &c : cases)
        EXPECT_EQ(GetTextureValidDimension(c.in), c.out) << c.in;
    // Above 65536 the result is 0 and one message is written.
    EXPECT_EQ(GetTextureValidDimension(65537), 0u);
    EXPECT_EQ(m_Messages.Text(), "GetTextureValidDimension() : dwValue out of range\n");
}

namespace {

// A 2 x 2 BMP of 32-bit pixels (bottom-up rows), loaded as an OLE picture.
IPicture *LoadBitmapPicture(const uint32_t pixels[4])
{
    // Space for a 14-byte file header, a 40-byte info header and 4 pixels of 4 bytes each: 70
    // bytes.
    std::vector<uint8_t> file(14 + 40 + 16);
    BITMAPFILEHEADER header = {};
    // 0x4D42 is the BMP file signature. A positive biHeight makes the rows bottom-up.
    header.bfType = 0x4D42;
    header.bfSize = static_cast<DWORD>(file.size());
    header.bfOffBits = 14 + 40;
    BITMAPINFOHEADER info = {};
    info.biSize = 40;
    info.biWidth = 2;
    info.biHeight = 2;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    memcpy(file.data(), &header, 14);
    memcpy(file.data() + 14, &info, 40);
    memcpy(file.data() + 54, pixels, 16);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, file.size());
    memcpy(GlobalLock(memory), file.data(), file.size());
    GlobalUnlock(memory);
    IStream *stream = nullptr;
    // TRUE hands the global memory to the stream, which frees it when the stream is released.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream)))
        return nullptr;
    IPicture *picture = nullptr;
    // The picture keeps its own reference to what it loaded, so the stream can be released right
    // after.
    HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(file.size()), FALSE, IID_IPicture,
                                reinterpret_cast<void **>(&picture));
    stream->Release();
    return SUCCEEDED(hr) ? picture : nullptr;
}

} // namespace

TEST_F(Factory, TexturesFromPictures)
{
    // Memory rows: bottom row first. 0xAARRGGBB words.
    const uint32_t opaque[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00102030};
    // The second memory row is the top image row: 0x000000FF becomes bytes 00 00 FF and 0x00102030
    // becomes 10 20 30. The first memory row, FF 00 00 and 00 FF 00, follows.
    IPicture *picture = LoadBitmapPicture(opaque);
    ASSERT_NE(picture, nullptr);
    IKavroEngineTexture *texture = nullptr;
    ASSERT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGBA32, 2, 2, picture,
                                        TEXTURESOURCE_PICTURE, &texture), S_OK);
    const TexturePixels &pixels = static_cast<CTestTexture *>(reinterpret_cast<ITestTexture *>(texture))->m_Pixels;
    ASSERT_EQ(pixels.pixels.GetCount(), 16u);
    // Top row first, bytes R, G, B, A; no alpha in the picture: every alpha 0xFF.
    const uint8_t expected[16] = {0x00, 0x00, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0xFF,
                                  0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    EXPECT_EQ(memcmp(pixels.pixels.GetData(), expected, 16), 0);
    reinterpret_cast<IUnknown *>(texture)->Release();

    ASSERT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGB24, 2, 2, picture,
                                        TEXTURESOURCE_PICTURE, &texture), S_OK);
    const TexturePixels &rgb = static_cast<CTestTexture *>(reinterpret_cast<ITestTexture *>(texture))->m_Pixels;
    // RGB24 packs 3 bytes per pixel. Byte 3 is red of the second top pixel (0x10), and byte 6 is
    // red of the bottom-left pixel (0xFF).
    ASSERT_EQ(rgb.pixels.GetCount(), 12u);
    EXPECT_EQ(rgb.pixels[3], 0x10);
    EXPECT_EQ(rgb.pixels[6], 0xFF);
    reinterpret_cast<IUnknown *>(texture)->Release();
    picture->Release();

    // Pixels that carry alpha keep it.
    const uint32_t translucent[4] = {0x80FF0000, 0x4000FF00, 0xFF0000FF, 0x00102030};
    picture = LoadBitmapPicture(translucent);
    ASSERT_NE(picture, nullptr);
    // Here the zero alpha of 0x00102030 stays 0 at byte 7. In the opaque picture every pixel had
    // alpha 0 and all were read as 0xFF, so whether alpha is kept depends on the whole picture.
    ASSERT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGBA32, 2, 2, picture,
                                        TEXTURESOURCE_PICTURE, &texture), S_OK);
    const TexturePixels &alpha = static_cast<CTestTexture *>(reinterpret_cast<ITestTexture *>(texture))->m_Pixels;
    EXPECT_EQ(alpha.pixels[3], 0xFF);
    EXPECT_EQ(alpha.pixels[7], 0x00);
    EXPECT_EQ(alpha.pixels[11], 0x80);
    EXPECT_EQ(alpha.pixels[15], 0x40);
    reinterpret_cast<IUnknown *>(texture)->Release();
    picture->Release();

    // The picture source with no picture fails with E_FAIL.
    EXPECT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGBA32, 2, 2, nullptr,
                                        TEXTURESOURCE_PICTURE, &texture), E_FAIL);
}
