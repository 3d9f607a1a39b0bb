// The object templates: identity, names, mirror and matrices, copy and clone, destruction, walks.
#include "TestClasses.h"

#include <cstring>

using namespace kavro;

class EngineObjects : public EngineTest
{
};

TEST_F(EngineObjects, IdentityAndReferenceCounting)
{
    CTestPrimitive *p = NewPrimitive();
    ITestPrimitive *self = p;
    // Every interface asked for comes back as the same pointer. Each query adds one reference,
    // which is released before the next.
    for (const IID *iid : {&IID_IUnknown, &IID_IKavroEngineObject, &IID_IDynamicObject, &IID_IRenderObject,
                           &IID_ITriangle}) {
        void *out = nullptr;
        ASSERT_EQ(p->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, self);
        EXPECT_EQ(p->GetReferenceCount(), 2);
        p->Release();
    }
    EXPECT_EQ(p->QueryInterface(IID_IModel, nullptr), E_NOINTERFACE);
    // With a null out, a supported interface still answers S_OK and adds no reference, so the
    // count stays 1.
    EXPECT_EQ(p->QueryInterface(IID_IRenderObject, nullptr), S_OK);
    EXPECT_EQ(p->GetReferenceCount(), 1);
    EXPECT_EQ(p->AddRef(), 0u);
    EXPECT_EQ(p->Release(), 0u);
    // An AddRef/Release pair that does not reach zero leaves the object on the factory's render
    // list.
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::RenderObjects).GetCount(), 1u);
    EXPECT_EQ(p->Release(), 0u);   // destroys it and takes it off the list
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::RenderObjects).GetCount(), 0u);
}

TEST_F(EngineObjects, Names)
{
    CTestPrimitive *p = NewPrimitive();
    char narrow[8];
    // A null buffer is checked before a zero size.
    EXPECT_EQ(p->GetName(nullptr, 8, FALSE), E_POINTER);
    EXPECT_EQ(p->GetName(narrow, 0, FALSE), E_INVALIDARG);
    // Size counts the terminator, so 1 yields an empty string and 5 fits "Test".
    EXPECT_EQ(p->GetName(narrow, 1, FALSE), S_OK);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(p->GetName(narrow, 5, FALSE), S_OK);
    EXPECT_STREQ(narrow, "Test");

    const wchar_t wide[] = {0x0142, L'a', 0};
    p->SetName(wide, TRUE);
    p->GetName(narrow, sizeof(narrow), FALSE);
    // A wide name read as narrow keeps the low byte: 0x0142 becomes 0x42.
    EXPECT_EQ(static_cast<uint8_t>(narrow[0]), 0x42);
    const char accented[] = {static_cast<char>(0xE9), 0};
    p->SetName(accented, FALSE);
    wchar_t back[4];
    p->GetName(back, 4, TRUE);
    // A narrow 0xE9 read back wide is sign-extended to 0xFFE9.
    EXPECT_EQ(static_cast<uint16_t>(back[0]), 0xFFE9);
    p->SetName("", FALSE);
    // Preset to 9 so the check proves GetNameLength wrote 0.
    UINT length = 9;
    p->GetNameLength(&length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(p->SetName(nullptr, FALSE), E_POINTER);
    p->Release();
}

TEST_F(EngineObjects, MirrorAndMatrices)
{
    CTestPrimitive *p = NewPrimitive();
    int32_t op = 0;
    double translation = 1;
    // The first index allows only 0 and the second 0 or 1. Slot 0 holds an int32 operation and
    // slot 1 a double translation, so the out pointer's type follows the second index.
    EXPECT_EQ(p->GetMirror(1, 0, &op), E_INVALIDARG);
    EXPECT_EQ(p->GetMirror(0, 2, &op), E_INVALIDARG);
    EXPECT_EQ(p->GetMirror(0, 0, &op), S_OK);
    EXPECT_EQ(op, -1);
    EXPECT_EQ(p->GetMirror(0, 1, &translation), S_OK);
    EXPECT_EQ(translation, 0.0);
    p->UpdateDrawData();
    double d = 2.5;
    // Setting the translation marks the object changed after UpdateDrawData cleared it.
    EXPECT_EQ(p->SetMirror(0, 1, &d), S_OK);
    EXPECT_TRUE(p->IsChanged());
    EXPECT_EQ(p->SetMirror(0, 3, &d), E_INVALIDARG);

    double matrix[16];
    UINT count = 9;
    // A count of 0 is refused. With one record, start 0 and count 1 succeed, but count 2 runs past
    // the end.
    EXPECT_EQ(p->GetRenderMatrices(0, 0, matrix), E_INVALIDARG);
    p->GetRenderMatrixCount(&count);
    EXPECT_EQ(count, 0u);
    RenderMatrixRecord record = {};
    record.Projection[5] = 7.0;
    p->RenderMatrices().Append(record);
    EXPECT_EQ(p->GetRenderMatrices(0, 1, matrix), S_OK);
    // Projection[5] of the appended record lands at matrix[5].
    EXPECT_EQ(matrix[5], 7.0);
    EXPECT_EQ(p->GetRenderMatrices(0, 2, matrix), E_INVALIDARG);
    p->Release();
}

TEST_F(EngineObjects, CopyAndClone)
{
    CTestPrimitive *source = NewPrimitive("Source");
    // Link 2 with value 9.0. The clone must carry both.
    source->m_Size.Assign(2, 9.0);
    source->m_Color.AssignValue(0x12345678);
    IKavroEngineObject *clone = nullptr;
    ASSERT_EQ(source->Clone(&clone), S_OK);
    CTestPrimitive *copy = static_cast<CTestPrimitive *>(static_cast<ITestPrimitive *>(clone));
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->m_Size.OwnValue(), 9.0);
    EXPECT_EQ(copy->m_Size.Link(), 2);
    EXPECT_EQ(copy->m_Color.OwnValue(), 0x12345678u);
    char name[16];
    copy->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Source");
    // The clone registers itself on the factory's render list next to its source.
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::RenderObjects).GetCount(), 2u);

    // Different type codes refuse, except two texture codes.
    CTestModel *model = NewModel();
    // A model refuses to copy from a primitive because their type codes differ.
    EXPECT_EQ(model->CopyFrom(source), E_ABORT);
    EXPECT_EQ(copy->CopyFrom(nullptr), E_POINTER);
    IKavroEngineTexture *a = nullptr, *b = nullptr;
    const uint8_t pixels[16] = {};
    // The buffer has 16 bytes, which is enough for 2 by 2 pixels at four bytes each.
    m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGB24, 2, 2, const_cast<uint8_t *>(pixels), 1, &a);
    m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGBA32, 2, 2, const_cast<uint8_t *>(pixels), 1, &b);
    IKavroEngineObject *ta = reinterpret_cast<IKavroEngineObject *>(a), *tb = reinterpret_cast<IKavroEngineObject *>(b);
    EXPECT_EQ(ta->CopyFrom(tb), S_OK);
    char textureName[32];
    ta->GetName(textureName, sizeof(textureName), FALSE);
    // After the copy, the RGB24 texture carries the name of its RGBA32 source.
    EXPECT_STREQ(textureName, "32bit RGBA texture");
    ta->Release();
    tb->Release();
    model->Release();
    copy->Release();
    source->Release();
}

TEST_F(EngineObjects, ParentsAndDestructionWithoutAFactory)
{
    CTestModel *model = NewModel("Root");
    CTestPrimitive *child = NewPrimitive();
    // Adding the primitive as a child makes the model its parent.
    model->AddToList(ModelList::Children, child);
    IKavroEngineObject *parent = nullptr;
    ASSERT_EQ(child->GetParent(&parent), S_OK);
    EXPECT_EQ(parent, static_cast<IKavroEngineObject *>(model));
    // GetParent added a reference to the model, which is released next.
    EXPECT_EQ(model->GetReferenceCount(), 2);
    parent->Release();
    // A top-level model answers S_OK with a null parent.
    EXPECT_EQ(model->GetParent(&parent), S_OK);
    EXPECT_EQ(parent, nullptr);
    model->Release();

    // An object built with new has no factory, so its final Release logs the message checked
    // below.
    CTestPrimitive *orphan = new CTestPrimitive;
    orphan->AddRef();
    orphan->Release();
    EXPECT_EQ(m_Messages.Text(), "The object with name \"TestPrimitive\" doesn't handle a factory\n");
}

// The per-class walk of packed indices reaches every texture and shader property once.
TEST_F(EngineObjects, IndexPropertyWalk)
{
    struct Collect : IndexVisitor
    {
        std::vector<std::pair<IndexKind, int>> seen;
        // Records each property's kind together with its current index value.
        void VisitProperty(IndexKind kind, CINTProperty &property) override
        {
            seen.push_back({kind, property.OwnValue()});
        }
        void VisitValue(IndexKind kind, int32_t &value) override { seen.push_back({kind, value}); }
    } collect;
    CTestPrimitive *p = NewPrimitive();
    p->VertexShaderProperty().AssignValue(1);
    p->m_Texture.AssignValue(2);
    p->m_FragmentShader.AssignValue(3);
    p->EnumIndexProperties(collect);
    // The walk visits the vertex shader, the texture and the fragment shader, in that order.
    ASSERT_EQ(collect.seen.size(), 3u);
    EXPECT_EQ(collect.seen[0], std::make_pair(IndexKind::VertexShader, 1));
    EXPECT_EQ(collect.seen[1], std::make_pair(IndexKind::Texture, 2));
    EXPECT_EQ(collect.seen[2], std::make_pair(IndexKind::FragmentShader, 3));
    p->Release();
}

TEST_F(EngineObjects, PackedIndicesClimbModels)
{
    CTestModel *outer = NewModel("Outer");
    CTestModel *inner = NewModel("Inner");
    outer->AddToList(ModelList::Children, inner);
    CTestPrimitive *p = NewPrimitive();
    inner->AddToList(ModelList::Children, p);
    IKavroEngineTexture *t0 = nullptr, *t1 = nullptr;
    m_pFactory->CreateTexture(&IID_IKavroEngineTexture, 0, 0, 0, nullptr, 0, &t0);
    m_pFactory->CreateTexture(&IID_IKavroEngineTexture, 0, 0, 0, nullptr, 0, &t1);
    inner->AddToList(ModelList::Textures, reinterpret_cast<IKavroEngineObject *>(t0));
    outer->AddToList(ModelList::Textures, reinterpret_cast<IKavroEngineObject *>(t1));
    ObjectCore *holder = PackedIndexHolder(p);
    // The nearest enclosing model of the primitive holds its packed indices.
    EXPECT_EQ(holder, static_cast<ObjectCore *>(inner));
    EXPECT_EQ(ResolvePackedIndex(holder, 0, ModelList::Textures), CoreOf(reinterpret_cast<IUnknown *>(t0)));
    // The high 16 bits count models upward from the holder, and the low 16 bits index that model's
    // list. 0 is inner's texture 0, and 0x10000 is outer's texture 0.
    EXPECT_EQ(ResolvePackedIndex(holder, 0x10000, ModelList::Textures), CoreOf(reinterpret_cast<IUnknown *>(t1)));
    // Outer has only one texture, 0x20000 climbs past outer, and -1 is never valid, so all three
    // give null.
    EXPECT_EQ(ResolvePackedIndex(holder, 0x10001, ModelList::Textures), nullptr);
    EXPECT_EQ(ResolvePackedIndex(holder, 0x20000, ModelList::Textures), nullptr);
    EXPECT_EQ(ResolvePackedIndex(holder, -1, ModelList::Textures), nullptr);
    // Only outer is released here.
    outer->Release();
}
