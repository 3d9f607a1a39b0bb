// Controller operations on a small tree: a model M with two child models, each with its own
// controllers, and M's controllers designating some of them.
#include "SceneTestSupport.h"

#include <cmath>
#include <string>

namespace {

std::string NameOf(IKavroEngineObject *object)
{
    // The name is read into a fixed 2048-byte buffer, which is large enough for the 1023-character
    // name checked later.
    char name[2048];
    object->GetName(name, sizeof(name), FALSE);
    return name;
}

ILinkController *ControllerAt(IModel *model, UINT index)
{
    ILinkController *controller = nullptr;
    // A failed lookup yields null.
    if (FAILED(model->GetController(index, &controller)))
        return nullptr;
    controller->Release();      // the model keeps it
    return controller;
}

int ControllerCount(IModel *model)
{
    int n = -1;
    model->GetControllerCount(&n);
    return n;
}

int Entry(ILinkController *controller, UINT childModel)
{
    // The preset -2 tells a failed call apart from -1, which means no designation.
    int32_t entry = -2;
    controller->GetChildActiveController(childModel, &entry);
    return entry;
}

ControlValue Double(double value)
{
    ControlValue v = {};
    v.Double = value;
    return v;
}

void SetConstant(IPropertyControl *control, double value)
{
    // A constant control's value is its start value, so only that value is set.
    control->SetMethod(CM_CONSTANT);
    ControlValue v = Double(value);
    control->SetStartValue(&v);
}

} // namespace

class ControllerOperationsTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // M's child models are C1 at child index 0 and C2 at index 1. The Box probe is not
        // counted, as the designation of C2-0 through index 1 shows. C1-0 and C1-1 have totals 1
        // and 4, and C2-0 has a total of 1.
        m_pModel = NewModel("M");
        m_pFirst = AddChildModel(m_pModel, "C1");
        AddProbe(m_pModel, "Box");
        m_pSecond = AddChildModel(m_pModel, "C2");
        AddController(m_pFirst, "C1-0", 1);
        AddController(m_pFirst, "C1-1", 4);
        AddController(m_pSecond, "C2-0", 1);
        m_pWalk = AddController(m_pModel, "Walk", 1.5);
        m_pWalk->SetChildActiveController(0, 1);    // C1's second controller; none in C2
    }
    void TearDown() override
    {
        m_pModel->Release();
        SceneTest::TearDown();
    }

    IModel *m_pModel = nullptr;
    IModel *m_pFirst = nullptr;
    IModel *m_pSecond = nullptr;
    ILinkController *m_pWalk = nullptr;
};

TEST_F(ControllerOperationsTest, DuplicateCopiesTheDesignatedSubtree)
{
    AddLink(m_pModel, TC_DOUBLE, "Size", 1.0);
    SetConstant(Control(m_pWalk, 0, 0), 5);
    // A non-recursive duplicate of Walk appends a copy to M with the same name, total and constant
    // control. It still copies the designated C1-1 into C1 (index 2) under the name Walk, and the
    // copy designates it.
    EXPECT_EQ(DuplicateController(m_pWalk, nullptr, FALSE), S_OK);
    ASSERT_EQ(ControllerCount(m_pModel), 2);
    ILinkController *copy = ControllerAt(m_pModel, 1);
    EXPECT_EQ(NameOf(copy), "Walk");
    double total = 0;
    copy->GetTotalTime(&total);
    EXPECT_EQ(total, 1.5);
    int method = -1;
    Control(copy, 0, 0)->GetMethod(&method);
    EXPECT_EQ(method, CM_CONSTANT);
    ASSERT_EQ(ControllerCount(m_pFirst), 3);
    ILinkController *childCopy = ControllerAt(m_pFirst, 2);
    EXPECT_EQ(NameOf(childCopy), "Walk");               // one name at every level
    childCopy->GetTotalTime(&total);
    EXPECT_EQ(total, 4.0);                              // a copy of C1-1
    EXPECT_EQ(Entry(copy, 0), 2);
    EXPECT_EQ(Entry(copy, 1), -1);
    // C2 had no designation from Walk, so nothing is duplicated there.
    EXPECT_EQ(ControllerCount(m_pSecond), 1);           // nothing designated there

    std::string longName(2000, 'n');
    EXPECT_EQ(DuplicateController(m_pWalk, longName.c_str(), FALSE), S_OK);
    // A 2000-character name is cut to 1023 characters.
    EXPECT_EQ(NameOf(ControllerAt(m_pModel, 2)).size(), 1023u);
    EXPECT_EQ(DuplicateController(nullptr, nullptr, FALSE), E_POINTER);

    ILinkController *loose = nullptr;
    ASSERT_EQ(m_pFactory->CreateController(&IID_ILinkController, &loose), S_OK);
    // A controller that belongs to no model cannot be duplicated and returns E_ABORT.
    EXPECT_EQ(DuplicateController(loose, L"x", TRUE), E_ABORT);
    loose->Release();
}

TEST_F(ControllerOperationsTest, RenameFollowsOnlyTheDesignations)
{
    AddController(m_pModel, "Other", 1);
    // Only Walk and the C1-1 it designates are renamed. Other controllers keep their names, even
    // at the same level.
    EXPECT_EQ(RenameController(m_pWalk, L"Run", TRUE), S_OK);
    EXPECT_EQ(NameOf(m_pWalk), "Run");
    EXPECT_EQ(NameOf(ControllerAt(m_pModel, 1)), "Other");
    EXPECT_EQ(NameOf(ControllerAt(m_pFirst, 0)), "C1-0");
    EXPECT_EQ(NameOf(ControllerAt(m_pFirst, 1)), "Run");
    EXPECT_EQ(NameOf(ControllerAt(m_pSecond, 0)), "C2-0");
    EXPECT_EQ(RenameController(m_pWalk, nullptr, FALSE), E_POINTER);
    EXPECT_EQ(RenameController(nullptr, "x", FALSE), E_POINTER);
}

TEST_F(ControllerOperationsTest, ScaleMultipliesTimesOnly)
{
    AddLink(m_pModel, TC_DOUBLE, "Size", 1.0);
    IPropertyControl *control = Control(m_pWalk, 0, 0);
    control->SetMethod(CM_LINEAR);
    control->SetKnotCount(2);
    ControlKnot knots[2] = {{0.25, Double(3)}, {1.0, Double(4)}};
    for (UINT i = 0; i < 2; ++i)
        control->SetKnot(i, &knots[i]);
    m_pWalk->SetTime(0.7);
    // Negative and NaN factors are refused before anything changes.
    EXPECT_EQ(ScaleController(m_pWalk, -0.1, TRUE), E_INVALIDARG);
    EXPECT_EQ(ScaleController(m_pWalk, NAN, TRUE), E_INVALIDARG);
    // Scaling by 2 doubles the total (1.5 to 3) and the knot times (0.25 to 0.5, 1 to 2). Knot
    // values and the current time of 0.7 stay as they were.
    EXPECT_EQ(ScaleController(m_pWalk, 2, FALSE), S_OK);
    double total = 0, time = 0;
    m_pWalk->GetTotalTime(&total);
    m_pWalk->GetTime(&time);
    EXPECT_EQ(total, 3.0);
    EXPECT_EQ(time, 0.7);
    ControlKnot knot = {};
    control->GetKnot(0, &knot);
    EXPECT_EQ(knot.Time, 0.5);
    EXPECT_EQ(knot.Value.Double, 3.0);
    control->GetKnot(1, &knot);
    EXPECT_EQ(knot.Time, 2.0);
    ControllerAt(m_pFirst, 1)->GetTotalTime(&total);
    EXPECT_EQ(total, 4.0);                      // not recursive

    // The recursive half-scale reaches C1-1 through the designation (4 to 2). C1-0 is not
    // designated and keeps its total of 1.
    EXPECT_EQ(ScaleController(m_pWalk, 0.5, TRUE), S_OK);
    ControllerAt(m_pFirst, 1)->GetTotalTime(&total);
    EXPECT_EQ(total, 2.0);
    ControllerAt(m_pFirst, 0)->GetTotalTime(&total);
    EXPECT_EQ(total, 1.0);
    EXPECT_EQ(ScaleController(m_pWalk, 0, FALSE), S_OK);   // 0 is accepted
    m_pWalk->GetTotalTime(&total);
    EXPECT_EQ(total, 0.0);
}

TEST_F(ControllerOperationsTest, DeleteRemovesTheDesignatedControllersFirst)
{
    ILinkController *idle = AddController(m_pModel, "Idle", 1);
    // Idle designates C1-0. After designates C1-1, the same child controller as Walk.
    idle->SetChildActiveController(0, 0);
    ILinkController *after = AddController(m_pModel, "After", 1);
    after->SetChildActiveController(0, 1);
    // Deleting Walk without recursion removes only Walk. C1 keeps both of its controllers.
    EXPECT_EQ(DeleteController(m_pWalk, FALSE), S_OK);
    EXPECT_EQ(ControllerCount(m_pModel), 2);
    EXPECT_EQ(ControllerCount(m_pFirst), 2);

    // "After" designates C1-1: deleting it recursively takes C1-1 with it.
    EXPECT_EQ(DeleteController(after, TRUE), S_OK);
    EXPECT_EQ(ControllerCount(m_pModel), 1);
    ASSERT_EQ(ControllerCount(m_pFirst), 1);
    EXPECT_EQ(NameOf(ControllerAt(m_pFirst, 0)), "C1-0");
    // C1-0 stays at index 0 after C1-1 goes, so Idle's designation remains 0.
    EXPECT_EQ(Entry(idle, 0), 0);

    // Deleting C1-0 directly turns the parent's designation into none.
    EXPECT_EQ(DeleteController(ControllerAt(m_pFirst, 0), FALSE), S_OK);
    EXPECT_EQ(Entry(idle, 0), -1);
    EXPECT_EQ(DeleteController(nullptr, FALSE), E_POINTER);
}

TEST_F(ControllerOperationsTest, GenerateMovesFromOneStateToTheOther)
{
    // Three links in order: Moves (index 0), Default (index 1, default 3) and Held (index 2).
    AddLink(m_pModel, TC_DOUBLE, "Moves", 0.0);
    AddLink(m_pModel, TC_DOUBLE, "Default", 3.0);
    AddLink(m_pModel, TC_DOUBLE, "Held", 0.0);
    ILinkController *jog = AddController(m_pModel, "Jog", 1);
    SetConstant(Control(m_pWalk, 0, 0), 2);
    SetConstant(Control(jog, 0, 0), 6);
    SetConstant(Control(m_pWalk, 2, 0), 3);
    SetConstant(Control(jog, 2, 0), 3);
    jog->SetChildActiveController(1, 0);        // C2-0; C1 is designated by Walk only
    m_pWalk->SetChildActiveController(0, -1);   // now C1 has no designation at all
    AddLink(m_pSecond, TC_DOUBLE, "Child", 7.0);
    SetConstant(Control(ControllerAt(m_pSecond, 0), 0, 0), 9);

    // The new controller is named from both ends, lasts the given 2.5, and appears after Jog.
    EXPECT_EQ(GenerateInterController(m_pWalk, 0.5, jog, 0.25, 2.5, TRUE), S_OK);
    ASSERT_EQ(ControllerCount(m_pModel), 3);
    ILinkController *transition = ControllerAt(m_pModel, 2);
    EXPECT_EQ(NameOf(transition), "Walk->Jog");
    double total = 0;
    transition->GetTotalTime(&total);
    EXPECT_EQ(total, 2.5);
    const struct
    {
        UINT link;
        int method;
        double start, end;
    } expected[] = {{0, CM_LINEAR, 2, 6}, {1, CM_DEFAULT, 3, 3}, {2, CM_CONSTANT, 3, 3}};
    for (const auto &e : expected) {
        IPropertyControl *control = Control(transition, e.link, 0);
        int method = -1;
        ControlValue start = {}, end = {};
        control->GetMethod(&method);
        control->GetStartValue(&start);
        control->GetEndValue(&end);
        EXPECT_EQ(method, e.method) << e.link;
        EXPECT_EQ(start.Double, e.start) << e.link;
        EXPECT_EQ(end.Double, e.end) << e.link;
    }
    // C1 is designated by neither end, so no child controller is made there and the entry is none.
    EXPECT_EQ(ControllerCount(m_pFirst), 2);        // designated by neither
    EXPECT_EQ(Entry(transition, 0), -1);
    ASSERT_EQ(ControllerCount(m_pSecond), 2);
    ILinkController *childTransition = ControllerAt(m_pSecond, 1);
    // In C2 only Jog designates C2-0. A child controller is generated with the name shown and
    // designated at index 1.
    EXPECT_EQ(NameOf(childTransition), "1st->C2-0");
    EXPECT_EQ(Entry(transition, 1), 1);
    ControlValue start = {}, end = {};
    Control(childTransition, 0, 0)->GetStartValue(&start);
    Control(childTransition, 0, 0)->GetEndValue(&end);
    EXPECT_EQ(start.Double, 7.0);       // no first controller there: the link's default
    EXPECT_EQ(end.Double, 9.0);

    // With FALSE, no child controller is generated in C2. The duration of -1 is not taken, and the
    // new total is 1.
    EXPECT_EQ(GenerateInterController(m_pWalk, 0, jog, 0, -1, FALSE), S_OK);
    ControllerAt(m_pModel, 3)->GetTotalTime(&total);
    EXPECT_EQ(total, 1.0);              // a duration <= 0 is refused
    EXPECT_EQ(ControllerCount(m_pSecond), 2);

    EXPECT_EQ(GenerateInterController(m_pWalk, 0, nullptr, 0, 1, FALSE), E_POINTER);
    // The second controller belongs to C1, not to M, and the pairing is refused with E_ABORT.
    EXPECT_EQ(GenerateInterController(m_pWalk, 0, ControllerAt(m_pFirst, 0), 0, 1, FALSE), E_ABORT);
}

TEST_F(ControllerOperationsTest, LinkCorrectionClearsIndicesPastTheLinks)
{
    for (int i = 0; i < 3; ++i)
        AddLink(m_pModel, TC_DOUBLE, "L", 1.0);
    CProbePrimitive *probe = AddProbe(m_pModel, "Probe");
    probe->VertexShaderProperty().SetLink(0);
    probe->m_Size.SetLink(5);
    probe->m_Corner.SetLink(-1);
    // Only the size link of 5 lies past the links and is cleared to -1. The return value 1 counts
    // the corrections; the valid 0 and the already-empty -1 are left as they are.
    EXPECT_EQ(PerformLinkCorrection(probe), 1u);
    int links[3];
    probe->VertexShaderProperty().GetLink(&links[0]);
    probe->m_Size.GetLink(&links[1]);
    probe->m_Corner.GetLink(&links[2]);
    EXPECT_EQ(links[0], 0);
    EXPECT_EQ(links[1], -1);
    EXPECT_EQ(links[2], -1);

    // A model checks its own properties against its own links.
    IVERTEX3DProperty *centre = nullptr;
    m_pFirst->GetCentre(&centre);
    centre->SetLink(0);
    // C1 has no links of its own, so its centre's link 0 is out of range and is cleared, even
    // though M has a link 0.
    EXPECT_EQ(PerformLinkCorrection(m_pFirst), 1u);
    int link = 0;
    centre->GetLink(&link);
    EXPECT_EQ(link, -1);
    // A null object makes no corrections and returns 0.
    EXPECT_EQ(PerformLinkCorrection(nullptr), 0u);
}
