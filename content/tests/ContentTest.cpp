// The generated content: the GUI layout and its resources, every model and scene the game
// loads, the font, and the generator's determinism.
#include "Assets.h"
#include "Content.h"
#include "GuiLayout.h"
#include "Media.h"
#include "ModelKit.h"

#include <MessageCapture.h>
#include <OpenGLControls.h>
#include <Tabulon32.h>

#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroSolids.h>
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroPrimitives.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroScene.h>
#include <KavroEngine/KavroSound.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

using namespace content;

namespace {

// Build folder from the build system. Every asset path below is joined under it with a backslash.
const std::string kBuild = GRIMVALE_BUILD_DIR;

std::string Lower(std::string s)
{
    // Each char goes through unsigned char because tolower is undefined for negative values other
    // than EOF. Name checks use this to ignore case.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return s;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string NameOf(IUnknown *object) { return GetName(object); }

// Returns 0 for a null object or one without the engine-object interface, so callers can compare
// with TC_ codes without a null check. The queried reference is released before returning.
TYPECODE TypeOf(IUnknown *object)
{
    IKavroEngineObject *engineObject = nullptr;
    TYPECODE code = 0;
    if (object && SUCCEEDED(object->QueryInterface(IID_IKavroEngineObject, reinterpret_cast<void **>(&engineObject)))) {
        engineObject->GetTypeCode(&code);
        engineObject->Release();
    }
    return code;
}

// The child objects of a model, by index (the model keeps them; no references are held).
std::vector<IRenderObject *> ChildrenOf(IModel *model)
{
    std::vector<IRenderObject *> children;
    int count = 0;
    model->GetChildCount(&count);
    for (int i = 0; i < count; ++i) {
        IRenderObject *child = nullptr;
        model->GetChild(static_cast<UINT>(i), &child);
        // Releasing straight away drops the reference GetChild added. The pointers stay usable
        // only while the model is alive.
        child->Release();
        children.push_back(child);
    }
    return children;
}

// ---- GUI layout ---------------------------------------------------------------------------------

class GuiLayoutTest : public ::testing::Test
{
protected:
    // The layout file is decompressed and given a trailing zero, because LoadControlsFromString
    // reads a zero-terminated string. A fatal assertion here ends the test before its body runs.
    void SetUp() override
    {
        Bytes packed;
        ASSERT_TRUE(ReadFileBytes(kBuild + "\\content\\GUI.dat", packed));
        Bytes text = Decompress(packed);
        ASSERT_FALSE(text.empty());
        text.push_back(0);
        LoadControlsFromString(reinterpret_cast<const char *>(text.data()), &m_pRoot);
        ASSERT_NE(m_pRoot, nullptr);
    }
    void TearDown() override
    {
        if (m_pRoot)
            m_pRoot->Release();
    }

    // Every control below and including the root, in pre-order.
    void Walk(IOpenGLControl *control, const std::function<void(IOpenGLControl *)> &visit)
    {
        // Pre-order: the control is visited before its children, in index order.
        visit(control);
        for (uint32_t i = 0; i < control->GetControlCount(); ++i)
            Walk(control->GetControl(i), visit);
    }

    std::string Name(IOpenGLControlsBase *object)
    {
        // The empty initialiser makes Name return "" if GetName writes nothing.
        char buffer[256] = "";
        object->GetName(buffer, sizeof(buffer));
        return buffer;
    }

    // Owned reference from LoadControlsFromString, released in TearDown.
    IOpenGLControl *m_pRoot = nullptr;
};

TEST_F(GuiLayoutTest, HoldsEveryControlAndResourceOfTheLayout)
{
    std::map<std::string, int> classes;
    int resources = 0;
    std::set<std::string> names;
    // names.insert(...).second is false on a repeat, so any name used twice anywhere in the tree
    // fails the test.
    Walk(m_pRoot, [&](IOpenGLControl *control) {
        char className[64] = "";
        control->GetControlClassName(className, sizeof(className));
        ++classes[className];
        EXPECT_TRUE(names.insert(Name(control)).second) << "duplicate name " << Name(control);
        resources += static_cast<int>(control->GetResourceCount());
    });
    // 224 controls in all; any control added or removed changes these counts.
    const std::map<std::string, int> expected = {
        {"COpenGLFrame", 1},  {"COpenGLPanel", 22},   {"COpenGLButton", 31}, {"COpenGLStatic", 156},
        {"COpenGLList", 2},   {"COpenGLProgress", 9}, {"COpenGLSlider", 3},
    };
    EXPECT_EQ(classes, expected);
    // Resources counted over the whole tree; the root alone holds four of the seven.
    EXPECT_EQ(resources, 7);
    EXPECT_EQ(Name(m_pRoot), "Frame");
    EXPECT_EQ(m_pRoot->GetResourceCount(), 4u);
}

TEST_F(GuiLayoutTest, PanelsComeInTheirOrderWithTheirRectangles)
{
    struct Panel
    {
        const char *name;
        double left, bottom, width, height;
        int visible;
    };
    // Order matters: entry i is checked against the root's child i. Only CreditsPanel and
    // DiagnosticsPanel start visible. The rectangle (-1, -1, 2, 2) covers the whole square from -1
    // to 1.
    const Panel panels[] = {
        {"MainMenuPanel", -1, -1, 2, 2, 0},          {"NewGamePanel", -0.2, -0.15, 0.4, 0.425, 0},
        {"DifficultyMenuPanel", -0.35, -0.45, 0.7, 0.925, 0}, {"LoadGameMenuPanel", -1, -1, 2, 2, 0},
        {"LoadingPanel", -1, -1, 2, 0.2, 0},          {"GamePanel", -1, -1, 2, 2, 0},
        {"VideoSettingsMenuPanel", -1, -1, 2, 2, 0}, {"SoundSettingsMenuPanel", -1, -1, 2, 2, 0},
        {"ControlsMenuPanel", -1, -1, 2, 2, 0},      {"CreditsPanel", -1, -1, 2, 2, 1},
        {"DiagnosticsPanel", 0.2, 0.6, 0.8, 0.4, 1},
    };
    ASSERT_EQ(m_pRoot->GetControlCount(), 11u);
    for (uint32_t i = 0; i < 11; ++i) {
        IOpenGLControl *panel = m_pRoot->GetControl(i);
        SCOPED_TRACE(panels[i].name);
        EXPECT_EQ(Name(panel), panels[i].name);
        EXPECT_DOUBLE_EQ(panel->GetLeft(), panels[i].left);
        EXPECT_DOUBLE_EQ(panel->GetBottom(), panels[i].bottom);
        EXPECT_DOUBLE_EQ(panel->GetWidth(), panels[i].width);
        EXPECT_DOUBLE_EQ(panel->GetHeight(), panels[i].height);
        EXPECT_EQ(panel->GetVisible(), panels[i].visible);
    }
    // MapEndPanel is not among the eleven direct children; FindControl finds it further down the
    // tree.
    IOpenGLControl *mapEnd = m_pRoot->FindControl("MapEndPanel", OGT_CONTROL);
    ASSERT_NE(mapEnd, nullptr);
    EXPECT_EQ(mapEnd->GetEnabled(), 0);
    IOpenGLControl *multi = m_pRoot->FindControl("MultiPlayerButton", OGT_CONTROL);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->GetVisible(), 0);
}

TEST_F(GuiLayoutTest, FindsEveryNameTheGameBinds)
{
    std::vector<std::string> names = {
        "MainMenuPanel", "NewGamePanel", "DifficultyMenuPanel", "LoadingPanel", "GamePanel", "EscMenuPanel",
        "VideoSettingsMenuPanel", "SoundSettingsMenuPanel", "ControlsMenuPanel", "CreditsPanel", "DiagnosticsPanel",
        "LoadGameMenuPanel", "MapEndPanel", "MultiPlayerButton", "LoadGameMenuList", "LoadGameMenuDeleteButton",
        "LoadGameMenuLoadButton", "LoadGameMenuBackButton", "LoadingStatic", "LoadingProgress", "TopInfo1stLineStatic",
        "TopInfo2ndLineStatic", "HealthStatic", "ArmorStatic", "PistolAmmoProgress", "ShotgunAmmoProgress",
        "SniperAmmoProgress", "MinigunAmmoProgress", "RocketLauncherAmmoProgress", "PlasmaGunAmmoProgress",
        "AnnihilatorAmmoProgress", "AmmoStatic", "EscSaveButton", "MapEndProgress", "MapEndMonstersKilledRStatic",
        "MapEndWeaponsCollectedRStatic", "MapEndSecretItemsFoundRStatic", "MapEndShootingAccuracyRStatic",
        "MapEndPlayTimeRStatic", "VideoSettingsApplyButton", "VideoSettingsBackButton", "SoundSettingsDriverRStatic",
        "SoundSettingsDriverStatic", "SoundSettingsMasterVolumeSlider", "SoundSettingsMusicVolumeSlider",
        "SoundSettingsApplyButton", "SoundSettingsBackButton", "ControlsMouseSensitivityStatic",
        "ControlsMouseSensitivitySlider", "ControlsBackButton", "ControlsApplyButton", "CreditsTestersList",
        "CreditsBackButton", "DiagnosticsLine1Static", "DiagnosticsLine2Static", "DiagnosticsLine3Static",
        "DiagnosticsLine4Static", "SinglePlayerButton", "VideoSettingsButton", "SoundSettingsButton", "ControlsButton",
        "CreditsButton", "ExitButton", "NewGameButton", "LoadGameButton", "NewGameBackButton", "EasyButton",
        "MediumButton", "HardButton", "DifficultyBackButton", "EscResumeButton", "EscRestartButton", "EscLoadButton",
        "EscSoundSettingsButton", "EscControlsButton", "EscQuitToMainMenuButton"};
    // Nine video-setting lines times three parts add 27 names.
    for (const char *line : {"RenderDevice", "Mode", "Frequency", "Fullscreen", "TextureQuality", "PolygonCount",
                             "DistanceRenderModel", "DynamicShadows", "Antialiasing"})
        for (const char *part : {"Static", "LStatic", "RStatic"})
            names.push_back(std::string("VideoSettings") + line + part);
    // Twenty-six control lines times three parts add 78 names.
    for (const char *line : {"InvertMouse", "Crosshair", "Forward", "Backward", "StrafeLeft", "StrafeRight", "Jump",
                             "Crouch", "TurnLeft", "TurnRight", "LookUp", "LookDown", "Attack", "Aiming", "PrevWeapon",
                             "NextWeapon", "ReloadWeapon", "Knife", "Pistol", "Shotgun", "Sniper", "Minigun",
                             "RocketLauncher", "PlasmaGun", "Annihilator", "QuickSave"})
        for (const char *part : {"Static", "LStatic", "RStatic"})
            names.push_back(std::string("Controls") + line + part);
    // The name is streamed so a failure shows which control is missing.
    for (const std::string &name : names)
        EXPECT_NE(m_pRoot->FindControl(name.c_str(), OGT_CONTROL), nullptr) << name;
    EXPECT_NE(m_pRoot->FindControlResource("LoadGameMenuThumbnailResource", OGT_BINARYRESOURCE), nullptr);
}

TEST_F(GuiLayoutTest, LabelsAndValuesMeetInTheMiddleOfTheirLine)
{
    int lines = 0;
    Walk(m_pRoot, [&](IOpenGLControl *control) {
        std::string name = Name(control);
        // Keeps only static controls whose name ends in "LStatic" and is at least 8 characters, so
        // the stem is never empty. compare returns nonzero when the ending differs.
        if (!(control->GetFlags() & OGT_STATIC) || name.size() < 8 || name.compare(name.size() - 7, 7, "LStatic"))
            return;
        std::string stem = name.substr(0, name.size() - 7);
        IOpenGLButton *label = dynamic_cast<IOpenGLButton *>(control);
        EXPECT_EQ(label->GetTextAlignment(), 2) << name;
        // A label without a matching value control is checked only for its alignment.
        IOpenGLControl *value = m_pRoot->FindControl((stem + "RStatic").c_str(), OGT_CONTROL);
        if (!value)
            return;
        EXPECT_EQ(dynamic_cast<IOpenGLButton *>(value)->GetTextAlignment(), 1) << stem;
        // The label's right edge must not pass the value's left edge, so the two never overlap.
        EXPECT_LE(label->GetLeft() + label->GetWidth(), value->GetLeft()) << stem;
        IOpenGLControl *line = m_pRoot->FindControl((stem + "Static").c_str(), OGT_CONTROL);
        if (!line)
            return;
        ++lines;
        // Starting at "x" makes the check fail if GetCaption writes nothing, instead of passing on
        // the initial contents.
        char caption[8] = "x";
        dynamic_cast<IOpenGLButton *>(line)->GetCaption(caption, sizeof(caption));
        EXPECT_STREQ(caption, "") << stem;
        char sound[64] = "";
        dynamic_cast<IOpenGLButton *>(line)->GetSoundResource(0x20, sound, sizeof(sound));
        EXPECT_STREQ(sound, kLineClickSound) << stem;
        // The clickable line comes first, so it takes the clicks over its label and value.
        EXPECT_LT(line->GetParent()->IndexOf(line), line->GetParent()->IndexOf(label)) << stem;
    });
    // 36 stems have all three parts: label, value and clickable line.
    EXPECT_EQ(lines, 36);
}

TEST_F(GuiLayoutTest, ResourcesHoldTheFontTheSoundsAndThePictures)
{
    // The first GetData call with no buffer returns the size, and the second fills the buffer. A
    // missing resource yields empty bytes, so the size assertions below fail rather than reading
    // out of range.
    auto data = [&](const char *name) {
        IOpenGLBinaryResource *resource =
            dynamic_cast<IOpenGLBinaryResource *>(m_pRoot->FindControlResource(name, OGT_BINARYRESOURCE));
        Bytes bytes;
        if (!resource)
            return bytes;
        bytes.resize(resource->GetData(nullptr, 0));
        resource->GetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    };
    Bytes font = data(kFontResource);
    EXPECT_EQ(ReadFontFamily(font), kFontResource);
    for (const char *sound : {kHoverSound, kClickSound, kLineClickSound}) {
        Bytes wave = data(sound);
        // A canonical RIFF wave header is 44 bytes. Byte 22 is the low byte of the channel count
        // and byte 34 that of the bits per sample.
        ASSERT_GT(wave.size(), 44u) << sound;
        EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
        EXPECT_EQ(wave[22], 1) << "mono " << sound;
        EXPECT_EQ(wave[34], 8) << "8 bits " << sound;
    }
    struct Picture
    {
        const char *name;
        int width, bits;
    };
    for (const Picture &p : {Picture{"LoadGameMenuThumbnailResource", 128, 24}, Picture{"Health Icon.bmp", 64, 32},
                             Picture{"Armor Icon.bmp", 128, 32}}) {
        Bytes bmp = data(p.name);
        // A BMP file and info header take 54 bytes. Bytes 18-19 hold the width and 22-23 the
        // height, both compared with width, so each picture must be square. Byte 28 holds the bit
        // count.
        ASSERT_GT(bmp.size(), 54u) << p.name;
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[18] | bmp[19] << 8, p.width) << p.name;
        EXPECT_EQ(bmp[22] | bmp[23] << 8, p.width) << p.name;
        EXPECT_EQ(bmp[28], p.bits) << p.name;
    }
}

// ---- Program resources --------------------------------------------------------------------------

TEST(ProgramResourcesTest, IconCursorPointerAndLayoutCompileIntoTheProgram)
{
    // A null module name gives the running test executable, so the icon, cursor and data must be
    // linked into it.
    HMODULE module = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(107));
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    // GetIconInfo makes copies of the colour and mask bitmaps that the caller must delete; this is
    // done twice below.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectA(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(129));
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    // fIcon false marks a cursor. A cursor carries a hot spot, checked to be at x = 1.
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 1u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    auto resource = [&](const char *name) {
        HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10));   // RT_RCDATA
        Bytes bytes;
        if (!found)
            return bytes;
        // A pointer from LockResource stays valid while the module is loaded and needs no freeing.
        // A missing resource yields empty bytes.
        const uint8_t *data = static_cast<const uint8_t *>(LockResource(LoadResource(module, found)));
        bytes.assign(data, data + SizeofResource(module, found));
        return bytes;
    };
    Bytes pointer = resource("glcursor.bmp");
    ASSERT_GT(pointer.size(), 54u);
    // Only the low byte of the width and height is checked, which is enough for 64.
    EXPECT_EQ(pointer[18], 64);   // 64 x 64, 32 bits with alpha
    EXPECT_EQ(pointer[22], 64);
    EXPECT_EQ(pointer[28], 32);
    Bytes layout = Decompress(resource("GUI.dat"));
    std::string text(layout.begin(), layout.end());
    // rfind with start position 0 tests whether the text starts with the frame's opening tag.
    EXPECT_EQ(text.rfind("<control classname=\"COpenGLFrame\" name=\"Frame\"", 0), 0u);
}

// ---- Font ---------------------------------------------------------------------------------------

// Installs the font from memory and measures a text in it; the face the GDI chose goes to face.
int TextWidth(const Bytes &font, const char *family, const char *text, std::string &face)
{
    DWORD installed = 0;
    // The font is installed for this process only. It must add exactly one font; otherwise the
    // result is -1.
    HANDLE handle = AddFontMemResourceEx(const_cast<uint8_t *>(font.data()), static_cast<DWORD>(font.size()), nullptr,
                                         &installed);
    if (!handle || installed != 1)
        return -1;
    // A negative height asks GDI for a character height of 64 pixels rather than a cell height.
    HFONT hfont = CreateFontA(-64, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, family);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hfont);
    char name[64] = "";
    // GDI substitutes another face when the family is unknown, so the reported face proves whether
    // the installed font was chosen.
    GetTextFaceA(dc, sizeof(name), name);
    face = name;
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    // The old font is selected back before the new one is deleted, because a font still selected
    // in a DC must not be deleted.
    SelectObject(dc, old);
    DeleteObject(hfont);
    DeleteDC(dc);
    RemoveFontMemResourceEx(handle);
    return size.cx;
}

TEST(ContentFontTest, TheLayoutFontInstallsUnderItsFamilyNarrowed)
{
    Bytes base;
    ASSERT_TRUE(ReadFileBytes(GRIMVALE_CONTENT_FONT, base));
    // The plain copy is renamed but not condensed, so it gives the baseline width.
    Bytes plain = RenameFontFamily(base, "Grimvale Plain", "Bold");
    // Condensed to 0.62 of its width over character codes 32 to 126, the printable ASCII range,
    // then renamed.
    Bytes narrow = RenameFontFamily(CondenseFont(base, 0.62, 32, 126), kFontResource, "Bold");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(narrow.empty());
    EXPECT_EQ(ReadFontFamily(narrow), kFontResource);
    // TrueType tables are padded to four bytes, so a well-formed rebuilt file has a size that is a
    // multiple of four.
    EXPECT_EQ(narrow.size() % 4, 0u);
    EXPECT_LT(narrow.size(), base.size() / 4);   // only the drawn characters keep outlines

    std::string face;
    int plainWidth = TextWidth(plain, "Grimvale Plain", "SOUND SETTINGS", face);
    EXPECT_EQ(face, "Grimvale Plain");
    int narrowWidth = TextWidth(narrow, kFontResource, "SOUND SETTINGS", face);
    EXPECT_EQ(face, kFontResource);
    ASSERT_GT(plainWidth, 0);
    // The measured ratio must be within 0.05 of the requested 0.62, so 0.57 to 0.67 passes.
    EXPECT_NEAR(static_cast<double>(narrowWidth) / plainWidth, 0.62, 0.05);

    // Not a TrueType file: nothing.
    EXPECT_TRUE(RenameFontFamily(Bytes(100, 7), kFontResource, "Bold").empty());
    EXPECT_TRUE(CondenseFont(Bytes(100, 7), 0.5, 32, 126).empty());
}

// ---- Models and scenes --------------------------------------------------------------------------

class AssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every loader below writes its warnings into m_pMessages. The collection is shared for
        // the whole test, so a warning from one load also makes every later Warnings() check in
        // that test fail.
        ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
        ASSERT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&m_pMessages)), S_OK);
    }
    void TearDown() override
    {
        if (m_pMessages)
            m_pMessages->Release();
        if (m_pFactory)
            m_pFactory->Release();
    }

    UINT Warnings()
    {
        UINT count = 0;
        m_pMessages->GetCount(&count);
        return count;
    }

    // The creation reference is released once QueryInterface has added one, so the caller owns one
    // reference and must Release the model. The path is relative to the build folder.
    IModel *LoadModel(const std::string &path)
    {
        IRenderObject *object = nullptr;
        m_pFactory->CreateRenderObject(&IID_IModel, nullptr, &object);
        IModel *model = nullptr;
        object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model));
        object->Release();
        EXPECT_EQ(LoadModelFromFileA(model, (kBuild + "\\" + path).c_str(), m_pMessages), S_OK) << path;
        EXPECT_EQ(Warnings(), 0u) << path;
        return model;
    }

    // The caller owns the returned scene and must Release it.
    IScene *LoadScene(const std::string &path)
    {
        IScene *scene = nullptr;
        m_pFactory->CreateScene(&IID_IScene, &scene);
        EXPECT_EQ(LoadSceneFromFileA(scene, (kBuild + "\\" + path).c_str(), m_pMessages), S_OK) << path;
        EXPECT_EQ(Warnings(), 0u) << path;
        return scene;
    }

    static int Controllers(IModel *model)
    {
        int count = 0;
        model->GetControllerCount(&count);
        return count;
    }
    static int Sounds(IModel *model)
    {
        int count = 0;
        GetSoundBufferCount(model, &count);
        return count;
    }
    static std::vector<IRenderObject *> Children(IModel *model) { return ChildrenOf(model); }
    // Returns the first child that is a model and whose name passes match, or null. The
    // QueryInterface reference is released at once, so the pointer is borrowed like those from
    // ChildrenOf.
    static IModel *ChildModel(IModel *model, const std::function<bool(const std::string &)> &match)
    {
        for (IRenderObject *child : Children(model)) {
            if (TypeOf(child) != TC_MODEL || !match(NameOf(child)))
                continue;
            IModel *found = nullptr;
            child->QueryInterface(IID_IModel, reinterpret_cast<void **>(&found));
            found->Release();
            return found;
        }
        return nullptr;
    }
    // Exact, case-sensitive match.
    static IModel *Named(IModel *model, const std::string &name)
    {
        return ChildModel(model, [&](const std::string &n) { return n == name; });
    }
    // The lower-cased names of a model's children.
    static std::vector<std::string> ChildNames(IModel *model)
    {
        std::vector<std::string> names;
        for (IRenderObject *child : Children(model))
            names.push_back(Lower(NameOf(child)));
        return names;
    }
    // Substring count, so "environment box" also matches names that only contain that phrase.
    static int CountContaining(const std::vector<std::string> &names, const std::string &phrase)
    {
        return static_cast<int>(std::count_if(names.begin(), names.end(),
                                              [&](const std::string &n) { return Contains(n, phrase); }));
    }

    IKavroEngineFactory *m_pFactory = nullptr;
    IStrings *m_pMessages = nullptr;
    // Its captured text is required to be empty at the end of the level test.
    MessageCapture m_Capture;
};

TEST_F(AssetTest, TheBuildListIsComplete)
{
    const std::vector<std::string> &paths = AssetPaths();
    // 53 assets, matching the 53 + 4 file count of the determinism test, where the extra four are
    // the program resources.
    EXPECT_EQ(paths.size(), 53u);
    EXPECT_EQ(paths.front(), kLogoPath);
    EXPECT_EQ(paths[47], kMenuPath);
    for (const std::string &path : paths)
        EXPECT_NE(GetFileAttributesA((kBuild + "\\" + path).c_str()), INVALID_FILE_ATTRIBUTES) << path;
}

TEST_F(AssetTest, CreaturesHoldTheirControllersAndCollisionShapes)
{
    struct Expect
    {
        std::string path;
        int controllers;
        bool strikeStart;
    };
    std::vector<Expect> table;
    for (const MonsterSpec &m : Monsters())
        table.push_back({m.path, m.controllers, m.shoots});
    table.push_back({kPlayerPath, kPlayerControllers, true});
    for (const Expect &e : table) {
        SCOPED_TRACE(e.path);
        IModel *model = LoadModel(e.path);
        EXPECT_EQ(Controllers(model), e.controllers);
        // Matched without regard to case.
        IModel *collisions = ChildModel(model, [](const std::string &n) { return Lower(n) == "collisions"; });
        ASSERT_NE(collisions, nullptr);
        std::vector<std::string> shapes = ChildNames(collisions);
        // Exactly two environment boxes and at least two strike cylinders in every creature's
        // collision model.
        EXPECT_EQ(CountContaining(shapes, "environment box"), 2);
        EXPECT_GE(CountContaining(shapes, "strike cylinder"), 2);
        EXPECT_EQ(CountContaining(shapes, "strike start sphere"), e.strikeStart ? 1 : 0);
        IModel *splash = Named(model, "splashing");
        ASSERT_NE(splash, nullptr);
        EXPECT_GE(Controllers(splash), 1);
        model->Release();
    }
    IModel *player = LoadModel(kPlayerPath);
    for (const std::string &weapon : WeaponNames())
        EXPECT_NE(Named(player, weapon), nullptr) << weapon;
    player->Release();
}

TEST_F(AssetTest, SoundResourcesHoldTheirBuffersInOrder)
{
    IModel *player = LoadModel(kPlayerResourcePath);
    ASSERT_EQ(Sounds(player), kPlayerSounds);
    IKavroEngineSoundBuffer *buffer = nullptr;
    // GetSoundBuffer hands back a reference, released below. Buffer 0 must be the landing sound,
    // the first in the player resource's order.
    GetSoundBuffer(player, 0, &buffer);
    EXPECT_EQ(NameOf(buffer), "landing");
    double duration = 0;
    EXPECT_EQ(buffer->GetDuration(&duration), S_OK);
    EXPECT_GT(duration, 0.0);
    buffer->Release();
    player->Release();
    IModel *items = LoadModel(kItemsResourcePath);
    // One pick-up sound per item category.
    EXPECT_EQ(Sounds(items), kItemCategories);
    items->Release();
}

TEST_F(AssetTest, StrikesFlyHitAndLaunch)
{
    for (const StrikeSpec &s : Strikes()) {
        SCOPED_TRACE(s.path);
        IModel *strike = LoadModel(s.path);
        EXPECT_EQ(Controllers(strike), 3);
        IModel *collisions = Named(strike, "collisions");
        ASSERT_NE(collisions, nullptr);
        std::vector<IRenderObject *> shapes = Children(collisions);
        ASSERT_FALSE(shapes.empty());
        // The first collision shape of each strike must be a sphere.
        EXPECT_EQ(TypeOf(shapes[0]), TC_SPHERE);
        IVECTOR3DProperty *scales = nullptr;
        strike->GetScales(&scales);
        VECTOR3D s3;
        scales->GetValue(&s3);
        // Only the x scale is checked.
        EXPECT_DOUBLE_EQ(s3.x, 0.001);
        strike->Release();
    }
}

TEST_F(AssetTest, ItemsTreesShadersAndLogo)
{
    for (const ItemSpec &item : ItemModels()) {
        IModel *model = LoadModel(item.path);
        EXPECT_FALSE(Children(model).empty()) << item.path;
        model->Release();
    }
    IModel *armor = LoadModel("Models/ITEM Armor/Armor.model");
    IKavroEngineTexture *texture = nullptr;
    // The armor's first texture must be 24-bit RGB, and the health item's first advanced object
    // must be a glare.
    ASSERT_EQ(armor->GetTexture(0, &texture), S_OK);
    EXPECT_EQ(TypeOf(texture), TC_TEXTURE_RGB24);
    texture->Release();
    armor->Release();
    IModel *health = LoadModel("Models/ITEM Health/Health.model");
    IRenderObject *glare = nullptr;
    ASSERT_EQ(GetAdvancedObject(health, 0, &glare), S_OK);
    EXPECT_EQ(TypeOf(glare), TC_GLARE);
    glare->Release();
    health->Release();

    for (const auto &tree : Trees()) {
        IModel *model = LoadModel(tree.second);
        EXPECT_NE(Named(model, "collisions"), nullptr) << tree.first;
        EXPECT_GE(Controllers(model), 1);
        model->Release();
    }
    IModel *shaders = LoadModel(kShadersPath);
    int count = 0;
    GetShaderCount(shaders, &count);
    EXPECT_EQ(count, 2);
    shaders->Release();

    IModel *logo = LoadModel(kLogoPath);
    ASSERT_GE(Controllers(logo), 1);
    ILinkController *controller = nullptr;
    logo->GetController(0, &controller);
    double total = 0;
    controller->GetTotalTime(&total);
    // The logo animation must last more than a second.
    EXPECT_GT(total, 1.0);
    controller->Release();
    logo->Release();
}

TEST_F(AssetTest, MenuSceneHasItsCameraAndMusic)
{
    IScene *scene = LoadScene(kMenuPath);
    UINT cameras = 0;
    scene->GetCameraCount(&cameras);
    EXPECT_GE(cameras, 1u);
    ICamera *camera = nullptr;
    ASSERT_EQ(scene->GetCamera(0, &camera), S_OK);
    UINT shots = 0;
    camera->GetInnerShotCount(&shots);
    EXPECT_GT(shots, 0u);
    double total = 0;
    camera->GetTotalTime(&total);
    // The menu camera path must run longer than ten seconds.
    EXPECT_GT(total, 10.0);
    camera->Release();
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    bool music = false;
    for (int i = 0; i < Sounds(root); ++i) {
        IKavroEngineSoundBuffer *buffer = nullptr;
        GetSoundBuffer(root, static_cast<UINT>(i), &buffer);
        // Passes if any sound buffer in the root's list has a name containing "Grimvale".
        music = music || Contains(NameOf(buffer), "Grimvale");
        buffer->Release();
    }
    EXPECT_TRUE(music);
    root->Release();
    scene->Release();
}

TEST_F(AssetTest, LevelsMeetTheLoadersConventions)
{
    // Item group names must equal one of these 26 tags exactly, case included; monster tags come
    // from the monster specs.
    std::set<std::string> monsterTags, itemTags = {"<small_health>", "<large_health>", "<mega-health>",
                                                   "<light_armors>", "<medium_armors>", "<heavy_armors>",
                                                   "<pistol_clips>", "<shells>", "<sniper_bullets>",
                                                   "<bullet_belts>", "<rockets>", "<plasma_cells>",
                                                   "<energy_balls>", "<pistols>", "<shotguns>", "<snipers>",
                                                   "<miniguns>", "<rocket_launchers>", "<plasma_guns>",
                                                   "<annihilators>", "<time-warps>", "<invisibilities>",
                                                   "<invulnerabilities>", "<ultra-damages>", "<frantic_monsters>",
                                                   "<hazard_shields>"};
    for (const MonsterSpec &m : Monsters())
        monsterTags.insert(m.tag);
    std::set<std::string> liquidsSeen;
    for (const std::string &name : Levels()) {
        SCOPED_TRACE(name);
        IScene *scene = LoadScene(LevelPath(name));
        IModel *root = nullptr;
        scene->GetRootModel(&root);
        // The root's name must carry the size tag of 200 units, which LevelMap's cells divide into
        // 100 per side.
        EXPECT_TRUE(Contains(Lower(NameOf(root)), "<size=200>"));
        EXPECT_GE(Controllers(root), 1);
        IModel *environment = ChildModel(root, [](const std::string &n) { return Contains(Lower(n), "<environment>"); });
        IModel *creatures = ChildModel(root, [](const std::string &n) { return Contains(Lower(n), "<creatures>"); });
        // Environment and creatures are matched by substring, items by the whole lowered name.
        IModel *items = ChildModel(root, [](const std::string &n) { return Lower(n) == "<items>"; });
        ASSERT_TRUE(environment && creatures && items);

        // The environment: one main grid, a map end, liquids with their outlines, colliders.
        std::vector<IRenderObject *> things = Children(environment);
        int regular = 0, mapEnd = 0, colliders = 0;
        for (size_t i = 0; i < things.size(); ++i) {
            std::string n = NameOf(things[i]);
            TYPECODE type = TypeOf(things[i]);
            // Each comparison gives 0 or 1, so these sums count matches. The map end cylinder is
            // counted among the colliders too.
            regular += type == TC_GRID && Contains(n, "<regular>");
            mapEnd += type == TC_CYLINDRICSOLID_CYLINDER && Contains(n, "<map_end>");
            colliders += type == TC_BOX || type == TC_CYLINDRICSOLID_CYLINDER || type == TC_CYLINDRICSOLID_CONE;
            for (const char *tag : {"<water>", "<acid>", "<lava>"}) {
                if (type != TC_QUAD || !Contains(n, tag))
                    continue;
                liquidsSeen.insert(tag);
                // Acid and lava quads need their outline polygon as the very next child, so the
                // order of children matters. Water has no such outline.
                if (std::string(tag) != "<water>") {
                    ASSERT_LT(i + 1, things.size());
                    EXPECT_EQ(TypeOf(things[i + 1]), TC_POLYGON);
                    EXPECT_TRUE(Contains(NameOf(things[i + 1]), "region>"));
                }
            }
        }
        EXPECT_EQ(regular, 1);
        EXPECT_EQ(mapEnd, 1);
        EXPECT_GT(colliders, 4);
        IModel *trees = ChildModel(environment, [](const std::string &n) { return Contains(n, "<trees>"); });
        if (trees) {
            for (const std::string &tree : ChildNames(trees))
                EXPECT_TRUE(tree == "broadleaved tree" || tree == "coniferous tree" || tree == "dead coniferous tree");
        }

        // Creatures: one players group with its start marker, monster groups with guards.
        int players = 0, guards = 0, monsters = 0;
        for (IRenderObject *group : Children(creatures)) {
            std::string tag = Lower(NameOf(group));
            IModel *groupModel = nullptr;
            group->QueryInterface(IID_IModel, reinterpret_cast<void **>(&groupModel));
            if (tag == "<players>") {
                ++players;
                EXPECT_FALSE(Children(groupModel).empty());
            } else {
                // Every group other than the players must be named by a known monster tag.
                EXPECT_TRUE(monsterTags.count(tag)) << tag;
                std::vector<std::string> markers = ChildNames(groupModel);
                monsters += static_cast<int>(markers.size());
                guards += CountContaining(markers, "/guard");
            }
            groupModel->Release();
        }
        EXPECT_EQ(players, 1);
        EXPECT_GT(monsters, 5);
        EXPECT_GE(guards, 1);

        // Items: groups named exactly by their tags, a secret among them.
        int secrets = 0;
        for (IRenderObject *group : Children(items)) {
            // Item group names are compared without lowering.
            EXPECT_TRUE(itemTags.count(NameOf(group))) << NameOf(group);
            IModel *groupModel = nullptr;
            group->QueryInterface(IID_IModel, reinterpret_cast<void **>(&groupModel));
            secrets += CountContaining(ChildNames(groupModel), "/secret");
            groupModel->Release();
        }
        EXPECT_GE(secrets, 1);
        root->Release();
        scene->Release();
    }
    // Gathered over all levels, so each liquid must appear in at least one level, not in every
    // one.
    EXPECT_EQ(liquidsSeen, (std::set<std::string>{"<water>", "<acid>", "<lava>"}));
    EXPECT_EQ(m_Capture.Text(), "");
}

// A level seen from above: the main ground grid's heights and the cells that a walking player
// cannot enter (walls, pillars and other colliders in the way, acid and lava, slopes too steep).
class LevelMap
{
public:
    static const int kCells = 100;   // 2 units of a 200-unit level each

    // Ground is read first, because every Block call samples Ground at each cell centre. A level
    // without a regular grid keeps the flat default. If several grids match, the last one read
    // wins.
    explicit LevelMap(IModel *environment)
    {
        for (IRenderObject *child : ChildrenOf(environment)) {
            std::string name = NameOf(child);
            TYPECODE type = TypeOf(child);
            if (type == TC_GRID && Contains(name, "<regular>"))
                ReadGround(child);
        }
        m_Blocked.assign(kCells * kCells, false);
        for (IRenderObject *child : ChildrenOf(environment)) {
            std::string name = NameOf(child);
            TYPECODE type = TypeOf(child);
            if (type == TC_BOX)
                BlockBox(child);
            else if ((type == TC_CYLINDRICSOLID_CYLINDER || type == TC_CYLINDRICSOLID_CONE) && !Contains(name, "<map_end>"))
                BlockCylinder(child);
            else if (type == TC_QUAD && (Contains(name, "<lava>") || Contains(name, "<acid>")))
                BlockQuad(child);
        }
    }

    // Maps a coordinate in -1 to 1 to a cell index clamped to 0..99: v = 0 gives 50, v = 0.995
    // gives 99.75 and so 99, and v = 1 gives 100, clamped to 99.
    static int Cell(double v) { return std::max(0, std::min(kCells - 1, static_cast<int>((v + 1) / 2 * kCells))); }
    // Centre(0) is -0.99 and Centre(99) is 0.99; cell centres lie 0.02 apart.
    static double Centre(int i) { return -1 + (i + 0.5) * 2.0 / kCells; }
    // Rows run along z and columns along x, row-major.
    bool Blocked(double x, double z) const { return m_Blocked[Cell(z) * kCells + Cell(x)]; }

    // Bilinear interpolation over the grid of (m_Cols + 1) by (m_Rows + 1) heights. With m_Cols =
    // 4, x = 0 gives fx = 2 and tx = 0, so the result is exactly the height of vertex column 2.
    // Indices are clamped so c + 1 stays within the vertex row.
    double Ground(double x, double z) const
    {
        double fx = (x + 1) / 2 * m_Cols, fz = (z + 1) / 2 * m_Rows;
        int c = std::max(0, std::min(m_Cols - 1, static_cast<int>(fx)));
        int r = std::max(0, std::min(m_Rows - 1, static_cast<int>(fz)));
        double tx = fx - c, tz = fz - r;
        auto h = [&](int cc, int rr) { return m_Heights[rr * (m_Cols + 1) + cc]; };
        return (h(c, r) * (1 - tx) + h(c + 1, r) * tx) * (1 - tz) + (h(c, r + 1) * (1 - tx) + h(c + 1, r + 1) * tx) * tz;
    }

    // Whether a walk over free cells, never climbing more than 45 degrees, leads from a to b.
    bool Connected(double ax, double az, double bx, double bz) const
    {
        // Breadth-first search over four neighbours. The queue is a growing vector read by index,
        // so nothing is erased. The start cell is marked seen without checking whether it is
        // blocked.
        std::vector<bool> seen(kCells * kCells, false);
        std::vector<std::pair<int, int>> queue = {{Cell(ax), Cell(az)}};
        seen[Cell(az) * kCells + Cell(ax)] = true;
        for (size_t next = 0; next < queue.size(); ++next) {
            int x = queue[next].first, z = queue[next].second;
            // True as soon as the target cell comes out of the queue.
            if (x == Cell(bx) && z == Cell(bz))
                return true;
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto &step : steps) {
                int nx = x + step[0], nz = z + step[1];
                if (nx < 0 || nz < 0 || nx >= kCells || nz >= kCells || seen[nz * kCells + nx] ||
                    m_Blocked[nz * kCells + nx])
                    continue;
                double rise = Ground(Centre(nx), Centre(nz)) - Ground(Centre(x), Centre(z));
                // 2 / kCells is 0.02, the spacing between neighbouring centres, so a rise up to
                // the run, 45 degrees, passes. Only climbs are limited; any drop is allowed.
                if (rise > 2.0 / kCells)
                    continue;
                seen[nz * kCells + nx] = true;
                queue.push_back({nx, nz});
            }
        }
        return false;
    }

private:
    void ReadGround(IRenderObject *object)
    {
        IGrid *grid = nullptr;
        object->QueryInterface(IID_IGrid, reinterpret_cast<void **>(&grid));
        DWORD cols = 0, rows = 0;
        grid->GetDimensions(&cols, &rows);
        m_Cols = static_cast<int>(cols);
        m_Rows = static_cast<int>(rows);
        m_Heights.clear();
        // Heights are stored row by row with row stride cols + 1, the layout that Ground's h
        // lambda reads. clear() drops the flat default.
        for (DWORD r = 0; r <= rows; ++r)
            for (DWORD c = 0; c <= cols; ++c) {
                IVERTEX3DProperty *v = nullptr;
                grid->GetVertex(c, r, &v);
                VERTEX3D p;
                v->GetValue(&p);
                m_Heights.push_back(p.y);
            }
        grid->Release();
    }

    // Marks the cells whose centre lies within the footprint (grown by the player's radius) of
    // something standing between a step above the ground and a player's height.
    void Block(const std::function<bool(double, double)> &inside, double bottom, double top)
    {
        // An object blocks a cell only if its top is more than 0.003 above the local ground and
        // its bottom less than 0.018 above it, so flat slabs and overhead beams leave the cell
        // free.
        const double step = 0.003, tall = 0.018;
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x) {
                double cx = Centre(x), cz = Centre(z), g = Ground(cx, cz);
                if (top > g + step && bottom < g + tall && inside(cx, cz))
                    m_Blocked[z * kCells + x] = true;
            }
    }

    void BlockBox(IRenderObject *object)
    {
        IBox *box = nullptr;
        object->QueryInterface(IID_IBox, reinterpret_cast<void **>(&box));
        IVERTEX3DProperty *c = nullptr;
        IVECTOR3DProperty *d = nullptr;
        IDOUBLEProperty *a = nullptr;
        box->GetCentre(&c);
        box->GetDimensions(&d);
        box->GetAngle(0, &a);
        VERTEX3D centre;
        VECTOR3D size;
        double angle = 0;
        c->GetValue(&centre);
        d->GetValue(&size);
        a->GetValue(&angle);
        box->Release();
        // The angle is taken in degrees. The offset from the centre is turned into the box's own
        // axes, where its half sizes, grown by r, are compared.
        double turn = angle * 3.14159265358979 / 180, r = 0.003;
        Block([&](double x, double z) {
                  double dx = x - centre.x, dz = z - centre.z;
                  double u = dx * std::cos(turn) - dz * std::sin(turn), v = dx * std::sin(turn) + dz * std::cos(turn);
                  return std::fabs(u) < size.x / 2 + r && std::fabs(v) < size.z / 2 + r;
              },
              centre.y - size.y / 2, centre.y + size.y / 2);
    }

    void BlockCylinder(IRenderObject *object)
    {
        ICylindricSolid *solid = nullptr;
        object->QueryInterface(IID_ICylindricSolid, reinterpret_cast<void **>(&solid));
        IVERTEX3DProperty *c = nullptr;
        IDOUBLEProperty *h = nullptr, *radius = nullptr;
        solid->GetCentre(&c);
        solid->GetHeight(&h);
        // Only radius 0 is read, so a cone is blocked as a cylinder of that radius.
        solid->GetRadius(0, &radius);
        VERTEX3D centre;
        double height = 0, rad = 0;
        c->GetValue(&centre);
        h->GetValue(&height);
        radius->GetValue(&rad);
        solid->Release();
        // The circle is grown by the same 0.003 margin as boxes.
        Block([&](double x, double z) { return std::hypot(x - centre.x, z - centre.z) < rad + 0.003; },
              centre.y - height / 2, centre.y + height / 2);
    }

    void BlockQuad(IRenderObject *object)
    {
        IQuad *quad = nullptr;
        object->QueryInterface(IID_IQuad, reinterpret_cast<void **>(&quad));
        // Starting with min at 1 and max at -1 means the first vertex sets both bounds. The
        // blocked area is the bounding rectangle of the four corners, with no margin added.
        double x0 = 1, x1 = -1, z0 = 1, z1 = -1;
        for (DWORD i = 0; i < 4; ++i) {
            IVERTEX3DCTProperty *v = nullptr;
            quad->GetVertex(i, &v);
            VERTEX3DCT p;
            v->GetValue(&p);
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z);
            z1 = std::max(z1, p.z);
        }
        quad->Release();
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
                if (Centre(x) > x0 && Centre(x) < x1 && Centre(z) > z0 && Centre(z) < z1)
                    m_Blocked[z * kCells + x] = true;
    }

    // Defaults describe a flat 1 by 1 grid of four zero heights, so Ground returns 0 when no
    // regular grid was read.
    int m_Cols = 1, m_Rows = 1;
    std::vector<double> m_Heights = {0, 0, 0, 0};
    std::vector<bool> m_Blocked;
};

VERTEX3D CentreOf(IUnknown *object)
{
    IModel *model = nullptr;
    // Objects that are not models give the origin.
    VERTEX3D at(0, 0, 0);
    if (SUCCEEDED(object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model)))) {
        IVERTEX3DProperty *centre = nullptr;
        model->GetCentre(&centre);
        centre->GetValue(&at);
        model->Release();
    }
    return at;
}

TEST_F(AssetTest, EveryLevelCanBeWalkedFromTheStartToTheMapEnd)
{
    for (const std::string &name : Levels()) {
        SCOPED_TRACE(name);
        IScene *scene = LoadScene(LevelPath(name));
        IModel *root = nullptr;
        scene->GetRootModel(&root);
        IModel *environment = ChildModel(root, [](const std::string &n) { return Contains(n, "<environment>"); });
        IModel *creatures = ChildModel(root, [](const std::string &n) { return Contains(n, "<creatures>"); });
        IModel *items = ChildModel(root, [](const std::string &n) { return n == "<items>"; });
        ASSERT_TRUE(environment && creatures && items);
        LevelMap map(environment);

        VERTEX3D start(0, 0, 0), end(0, 0, 0);
        IModel *players = Named(creatures, "<players>");
        ASSERT_NE(players, nullptr);
        // The player starts at the first child of the players group.
        start = CentreOf(Children(players)[0]);
        // If several map end cylinders exist, the last one found sets the end point.
        for (IRenderObject *child : Children(environment))
            if (Contains(NameOf(child), "<map_end>")) {
                ICylindricSolid *ring = nullptr;
                child->QueryInterface(IID_ICylindricSolid, reinterpret_cast<void **>(&ring));
                IVERTEX3DProperty *centre = nullptr;
                ring->GetCentre(&centre);
                centre->GetValue(&end);
                ring->Release();
            }
        EXPECT_GT(start.y, map.Ground(start.x, start.z));
        EXPECT_GT(end.y, map.Ground(end.x, end.z));
        EXPECT_TRUE(map.Connected(start.x, start.z, end.x, end.z));
        // Cell(0.995) is 99, the last column on the +x side, which must be unreachable.
        EXPECT_FALSE(map.Connected(start.x, start.z, 0.995, 0.0));   // the world's edge is walled

        // No creature or item marker stands inside a wall, a pillar or a pool of lava.
        for (IModel *groups : {creatures, items})
            for (IRenderObject *group : Children(groups)) {
                IModel *groupModel = nullptr;
                group->QueryInterface(IID_IModel, reinterpret_cast<void **>(&groupModel));
                for (IRenderObject *marker : Children(groupModel)) {
                    VERTEX3D at = CentreOf(marker);
                    EXPECT_FALSE(map.Blocked(at.x, at.z)) << NameOf(marker);
                    // Each marker must also float above the interpolated ground.
                    EXPECT_GT(at.y, map.Ground(at.x, at.z)) << NameOf(marker);
                }
                groupModel->Release();
            }
        root->Release();
        scene->Release();
    }
}

// ---- Determinism --------------------------------------------------------------------------------

// Every file below a folder, by its path relative to the folder.
void CollectFiles(const std::string &folder, const std::string &relative, std::map<std::string, Bytes> &files)
{
    WIN32_FIND_DATAA found;
    // Matches everything in the folder. relative is empty or ends in a backslash, so map keys read
    // like "Models\X\X.model".
    HANDLE search = FindFirstFileA((folder + "\\" + relative + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Recurses with the subfolder appended, so keys keep their full relative path.
            CollectFiles(folder, relative + name + "\\", files);
        } else {
            // files[...] creates the entry before reading, so a file that cannot be read still
            // appears, with whatever bytes ReadFileBytes left.
            ReadFileBytes(folder + "\\" + relative + name, files[relative + name]);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void RemoveTree(const std::string &folder)
{
    std::map<std::string, Bytes> files;
    CollectFiles(folder, "", files);
    for (const auto &file : files)
        DeleteFileA((folder + "\\" + file.first).c_str());
    // Folders, deepest first.
    std::vector<std::string> folders;
    // Every backslash in a file's relative path marks one enclosing folder, so a file two levels
    // deep adds both levels. Folders holding no files are never listed.
    for (const auto &file : files)
        for (size_t at = file.first.find('\\'); at != std::string::npos; at = file.first.find('\\', at + 1))
            folders.push_back(folder + "\\" + file.first.substr(0, at));
    // A subfolder's path is longer than its parent's, so sorting by length, longest first, empties
    // children before parents; RemoveDirectoryA fails on a non-empty folder. Repeated entries only
    // fail again.
    std::sort(folders.begin(), folders.end(), [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    for (const std::string &f : folders)
        RemoveDirectoryA(f.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(ContentGeneratorTest, TwoRunsWriteTheSameBytes)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps parallel test processes from sharing folders.
    std::string base = std::string(temp) + "GrimvaleContent" + std::to_string(GetCurrentProcessId());
    std::map<std::string, Bytes> runs[2];
    for (int run = 0; run < 2; ++run) {
        std::string folder = base + "-" + std::to_string(run);
        std::string error;
        ASSERT_TRUE(GenerateAll(folder, GRIMVALE_CONTENT_FONT, error)) << error;
        CollectFiles(folder, "", runs[run]);
        // Each run is read fully into memory before its folder is deleted.
        RemoveTree(folder);
    }
    // The 53 listed assets plus the four files written by GenerateProgramResources.
    EXPECT_EQ(runs[0].size(), 53u + 4u);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (const auto &file : runs[0])
        EXPECT_TRUE(file.second == runs[1][file.first]) << file.first;
}

} // namespace

TEST_F(GuiLayoutTest, TheHeadsUpDisplayTheLoadListAndTheDiagnosticsFitTheScreen)
{
    // Every bar, number and icon of the heads-up display lies inside the screen, clear of its
    // edges by as much as the numbers are.
    IOpenGLControl *game = m_pRoot->FindControl("GamePanel", OGT_CONTROL);
    ASSERT_NE(game, nullptr);
    for (const char *name : {"HealthStatic", "ArmorStatic", "AmmoStatic", "PistolAmmoProgress", "ShotgunAmmoProgress",
                             "SniperAmmoProgress", "MinigunAmmoProgress", "RocketLauncherAmmoProgress",
                             "PlasmaGunAmmoProgress", "AnnihilatorAmmoProgress"}) {
        IOpenGLControl *c = game->FindControl(name, OGT_CONTROL);
        ASSERT_NE(c, nullptr) << name;
        // The 1e-9 slack absorbs floating-point rounding in positions stored as decimals.
        EXPECT_GE(c->GetBottom(), -0.97 - 1e-9) << name;
        EXPECT_LE(c->GetLeft() + c->GetWidth(), 0.98 + 1e-9) << name;
    }
    // The load list shows whole rows only.
    IOpenGLList *list = dynamic_cast<IOpenGLList *>(m_pRoot->FindControl("LoadGameMenuList", OGT_CONTROL));
    ASSERT_NE(list, nullptr);
    // Height over item height must be a whole number, for example 0.6 / 0.05 = 12 rows.
    const double rows = list->GetHeight() / list->GetItemHeight();
    EXPECT_NEAR(rows, std::round(rows), 1e-9);
    IOpenGLControl *thumbnail = m_pRoot->FindControl("LoadGameMenuThumbnailPanel", OGT_CONTROL);
    ASSERT_NE(thumbnail, nullptr);
    // The list's bottom must sit at or above the thumbnail panel's top.
    EXPECT_GE(list->GetBottom(), thumbnail->GetBottom() + thumbnail->GetHeight());
    // The diagnostics lines start empty (the program writes the first four) and lie inside the
    // screen with room for a line such as "Process: use 1234 of 134217727".
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "DiagnosticsLine" + std::to_string(i) + "Static";
        IOpenGLButton *line = dynamic_cast<IOpenGLButton *>(m_pRoot->FindControl(name.c_str(), OGT_CONTROL));
        ASSERT_NE(line, nullptr) << name;
        // Starting at "x" makes the check fail if GetCaption writes nothing.
        char caption[64] = "x";
        line->GetCaption(caption, sizeof(caption));
        EXPECT_STREQ(caption, "") << name;
        EXPECT_LE(line->GetLeft() + line->GetWidth(), 1.0) << name;
        EXPECT_GE(line->GetWidth(), 0.75) << name;
    }
}
