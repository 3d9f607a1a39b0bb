// Renumbering of packed texture and shader indices when a model removes or moves a texture or
// a shader: every level of the subtree, the advanced objects, and the INT links that the
// renumbered properties are linked to.
#include "ModelTestSupport.h"

using namespace kavro;

namespace {

std::vector<int> Textures(CTestBox *box)
{
    std::vector<int> values;
    for (CINTProperty &p : box->m_Textures)
        values.push_back(p.OwnValue());
    return values;
}

std::vector<int> Shaders(CTestBox *box)
{
    std::vector<int> values;
    for (CINTProperty &p : box->m_Shaders)
        values.push_back(p.OwnValue());
    return values;
}

void SetTextures(CTestBox *box, const std::vector<int> &values)
{
    for (size_t i = 0; i < values.size(); ++i)
        box->m_Textures[i].AssignValue(values[i]);
}

// M with textures T0, T1, T2 and shaders S0, S1, S2; a box directly below M; a child model C
// with a box of its own; grass and liquid in M's and C's advanced lists.
class ModelRemapTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m = NewModel();
        for (int i = 0; i < 3; ++i) {
            textures.push_back(AddTexture(m));
            shaders.push_back(AddShader(m));
        }
        box = dynamic_cast<CTestBox *>(AddChild(m, TC_BOX));
        c = AddChildModel(m);
        innerBox = dynamic_cast<CTestBox *>(AddChild(c, TC_BOX));
        grass = dynamic_cast<CTestGrass *>(AddAdvanced(m, TC_GRASS));
        liquid = dynamic_cast<CTestLiquid *>(AddAdvanced(m, TC_LIQUID));
        innerGrass = dynamic_cast<CTestGrass *>(AddAdvanced(c, TC_GRASS));
        ASSERT_TRUE(box && c && innerBox && grass && liquid && innerGrass);

        SetTextures(box, kLevel0);
        SetTextures(innerBox, kLevel1);
        for (int i = 0; i < 6; ++i) {
            box->m_Shaders[i].AssignValue(i);
            innerBox->m_Shaders[i].AssignValue(0x10000 + i);
        }
        grass->m_Swards = {0, 1, 2, -1};
        liquid->m_Eruption.AssignValue(2);
        innerGrass->m_Swards = {0x10000, 0x10002, 2};
        ClearChanged();
    }

    void ClearChanged()
    {
        box->SetChanged(0);
        innerBox->SetChanged(0);
        grass->SetChanged(0);
        liquid->SetChanged(0);
        innerGrass->SetChanged(0);
    }

    // Values at M's level: three textures, none, a value one level up, one past the list.
    const std::vector<int> kLevel0 = {0, 1, 2, -1, 0x10001, 3};
    // Values inside C: M's textures one level up, a value of C's own level, two levels up.
    const std::vector<int> kLevel1 = {0x10000, 0x10001, 0x10002, 1, 0x20001, -1};

    CModel *m = nullptr;
    CModel *c = nullptr;
    CTestBox *box = nullptr;
    CTestBox *innerBox = nullptr;
    CTestGrass *grass = nullptr;
    CTestLiquid *liquid = nullptr;
    CTestGrass *innerGrass = nullptr;
    std::vector<ObjectCore *> textures, shaders;
};

} // namespace

TEST_F(ModelRemapTest, RemovingATextureRenumbersEveryLevel)
{
    const struct
    {
        UINT removed;
        std::vector<int> level0, level1, swards, innerSwards;
        int eruption;
    } cases[] = {
        {0, {-1, 0, 1, -1, 0x10001, 2}, {-1, 0x10000, 0x10001, 1, 0x20001, -1}, {-1, 0, 1, -1}, {-1, 0x10001, 2}, 1},
        {1, {0, -1, 1, -1, 0x10001, 2}, {0x10000, -1, 0x10001, 1, 0x20001, -1}, {0, -1, 1, -1}, {0x10000, 0x10001, 2}, 1},
        {2, {0, 1, -1, -1, 0x10001, 2}, {0x10000, 0x10001, -1, 1, 0x20001, -1}, {0, 1, -1, -1}, {0x10000, -1, 2}, -1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.removed);
        SetTextures(box, kLevel0);
        SetTextures(innerBox, kLevel1);
        grass->m_Swards = {0, 1, 2, -1};
        innerGrass->m_Swards = {0x10000, 0x10002, 2};
        liquid->m_Eruption.AssignValue(2);
        ClearChanged();
        // Put back a texture so that every case starts from three.
        while (m->List(ModelList::Textures).GetCount() < 3)
            AddTexture(m);

        ASSERT_EQ(m->RemoveTexture(k.removed), S_OK);
        EXPECT_EQ(Textures(box), k.level0);
        EXPECT_EQ(Textures(innerBox), k.level1);
        EXPECT_EQ(grass->m_Swards, k.swards);
        EXPECT_EQ(innerGrass->m_Swards, k.innerSwards);
        EXPECT_EQ(liquid->m_Eruption.OwnValue(), k.eruption);
        EXPECT_EQ(Shaders(box), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        // Every owner had a value of the changed level.
        EXPECT_EQ(box->IsChanged(), 1);
        EXPECT_EQ(innerBox->IsChanged(), 1);
        EXPECT_EQ(grass->IsChanged(), 1);
        EXPECT_EQ(liquid->IsChanged(), 1);
        EXPECT_EQ(innerGrass->IsChanged(), 1);
    }
    EXPECT_EQ(m->RemoveTexture(3), E_INVALIDARG);
}

TEST_F(ModelRemapTest, UnchangedOwnersAreNotMarked)
{
    SetTextures(box, {-1, -1, -1, -1, -1, -1});
    SetTextures(innerBox, {0x20000, -1, -1, -1, -1, -1});
    grass->m_Swards = {0};
    ClearChanged();
    ASSERT_EQ(m->RemoveTexture(2), S_OK);
    EXPECT_EQ(box->IsChanged(), 0);
    EXPECT_EQ(innerBox->IsChanged(), 0);
    EXPECT_EQ(grass->IsChanged(), 0);
    EXPECT_EQ(liquid->IsChanged(), 1);   // its eruption texture was 2
}

TEST_F(ModelRemapTest, BoxFacesFollowARemoval)
{
    SetTextures(box, {0, 1, 2, 0, 1, 2});
    ASSERT_EQ(m->RemoveTexture(1), S_OK);
    EXPECT_EQ(Textures(box), (std::vector<int>{0, -1, 1, 0, -1, 1}));
}

TEST_F(ModelRemapTest, MovingATextureRenumbersEveryLevel)
{
    const struct
    {
        int from, to;
        std::vector<int> level0, level1, swards;
    } cases[] = {
        {0, 2, {2, 0, 1, -1, 0x10001, 3}, {0x10002, 0x10000, 0x10001, 1, 0x20001, -1}, {2, 0, 1, -1}},
        {2, 0, {1, 2, 0, -1, 0x10001, 3}, {0x10001, 0x10002, 0x10000, 1, 0x20001, -1}, {1, 2, 0, -1}},
        {1, 2, {0, 2, 1, -1, 0x10001, 3}, {0x10000, 0x10002, 0x10001, 1, 0x20001, -1}, {0, 2, 1, -1}},
        {1, 0, {1, 0, 2, -1, 0x10001, 3}, {0x10001, 0x10000, 0x10002, 1, 0x20001, -1}, {1, 0, 2, -1}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << " -> " << k.to);
        SetTextures(box, kLevel0);
        SetTextures(innerBox, kLevel1);
        grass->m_Swards = {0, 1, 2, -1};
        ObjectCore *moved = m->List(ModelList::Textures)[k.from];
        ASSERT_EQ(m->MoveChild(moved->GetObjectInterface(), k.to), S_OK);
        EXPECT_EQ(m->List(ModelList::Textures)[k.to], moved);
        EXPECT_EQ(Textures(box), k.level0);
        EXPECT_EQ(Textures(innerBox), k.level1);
        EXPECT_EQ(grass->m_Swards, k.swards);
        EXPECT_EQ(Shaders(box), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
}

TEST_F(ModelRemapTest, MovingAShaderRenumbersVertexAndFragmentShaders)
{
    // M's own vertex shader 2, C's own 0x10001 (M's S1), the boxes' and the grass's.
    m->VertexShaderProperty().AssignValue(2);
    c->VertexShaderProperty().AssignValue(0x10001);
    box->VertexShaderProperty().AssignValue(1);
    innerBox->VertexShaderProperty().AssignValue(0x10001);
    grass->VertexShaderProperty().AssignValue(1);
    innerGrass->VertexShaderProperty().AssignValue(0x10000);
    liquid->m_Eruption.AssignValue(1);     // a texture: untouched

    ASSERT_EQ(m->MoveChild(shaders[1]->GetObjectInterface(), 0), S_OK);
    EXPECT_EQ(m->VertexShaderProperty().OwnValue(), 2);
    EXPECT_EQ(c->VertexShaderProperty().OwnValue(), 0x10000);
    EXPECT_EQ(box->VertexShaderProperty().OwnValue(), 0);
    EXPECT_EQ(Shaders(box), (std::vector<int>{1, 0, 2, 3, 4, 5}));
    EXPECT_EQ(innerBox->VertexShaderProperty().OwnValue(), 0x10000);
    EXPECT_EQ(Shaders(innerBox), (std::vector<int>{0x10001, 0x10000, 0x10002, 0x10003, 0x10004, 0x10005}));
    EXPECT_EQ(grass->VertexShaderProperty().OwnValue(), 0);
    EXPECT_EQ(innerGrass->VertexShaderProperty().OwnValue(), 0x10001);
    EXPECT_EQ(liquid->m_Eruption.OwnValue(), 1);
    EXPECT_EQ(Textures(box), kLevel0);
    EXPECT_EQ(box->IsChanged(), 1);

    // Moving S2 to the front: M's own shader follows too.
    ASSERT_EQ(m->MoveChild(shaders[2]->GetObjectInterface(), 0), S_OK);
    EXPECT_EQ(m->VertexShaderProperty().OwnValue(), 0);
}

TEST_F(ModelRemapTest, RemovingAShaderRenumbersTheSubtree)
{
    m->VertexShaderProperty().AssignValue(1);
    c->VertexShaderProperty().AssignValue(0x10002);
    box->VertexShaderProperty().AssignValue(2);
    grass->VertexShaderProperty().AssignValue(0);
    ASSERT_EQ(m->RemoveAt(ModelList::Shaders, 1), S_OK);
    EXPECT_EQ(m->VertexShaderProperty().OwnValue(), -1);
    EXPECT_EQ(c->VertexShaderProperty().OwnValue(), 0x10001);
    EXPECT_EQ(box->VertexShaderProperty().OwnValue(), 1);
    EXPECT_EQ(Shaders(box), (std::vector<int>{0, -1, 1, 2, 3, 4}));
    EXPECT_EQ(Shaders(innerBox), (std::vector<int>{0x10000, -1, 0x10001, 0x10002, 0x10003, 0x10004}));
    EXPECT_EQ(grass->VertexShaderProperty().OwnValue(), 0);
    EXPECT_EQ(Textures(box), kLevel0);
}

TEST_F(ModelRemapTest, RemovalCarriesLinkedIndicesAlongOnce)
{
    // Two texture properties share INT link 0 of M (default 2); a DOUBLE link and an unused INT
    // link stay as they are; inside C a texture property is linked to C's INT link.
    IPropertyLink *shared = AddLink(m, TC_INT);
    IPropertyLink *unused = AddLink(m, TC_INT);
    IPropertyLink *number = AddLink(m, TC_DOUBLE);
    IPropertyLink *inner = AddLink(c, TC_INT);
    int two = 2, innerDefault = 0x10000;
    double doubleDefault = 2;
    shared->SetDefaultValue(&two);
    unused->SetDefaultValue(&two);
    number->SetDefaultValue(&doubleDefault);
    inner->SetDefaultValue(&innerDefault);
    box->m_Textures[0].SetLink(0);
    box->m_Textures[1].SetLink(0);
    box->m_Textures[2].SetLink(2);
    innerBox->m_Textures[0].SetLink(0);
    CLinkController *first = AddController(m);
    CLinkController *second = AddController(m);
    for (CLinkController *controller : {first, second}) {
        CPropertyControl *control = controller->Controls()[0]->At(0);
        control->StartValue().Int = 0;
        control->ResizeKnots(2);
        control->Knots()[0].Value.Int = 2;
        control->Knots()[1].Value.Int = 1;
        control->EndValue().Int = 2;
        controller->Controls()[1]->At(0)->StartValue().Int = 2;
    }

    ASSERT_EQ(m->RemoveTexture(0), S_OK);
    auto defaultOf = [](IPropertyLink *link) {
        int value = 0;
        link->GetDefaultValue(&value);
        return value;
    };
    EXPECT_EQ(defaultOf(shared), 1);    // once, though two properties are linked to it
    EXPECT_EQ(defaultOf(unused), 2);
    double d = 0;
    number->GetDefaultValue(&d);
    EXPECT_EQ(d, 2.0);
    EXPECT_EQ(defaultOf(inner), -1);
    for (CLinkController *controller : {first, second}) {
        CPropertyControl *control = controller->Controls()[0]->At(0);
        EXPECT_EQ(control->StartValue().Int, -1);
        EXPECT_EQ(control->Knots()[0].Value.Int, 1);
        EXPECT_EQ(control->Knots()[1].Value.Int, 0);
        EXPECT_EQ(control->EndValue().Int, 1);
        EXPECT_EQ(controller->Controls()[1]->At(0)->StartValue().Int, 2);
    }

    // A move rewrites the properties only.
    ASSERT_EQ(m->MoveChild(m->List(ModelList::Textures)[0]->GetObjectInterface(), 1), S_OK);
    EXPECT_EQ(defaultOf(shared), 1);
    EXPECT_EQ(first->Controls()[0]->At(0)->EndValue().Int, 1);
}
