// CPU vertex buffers: conversions between the four formats, errors and the factory's list.
#include "TestClasses.h"

class VertexBuffers : public EngineTest
{
protected:
    // EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot sit in a
    // function that returns a value; on failure the null buffer is returned.
    IVertexBuffer *Make(UINT format)
    {
        IVertexBuffer *buffer = nullptr;
        EXPECT_EQ(m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, format, &buffer), S_OK);
        return buffer;
    }
};

TEST_F(VertexBuffers, ConversionsKeepSharedFieldsAndZeroTheRest)
{
    // By the table below, format 0 keeps only the position, 1 adds the colour, 2 adds u and v, and
    // 3 keeps everything.
    const VERTEX3DCT full(1, 2, 3, 0xAABBCCDD, 0.25, 0.75);
    // For each buffer format: what a full vertex keeps, read back as a full vertex.
    const struct { UINT format; COLORREF color; double u, v; } cases[] = {
        {0, 0, 0, 0}, {1, 0xAABBCCDD, 0, 0}, {2, 0, 0.25, 0.75}, {3, 0xAABBCCDD, 0.25, 0.75},
    };
    for (const auto &c : cases) {
        IVertexBuffer *buffer = Make(c.format);
        int format = -1;
        buffer->GetFormat(&format);
        EXPECT_EQ(format, static_cast<int>(c.format));
        ASSERT_EQ(buffer->AddVertex(&full, 3), S_OK);
        // Filled with 9s so that a zero read back proves the buffer wrote zeros into the fields
        // its format lacks.
        VERTEX3DCT out(9, 9, 9, 9, 9, 9);
        ASSERT_EQ(buffer->GetVertex(0, &out, 3), S_OK);
        EXPECT_EQ(out.x, 1);
        EXPECT_EQ(out.z, 3);
        EXPECT_EQ(out.color, c.color) << c.format;
        EXPECT_EQ(out.u, c.u);
        EXPECT_EQ(out.v, c.v);
        buffer->Release();
    }

    // A plain vertex in a coloured buffer, read as a textured vertex: u and v must come back 0
    // over the 7s.
    IVertexBuffer *coloured = Make(1);
    VERTEX3D plain(4, 5, 6);
    coloured->AddVertex(&plain, 0);
    VERTEX3DT textured(7, 7, 7, 7, 7);
    coloured->GetVertex(0, &textured, 2);
    EXPECT_EQ(textured.x, 4);
    EXPECT_EQ(textured.u, 0);
    EXPECT_EQ(textured.v, 0);
    coloured->Release();
}

TEST_F(VertexBuffers, ErrorsChangeNothing)
{
    IVertexBuffer *buffer = Make(0);
    VERTEX3D v(1, 2, 3);
    UINT count = 9;
    // Format 4 and a null vertex both fail, and the count checked below shows that neither failing
    // add stored anything.
    EXPECT_EQ(buffer->AddVertex(&v, 4), E_INVALIDARG);
    EXPECT_EQ(buffer->AddVertex(nullptr, 0), E_POINTER);
    buffer->GetCount(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer->GetVertex(0, &v, 0), E_INVALIDARG);
    // The null output wins over both the empty buffer and format 7, so the pointer is checked
    // first.
    EXPECT_EQ(buffer->GetVertex(0, nullptr, 7), E_POINTER);
    buffer->AddVertex(&v, 0);
    EXPECT_EQ(buffer->GetVertex(0, &v, -1), E_INVALIDARG);
    // Only one vertex is stored, so index 1 is past the end.
    EXPECT_EQ(buffer->RemoveVertex(1), E_INVALIDARG);
    EXPECT_EQ(buffer->GetCount(nullptr), E_POINTER);

    VERTEX3D second(5, 6, 7);
    buffer->AddVertex(&second, 0);
    // Removing index 0 shifts the second vertex down, which the read of x == 5 confirms.
    EXPECT_EQ(buffer->RemoveVertex(0), S_OK);
    VERTEX3D out;
    buffer->GetVertex(0, &out, 0);
    EXPECT_EQ(out.x, 5);
    buffer->Clear();
    buffer->AddVertex(&v, 0);
    buffer->GetCount(&count);
    EXPECT_EQ(count, 1u);
    buffer->GetVertex(0, &out, 0);
    EXPECT_EQ(out.x, 1);

    // The factory lists every live buffer; releasing this test's only reference takes it off the
    // list.
    EXPECT_EQ(m_pOwnFactory->VertexBuffers().GetCount(), 1u);
    buffer->Release();
    EXPECT_EQ(m_pOwnFactory->VertexBuffers().GetCount(), 0u);
}
