// Geometry: immediate mode, client arrays and buffer objects, checked by the pixels they draw.
#include "D3DTestWindow.h"

#include <cstring>
#include <vector>

namespace {

// The centre of pixel p in normalised device coordinates of the 64-pixel test window.
double C(int p)
{
    return (p + 0.5) / 32.0 - 1.0;
}

struct P2
{
    double x, y;
};

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;      // read back as 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;

// Interleaved vertex of the 36-byte buffer layout: position, normal, RGBA bytes, texture coordinate.
struct Vertex36
{
    float x, y, z, nx, ny, nz;
    BYTE rgba[4];
    float s, t;
};

// The 32-byte layout without a colour.
struct Vertex32
{
    float x, y, z, nx, ny, nz, s, t;
};

class GlGeometryTest : public D3DTest
{
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        if (!HasFatalFailure())
            ClearScene();
    }

    void Draw(GLenum mode, const std::vector<P2> &points)
    {
        glBegin(mode);
        for (const P2 &p : points)
            glVertex2d(p.x, p.y);
        glEnd();
    }

    GLuint MakeBuffer(const void *data, size_t bytes)
    {
        GLuint name = 0;
        glGenBuffersARB(1, &name);
        glBindBufferARB(gl::ARRAY_BUFFER, name);
        glBufferDataARB(gl::ARRAY_BUFFER, static_cast<GLsizeiptrARB>(bytes), data, gl::STATIC_DRAW);
        return name;
    }
};

} // namespace

TEST_F(GlGeometryTest, ImmediateModesCoverTheirShapes)
{
    const double L = C(10), R = C(50), B = C(10), T = C(50);
    struct Case
    {
        const char *what;
        GLenum mode;
        GLenum fill;
        std::vector<P2> points;
        std::vector<P2> lit, dark;   // pixel coordinates
    } cases[] = {
        {"triangles", gl::TRIANGLES, gl::FILL, {{-1, -1}, {1, -1}, {-1, 1}, {0, 0}}, {{5, 5}}, {{58, 58}}},
        {"strip", gl::TRIANGLE_STRIP, gl::FILL, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}, {{5, 5}, {58, 58}}, {}},
        {"fan", gl::TRIANGLE_FAN, gl::FILL, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {{5, 5}, {58, 58}, {5, 58}}, {}},
        {"polygon", gl::POLYGON, gl::FILL, {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}}, {{5, 5}, {20, 60}}, {{40, 30}}},
        {"two quads", gl::QUADS, gl::FILL,
         {{-1, -1}, {-0.5, -1}, {-0.5, 1}, {-1, 1}, {0.5, -1}, {1, -1}, {1, 1}, {0.5, 1}},
         {{4, 30}, {60, 30}}, {{32, 30}}},
        {"quad strip", gl::QUAD_STRIP, gl::FILL, {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 1}},
         {{5, 5}, {32, 32}, {58, 58}}, {}},
        {"quad outlines", gl::QUADS, gl::LINE, {{L, B}, {R, B}, {R, T}, {L, T}}, {{30, 10}, {50, 30}, {30, 50}, {10, 30}},
         {{30, 30}}},
        {"lines", gl::LINES, gl::FILL, {{L, B}, {R, B}, {L, T}}, {{30, 10}}, {{30, 50}}},
        {"line strip", gl::LINE_STRIP, gl::FILL, {{L, B}, {R, B}, {R, T}}, {{30, 10}, {50, 30}}, {{30, 30}}},
        {"line loop", gl::LINE_LOOP, gl::FILL, {{L, B}, {R, B}, {R, T}, {L, T}}, {{30, 10}, {50, 30}, {30, 50}, {10, 30}},
         {{30, 30}}},
        {"open strip", gl::LINE_STRIP, gl::FILL, {{L, B}, {R, B}, {R, T}, {L, T}}, {{30, 50}}, {{10, 30}}},
    };
    for (const Case &c : cases) {
        ClearScene();
        glPolygonMode(gl::FRONT_AND_BACK, c.fill);
        glColor3f(1, 0, 0);
        Draw(c.mode, c.points);
        glPolygonMode(gl::FRONT_AND_BACK, gl::FILL);
        for (const P2 &p : c.lit)
            EXPECT_EQ(kRed, Pixel(int(p.x), int(p.y))) << c.what << " at " << p.x << "," << p.y;
        for (const P2 &p : c.dark)
            EXPECT_EQ(kBlack, Pixel(int(p.x), int(p.y))) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST_F(GlGeometryTest, VertexAttributesAreTakenAtEachVertex)
{
    glBegin(gl::TRIANGLES);
    glColor3f(1, 0, 0);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0.5f, 0.25f);
    glVertex3f(-1, -1, 0);
    glVertex3d(0, -1, 0);
    const GLfloat v[3] = {-1, 1, 0};
    glVertex3fv(v);
    glColor3f(0, 0, 1);
    const GLdouble w[3] = {1, 1, 0};
    glVertex3dv(w);
    glVertex2d(1, -1);
    glVertex2d(0, 1);
    glEnd();
    ASSERT_EQ(6u, g_gl.vertices.GetCount());
    EXPECT_EQ(0xFFFF0000u, g_gl.vertices[0].colour);
    EXPECT_EQ(1.0f, g_gl.vertices[0].nz);
    EXPECT_EQ(0.25f, g_gl.vertices[2].t);
    EXPECT_EQ(0xFF0000FFu, g_gl.vertices[3].colour);
    EXPECT_EQ(kRed, Pixel(5, 5));
    EXPECT_EQ(kBlue, Pixel(58, 58));

    // The list stays until the next glBegin; a glEnd without context draws nothing.
    wglMakeCurrent(m_pWindow->DC(), NULL);
    ClearScene();
    glEnd();
    wglMakeCurrent(m_pWindow->DC(), m_hRC);
    EXPECT_EQ(6u, g_gl.vertices.GetCount());
    EXPECT_EQ(kRed, Pixel(5, 5)) << "the earlier picture is untouched";
}

TEST_F(GlGeometryTest, ClientArraysDrawWithTheirColours)
{
    // Size-2 positions, tightly packed (stride 0), and RGBA byte colours.
    const float xy[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const BYTE rgba[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    glVertexPointer(2, gl::FLOAT, 0, xy);
    glColorPointer(4, gl::UNSIGNED_BYTE, 0, rgba);
    glEnableClientState(gl::VERTEX_ARRAY);
    glEnableClientState(gl::COLOR_ARRAY);
    glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(kGreen, Pixel(5, 5));
    EXPECT_EQ(kGreen, Pixel(58, 58));
    ASSERT_EQ(4u, g_gl.vertices.GetCount());
    EXPECT_EQ(0.0f, g_gl.vertices[3].z) << "size-2 positions get z = 0";

    // Interleaved data with an explicit stride; without the colour array the current colour counts.
    struct XYZ
    {
        float x, y, z, pad;
    } verts[6] = {{-1, -1, 0, 0}, {0, -1, 0, 0}, {-1, 1, 0, 0}, {0, -1, 0, 0}, {1, -1, 0, 0}, {0, 1, 0, 0}};
    ClearScene();
    glDisableClientState(gl::COLOR_ARRAY);
    glColor3f(0, 0, 1);
    glVertexPointer(3, gl::FLOAT, sizeof(XYZ), verts);
    glDrawArrays(gl::TRIANGLES, 3, 3);   // the second triangle only
    EXPECT_EQ(kBlack, Pixel(5, 5));
    EXPECT_EQ(kBlue, Pixel(40, 5));

    ClearScene();
    const GLint firsts[2] = {0, 3};
    const GLsizei counts[2] = {3, 3};
    glMultiDrawArraysEXT(gl::TRIANGLES, firsts, counts, 2);
    EXPECT_EQ(kBlue, Pixel(5, 5));
    EXPECT_EQ(kBlue, Pixel(40, 5));
    glDisableClientState(gl::VERTEX_ARRAY);
}

TEST_F(GlGeometryTest, ClientIndexedDrawingGathersEveryNamedVertex)
{
    const float xy[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glVertexPointer(2, gl::FLOAT, 0, xy);
    glEnableClientState(gl::VERTEX_ARRAY);
    glColor3f(1, 0, 0);

    // Three indices naming vertex 3: all four vertices are gathered.
    const uint16_t upper[3] = {3, 2, 1};
    glDrawElements(gl::TRIANGLES, 3, gl::UNSIGNED_SHORT, upper);
    EXPECT_EQ(kRed, Pixel(58, 58));
    EXPECT_EQ(kBlack, Pixel(5, 5));

    struct Case
    {
        GLenum mode, type;
        std::vector<uint32_t> indices;
        P2 lit, dark;
    } cases[] = {
        {gl::TRIANGLES, gl::UNSIGNED_BYTE, {0, 1, 2}, {5, 5}, {58, 58}},
        {gl::TRIANGLE_STRIP, gl::UNSIGNED_INT, {0, 1, 2, 3}, {58, 58}, {-1, -1}},
        {gl::QUADS, gl::UNSIGNED_INT, {0, 1, 3, 2}, {5, 58}, {-1, -1}},
        {gl::TRIANGLE_FAN, gl::UNSIGNED_SHORT, {1, 3, 2}, {58, 58}, {5, 5}},
    };
    for (const Case &c : cases) {
        ClearScene();
        std::vector<BYTE> packed;
        for (uint32_t i : c.indices) {
            size_t size = c.type == gl::UNSIGNED_BYTE ? 1 : c.type == gl::UNSIGNED_SHORT ? 2 : 4;
            const BYTE *b = reinterpret_cast<const BYTE *>(&i);
            packed.insert(packed.end(), b, b + size);
        }
        const void *list = packed.data();
        const GLsizei count = static_cast<GLsizei>(c.indices.size());
        glMultiDrawElementsEXT(c.mode, &count, c.type, &list, 1);
        EXPECT_EQ(kRed, Pixel(int(c.lit.x), int(c.lit.y))) << c.mode;
        if (c.dark.x >= 0) {
            EXPECT_EQ(kBlack, Pixel(int(c.dark.x), int(c.dark.y))) << c.mode;
        }
    }
    glDisableClientState(gl::VERTEX_ARRAY);
}

TEST_F(GlGeometryTest, BufferNamesStayDistinctUntilDeleted)
{
    GLuint a = 0, b = 0, pair[2] = {0, 0};
    glGenBuffersARB(1, &a);
    glGenBuffers(1, &b);
    EXPECT_NE(0u, a);
    EXPECT_NE(a, b) << "a generated name is not handed out twice";
    glGenBuffersARB(2, pair);
    EXPECT_NE(pair[0], pair[1]);
    EXPECT_NE(a, pair[0]);
    EXPECT_NE(b, pair[1]);
    glDeleteBuffersARB(1, &a);
    GLuint again = 0;
    glGenBuffersARB(1, &again);
    EXPECT_EQ(a, again) << "a deleted name is free again";
    const GLuint outside = 1000;
    glDeleteBuffers(1, &outside);
}

TEST_F(GlGeometryTest, BufferOfFullVerticesIsMadeOnceAndReused)
{
    Vertex36 v[4] = {
        {-1, -1, 0, 0, 0, 1, {255, 0, 0, 255}, 0, 0}, {1, -1, 0, 0, 0, 1, {255, 0, 0, 255}, 1, 0},
        {-1, 1, 0, 0, 0, 1, {255, 0, 0, 255}, 0, 1}, {1, 1, 0, 0, 0, 1, {255, 0, 0, 255}, 1, 1}};
    GLuint name = MakeBuffer(v, sizeof(v));
    ASSERT_NE(0u, name);
    glEnableClientState(gl::VERTEX_ARRAY);
    glEnableClientState(gl::COLOR_ARRAY);
    glVertexPointer(3, gl::FLOAT, sizeof(Vertex36), nullptr);
    glColorPointer(4, gl::UNSIGNED_BYTE, sizeof(Vertex36), reinterpret_cast<const void *>(24));
    glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(kRed, Pixel(5, 5));
    EXPECT_EQ(kRed, Pixel(58, 58));

    GLBUFFER *record = g_gl.buffers[name];
    ASSERT_TRUE(record->vertexBuffer);
    EXPECT_EQ(0x152u, record->fvf);
    EXPECT_EQ(36u, record->stride);
    EXPECT_TRUE(record->data.empty()) << "the system copy is freed";
    EXPECT_EQ(sizeof(v), record->size);
    D3DVERTEXBUFFER_DESC desc;
    record->vertexBuffer->GetDesc(&desc);
    EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
    EXPECT_EQ(0x152u, desc.FVF);

    // Immediate drawing in between does not disturb the buffer's next draw.
    IDirect3DVertexBuffer9 *made = record->vertexBuffer;
    ClearScene();
    glColor3f(0, 0, 1);
    Draw(gl::TRIANGLES, {{-1, -1}, {-0.9, -1}, {-1, -0.9}});
    ClearScene();
    glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(made, g_gl.buffers[name]->vertexBuffer) << "made once";
    EXPECT_EQ(kRed, Pixel(32, 32));

    // Modes that a buffer cannot draw, and ranges outside the buffer, draw nothing.
    for (GLenum mode : {gl::QUADS, gl::LINE_LOOP}) {
        ClearScene();
        glDrawArrays(mode, 0, 4);
        EXPECT_EQ(kBlack, Pixel(32, 32)) << mode;
    }
    ClearScene();
    glDrawArrays(gl::TRIANGLE_STRIP, 2, 4);
    EXPECT_EQ(kBlack, Pixel(32, 32));

    // New data after the first draw is what the next draw shows.
    for (Vertex36 &x : v)
        x.rgba[0] = 0, x.rgba[1] = 255;
    glBufferDataARB(gl::ARRAY_BUFFER, sizeof(v), v, gl::STATIC_DRAW);
    ClearScene();
    glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(kGreen, Pixel(32, 32));

    // The target is ignored: an element-array binding replaces the bound name.
    glBindBufferARB(gl::ELEMENT_ARRAY_BUFFER, 0);
    EXPECT_EQ(0u, g_gl.boundBuffer);
    glBindBuffer(gl::ARRAY_BUFFER, name);
    glDeleteBuffersARB(1, &name);
    EXPECT_EQ(nullptr, g_gl.buffers[name]->vertexBuffer);
    ClearScene();
    glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(kBlack, Pixel(32, 32)) << "a deleted buffer draws nothing";
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    glDisableClientState(gl::VERTEX_ARRAY);
    glDisableClientState(gl::COLOR_ARRAY);
}

// Vertices of a buffer with no colour place are drawn in the current colour at each draw, with its
// alpha, as OpenGL draws vertices without a colour, and the device's lighting is left as it was.
TEST_F(GlGeometryTest, BufferWithoutAColourPlaceDrawsInTheCurrentColour)
{
    const float v[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    GLuint name = MakeBuffer(v, sizeof(v));
    glEnableClientState(gl::VERTEX_ARRAY);
    glVertexPointer(3, gl::FLOAT, 12, nullptr);
    glEnable(gl::BLEND);
    glBlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
    const struct
    {
        float r, g, b, a;
        uint32_t pixel;
    } cases[] = {{0, 0, 1, 1, kBlue}, {1, 0, 0, 1, kRed}, {0, 1, 0, 0.5f, 0xFF008000u}};
    for (const auto &c : cases) {
        glColor4f(c.r, c.g, c.b, c.a);
        ClearScene();
        glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
        EXPECT_NEAR(static_cast<int>((c.pixel >> 8) & 0xFF), static_cast<int>((Pixel(32, 32) >> 8) & 0xFF), 1);
        EXPECT_EQ(c.pixel & 0xFF00FF, Pixel(32, 32) & 0xFF00FF) << c.r << " " << c.g << " " << c.b << " " << c.a;
        EXPECT_EQ(0u, RenderState(D3DRS_LIGHTING)) << "lighting as it was";
    }
    glDisable(gl::BLEND);
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    glDeleteBuffersARB(1, &name);
    glDisableClientState(gl::VERTEX_ARRAY);
}

TEST_F(GlGeometryTest, BufferWithoutColoursTakesTheCurrentColourOnce)
{
    Vertex32 v[4] = {{-1, -1, 0, 0, 0, 1, 0, 0}, {1, -1, 0, 0, 0, 1, 1, 0}, {-1, 1, 0, 0, 0, 1, 0, 1},
                     {1, 1, 0, 0, 0, 1, 1, 1}};
    glColor3f(0, 0, 1);
    GLuint name = MakeBuffer(v, sizeof(v));
    glEnableClientState(gl::VERTEX_ARRAY);
    glVertexPointer(3, gl::FLOAT, sizeof(Vertex32), nullptr);
    glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(kBlue, Pixel(32, 32));
    EXPECT_EQ(36u, g_gl.buffers[name]->stride) << "widened to the full vertex";
    glColor3f(1, 0, 0);
    ClearScene();
    glDrawArrays(gl::TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(kBlue, Pixel(32, 32)) << "the colour was fixed when the buffer was made";

    // A stride without a vertex format draws nothing.
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    BYTE junk[160] = {};
    GLuint odd = MakeBuffer(junk, sizeof(junk));
    glVertexPointer(3, gl::FLOAT, 40, nullptr);
    ClearScene();
    glDrawArrays(gl::TRIANGLES, 0, 3);
    EXPECT_EQ(nullptr, g_gl.buffers[odd]->vertexBuffer);
    EXPECT_EQ(kBlack, Pixel(32, 32));
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    glDisableClientState(gl::VERTEX_ARRAY);
}

TEST_F(GlGeometryTest, BufferMultiDrawOfIndexLists)
{
    // Left half as two triangles, a triangle at the top right.
    const float xyz[7][3] = {{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}, {0, 1, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    GLuint name = MakeBuffer(xyz, sizeof(xyz));
    glEnableClientState(gl::VERTEX_ARRAY);
    glVertexPointer(3, gl::FLOAT, 12, nullptr);
    glColor3f(1, 1, 1);
    const uint16_t left[6] = {0, 1, 2, 2, 1, 3};
    const uint16_t right[3] = {4, 5, 6};
    const void *lists[2] = {left, right};
    const GLsizei counts[2] = {6, 3};
    glMultiDrawElements(gl::TRIANGLES, counts, gl::UNSIGNED_SHORT, lists, 2);
    EXPECT_EQ(0xFFFFFFFFu, Pixel(5, 5));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(28, 60));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(60, 40));
    EXPECT_EQ(kBlack, Pixel(60, 10));
    EXPECT_EQ(0x002u, g_gl.buffers[name]->fvf);

    // A list naming a vertex the buffer lacks is left out; the others are drawn.
    ClearScene();
    const uint32_t bad[3] = {0, 1, 99};
    const uint32_t good[3] = {4, 5, 6};
    const void *mixed[2] = {bad, good};
    const GLsizei three[2] = {3, 3};
    glMultiDrawElementsEXT(gl::TRIANGLES, three, gl::UNSIGNED_INT, mixed, 2);
    EXPECT_EQ(kBlack, Pixel(5, 5));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(60, 40));

    // Quad strips from a buffer's elements become one triangle strip.
    ClearScene();
    const uint32_t strip[4] = {0, 2, 1, 3};
    glDrawElements(gl::QUAD_STRIP, 4, gl::UNSIGNED_INT, strip);
    EXPECT_EQ(0xFFFFFFFFu, Pixel(5, 5));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(28, 60));
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    glDisableClientState(gl::VERTEX_ARRAY);
}

TEST_F(GlGeometryTest, BufferMultiDrawKeepsListOrderAndFacing)
{
    // A red quad over the window and a green one over its right half, each a strip of four.
    auto corner = [](float x, float y, BYTE r, BYTE g) { return Vertex36{x, y, 0, 0, 0, 1, {r, g, 0, 255}, 0, 0}; };
    const Vertex36 v[8] = {corner(-1, -1, 255, 0), corner(1, -1, 255, 0), corner(-1, 1, 255, 0), corner(1, 1, 255, 0),
                           corner(0, -1, 0, 255),  corner(1, -1, 0, 255), corner(0, 1, 0, 255),  corner(1, 1, 0, 255)};
    GLuint name = MakeBuffer(v, sizeof(v));
    glEnableClientState(gl::VERTEX_ARRAY);
    glEnableClientState(gl::COLOR_ARRAY);
    glVertexPointer(3, gl::FLOAT, sizeof(Vertex36), nullptr);
    glColorPointer(4, gl::UNSIGNED_BYTE, sizeof(Vertex36), reinterpret_cast<const void *>(24));
    glDisable(gl::DEPTH_TEST);
    // Back faces culled: a strip's second triangle shows only if it keeps the strip's facing.
    glFrontFace(gl::CCW);
    glCullFace(gl::BACK);
    const uint32_t red[4] = {0, 1, 2, 3}, green[4] = {4, 5, 6, 7};
    const GLsizei fours[2] = {4, 4};
    struct Case
    {
        const uint32_t *first, *second;
        uint32_t right;      // the right half's colour: the later list's
    } cases[] = {{red, green, kGreen}, {green, red, kRed}};
    for (const Case &c : cases) {
        ClearScene();
        glEnable(gl::CULL_FACE);
        const void *lists[2] = {c.first, c.second};
        glMultiDrawElements(gl::TRIANGLE_STRIP, fours, gl::UNSIGNED_INT, lists, 2);
        EXPECT_EQ(kRed, Pixel(5, 5)) << "first triangle";
        EXPECT_EQ(kRed, Pixel(20, 58)) << "second triangle";
        EXPECT_EQ(c.right, Pixel(36, 10));
        EXPECT_EQ(c.right, Pixel(60, 60));
    }

    // Draws of many lists: the index room is reused draw after draw and grows for a draw longer
    // than it, and each draw shows its own lists whatever came before.
    std::vector<const void *> many;
    for (int i = 0; i < 60000; ++i)
        many.push_back(i % 2 ? green : red);
    std::vector<GLsizei> counts(many.size(), 4);
    for (GLsizei n : {30001, 30000, 30001, 30000, 30001, 30000, 60000, 30001}) {
        ClearScene();
        glDisable(gl::CULL_FACE);
        glMultiDrawElements(gl::TRIANGLE_STRIP, counts.data(), gl::UNSIGNED_INT, many.data(), n);
        EXPECT_EQ(n % 2 ? kRed : kGreen, Pixel(60, 60)) << n;
        EXPECT_EQ(kRed, Pixel(5, 5)) << n;
    }
    ASSERT_TRUE(g_gl.indexBuffer);
    D3DINDEXBUFFER_DESC ib;
    g_gl.indexBuffer->GetDesc(&ib);
    EXPECT_EQ(D3DFMT_INDEX32, ib.Format);
    EXPECT_EQ(D3DPOOL_DEFAULT, ib.Pool);
    EXPECT_TRUE(ib.Usage & D3DUSAGE_DYNAMIC);
    EXPECT_GE(ib.Size, 60000u * 6 * 4) << "grown for the longest draw";
    EXPECT_LE(ib.Size, 0x4000000u);

    glDeleteBuffersARB(1, &name);

    // Line strips join as lines: along a row of pixels, then up a column.
    auto at = [&](int x, int y) { return corner(static_cast<float>(C(x)), static_cast<float>(C(y)), 255, 0); };
    const Vertex36 path[3] = {at(2, 10), at(60, 10), at(60, 50)};
    name = MakeBuffer(path, sizeof(path));
    ClearScene();
    const uint32_t along[3] = {0, 1, 2};
    glDrawElements(gl::LINE_STRIP, 3, gl::UNSIGNED_INT, along);
    EXPECT_EQ(kRed, Pixel(30, 10));
    EXPECT_EQ(kRed, Pixel(60, 30));
    EXPECT_EQ(kBlack, Pixel(30, 30)) << "no closing segment";
    glBindBufferARB(gl::ARRAY_BUFFER, 0);
    glDisableClientState(gl::VERTEX_ARRAY);
    glDisableClientState(gl::COLOR_ARRAY);
    glDeleteBuffersARB(1, &name);
}

TEST_F(GlGeometryTest, BuffersOfTheOnlyContextGoWithIt)
{
    const float xyz[3][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    MakeBuffer(xyz, sizeof(xyz));
    glEnableClientState(gl::VERTEX_ARRAY);
    glVertexPointer(3, gl::FLOAT, 12, nullptr);
    glDrawArrays(gl::TRIANGLES, 0, 3);
    ASSERT_EQ(2u, g_gl.buffers.GetCount());
    wglMakeCurrent(NULL, NULL);
    EXPECT_TRUE(wglDeleteContext(m_hRC));
    m_hRC = NULL;
    EXPECT_EQ(0u, g_gl.buffers.GetCount()) << "the buffer table is freed with the last context";
    EXPECT_EQ(0u, g_gl.vertices.GetCapacity());
}

// Pixel (i, j) of OpenGL holds the window square from (i, j) to (i + 1, j + 1); Direct3D 9 centres
// its pixels on whole coordinates. A point or an edge at a window position off the pixel centres
// still falls into OpenGL's pixel: a one-pixel probe drawn where gluProject puts a spot is read
// back at that position truncated, as the engine's light maps do.
TEST_F(GlGeometryTest, PointsAndEdgesFallIntoOpenGLsPixels)
{
    auto ndc = [](double window) { return window / 32.0 - 1.0; };
    // The projection set while another viewport was in place moves with the new viewport.
    glViewport(0, 0, 16, 16);
    glMatrixMode(gl::PROJECTION);
    glLoadIdentity();
    glMatrixMode(gl::MODELVIEW);
    glViewport(0, 0, kSize, kSize);

    // On whole coordinates too, where the engine's light maps put their probes: the pixel to the
    // right and above.
    const P2 points[] = {{10.75, 20.75}, {30.25, 40.25}, {50.5, 12.9}, {5.1, 58.6}, {48, 48}, {20, 33.5}, {40.5, 7}};
    glColor3f(1, 0, 0);
    glBegin(gl::POINTS);
    for (const P2 &p : points)
        glVertex3d(ndc(p.x), ndc(p.y), 0);
    glEnd();
    for (const P2 &p : points) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        EXPECT_EQ(kRed, Pixel(x, y)) << p.x << ", " << p.y;
        EXPECT_EQ(kBlack, Pixel(x + 1, y)) << p.x << ", " << p.y;
        EXPECT_EQ(kBlack, Pixel(x - 1, y)) << p.x << ", " << p.y;
        EXPECT_EQ(kBlack, Pixel(x, y + 1)) << p.x << ", " << p.y;
        EXPECT_EQ(kBlack, Pixel(x, y - 1)) << p.x << ", " << p.y;
    }

    // A square from window position 10.4 to 20.4 covers the pixels whose centres lie inside:
    // 10 to 19 in both directions.
    ClearScene();
    glColor3f(0, 1, 0);
    glBegin(gl::QUADS);
    glVertex3d(ndc(10.4), ndc(10.4), 0), glVertex3d(ndc(20.4), ndc(10.4), 0);
    glVertex3d(ndc(20.4), ndc(20.4), 0), glVertex3d(ndc(10.4), ndc(20.4), 0);
    glEnd();
    for (int i : {10, 15, 19}) {
        EXPECT_EQ(kGreen, Pixel(i, 10)) << i;
        EXPECT_EQ(kGreen, Pixel(10, i)) << i;
        EXPECT_EQ(kGreen, Pixel(i, 19)) << i;
        EXPECT_EQ(kGreen, Pixel(19, i)) << i;
        EXPECT_EQ(kBlack, Pixel(i, 9)) << i;
        EXPECT_EQ(kBlack, Pixel(9, i)) << i;
        EXPECT_EQ(kBlack, Pixel(i, 20)) << i;
        EXPECT_EQ(kBlack, Pixel(20, i)) << i;
    }

    // glGet answers the matrix that was loaded, without the move.
    GLfloat m[16];
    glGetFloatv(gl::PROJECTION_MATRIX, m);
    EXPECT_EQ(0.0f, m[12]);
    EXPECT_EQ(0.0f, m[13]);
}

// A multi-draw of index lists in client memory gathers the vertices up to the highest index once
// for the call, not once for each list.
TEST_F(GlGeometryTest, ClientMultiDrawGathersTheVerticesOncePerCall)
{
    // 16 x 16 squares of 4 x 4 pixels, each a strip of its own four vertices; every other one drawn.
    std::vector<float> xy;
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            const double x0 = col / 8.0 - 1, y0 = row / 8.0 - 1, x1 = x0 + 1 / 8.0, y1 = y0 + 1 / 8.0;
            const double corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
            for (const auto &c : corners)
                xy.push_back(static_cast<float>(c[0])), xy.push_back(static_cast<float>(c[1]));
        }
    std::vector<std::vector<uint32_t>> lists;
    for (uint32_t square = 0; square < 256; square += 2)
        lists.push_back({4 * square, 4 * square + 1, 4 * square + 2, 4 * square + 3});
    std::vector<const void *> pointers;
    std::vector<GLsizei> counts;
    for (const auto &l : lists)
        pointers.push_back(l.data()), counts.push_back(4);

    glVertexPointer(2, gl::FLOAT, 0, xy.data());
    glEnableClientState(gl::VERTEX_ARRAY);
    glColor3f(0, 0, 1);
    for (GLenum mode : {gl::TRIANGLE_STRIP, gl::QUADS}) {
        ClearScene();
        if (mode == gl::QUADS)       // quads go corner by corner around
            for (auto &l : lists)
                std::swap(l[2], l[3]);
        const uint64_t before = g_gl.gatheredVertices;
        glMultiDrawElementsEXT(mode, counts.data(), gl::UNSIGNED_INT, pointers.data(),
                               static_cast<GLsizei>(lists.size()));
        EXPECT_EQ(4u * 254 + 4, g_gl.gatheredVertices - before) << "vertices 0 to the highest index, once";
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col) {
                const bool drawn = (row * 16 + col) % 2 == 0;
                EXPECT_EQ(drawn ? kBlue : kBlack, Pixel(4 * col + 2, 4 * row + 2)) << mode << " " << col << ", " << row;
            }
    }
    glDisableClientState(gl::VERTEX_ARRAY);
}
