// The model file: layout, byte-exact round trips, record dispatch and the reader's defences.
#include "SceneTestSupport.h"

#include "FileLayout.h"
#include "Model.h"

#include <cstring>

using namespace kavro;

namespace {

// Copies the bytes in [begin, end). Callers keep begin ≤ end ≤ bytes.size().
std::vector<uint8_t> Slice(const std::vector<uint8_t> &bytes, size_t begin, size_t end)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(begin),
                                bytes.begin() + static_cast<ptrdiff_t>(end));
}

// Calls an IModel count getter through a member pointer. Returns -1 if the getter wrote nothing.
int CountOf(HRESULT (STDMETHODCALLTYPE IModel::*get)(int *), IModel *model)
{
    int n = -1;
    (model->*get)(&n);
    return n;
}

// Gives the child at index as an IModel, or null when GetChild fails or the child is not a model.
// Both references taken here are released before returning. The result is therefore borrowed and
// stays valid only while its parent holds the child.
IModel *ChildModel(IModel *model, UINT index)
{
    IRenderObject *child = nullptr;
    if (FAILED(model->GetChild(index, &child)) || !child)
        return nullptr;
    IModel *nested = nullptr;
    child->QueryInterface(IID_IModel, reinterpret_cast<void **>(&nested));
    child->Release();
    if (nested)
        nested->Release();
    return nested;
}

} // namespace

TEST_F(SceneTest, NewModelSavesAs514Bytes)
{
    IModel *model = NewModel();
    std::vector<uint8_t> bytes = SaveModelBytes(model);
    ASSERT_EQ(bytes.size(), 514u);
    const uint8_t header[16] = {'M', 'O', 'D', 'E', 'L', '6', '4', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(bytes.data(), header, 16), 0);
    // The int64 at offset 16 is the model block's length: 24 + 490 = 514, and the eleven section
    // sizes below add up to 490.
    EXPECT_EQ(Int64At(bytes, 16), 490);

    // Name, mirror operation and translation, vertex shader, angles, centre, light position,
    // render state, scales, vectors, active controller; each size with its 16-byte header.
    std::vector<SectionAt> sections = SectionsIn(bytes, 24, 514);
    const int64_t ids[] = {0x10000, 0x30000, 0x30001, 0x30002, 0, 1, 6, 5, 2, 3, 4};
    // Each size counts the 16-byte section header, so a section's payload is its size minus 16.
    // For example, the active controller's 24 leaves an 8-byte payload holding -1.
    const int64_t sizes[] = {34, 24, 24, 32, 64, 48, 48, 32, 48, 112, 24};
    ASSERT_EQ(sections.size(), 11u);
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].id, ids[i]) << i;
        EXPECT_EQ(sections[i].size + 16, sizes[i]) << i;
    }
    EXPECT_EQ(Int64At(bytes, sections[10].payload), -1);     // active controller
    // The render state's value is the second int64 of its payload and saves as its default, 1.
    EXPECT_EQ(Int64At(bytes, sections[7].payload + 8), 1);   // render state
    model->Release();
}

TEST_F(SceneTest, ModelTreeRoundTripsByteForByte)
{
    IModel *root = NewModel();
    FillSampleModel(root);
    std::vector<uint8_t> saved = SaveModelBytes(root);

    IModel *copy = NewModel();
    // Loading into a fresh model and saving again must give the same bytes, so every section and
    // record the saver writes has to be read back in full.
    LoadModelBytes(copy, saved);
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    EXPECT_EQ(SaveModelBytes(copy), saved);

    EXPECT_EQ(CountOf(&IModel::GetChildCount, copy), 2);
    EXPECT_EQ(CountOf(&IModel::GetPropertyLinkCount, copy), 3);
    EXPECT_EQ(CountOf(&IModel::GetControllerCount, copy), 2);
    EXPECT_EQ(CountOf(&IModel::GetActiveController, copy), 0);
    IModel *arm = ChildModel(copy, 1);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(CountOf(&IModel::GetControllerCount, arm), 1);
    IModel *finger = ChildModel(arm, 1);
    ASSERT_NE(finger, nullptr);
    EXPECT_EQ(CountOf(&IModel::GetChildCount, finger), 1);
    char path[64];
    IRenderObject *tip = nullptr;
    finger->GetChild(0, &tip);
    // The path joins the names from the top model down to the tip, separated by '/'.
    EXPECT_STREQ(GetTreePathNameA(tip, path, sizeof(path)), "Root/Arm/Finger/Tip");
    tip->Release();

    ILinkController *walk = nullptr;
    copy->GetController(0, &walk);
    int designated = -1;
    walk->GetChildActiveController(0, &designated);
    EXPECT_EQ(designated, 0);
    IPropertyControl *size = Control(walk, 1, 0);
    ControlKnot knot = {};
    EXPECT_EQ(size->GetKnot(0, &knot), S_OK);
    EXPECT_EQ(knot.Time, 0.5);
    EXPECT_EQ(knot.Value.Double, 4.0);
    IPropertyControl *tint = Control(walk, 2, 0);
    ControlValue end = {};
    tint->GetEndValue(&end);
    EXPECT_EQ(end.Color, 0xFFFF0000u);
    walk->Release();

    // Every controller record carries the controller type code.
    std::vector<RecordAt> records = ModelRecordsIn(saved, 0, saved.size());
    std::vector<uint32_t> codes;
    for (const RecordAt &r : records)
        codes.push_back(r.typeCode);
    // ModelRecordsIn lists the top-level records only: the children, then the links, then the
    // controllers. The nested models' own records stay inside the Arm record's payload.
    const std::vector<uint32_t> expected = {TC_TRIANGLE, TC_MODEL, TC_VERTEX3D, TC_DOUBLE, TC_COLORREF,
                                            TC_LINKCONTROLLER, TC_LINKCONTROLLER};
    EXPECT_EQ(codes, expected);
    copy->Release();
    root->Release();
}

TEST_F(SceneTest, CloneAndCopyGoThroughTheModelFile)
{
    IModel *root = NewModel();
    FillSampleModel(root);
    IKavroEngineObject *clone = nullptr;
    // The clone's saved bytes must equal the original's, which checks every level of the cloned
    // tree at once.
    ASSERT_EQ(root->Clone(&clone), S_OK);
    IModel *cloned = nullptr;
    clone->QueryInterface(IID_IModel, reinterpret_cast<void **>(&cloned));
    clone->Release();
    EXPECT_EQ(SaveModelBytes(cloned), SaveModelBytes(root));
    cloned->Release();
    root->Release();
}

TEST_F(SceneTest, RecordsAreDispatchedByTheClassTable)
{
    IModel *root = NewModel("Root");
    AddChild(root, TC_GLARE, "Glow")->Release();    // an effect object added as a child
    AddProbe(root, "Box");
    std::vector<uint8_t> saved = SaveModelBytes(root);

    // An unknown record between the two children: skipped by its length.
    std::vector<RecordAt> records = ModelRecordsIn(saved, 0, saved.size());
    ASSERT_EQ(records.size(), 2u);
    // Keeps the bytes up to the second record's header, then adds a record of unknown type with a
    // 5-byte payload, then the rest. The reader has to step over that record by its length field.
    std::vector<uint8_t> withUnknown = Slice(saved, 0, records[1].header);
    AppendInt64(withUnknown, 0x12345678);
    AppendInt64(withUnknown, 5);
    withUnknown.insert(withUnknown.end(), {1, 2, 3, 4, 5});
    withUnknown.insert(withUnknown.end(), saved.begin() + static_cast<ptrdiff_t>(records[1].header), saved.end());

    IModel *copy = NewModel();
    LoadModelBytes(copy, withUnknown);
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    int advanced = -1;
    GetAdvancedObjectCount(copy, &advanced);
    EXPECT_EQ(advanced, 1);                          // back in the advanced-object list
    EXPECT_EQ(CountOf(&IModel::GetChildCount, copy), 1);
    copy->Release();
    root->Release();
}

TEST_F(SceneTest, HeaderIsNotExamined)
{
    IModel *root = NewModel();
    FillSampleModel(root);
    std::vector<uint8_t> saved = SaveModelBytes(root);
    std::vector<uint8_t> odd = saved;
    // All 16 header bytes are overwritten, yet the load still reproduces the saved bytes, so
    // nothing in the header steers the reader.
    memcpy(odd.data(), "WHATEVER\x07\x00\x09\x00\x00\x00\x05\x00", 16);
    IModel *copy = NewModel();
    LoadModelBytes(copy, odd);
    EXPECT_EQ(SaveModelBytes(copy), saved);
    copy->Release();
    root->Release();
}

TEST_F(SceneTest, LoadingReplacesTheListsAndCorrectsDanglingLinks)
{
    IModel *source = NewModel("Source");
    AddLink(source, TC_DOUBLE, "A", 1.0);
    AddLink(source, TC_DOUBLE, "B", 2.0);
    CProbePrimitive *probe = AddProbe(source, "Box");
    probe->m_Size.SetLink(5);        // names no link of the model
    probe->m_Corner.SetLink(1);
    std::vector<uint8_t> saved = SaveModelBytes(source);

    IModel *target = NewModel("Target");
    AddProbe(target, "Old");
    AddChildModel(target, "OldModel");
    AddController(target, "OldWalk", 1);
    // The target's old probe, child model and controller go. Only what the file holds remains: one
    // probe, no controllers and the file's name.
    LoadModelBytes(target, saved);
    EXPECT_EQ(CountOf(&IModel::GetChildCount, target), 1);
    EXPECT_EQ(CountOf(&IModel::GetControllerCount, target), 0);
    IRenderObject *child = nullptr;
    target->GetChild(0, &child);
    CProbePrimitive *loaded = static_cast<CProbePrimitive *>(CoreOf(child));
    int link = 0;
    // Index 5 is past the two links loaded from the file, so the loader resets it to -1. Index 1
    // is within range and is kept.
    loaded->m_Size.GetLink(&link);
    EXPECT_EQ(link, -1);
    loaded->m_Corner.GetLink(&link);
    EXPECT_EQ(link, 1);
    child->Release();
    char name[16];
    target->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Source");
    target->Release();
    source->Release();
}

// A controller record read before the links has no links to shape its controls by; the links
// added afterwards give it new controls with method 0.
TEST_F(SceneTest, ControllerRecordBeforeTheLinksLosesItsControls)
{
    IModel *root = NewModel();
    FillSampleModel(root);
    std::vector<uint8_t> saved = SaveModelBytes(root);
    std::vector<RecordAt> records = ModelRecordsIn(saved, 0, saved.size());
    // Records: Box, Arm, three links, Walk, Idle. Put Walk first.
    std::vector<uint8_t> moved = Slice(saved, 0, records[0].header);
    const RecordAt &walk = records[5];
    moved.insert(moved.end(), saved.begin() + static_cast<ptrdiff_t>(walk.header),
                 saved.begin() + static_cast<ptrdiff_t>(walk.payload + walk.size));
    // The other records follow in their old order, so only Walk's position changes.
    for (size_t i = 0; i < records.size(); ++i)
        if (i != 5)
            moved.insert(moved.end(), saved.begin() + static_cast<ptrdiff_t>(records[i].header),
                         saved.begin() + static_cast<ptrdiff_t>(records[i].payload + records[i].size));
    // Only the order changed, so the block length at offset 16 and every record length still hold.
    ASSERT_EQ(moved.size(), saved.size());

    IModel *copy = NewModel();
    LoadModelBytes(copy, moved);
    ILinkController *first = nullptr;
    copy->GetController(0, &first);
    int method = -1;
    // Walk was read before any link existed, so its controls come from the links added afterwards.
    // They have the default method and no knots, unlike the knot at 0.5 it was saved with.
    Control(first, 1, 0)->GetMethod(&method);
    EXPECT_EQ(method, CM_DEFAULT);
    UINT knots = 9;
    Control(first, 1, 0)->GetKnotCount(&knots);
    EXPECT_EQ(knots, 0u);
    first->Release();
    copy->Release();
    root->Release();
}

// Nested models deeper than the loader's bound are refused with a warning instead of
// recursing without limit; the levels above the bound load.
TEST_F(SceneTest, NestingDeeperThanTheBoundIsRefused)
{
    IModel *root = NewModel("Level0");
    IModel *level = root;
    // Seventy nested levels in all, from Level0 at the top down to Level69.
    for (int i = 1; i < 70; ++i)
        level = AddChildModel(level, ("Level" + std::to_string(i)).c_str());
    std::vector<uint8_t> saved = SaveModelBytes(root);

    IModel *copy = NewModel();
    LoadModelBytes(copy, saved);
    std::string text = Joined(Warnings());
    EXPECT_NE(text.find("nested deeper than 64 levels"), std::string::npos) << text;
    int depth = 1;
    // depth counts the copy itself as 1 and adds one for each nested model reached, so 64 means
    // levels 0 to 63 loaded.
    for (IModel *m = ChildModel(copy, 0); m; m = ChildModel(m, 0))
        ++depth;
    EXPECT_EQ(depth, 64);
    copy->Release();
    root->Release();

    // A hostile file nested 1000 levels deep: built by hand, refused at the same bound.
    std::vector<uint8_t> body;
    // Each pass wraps the body built so far as the only record of a new model: the header, a zero
    // block length, then a TC_MODEL record whose length is the body's size. The first pass has no
    // body and gives a bare 24-byte model.
    for (int i = 0; i < 1000; ++i) {
        std::vector<uint8_t> outer = {'M', 'O', 'D', 'E', 'L', '6', '4', 0, 1, 0, 0, 0, 0, 0, 0, 0};
        AppendInt64(outer, 0);      // an empty model block
        if (!body.empty()) {
            AppendInt64(outer, TC_MODEL);
            AppendInt64(outer, static_cast<int64_t>(body.size()));
            outer.insert(outer.end(), body.begin(), body.end());
        }
        body.swap(outer);
    }
    ClearWarnings();
    IModel *deep = NewModel();
    LoadModelBytes(deep, body);
    text = Joined(Warnings());
    EXPECT_NE(text.find("nested deeper than 64 levels"), std::string::npos);
    deep->Release();
}

TEST_F(SceneTest, DamagedRecordLengthsEndTheRecordsWithAWarning)
{
    IModel *root = NewModel();
    FillSampleModel(root);
    std::vector<uint8_t> saved = SaveModelBytes(root);
    std::vector<RecordAt> records = ModelRecordsIn(saved, 0, saved.size());
    const RecordAt &links = records[2];     // the first link record
    // length is written over the first link record's length field, warning is text expected among
    // the warnings, and linksLoaded is the link count after the load.
    const struct
    {
        int64_t length;
        const char *warning;
        int linksLoaded;
    } cases[] = {
        {-1, "damaged length -1", 0},
        {-0x7FFFFFFF, "damaged length", 0},
        {0x7FFFFFF0, "announces 2147483632 bytes", 1},      // read as far as it goes, then the end
        {static_cast<int64_t>(saved.size()), "announces", 1},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> damaged = saved;
        // The length field is the second int64 of the record header, 8 bytes after the type code.
        PutInt64At(damaged, links.header + 8, c.length);
        ClearWarnings();
        IModel *copy = NewModel();
        LoadModelBytes(copy, damaged);
        std::string text = Joined(Warnings());
        EXPECT_NE(text.find(c.warning), std::string::npos) << c.length << "\n" << text;
        // The two child records come before the damaged link record, so both load in every case.
        // The damaged length ends the records, so no controller record is reached.
        EXPECT_EQ(CountOf(&IModel::GetChildCount, copy), 2) << c.length;
        EXPECT_EQ(CountOf(&IModel::GetPropertyLinkCount, copy), c.linksLoaded) << c.length;
        EXPECT_EQ(CountOf(&IModel::GetControllerCount, copy), 0) << c.length;
        copy->Release();
    }
    root->Release();
}

// Sections missing from the model's block leave those values as they were, with a warning.
TEST_F(SceneTest, MissingModelSectionsKeepTheModelsValues)
{
    IModel *source = NewModel("Source");
    IDOUBLEProperty *angle = nullptr;
    source->GetAngles(2, &angle);
    angle->SetValue(45);
    std::vector<uint8_t> saved = SaveModelBytes(source);
    size_t begin, end;
    // begin and end bound the top model's block; SectionsIn lists the sections between them.
    ModelBlockOf(saved, 0, begin, end);
    std::vector<SectionAt> sections = SectionsIn(saved, begin, end);
    const SectionAt *centre = nullptr;
    for (const SectionAt &s : sections)
        if (s.id == 1)
            centre = &s;
    ASSERT_NE(centre, nullptr);
    std::vector<uint8_t> cut = Slice(saved, 0, centre->header);
    cut.insert(cut.end(), saved.begin() + static_cast<ptrdiff_t>(centre->payload + centre->size), saved.end());
    // The block length at offset 16 shrinks by what was cut, header plus payload: 48 bytes for a
    // centre section in the layout checked above. This keeps the sections after the gap inside the
    // block.
    PutInt64At(cut, 16, Int64At(saved, 16) - 16 - centre->size);

    IModel *target = NewModel();
    IVERTEX3DProperty *targetCentre = nullptr;
    target->GetCentre(&targetCentre);
    // This value is set before the load. With no centre section in the file, it must survive.
    const VERTEX3D kept(7, 8, 9);
    targetCentre->SetValue(&kept);
    LoadModelBytes(target, cut);
    VERTEX3D value = {};
    targetCentre->GetValue(&value);
    EXPECT_EQ(value.x, 7.0);
    EXPECT_EQ(value.z, 9.0);
    double a = 0;
    target->GetAngles(2, &angle);
    angle->GetValue(&a);
    // The angle set in the source comes through, so only the removed section is missing.
    EXPECT_EQ(a, 45.0);
    std::string text = Joined(Warnings());
    EXPECT_NE(text.find("\"SN_MODEL_CENTRE\" for object \"Source\" was not found"), std::string::npos) << text;
    target->Release();
    source->Release();
}

// Records that would only cost memory: empty link and controller records are skipped, and a run
// of small records that would make controllers times links outgrow the file stops with a warning
// long before memory does.
TEST_F(SceneTest, RecordsThatOnlyCostMemoryAreSkippedWithAWarning)
{
    // Every hand-built file starts with the same 16-byte header, which the reader does not
    // examine.
    auto header = [] { return std::vector<uint8_t>{'M', 'O', 'D', 'E', 'L', '6', '4', 0, 1, 0, 0, 0, 0, 0, 0, 0}; };
    // Appends one record: its type code, its payload length and then the payload, each number as
    // an int64.
    auto record = [](std::vector<uint8_t> &body, int64_t typeCode, const std::vector<uint8_t> &payload) {
        AppendInt64(body, typeCode);
        AppendInt64(body, static_cast<int64_t>(payload.size()));
        body.insert(body.end(), payload.begin(), payload.end());
    };

    // Empty records of both kinds.
    std::vector<uint8_t> empty = header();
    // A zero-length model block, so the records start right after it.
    AppendInt64(empty, 0);
    record(empty, TC_VERTEX3DCT, {});
    record(empty, 0x23032004, {});
    IModel *model = NewModel();
    LoadModelBytes(model, empty);
    std::string text = Joined(Warnings());
    EXPECT_NE(text.find("an empty record of type 0x23032004 is skipped"), std::string::npos) << text;
    EXPECT_EQ(CountOf(&IModel::GetPropertyLinkCount, model), 0);
    EXPECT_EQ(CountOf(&IModel::GetControllerCount, model), 0);
    model->Release();

    // 3000 controllers of one byte each, then 3000 six-component links of one byte each
    // (96 KB): 54 million controls if all were taken.
    std::vector<uint8_t> flood = header();
    AppendInt64(flood, 0);
    for (int i = 0; i < 3000; ++i)
        record(flood, 0x23032004, {0});
    for (int i = 0; i < 3000; ++i)
        record(flood, TC_VERTEX3DCT, {0});
    ClearWarnings();
    model = NewModel();
    LoadModelBytes(model, flood);
    text = Joined(Warnings());
    EXPECT_NE(text.find("would give the controllers more entries than the file holds"), std::string::npos);
    const uint64_t controllers = static_cast<uint64_t>(CountOf(&IModel::GetControllerCount, model));
    const uint64_t links = static_cast<uint64_t>(CountOf(&IModel::GetPropertyLinkCount, model));
    EXPECT_EQ(controllers, 3000u) << "controllers alone cost nothing per link";
    // The file is 16 + 8 + 6000 × 17 = 102024 bytes, so controllers × links × 6 may be at most
    // 102024 / 8 + 4096 = 16849. With 3000 controllers, one six-component link already needs
    // 18000, so no link fits.
    EXPECT_LE(controllers * links * 6, flood.size() / 8 + 4096);
    model->Release();
}
