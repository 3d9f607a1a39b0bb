// VRML import: meshes and models with their transforms, colours and states, the fit into the
// unit cube, missing images, and text that is damaged or hostile.

#include "Bitmaps.h"
#include "ModelTestSupport.h"
#include "OperationsTest.h"

#include <Fluvia32.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Pi rounded to float precision. The expected angles in degrees divide by it, and EXPECT_DOUBLE_EQ
// allows only 4 ULPs, so the import's conversion must give the same value.
const double kPiFloat = 3.1415927410125732;

// Each test gets a fresh model and its own temporary folder. Files written through WriteFile are
// recorded and deleted again in TearDown.
class VrmlTest : public OperationsTest
{
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        // A folder of each test's own: the cases share one process, and a picture read by one
        // case must never answer for a file of the same name in the next.
        static int s_nCase = 0;
        // The process id and a counter that grows with each SetUp make the folder name unique
        // within the run, for example "vrmltest1234_7\".
        m_Dir = std::string(dir) + "vrmltest" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++s_nCase) + "\\";
        CreateDirectoryA(m_Dir.c_str(), nullptr);
        m_pModel = Create<IModel>(TC_MODEL);
    }
    void TearDown() override
    {
        for (const std::string &f : m_Files)
            DeleteFileA(f.c_str());
        // RemoveDirectoryA only removes an empty folder. A test that writes files without
        // WriteFile must delete them itself, as AWidePathIsOpenedAsItIs does.
        RemoveDirectoryA(m_Dir.c_str());
        OperationsTest::TearDown();
    }

    std::string WriteFile(const std::string &name, const std::string &text)
    {
        std::string path = m_Dir + name;
        // Binary mode writes the bytes unchanged, with no newline translation, which the bitmap
        // files need.
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        // The path is recorded even when the open failed. Deleting a file that is not there does
        // no harm.
        m_Files.push_back(path);
        return path;
    }
    HRESULT Import(const std::string &text)
    {
        // Every import writes to the same scene.wrl, so repeated calls in one test replace its
        // text.
        return VRMLtoModelA(WriteFile("scene.wrl", text).c_str(), m_pModel);
    }

    int ChildCount(IModel *model)
    {
        // The -1 start value shows up as a failed count if GetChildCount writes nothing.
        int n = -1;
        model->GetChildCount(&n);
        return n;
    }
    template <class I>
    I *Child(IModel *model, UINT index, const IID &iid)
    {
        IRenderObject *child = nullptr;
        I *typed = nullptr;
        // Both references are released, so the returned pointer is borrowed. It stays valid while
        // the model holds the child. The result is null when the index is missing or the child
        // lacks the interface.
        if (SUCCEEDED(model->GetChild(index, &child)) && child) {
            child->QueryInterface(iid, reinterpret_cast<void **>(&typed));
            child->Release();
            if (typed)
                typed->Release(); // the model keeps it
        }
        return typed;
    }
    IMesh *Mesh(IModel *model, UINT index) { return Child<IMesh>(model, index, IID_IMesh); }
    static std::string Name(IKavroEngineObject *object)
    {
        // The zeroed buffer gives "" when GetName writes nothing.
        char name[256] = {};
        object->GetName(name, sizeof(name), FALSE);
        return name;
    }
    // A failed call or a null property returns the sentinel 0xDEAD, so the comparison fails
    // instead of dereferencing null.
    static DWORD Dword(HRESULT hr, IDWORDProperty *const &p) { return SUCCEEDED(hr) && p ? get_dword(p) : 0xDEAD; }

    std::string m_Dir;
    std::vector<std::string> m_Files;
    IModel *m_pModel = nullptr;
};

// One Transform named by DEF with a shape of four points and two triangles.
std::string Shape(const std::string &name, const std::string &fields, const std::string &points,
                  const std::string &appearance = "")
{
    // The face list has a trailing comma before "]" and makes the two triangles (0, 1, 2) and (0,
    // 2, 3) from four points.
    return "DEF " + name + " Transform { " + fields + " children [ Shape { " + appearance +
           " geometry IndexedFaceSet { coord Coordinate { point [ " + points +
           " ] } coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1, ] } } ] }\n";
}

// A 2 by 4 rectangle in the plane z = 0. Its largest coordinate is 4.
const char *kSquare = "0 0 0, 2 0 0, 2 4 0, 0 4 0";

TEST_F(VrmlTest, OneShapeBecomesAMeshScaledIntoTheUnitCube)
{
    ASSERT_EQ(Import("#VRML V2.0 utf8\n" + Shape("Box", "", kSquare)), S_OK);
    ASSERT_EQ(ChildCount(m_pModel), 1);
    IMesh *mesh = Mesh(m_pModel, 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(Name(mesh), "Box");
    DWORD count = 0;
    mesh->GetVertexCount(&count);
    EXPECT_EQ(count, 4u);
    mesh->GetTriangleCount(&count);
    ASSERT_EQ(count, 2u);
    DWORD v[3], t[3];
    ASSERT_EQ(mesh->GetTriangle(1, v, t), S_OK);
    // Each triangle's indices are packed as v0 * 100 + v1 * 10 + v2, so triangle 1, (0, 2, 3),
    // reads 23.
    EXPECT_EQ(v[0] * 100 + v[1] * 10 + v[2], 23u);
    for (DWORD c : t)
        EXPECT_EQ(c, MESH_NO_TEXCOORD);
    // The largest coordinate, 4, becomes 1.
    IVECTOR3DProperty *scale = nullptr;
    ASSERT_EQ(mesh->GetScale(&scale), S_OK);
    EXPECT_POINT(Get(scale), 0.25, 0.25, 0.25);
    IDWORDProperty *p = nullptr;
    // With no ccw or solid field, the cull mode is 1 and the render state is 2 (see
    // CullModeAndRenderState).
    EXPECT_EQ(Dword(mesh->GetCullMode(&p), p), 1u);
    EXPECT_EQ(Dword(mesh->GetRenderState(&p), p), 2u);
    ICOLORREFProperty *colour = nullptr;
    ASSERT_EQ(mesh->GetColor(&colour), S_OK);
    EXPECT_EQ(get_color(colour), 0xFFFFB24Cu); // 0.3 0.7 1.0
}

TEST_F(VrmlTest, TransformFieldsReachTheMesh)
{
    const std::string fields = "translation 1 2 3 translation 7 7 7 scale 2 1 1 rotation 0 0 1 1.5708 "
                               "scaleOrientation 1 0 0 3.141592653589793";
    const std::string appearance =
        "appearance Appearance { material Material { diffuseColor 1 0.5 0 } } ";
    ASSERT_EQ(Import(Shape("T", fields, "0 0 0, 1 0 0, 1 1 0, 0 1 0", appearance)), S_OK);
    IMesh *mesh = Mesh(m_pModel, 0);
    ASSERT_NE(mesh, nullptr);
    // Extent: the largest of |v * scale + centre| is 3 (x: 1 * 2 + 1, y: 1 + 2, z: 0 + 3).
    IVERTEX3DProperty *centre = nullptr;
    IVECTOR3DProperty *scale = nullptr, *vector = nullptr;
    IDOUBLEProperty *angle = nullptr;
    ASSERT_EQ(mesh->GetCentre(&centre), S_OK);
    ASSERT_EQ(mesh->GetScale(&scale), S_OK);
    ASSERT_EQ(mesh->GetVector(&vector), S_OK);
    ASSERT_EQ(mesh->GetAngle(&angle), S_OK);
    // The first translation, (1, 2, 3), stands and the second, 7 7 7, is ignored. Dividing by the
    // extent 3 gives (1/3, 2/3, 1), and the scale (2, 1, 1) becomes (2/3, 1/3, 1/3).
    EXPECT_POINT(Get(centre), 1.0 / 3, 2.0 / 3, 1);
    EXPECT_POINT(Get(scale), 2.0 / 3, 1.0 / 3, 1.0 / 3);
    EXPECT_POINT(Get(vector), 0, 0, 1);
    // The rotation's axis stays (0, 0, 1), and its 1.5708 radians are stored in degrees.
    EXPECT_DOUBLE_EQ(get_double(angle), 1.5708 * 180 / kPiFloat);
    double orientation[4];
    // The scale orientation keeps the x axis, and its angle of pi comes out as 180 degrees.
    ASSERT_EQ(mesh->GetScaleOrientation(orientation), S_OK);
    EXPECT_EQ(orientation[0], 1);
    EXPECT_NEAR(orientation[3], 180, 1e-9);
    ICOLORREFProperty *colour = nullptr;
    ASSERT_EQ(mesh->GetColor(&colour), S_OK);
    EXPECT_EQ(get_color(colour), 0xFF007FFFu);
}

TEST_F(VrmlTest, CullModeAndRenderState)
{
    struct Case
    {
        const char *fields;
        DWORD cull, state;
    };
    // ccw TRUE sets cull mode 2, otherwise it is 1. solid TRUE sets render state 3, otherwise it
    // is 2. When a field is repeated, its first value stands.
    const Case cases[] = {
        {"", 1, 2},
        {"ccw FALSE", 1, 2},
        {"ccw TRUE", 2, 2},
        {"solid TRUE", 1, 3},
        {"ccw TRUE solid TRUE", 2, 3},
        {"solid FALSE solid TRUE", 1, 2}, // the first value stands
    };
    for (const Case &c : cases) {
        std::string text = "DEF S Transform { children [ Shape { geometry IndexedFaceSet { " + std::string(c.fields) +
                           " coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0, 1, 2, -1, ] } } ] }";
        // Clearing the model makes child 0 the mesh of this case rather than one left from an
        // earlier case.
        m_pModel->Clear();
        ASSERT_EQ(Import(text), S_OK);
        IMesh *mesh = Mesh(m_pModel, 0);
        ASSERT_NE(mesh, nullptr) << c.fields;
        IDWORDProperty *p = nullptr;
        EXPECT_EQ(Dword(mesh->GetCullMode(&p), p), c.cull) << c.fields;
        EXPECT_EQ(Dword(mesh->GetRenderState(&p), p), c.state) << c.fields;
    }
}

TEST_F(VrmlTest, NestedTransformsMakeAChildModel)
{
    std::string text = "DEF Outer Transform { translation 5 0 0 rotation 0 1 0 0.5 children [ " +
                       Shape("A", "translation 10 0 0", kSquare) + Shape("B", "", kSquare) + " ] }";
    ASSERT_EQ(Import(text), S_OK);
    ASSERT_EQ(ChildCount(m_pModel), 1);
    IModel *outer = Child<IModel>(m_pModel, 0, IID_IModel);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(Name(outer), "Outer");
    ASSERT_EQ(ChildCount(outer), 2);
    EXPECT_EQ(Name(Mesh(outer, 0)), "A");
    EXPECT_EQ(Name(Mesh(outer, 1)), "B");
    // No mesh lies directly in the target: nothing is scaled.
    IVERTEX3DProperty *centre = nullptr;
    ASSERT_EQ(outer->GetCentre(&centre), S_OK);
    // The outer model keeps translation (5, 0, 0) and mesh A keeps (10, 0, 0), because no fit into
    // the unit cube divides them.
    EXPECT_POINT(Get(centre), 5, 0, 0);
    IDOUBLEProperty *angle = nullptr;
    ASSERT_EQ(outer->GetAngles(0, &angle), S_OK);
    // Angle 0 holds the 0.5 radian turn about y, in degrees.
    EXPECT_DOUBLE_EQ(get_double(angle), 0.5 * 180 / kPiFloat);
    ASSERT_EQ(Mesh(outer, 0)->GetCentre(&centre), S_OK);
    EXPECT_POINT(Get(centre), 10, 0, 0);
}

TEST_F(VrmlTest, MissingImagesAskUntilCancelled)
{
    // Unattended, the question box answers Cancel: one question, and no texture.
    const std::string appearance = "appearance Appearance { texture ImageTexture { url \"maps/missing.bmp\" } } ";
    const std::string appearance2 = "appearance Appearance { texture ImageTexture { url [ \"other.bmp\" ] } } ";
    std::string text = Shape("First", "", kSquare, appearance) + Shape("Second", "", kSquare, appearance2);
    // Textured face sets close with their texture indices.
    const std::string faces = "coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1, ]";
    size_t at = 0;
    // The search resumes just past the match. The inserted text spells "texCoordIndex" with a
    // capital C, so the case-sensitive find never matches it again and the loop ends once each
    // shape is done.
    while ((at = text.find(faces, at)) != std::string::npos) {
        at += faces.size();
        text.insert(at, " texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] } texCoordIndex [ 0, 1, 2, -1, "
                        "0, 2, 3, -1, ]");
    }
    ASSERT_EQ(Import(text), S_OK);
    // The question names the shape and only the last component of the url. A single line means the
    // second image raised no question of its own.
    EXPECT_EQ(m_Messages.Text(),
              "\"First\" texture file \"missing.bmp\" not found. Do You want to select it from disk ?\n");
    m_Messages.Clear();
    ASSERT_EQ(ChildCount(m_pModel), 2);
    for (UINT i = 0; i < 2; ++i) {
        IMesh *mesh = Mesh(m_pModel, i);
        ASSERT_NE(mesh, nullptr);
        IDWORDProperty *p = nullptr;
        // No texture was loaded, so the render state stays 2. The texture indices are still
        // stored: triangle 1 reads 23.
        EXPECT_EQ(Dword(mesh->GetRenderState(&p), p), 2u);
        DWORD v[3], t[3];
        ASSERT_EQ(mesh->GetTriangle(1, v, t), S_OK);
        EXPECT_EQ(t[0] * 100 + t[1] * 10 + t[2], 23u);
    }
}

TEST_F(VrmlTest, ImagesOfALevelLoadOnce)
{
    // A stand-in texture class takes the pixels the factory draws from the picture.
    ModelClassScope classes;
    // A 3 by 2 bitmap at 24 bits per pixel.
    const std::vector<uint8_t> bmp = MakeBmp(3, 2, 24, std::vector<uint32_t>(6, 0x20406000));
    WriteFile("wood.bmp", std::string(bmp.begin(), bmp.end()));
    WriteFile("broken.bmp", "BM not a picture");
    std::string text;
    // The same name twice (quoted once), then the file through another name: a texture of its own.
    const char *urls[] = {"wood.bmp", "\"wood.bmp\"", "textures/wood.bmp", "broken.bmp"};
    for (const char *url : urls)
        text += Shape("S", "", kSquare, "appearance Appearance { texture ImageTexture { url " + std::string(url) + " } } ");
    const std::string faces = "coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1, ]";
    for (size_t at = 0; (at = text.find(faces, at)) != std::string::npos;) {
        at += faces.size();
        text.insert(at, " texCoordIndex [ 0, 0, 0, -1, 0, 0, 0, -1, ]");
    }
    ASSERT_EQ(Import(text), S_OK);
    int textures = 0;
    m_pModel->GetTextureCount(&textures);
    // The two spellings of "wood.bmp" share texture 0, and "textures/wood.bmp" gets texture 1. The
    // broken file makes none, so there are two textures.
    EXPECT_EQ(textures, 2);
    IKavroEngineTexture *texture = nullptr;
    ASSERT_EQ(m_pModel->GetTexture(0, &texture), S_OK);
    // GetTexture added a reference, which the Release below gives back.
    kavro::TexturePixels *pixels = kavro::CoreOf(reinterpret_cast<IUnknown *>(texture))->GetTexturePixels();
    // The width 3 is raised to 4 and the height 2 stays 2, giving 4 * 10 + 2 = 42.
    EXPECT_EQ(pixels->width * 10 + pixels->height, 42u); // raised to powers of two
    reinterpret_cast<IUnknown *>(texture)->Release();
    ASSERT_EQ(ChildCount(m_pModel), 4);
    for (UINT i = 0; i < 4; ++i) {
        IMesh *mesh = Mesh(m_pModel, i);
        ASSERT_NE(mesh, nullptr);
        IDWORDProperty *state = nullptr;
        IINTProperty *index = nullptr;
        ASSERT_EQ(mesh->GetTexture(&index), S_OK);
        // The three textured meshes get render state 4. The mesh of the broken image keeps 2, with
        // texture index -1.
        EXPECT_EQ(Dword(mesh->GetRenderState(&state), state), i < 3 ? 4u : 2u) << i;
        EXPECT_EQ(get_int(index), i < 2 ? 0 : i == 2 ? 1 : -1) << i;
    }
    // The file that is no picture is reported; its mesh goes without a texture.
    EXPECT_NE(m_Messages.Text().find("broken.bmp\""), std::string::npos);
    m_Messages.Clear();
}

TEST_F(VrmlTest, ATextureTheFactoryCannotMakeIsAWarning)
{
    // No texture class for the length of the test.
    std::vector<kavro::ClassRegistration> saved;
    // Each registration that exists is copied before it is removed, so the loop at the end can
    // register it again.
    for (TYPECODE code : {TC_TEXTURE_RGB24, TC_TEXTURE_RGBA32})
        if (const kavro::ClassRegistration *r = kavro::FindClassByTypeCode(code)) {
            saved.push_back(*r);
            kavro::UnregisterEngineClass(code);
        }
    const std::vector<uint8_t> bmp = MakeBmp(2, 2, 24, std::vector<uint32_t>(4, 0x10101000));
    WriteFile("plain.bmp", std::string(bmp.begin(), bmp.end()));
    ASSERT_EQ(Import(Shape("P", "", kSquare, "appearance Appearance { texture ImageTexture { url plain.bmp } } ") +
                     " texCoordIndex [ 0, 0, 0, -1, ]"),
              S_OK);
    // With no texture class, the import warns and still succeeds, and the model holds no texture.
    EXPECT_NE(m_Messages.Text().find("no texture could be made"), std::string::npos);
    m_Messages.Clear();
    int textures = -1;
    m_pModel->GetTextureCount(&textures);
    EXPECT_EQ(textures, 0);
    for (const kavro::ClassRegistration &r : saved)
        kavro::RegisterEngineClass(r);
}

TEST_F(VrmlTest, EmptyWordsAreZeroAndCanNameTheNode)
{
    // Two blanks in a row make an empty word: a number 0, and before "Transform" the node name.
    ASSERT_EQ(Import("DEF Box  Transform { translation 1  2 3 children [ Shape { geometry IndexedFaceSet { "
                     "coord Coordinate { point [ 0 0 0, 9 0 0, 0 9 0 ] } coordIndex [ 0, 1, 2, -1, ] } } ] }"),
              S_OK);
    IMesh *mesh = Mesh(m_pModel, 0);
    ASSERT_NE(mesh, nullptr);
    // The empty word before "Transform" becomes the name, so "Box" is lost.
    EXPECT_EQ(Name(mesh), "");
    IVERTEX3DProperty *centre = nullptr;
    ASSERT_EQ(mesh->GetCentre(&centre), S_OK);
    // Translation (1, 0, 2); the extent is 9 + 1.
    EXPECT_POINT(Get(centre), 0.1, 0, 0.2);
}

TEST_F(VrmlTest, ListsRunToTheirClosingBracket)
{
    // A stray "[" inside a list is no end; face indices outside the lists are refused, texture
    // indices past the texture points name none. The shape names an image, so its texture
    // indices complete it.
    ASSERT_EQ(Import("DEF L Transform { children [ Shape { appearance Appearance { texture ImageTexture { url "
                     "none.bmp } } geometry IndexedFaceSet { coord Coordinate { "
                     "point [ 0 0 0, 1 0 0 [ 0 1 0, 1 1 0 ] } "
                     "texCoord TextureCoordinate { point [ 0 0, 1 1 ] } "
                     "coordIndex [ 0, 1, 2, -1, 0, 1, 4, -1, 1, 3, 2, -1, ] "
                     "texCoordIndex [ 0, 1, 5, -1, 0, 0, 0, -1, 1, 1, 1, -1, ] } } ] }"),
              S_OK);
    EXPECT_NE(m_Messages.Text().find("\"none.bmp\" not found"), std::string::npos);
    m_Messages.Clear();
    ASSERT_EQ(ChildCount(m_pModel), 1);
    IMesh *mesh = Mesh(m_pModel, 0);
    ASSERT_NE(mesh, nullptr);
    DWORD count = 0;
    mesh->GetVertexCount(&count);
    // The stray "[" does not end the list, so all four points are read.
    EXPECT_EQ(count, 4u);
    mesh->GetTriangleCount(&count);
    ASSERT_EQ(count, 2u);
    DWORD v[3], t[3];
    ASSERT_EQ(mesh->GetTriangle(0, v, t), S_OK);
    // Face (0, 1, 4) is refused because 4 is past the four points. Triangle 0 keeps texture
    // indices 0 and 1, but 5 is past the two texture points and becomes MESH_NO_TEXCOORD.
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 1u);
    EXPECT_EQ(t[2], MESH_NO_TEXCOORD);
    ASSERT_EQ(mesh->GetTriangle(1, v, t), S_OK);
    // The third face (1, 3, 2) becomes triangle 1 and takes the third texture triple, so texture
    // triples pair with faces by their place in the list, not by the triangles kept.
    EXPECT_EQ(v[0] * 100 + v[1] * 10 + v[2], 132u);
    EXPECT_EQ(t[0], 1u);
}

TEST_F(VrmlTest, TextureIndicesMakeAMeshWithoutFaces)
{
    // Texture indices before the faces complete a mesh of their own; the faces then make the
    // second. A later list of no meaning makes no further copy.
    ASSERT_EQ(Import("DEF F Transform { children [ Shape { geometry IndexedFaceSet { coord Coordinate { "
                     "point [ 0 0 0, 1 0 0, 0 1 0 ] } texCoordIndex [ 0, 0, 0, -1, ] "
                     "coordIndex [ 0, 1, 2, -1, ] color Color { color [ 1 0 0 ] } } } ] }"),
              S_OK);
    ASSERT_EQ(ChildCount(m_pModel), 2);
    // triangles starts at 9 so that a call that writes nothing fails the check for 0.
    DWORD vertices = 0, triangles = 9;
    Mesh(m_pModel, 0)->GetVertexCount(&vertices);
    Mesh(m_pModel, 0)->GetTriangleCount(&triangles);
    EXPECT_EQ(vertices, 3u);
    EXPECT_EQ(triangles, 0u);
    Mesh(m_pModel, 1)->GetTriangleCount(&triangles);
    EXPECT_EQ(triangles, 1u);
}

TEST_F(VrmlTest, ABracketAfterUrlIsTheImageName)
{
    // "url [" names the image "[", which no file answers: the question names it.
    const std::vector<uint8_t> bmp = MakeBmp(2, 2, 24, std::vector<uint32_t>(4, 0x10101000));
    WriteFile("wood.bmp", std::string(bmp.begin(), bmp.end()));
    ASSERT_EQ(Import(Shape("U", "", kSquare, "appearance Appearance { texture ImageTexture { url [ \"wood.bmp\" ] } } ") +
                     " texCoordIndex [ 0, 0, 0, -1, ]"),
              S_OK);
    // The question names "[" and the shape "U", and no texture is made, even though wood.bmp
    // exists.
    EXPECT_EQ(m_Messages.Text(), "\"U\" texture file \"[\" not found. Do You want to select it from disk ?\n");
    m_Messages.Clear();
    int textures = -1;
    m_pModel->GetTextureCount(&textures);
    EXPECT_EQ(textures, 0);
}

TEST_F(VrmlTest, ImagesThatCannotBeReadAreReportedTogether)
{
    WriteFile("broken.bmp", "plain text, no picture header");
    WriteFile("empty.bmp", "");
    std::string text;
    for (const char *url : {"broken.bmp", "empty.bmp", "broken.bmp"})
        text += Shape("S", "", kSquare, "appearance Appearance { texture ImageTexture { url " + std::string(url) +
                                            " } } ") +
                " texCoordIndex [ 0, 0, 0, -1, ]";
    ASSERT_EQ(Import(text), S_OK);
    // Each unreadable file is reported once, under one heading, though broken.bmp is used twice.
    EXPECT_EQ(m_Messages.Text(), "VRML import:\n\"broken.bmp\" is no picture that can be read.\n"
                                 "\"empty.bmp\" is no picture that can be read.\n");
    m_Messages.Clear();
}

TEST_F(VrmlTest, ImagesAreFoundBesideTheFile)
{
    ModelClassScope classes;
    const std::vector<uint8_t> bmp = MakeBmp(2, 2, 24, std::vector<uint32_t>(4, 0x20406000));
    WriteFile("wood.bmp", std::string(bmp.begin(), bmp.end()));
    // 130 names that differ before their last component, each of them twice: one texture for
    // each name, however many names a level meets.
    std::string text;
    // The urls name folders maps0 to maps129, which do not exist. Each resolves to wood.bmp beside
    // the scene file. Meshes i and 130 + i share a texture.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 130; ++i)
            text += Shape("S", "", kSquare,
                          "appearance Appearance { texture ImageTexture { url maps" + std::to_string(i) +
                              "/wood.bmp } } ") +
                    " texCoordIndex [ 0, 0, 0, -1, ]";
    // scene.wrl is written by hand because the import below names it bare, relative to the current
    // folder.
    WriteFile("scene.wrl", text);

    // A bare file name means the current folder, which holds the file.
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(m_Dir.c_str()));
    const HRESULT hr = VRMLtoModelA("scene.wrl", m_pModel);
    // The current folder is restored before any assertion, so a failure cannot leave later tests
    // in the temporary folder.
    SetCurrentDirectoryA(previous);
    ASSERT_EQ(hr, S_OK);
    int textures = 0;
    m_pModel->GetTextureCount(&textures);
    EXPECT_EQ(textures, 130);
    ASSERT_EQ(ChildCount(m_pModel), 260);
    IINTProperty *index = nullptr;
    ASSERT_EQ(Mesh(m_pModel, 259)->GetTexture(&index), S_OK);
    // Mesh 259 is the second use of maps129, so it takes texture 129.
    EXPECT_EQ(get_int(index), 129);
}

TEST_F(VrmlTest, AWidePathIsOpenedAsItIs)
{
    ModelClassScope classes;
    // A folder whose name has a character above 255: its low byte names another folder.
    const std::wstring folder = std::wstring(m_Dir.begin(), m_Dir.end()) + L"wide\x0416";
    // The folder and its files are made with wide calls, because the fixture's WriteFile and
    // TearDown handle only narrow paths.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::vector<uint8_t> bmp = MakeBmp(2, 2, 24, std::vector<uint32_t>(4, 0x20406000));
    const std::string text = Shape("W", "", kSquare, "appearance Appearance { texture ImageTexture { url wood.bmp } } ") +
                             " texCoordIndex [ 0, 0, 0, -1, ]";
    auto write = [](const std::wstring &path, const std::string &bytes) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(file);
    };
    write(folder + L"\\wood.bmp", std::string(bmp.begin(), bmp.end()));
    write(folder + L"\\scene.wrl", text);
    const HRESULT hr = VRMLtoModelW((folder + L"\\scene.wrl").c_str(), m_pModel);
    // The files are deleted before the assertions, so the folder can be removed even when the test
    // fails.
    DeleteFileW((folder + L"\\wood.bmp").c_str());
    DeleteFileW((folder + L"\\scene.wrl").c_str());
    RemoveDirectoryW(folder.c_str());
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(ChildCount(m_pModel), 1);
    int textures = 0;
    m_pModel->GetTextureCount(&textures);
    EXPECT_EQ(textures, 1);
}

TEST_F(VrmlTest, ArgumentsAndUnreadableFiles)
{
    // A null path or a null model gives E_POINTER, and a file that does not exist gives
    // E_INVALIDARG.
    EXPECT_EQ(VRMLtoModelA(nullptr, m_pModel), E_POINTER);
    EXPECT_EQ(VRMLtoModelW(nullptr, m_pModel), E_POINTER);
    EXPECT_EQ(VRMLtoModelA((m_Dir + "none.wrl").c_str(), m_pModel), E_INVALIDARG);
    std::string path = WriteFile("wide.wrl", Shape("W", "", kSquare));
    EXPECT_EQ(VRMLtoModelA(path.c_str(), nullptr), E_POINTER);
    // The ASCII path is widened one character at a time, which is enough for VRMLtoModelW to open
    // the same file.
    std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(VRMLtoModelW(wide.c_str(), m_pModel), S_OK);
    EXPECT_EQ(ChildCount(m_pModel), 1);
}

TEST_F(VrmlTest, DamagedAndHostileTextEndsCleanly)
{
    std::string deep;
    for (int i = 0; i < 3000; ++i)
        deep += "DEF N Transform { children [ ";
    deep += Shape("Leaf", "", kSquare);
    std::string brackets;
    for (int i = 0; i < 20000; ++i)
        brackets += "coordIndex [ ";
    std::string noise;
    for (int i = 0; i < 50000; ++i)
        noise += static_cast<char>((i * 7919) % 251 + 1);
    const std::string cases[] = {
        "",
        "Transform",
        "[",
        "} } } ] ] Transform { translation",
        "DEF A Transform { coord Coordinate { point [ 1 2 3 4 5",         // list never closed
        "DEF A Transform { coordIndex [ 0, 1, 2, -1, 0, 1",               // faces without points
        Shape("Far", "", "0 0 0, 1 1 1") ,                                 // indices past the points
        Shape("Big", "scale 1e308 1e308 1e308", kSquare),
        "DEF X Transform { url \"" + std::string(5000, 'a') + "\" coordIndex [ 0, 0, 0, -1, ] }",
        std::string(100000, '-') + " [ ",
        "DEF Z Transform { diffuseColor 9 -4 1e30 " + Shape("C", "", kSquare) + " }",
        deep,
        brackets,
        noise,
        "} } } ] } " + Shape("Below", "", kSquare), // more closing braces than opening ones
    };
    for (const std::string &text : cases) {
        m_pModel->Clear();
        // Only the first 60 characters of the case are printed, because several cases run to tens
        // of thousands of characters.
        EXPECT_EQ(Import(text), S_OK) << text.substr(0, 60);
        // Whatever was made is a well-formed tree: it saves.
        IStdStream *stream = nullptr;
        // Each case's model is saved into a new memory stream.
        ASSERT_EQ(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0,
                                reinterpret_cast<void **>(&stream)),
                  S_OK);
        EXPECT_EQ(m_pModel->SaveModel(stream, nullptr), S_OK);
        stream->Release();
    }
    m_Messages.Clear();
    // Extra closing braces leave the target the model that receives the meshes.
    IMesh *below = Mesh(m_pModel, 0);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(Name(below), "Below");
}

TEST_F(VrmlTest, ListsNamedAgainAndAgainCannotExhaustTheMemory)
{
    // One list of 4000 points, then 3000 face lists: each would make a mesh of all the points.
    std::string text = "DEF P Transform { coord Coordinate { point [ ";
    for (int i = 0; i < 4000; ++i)
        text += "1 2 3, ";
    text += "] } ";
    for (int i = 0; i < 3000; ++i)
        text += "coordIndex [ 0, 0, 0, -1, ] ";
    // The closing "}" ends the one Transform that holds every list.
    ASSERT_EQ(Import(text + "}"), S_OK);
    const int meshes = ChildCount(m_pModel);
    // The limits only require that the import made more than 10 meshes and stopped before one for
    // every face list, and that it reported why.
    EXPECT_GT(meshes, 10);
    EXPECT_LT(meshes, 3000);
    EXPECT_NE(m_Messages.Text().find("repeats its lists too often"), std::string::npos);
    m_Messages.Clear();
}

} // namespace
