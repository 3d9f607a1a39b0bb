// Every point, line and face class as a child of a model, through a model file and back.
#include "PrimitiveTest.h"

#include <KavroEngine/KavroModel.h>

#include <iterator>
#include <string>

namespace {

// One row per child type: its type code, the position of its vertex-count property (or -1 when
// there is none to set), and the count to put there.
struct Child
{
    TYPECODE typeCode;
    int vertexCountIndex;
    DWORD vertexCount;   // set before the other values, 0 to keep
};

// Seven classes. Only the polyline and the polygon get a count: 7 at property 6 and 5 at property
// 10.
const Child kChildren[] = {{TC_VERTEX, -1, 0},  {TC_LINE, -1, 0},    {TC_POLYLINE, 6, 7}, {TC_TRIANGLE, -1, 0},
                           {TC_QUAD, -1, 0},    {TC_POLYGON, 10, 5}, {TC_CIRCLE, -1, 0}};

class ModelFileTest : public PrimitiveTest
{
protected:
    // GetTempFileNameA with 0 as the unique number creates an empty file and returns its name. The
    // test deletes the file at the end.
    std::string TempPath()
    {
        char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "prm", 0, path);
        return path;
    }
};

TEST_F(ModelFileTest, ChildrenComeBackWithEveryValueAndLink)
{
    IModel *model = Create<IModel>(IID_IModel);
    IPropertyLink *link = nullptr;
    // Link index 0 of the model, the one each child's property 0 is linked to below.
    ASSERT_EQ(model->AddPropertyLink(TC_INT, &link), S_OK);
    link->Release();
    std::vector<Bytes> written;
    for (const Child &c : kChildren) {
        IRenderObject *child = nullptr;
        ASSERT_EQ(model->AddChild(c.typeCode, &child), S_OK);
        if (c.vertexCount)
            static_cast<IDWORDProperty *>(PropertyAt(child, c.vertexCountIndex))->SetValue(c.vertexCount);
        MutateProperties(child, c.vertexCountIndex, false);
        PropertyAt(child, 0)->SetLink(0);   // the vertex shader, on the model's link
        // Each child's bytes are recorded before the save. The model keeps the child after this
        // reference is released.
        written.push_back(Write(child));
        child->Release();
    }
    std::string path = TempPath();
    ASSERT_EQ(SaveModelToFileA(model, path.c_str()), S_OK);

    IModel *loaded = Create<IModel>(IID_IModel);
    ASSERT_EQ(LoadModelFromFileA(loaded, path.c_str(), m_pWarnings), S_OK);
    EXPECT_TRUE(Warnings().empty());
    int count = 0;
    loaded->GetChildCount(&count);
    // The children load back in the order they were added.
    ASSERT_EQ(count, static_cast<int>(std::size(kChildren)));
    for (UINT i = 0; i < std::size(kChildren); ++i) {
        IRenderObject *child = nullptr;
        ASSERT_EQ(loaded->GetChild(i, &child), S_OK);
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        EXPECT_EQ(code, kChildren[i].typeCode);
        // Each loaded child must write the same bytes it wrote before saving, so every value and
        // link came back.
        EXPECT_EQ(Write(child), written[i]) << std::hex << code;
        IKavroEngineObject *parent = nullptr;
        child->GetParent(&parent);
        // GetParent hands out a reference, which is released here when present.
        EXPECT_EQ(parent, static_cast<IKavroEngineObject *>(loaded));
        if (parent)
            parent->Release();
        child->Release();
    }
    DeleteFileA(path.c_str());
    loaded->Release();
    model->Release();
}

} // namespace
