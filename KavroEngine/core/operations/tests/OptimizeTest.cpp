// The merge driver with stand-in textures and texture callbacks, and ObjectsEqual on real
// primitives and models.

#include "ModelTestSupport.h"

#include "OperationsTest.h"
#include "Optimize.h"

#include <string>

using namespace kavro;

namespace {

// ---- Stand-in texture callbacks ------------------------------------------------------------------

CTestTexture *TextureOf(IUnknown *object)
{
    // Null when the object's core is not a CTestTexture, and SamePixels then treats the pair as
    // unequal.
    return dynamic_cast<CTestTexture *>(CoreOf(object));
}

// Gathers the textures that the driver compares; the sibling test below shows that textures of
// child models are included.
void WINAPI CollectTextures(IModel *root, KavroObjectArray *objects)
{
    CollectModelList(root, ModelList::Textures, objects);
}

// Equal pixel bytes.
BOOL WINAPI SamePixels(IKavroEngineObject *a, IKavroEngineObject *b)
{
    // A texture whose core cannot be found compares unequal to everything, and a length mismatch
    // ends the comparison before any byte is read.
    CTestTexture *ta = TextureOf(a), *tb = TextureOf(b);
    if (!ta || !tb || ta->m_Pixels.pixels.GetCount() != tb->m_Pixels.pixels.GetCount())
        return FALSE;
    for (uint32_t i = 0; i < ta->m_Pixels.pixels.GetCount(); ++i)
        if (ta->m_Pixels.pixels[i] != tb->m_Pixels.pixels[i])
            return FALSE;
    return TRUE;
}

// The keeper is added with no size and no pixels; the sibling test later finds it carrying the
// first member's name, so its content is filled in outside this callback.
HRESULT WINAPI AddKeeperTexture(IModel *model, TYPECODE code, IKavroEngineObject **out)
{
    return model->AddTexture(code, 0, 0, nullptr, TEXTURESOURCE_RAW, reinterpret_cast<IKavroEngineTexture **>(out));
}

void WINAPI RedirectTextures(IModel *model, int oldIndex, int newIndex)
{
    RedirectTextureIndices(model, oldIndex, newIndex);
}

// The two index arguments are not used. The object is looked up by its place among its parent
// model's children and removed from the texture list by that index.
void WINAPI RemoveDuplicateTexture(IKavroEngineObject *object, int, int)
{
    CModel *parent = ModelOfObject(CoreOf(object)->GetParentCore());
    int index = -1;
    parent->GetChildIndex(object, &index);
    EXPECT_EQ(parent->RemoveTexture(static_cast<UINT>(index)), S_OK);
}

// One progress report, as the driver passed it.
struct ProgressCall
{
    int stage;
    IKavroEngineObject *object;
    int percent;
};

// Records the calls and answers from a script: (stage, call number within the stage) -> answer.
struct ProgressLog
{
    std::vector<ProgressCall> calls;
    // -1 matches no stage, so by default every call answers continue.
    int abortAtStage = -1;
    int skipAtStage = -1;
};

// When the same stage is set for both, abort wins because it is tested first.
int WINAPI RecordProgress(int stage, IKavroEngineObject *object, int percent, void *user)
{
    ProgressLog *log = static_cast<ProgressLog *>(user);
    log->calls.push_back({stage, object, percent});
    if (stage == log->abortAtStage)
        return OPTIMIZE_ABORT;
    if (stage == log->skipAtStage)
        return OPTIMIZE_SKIP;
    return OPTIMIZE_CONTINUE;
}

class OptimizeTest : public ModelTest
{
protected:
    // A texture whose pixels are the bytes given.
    ObjectCore *Texture(CModel *model, std::initializer_list<uint8_t> pixels, const char *name = nullptr)
    {
        ObjectCore *core = AddTexture(model);
        CTestTexture *texture = dynamic_cast<CTestTexture *>(core);
        // Cleared first so the texture holds exactly the given bytes and none that it had from
        // AddTexture.
        texture->m_Pixels.pixels.SetSize(0);
        for (uint8_t b : pixels)
            texture->m_Pixels.pixels.Append(b);
        if (name)
            core->SetNameTextA(name);
        return core;
    }
    CTestPrimitive *Referring(CModel *model, int32_t texture)
    {
        CTestPrimitive *p = AddPrimitive(model);
        p->m_Texture.AssignValue(texture);
        return p;
    }
    // The progress callback is passed only together with a log, so the driver also runs its path
    // without one.
    HRESULT Optimize(CModel *root, ProgressLog *log = nullptr, int *merged = nullptr)
    {
        return OptimizeKavroEngineObjects(root, CollectTextures, SamePixels, AddKeeperTexture, RedirectTextures,
                                          RemoveDuplicateTexture, log ? RecordProgress : nullptr, log, merged);
    }
    static int Count(CModel *model) { return static_cast<int>(model->List(ModelList::Textures).GetCount()); }
    static ObjectCore *TextureAt(CModel *model, uint32_t i) { return model->List(ModelList::Textures)[i]; }
};

// The textures are {1,2,3}, {9}, {1,2,3}, {7,7}. Index 2 merges into 0 and {7,7} slides from 3 to
// 2, so the references 0, 2, 3, 1 become 0, 0, 2, 1. The child's (1 << 16) | 2 names root texture
// 2 one model up and becomes (1 << 16) | 0, while a plain 2 in the child names the child's own
// list.
TEST_F(OptimizeTest, EqualTexturesOfOneModelMergeIntoTheFirst)
{
    CModel *root = NewModel("root");
    ObjectCore *t0 = Texture(root, {1, 2, 3});
    Texture(root, {9});
    Texture(root, {1, 2, 3});
    ObjectCore *t3 = Texture(root, {7, 7});
    CTestPrimitive *a = Referring(root, 0), *b = Referring(root, 2), *c = Referring(root, 3), *d = Referring(root, 1);
    CModel *child = AddChildModel(root);
    CTestPrimitive *deep = Referring(child, (1 << 16) | 2);
    CTestPrimitive *own = Referring(child, 2); // the child's own list: not touched
    int merged = -1;
    EXPECT_EQ(Optimize(root, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 1);
    ASSERT_EQ(Count(root), 3);
    EXPECT_EQ(TextureAt(root, 0), t0);
    EXPECT_EQ(TextureAt(root, 2), t3);
    EXPECT_EQ(a->m_Texture.OwnValue(), 0);
    EXPECT_EQ(b->m_Texture.OwnValue(), 0);
    EXPECT_EQ(c->m_Texture.OwnValue(), 2);
    EXPECT_EQ(d->m_Texture.OwnValue(), 1);
    EXPECT_EQ(deep->m_Texture.OwnValue(), 1 << 16);
    EXPECT_EQ(own->m_Texture.OwnValue(), 2);
}

// The duplicates sit in the sibling models a and b, so the keeper goes into root, their nearest
// common model, after root's {5} at index 1. From a or b that is one model up, (1 << 16) | 1; from
// deeper, a child of b, it is two up, (2 << 16) | 1. b keeps only {4}, at index 0.
TEST_F(OptimizeTest, SiblingDuplicatesGetAKeeperInTheirCommonModel)
{
    CModel *root = NewModel("root");
    Texture(root, {5});
    CModel *a = AddChildModel(root), *b = AddChildModel(root);
    CModel *deeper = AddChildModel(b);
    Texture(a, {1, 1}, "shared");
    Texture(b, {4});
    Texture(b, {1, 1}, "shared");
    CTestPrimitive *pa = Referring(a, 0), *pb = Referring(b, 1), *pOther = Referring(b, 0);
    CTestPrimitive *pDeep = Referring(deeper, (1 << 16) | 1);
    int merged = 0;
    EXPECT_EQ(Optimize(root, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 1) << "two copies became one";
    ASSERT_EQ(Count(root), 2);
    EXPECT_STREQ(TextureAt(root, 1)->GetNameText(), L"shared"); // a copy of the first member
    EXPECT_EQ(Count(a), 0);
    EXPECT_EQ(Count(b), 1);
    EXPECT_EQ(pa->m_Texture.OwnValue(), (1 << 16) | 1);
    EXPECT_EQ(pb->m_Texture.OwnValue(), (1 << 16) | 1);
    EXPECT_EQ(pOther->m_Texture.OwnValue(), 0);
    EXPECT_EQ(pDeep->m_Texture.OwnValue(), (2 << 16) | 1);
}

// The property follows link 0, so the redirect must reach the link's default value too: texture 1
// merges into 0, and the default moves from 1 to 0.
TEST_F(OptimizeTest, LinkedReferencesTakeTheirLinksAlong)
{
    CModel *root = NewModel("root");
    Texture(root, {3});
    Texture(root, {3});
    IPropertyLink *link = AddLink(root, TC_INT);
    int32_t value = 1;
    ASSERT_EQ(link->SetDefaultValue(&value), S_OK);
    CTestPrimitive *p = Referring(root, 1);
    p->m_Texture.SetLink(0);
    EXPECT_EQ(Optimize(root), S_OK);
    ASSERT_EQ(link->GetDefaultValue(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(p->m_Texture.OwnValue(), 0);
}

// Each of the two groups has exactly one duplicate, so each group reports one call per stage.
TEST_F(OptimizeTest, ProgressStagesPercentAndAnswers)
{
    CModel *root = NewModel("root");
    Texture(root, {1});
    Texture(root, {2});
    Texture(root, {1});
    Texture(root, {2});
    ProgressLog log;
    int merged = 0;
    EXPECT_EQ(Optimize(root, &log, &merged), S_OK);
    EXPECT_EQ(merged, 2);
    // Two groups: start (4 remaining of 4 -> 0%), equal, merged (2 remaining -> 50%), then the
    // second group from 2 remaining and merged with none left (100%).
    std::vector<int> stages, percents;
    for (const ProgressCall &c : log.calls) {
        stages.push_back(c.stage);
        percents.push_back(c.percent);
    }
    EXPECT_EQ(stages, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(percents, (std::vector<int>{0, 0, 50, 50, 50, 100}));
}

// The three equal textures form one group. merged counts removed textures, so a finished group
// gives 2 with one texture left, while an abort or skip before the merge stage leaves all three.
TEST_F(OptimizeTest, AbortAndSkipLeaveTheTreeAlone)
{
    struct Case
    {
        int abortAt, skipAt, texturesLeft, merged;
    };
    const Case cases[] = {
        {OPTIMIZE_GROUP_STARTS, -1, 3, 0}, // abort at once
        {OPTIMIZE_FOUND_EQUAL, -1, 3, 0},  // abort on the first equal one
        {-1, OPTIMIZE_GROUP_STARTS, 3, 0}, // every object skipped
        {-1, OPTIMIZE_FOUND_EQUAL, 3, 0},  // every equal one left out of its group
        {OPTIMIZE_GROUP_MERGED, -1, 1, 2}, // the first merge stands
    };
    // Each case builds a fresh root so that one case's merges cannot affect the next.
    for (const Case &c : cases) {
        CModel *root = NewModel("root");
        Texture(root, {1});
        Texture(root, {1});
        Texture(root, {1});
        Referring(root, 2);
        ProgressLog log;
        log.abortAtStage = c.abortAt;
        log.skipAtStage = c.skipAt;
        int merged = -1;
        EXPECT_EQ(Optimize(root, &log, &merged), S_OK);
        // The case's two answers are printed so that a failing case can be told apart.
        EXPECT_EQ(Count(root), c.texturesLeft) << c.abortAt << " " << c.skipAt;
        EXPECT_EQ(merged, c.merged) << c.abortAt << " " << c.skipAt;
    }
}

// A null root or a null collector is refused with E_POINTER; a model with no textures succeeds
// with nothing merged.
TEST_F(OptimizeTest, RefusedArguments)
{
    int merged = 7;
    EXPECT_EQ(OptimizeKavroEngineObjects(nullptr, CollectTextures, SamePixels, AddKeeperTexture, RedirectTextures,
                                         RemoveDuplicateTexture, nullptr, nullptr, &merged),
              E_POINTER);
    CModel *root = NewModel("root");
    EXPECT_EQ(OptimizeKavroEngineObjects(root, nullptr, SamePixels, AddKeeperTexture, RedirectTextures,
                                         RemoveDuplicateTexture, nullptr, nullptr, &merged),
              E_POINTER);
    EXPECT_EQ(Optimize(root, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, 0);
}

// Only shader references to root index 2 change, from 2 to 0: the root's and p's vertex shader,
// p's fragment shader, and the child's references written one model up. p's texture, with the same
// number, and q's vertex shader, which names the child's own list, keep their values.
TEST_F(OptimizeTest, ShaderRedirectReachesEveryShaderReferenceOfTheSubtree)
{
    CModel *root = NewModel("root");
    CModel *child = AddChildModel(root);
    CTestPrimitive *p = AddPrimitive(root), *q = AddPrimitive(child);
    root->VertexShaderProperty().AssignValue(2);
    child->VertexShaderProperty().AssignValue((1 << 16) | 2);
    p->VertexShaderProperty().AssignValue(2);
    p->m_FragmentShader.AssignValue(2);
    p->m_Texture.AssignValue(2);
    q->m_FragmentShader.AssignValue((1 << 16) | 2);
    q->VertexShaderProperty().AssignValue(2); // the child's own list: not touched
    RedirectShaderIndices(root, 2, 0);
    EXPECT_EQ(root->VertexShaderProperty().OwnValue(), 0);
    EXPECT_EQ(child->VertexShaderProperty().OwnValue(), 1 << 16);
    EXPECT_EQ(p->VertexShaderProperty().OwnValue(), 0);
    EXPECT_EQ(p->m_FragmentShader.OwnValue(), 0);
    EXPECT_EQ(p->m_Texture.OwnValue(), 2);
    EXPECT_EQ(q->m_FragmentShader.OwnValue(), 1 << 16);
    EXPECT_EQ(q->VertexShaderProperty().OwnValue(), 2);
}

// The common parent is the nearest model holding both objects. The textures of aa and b meet in
// root, those of aa and a meet in a, and a root texture meets any texture below it in root.
TEST_F(OptimizeTest, CommonParentModel)
{
    CModel *root = NewModel("root");
    CModel *a = AddChildModel(root), *b = AddChildModel(root);
    CModel *aa = AddChildModel(a);
    ObjectCore *ta = Texture(aa, {1}), *tb = Texture(b, {1}), *tr = Texture(root, {1}), *ta2 = Texture(a, {2});
    EXPECT_EQ(GetCommonParentModel(ta, tb), root);
    EXPECT_EQ(GetCommonParentModel(ta, ta2), a);
    EXPECT_EQ(GetCommonParentModel(tr, ta), root);
    CModel *other = NewModel("other");
    ObjectCore *loose = Texture(other, {1});
    // Textures of separate trees have no common model, so null is returned and the error appears
    // as message box text, which is checked and then cleared.
    EXPECT_EQ(GetCommonParentModel(ta, loose), nullptr);
    EXPECT_NE(m_Messages.Text().find("Unexpected error: GetCommonParentModel() returning NULL"), std::string::npos);
    m_Messages.Clear();
}

// ---- ObjectsEqual on the real classes -------------------------------------------------------------

using ObjectsEqualTest = OperationsTest;

// Two boxes fresh from the factory are equal. A different name, a changed property, a different
// type or a null on either side each makes them unequal.
TEST_F(ObjectsEqualTest, ComparesTypeNameAndContent)
{
    IBox *a = Create<IBox>(TC_BOX), *b = Create<IBox>(TC_BOX);
    EXPECT_EQ(ObjectsEqual(a, b), 1);
    ASSERT_EQ(b->SetName("other", FALSE), S_OK);
    EXPECT_EQ(ObjectsEqual(a, b), 0);
    ASSERT_EQ(a->SetName("other", FALSE), S_OK);
    EXPECT_EQ(ObjectsEqual(a, b), 1);
    IDOUBLEProperty *diffusion = nullptr;
    ASSERT_EQ(a->GetDiffusion(&diffusion), S_OK);
    set_double(diffusion, 0.125);
    EXPECT_EQ(ObjectsEqual(a, b), 0);

    IHexahedron *h = Create<IHexahedron>(TC_HEXAHEDRON);
    EXPECT_EQ(ObjectsEqual(a, h), 0);
    EXPECT_EQ(ObjectsEqual(a, nullptr), 0);
    EXPECT_EQ(ObjectsEqual(nullptr, a), 0);

    // Models compare their whole files: children included.
    IModel *m1 = Create<IModel>(TC_MODEL), *m2 = Create<IModel>(TC_MODEL);
    AddChild<IBox>(m1, TC_BOX);
    IBox *child = AddChild<IBox>(m2, TC_BOX);
    // Each model holds one fresh box, so the models match until m2's child box is renamed.
    EXPECT_EQ(ObjectsEqual(m1, m2), 1);
    ASSERT_EQ(child->SetName("renamed", FALSE), S_OK);
    EXPECT_EQ(ObjectsEqual(m1, m2), 0);
}

} // namespace
