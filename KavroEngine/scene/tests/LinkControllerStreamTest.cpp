// The link controller's stream sections: layout, value encodings by component kind, damaged
// input, re-synchronisation with the model, copy and clone.
#include "ModelTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace kavro;

namespace {

// Builds one section: the identifier and the payload length as two 8-byte integers, then the
// payload itself, so every section carries a 16-byte header as Sections reads it.
std::vector<uint8_t> Section(int64_t id, const std::vector<uint8_t> &payload)
{
    return Int64Bytes(id) + Int64Bytes(static_cast<int64_t>(payload.size())) + payload;
}

// The sections of an object's bytes, by identifier, in the order written.
std::vector<std::pair<int64_t, std::vector<uint8_t>>> Sections(const std::vector<uint8_t> &bytes)
{
    // Walks the headers one by one and copies each payload out; the identifier and size are taken
    // in the machine's own byte order, as Int64Bytes writes them.
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> sections;
    size_t at = 0;
    // A tail shorter than a header ends the walk, and the check after the loop then fails because
    // the sections no longer cover the bytes exactly.
    while (at + 16 <= bytes.size()) {
        int64_t id, size;
        memcpy(&id, &bytes[at], 8);
        memcpy(&size, &bytes[at + 8], 8);
        sections.push_back({id, std::vector<uint8_t>(bytes.begin() + at + 16, bytes.begin() + at + 16 + size)});
        at += 16 + static_cast<size_t>(size);
    }
    // Passes only when the sections tile the whole buffer, with no bytes left over after the last
    // one.
    EXPECT_EQ(at, bytes.size());
    return sections;
}

// Returns the first section with the identifier; when it is absent, it records a non-fatal failure
// and returns an empty payload, so later comparisons fail instead of the test stopping.
std::vector<uint8_t> Payload(const std::vector<uint8_t> &bytes, int64_t id)
{
    for (auto &section : Sections(bytes))
        if (section.first == id)
            return section.second;
    ADD_FAILURE() << "no section " << id;
    return {};
}

class ControllerStreamTest : public ModelTest
{
protected:
    // A controller of a new model, read from bytes.
    CLinkController *ReadIntoNew(CModel *model, const std::vector<uint8_t> &bytes)
    {
        // The controller joins the model before it is read, so reading can match its tables
        // against that model's links and child models.
        CLinkController *controller = AddController(model);
        ReadInto(controller, bytes, m_pWarnings);
        return controller;
    }
    // One entry per link table, holding the number of controls in it; the stream and damaged-input
    // tests compare these against the model's link types.
    static std::vector<uint32_t> ControlCounts(CLinkController *controller)
    {
        std::vector<uint32_t> counts;
        for (uint32_t i = 0; i < controller->Controls().GetCount(); ++i)
            counts.push_back(controller->Controls()[i]->GetCount());
        return counts;
    }
    // The sections after the name of a controller with the given counts and nothing else set.
    static std::vector<uint8_t> Body(double total, std::vector<int64_t> counts, std::vector<uint8_t> knots,
                                     std::vector<int64_t> children)
    {
        // Section 1 holds the number of tables and then each table's control count; every control
        // adds one zero method, one zero to section 4, a 0.05 sampling time and a zero changed
        // flag.
        std::vector<uint8_t> countBytes = Int64Bytes(static_cast<int64_t>(counts.size()));
        std::vector<uint8_t> methods, terms, sampling, changed;
        for (int64_t n : counts) {
            countBytes = countBytes + Int64Bytes(n);
            for (int64_t c = 0; c < n; ++c) {
                methods = methods + Int64Bytes(0);
                terms = terms + Int64Bytes(0);
                sampling = sampling + DoubleBytes(0.05);
                changed = changed + Int64Bytes(0);
            }
        }
        std::vector<uint8_t> childBytes = Int64Bytes(static_cast<int64_t>(children.size()));
        for (int64_t entry : children)
            childBytes = childBytes + Int64Bytes(entry);
        // The knots payload is passed in whole, since its encoding depends on each component's
        // kind; the sections go in the written order, with 7 ahead of 6.
        return Section(0, DoubleBytes(total)) + Section(1, countBytes) + Section(2, methods) + Section(3, knots) +
               Section(4, terms) + Section(5, sampling) + Section(7, changed) + Section(6, childBytes);
    }
};

} // namespace

// A controller of a model with no links or children writes only its name, a total time of 1.0 and
// empty tables; reading those bytes into a fresh model must give the same bytes and no warnings.
TEST_F(ControllerStreamTest, EmptyControllerLayout)
{
    CModel *model = NewModel();
    CLinkController *controller = AddController(model);
    std::vector<uint8_t> expected = NameSection("LinkController") + Body(1.0, {}, {}, {});
    EXPECT_EQ(Written(controller), expected);

    CLinkController *copy = ReadIntoNew(NewModel(), expected);
    EXPECT_EQ(Written(copy), expected);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ControllerStreamTest, FullControllerRoundTripsByteForByte)
{
    CModel *model = NewModel();
    // The six link types give control counts of 1, 1, 1, 1, 6 and 1, since a VERTEX3DCT has six
    // components, as the check on section 1 confirms.
    for (TYPECODE type : {TC_DOUBLE, TC_COLORREF, TC_INT, TC_DWORD, TC_VERTEX3DCT, TC_BOOL})
        AddLink(model, type);
    // The primitive between the two child models takes no entry in the child table, so the table
    // has two entries: -1, then the 3 set below.
    AddChildModel(model);
    AddPrimitive(model);
    AddChildModel(model);
    CLinkController *controller = AddController(model);
    controller->SetName(L"Walk \x0160", TRUE);
    controller->SetTotalTime(2.5);
    controller->SetTime(1.25);
    controller->SetChildActiveController(1, 3);

    ControlKnot knots[] = {Knot(0.5, DoubleValue(-7.25)), Knot(1.5, DoubleValue(1e30))};
    IPropertyControl *c = Control(controller, 0, 0);
    c->SetMethod(CM_LINEAR);
    c->SetKnotCount(2);
    c->SetKnot(0, &knots[0]);
    c->SetKnot(1, &knots[1]);
    ControlValue end = DoubleValue(3);
    c->SetEndValue(&end);
    c->SetMathFuncTerms(L"sin(t) \x2211", TRUE);
    c->SetMathFuncSamplingTime(0.125);
    // A later narrow-text call with FALSE goes to the same control; the round trip below still has
    // to match byte for byte.
    Control(controller, 0, 0)->SetMathFuncTerms("changed", FALSE);

    ControlValue colour = ColorValue(0x80FF4000), integer = IntValue(-5), word = IntValue(-1);
    Control(controller, 1, 0)->SetStartValue(&colour);
    Control(controller, 1, 0)->SetMethod(CM_RANDOM);
    Control(controller, 2, 0)->SetStartValue(&integer);
    Control(controller, 3, 0)->SetEndValue(&word);
    Control(controller, 4, 3)->SetEndValue(&colour);
    ControlKnot colourKnot = Knot(2, colour);
    Control(controller, 4, 3)->SetKnotCount(1);
    Control(controller, 4, 3)->SetKnot(0, &colourKnot);
    Control(controller, 4, 5)->SetStartValue(&end);

    std::vector<uint8_t> bytes = Written(controller);

    // The order of the sections: 7 before 6.
    std::vector<int64_t> order;
    for (auto &section : Sections(bytes))
        order.push_back(section.first);
    // 0x10000 is the name section's identifier; it comes first, followed by the body sections in
    // the same order Body uses.
    EXPECT_EQ(order, (std::vector<int64_t>{0x10000, 0, 1, 2, 3, 4, 5, 7, 6}));
    EXPECT_EQ(Payload(bytes, 1), Int64Bytes(6) + Int64Bytes(1) + Int64Bytes(1) + Int64Bytes(1) + Int64Bytes(1) +
                                     Int64Bytes(6) + Int64Bytes(1));
    EXPECT_EQ(Payload(bytes, 6), Int64Bytes(2) + Int64Bytes(-1) + Int64Bytes(3));

    // Values by kind: the double as it is, the colour as 16-bit channels, integers sign-extended.
    std::vector<uint8_t> knotsPayload = Payload(bytes, 3);
    // Each control is written as start value, knot count, (time, value) pairs, end value; the
    // first control has an unset start of 0, two knots and an end of 3.
    std::vector<uint8_t> first = DoubleBytes(0) + Int64Bytes(2) + DoubleBytes(0.5) + DoubleBytes(-7.25) +
                                 DoubleBytes(1.5) + DoubleBytes(1e30) + DoubleBytes(3);
    // Colour 0x80FF4000 is written lowest channel first, each 8-bit channel doubled into 16 bits
    // (0x40 becomes 40 40, 0xFF becomes FF FF), followed by a zero knot count and a zero end.
    std::vector<uint8_t> second = Bytes({0x00, 0x00, 0x40, 0x40, 0xFF, 0xFF, 0x80, 0x80}) + Int64Bytes(0) + Int64Bytes(0);
    std::vector<uint8_t> third = Int64Bytes(-5) + Int64Bytes(0) + Int64Bytes(0);
    // The DWORD end value -1 fills all eight bytes with FF, so it is sign-extended rather than
    // zero-extended.
    std::vector<uint8_t> fourth = Int64Bytes(0) + Int64Bytes(0) + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Only the first four controls' bytes are compared; the six VERTEX3DCT controls and the BOOL
    // control follow them in the payload.
    ASSERT_GE(knotsPayload.size(), first.size() + second.size() + third.size() + fourth.size());
    EXPECT_EQ(std::vector<uint8_t>(knotsPayload.begin(), knotsPayload.begin() + first.size() + second.size() +
                                                             third.size() + fourth.size()),
              first + second + third + fourth);

    CModel *other = NewModel();
    for (TYPECODE type : {TC_DOUBLE, TC_COLORREF, TC_INT, TC_DWORD, TC_VERTEX3DCT, TC_BOOL})
        AddLink(other, type);
    // Unlike the source model, this one has no primitive; the bytes still match because only child
    // models count in the child table.
    AddChildModel(other);
    AddChildModel(other);
    CLinkController *copy = ReadIntoNew(other, bytes);
    EXPECT_EQ(Written(copy), bytes);
    EXPECT_TRUE(Warnings().empty());

    ControlValue got;
    Control(copy, 3, 0)->GetEndValue(&got);
    // The sign-extended DWORD reads back as 0xFFFFFFFF.
    EXPECT_EQ(static_cast<uint32_t>(got.Int), 0xFFFFFFFFu);
    Control(copy, 1, 0)->GetStartValue(&got);
    EXPECT_EQ(got.Color, 0x80FF4000u);
    double time = 0;
    copy->GetTime(&time);
    EXPECT_EQ(time, 0.0);   // the time is not saved
}

TEST_F(ControllerStreamTest, DamagedDoublesAreCleanedOtherValuesKept)
{
    CModel *model = NewModel();
    AddLink(model, TC_DOUBLE);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The start is NaN, the one knot has time 1e-40 and value infinity, and the end is -1e39; the
    // first and last fall outside float's normal range, and every one of these reads back as 0.
    std::vector<uint8_t> knots = DoubleBytes(nan) + Int64Bytes(1) + DoubleBytes(1e-40) + DoubleBytes(INFINITY) +
                                 DoubleBytes(-1e39);
    // The loop shows that zero and negative total times are kept exactly as read, while the
    // control's method 9, changed flag -1 and the NaN sampling time (which becomes 0) behave the
    // same way for both.
    for (double total : {0.0, -3.0}) {
        SCOPED_TRACE(total);
        std::vector<uint8_t> bytes = NameSection("Damaged") + Section(0, DoubleBytes(total)) +
                                     Section(1, Int64Bytes(1) + Int64Bytes(1)) + Section(2, Int64Bytes(9)) +
                                     Section(3, knots) + Section(4, Int64Bytes(0)) + Section(5, DoubleBytes(nan)) +
                                     Section(7, Int64Bytes(-1)) + Section(6, Int64Bytes(0));
        // Each pass adds a new controller to the same model, so the first controller in the list
        // below is the one read with a total of 0.
        CLinkController *controller = ReadIntoNew(model, bytes);
        EXPECT_EQ(controller->TotalTime(), total);
        CPropertyControl *control = controller->Controls()[0]->At(0);
        EXPECT_EQ(control->Method(), 9u);
        EXPECT_EQ(control->StartValue().Double, 0.0);
        ASSERT_EQ(control->Knots().GetCount(), 1u);
        EXPECT_EQ(control->Knots()[0].Time, 0.0);
        EXPECT_EQ(control->Knots()[0].Value.Double, 0.0);
        EXPECT_EQ(control->EndValue().Double, 0.0);
        EXPECT_EQ(control->SamplingTime(), 0.0);
        EXPECT_EQ(control->Changed(), -1);
    }
    EXPECT_TRUE(Warnings().empty());

    // Method 9 leaves the component as it was.
    CLinkController *controller = LinkControllerOf(model->List(ModelList::Controllers)[0]);
    IPropertyLink *link = nullptr;
    model->GetPropertyLink(0, &link);
    double before = 6;
    link->SetValue(&before);
    // The total is raised to 1 because Apply with a zero total would set the end value, which
    // would hide whether method 9 leaves the value alone.
    controller->AssignTotalTime(1);
    controller->Apply(0.5);
    double after = 0;
    link->GetValue(&after);
    EXPECT_EQ(after, 6.0);
    link->Release();
}

TEST_F(ControllerStreamTest, ReadingFollowsTheModelsLinksAndChildren)
{
    CModel *model = NewModel();
    AddLink(model, TC_DOUBLE);
    AddLink(model, TC_VERTEX3D);
    AddLink(model, TC_VERTEX3DCT);
    for (int i = 0; i < 3; ++i)
        AddChildModel(model);

    // Two links announced for a model with three: the model's links decide.
    std::vector<uint8_t> twoLinks = NameSection("L") + Body(1, {1, 3}, DoubleBytes(0) + Int64Bytes(0) + DoubleBytes(0) +
                                                                           DoubleBytes(0) + Int64Bytes(0) + DoubleBytes(0) +
                                                                           DoubleBytes(0) + Int64Bytes(0) + DoubleBytes(0) +
                                                                           DoubleBytes(0) + Int64Bytes(0) + DoubleBytes(0),
                                                        {});
    CLinkController *controller = ReadIntoNew(model, twoLinks);
    // The third table is built from the VERTEX3DCT link with its six controls, even though the
    // stream has no counts for it.
    EXPECT_EQ(ControlCounts(controller), (std::vector<uint32_t>{1, 3, 6}));
    // An empty stored child table still produces one -1 entry for each of the three child models.
    EXPECT_EQ(ChildTable(controller), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_TRUE(Warnings().empty());

    // The child table takes the number of child models.
    const struct
    {
        std::vector<int64_t> stored;
        std::vector<int32_t> read;
    } cases[] = {
        {{4, 0, 2, 7, 1}, {4, 0, 2}},
        {{4}, {4, -1, -1}},
        {{}, {-1, -1, -1}},
    };
    for (const auto &c : cases) {
        CModel *other = NewModel();
        for (int i = 0; i < 3; ++i)
            AddChildModel(other);
        CLinkController *read = ReadIntoNew(other, NameSection("C") + Body(1, {}, {}, c.stored));
        EXPECT_EQ(ChildTable(read), c.read);
    }

    // Without a model the entries stay as read and every value is an integer.
    ILinkController *loose = nullptr;
    ASSERT_EQ(m_pFactory->CreateController(&IID_ILinkController, &loose), S_OK);
    m_Held.push_back(loose);
    std::vector<uint8_t> oneDouble = DoubleBytes(1.0) + Int64Bytes(0) + DoubleBytes(2.0);
    // The stored table has five entries and one control, with a double start of 1.0 and end of
    // 2.0.
    ReadInto(loose, NameSection("C") + Body(1, {1}, oneDouble, {4, 0, 2, 7, 1}), m_pWarnings);
    CLinkController *own = LinkControllerOf(CoreOf(loose));
    // With no child models to compare against, all five stored entries survive.
    EXPECT_EQ(ChildTable(own), (std::vector<int32_t>{4, 0, 2, 7, 1}));
    // The control announced in the stream still exists, and the test expects both of its integer
    // values to read as 0.
    EXPECT_EQ(own->Controls()[0]->At(0)->StartValue().Int, 0);
    EXPECT_EQ(own->Controls()[0]->At(0)->EndValue().Int, 0);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ControllerStreamTest, ColourValuesRoundTripThroughChannels)
{
    CModel *model = NewModel();
    AddLink(model, TC_COLORREF);
    // The start bytes are the channels 0x0101, 0x0000, 0xFFFF and 0x8080, lowest first; the end
    // bytes are 0x00FF, 0x8080, 0xFF00 and 0xFFFF, each read little-endian.
    std::vector<uint8_t> knots =
        Bytes({0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80}) + Int64Bytes(0) + Bytes({0xFF, 0x00, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0xFF});
    CLinkController *controller = ReadIntoNew(model, NameSection("C") + Body(1, {1}, knots, {}));
    // Each 16-bit channel is divided by 257 and truncated: 0x0101 gives 1 and 0x8080 gives 0x80,
    // so the start becomes 0x80FF0001.
    EXPECT_EQ(controller->Controls()[0]->At(0)->StartValue().Color, 0x80FF0001u);
    // 0x00FF gives 0, 0xFF00 (65280 / 257 = 254) gives 0xFE and 0xFFFF gives 0xFF, so the end
    // becomes 0xFFFE8000.
    EXPECT_EQ(controller->Controls()[0]->At(0)->EndValue().Color, 0xFFFE8000u);
}

TEST_F(ControllerStreamTest, DamagedCountsNeitherAllocateNorOverrun)
{
    CModel *model = NewModel();
    AddLink(model, TC_DOUBLE);
    const std::vector<std::vector<uint8_t>> bodies = {
        // A knot count far beyond the payload.
        Body(1, {1}, DoubleBytes(0) + Int64Bytes(0x7FFFFFFF) + DoubleBytes(0.5), {}),
        Body(1, {1}, DoubleBytes(0) + Int64Bytes(-1), {}),
        // Link and child counts beyond their payloads.
        Section(1, Int64Bytes(0xFFFFFFFF)) + Section(6, Int64Bytes(0x40000000)),
        // A text length beyond its payload.
        Section(1, Int64Bytes(1) + Int64Bytes(1)) + Section(4, Int64Bytes(0x7FFFFFFF) + Bytes({'a', 0})),
        // A control count beyond any link type.
        Section(1, Int64Bytes(1) + Int64Bytes(0x7FFFFFFF)),
    };
    // Each read goes into the same one-link model; the warnings are cleared before each read but
    // are not checked.
    for (const std::vector<uint8_t> &body : bodies) {
        m_pWarnings->Clear();
        CLinkController *controller = ReadIntoNew(model, NameSection("Bad") + body);
        // The model's links decide the tables in the end.
        EXPECT_EQ(ControlCounts(controller), (std::vector<uint32_t>{1}));
    }
}

TEST_F(ControllerStreamTest, CopyAndCloneCarryEveryValue)
{
    CModel *model = NewModel();
    AddLink(model, TC_DOUBLE);
    AddLink(model, TC_COLORREF);
    AddChildModel(model);
    CLinkController *source = AddController(model);
    source->SetName("Run", FALSE);
    source->SetTotalTime(4);
    // The time is set so the clone and the copy can show whether it is carried over.
    source->SetTime(3);
    source->SetChildActiveController(0, 2);
    ControlValue start = DoubleValue(2.5), colour = ColorValue(0x11223344);
    Control(source, 0, 0)->SetStartValue(&start);
    Control(source, 0, 0)->SetMethod(CM_CONSTANT);
    Control(source, 1, 0)->SetEndValue(&colour);

    // A clone belongs to no model, yet keeps its double and colour values.
    IKavroEngineObject *cloneObject = nullptr;
    ASSERT_EQ(source->Clone(&cloneObject), S_OK);
    m_Held.push_back(cloneObject);
    CLinkController *clone = LinkControllerOf(CoreOf(cloneObject));
    // The clone is not attached to any model, yet it keeps its tables, its child entry and its
    // total time.
    EXPECT_EQ(clone->Model(), nullptr);
    EXPECT_EQ(clone->Controls()[0]->At(0)->StartValue().Double, 2.5);
    EXPECT_EQ(clone->Controls()[0]->At(0)->Method(), static_cast<uint32_t>(CM_CONSTANT));
    EXPECT_EQ(clone->Controls()[1]->At(0)->EndValue().Color, 0x11223344u);
    EXPECT_EQ(ChildTable(clone), (std::vector<int32_t>{2}));
    EXPECT_EQ(clone->TotalTime(), 4.0);
    // Like a stream round trip, cloning does not carry the time.
    EXPECT_EQ(clone->Time(), 0.0);

    // CopyFrom into a controller of the model keeps the target's time.
    CLinkController *target = AddController(model);
    target->SetTime(0.5);
    EXPECT_EQ(target->CopyFrom(source), S_OK);
    EXPECT_EQ(target->Time(), 0.5);
    // Apart from the time, the copy writes exactly the same bytes as its source.
    EXPECT_EQ(Written(target), Written(source));
    IPropertyLink *link = nullptr;
    model->GetPropertyLink(0, &link);
    // Apply at time 1 uses the copied constant method, so the double link takes the start value
    // 2.5.
    target->Apply(1);
    double value = 0;
    link->GetValue(&value);
    EXPECT_EQ(value, 2.5);
    link->Release();
}
