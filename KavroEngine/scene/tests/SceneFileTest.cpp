// The scene file: layout, byte-exact round trips, the settings blocks, the record loop, and a
// table of damaged files that must load what is intact and report the rest.
#include "SceneTestSupport.h"

#include "FileLayout.h"
#include "Scene.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

using namespace kavro;

namespace {

// Builds a camera inner shot with fixed lens values. Only the time and the first position
// component vary, so cameras built from it differ only there.
CameraInnerShot InnerShot(double time, double x)
{
    CameraInnerShot shot = {};
    shot.Fov = 60;
    shot.Aspect = 1.5;
    shot.Near = 0.1;
    shot.Far = 50;
    shot.Position[0] = x;
    shot.Position[3] = 45;
    shot.SmoothFactor = 0.5;
    shot.Time = time;
    return shot;
}

std::string CameraName(IScene *scene, UINT index)
{
    ICamera *camera = nullptr;
    if (FAILED(scene->GetCamera(index, &camera)))
        return "<none>";
    char name[64];
    camera->GetName(name, sizeof(name), FALSE);
    camera->Release();
    return name;
}

UINT CameraCount(IScene *scene)
{
    UINT count = 0;
    scene->GetCameraCount(&count);
    return count;
}

// Finds the first section with the given id, or returns null when none has it.
const SectionAt *Section(const std::vector<SectionAt> &sections, int64_t id)
{
    for (const SectionAt &s : sections)
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

class SceneFileTest : public SceneTest
{
protected:
    // A scene with a sample model tree, two cameras and non-default settings.
    IScene *SampleScene(bool smallTree = false)
    {
        IScene *scene = NewScene();
        scene->SetName("Level", FALSE);
        IModel *root = nullptr;
        scene->GetRootModel(&root);
        // The small tree keeps the file short for the per-byte tests. It has one link, one probe
        // whose size follows that link, and one controller whose single control has one knot and a
        // math term.
        if (smallTree) {
            root->SetName("Root", FALSE);
            AddLink(root, TC_DOUBLE, "Size", 2.0);
            AddProbe(root, "Box")->m_Size.SetLink(0);
            ILinkController *walk = AddController(root, "Walk", 2.0);
            IPropertyControl *size = Control(walk, 0, 0);
            size->SetKnotCount(1);
            size->SetMathFuncTerms("x*t", FALSE);
        } else {
            FillSampleModel(root);
        }
        root->Release();
        const char *names[] = {"Intro", "Chase"};
        for (int i = 0; i < (smallTree ? 1 : 2); ++i) {
            ICamera *camera = nullptr;
            scene->AddCamera(&camera);
            camera->SetName(names[i], FALSE);
            camera->SetTotalTime(10 + i);
            CameraInnerShot shot = InnerShot(4, 2 + i);
            camera->AddInnerShot(&shot);
            camera->Release();
        }
        // The small scene has only "Intro", yet the active index is still set to 1. The index is
        // stored even though it names no camera.
        scene->SetActiveCamera(1);
        FogSettings fog = {FOG_LAYERED, FOG_EXP, {10, 20, 30, 40}, 1.5, 25, 0.5};
        scene->SetFogSettings(&fog);
        // Sound settings are reached through the implementation class. Only the distance model and
        // the reference distance leave their defaults.
        SoundDistanceSettings &sound = static_cast<CScene *>(scene)->SoundDistance();
        sound.DistanceModel = 3;
        sound.ReferenceDistance = 2.5f;
        return scene;
    }
};

TEST_F(SceneFileTest, EmptySceneLayout)
{
    IScene *scene = NewScene();
    std::vector<uint8_t> bytes = SaveSceneBytes(scene);
    // The file starts with a 16-byte header. The eight bytes at offset 16 hold the scene block
    // length, which the damaged-file cases overwrite.
    const uint8_t header[16] = {'S', 'C', 'E', 'N', 'E', '6', '4', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(memcmp(bytes.data(), header, 16), 0);
    SceneLayout layout = SceneLayoutOf(bytes);
    EXPECT_EQ(layout.rootBodyEnd, bytes.size());    // 16 + 8 + L1 + 8 + L2
    EXPECT_EQ(layout.rootBodyEnd - layout.rootBody, 514u);
    std::vector<SectionAt> sections = SectionsIn(bytes, layout.sceneBlock, layout.sceneBlockEnd);
    ASSERT_EQ(sections.size(), 4u);
    // The ids are the scene name (0x10000), the active camera (0), fog (1) and sound (2), as the
    // later tests read them. Fog's 48 bytes end with the colour channels at offset 16 and start,
    // end and density at 24, 32 and 40.
    const int64_t ids[] = {0x10000, 0, 1, 2};
    const int64_t sizes[] = {18, 8, 48, 32};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sections[i].id, ids[i]);
        EXPECT_EQ(sections[i].size, sizes[i]);
    }
    EXPECT_EQ(Int64At(bytes, sections[1].payload), -1);     // active camera, sign-extended
    // The sound block stores its float maximum distance as a double, so the default reads back as
    // FLT_MAX widened.
    EXPECT_EQ(DoubleAt(bytes, sections[3].payload + 8), static_cast<double>(FLT_MAX));

    IScene *copy = NewScene();
    LoadSceneBytes(copy, bytes);
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    EXPECT_EQ(CameraCount(copy), 0u);
    EXPECT_EQ(SaveSceneBytes(copy), bytes);
    copy->Release();
    scene->Release();
}

TEST_F(SceneFileTest, SceneRoundTripsByteForByte)
{
    IScene *scene = SampleScene();
    std::vector<uint8_t> saved = SaveSceneBytes(scene);

    IScene *copy = NewScene();
    copy->AddCamera(nullptr);       // replaced by the file's cameras
    LoadSceneBytes(copy, saved);
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    // Byte equality of the re-save covers the whole model tree. The checks below confirm the
    // scene-level values one by one.
    EXPECT_EQ(SaveSceneBytes(copy), saved);

    EXPECT_EQ(CameraCount(copy), 2u);
    EXPECT_EQ(CameraName(copy, 0), "Intro");
    EXPECT_EQ(CameraName(copy, 1), "Chase");
    int active = 0;
    copy->GetActiveCamera(&active);
    EXPECT_EQ(active, 1);
    FogSettings fog = {};
    copy->GetFogSettings(&fog);
    EXPECT_EQ(fog.Type, FOG_LAYERED);
    EXPECT_EQ(fog.Function, FOG_EXP);
    EXPECT_EQ(fog.Color[0], 10);
    EXPECT_EQ(fog.Color[3], 40);
    EXPECT_EQ(fog.Start, 1.5);
    EXPECT_EQ(fog.Density, 0.5);
    const SoundDistanceSettings &sound = static_cast<CScene *>(copy)->SoundDistance();
    EXPECT_EQ(sound.DistanceModel, 3);
    EXPECT_EQ(sound.MaxDistance, FLT_MAX);
    EXPECT_EQ(sound.ReferenceDistance, 2.5f);

    // An active index that names no camera survives too; so does a copy through CopyFrom.
    scene->SetActiveCamera(-1);
    saved = SaveSceneBytes(scene);
    IKavroEngineObject *clone = nullptr;
    // Clone returns the base interface, so the IScene pointer comes from QueryInterface. The base
    // reference is then dropped and the IScene one is released at the end.
    ASSERT_EQ(scene->Clone(&clone), S_OK);
    IScene *cloned = nullptr;
    clone->QueryInterface(IID_IScene, reinterpret_cast<void **>(&cloned));
    clone->Release();
    EXPECT_EQ(SaveSceneBytes(cloned), saved);
    cloned->GetActiveCamera(&active);
    EXPECT_EQ(active, -1);
    cloned->Release();
    copy->Release();
    scene->Release();
}

TEST_F(SceneFileTest, SettingsBlocksAreReadSafely)
{
    IScene *scene = NewScene();
    std::vector<uint8_t> bytes = SaveSceneBytes(scene);
    SceneLayout layout = SceneLayoutOf(bytes);
    std::vector<SectionAt> sections = SectionsIn(bytes, layout.sceneBlock, layout.sceneBlockEnd);
    // The writes below place out-of-range values at fixed payload offsets: colour channels at
    // fog+16, start, end and density at fog+24 to fog+40, maximum distance at sound+8 and rolloff
    // at sound+24.
    const size_t fog = Section(sections, 1)->payload, sound = Section(sections, 2)->payload;
    // Each expected channel is its 16-bit value divided by 257 and rounded down. 0x8000 is 32768,
    // which gives 127; 0xFFFF gives 255, 0x00FF gives 0 and 0x0101 gives 1.
    const uint16_t channels[4] = {0x8000, 0xFFFF, 0x00FF, 0x0101};
    memcpy(bytes.data() + fog + 16, channels, sizeof(channels));
    // The expectations show that 1e-40, infinity, NaN and 1e39 all read back as zero. The rolloff
    // value, which equals -FLT_MAX exactly, is kept.
    const double start = 1e-40, end = INFINITY, density = NAN, maxDistance = 1e39, rolloff = -3.4028234663852886e38;
    memcpy(bytes.data() + fog + 24, &start, 8);
    memcpy(bytes.data() + fog + 32, &end, 8);
    memcpy(bytes.data() + fog + 40, &density, 8);
    memcpy(bytes.data() + sound + 8, &maxDistance, 8);
    memcpy(bytes.data() + sound + 24, &rolloff, 8);

    IScene *copy = NewScene();
    CScene &own = *static_cast<CScene *>(copy);
    // The layer depth cache gets three entries before loading, and the load must leave it empty.
    own.FogLayerDepths().SetSize(3);
    LoadSceneBytes(copy, bytes);
    FogSettings settings = {};
    copy->GetFogSettings(&settings);
    EXPECT_EQ(settings.Color[0], 127);
    EXPECT_EQ(settings.Color[1], 255);
    EXPECT_EQ(settings.Color[2], 0);
    EXPECT_EQ(settings.Color[3], 1);
    EXPECT_EQ(settings.Start, 0.0);
    EXPECT_EQ(settings.End, 0.0);
    EXPECT_EQ(settings.Density, 0.0);
    EXPECT_EQ(own.FogLayerDepths().GetCount(), 0u);
    EXPECT_EQ(own.SoundDistance().MaxDistance, 0.0f);
    EXPECT_EQ(own.SoundDistance().RolloffFactor, -FLT_MAX);
    copy->Release();
    scene->Release();
}

TEST_F(SceneFileTest, RecordLoopSkipsOtherTagsAndIgnoresHighBits)
{
    IScene *scene = SampleScene();
    std::vector<uint8_t> saved = SaveSceneBytes(scene);
    SceneLayout layout = SceneLayoutOf(saved);
    ASSERT_EQ(layout.cameras.size(), 2u);
    const size_t second = layout.cameras[1].header;
    std::vector<uint8_t> bytes(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(second));
    // A record with an unknown tag is spliced in before the second camera: the tag, a length of 3,
    // then three payload bytes. That is 19 bytes in all, which the loader must skip by length.
    AppendInt64(bytes, 0x12345678);
    AppendInt64(bytes, 3);
    bytes.insert(bytes.end(), {7, 7, 7});
    bytes.insert(bytes.end(), saved.begin() + static_cast<ptrdiff_t>(second), saved.end());
    // The second camera's header has moved by those 19 bytes. Its tag gets junk in the high 32
    // bits and must still be read as TC_CAMERA.
    PutInt64At(bytes, second + 19, static_cast<int64_t>(0x5A5A5A5A00000000ll | TC_CAMERA));

    IScene *copy = NewScene();
    LoadSceneBytes(copy, bytes);
    EXPECT_TRUE(Warnings().empty()) << Joined(Warnings());
    EXPECT_EQ(CameraCount(copy), 2u);
    EXPECT_EQ(CameraName(copy, 1), "Chase");

    // The header is never compared.
    bytes = saved;
    // The reused scene is replaced by this load. Its re-save equals the original file even though
    // the header bytes differ, so the header is not copied from the file.
    memcpy(bytes.data(), "NOTASCENE\x09\x08\x07\x06\x05\x04\x03", 16);
    LoadSceneBytes(copy, bytes);
    EXPECT_EQ(SaveSceneBytes(copy), saved);
    copy->Release();
    scene->Release();
}

// Every prefix of a small scene file loads without failing: what is intact is kept and the
// rest is reported, unless the prefix ends exactly where a record ends (then it is a valid,
// shorter file). The same prefixes behind a stream that ends early, with the full size
// announced, are always reported.
TEST_F(SceneFileTest, EveryTruncationOfASceneFileEndsInWarnings)
{
    IScene *scene = SampleScene(true);
    const std::vector<uint8_t> saved = SaveSceneBytes(scene);
    scene->Release();
    SceneLayout layout = SceneLayoutOf(saved);
    // These are the prefix lengths that load cleanly: the root body end, and each camera record's
    // end, computed as its payload offset plus its size.
    std::vector<size_t> whole = {layout.rootBodyEnd};
    for (const RecordAt &camera : layout.cameras)
        whole.push_back(camera.payload + static_cast<size_t>(camera.size));

    IScene *copy = NewScene();
    // n stops one short of the file size, and n = 0 is not in the list, so an empty file must also
    // warn.
    for (size_t n = 0; n < saved.size(); ++n) {
        std::vector<uint8_t> prefix(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(n));
        ClearWarnings();
        LoadSceneBytes(copy, prefix);
        const bool valid = std::find(whole.begin(), whole.end(), n) != whole.end();
        EXPECT_EQ(Warnings().empty(), valid) << "prefix of " << n << " bytes";

        IStdStream *stream = StreamOf(prefix);
        ClearWarnings();
        // The stream holds only n bytes but announces the full size. So even a prefix that ends on
        // a record boundary falls short of what was promised.
        EXPECT_EQ(copy->LoadScene(stream, static_cast<LONG>(saved.size()), m_pWarnings), S_OK);
        EXPECT_FALSE(Warnings().empty()) << "stream of " << n << " bytes";
        stream->Release();
    }
    // A truncated root model keeps the objects it holds before the cut.
    std::vector<uint8_t> prefix(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(layout.rootBodyEnd - 1));
    LoadSceneBytes(copy, prefix);
    IModel *root = nullptr;
    copy->GetRootModel(&root);
    int children = 0, links = 0;
    root->GetChildCount(&children);
    root->GetPropertyLinkCount(&links);
    // One byte short of the root body end, the root still holds the small tree's one link and one
    // child.
    EXPECT_EQ(children, 1);
    EXPECT_EQ(links, 1);
    root->Release();
    copy->Release();
}

// Damaged lengths and counts anywhere in the file: each ends in warnings, and the file's
// intact parts load.
TEST_F(SceneFileTest, CorruptedLengthsAndCountsEndInWarnings)
{
    IScene *scene = SampleScene(true);
    const std::vector<uint8_t> saved = SaveSceneBytes(scene);
    scene->Release();
    const SceneLayout layout = SceneLayoutOf(saved);
    // The small scene has one camera. The camera's sections, the scene block's sections and the
    // controller's sections give the offsets the cases patch.
    const RecordAt &camera = layout.cameras[0];
    std::vector<SectionAt> cameraSections =
        SectionsIn(saved, camera.payload, camera.payload + static_cast<size_t>(camera.size));
    std::vector<SectionAt> sceneSections = SectionsIn(saved, layout.sceneBlock, layout.sceneBlockEnd);
    RecordAt controller = {};
    // The last link controller record in the root body is kept. A zero header means none was
    // found, since offset 0 is the file header.
    for (const RecordAt &r : ModelRecordsIn(saved, layout.rootBody, layout.rootBodyEnd))
        if (r.typeCode == TC_LINKCONTROLLER)
            controller = r;
    ASSERT_NE(controller.header, 0u);
    std::vector<SectionAt> controllerSections =
        SectionsIn(saved, controller.payload, controller.payload + static_cast<size_t>(controller.size));
    // The first record in the root body is the one the "child record length negative" case
    // damages.
    RecordAt probe = ModelRecordsIn(saved, layout.rootBody, layout.rootBodyEnd)[0];
    auto payloadOf = [](const std::vector<SectionAt> &sections, int64_t id) { return Section(sections, id)->payload; };
    auto headerOf = [](const std::vector<SectionAt> &sections, int64_t id) { return Section(sections, id)->header; };

    // huge fits in 32 bits but lies far past the end of this file; giant has bits set above bit
    // 31.
    const int64_t huge = 0x7FFFFFF0, giant = 0x1FFFFFFFFFFll;
    // A record's length sits eight bytes after its header, past the tag, and a section's size sits
    // at the same place after its own header.
    const struct
    {
        const char *what;
        size_t offset;
        int64_t value;
    } cases[] = {
        {"scene block length negative", 16, -1},
        {"scene block length beyond the file", 16, huge},
        {"scene block length too short", 16, 3},
        {"root block length negative", layout.sceneBlockEnd, -8},
        {"root block length beyond the file", layout.sceneBlockEnd, huge},
        {"root block length too short", layout.sceneBlockEnd, 10},
        {"camera record length negative", camera.header + 8, -1},
        {"camera record length beyond the file", camera.header + 8, huge},
        {"camera record length zero", camera.header + 8, 0},
        {"child record length negative", probe.header + 8, -100},
        {"scene name length", payloadOf(sceneSections, 0x10000), huge},
        {"scene section size negative", headerOf(sceneSections, 1) + 8, -16},
        {"scene section size beyond its block", headerOf(sceneSections, 1) + 8, huge},
        {"camera inner shot count", payloadOf(cameraSections, 5), huge},
        {"camera inner shot count, high bits", payloadOf(cameraSections, 8), giant},
        {"camera section size beyond its record", headerOf(cameraSections, 3) + 8, huge},
        {"controller link count", payloadOf(controllerSections, 1), huge},
        {"controller control count", payloadOf(controllerSections, 1) + 8, huge},
        {"controller knot count", payloadOf(controllerSections, 3) + 8, huge},
        {"controller text length", payloadOf(controllerSections, 4), huge},
        {"controller child table count", payloadOf(controllerSections, 6), huge},
    };
    IScene *copy = NewScene();
    // Each case patches one 8-byte value in a fresh copy of the good file and loads it into the
    // same reused scene. LoadSceneBytes also requires the loader to stop at the end of the data.
    for (const auto &c : cases) {
        std::vector<uint8_t> damaged = saved;
        PutInt64At(damaged, c.offset, c.value);
        ClearWarnings();
        LoadSceneBytes(copy, damaged);
        EXPECT_FALSE(Warnings().empty()) << c.what;
    }
    copy->Release();
}
