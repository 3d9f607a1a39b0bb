// Triangle and quad: their properties, defaults and triangle lists, and the cached face settings.
#include "PrimitiveTest.h"

#include "Face.h"

namespace {

// The default of one corner, compared field by field with what GetVertex returns and with what an
// export writes.
struct VertexDefault
{
    double x, y, z;
    COLORREF color;
    double u, v;
};

// The triangle's three corners differ in position and colour. The quad's four share one colour and
// differ in position and texture coordinates, so CornersOf can still tell each corner apart.
const VertexDefault kTriangleVertices[] = {{0.5, 0.5, 0.5, 0x00FFAF7F, 0, 0},
                                           {-0.5, -0.5, -0.5, 0x00AF7F3F, 0, 1},
                                           {-0.2, -0.2, 0.2, 0x007F3F1F, 1, 1}};
const VertexDefault kQuadVertices[] = {{-0.5, -0.5, -0.5, 0x00FFAF7F, 0, 1},
                                       {-0.5, 0.5, 0.5, 0x00FFAF7F, 0, 0},
                                       {0.5, 0.5, 0.5, 0x00FFAF7F, 1, 0},
                                       {0.5, -0.5, -0.5, 0x00FFAF7F, 1, 1}};

class FaceTest : public PrimitiveTest
{
protected:
    // The face interfaces share their layout, so one helper serves both.
    template <class I>
    void ExpectFaceProperties(I *face, const VertexDefault *vertices, DWORD count)
    {
        // There are eleven fixed properties followed by one per vertex: 14 for the triangle and 15
        // for the quad, matching the property counts in the FrameTest table.
        ASSERT_EQ(PropertyCount(face), 11 + count);
        IBOOLProperty *blend = nullptr, *inverted = nullptr;
        IProperty *enable = nullptr, *function = nullptr, *reference = nullptr;
        IDWORDProperty *cull = nullptr, *state = nullptr;
        IINTProperty *texture = nullptr;
        face->GetAlphaBlend(&blend);
        face->GetAlphaFunc(0, &enable);
        face->GetAlphaFunc(1, &function);
        face->GetAlphaFunc(2, &reference);
        face->GetCullMode(&cull);
        face->GetNormalInvertedState(&inverted);
        face->GetRenderState(&state);
        face->GetTexture(&texture);
        // Index 0 is the vertex shader. The same object appears again at index 10, so the expected
        // table lists it at both places.
        IProperty *shader = PropertyAt(face, 0);
        // The nullptr at index 6 makes the loop skip that slot. It holds the fragment shader,
        // which is checked by its type right after the loop.
        const IProperty *expected[] = {shader, blend,   enable, function, reference, cull,
                                       nullptr, inverted, state, texture, shader};
        for (UINT i = 0; i < 11; ++i) {
            if (expected[i]) {
                EXPECT_EQ(PropertyAt(face, i), expected[i]) << i;
            }
        }
        TYPECODE type = 0;
        PropertyAt(face, 6)->GetTypeCode(&type);
        EXPECT_EQ(type, TC_INT);   // the fragment shader, which has no accessor

        struct IntCase
        {
            UINT index;
            int64_t value;
        };
        // These are the defaults by index. Index 3 is the alpha function at 1, index 4 the
        // reference at 1, index 8 the render state at 2, and the fragment shader, texture and
        // vertex shader at indices 6, 9 and 10 are all -1.
        const IntCase values[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 0}, {6, -1}, {7, 0}, {8, 2}, {9, -1}, {10, -1}};
        for (const IntCase &c : values) {
            int64_t value = 0;
            IProperty *p = PropertyAt(face, c.index);
            // The type is read at run time, so one table covers BOOL, INT and DWORD properties.
            // Any type other than INT or BOOL is read as a DWORD.
            p->GetTypeCode(&type);
            if (type == TC_INT) {
                int v = 0;
                static_cast<IINTProperty *>(p)->GetValue(&v);
                value = v;
            } else if (type == TC_BOOL) {
                BOOL v = 0;
                static_cast<IBOOLProperty *>(p)->GetValue(&v);
                value = v;
            } else {
                DWORD v = 0;
                static_cast<IDWORDProperty *>(p)->GetValue(&v);
                value = v;
            }
            EXPECT_EQ(value, c.value) << "index " << c.index;
        }
        // Vertex i must be the very property at index 11 + i, not an equal copy of it.
        for (DWORD i = 0; i < count; ++i) {
            IVERTEX3DCTProperty *p = nullptr;
            ASSERT_EQ(face->GetVertex(i, &p), S_OK);
            EXPECT_EQ(PropertyAt(face, 11 + i), p);
            VERTEX3DCT v;
            p->GetValue(&v);
            EXPECT_EQ(v.x, vertices[i].x);
            EXPECT_EQ(v.y, vertices[i].y);
            EXPECT_EQ(v.z, vertices[i].z);
            EXPECT_EQ(v.color, vertices[i].color);
            EXPECT_EQ(v.u, vertices[i].u);
            EXPECT_EQ(v.v, vertices[i].v);
        }
        // The first invalid index, the one after it, and the largest DWORD are all refused. The
        // out pointer, preset to a non-null value, must come back null.
        for (DWORD bad : {count, count + 1, DWORD(0xFFFFFFFF)}) {
            IVERTEX3DCTProperty *p = reinterpret_cast<IVERTEX3DCTProperty *>(1);
            EXPECT_EQ(face->GetVertex(bad, &p), E_INVALIDARG);
            EXPECT_EQ(p, nullptr);
        }
        EXPECT_EQ(face->GetVertex(0, nullptr), E_POINTER);
        IProperty *out = reinterpret_cast<IProperty *>(1);
        EXPECT_EQ(face->GetAlphaFunc(3, &out), E_INVALIDARG);
        EXPECT_EQ(out, nullptr);
        // Index 3 is out of range too, yet the answer is E_POINTER, so the null out pointer is
        // checked before the index.
        EXPECT_EQ(face->GetAlphaFunc(3, nullptr), E_POINTER);
        EXPECT_EQ(face->GetCullMode(nullptr), E_POINTER);
        EXPECT_EQ(face->GetNormalInvertedState(nullptr), E_POINTER);
        EXPECT_EQ(face->GetTexture(nullptr), E_POINTER);
    }

    // The corners a mode exports, by their default x, y, z.
    static std::vector<int> CornersOf(IVertexBuffer *sink, const VertexDefault *vertices, int count)
    {
        std::vector<int> corners;
        for (const VERTEX3DCT &v : SinkVertices(sink)) {
            int found = -1;
            for (int i = 0; i < count; ++i)
                if (v.x == vertices[i].x && v.y == vertices[i].y && v.z == vertices[i].z && v.color == vertices[i].color &&
                    v.u == vertices[i].u && v.v == vertices[i].v)
                    found = i;
            corners.push_back(found);
        }
        return corners;
    }
};

TEST_F(FaceTest, TrianglePropertiesAndDefaults)
{
    ITriangle *triangle = Create<ITriangle>(IID_ITriangle);
    ExpectFaceProperties(triangle, kTriangleVertices, 3);
    triangle->Release();
}

TEST_F(FaceTest, QuadPropertiesAndDefaults)
{
    IQuad *quad = Create<IQuad>(IID_IQuad);
    ExpectFaceProperties(quad, kQuadVertices, 4);
    quad->Release();
}

TEST_F(FaceTest, TriangleIsItsOwnTriangleList)
{
    ITriangle *triangle = Create<ITriangle>(IID_ITriangle);
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
    // Modes 0 and 1 both give the three corners in table order, and each call clears the sink
    // first.
    for (UINT mode : {0u, 1u}) {
        EXPECT_EQ(triangle->AddToVertexBuffer(mode, sink, TRUE), S_OK);
        EXPECT_EQ(CornersOf(sink, kTriangleVertices, 3), (std::vector<int>{0, 1, 2}));
    }
    // A setter on vertex 1 shows in the next export.
    IVERTEX3DCTProperty *p = nullptr;
    triangle->GetVertex(1, &p);
    VERTEX3DCT moved(1, 2, 3, 0x01020304, 0.5, 0.25);
    p->SetValue(&moved);
    EXPECT_EQ(triangle->AddToVertexBuffer(0, sink, TRUE), S_OK);
    // Vertex 1 is the second one written, as the corner order above shows.
    VERTEX3DCT out = SinkVertices(sink)[1];
    ExpectPoint(out, 1, 2, 3, 0);
    EXPECT_EQ(out.color, 0x01020304u);
    EXPECT_EQ(out.u, 0.5);
    sink->Release();
    triangle->Release();
}

TEST_F(FaceTest, QuadSplitsAlongItsDiagonal)
{
    IQuad *quad = Create<IQuad>(IID_IQuad);
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
    EXPECT_EQ(quad->AddToVertexBuffer(0, sink, TRUE), S_OK);
    EXPECT_EQ(CornersOf(sink, kQuadVertices, 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(quad->AddToVertexBuffer(1, sink, TRUE), S_OK);
    // Mode 1 gives two triangles, corners 3, 0, 2 and then 0, 2, 1. Both share the edge between
    // corners 0 and 2.
    EXPECT_EQ(CornersOf(sink, kQuadVertices, 4), (std::vector<int>{3, 0, 2, 0, 2, 1}));
    // Without clear, the six come behind what is there.
    EXPECT_EQ(quad->AddToVertexBuffer(1, sink, FALSE), S_OK);
    EXPECT_EQ(CornersOf(sink, kQuadVertices, 4), (std::vector<int>{3, 0, 2, 0, 2, 1, 3, 0, 2, 0, 2, 1}));
    sink->Release();

    // Three records where four belong: one warning, the fourth vertex kept.
    std::vector<Section> sections = ParseSections(Write(quad));
    // Id 3 is SN_QUAD_VERTICES, which is 224 bytes for four vertices, so 56 bytes each. Cutting it
    // to 168 leaves exactly three whole records.
    for (Section &s : sections)
        if (s.id == 3)
            s.payload.resize(168);
    IQuad *copy = Create<IQuad>(IID_IQuad);
    Read(copy, Serialize(sections));
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Attempt reading object \"Quad\", section \"SN_QUAD_VERTICES\" beyond end of stream.");
    // Equal output shows the fourth vertex kept its default, which matches the source because the
    // source quad is also new.
    EXPECT_EQ(Write(copy), Write(quad));
    copy->Release();
    quad->Release();
}

// The rebuild caches the effective settings and resolves texture and shaders from the parent
// model; a shader of the wrong kind does not count.
TEST_F(FaceTest, CachedSettingsResolveThroughTheModel)
{
    // The model holds two textures and two shaders. The face's integer properties select from
    // these lists by position: texture 1 means textureB, and shader 1 means fragmentShader.
    CStandInModel *model = new CStandInModel(m_pOwnFactory);
    CStandInLink *textureA = new CStandInLink(m_pOwnFactory, TC_TEXTURE_RGB24);
    CStandInLink *textureB = new CStandInLink(m_pOwnFactory, TC_TEXTURE_RGBA32);
    CStandInLink *vertexShader = new CStandInLink(m_pOwnFactory, TC_VERTEXSHADER);
    CStandInLink *fragmentShader = new CStandInLink(m_pOwnFactory, TC_FRAGMENTSHADER);
    model->Append(kavro::ModelList::Textures, textureA);
    model->Append(kavro::ModelList::Textures, textureB);
    model->Append(kavro::ModelList::Shaders, vertexShader);
    model->Append(kavro::ModelList::Shaders, fragmentShader);

    IQuad *quad = Create<IQuad>(IID_IQuad);
    // The concrete class is needed to read the draw data and the cached vertex shader, which no
    // interface shows.
    CQuad *own = static_cast<CQuad *>(quad);
    model->Adopt(quad);
    IINTProperty *texture = nullptr;
    quad->GetTexture(&texture);
    // The fragment shader has no accessor, so it is reached by index 6, and the vertex shader by
    // index 0.
    IINTProperty *fragment = static_cast<IINTProperty *>(PropertyAt(quad, 6));
    IINTProperty *vertex = static_cast<IINTProperty *>(PropertyAt(quad, 0));
    IBOOLProperty *inverted = nullptr;
    quad->GetNormalInvertedState(&inverted);
    IProperty *function = nullptr;
    quad->GetAlphaFunc(1, &function);

    struct Case
    {
        int texture, fragment, vertex;
        BOOL inverted;
        kavro::ObjectCore *expectTexture, *expectFragment, *expectVertex;
        int sign;
    };
    // In row 2, fragment 0 selects vertexShader and vertex 1 selects fragmentShader, so neither
    // resolves. Texture 0 still selects textureA. Only TRUE for the inverted state turns the
    // normal sign to -1.
    const Case cases[] = {
        {1, 1, 0, TRUE, textureB, fragmentShader, vertexShader, -1},
        {0, 0, 1, FALSE, textureA, nullptr, nullptr, 1},          // shaders of the wrong kind
        {2, -1, -1, FALSE, nullptr, nullptr, nullptr, 1},         // past the list, none
        {0x00010000, 0x00010001, 0x00010000, FALSE, nullptr, nullptr, nullptr, 1},   // no model above
    };
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
    for (const Case &c : cases) {
        texture->SetValue(c.texture);
        fragment->SetValue(c.fragment);
        vertex->SetValue(c.vertex);
        inverted->SetValue(c.inverted);
        // The alpha function is set to 6 in every row. The render state is never set, so it keeps
        // its default of 2.
        static_cast<IDWORDProperty *>(function)->SetValue(6);
        // The settings are rebuilt inside AddToVertexBuffer, so the draw data is only read after
        // this call.
        ASSERT_EQ(quad->AddToVertexBuffer(0, sink, TRUE), S_OK);
        const auto &draw = own->GetDrawData();
        EXPECT_EQ(draw.settings.texture, c.expectTexture) << c.texture;
        EXPECT_EQ(draw.settings.fragmentShader, c.expectFragment) << c.fragment;
        EXPECT_EQ(own->CachedVertexShader(), c.expectVertex) << c.vertex;
        EXPECT_EQ(draw.normalSign, c.sign);
        EXPECT_EQ(draw.settings.alphaFunction, 6);
        EXPECT_EQ(draw.settings.renderState, 2);
    }
    sink->Release();

    // The parent link is cleared first, and the quad is released before the model is deleted, so
    // the quad never refers to a freed model.
    kavro::CoreOf(quad)->SetParentCore(nullptr);
    quad->Release();
    delete model;
    // The links were created with new and are deleted here, after the model that listed them.
    for (CStandInLink *link : {textureA, textureB, vertexShader, fragmentShader})
        delete link;
}

} // namespace
