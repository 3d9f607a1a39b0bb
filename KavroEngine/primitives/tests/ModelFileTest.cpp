// Every point, line and face class as a child of a model, through a model file and back.
#include "PrimitiveTest.h"

#include <KavroEngine/KavroModel.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

struct Child
{
    TYPECODE typeCode;
    int vertexCountIndex;
    DWORD vertexCount;   // set before the other values, 0 to keep
};

const Child kChildren[] = {{TC_VERTEX, -1, 0},  {TC_LINE, -1, 0},    {TC_POLYLINE, 6, 7}, {TC_TRIANGLE, -1, 0},
                           {TC_QUAD, -1, 0},    {TC_POLYGON, 10, 5}, {TC_CIRCLE, -1, 0}};

class ModelFileTest : public PrimitiveTest
{
protected:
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
    ASSERT_EQ(count, static_cast<int>(std::size(kChildren)));
    for (UINT i = 0; i < std::size(kChildren); ++i) {
        IRenderObject *child = nullptr;
        ASSERT_EQ(loaded->GetChild(i, &child), S_OK);
        TYPECODE code = 0;
        child->GetTypeCode(&code);
        EXPECT_EQ(code, kChildren[i].typeCode);
        EXPECT_EQ(Write(child), written[i]) << std::hex << code;
        IKavroEngineObject *parent = nullptr;
        child->GetParent(&parent);
        EXPECT_EQ(parent, static_cast<IKavroEngineObject *>(loaded));
        if (parent)
            parent->Release();
        child->Release();
    }
    DeleteFileA(path.c_str());
    loaded->Release();
    model->Release();
}

// A damaged vertex count inside a model file is a warning: the polyline keeps its count and
// nothing is allocated for the damage.
TEST_F(ModelFileTest, DamagedVertexCountInAFile)
{
    IModel *model = Create<IModel>(IID_IModel);
    IRenderObject *child = nullptr;
    ASSERT_EQ(model->AddChild(TC_POLYLINE, &child), S_OK);
    IDWORDProperty *count = nullptr;
    static_cast<IPolyline *>(child)->GetVertexCount(&count);
    count->SetValue(7);
    child->SetName("Damaged", FALSE);
    child->Release();
    std::string path = TempPath();
    ASSERT_EQ(SaveModelToFileA(model, path.c_str()), S_OK);
    model->Release();

    // The VERTEXCOUNT section: id 1, 16 bytes, link -1, value 7.
    Bytes file;
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        file.resize(GetFileSize(h, NULL));
        DWORD done = 0;
        ReadFile(h, file.data(), static_cast<DWORD>(file.size()), &done, NULL);
        CloseHandle(h);
    }
    Bytes pattern;
    AppendInt64(pattern, 1);
    AppendInt64(pattern, 16);
    Bytes record = Record(-1, 7);
    pattern.insert(pattern.end(), record.begin(), record.end());
    auto at = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, file.end());
    Bytes damaged = Record(-1, 0x10000000);
    std::copy(damaged.begin(), damaged.end(), at + 16);
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &done, NULL);
        CloseHandle(h);
    }

    IModel *loaded = Create<IModel>(IID_IModel);
    ASSERT_EQ(LoadModelFromFileA(loaded, path.c_str(), m_pWarnings), S_OK);
    std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Count 268435456 in section \"SN_POLYLINE_VERTEXCOUNT\" of object \"Damaged\" exceeds the "
                           "object's data; the count stays 4.");
    // Seven records for the four vertices the polyline kept.
    EXPECT_EQ(warnings[1], "Reading section SN_POLYLINE_VERTICES didn't reach end of temporary stream.");
    ASSERT_EQ(loaded->GetChild(0, &child), S_OK);
    static_cast<IPolyline *>(child)->GetVertexCount(&count);
    DWORD value = 0;
    count->GetValue(&value);
    EXPECT_EQ(value, 4u);   // a new polyline's count; its first four vertices were read
    child->Release();
    loaded->Release();
    DeleteFileA(path.c_str());
}

} // namespace
