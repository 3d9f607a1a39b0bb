// Merging equal textures and shaders of a model tree, and the export of a model with the outside
// resources it refers to.

#include "OperationsTest.h"

#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSound.h>

#include <Fluvia32.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds model trees through the public interfaces only: textures, shaders, sound buffers and
// triangles with their references. Its helpers turn a model into the bytes of a save or an export
// so that results can be compared.
class ResourceTreeTest : public OperationsTest
{
protected:
    IModel *Root(const char *name)
    {
        IModel *model = Create<IModel>(TC_MODEL);
        model->SetName(name, FALSE);
        return model;
    }
    IModel *ChildModel(IModel *parent, const char *name)
    {
        IModel *model = AddChild<IModel>(parent, TC_MODEL);
        model->SetName(name, FALSE);
        return model;
    }
    // A 2 x 2 RGB texture whose 12 bytes are all shade.
    void Texture(IModel *model, uint8_t shade)
    {
        // 2 by 2 pixels of 3 bytes each give the 12 bytes.
        const Bytes pixels(12, shade);
        IKavroEngineTexture *texture = nullptr;
        ASSERT_EQ(model->AddTexture(TC_TEXTURE_RGB24, 2, 2, const_cast<uint8_t *>(pixels.data()),
                                    TEXTURESOURCE_RAW, &texture),
                  S_OK);
        // Only the local reference is dropped; the model keeps the texture.
        texture->Release();
    }
    void Shader(IModel *model, TYPECODE code, const char *program)
    {
        IKavroEngineShader *shader = nullptr;
        ASSERT_EQ(AddShader(model, code, &shader), S_OK);
        // The shader test below shows that program texts differing only in whitespace count as
        // equal.
        shader->SetProgramCode(SHADERCODE_PROGRAM, program, FALSE);
        shader->Release();
    }
    // A wave of 16 sample bytes all equal to sample.
    void SoundBuffer(IModel *model, uint8_t sample)
    {
        // A 44-byte RIFF header followed by 16 sample bytes.
        Bytes wave(44 + 16, sample);
        auto put32 = [&](size_t at, uint32_t v) { memcpy(&wave[at], &v, 4); };
        auto put16 = [&](size_t at, uint16_t v) { memcpy(&wave[at], &v, 2); };
        memcpy(&wave[0], "RIFF", 4);
        // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus 16 data
        // bytes.
        put32(4, 36 + 16);
        memcpy(&wave[8], "WAVEfmt ", 8);
        // A 16-byte fmt chunk: PCM (format 1), one channel, 8000 samples and 8000 bytes per
        // second, and 1-byte frames of 8 bits.
        put32(16, 16);
        put16(20, 1);
        put16(22, 1);
        put32(24, 8000);
        put32(28, 8000);
        put16(32, 1);
        put16(34, 8);
        memcpy(&wave[36], "data", 4);
        // The data chunk length matches the 16 sample bytes.
        put32(40, 16);
        IKavroEngineSoundBuffer *buffer = nullptr;
        ASSERT_EQ(AddSoundBuffer(model, &buffer), S_OK);
        EXPECT_EQ(buffer->SetData(wave.data(), static_cast<UINT>(wave.size())), S_OK);
        buffer->Release();
    }
    // A buffer without samples of its own that plays the one source names.
    void PlayingBuffer(IModel *model, int source)
    {
        IKavroEngineSoundBuffer *buffer = nullptr;
        ASSERT_EQ(AddSoundBuffer(model, &buffer), S_OK);
        IINTProperty *p = nullptr;
        ASSERT_EQ(buffer->GetSource(&p), S_OK);
        // The source names another buffer in the same way as texture references: an index, with
        // the upper bits counting models up.
        p->SetValue(source);
        buffer->Release();
    }
    // The texture defaults to -1, a reference to no texture.
    ITriangle *Triangle(IModel *model, const char *name, int texture = -1)
    {
        ITriangle *triangle = AddChild<ITriangle>(model, TC_TRIANGLE);
        triangle->SetName(name, FALSE);
        IINTProperty *p = nullptr;
        EXPECT_EQ(triangle->GetTexture(&p), S_OK);
        p->SetValue(texture);
        return triangle;
    }
    static IINTProperty *TextureOf(ITriangle *triangle)
    {
        IINTProperty *p = nullptr;
        triangle->GetTexture(&p);
        return p;
    }
    static IINTProperty *VertexShaderOf(IRenderObject *object)
    {
        IINTProperty *p = nullptr;
        EXPECT_EQ(GetVertexShader(object, &p), S_OK);
        return p;
    }
    static IINTProperty *FragmentShaderOf(IRenderObject *object, DWORD face = 0)
    {
        IINTProperty *p = nullptr;
        EXPECT_EQ(GetFragmentShader(object, face, 0, &p), S_OK);
        return p;
    }
    // Accepts any count function with the signature of GetShaderCount; n stays -1 if the function
    // does not write it.
    static int Count(IModel *model, HRESULT(WINAPI *count)(IModel *, int *))
    {
        int n = -1;
        count(model, &n);
        return n;
    }
    static int TextureCount(IModel *model)
    {
        int n = -1;
        model->GetTextureCount(&n);
        return n;
    }
    // Identifies a texture by its first pixel byte, which Texture set to the shade; the result is
    // 0 when there is no texture at the index.
    static uint8_t Shade(IModel *model, UINT index)
    {
        IKavroEngineTexture *texture = nullptr;
        uint8_t first = 0;
        if (SUCCEEDED(model->GetTexture(index, &texture)) && texture) {
            texture->GetPixels(&first, 1);
            texture->Release();
        }
        return first;
    }
    // An INT link of the model with the default value; the property follows it.
    IPropertyLink *Link(IModel *model, IINTProperty *property, int value)
    {
        IPropertyLink *link = nullptr;
        // A new link goes to the end of the model's list, so count - 1 is its index.
        EXPECT_EQ(model->AddPropertyLink(TC_INT, &link), S_OK);
        link->SetDefaultValue(&value);
        int count = 0;
        model->GetPropertyLinkCount(&count);
        EXPECT_EQ(set_link(property, count - 1), S_OK);
        // The model keeps the link, so the pointer returned stays usable after this release.
        link->Release();
        return link;
    }
    static int DefaultOf(IPropertyLink *link)
    {
        // The value stays 0x7FFFFFFF if the read fails, so a failure cannot pass for a real index.
        int value = 0x7FFFFFFF;
        link->GetDefaultValue(&value);
        return value;
    }
    static Bytes Saved(IModel *model)
    {
        IStdStream *stream = MemoryStream();
        EXPECT_EQ(model->SaveModel(stream, nullptr), S_OK);
        return Contents(stream);
    }
    static Bytes Exported(IModel *model)
    {
        IStdStream *stream = MemoryStream();
        EXPECT_EQ(ExportModel(model, stream), S_OK);
        return Contents(stream);
    }
    static IStdStream *MemoryStream()
    {
        IStdStream *stream = nullptr;
        EXPECT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0,
                                reinterpret_cast<void **>(&stream)),
                  S_OK);
        return stream;
    }
    // The stream's bytes; releases it.
    static Bytes Contents(IStdStream *stream)
    {
        LONG size = 0, done = 0;
        stream->GetSize(&size);
        // The buffer is sized from the stream and filled from the start; an empty stream skips the
        // read.
        Bytes bytes(static_cast<size_t>(size));
        stream->SetPosition(0);
        if (size)
            stream->Read(bytes.data(), size, &done);
        stream->Release();
        return bytes;
    }
};

// By shade the textures are 10, 20, 10, 30; index 2 merges into 0 and 30 slides from 3 to 2. So
// the references 2, 3, 0 become 0, 2, 0, the box faces 2 and 1 become 0 and 1, and the child's
// references one model up change the same way: (1 << 16) | 2 to (1 << 16) | 0 and (1 << 16) | 3 to
// (1 << 16) | 2.
TEST_F(ResourceTreeTest, EqualTexturesMergeIntoTheFirstAndEveryReferenceFollows)
{
    IModel *root = Root("root");
    Texture(root, 10); // 0: the keeper
    Texture(root, 20); // 1
    Texture(root, 10); // 2: merged into 0
    Texture(root, 30); // 3: becomes 2
    IINTProperty *a = TextureOf(Triangle(root, "a", 2));
    IINTProperty *b = TextureOf(Triangle(root, "b", 3));
    IINTProperty *c = TextureOf(Triangle(root, "c", 0));
    IBox *box = AddChild<IBox>(root, TC_BOX);
    IINTProperty *face0 = nullptr, *face5 = nullptr;
    ASSERT_EQ(box->GetTexture(0, &face0), S_OK);
    ASSERT_EQ(box->GetTexture(5, &face5), S_OK);
    face0->SetValue(2);
    face5->SetValue(1);
    IINTProperty *linked = TextureOf(Triangle(root, "linked", 2));
    IPropertyLink *link = Link(root, linked, 2);
    IModel *child = ChildModel(root, "child");
    IINTProperty *d = TextureOf(Triangle(child, "d", (1 << 16) | 2));
    IINTProperty *e = TextureOf(Triangle(child, "e", (1 << 16) | 3));

    int merged = -1;
    EXPECT_EQ(OptimizeTextures(root, nullptr, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 1);
    ASSERT_EQ(TextureCount(root), 3);
    EXPECT_EQ(Shade(root, 0), 10);
    EXPECT_EQ(Shade(root, 1), 20);
    EXPECT_EQ(Shade(root, 2), 30);
    struct Expect
    {
        IINTProperty *property;
        int value;
    };
    // One entry per reference above, with the value it must hold after the merge; the index
    // printed on failure names the entry.
    const Expect expected[] = {{a, 0}, {b, 2}, {c, 0}, {face0, 0}, {face5, 1}, {linked, 0},
                               {d, (1 << 16) | 0}, {e, (1 << 16) | 2}};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(get_int(expected[i].property), expected[i].value) << i;
    EXPECT_EQ(DefaultOf(link), 0) << "the INT link follows its property";

    // Nothing equal is left.
    EXPECT_EQ(OptimizeTextures(root, nullptr, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 0);
}

// Shade 50 sits in both children, so the keeper is copied into root after root's shade 1, at index
// 1. left loses its only texture and right keeps 60, which slides to 0. l and r0 now point one
// model up to index 1, and r1 follows 60 from 1 to 0.
TEST_F(ResourceTreeTest, EqualTexturesOfSiblingModelsMeetInACopyAboveThem)
{
    IModel *root = Root("root");
    Texture(root, 1);
    IModel *left = ChildModel(root, "left"), *right = ChildModel(root, "right");
    Texture(left, 50);
    Texture(right, 50);
    Texture(right, 60);
    IINTProperty *l = TextureOf(Triangle(left, "l", 0));
    IINTProperty *r0 = TextureOf(Triangle(right, "r0", 0));
    IINTProperty *r1 = TextureOf(Triangle(right, "r1", 1));

    int merged = -1;
    EXPECT_EQ(OptimizeTextures(root, nullptr, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 1);
    ASSERT_EQ(TextureCount(root), 2);
    EXPECT_EQ(Shade(root, 1), 50) << "the copy in the common model";
    EXPECT_EQ(TextureCount(left), 0);
    ASSERT_EQ(TextureCount(right), 1);
    EXPECT_EQ(Shade(right, 0), 60);
    EXPECT_EQ(get_int(l), (1 << 16) | 1);
    EXPECT_EQ(get_int(r0), (1 << 16) | 1);
    EXPECT_EQ(get_int(r1), 0);
}

// Shaders merge only within their kind, and regardless of whitespace. Vertex shaders are 0, 2, 4
// and fragment shaders are 1, 3; 2 merges into 0 and 3 into 1, leaving 0, 1 and the old 4 at 2.
// Hence the root's own 2 becomes 0, the triangle's 4 and 3 become 2 and 1, the sphere's 3 and its
// link default become 1, and the child's (1 << 16) | 2 becomes (1 << 16) | 0.
TEST_F(ResourceTreeTest, EqualShadersMergeByKindWithTheirLinkedReferences)
{
    IModel *root = Root("root");
    Shader(root, TC_VERTEXSHADER, "a b\n c;");   // 0: keeper of the vertex shaders
    Shader(root, TC_FRAGMENTSHADER, "a b c;");   // 1: same text, other kind: keeper of the fragment shaders
    Shader(root, TC_VERTEXSHADER, "abc;");       // 2: merged into 0
    Shader(root, TC_FRAGMENTSHADER, "a\tb\r\nc;"); // 3: merged into 1
    Shader(root, TC_VERTEXSHADER, "other;");     // 4: becomes 2
    IINTProperty *own = VertexShaderOf(root);
    own->SetValue(2);
    ITriangle *triangle = Triangle(root, "t");
    IINTProperty *vs = VertexShaderOf(triangle), *fs = FragmentShaderOf(triangle);
    vs->SetValue(4);
    fs->SetValue(3);
    ISphere *sphere = AddChild<ISphere>(root, TC_SPHERE);
    IINTProperty *sphereFs = FragmentShaderOf(sphere);
    sphereFs->SetValue(3);
    IPropertyLink *link = Link(root, sphereFs, 3);
    IModel *child = ChildModel(root, "child");
    IINTProperty *childOwn = VertexShaderOf(child);
    childOwn->SetValue((1 << 16) | 2);

    int merged = -1;
    EXPECT_EQ(OptimizeShaders(root, nullptr, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 2);
    EXPECT_EQ(Count(root, GetShaderCount), 3);
    EXPECT_EQ(get_int(own), 0);
    EXPECT_EQ(get_int(vs), 2);
    EXPECT_EQ(get_int(fs), 1);
    EXPECT_EQ(get_int(sphereFs), 1);
    EXPECT_EQ(DefaultOf(link), 1) << "the sphere's linked fragment shader takes its link along";
    EXPECT_EQ(get_int(childOwn), (1 << 16) | 0);
}

// Answers abort at the start of a group, so no group is ever merged.
int WINAPI AbortAtStart(int stage, IKavroEngineObject *, int, void *)
{
    return stage == OPTIMIZE_GROUP_STARTS ? OPTIMIZE_ABORT : OPTIMIZE_CONTINUE;
}

// Each resource kind has an equal pair, and both runs stop before merging; merged is checked only
// after the second run.
TEST_F(ResourceTreeTest, AnAbortedRunAndANullRoot)
{
    IModel *root = Root("root");
    Texture(root, 5);
    Texture(root, 5);
    Shader(root, TC_VERTEXSHADER, "x");
    Shader(root, TC_VERTEXSHADER, "x");
    int merged = -1;
    EXPECT_EQ(OptimizeTextures(root, AbortAtStart, nullptr, &merged), S_OK);
    EXPECT_EQ(OptimizeShaders(root, AbortAtStart, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 0);
    EXPECT_EQ(TextureCount(root), 2);
    EXPECT_EQ(Count(root, GetShaderCount), 2);
    EXPECT_EQ(OptimizeTextures(nullptr, nullptr, nullptr, &merged), E_POINTER);
    EXPECT_EQ(OptimizeShaders(nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

// ---- Export -------------------------------------------------------------------------------------------

// outer: textures 20 and 30, a vertex and a fragment shader, a sound buffer; below it the model
// that is exported, with one texture of its own and a child model.
class ExportTest : public ResourceTreeTest
{
protected:
    // The base SetUp runs first so that the factory exists before outer is built; the fixture
    // releases outer, and the exported model is its child.
    void SetUp() override
    {
        ResourceTreeTest::SetUp();
        IModel *outer = Root("outer");
        Texture(outer, 20);
        Texture(outer, 30);
        Shader(outer, TC_VERTEXSHADER, "vertex;");
        Shader(outer, TC_FRAGMENTSHADER, "fragment;");
        SoundBuffer(outer, 99);
        m_pSource = ChildModel(outer, "exported");
        // Seen from the exported model, (1 << 16) | 1 names outer's texture 30, and (1 << 16) | 7
        // names no texture at all because outer has only two. (1 << 16) | 0 names outer's vertex
        // shader and its sound buffer. Seen from the inner child, two models up, (2 << 16) | 0 and
        // (2 << 16) | 1 name outer's vertex and fragment shaders.
        Fill(m_pSource, {(1 << 16) | 1, (1 << 16) | 1, (1 << 16) | 7}, (1 << 16) | 0, (2 << 16) | 0, (2 << 16) | 1,
             (1 << 16) | 0);
    }

    // The model's content with the references given: three triangle textures (the third
    // refers to nothing), the vertex shaders of the model and of its first triangle, the own
    // vertex shader and the fragment shader of the child model's triangle, the source of a
    // sound buffer that plays another buffer.
    void Fill(IModel *model, std::vector<int> textures, int vertexShader, int childVertexShader,
              int childFragmentShader, int soundSource)
    {
        // Texture 40 is added first, so it is the model's index 0.
        Texture(model, 40);
        ITriangle *first = nullptr;
        for (size_t i = 0; i < textures.size(); ++i) {
            ITriangle *t = Triangle(model, ("t" + std::to_string(i)).c_str(), textures[i]);
            // Keeps the first triangle made, whose vertex shader is set below.
            first = first ? first : t;
        }
        VertexShaderOf(model)->SetValue(vertexShader);
        VertexShaderOf(first)->SetValue(vertexShader);
        IModel *child = ChildModel(model, "inner");
        VertexShaderOf(child)->SetValue(childVertexShader);
        // 0x10000 means one model up, index 0: the model's own texture 40.
        ITriangle *inner = Triangle(child, "inner triangle", 0x10000);
        FragmentShaderOf(inner)->SetValue(childFragmentShader);
        PlayingBuffer(model, soundSource);
    }

    IModel *m_pSource = nullptr;
};

TEST_F(ExportTest, TheCopyCarriesItsOutsideResourcesOnceEach)
{
    // By hand: the outside texture 30 is copied once for both triangles, the reference to
    // nothing becomes -1; the vertex shader once into the model (the child model names it one
    // model up once the child's own copy was merged away), the fragment shader into the child;
    // the played buffer behind the model's own.
    IModel *expected = Root("exported");
    // In the copy, texture 30 becomes index 1 after 40, the shaders and the buffer take their
    // numbers from the order in which they are added below, and the unresolved (1 << 16) | 7
    // becomes -1.
    Fill(expected, {1, 1, -1}, 0, (1 << 16) | 0, 0, 1);
    Texture(expected, 30);
    Shader(expected, TC_VERTEXSHADER, "vertex;");
    IRenderObject *inner = nullptr;
    // The children of expected are the three triangles at 0 to 2 and then the inner model at 3.
    ASSERT_EQ(expected->GetChild(3, &inner), S_OK);
    Shader(static_cast<IModel *>(inner), TC_FRAGMENTSHADER, "fragment;");
    inner->Release();
    SoundBuffer(expected, 99);

    // Saved before the export so that the source can be compared afterwards.
    const Bytes before = Saved(m_pSource);
    // The export must write the same bytes as saving a model built by hand with the resources
    // already inside it.
    EXPECT_EQ(Exported(m_pSource), Saved(expected));
    EXPECT_EQ(Saved(m_pSource), before) << "the source stays as it was";
}

TEST_F(ExportTest, ARootExportsItsOutsideReferencesAsNone)
{
    // Without a parent every outside reference names nothing.
    IModel *lonely = Root("exported");
    Fill(lonely, {(1 << 16) | 1, 0, (1 << 16) | 7}, (1 << 16) | 0, (2 << 16) | 0, (2 << 16) | 1, (1 << 16) | 0);
    IModel *expected = Root("exported");
    // Only the plain reference 0, to the model's own texture, keeps its value.
    Fill(expected, {-1, 0, -1}, -1, -1, -1, -1);
    EXPECT_EQ(Exported(lonely), Saved(expected));
}

TEST_F(ExportTest, ACopiedBufferBringsTheBufferItPlays)
{
    // outer: 0 holds samples, 1 plays 0; the exported model's buffer plays outer's 1.
    IModel *outer = Root("outer");
    SoundBuffer(outer, 77);
    PlayingBuffer(outer, 0);
    IModel *model = ChildModel(outer, "exported");
    // This buffer plays outer's 1, which in turn plays outer's 0, so the copy must bring both.
    PlayingBuffer(model, (1 << 16) | 1);
    IModel *expected = Root("exported");
    // In the copy, the model's buffer 0 plays 1, the copy of outer's 1 plays 2, and 2 holds the
    // samples.
    PlayingBuffer(expected, 1);
    PlayingBuffer(expected, 2);
    SoundBuffer(expected, 77);
    EXPECT_EQ(Exported(model), Saved(expected));
}

TEST_F(ExportTest, TheFileIsReplacedOnlyByACompleteExport)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // The process id in the name keeps parallel runs from sharing one file.
    const std::string path = std::string(dir) + "export" + std::to_string(GetCurrentProcessId()) + ".kmd";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("old", f);
    fclose(f);
    // The file already holds other bytes, so the check below shows that they are replaced and not
    // appended to.
    ASSERT_EQ(ExportModelToFileA(m_pSource, path.c_str()), S_OK);
    f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes file;
    for (int c; (c = fgetc(f)) != EOF;)
        file.push_back(static_cast<uint8_t>(c));
    fclose(f);
    // The file's bytes must equal an export to a memory stream.
    EXPECT_EQ(file, Exported(m_pSource));

    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(ExportModelToFileW(m_pSource, wide.c_str()), S_OK);
    DeleteFileA(path.c_str());

    const std::string missing = std::string(dir) + "no such folder\\model.kmd";
    // A folder that does not exist makes the export fail with E_FAIL, and no file is left at that
    // path.
    EXPECT_EQ(ExportModelToFileA(m_pSource, missing.c_str()), E_FAIL);
    EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);

    IStdStream *stream = MemoryStream();
    // A null model, a null stream or a null path each give E_POINTER.
    EXPECT_EQ(ExportModel(nullptr, stream), E_POINTER);
    EXPECT_EQ(ExportModel(m_pSource, nullptr), E_POINTER);
    stream->Release();
    EXPECT_EQ(ExportModelToFileA(m_pSource, nullptr), E_POINTER);
    EXPECT_EQ(ExportModelToFileW(m_pSource, nullptr), E_POINTER);
    EXPECT_EQ(ExportModelToFileA(nullptr, path.c_str()), E_POINTER);
}

} // namespace
