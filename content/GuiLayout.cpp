// The game's GUI layout: every menu, settings screen, the loading screen, the heads-up display,
// the credits and the diagnostics lines, in normalised device coordinates (-1 to 1 on both axes).
#include "GuiLayout.h"

#include "Art.h"

#include <Common.h>
#include <OpenGLControls.h>

#include <windows.h>

#include <cstring>
#include <vector>

namespace content {

const char *const kFontResource = "SF Gushing Meadow";
const char *const kHoverSound = "flatline_beep_changed_more_cut.wav";
const char *const kClickSound = "CSM.BIN.1707980.wav";
const char *const kLineClickSound = "flatline_beep_changed_short.wav";

// Compares the name with the three sound constants and returns a synthesised wave for the one that
// matches. Any name that is neither the hover nor the click sound falls through to the line-click
// voice, so an unknown name still yields a sound instead of failing.
Bytes MakeGuiSound(const char *name)
{
    Voice v;
    // Hover: one short voice whose freqFrom equals freqTo, so its pitch holds steady instead of
    // gliding.
    if (strcmp(name, kHoverSound) == 0) {
        v.length = 0.045;
        v.freqFrom = v.freqTo = 1320;
        v.volume = 0.35;
        return SynthesizeWave({v}, 22050, 8, 1);
    }
    // Click: two layered voices. A noisy thump sweeps down from 220 to 90, under a shorter steady
    // 880 tone.
    if (strcmp(name, kClickSound) == 0) {
        Voice thump;
        thump.length = 0.12;
        thump.freqFrom = 220;
        thump.freqTo = 90;
        thump.noise = 0.35;
        thump.volume = 0.7;
        v.length = 0.06;
        v.freqFrom = v.freqTo = 880;
        v.volume = 0.3;
        return SynthesizeWave({thump, v}, 22050, 8, 2);
    }
    // Line click: one voice rising from 990 to 1480, with some square mixed in. Only the two
    // comparisons above lead anywhere else.
    v.length = 0.07;
    v.freqFrom = 990;
    v.freqTo = 1480;
    v.volume = 0.4;
    v.square = 0.3;
    return SynthesizeWave({v}, 22050, 8, 3);
}

namespace {

// dynamic_cast yields null when the object does not implement T. Each flag passed to Place must
// therefore create a control of the requested class.
template <class T>
T *As(IOpenGLControlsBase *object)
{
    return dynamic_cast<T *>(object);
}

// Starts from the toolkit's default font and overrides only height, weight, pitch and family, face
// and colours. StringCopy bounds the face to LF_FACESIZE. The color and bottomcolor set here are
// the values KeepFontColours repeats in slots 6 and 8.
OPENGLFONT CaptionFont(const char *face)
{
    OPENGLFONT font;
    InitDefaultFont(&font);
    font.logfont.lfHeight = 96;
    font.logfont.lfWeight = 400;
    font.logfont.lfPitchAndFamily = 0;
    StringCopy(font.logfont.lfFaceName, LF_FACESIZE, face);
    font.color = 0xFF00FFFF;
    font.bottomcolor = 0xFF0000FF;
    font.shadedcolors = 1;
    return font;
}

// Writes the five colour slots after base: base+1 and base+2 get bottom, base+3 and base+4 get
// top, base+5 gets border. Base 0 is the normal look, and 0x10 and 0x20 are the mouse-enter and
// mouse-down sets. For example, SetCorners(button, 0x10, ...) fills 0x11 to 0x15.
void SetCorners(IOpenGLPanel *panel, uint32_t base, uint32_t bottom, uint32_t top, uint32_t border)
{
    panel->SetColor(base + 1, bottom);
    panel->SetColor(base + 2, bottom);
    panel->SetColor(base + 3, top);
    panel->SetColor(base + 4, top);
    panel->SetColor(base + 5, border);
}

// A control of the class, named and placed.
template <class T>
T *Place(IOpenGLControl *parent, uint32_t flag, const char *name, double left, double bottom, double width,
         double height)
{
    // The control is created as a child of parent, then named and placed, and only then cast, so
    // the name and geometry are set through the base interface.
    IOpenGLControl *control = parent->CreateControl(flag);
    control->SetName(name);
    control->SetLeft(left);
    control->SetBottom(bottom);
    control->SetWidth(width);
    control->SetHeight(height);
    return As<T>(control);
}

// All five base colours are zero; MenuScreen calls this the transparent panel. Unlike ShadowPanel,
// visibility is set here from the argument.
IOpenGLPanel *Panel(IOpenGLControl *parent, const char *name, double l, double b, double w, double h, bool visible)
{
    IOpenGLPanel *panel = Place<IOpenGLPanel>(parent, OGT_PANEL, name, l, b, w, h);
    SetCorners(panel, 0, 0, 0, 0);
    panel->SetVisible(visible);
    return panel;
}

// The translucent panel under the content of a menu.
IOpenGLPanel *ShadowPanel(IOpenGLControl *parent, const char *name, double l, double b, double w, double h)
{
    // Shadow panels keep the toolkit's default visibility. Popups that must start hidden (new
    // game, difficulty, the pause menu) call SetVisible(0) themselves.
    IOpenGLPanel *panel = Place<IOpenGLPanel>(parent, OGT_PANEL, name, l, b, w, h);
    SetCorners(panel, 0, 0x7F0000FF, 0x7F000000, 0xFF0000FF);
    return panel;
}

// Caption colours of the mouse-enter (0x10) or mouse-down (0x20) set equal to the normal font's,
// so the caption keeps its look.
void KeepFontColours(IOpenGLButton *control, uint32_t set)
{
    // Slots set+6 to set+9 hold caption colours. 6 and 8 copy CaptionFont's color and bottomcolor,
    // and 7 and 9 are zeroed, as the button's own 0x16 to 0x19 and 0x26 to 0x29 writes do.
    control->SetColor(set + 6, 0xFF00FFFF);
    control->SetColor(set + 7, 0);
    control->SetColor(set + 8, 0xFF0000FF);
    control->SetColor(set + 9, 0);
}

IOpenGLButton *Button(IOpenGLControl *parent, const char *name, const char *caption, double l, double b, double w,
                      double h, bool menuFont)
{
    // Sets the normal look, font, caption and centred text first. Then come the full mouse-enter
    // (0x1x) and mouse-down (0x2x) sets, each with its five corner colours and four caption
    // colours. Last come the hover and click sounds.
    IOpenGLButton *button = Place<IOpenGLButton>(parent, OGT_BUTTON, name, l, b, w, h);
    SetCorners(button, 0, 0x60000000, 0x600000FF, 0x600000FF);
    OPENGLFONT font = CaptionFont("Arial Black");
    button->SetFont(&font);
    // Only menu-font buttons name the layout's font resource. Row buttons get an empty resource
    // name and keep the logfont face.
    button->SetFontResource(menuFont ? kFontResource : "");
    button->SetCaption(caption);
    button->SetTextAlignment(0);
    SetCorners(button, 0x10, 0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F);
    button->SetColor(0x16, 0xFF000080);
    button->SetColor(0x17, 0);
    button->SetColor(0x18, 0xFF000000);
    button->SetColor(0x19, 0);
    SetCorners(button, 0x20, 0xFF000000, 0xFF0080FF, 0xFF0080FF);
    button->SetColor(0x26, 0xFFFFFFFF);
    button->SetColor(0x27, 0);
    button->SetColor(0x28, 0xFF0080FF);
    button->SetColor(0x29, 0);
    button->SetSoundResource(0x10, kHoverSound);
    button->SetSoundResource(0x20, kClickSound);
    return button;
}

// A menu button of the common size in a column at left -0.3.
IOpenGLButton *MenuButton(IOpenGLControl *parent, const char *name, const char *caption, double bottom)
{
    // The column spans x -0.3 to 0.3 and is 0.125 high. Callers step the bottoms by 0.15, leaving
    // a 0.025 gap between buttons.
    return Button(parent, name, caption, -0.3, bottom, 0.6, 0.125, true);
}

// A button of a menu's bottom row (slot 0 left, 1 middle, 2 right).
IOpenGLButton *RowButton(IOpenGLControl *parent, const char *name, const char *caption, int slot)
{
    // Slot 0 gives left -0.9, slot 1 gives -0.2 (so -0.2 to 0.2, centred) and slot 2 gives 0.5
    // (ending at 0.9, mirroring slot 0). All sit at -0.95 to -0.87, below a shadow panel's -0.8
    // edge.
    return Button(parent, name, caption, -0.9 + 0.7 * slot, -0.95, 0.4, 0.08, false);
}

// Alignment: 0 centred, 1 left, 2 right.
IOpenGLStatic *Static(IOpenGLControl *parent, const char *name, const char *caption, double l, double b, double w,
                      double h, int alignment, bool menuFont = false)
{
    // A plain label copies the button setup but cancels its feedback. Both state colour sets are
    // zeroed, the caption colours are kept and both sounds get empty names. SettingLine overrides
    // this again for its clickable line.
    IOpenGLStatic *label = Place<IOpenGLStatic>(parent, OGT_STATIC, name, l, b, w, h);
    SetCorners(label, 0, 0, 0, 0);
    OPENGLFONT font = CaptionFont("Arial Black");
    label->SetFont(&font);
    label->SetFontResource(menuFont ? kFontResource : "");
    label->SetCaption(caption);
    label->SetTextAlignment(alignment);
    SetCorners(label, 0x10, 0, 0, 0);
    SetCorners(label, 0x20, 0, 0, 0);
    KeepFontColours(label, 0x10);
    KeepFontColours(label, 0x20);
    label->SetSoundResource(0x10, "");
    label->SetSoundResource(0x20, "");
    return label;
}

// The title line of a full-screen menu.
IOpenGLStatic *Title(IOpenGLControl *parent, const char *name, const char *caption)
{
    // Full width, 0.82 to 0.96: above a MenuScreen shadow panel, which ends at 0.8.
    return Static(parent, name, caption, -1, 0.82, 2, 0.14, 0, true);
}

// A setting line: the clickable full-width static, then its label (right-aligned, left half)
// and its value (left-aligned, right half), meeting in the middle.
void SettingLine(IOpenGLControl *parent, const std::string &stem, const char *label, double left, double bottom,
                 double width, double h = 0.08)
{
    // Worked example with left -0.9 and width 1.8: half is 0.9. The label spans -0.9 to -0.02 and
    // the value spans 0.02 to 0.9, leaving a 0.04 gap centred on the line's middle. The three
    // controls are told apart only by the suffix on stem.
    const double gap = 0.02, half = width / 2;
    IOpenGLStatic *line = Static(parent, (stem + "Static").c_str(), "", left, bottom, width, h, 0);
    // Unlike a plain Static, the line gets a translucent fill for mouse-enter and mouse-down, plus
    // the hover and line-click sounds.
    SetCorners(line, 0x10, 0x3F0000FF, 0x3F0000FF, 0);
    SetCorners(line, 0x20, 0x3F0000FF, 0x3F0000FF, 0);
    line->SetSoundResource(0x10, kHoverSound);
    line->SetSoundResource(0x20, kLineClickSound);
    Static(parent, (stem + "LStatic").c_str(), label, left, bottom, half - gap, h, 2);
    Static(parent, (stem + "RStatic").c_str(), "", left + half + gap, bottom, half - gap, h, 1);
}

void SliderLook(IOpenGLSlider *slider, double arrows, double pointer, bool withBorder)
{
    // Horizontal. The colour in slot 5 is written only when withBorder is set; List's scroll
    // slider passes false, the free sliders true.
    slider->SetVertical(0);
    slider->SetArrowsSize(arrows);
    slider->SetTrackPointerSize(pointer);
    if (withBorder)
        slider->SetColor(5, 0x3F0000FF);
    slider->SetColor(10, 0xFF00001F);
    slider->SetColor(11, 0xFF000080);
    slider->SetColor(12, 0x7F0000FF);
}

IOpenGLSlider *Slider(IOpenGLControl *parent, const char *name, double l, double b, double w)
{
    // Fixed height 0.08, the same as a setting line, so a slider lines up with the label beside
    // it.
    IOpenGLSlider *slider = Place<IOpenGLSlider>(parent, OGT_SLIDER, name, l, b, w, 0.08);
    SliderLook(slider, 0.08, 0.15, true);
    return slider;
}

IOpenGLList *List(IOpenGLControl *parent, const char *name, double l, double b, double w, double h)
{
    // Lists use "Arial" with no font resource and 0.08-high items. The two loops fill five-slot
    // colour groups at 0x41 to 0x45 and 0x81 to 0x85, the same five-slot pattern SetCorners writes
    // at its bases.
    IOpenGLList *list = Place<IOpenGLList>(parent, OGT_LIST, name, l, b, w, h);
    SetCorners(list, 0, 0, 0, 0);
    OPENGLFONT font = CaptionFont("Arial");
    list->SetFont(&font);
    list->SetFontResource("");
    list->SetTextAlignment(0);
    list->SetItemHeight(0.08);
    list->SetScrollBarWidth(0.05);
    for (uint32_t n = 1; n <= 4; ++n) {
        list->SetColor(0x40 + n, 0);
        list->SetColor(0x80 + n, 0x7F0000FF);
    }
    list->SetColor(0x45, 0);
    list->SetColor(0x85, 0xFF0000FF);
    // The scroll slider is restyled only when the list exposes one; its arrows and pointer are
    // smaller than a free slider's.
    if (IOpenGLSlider *scroll = list->GetScrollSlider())
        SliderLook(scroll, 0.05, 0.1, false);
    return list;
}

IOpenGLProgress *Progress(IOpenGLControl *parent, const char *name, const char *caption, double l, double b, double w,
                          double h)
{
    // Bar colours live at 0x101 to 0x104, apart from the frame's five base slots. The value starts
    // at 0.
    IOpenGLProgress *bar = Place<IOpenGLProgress>(parent, OGT_PROGRESS, name, l, b, w, h);
    SetCorners(bar, 0, 0x7F000000, 0x7F000000, 0xFF0000FF);
    bar->SetColor(0x101, 0xFF0000C0);
    bar->SetColor(0x102, 0xFF0000C0);
    bar->SetColor(0x103, 0xFF00A0FF);
    bar->SetColor(0x104, 0xFF00A0FF);
    OPENGLFONT font = CaptionFont("Arial Black");
    bar->SetFont(&font);
    bar->SetFontResource("");
    bar->SetCaption(caption);
    bar->SetValue(0);
    return bar;
}

void Resource(IOpenGLControl *owner, uint32_t flag, const char *name, const Bytes &data)
{
    // The name is what controls refer to through SetImageResource and SetFontResource, and what
    // the sound constants name. The data is handed over with its byte count.
    IOpenGLBinaryResource *resource = As<IOpenGLBinaryResource>(owner->CreateResource(flag));
    resource->SetName(name);
    resource->SetData(data.data(), static_cast<uint32_t>(data.size()));
}

// A full-screen menu: the transparent panel, its title line and the shadow panel that holds its
// content.
IOpenGLPanel *MenuScreen(IOpenGLControl *root, const char *panelName, const char *titleName, const char *title,
                         const char *shadowName, bool visible, IOpenGLPanel **shadow)
{
    // The panel covers the whole screen, -1 to 1 on both axes. The shadow covers -0.8 to 0.8
    // vertically, leaving the title above it and the row buttons below it.
    IOpenGLPanel *panel = Panel(root, panelName, -1, -1, 2, 2, visible);
    Title(panel, titleName, title);
    *shadow = ShadowPanel(panel, shadowName, -1, -0.8, 2, 1.6);
    return panel;
}

// The back and apply buttons of a settings screen, at the ends of its bottom row.
void BackAndApply(IOpenGLControl *panel, const std::string &stem)
{
    // The middle slot stays empty; only the load game screen fills it, with DELETE.
    RowButton(panel, (stem + "BackButton").c_str(), "BACK", 0);
    RowButton(panel, (stem + "ApplyButton").c_str(), "APPLY", 2);
}

void MainMenu(IOpenGLControl *root)
{
    // Starts hidden. The multi-player button shares bottom 0.2 with VIDEO SETTINGS but is hidden,
    // so the visible column has no gap.
    IOpenGLPanel *panel = Panel(root, "MainMenuPanel", -1, -1, 2, 2, false);
    Static(panel, "GrimvaleStatic", "GRIMVALE", -0.8, 0.55, 1.6, 0.35, 0, true);
    MenuButton(panel, "SinglePlayerButton", "SINGLE PLAYER", 0.35);
    MenuButton(panel, "MultiPlayerButton", "MULTI PLAYER", 0.2)->SetVisible(0);
    MenuButton(panel, "VideoSettingsButton", "VIDEO SETTINGS", 0.2);
    MenuButton(panel, "SoundSettingsButton", "SOUND SETTINGS", 0.05);
    MenuButton(panel, "ControlsButton", "CONTROLS", -0.1);
    MenuButton(panel, "CreditsButton", "CREDITS", -0.25);
    MenuButton(panel, "ExitButton", "EXIT", -0.4);
    IOpenGLPanel *bottom = Panel(panel, "MainMenuBottomPanel", -1, -1, 2, 0.3, true);
    SetCorners(bottom, 0, 0xBF000000, 0x3F000000, 0);
    Static(panel, "CopyrightStatic", "Made by the Grimvale team. Everything in it was made by code.", -0.98, -0.96, 1.5,
           0.06, 1);
    Static(panel, "VersionStatic", "Version 1.00", 0.6, -0.96, 0.38, 0.06, 2);
}

void NewGameAndDifficulty(IOpenGLControl *root)
{
    // The popup spans x -0.2 to 0.2. Its three 0.36-wide buttons leave 0.02 on each side, with
    // bottoms 0.13, -0.005 and -0.14, about 0.135 apart.
    IOpenGLPanel *newGame = ShadowPanel(root, "NewGamePanel", -0.2, -0.15, 0.4, 0.425);
    newGame->SetVisible(0);
    Button(newGame, "NewGameButton", "NEW GAME", -0.18, 0.13, 0.36, 0.12, true);
    Button(newGame, "LoadGameButton", "LOAD GAME", -0.18, -0.005, 0.36, 0.12, true);
    Button(newGame, "NewGameBackButton", "BACK", -0.18, -0.14, 0.36, 0.12, true);

    // BACK sits at -0.42, lower than the 0.15 step from -0.13 would put it (-0.28), which sets it
    // apart from the three choices.
    IOpenGLPanel *difficulty = ShadowPanel(root, "DifficultyMenuPanel", -0.35, -0.45, 0.7, 0.925);
    difficulty->SetVisible(0);
    Static(difficulty, "SinglePlayerInfoStatic", "SELECT DIFFICULTY", -0.33, 0.33, 0.66, 0.12, 0, true);
    MenuButton(difficulty, "EasyButton", "EASY", 0.17);
    MenuButton(difficulty, "MediumButton", "MEDIUM", 0.02);
    MenuButton(difficulty, "HardButton", "HARD", -0.13);
    MenuButton(difficulty, "DifficultyBackButton", "BACK", -0.42);
}

void LoadGameMenu(IOpenGLControl *root, const Bytes &thumbnail)
{
    IOpenGLPanel *shadow = nullptr;
    IOpenGLPanel *panel = MenuScreen(root, "LoadGameMenuPanel", "LoadGameMenuStatic", "LOAD GAME",
                                     "LoadGameMenuShadowPanel", false, &shadow);
    RowButton(panel, "LoadGameMenuBackButton", "BACK", 0);
    RowButton(panel, "LoadGameMenuDeleteButton", "DELETE", 1);
    RowButton(panel, "LoadGameMenuLoadButton", "LOAD", 2);
    // The buttons come before the shadow panel in the layout.
    panel->MoveTo(shadow, panel->GetControlCount() - 1);
    // Nine whole rows above the preview frame.
    List(shadow, "LoadGameMenuList", -1, 0.08, 2, 0.72);
    // The preview frame spans -0.75 to 0.05, just below the list's bottom at 0.08. Its image
    // resource name is the one the Resource call below attaches to the frame itself.
    IOpenGLPanel *thumb = Panel(shadow, "LoadGameMenuThumbnailPanel", -0.4, -0.75, 0.8, 0.8, true);
    SetCorners(thumb, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF);
    thumb->SetImageResource("LoadGameMenuThumbnailResource");
    // Pictures and the font are stored as compressed resources; the three sounds use the plain
    // binary type.
    Resource(thumb, OGT_COMPRESSEDBINARYRESOURCE, "LoadGameMenuThumbnailResource", thumbnail);
}

void LoadingScreen(IOpenGLControl *root)
{
    // A 0.2-high strip at the bottom, hidden until loading. The status text sits above the
    // progress bar.
    IOpenGLPanel *panel = Panel(root, "LoadingPanel", -1, -1, 2, 0.2, false);
    SetCorners(panel, 0, 0xBF000000, 0x7F000000, 0);
    Static(panel, "LoadingStatic", "Loading Scene...", -1, -0.89, 2, 0.08, 0);
    Progress(panel, "LoadingProgress", "LOADING", -0.9, -0.98, 1.8, 0.07);
}

void GameScreen(IOpenGLControl *root, const Bytes &health, const Bytes &armor)
{
    IOpenGLPanel *panel = Panel(root, "GamePanel", -1, -1, 2, 2, false);
    // Both info lines start empty and get their captions at run time.
    Static(panel, "TopInfo1stLineStatic", "", -1, 0.9, 2, 0.08, 0);
    Static(panel, "TopInfo2ndLineStatic", "", -1, 0.82, 2, 0.08, 0);
    // Each icon is a white-cornered panel showing a picture resource. Those resources are attached
    // to GamePanel at the end of this function under the same names. The numbers start at 100
    // health and 0 armour.
    IOpenGLPanel *healthIcon = Panel(panel, "HealthIconPanel", -0.98, -0.97, 0.08, 0.12, true);
    SetCorners(healthIcon, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    healthIcon->SetImageResource("Health Icon.bmp");
    Static(panel, "HealthStatic", "100", -0.89, -0.97, 0.24, 0.12, 1);
    IOpenGLPanel *armorIcon = Panel(panel, "ArmorIconPanel", -0.6, -0.97, 0.08, 0.12, true);
    SetCorners(armorIcon, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    armorIcon->SetImageResource("Armor Icon.bmp");
    Static(panel, "ArmorStatic", "0", -0.51, -0.97, 0.24, 0.12, 1);
    const char *bars[7] = {"PistolAmmoProgress", "ShotgunAmmoProgress", "SniperAmmoProgress", "MinigunAmmoProgress",
                           "RocketLauncherAmmoProgress", "PlasmaGunAmmoProgress", "AnnihilatorAmmoProgress"};
    // A column of bars within the row of the numbers, clear of the screen's bottom edge.
    for (int i = 0; i < 7; ++i)
        Progress(panel, bars[i], "", 0.45, -0.858 - 0.016 * i, 0.1, 0.012);
    Static(panel, "AmmoStatic", "", 0.57, -0.97, 0.41, 0.12, 1);

    // The map end panel is disabled instead of hidden. The progress bar sits at its top, with the
    // five result rows below it.
    IOpenGLPanel *mapEnd = ShadowPanel(panel, "MapEndPanel", -0.8, -0.45, 1.6, 0.95);
    mapEnd->SetEnabled(0);
    Progress(mapEnd, "MapEndProgress", "MAP  END", -0.6, 0.33, 1.2, 0.12);
    const char *rows[5][2] = {{"MonstersKilled", "MONSTERS KILLED:"}, {"WeaponsCollected", "WEAPONS:"},
                              {"SecretItemsFound", "SECRETS FOUND:"}, {"ShootingAccuracy", "ACCURACY:"},
                              {"PlayTime", "PLAY TIME:"}};
    for (int i = 0; i < 5; ++i) {
        std::string stem = std::string("MapEnd") + rows[i][0];
        // The rows' bottoms run 0.18, 0.06, -0.06, -0.18, -0.30. The labels are right-aligned and
        // end at -0.02; the values are left-aligned and start at 0.02.
        double bottom = 0.18 - 0.12 * i;
        Static(mapEnd, (stem + "LStatic").c_str(), rows[i][1], -0.78, bottom, 0.76, 0.08, 2);
        Static(mapEnd, (stem + "RStatic").c_str(), "", 0.02, bottom, 0.76, 0.08, 1);
    }

    // The pause menu spans -0.6 to 0.65. Its title is at 0.5 and its seven buttons at 0.35 down to
    // -0.55, so the last ends at -0.425, inside the panel.
    IOpenGLPanel *esc = ShadowPanel(panel, "EscMenuPanel", -0.35, -0.6, 0.7, 1.25);
    esc->SetVisible(0);
    Static(esc, "EscMenuStatic", "PAUSED", -0.33, 0.5, 0.66, 0.12, 0, true);
    const char *buttons[7][2] = {{"EscResumeButton", "RESUME"}, {"EscRestartButton", "RESTART"},
                                 {"EscLoadButton", "LOAD GAME"}, {"EscSaveButton", "SAVE GAME"},
                                 {"EscSoundSettingsButton", "SOUND SETTINGS"}, {"EscControlsButton", "CONTROLS"},
                                 {"EscQuitToMainMenuButton", "QUIT TO MENU"}};
    for (int i = 0; i < 7; ++i)
        MenuButton(esc, buttons[i][0], buttons[i][1], 0.35 - 0.15 * i);

    // The names must match the SetImageResource names of the two icon panels above.
    Resource(panel, OGT_COMPRESSEDBINARYRESOURCE, "Health Icon.bmp", health);
    Resource(panel, OGT_COMPRESSEDBINARYRESOURCE, "Armor Icon.bmp", armor);
}

void VideoSettings(IOpenGLControl *root)
{
    IOpenGLPanel *shadow = nullptr;
    IOpenGLPanel *panel = MenuScreen(root, "VideoSettingsMenuPanel", "VideoSettingsMenuStatic", "VIDEO SETTINGS",
                                     "VideoSettingsShadowPanel", false, &shadow);
    const char *lines[9][2] = {{"RenderDevice", "RENDER DEVICE:"}, {"Mode", "MODE:"}, {"Frequency", "FREQUENCY:"},
                               {"Fullscreen", "FULLSCREEN:"}, {"TextureQuality", "TEXTURE QUALITY:"},
                               {"PolygonCount", "POLYGON COUNT:"}, {"DistanceRenderModel", "DISTANCE RENDER MODEL:"},
                               {"DynamicShadows", "DYNAMIC SHADOWS:"}, {"Antialiasing", "ANTIALIASING:"}};
    // Nine lines with bottoms 0.62 down to -0.58 (0.62 - 0.15 * 8), all within the shadow panel's
    // -0.8 to 0.8.
    for (int i = 0; i < 9; ++i)
        SettingLine(shadow, std::string("VideoSettings") + lines[i][0], lines[i][1], -0.9, 0.62 - 0.15 * i, 1.8);
    BackAndApply(panel, "VideoSettings");
}

void SoundSettings(IOpenGLControl *root)
{
    IOpenGLPanel *shadow = nullptr;
    IOpenGLPanel *panel = MenuScreen(root, "SoundSettingsMenuPanel", "SoundSettingsMenuStatic", "SOUND SETTINGS",
                                     "SoundSettingsShadowPanel", false, &shadow);
    // Only the driver is a clickable setting line. Each volume is a right-aligned label and a
    // slider on the same halves a 1.8-wide setting line uses (-0.9 to -0.02 and 0.02 to 0.9).
    SettingLine(shadow, "SoundSettingsDriver", "SOUND DRIVER:", -0.9, 0.45, 1.8);
    Static(shadow, "SoundSettingsMasterVolumeLStatic", "MASTER VOLUME:", -0.9, 0.15, 0.88, 0.08, 2);
    Slider(shadow, "SoundSettingsMasterVolumeSlider", 0.02, 0.15, 0.88);
    Static(shadow, "SoundSettingsMusicVolumeLStatic", "MUSIC VOLUME:", -0.9, -0.15, 0.88, 0.08, 2);
    Slider(shadow, "SoundSettingsMusicVolumeSlider", 0.02, -0.15, 0.88);
    BackAndApply(panel, "SoundSettings");
}

void ControlsSettings(IOpenGLControl *root)
{
    IOpenGLPanel *shadow = nullptr;
    IOpenGLPanel *panel = MenuScreen(root, "ControlsMenuPanel", "ControlsMenuStatic", "CONTROLS",
                                     "ControlsShadowPanel", false, &shadow);
    // Sensitivity takes the top row at 0.68, above the 0.55 where the two columns of key lines
    // start.
    Static(shadow, "ControlsMouseSensitivityStatic", "MOUSE SENSITIVITY:", -0.9, 0.68, 0.88, 0.08, 2);
    Slider(shadow, "ControlsMouseSensitivitySlider", 0.02, 0.68, 0.88);
    const char *lines[26][2] = {
        {"InvertMouse", "INVERT MOUSE:"}, {"Crosshair", "CROSSHAIR:"}, {"Forward", "FORWARD:"},
        {"Backward", "BACKWARD:"}, {"StrafeLeft", "STRAFE LEFT:"}, {"StrafeRight", "STRAFE RIGHT:"},
        {"Jump", "JUMP:"}, {"Crouch", "CROUCH:"}, {"TurnLeft", "TURN LEFT:"}, {"TurnRight", "TURN RIGHT:"},
        {"LookUp", "LOOK UP:"}, {"LookDown", "LOOK DOWN:"}, {"Attack", "ATTACK:"}, {"Aiming", "AIMING:"},
        {"PrevWeapon", "PREV WEAPON:"}, {"NextWeapon", "NEXT WEAPON:"}, {"ReloadWeapon", "RELOAD WEAPON:"},
        {"Knife", "KNIFE:"}, {"Pistol", "PISTOL:"}, {"Shotgun", "SHOTGUN:"}, {"Sniper", "SNIPER:"},
        {"Minigun", "MINIGUN:"}, {"RocketLauncher", "ROCKET LAUNCHER:"}, {"PlasmaGun", "PLASMA GUN:"},
        {"Annihilator", "ANNIHILATOR:"}, {"QuickSave", "QUICK SAVE:"}};
    for (int i = 0; i < 26; ++i) {
        // Two columns of 13. Entries 0 to 12 go left at -0.98 and 13 to 25 go right at 0.02, each
        // 0.96 wide and 0.07 high, with bottoms 0.55 down to -0.65. For example, i = 14 gives
        // column 1, row 1: left 0.02, bottom 0.45.
        int column = i / 13, row = i % 13;
        SettingLine(shadow, std::string("Controls") + lines[i][0], lines[i][1], column ? 0.02 : -0.98,
                    0.55 - 0.1 * row, 0.96, 0.07);
    }
    BackAndApply(panel, "Controls");
}

void Credits(IOpenGLControl *root)
{
    IOpenGLPanel *shadow = nullptr;
    // Unlike every other menu screen, the credits panel is created visible.
    IOpenGLPanel *panel =
        MenuScreen(root, "CreditsPanel", "CreditsMenuStatic", "CREDITS", "CreditsShadowPanel", true, &shadow);
    Static(shadow, "CreditsAuthorLStatic", "THE GRIMVALE TEAM", -0.98, 0.7, 0.94, 0.07, 2, true);
    const char *roles[9][2] = {{"CreditsAuthorRStatic", "Design and direction"},
                               {"CreditsProgrammingRStatic", "Programming"},
                               {"CreditsArtRStatic", "Art, drawn by code"},
                               {"CreditsSoundRStatic", "Sound effects, synthesised"},
                               {"CreditsMusicRStatic", "Music, synthesised"},
                               {"CreditsMenuRStatic", "Menus and screens"},
                               {"CreditsMarveno3DRStatic", "3D engine: KavroEngine"},
                               {"CreditsWWWRStatic", "www.grimvale.example"},
                               {"CreditsEmailRStatic", "team@grimvale.example"}};
    // The nine role lines are left-aligned from 0.04, 0.05 high and 0.055 apart, with bottoms 0.7
    // down to 0.26. That leaves room for the testers caption at 0.21 and the list from -0.8 to
    // 0.2.
    for (int i = 0; i < 9; ++i)
        Static(shadow, roles[i][0], roles[i][1], 0.04, 0.7 - 0.055 * i, 0.94, 0.05, 1);
    Static(shadow, "CreditsTestersStatic", "Testers:", -1, 0.21, 2, 0.07, 0);
    List(shadow, "CreditsTestersList", -1, -0.8, 2, 1);
    RowButton(panel, "CreditsBackButton", "BACK", 0);
}

void Diagnostics(IOpenGLControl *root)
{
    // The program writes four lines (memory, free memory, the process's address space, frames a
    // second) once a second; the panel is wide enough for their longest values, and the lines
    // the program does not write stay empty.
    IOpenGLPanel *panel = Panel(root, "DiagnosticsPanel", 0.2, 0.6, 0.8, 0.4, true);
    SetCorners(panel, 0, 0x7F000000, 0x7F000000, 0);
    // Eight lines named DiagnosticsLine1Static to DiagnosticsLine8Static, 0.045 high and 0.049
    // apart. The last bottom is 0.952 - 0.343 = 0.609, inside the panel's 0.6 to 1.0.
    for (int i = 0; i < 8; ++i) {
        char name[32];
        FormatString(name, sizeof(name), "DiagnosticsLine%dStatic", i + 1);
        Static(panel, name, "", 0.21, 0.952 - 0.049 * i, 0.78, 0.045, 1);
    }
}

} // namespace

std::string BuildGuiLayout(const Bytes &font, const std::string &work)
{
    // Returns an empty string when the frame cannot be created or is not an IOpenGLFrame; nothing
    // is written in that case.
    IOpenGLControlsBase *object = nullptr;
    CreateOpenGLControl(OGT_FRAME, &object);
    IOpenGLFrame *root = As<IOpenGLFrame>(object);
    if (!root)
        return {};
    root->SetName("Frame");
    root->SetLeft(-1);
    root->SetBottom(-1);
    root->SetWidth(2);
    root->SetHeight(2);
    root->SetVisible(1);
    root->SetImageResource("");

    // The screens are added in this order, which is the order of the root's children in the saved
    // layout. The root's own resources come after them.
    MainMenu(root);
    NewGameAndDifficulty(root);
    LoadGameMenu(root, BitmapFile(PreviewPlaceholder(), 24));
    LoadingScreen(root);
    GameScreen(root, BitmapFile(HealthIcon(), 32), BitmapFile(ArmorIcon(), 32));
    VideoSettings(root);
    SoundSettings(root);
    ControlsSettings(root);
    Credits(root);
    Diagnostics(root);

    Resource(root, OGT_COMPRESSEDBINARYRESOURCE, kFontResource, font);
    for (const char *sound : {kHoverSound, kClickSound, kLineClickSound})
        Resource(root, OGT_BINARYRESOURCE, sound, MakeGuiSound(sound));

    // The scratch file is written beside work and read back, because the toolkit's writer produces
    // the layout text.
    std::string path = work + "\\layout.xml";
    MakeFoldersFor(path);
    HRESULT hr = SaveControlsToFile(root, path.c_str());
    // The root is released once saved, whether the save succeeded or not.
    root->Release();
    Bytes text;
    bool read = SUCCEEDED(hr) && ReadFileBytes(path, text);
    // The scratch file is deleted before the result is checked, so a failed read leaves no file
    // behind. The caller gets an empty string.
    DeleteFileA(path.c_str());
    if (!read)
        return {};
    return std::string(text.begin(), text.end());
}

} // namespace content
