// The GUI tree of menus, settings panels, loading screen and heads-up display: loading it from
// the program's layout resource, its fonts, the panel functions and the callbacks.
#include "App.h"
#include "Callbacks.h"
#include "WorldLink.h"

#include <Common.h>
#include <Helpers.h>
#include <Timeline.h>

#include <mmsystem.h>

#include <cstring>

// The root of the loaded tree: null before a load succeeds and after ReleaseGUI. Every lookup in
// this file goes through it.
IOpenGLControl *g_pGUIRoot = nullptr;
// Set by ShowPanels to 1 while any menu panel is shown. It is 0 for the loading screen or the game
// panel alone.
int g_bMenuCursor = 0;

// ---- Named controls ------------------------------------------------------------------------------

IOpenGLControl *FindGUIControl(const char *name)
{
    // With no tree loaded every name resolves to null, so SetCaption, SetEnabled and SetVisible
    // then do nothing.
    return g_pGUIRoot ? g_pGUIRoot->FindControl(name, OGT_CONTROL) : nullptr;
}

namespace {

IOpenGLButton *AsButton(IOpenGLControl *control)
{
    // The flag is tested before the cast, so a control of another kind yields null rather than a
    // button pointer.
    return control && (control->GetFlags() & OGT_BUTTON) ? static_cast<IOpenGLButton *>(control) : nullptr;
}

} // namespace

void SetCaption(const char *control, const char *text)
{
    IOpenGLControl *c = FindGUIControl(control);
    // Only buttons and progress bars take a caption. A control of any other kind, or a name that
    // finds nothing, is left unchanged.
    if (IOpenGLButton *button = AsButton(c))
        button->SetCaption(text);
    else if (c && (c->GetFlags() & OGT_PROGRESS))
        static_cast<IOpenGLProgress *>(c)->SetCaption(text);
}

void SetEnabled(const char *control, int enabled)
{
    if (IOpenGLControl *c = FindGUIControl(control))
        c->SetEnabled(enabled);
}

void SetVisible(const char *control, int visible)
{
    if (IOpenGLControl *c = FindGUIControl(control))
        c->SetVisible(visible);
}

// ---- Loading -------------------------------------------------------------------------------------

HRESULT LoadRCDataStream(HMODULE module, const char *name, IStdStream **out)
{
    *out = nullptr;
    // The first call, with no buffer, returns the resource's size. Zero means the resource is
    // absent, and *out stays null.
    uint32_t size = LoadRCDataResource(module, name, nullptr, 0);
    if (size == 0)
        return E_INVALIDARG;
    std_vector<uint8_t> bytes(size);
    // The second call copies the bytes into the buffer sized by the first.
    LoadRCDataResource(module, name, bytes.GetData(), size);
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0, reinterpret_cast<void **>(&stream))))
        return E_INVALIDARG;
    LONG done = 0;
    // A short write counts as failure too. The stream is released, and *out keeps the null set on
    // entry.
    if (FAILED(stream->Write(bytes.GetData(), static_cast<LONG>(size), &done)) || done != static_cast<LONG>(size)) {
        stream->Release();
        return E_INVALIDARG;
    }
    // Rewound so the reader starts at the first byte. On success the caller owns the stream and
    // must Release it, as LoadGUI does.
    stream->SetPosition(0);
    *out = stream;
    return S_OK;
}

namespace {

// The text of a zlib stream held in a stream, or an empty text.
bool DecompressText(IStdStream *source, std_vector<char> &text)
{
    IStdStream *inflater = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdDecompressionStream, source, 0,
                             reinterpret_cast<void **>(&inflater))))
        return false;
    LONG size = 0;
    // A failed size query or a size of zero makes the whole read fail, and the caller treats the
    // layout as unusable.
    bool ok = SUCCEEDED(inflater->GetSize(&size)) && size > 0;
    if (ok) {
        // One extra byte holds the terminator written below, so LoadControlsFromString receives a
        // C string.
        text.SetSize(static_cast<uint32_t>(size) + 1);
        LONG done = 0;
        ok = SUCCEEDED(inflater->Read(text.GetData(), size, &done)) && done == size;
        text[static_cast<uint32_t>(size)] = 0;
    }
    inflater->Release();
    return ok;
}

HRESULT LoadGUIFromStream(IStdStream *stream)
{
    std_vector<char> text;
    // Decompression runs before ReleaseGUI, so an unreadable stream leaves the current tree in
    // place. A text that builds no root, though, leaves no tree at all, since the old one is
    // already gone.
    if (!DecompressText(stream, text))
        return E_FAIL;
    ReleaseGUI();
    IOpenGLControl *root = nullptr;
    LoadControlsFromString(text.GetData(), &root);
    if (!root)
        return E_FAIL;
    g_pGUIRoot = root;
    // Fonts are derived afresh for every new tree, because they depend on the current texture
    // quality.
    AdjustGUIFonts(g_pGUIRoot);
    SetEnabled("MultiPlayerButton", 0);
    // The diagnostics panel follows g_bDiagnostics on every load. ShowPanels repeats this on each
    // panel switch.
    SetVisible("DiagnosticsPanel", g_bDiagnostics ? 1 : 0);
    return S_OK;
}

} // namespace

HRESULT LoadGUIFromBytes(const void *bytes, uint32_t size)
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0, reinterpret_cast<void **>(&stream))))
        return E_FAIL;
    stream->Write(bytes, static_cast<LONG>(size), nullptr);
    stream->SetPosition(0);
    HRESULT hr = LoadGUIFromStream(stream);
    stream->Release();
    return hr;
}

HRESULT LoadGUI()
{
    IStdStream *stream = nullptr;
    // The layout is read from the running executable's own resources.
    if (FAILED(LoadRCDataStream(GetModuleHandleA(nullptr), "GUI.dat", &stream))) {
        ShowMessage("LoadGUI(): the layout resource %s is missing.", "GUI.dat");
        return E_FAIL;
    }
    HRESULT hr = LoadGUIFromStream(stream);
    stream->Release();
    if (FAILED(hr))
        ShowMessage("LoadGUI(): the layout resource %s is damaged.", "GUI.dat");
    return hr;
}

void ReleaseGUI()
{
    if (!g_pGUIRoot)
        return;
    // The waits below answer the messages sent to the window: the window procedure must find no
    // root while the tree goes.
    IOpenGLControl *root = g_pGUIRoot;
    // Cleared before Release, so a FindGUIControl call made while the tree is being destroyed
    // finds nothing instead of a half-released control.
    g_pGUIRoot = nullptr;
    root->Release();
    // The font masks go after the tree that drew with them.
    ReleaseGLFontMasks();
}

void AdjustGUIFonts(IOpenGLControl *control)
{
    if (!control)
        return;
    const uint32_t flags = control->GetFlags();
    OPENGLFONT font;
    char resource[32] = "";
    if (GetControlFont(control, &font, resource, sizeof(resource))) {
        // A control gets the bright colour pair if it uses this font resource or if its parent is
        // neither GamePanel nor MapEndPanel. Otherwise, inside those two panels, it gets the
        // dimmer pair.
        bool bright = strcmp(resource, "SF Gushing Meadow") == 0;
        if (IOpenGLControl *parent = control->GetParent()) {
            char name[64] = "";
            parent->GetName(name, sizeof(name));
            bright = bright || (strcmp(name, "GamePanel") != 0 && strcmp(name, "MapEndPanel") != 0);
        }
        const int q = g_VideoSettings.TextureQuality;
        // Size and weight shrink as the quality value grows. Quality 0 gives height 96 and weight
        // 400, 1 gives 48 and 200, and 2 gives 32 and 133 by integer division.
        font.logfont.lfHeight = 96 / (q + 1);
        font.logfont.lfWeight = 400 / (q + 1);
        font.logfont.lfWidth = font.logfont.lfEscapement = font.logfont.lfOrientation = 0;
        font.logfont.lfItalic = font.logfont.lfUnderline = font.logfont.lfStrikeOut = font.logfont.lfCharSet = 0;
        font.logfont.lfOutPrecision = font.logfont.lfClipPrecision = font.logfont.lfQuality = font.logfont.lfPitchAndFamily = 0;
        font.color = bright ? 0xFF00FFFF : 0x7FFFFFFF;
        font.bkcolor = 0;
        font.bottomcolor = bright ? 0xFF0000FF : 0x7F7F7F7F;
        font.bkbottomcolor = 0;
        font.shadedcolors = 1;
        font.bkmode = 1;
        // Only the printable ASCII range, 32 to 126, is requested for the font.
        font.unicoderangefirst = 32;
        font.unicoderangelast = 126;
        font.sizeable = 1;
        // The kind is chosen by flag. Any control with a font that is neither a button nor a list
        // is treated as a progress bar.
        if (flags & OGT_BUTTON) {
            auto *button = static_cast<IOpenGLButton *>(control);
            button->SetFont(&font);
            button->SetColor(0x16, font.color);
            button->SetColor(0x26, font.color);
            button->SetColor(0x18, font.bottomcolor);
            button->SetColor(0x28, font.bottomcolor);
        } else if (flags & OGT_LIST) {
            static_cast<IOpenGLList *>(control)->SetFont(&font);
        } else {
            static_cast<IOpenGLProgress *>(control)->SetFont(&font);
        }
    }
    // Walks the whole subtree depth-first, so one call on the root covers every control.
    for (uint32_t i = 0, n = control->GetControlCount(); i < n; ++i)
        AdjustGUIFonts(control->GetControl(i));
}

// ---- Panels --------------------------------------------------------------------------------------

void ShowPanels(int mainMenu, int newGame, int difficulty, int loadGame, int loading, int game, int escMenu,
                int video, int sound, int controls, int credits)
{
    // Emptied on every panel switch, so no list of saved games outlasts a change of panel.
    g_SaveFiles.SetSize(0);
    static const char *const kPanels[] = {
        "MainMenuPanel", "NewGamePanel", "DifficultyMenuPanel", "LoadGameMenuPanel", "LoadingPanel", "GamePanel",
        "EscMenuPanel", "VideoSettingsMenuPanel", "SoundSettingsMenuPanel", "ControlsMenuPanel", "CreditsPanel",
    };
    // Entries match kPanels one for one. The 11 in the loop must stay equal to the length of both
    // arrays.
    const int shown[] = {mainMenu, newGame, difficulty, loadGame, loading, game, escMenu, video, sound, controls, credits};
    for (int i = 0; i < 11; ++i)
        SetVisible(kPanels[i], shown[i]);
    // Every switch hides MapEndPanel, and none of the Show functions in this file turns it on.
    SetVisible("MapEndPanel", 0);
    SetVisible("DiagnosticsPanel", g_bDiagnostics ? 1 : 0);
    // The loading and game panels do not count as menus here.
    g_bMenuCursor = (mainMenu || newGame || difficulty || loadGame || escMenu || video || sound || controls || credits) ? 1 : 0;
    // Only the level's view alone holds the pointer: a menu or the loading screen lets it go at
    // once (a level loads before the main loop passes again).
    if (g_bMenuCursor || !game)
        ReleasePointer();
}

void ShowMainMenu(int show)
{
    // Each Show function shows its own panel alone and records the stage that OnKeyDown switches
    // on. Hiding returns to STAGE_NONE, where a key press reopens the main menu while the flow is
    // in its menu state.
    ShowPanels(show, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    g_nMenuStage = show ? STAGE_MAIN_MENU : STAGE_NONE;
}

void ShowNewGamePanel(int show)
{
    ShowPanels(0, show, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    g_nMenuStage = show ? STAGE_NEW_GAME : STAGE_NONE;
}

void ShowDifficultyPanel(int show)
{
    ShowPanels(0, 0, show, 0, 0, 0, 0, 0, 0, 0, 0);
    g_nMenuStage = show ? STAGE_DIFFICULTY : STAGE_NONE;
}

void ShowLoadingPanel(int show)
{
    // Cleared first, so the first loading step after this draws a frame at once.
    ResetLoadingFrames();
    ShowPanels(0, 0, 0, 0, show, 0, 0, 0, 0, 0, 0);
    g_nMenuStage = show ? STAGE_LOADING : STAGE_NONE;
}

void ShowGamePanel(int show)
{
    ShowPanels(0, 0, 0, 0, 0, show, 0, 0, 0, 0, 0);
    // The heads-up display starts blank: armour reads 0, all seven ammo bars are hidden and the
    // ammo text is empty.
    SetCaption("ArmorStatic", "0");
    static const char *const kBars[] = {
        "PistolAmmoProgress", "ShotgunAmmoProgress", "SniperAmmoProgress", "MinigunAmmoProgress",
        "RocketLauncherAmmoProgress", "PlasmaGunAmmoProgress", "AnnihilatorAmmoProgress",
    };
    for (const char *bar : kBars)
        SetVisible(bar, 0);
    SetCaption("AmmoStatic", "");
    g_nMenuStage = show ? STAGE_PLAYING : STAGE_NONE;
}

void ShowEscMenu(int show)
{
    // The game panel stays visible underneath while the flow is playing. Hiding sets the stage
    // back to STAGE_PLAYING rather than STAGE_NONE, so the next Esc in play opens this menu again.
    ShowPanels(0, 0, 0, 0, 0, g_nFlowState == FLOW_PLAYING ? 1 : 0, show, 0, 0, 0, 0);
    if (show)
        SetEnabled("EscSaveButton", WorldPlayerHealth() > 0 ? 1 : 0);
    g_nMenuStage = show ? STAGE_ESC_MENU : STAGE_PLAYING;
}

void ShowVideoSettings(int show)
{
    ShowPanels(0, 0, 0, 0, 0, 0, 0, show, 0, 0, 0);
    if (show)
        FillVideoSettingsPanel();
    g_nMenuStage = show ? STAGE_VIDEO_SETTINGS : STAGE_NONE;
}

void ShowSoundSettings(int show)
{
    ShowPanels(0, 0, 0, 0, 0, 0, 0, 0, show, 0, 0);
    if (show)
        FillSoundSettingsPanel();
    g_nMenuStage = show ? STAGE_SOUND_SETTINGS : STAGE_NONE;
}

void ShowControls(int show)
{
    ShowPanels(0, 0, 0, 0, 0, 0, 0, 0, 0, show, 0);
    if (show)
        FillControlsPanel();
    g_nMenuStage = show ? STAGE_CONTROLS : STAGE_NONE;
}

void ShowCredits(int show)
{
    ShowPanels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, show);
    IOpenGLControl *c = FindGUIControl("CreditsTestersList");
    // The list is emptied on both show and hide, so its items exist only while the credits are
    // open.
    if (c && (c->GetFlags() & OGT_LIST)) {
        auto *list = static_cast<IOpenGLList *>(c);
        list->DeleteAllItems();
        if (show) {
            list->AddItem("Mira Olesk - lead tester", 0);
            list->AddItem("Tobin Ashgrove - gameplay tester", 0);
            list->AddItem("Ilse Varn - compatibility tester", 0);
        }
    }
    g_nMenuStage = show ? STAGE_CREDITS : STAGE_NONE;
}

// ---- Callbacks of the main menu, new game, difficulty, Esc menu and credits ---------------------

void OnSinglePlayerButtonClick(IOpenGLControl *, double, double) { ShowNewGamePanel(1); }
void OnMultiPlayerButtonClick(IOpenGLControl *, double, double) { ShowNewGamePanel(1); }

void OnVideoSettingsButtonClick(IOpenGLControl *, double, double)
{
    // The panel edits a work copy, and the live g_VideoSettings keeps its values meanwhile.
    g_WorkVideoSettings = g_VideoSettings;
    ShowVideoSettings(1);
}

void OnSoundSettingsButtonClick(IOpenGLControl *, double, double)
{
    g_WorkSoundSettings = g_SoundSettings;
    ShowSoundSettings(1);
}

void OnControlsButtonClick(IOpenGLControl *, double, double)
{
    // CaptureBinding in the input code writes new bindings into g_WorkControlsSettings, while
    // SetActionState reads g_ControlsSettings. A captured key therefore drives nothing until the
    // settings are applied.
    g_WorkControlsSettings = g_ControlsSettings;
    ShowControls(1);
}

void OnCreditsButtonClick(IOpenGLControl *, double, double) { ShowCredits(1); }
void OnExitButtonClick(IOpenGLControl *, double, double) { PostQuitMessage(0); }
void OnNewGameButtonClick(IOpenGLControl *, double, double) { ShowDifficultyPanel(1); }
void OnLoadGameButtonClick(IOpenGLControl *, double, double) { ShowLoadGamePanel(1); }
void OnNewGameBackButtonClick(IOpenGLControl *, double, double) { ShowMainMenu(1); }

namespace {

void StartCampaign(int difficulty)
{
    // Nothing of an earlier run (a finished campaign) carries into the first level.
    WorldStartNewGame();
    // The difficulty and the level path are set after WorldStartNewGame and before WorldLoadLevel.
    g_nDifficulty = difficulty;
    // A new campaign always begins at its first level entry.
    StringCopy(g_szLevelPath, sizeof(g_szLevelPath), g_CampaignLevels[0]);
    WorldLoadLevel();
}

} // namespace

void OnEasyButtonClick(IOpenGLControl *, double, double) { StartCampaign(DIFFICULTY_EASY); }
void OnMediumButtonClick(IOpenGLControl *, double, double) { StartCampaign(DIFFICULTY_MEDIUM); }
void OnHardButtonClick(IOpenGLControl *, double, double) { StartCampaign(DIFFICULTY_HARD); }
void OnDifficultyBackButtonClick(IOpenGLControl *, double, double) { ShowNewGamePanel(1); }
void OnEscResumeButtonClick(IOpenGLControl *, double, double) { ShowEscMenu(0); }
void OnEscLoadButtonClick(IOpenGLControl *, double, double) { ShowLoadGamePanel(1); }

void OnEscSaveButtonClick(IOpenGLControl *, double, double)
{
    // Only a request is recorded here; the save itself is left to whatever reads g_nSaveRequest.
    g_nSaveRequest = SAVE_GAME;
    ShowEscMenu(0);
}

void OnEscSoundSettingsButtonClick(IOpenGLControl *, double, double) { ShowSoundSettings(1); }
void OnEscControlsButtonClick(IOpenGLControl *, double, double) { ShowControls(1); }

void OnEscQuitToMainMenuButtonClick(IOpenGLControl *, double, double)
{
    WorldSetPlayerHealth(0);
    WorldUnloadLevel();
}

void OnCreditsBackButtonClick(IOpenGLControl *, double, double) { ShowMainMenu(1); }

// ---- Bindings ------------------------------------------------------------------------------------

namespace {

// One token names both control and callback. For example, CLICK(ExitButton) registers "ExitButton"
// for OGM_CLICK with OnExitButtonClick.
#define CLICK(name) {#name, OGM_CLICK, On##name##Click}
// The same callback is registered for a press and for a double-click press, so a quick second
// click, reported as a double-click, still reaches the callback.
#define BOTH(name) {#name, WM_LBUTTONDOWN, On##name##Click}, {#name, WM_LBUTTONDBLCLK, On##name##Click}
// All 24 action labels share one callback. For example, ACTION(Jump) binds "ControlsJumpStatic" to
// OnControlsActionStaticClick.
#define ACTION(name) {"Controls" #name "Static", OGM_CLICK, OnControlsActionStaticClick}

// This table also serves Esc: the input code's PressBackButton searches it by name for a panel's
// back button. A back button needs an entry here for Esc to work on its panel.
const GUI_BINDING kBindings[] = {
    CLICK(SinglePlayerButton), CLICK(MultiPlayerButton), CLICK(VideoSettingsButton), CLICK(SoundSettingsButton),
    CLICK(ControlsButton), CLICK(CreditsButton), CLICK(ExitButton), CLICK(NewGameButton), CLICK(LoadGameButton),
    CLICK(NewGameBackButton), CLICK(EasyButton), CLICK(MediumButton), CLICK(HardButton),
    CLICK(DifficultyBackButton),
    {"LoadGameMenuList", OGM_SELCHANGE, OnLoadGameMenuListSelect},
    {"LoadGameMenuList", WM_LBUTTONDBLCLK, OnLoadGameMenuListDoubleClick},
    CLICK(LoadGameMenuLoadButton), CLICK(LoadGameMenuDeleteButton), CLICK(LoadGameMenuBackButton),
    CLICK(EscResumeButton), CLICK(EscRestartButton), CLICK(EscLoadButton), CLICK(EscSaveButton),
    CLICK(EscSoundSettingsButton), CLICK(EscControlsButton), CLICK(EscQuitToMainMenuButton),
    BOTH(VideoSettingsRenderDeviceStatic), BOTH(VideoSettingsModeStatic), BOTH(VideoSettingsFrequencyStatic),
    BOTH(VideoSettingsFullscreenStatic), BOTH(VideoSettingsTextureQualityStatic),
    BOTH(VideoSettingsPolygonCountStatic), BOTH(VideoSettingsDistanceRenderModelStatic),
    BOTH(VideoSettingsDynamicShadowsStatic), BOTH(VideoSettingsAntialiasingStatic),
    CLICK(VideoSettingsBackButton), CLICK(VideoSettingsApplyButton),
    BOTH(SoundSettingsDriverStatic),
    {"SoundSettingsMasterVolumeSlider", OGM_POSCHANGE, OnSoundSettingsMasterVolumeSliderChange},
    {"SoundSettingsMusicVolumeSlider", OGM_POSCHANGE, OnSoundSettingsMusicVolumeSliderChange},
    CLICK(SoundSettingsBackButton), CLICK(SoundSettingsApplyButton),
    {"ControlsMouseSensitivitySlider", OGM_POSCHANGE, OnControlsMouseSensitivitySliderChange},
    CLICK(ControlsInvertMouseStatic), CLICK(ControlsCrosshairStatic),
    ACTION(Forward), ACTION(Backward), ACTION(StrafeLeft), ACTION(StrafeRight), ACTION(Jump), ACTION(Crouch),
    ACTION(TurnLeft), ACTION(TurnRight), ACTION(LookUp), ACTION(LookDown), ACTION(Attack), ACTION(Aiming),
    ACTION(PrevWeapon), ACTION(NextWeapon), ACTION(ReloadWeapon), ACTION(Knife), ACTION(Pistol), ACTION(Shotgun),
    ACTION(Sniper), ACTION(Minigun), ACTION(RocketLauncher), ACTION(PlasmaGun), ACTION(Annihilator),
    ACTION(QuickSave),
    CLICK(ControlsBackButton), CLICK(ControlsApplyButton), CLICK(CreditsBackButton),
};

#undef CLICK
#undef BOTH
#undef ACTION

} // namespace

const GUI_BINDING *GetGUIBindings(size_t *count)
{
    *count = sizeof(kBindings) / sizeof(kBindings[0]);
    return kBindings;
}

void BindGUICallbacks()
{
    if (!g_pGUIRoot)
        return;
    // Registers on whatever root is current, so it has effect only after a successful load. With
    // no tree it does nothing.
    for (const GUI_BINDING &binding : kBindings)
        g_pGUIRoot->RegisterMessage(binding.control, binding.message, binding.callback);
}

// ---- Loading screen ------------------------------------------------------------------------------

namespace {

// The loading screen's last drawn frame: a software renderer takes 15 to 25 ms for one, longer
// than many loading steps, so a load does not draw one for every step and compile line.
struct LoadingFrames
{
    bool drawn = false;     // a frame was drawn since the loading panel was shown
    bool fullDrawn = false; // the full bar was drawn
    DWORD time = 0;         // when the last frame was drawn
};
LoadingFrames g_LoadingFrames;

// At most one loading frame every this many milliseconds, besides the first and the full bar.
constexpr DWORD kLoadingFrameInterval = 100;

bool LoadingBarFull()
{
    IOpenGLControl *c = FindGUIControl("LoadingProgress");
    if (!c || !(c->GetFlags() & OGT_PROGRESS))
        return false;
    RECT client = {0, 0, 1, 1};
    if (g_hWnd)
        GetClientRect(g_hWnd, &client);
    // The bar's filled width in whole pixels (the layout spans -1 .. 1 across the window).
    const double pixels = c->GetWidth() * (client.right - client.left) / 2;
    const double value = static_cast<IOpenGLProgress *>(c)->GetValue();
    // The bar is full when its filled part reaches the last whole pixel. A 400-pixel bar at 0.999
    // fills 399 and is not full; at 1.0 it fills 400 and is. A bar of zero width is never full.
    return pixels > 0 && static_cast<long>(value * pixels) >= static_cast<long>(pixels);
}

} // namespace

void ResetLoadingFrames() { g_LoadingFrames = LoadingFrames(); }

void DrawLoadingFrame()
{
    // The first frame shows the panel at once; the full bar is always shown, since it stays on
    // the screen until the level's first frame; the rest keep the progress moving at 10 frames
    // a second.
    const DWORD now = timeGetTime();
    const bool full = LoadingBarFull();
    LoadingFrames &f = g_LoadingFrames;
    // A step is skipped only if a frame was already drawn, the bar did not just become full, and
    // under 100 ms have passed. Thus 60 ms after the last frame nothing is drawn, while at 100 ms
    // a frame is. Unsigned subtraction keeps the test right across a wrap of timeGetTime.
    if (f.drawn && !(full && !f.fullDrawn) && now - f.time < kLoadingFrameInterval)
        return;
    RenderFrame();
    f.drawn = true;
    f.fullDrawn = f.fullDrawn || full;
    // The time is read after RenderFrame, so the interval counts from the end of the slow draw.
    f.time = timeGetTime();
}

void ShowLoadingStep(const char *caption, double progress)
{
    // The step goes on the timeline whether or not a frame is drawn for it.
    MarkTimelineF("step %s", caption);
    SetCaption("LoadingStatic", caption);
    IOpenGLControl *c = FindGUIControl("LoadingProgress");
    // A missing control, or one that is not a progress bar, leaves only the caption updated.
    if (c && (c->GetFlags() & OGT_PROGRESS))
        static_cast<IOpenGLProgress *>(c)->SetValue(progress);
    DrawLoadingFrame();
}
