// The video, sound and controls panels: they edit the working settings records and copy them
// into the applied ones when their apply button is pressed.
#include "App.h"
#include "Callbacks.h"

#include <Common.h>
#include <Tabulon32.h>

#include <cstdio>
#include <cstring>

namespace {

const char *YesNo(int value) { return value ? "Yes" : "No"; }

void SetSlider(const char *name, double position)
{
    IOpenGLControl *c = FindGUIControl(name);
    if (c && (c->GetFlags() & OGT_SLIDER))
        static_cast<IOpenGLSlider *>(c)->SetPosition(position);
}

double SliderPosition(IOpenGLControl *control)
{
    return control && (control->GetFlags() & OGT_SLIDER) ? static_cast<IOpenGLSlider *>(control)->GetPosition() : 0.0;
}

void SetStaticHighlight(const char *name, uint32_t colour)
{
    IOpenGLControl *c = FindGUIControl(name);
    if (!c || !(c->GetFlags() & OGT_PANEL))
        return;
    auto *panel = static_cast<IOpenGLPanel *>(c);
    for (uint32_t set : {0x00u, 0x10u, 0x20u})
        for (uint32_t id = 1; id <= 4; ++id)
            panel->SetColor(set + id, colour);
}

void SetListenerGain(float gain)
{
    if (IKavroEngineSoundServer *server = SoundServer())
        server->SetParameter(SOUNDSERVER_PARAM_LISTENER_GAIN, &gain);
}

void SetMusicGain(double gain)
{
    if (IDOUBLEProperty *music = FindMusicBuffer())
        music->SetValue(gain);
}

// The panel to return to from a settings panel: the Esc menu during a level, else the main menu.
void BackToMenu()
{
    if (g_nFlowState == FLOW_PLAYING)
        ShowEscMenu(1);
    else
        ShowMainMenu(1);
}

} // namespace

const char *QualityText(int value)
{
    switch (value) {
    case 0: return "High";
    case 1: return "Medium";
    case 2: return "Low";
    default: return "Default";
    }
}

const char *AntialiasingText(int value)
{
    switch (value) {
    case 0: return "Disabled";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "Default";
    }
}

int NextTextureQuality(int value) { return value == 2 ? 1 : (value == 1 ? 0 : 2); }
int NextDetailLevel(int value) { return value == 0 ? 2 : (value == 2 ? 1 : 0); }
int NextAntialiasing(int value)
{
    switch (value) {
    case 0: return 2;
    case 2: return 4;
    case 4: return 8;
    default: return 0;
    }
}

int NextModeIndex(const std_vector<DEVMODEA> &modes, int width, int height)
{
    const uint32_t n = modes.GetCount();
    bool inRun = false;
    for (uint32_t i = 0; i < n; ++i) {
        const bool same = static_cast<int>(modes[i].dmPelsWidth) == width && static_cast<int>(modes[i].dmPelsHeight) == height;
        if (same)
            inRun = true;
        else if (inRun)
            return static_cast<int>(i);
    }
    return n ? 0 : -1;
}

int NextFrequency(const std_vector<DEVMODEA> &modes, int width, int height, int frequency)
{
    std_vector<int> rates;
    for (const DEVMODEA &mode : modes)
        if (static_cast<int>(mode.dmPelsWidth) == width && static_cast<int>(mode.dmPelsHeight) == height)
            rates.Append(static_cast<int>(mode.dmDisplayFrequency));
    if (rates.GetCount() == 0)
        return 0;
    if (frequency == 0 || rates.GetCount() == 1)
        return rates[0];
    for (uint32_t i = 0; i < rates.GetCount(); ++i)
        if (rates[i] == frequency)
            return i + 1 < rates.GetCount() ? rates[i + 1] : 0;
    return 0;
}

// ---- Video ---------------------------------------------------------------------------------------

// The device name as the panel shows it: a long adapter description (a software renderer's
// version and details) is cut at a word with "..." so that the line stays inside the panel.
void ShownDeviceName(const char *name, char *out, size_t size)
{
    constexpr size_t kMost = 36;
    StringCopy(out, size, name);
    if (strlen(out) <= kMost || size <= kMost)
        return;
    size_t cut = kMost - 3;
    while (cut > kMost / 2 && out[cut - 1] != ' ')
        --cut;
    if (cut == kMost / 2)   // no blank in the second half: cut the word
        cut = kMost - 3;
    while (cut > 0 && out[cut - 1] == ' ')
        --cut;
    StringCopy(out + cut, size - cut, "...");
}

void FillVideoSettingsPanel()
{
    const VIDEO_SETTINGS &w = g_WorkVideoSettings;
    char text[64], device[sizeof(w.DeviceName)];
    ShownDeviceName(w.DeviceName, device, sizeof(device));
    SetCaption("VideoSettingsRenderDeviceRStatic", device);
    SetCaption("VideoSettingsModeRStatic", FormatString(text, sizeof(text), "%i x %i", w.DeviceWidth, w.DeviceHeight));
    if (w.DisplayFrequency)
        FormatString(text, sizeof(text), "%i Hz", w.DisplayFrequency);
    else
        StringCopy(text, sizeof(text), "Default");
    SetCaption("VideoSettingsFrequencyRStatic", text);
    SetCaption("VideoSettingsFullscreenRStatic", YesNo(w.Fullscreen));
    SetCaption("VideoSettingsTextureQualityRStatic", QualityText(w.TextureQuality));
    SetCaption("VideoSettingsPolygonCountRStatic", QualityText(w.PolygonCount));
    SetCaption("VideoSettingsDistanceRenderModelRStatic", QualityText(w.DistanceRenderModel));
    SetCaption("VideoSettingsDynamicShadowsRStatic", YesNo(w.DynamicShadows));
    SetCaption("VideoSettingsAntialiasingRStatic", AntialiasingText(w.Antialiasing));
    SetEnabled("VideoSettingsApplyButton", w != g_VideoSettings ? 1 : 0);
}

void OnVideoSettingsRenderDeviceStaticClick(IOpenGLControl *, double, double)
{
    VIDEO_SETTINGS &w = g_WorkVideoSettings;
    if (strcmp(w.DeviceName, g_VideoSettings.DeviceName) != 0) {
        StringCopy(w.DeviceName, sizeof(w.DeviceName), g_VideoSettings.DeviceName);
    } else {
        StringCopy(w.DeviceName, sizeof(w.DeviceName), strstr(w.DeviceName, "OpenGL") ? "Direct3D" : "OpenGL");
        DISPLAY_DEVICEA adapter = {};
        adapter.cb = sizeof(adapter);
        if (EnumDisplayDevicesA(nullptr, 0, &adapter, 0)) {
            StringAppend(w.DeviceName, sizeof(w.DeviceName), " (");
            StringAppend(w.DeviceName, sizeof(w.DeviceName), adapter.DeviceString);
            StringAppend(w.DeviceName, sizeof(w.DeviceName), ")");
        }
    }
    FillVideoSettingsPanel();
}

void OnVideoSettingsModeStaticClick(IOpenGLControl *, double, double)
{
    if (g_DisplayModes.GetCount() == 0)
        EnumerateDisplayModes();
    VIDEO_SETTINGS &w = g_WorkVideoSettings;
    int i = NextModeIndex(g_DisplayModes, w.DeviceWidth, w.DeviceHeight);
    if (i >= 0) {
        w.DeviceWidth = static_cast<int32_t>(g_DisplayModes[i].dmPelsWidth);
        w.DeviceHeight = static_cast<int32_t>(g_DisplayModes[i].dmPelsHeight);
        w.DisplayFrequency = 0;
    }
    FillVideoSettingsPanel();
}

void OnVideoSettingsFrequencyStaticClick(IOpenGLControl *, double, double)
{
    if (g_DisplayModes.GetCount() == 0)
        EnumerateDisplayModes();
    VIDEO_SETTINGS &w = g_WorkVideoSettings;
    w.DisplayFrequency = NextFrequency(g_DisplayModes, w.DeviceWidth, w.DeviceHeight, w.DisplayFrequency);
    FillVideoSettingsPanel();
}

void OnVideoSettingsFullscreenStaticClick(IOpenGLControl *, double, double)
{
    VIDEO_SETTINGS &w = g_WorkVideoSettings;
    w.Fullscreen = w.Fullscreen ? 0 : 1;
    if (!w.Fullscreen)
        w.DisplayFrequency = 0;
    FillVideoSettingsPanel();
}

void OnVideoSettingsTextureQualityStaticClick(IOpenGLControl *, double, double)
{
    g_WorkVideoSettings.TextureQuality = NextTextureQuality(g_WorkVideoSettings.TextureQuality);
    FillVideoSettingsPanel();
}

void OnVideoSettingsPolygonCountStaticClick(IOpenGLControl *, double, double)
{
    g_WorkVideoSettings.PolygonCount = NextDetailLevel(g_WorkVideoSettings.PolygonCount);
    FillVideoSettingsPanel();
}

void OnVideoSettingsDistanceRenderModelStaticClick(IOpenGLControl *, double, double)
{
    g_WorkVideoSettings.DistanceRenderModel = NextDetailLevel(g_WorkVideoSettings.DistanceRenderModel);
    FillVideoSettingsPanel();
}

void OnVideoSettingsDynamicShadowsStaticClick(IOpenGLControl *, double, double)
{
    g_WorkVideoSettings.DynamicShadows = g_WorkVideoSettings.DynamicShadows == 0 ? 1 : 0;
    FillVideoSettingsPanel();
}

void OnVideoSettingsAntialiasingStaticClick(IOpenGLControl *, double, double)
{
    g_WorkVideoSettings.Antialiasing = NextAntialiasing(g_WorkVideoSettings.Antialiasing);
    FillVideoSettingsPanel();
}

void OnVideoSettingsBackButtonClick(IOpenGLControl *, double, double) { ShowMainMenu(1); }

namespace {

// Applies the working settings that need no restart: the display mode through a new window, the
// detail levels and shadows at once.
void ApplyVideoSettingsInPlace()
{
    VIDEO_SETTINGS &w = g_WorkVideoSettings, &a = g_VideoSettings;
    const bool texture = w.TextureQuality != a.TextureQuality;
    const bool polygons = w.PolygonCount != a.PolygonCount;
    const bool distance = w.DistanceRenderModel != a.DistanceRenderModel;
    if (w.DeviceWidth == a.DeviceWidth && w.DeviceHeight == a.DeviceHeight &&
        w.DisplayFrequency == a.DisplayFrequency && w.Fullscreen == a.Fullscreen) {
        a = w;
        FillVideoSettingsPanel();
    } else {
        PostMessageA(g_hWnd, WM_APP + 1, 0, 0);
    }
    if (g_pFactory) {
        if (texture)
            g_pFactory->SetSetting(3, w.TextureQuality);
        if (polygons)
            g_pFactory->SetSetting(1, w.PolygonCount);
        if (distance)
            g_pFactory->SetSetting(4, w.DistanceRenderModel);
    }
    if (texture) {
        AdjustGUIFonts(g_pGUIRoot);
        g_bAfterRendererReset = 1;
        g_nFlowState = FLOW_LOGO;
    }
}

} // namespace

void OnVideoSettingsApplyButtonClick(IOpenGLControl *, double, double)
{
    VIDEO_SETTINGS &w = g_WorkVideoSettings, &a = g_VideoSettings;
    const bool workGL = strstr(w.DeviceName, "OpenGL") != nullptr;
    const bool appliedGL = strstr(a.DeviceName, "OpenGL") != nullptr;
    const bool rendererChanges = workGL != appliedGL;
    if (!rendererChanges && w.Antialiasing == a.Antialiasing) {
        ApplyVideoSettingsInPlace();
        return;
    }
    // A new renderer or antialiasing takes a restart through the launcher, which starts the game
    // again; the settings it starts with are written as the game ends.
    const VIDEO_SETTINGS running = a;
    a = w;
    if (SwitchRenderer((rendererChanges ? workGL : appliedGL) ? RENDERER_OPENGL : RENDERER_DIRECT3D,
                       "/AFTER_RENDERER_RESET")) {
        PostMessageA(g_hWnd, WM_QUIT, 0, 0);
        return;
    }
    // The launcher did not start (and said why): the game goes on with the renderer it runs on,
    // which only the launcher changes, so the panel names that one again. The antialiasing is kept
    // and written as the game ends: the next start draws with it. The rest applies as without a
    // restart.
    a = running;
    a.Antialiasing = w.Antialiasing;
    StringCopy(w.DeviceName, sizeof(w.DeviceName), running.DeviceName);
    ApplyVideoSettingsInPlace();
}

// ---- Sound ---------------------------------------------------------------------------------------

void FillSoundSettingsPanel()
{
    // Without a device open the game is silent: the panel says so until another device is chosen.
    const bool silent = !SoundDeviceOpen() && strcmp(g_WorkSoundSettings.DeviceName, g_SoundSettings.DeviceName) == 0;
    SetCaption("SoundSettingsDriverRStatic", silent ? "No sound device" : g_WorkSoundSettings.DeviceName);
    SetSlider("SoundSettingsMasterVolumeSlider", g_WorkSoundSettings.MasterVolume);
    SetSlider("SoundSettingsMusicVolumeSlider", g_WorkSoundSettings.MusicVolume);
    SetEnabled("SoundSettingsApplyButton", g_WorkSoundSettings != g_SoundSettings ? 1 : 0);
}

void OnSoundSettingsDriverStaticClick(IOpenGLControl *, double, double)
{
    // The devices as the sound start listed them: the driver, which may not answer, is not asked.
    const std_string_list &devices = SoundDeviceNames();
    const uint32_t count = devices.GetCount();
    if (count > 0) {
        uint32_t next = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (strcmp(devices[i]->c_str(), g_WorkSoundSettings.DeviceName) == 0)
                next = i + 1 < count ? i + 1 : 0;
        StringCopy(g_WorkSoundSettings.DeviceName, sizeof(g_WorkSoundSettings.DeviceName), devices[next]->c_str());
    }
    FillSoundSettingsPanel();
}

void OnSoundSettingsMasterVolumeSliderChange(IOpenGLControl *control, double, double)
{
    g_WorkSoundSettings.MasterVolume = static_cast<float>(SliderPosition(control));
    SetListenerGain(g_WorkSoundSettings.MasterVolume);
    FillSoundSettingsPanel();
}

void OnSoundSettingsMusicVolumeSliderChange(IOpenGLControl *control, double, double)
{
    g_WorkSoundSettings.MusicVolume = static_cast<float>(SliderPosition(control));
    SetMusicGain(g_WorkSoundSettings.MusicVolume);
    FillSoundSettingsPanel();
}

void OnSoundSettingsBackButtonClick(IOpenGLControl *, double, double)
{
    SetListenerGain(g_SoundSettings.MasterVolume);
    g_WorkSoundSettings = g_SoundSettings;
    SetMusicGain(g_SoundSettings.MusicVolume);
    BackToMenu();
}

void OnSoundSettingsApplyButtonClick(IOpenGLControl *, double, double)
{
    // The old server is released on the new start's thread: closing it and opening the new one
    // share the start's one bound, so a driver that stops answering holds the game no longer.
    InitializeSoundServer(g_WorkSoundSettings);
    // During a level the new server gets the level's sounds as the level's load gave them to the
    // old one (the player's and the items' sounds load when they first play).
    if (g_nFlowState == FLOW_PLAYING && g_pRootModel) {
        LoadSoundBuffers(g_pRootModel, 0);
        LoadSoundBuffers(g_pRootModel, 1);
    }
    g_SoundSettings = g_WorkSoundSettings;
    FillSoundSettingsPanel();
}

// ---- Controls ------------------------------------------------------------------------------------

void FillControlsPanel()
{
    const CONTROLS_SETTINGS &w = g_WorkControlsSettings;
    char name[64], text[64];
    for (int i = 0; i < GAME_ACTION_COUNT; ++i) {
        FormatString(name, sizeof(name), "Controls%sRStatic", g_ActionNames[i]);
        SetStaticHighlight(name, g_pCaptureTarget == &g_WorkControlsSettings.Keys[i] ? 0xFF007FFF : 0);
        SetCaption(name, GetInputName(w.Keys[i]));
    }
    SetCaption("ControlsMouseSensitivityStatic",
               FormatString(text, sizeof(text), "Mouse Sensitivity: %5.1f", w.MouseSensitivity));
    SetSlider("ControlsMouseSensitivitySlider", w.MouseSensitivity / 20);
    SetCaption("ControlsInvertMouseRStatic", YesNo(w.InvertMouse));
    SetCaption("ControlsCrosshairRStatic", YesNo(w.Crosshair));
    SetEnabled("ControlsApplyButton", w != g_ControlsSettings ? 1 : 0);
}

void OnControlsMouseSensitivitySliderChange(IOpenGLControl *control, double, double)
{
    g_WorkControlsSettings.MouseSensitivity = static_cast<int>(SliderPosition(control) * 200) * 0.1;
    FillControlsPanel();
}

void OnControlsInvertMouseStaticClick(IOpenGLControl *, double, double)
{
    g_WorkControlsSettings.InvertMouse = g_WorkControlsSettings.InvertMouse == 0 ? 1 : 0;
    FillControlsPanel();
}

void OnControlsCrosshairStaticClick(IOpenGLControl *, double, double)
{
    g_WorkControlsSettings.Crosshair = g_WorkControlsSettings.Crosshair == 0 ? 1 : 0;
    FillControlsPanel();
}

void OnControlsActionStaticClick(IOpenGLControl *control, double, double)
{
    char name[64] = "", expected[64];
    if (control)
        control->GetName(name, sizeof(name));
    for (int i = 0; i < GAME_ACTION_COUNT; ++i)
        if (strcmp(name, FormatString(expected, sizeof(expected), "Controls%sStatic", g_ActionNames[i])) == 0) {
            g_pCaptureTarget = &g_WorkControlsSettings.Keys[i];
            break;
        }
    FillControlsPanel();
}

void OnControlsBackButtonClick(IOpenGLControl *, double, double)
{
    g_WorkControlsSettings = g_ControlsSettings;
    BackToMenu();
}

void OnControlsApplyButtonClick(IOpenGLControl *, double, double)
{
    g_ControlsSettings = g_WorkControlsSettings;
    FillControlsPanel();
}
