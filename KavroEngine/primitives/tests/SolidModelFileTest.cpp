// Every solid and curved class (each cylindric-solid variant too) as a child of a model, through
// a model file and back.
#include "PrimitiveTest.h"

#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroSolids.h>

#include <iterator>
#include <string>

namespace {

// The type codes the test adds as children, in order: the loaded model is checked by index, so
// GetChild(i) must give back kChildren[i], and the three cylindric codes must survive as distinct
// variants.
const TYPECODE kChildren[] = {TC_BOX,    TC_HEXAHEDRON, TC_CYLINDRICSOLID_CYLINDER, TC_CYLINDRICSOLID_CONE,
                              TC_CYLINDRICSOLID_FREE, TC_SPHERE, TC_TORUS, TC_SPIRAL};

class SolidModelFileTest : public PrimitiveTest
{
protected:
    // GetTempFileNameA with 0 as its unique number creates an empty file of prefix "sld" in the
    // temp folder, which is why the path is deleted at the end; neither call's result is checked.
    std::string TempPath()
    {
        char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "sld", 0, path);
        return path;
    }
};

TEST_F(SolidModelFileTest, ChildrenComeBackWithEveryValueLinkAndVariant)
{
    IModel *model = Create<IModel>(IID_IModel);
    // One int link at index 0 of the model's list, the index that SetLink(0) below points to; the
    // test drops its own reference right away.
    IPropertyLink *link = nullptr;
    ASSERT_EQ(model->AddPropertyLink(TC_INT, &link), S_OK);
    link->Release();
    std::vector<Bytes> written;
    std::vector<std::vector<VERTEX3DCT>> exported;
    for (TYPECODE code : kChildren) {
        IRenderObject *child = nullptr;
        ASSERT_EQ(model->AddChild(code, &child), S_OK);
        MutateProperties(child, -1, false);
        PropertyAt(child, 0)->SetLink(0);   // the vertex shader, on the model's link
        if (code == TC_BOX) {
            // The box's diffused state is not stored: a loaded box is never diffused.
            IBOOLProperty *diffused = nullptr;
            static_cast<IBox *>(child)->GetState(0, &diffused);
            diffused->SetValue(FALSE);
        }
        // Each child's bytes are kept before saving, to be compared byte for byte with the loaded
        // child.
        written.push_back(Write(child));
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        // The cast to IBox serves every class because AddToVertexBuffer sits at the same place in
        // each class interface; mode 1 gives the triangles.
        EXPECT_EQ(static_cast<IBox *>(child)->AddToVertexBuffer(1, sink, TRUE), S_OK);
        exported.push_back(SinkVertices(sink));
        sink->Release();
        child->Release();
    }
    const std::string path = TempPath();
    // The ASSERTs return without deleting the file or releasing the models when they fail.
    ASSERT_EQ(SaveModelToFileA(model, path.c_str()), S_OK);

    IModel *loaded = Create<IModel>(IID_IModel);
    // Load warnings go to m_pWarnings; an empty list means the file was read without complaint.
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
        // Equal bytes mean every value, link index and variant came back.
        EXPECT_EQ(Write(child), written[i]) << std::hex << code;
        // The same shape comes out of the loaded object.
        IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3DCT);
        EXPECT_EQ(static_cast<IBox *>(child)->AddToVertexBuffer(1, sink, TRUE), S_OK);
        std::vector<VERTEX3DCT> again = SinkVertices(sink);
        sink->Release();
        ASSERT_EQ(again.size(), exported[i].size()) << std::hex << code;
        // Every 7th vertex is compared, with a tolerance of 0, so the sampled coordinates must
        // match exactly.
        for (size_t k = 0; k < again.size(); k += 7)
            ExpectPoint(again[k], exported[i][k].x, exported[i][k].y, exported[i][k].z, 0);
        child->Release();
    }
    DeleteFileA(path.c_str());
    loaded->Release();
    model->Release();
}

} // namespace
