// Grids, pipelines, lathes and meshes as children of a model, through a model file and back.
#include "PrimitiveTest.h"

#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroModel.h>

#include <iterator>
#include <string>

namespace {

// The loaded children are matched against this order by index.
const TYPECODE kChildren[] = {TC_GRID, TC_PIPELINE, TC_LATHE, TC_MESH};

// GetTempFileNameA with 0 as the unique number creates the empty file; the test deletes it at the
// end.
std::string TempPath()
{
    char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "swp", 0, path);
    return path;
}

// A small tetrahedron with texture coordinates on one face.
void FillMesh(IMesh *mesh)
{
    const VERTEX3D points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const TEXCOORD coords[] = {{0, 0}, {1, 0}, {0, 1}};
    const DWORD triangles[] = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    const DWORD none = 0xFFFFFFFF;
    // Three texture indices per triangle; only the first triangle has coordinates, 0xFFFFFFFF
    // marks none.
    const DWORD texIndices[] = {0, 1, 2, none, none, none, none, none, none, none, none, none};
    ASSERT_EQ(mesh->AddVertices(points, 4), S_OK);
    ASSERT_EQ(mesh->AddTexCoords(coords, 3), S_OK);
    ASSERT_EQ(mesh->AddTriangles(triangles, texIndices, 4), S_OK);
}

using SweepModelFileTest = PrimitiveTest;

// Each child's bytes and triangle-list export are taken before saving, then compared after
// loading: bytes exactly, points exactly on every fifth vertex.
TEST_F(SweepModelFileTest, ChildrenComeBackByteForByteWithTheSameShape)
{
    IModel *model = Create<IModel>(IID_IModel);
    std::vector<Bytes> written;
    std::vector<std::vector<VERTEX3DCT>> exported;
    for (TYPECODE code : kChildren) {
        IRenderObject *child = nullptr;
        ASSERT_EQ(model->AddChild(code, &child), S_OK);
        // The pipeline and lathe start with random vertices; the grid with its regular lattice.
        if (code == TC_MESH)
            FillMesh(static_cast<IMesh *>(child));
        child->SetName("Swept", FALSE);
        written.push_back(Write(child));
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        // All four children are exported through IGrid's AddToVertexBuffer; a failure prints the
        // type code in hex.
        EXPECT_EQ(static_cast<IGrid *>(child)->AddToVertexBuffer(1, sink, TRUE), S_OK) << std::hex << code;
        exported.push_back(SinkVertices(sink));
        sink->Release();
        child->Release();
    }
    // Mode 1 gives a triangle list: 4 x 3 = 12 vertices.
    EXPECT_EQ(exported.back().size(), 12u);   // the mesh's four triangles
    const std::string path = TempPath();
    ASSERT_EQ(SaveModelToFileA(model, path.c_str()), S_OK);

    IModel *loaded = Create<IModel>(IID_IModel);
    ASSERT_EQ(LoadModelFromFileA(loaded, path.c_str(), m_pWarnings), S_OK);
    EXPECT_TRUE(Warnings().empty());
    int count = 0;
    loaded->GetChildCount(&count);
    ASSERT_EQ(count, static_cast<int>(std::size(kChildren)));
    for (UINT i = 0; i < std::size(kChildren); ++i) {
        IRenderObject *child = nullptr;
        ASSERT_EQ(loaded->GetChild(i, &child), S_OK);
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        EXPECT_EQ(code, kChildren[i]);
        // The loaded child must write the very bytes written before the save.
        EXPECT_EQ(Write(child), written[i]) << std::hex << code;
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(static_cast<IGrid *>(child)->AddToVertexBuffer(1, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> again = SinkVertices(sink);
        sink->Release();
        ASSERT_EQ(again.size(), exported[i].size()) << std::hex << code;
        for (size_t k = 0; k < again.size(); k += 5)
            ExpectPoint(again[k], exported[i][k].x, exported[i][k].y, exported[i][k].z, 0);
        child->Release();
    }
    DeleteFileA(path.c_str());
    loaded->Release();
    model->Release();
}

} // namespace
