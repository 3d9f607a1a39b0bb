// The settings file Grimvale.ini: video, sound and controls, each held as an applied copy and a
// working copy that the settings panels edit.
#include "App.h"

#include <Common.h>
#include <Helpers.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

VIDEO_SETTINGS g_VideoSettings, g_WorkVideoSettings;
SOUND_SETTINGS g_SoundSettings, g_WorkSoundSettings;
CONTROLS_SETTINGS g_ControlsSettings, g_WorkControlsSettings;

const char *const g_ActionNames[GAME_ACTION_COUNT] = {
    "Forward",      "Backward", "StrafeLeft", "StrafeRight",  "Jump",       "Crouch",
    "TurnLeft",     "TurnRight", "LookUp",    "LookDown",     "Attack",     "Aiming",
    "PrevWeapon",   "NextWeapon", "ReloadWeapon", "Knife",    "Pistol",     "Shotgun",
    "Sniper",       "Minigun",  "RocketLauncher", "PlasmaGun", "Annihilator", "QuickSave",
};

namespace {

const char *const kDefaultInputs[GAME_ACTION_COUNT] = {
    "W", "S", "A", "D", "Space", "Shift", "Q", "E", "T", "G", "Left Mouse Button", "Right Mouse Button",
    "Mouse Wheel Up", "Mouse Wheel Down", "R", "1", "2", "3", "4", "5", "6", "7", "8", "F4",
};

struct VideoKey
{
    const char *name;
    int32_t VIDEO_SETTINGS::*field;
    int32_t defaultValue;
};

const VideoKey kVideoKeys[] = {
    {"DeviceWidth", &VIDEO_SETTINGS::DeviceWidth, 1024},
    {"DeviceHeight", &VIDEO_SETTINGS::DeviceHeight, 768},
    {"DisplayFrequency", &VIDEO_SETTINGS::DisplayFrequency, 60},
    {"Fullscreen", &VIDEO_SETTINGS::Fullscreen, 1},
    {"TextureQuality", &VIDEO_SETTINGS::TextureQuality, 0},
    {"PolygonCount", &VIDEO_SETTINGS::PolygonCount, 0},
    {"DistanceRenderModel", &VIDEO_SETTINGS::DistanceRenderModel, 0},
    {"DynamicShadows", &VIDEO_SETTINGS::DynamicShadows, 1},
    {"Antialiasing", &VIDEO_SETTINGS::Antialiasing, 0},
};

int32_t InRange(int32_t value, int32_t low, int32_t high, int32_t fallback)
{
    return value >= low && value <= high ? value : fallback;
}

double InRange(double value, double low, double high, double fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}

void ReadText(const char *section, const char *key, const char *fallback, char *out, DWORD size,
              const char *path)
{
    GetPrivateProfileStringA(section, key, fallback, out, size, path);
}

double ReadNumber(const char *section, const char *key, const char *fallback, const char *path)
{
    char text[256];
    ReadText(section, key, fallback, text, sizeof(text), path);
    return atof(text);
}

bool WriteText(const char *section, const char *key, const char *value, const char *path)
{
    return WritePrivateProfileStringA(section, key, value, path) != 0;
}

bool WriteProfileInt(const char *section, const char *key, int value, const char *path)
{
    char text[20];
    snprintf(text, sizeof(text), "%d", value);
    return WriteText(section, key, text, path);
}

} // namespace

void SetDefaultControls(CONTROLS_SETTINGS &s)
{
    s.MouseSensitivity = 10.0;
    s.InvertMouse = 0;
    s.Crosshair = 1;
    for (int i = 0; i < GAME_ACTION_COUNT; ++i)
        s.Keys[i] = GetInputCode(kDefaultInputs[i]);
}

void ClampVideoSettings(VIDEO_SETTINGS &s)
{
    // A size of 0 or a negative one would divide by zero in every projection.
    s.DeviceWidth = InRange(s.DeviceWidth, 320, 16384, 1024);
    s.DeviceHeight = InRange(s.DeviceHeight, 200, 16384, 768);
    s.DisplayFrequency = InRange(s.DisplayFrequency, 0, 1000, 60);
    s.Fullscreen = s.Fullscreen ? 1 : 0;
    s.TextureQuality = InRange(s.TextureQuality, 0, 2, 0);
    s.PolygonCount = InRange(s.PolygonCount, 0, 2, 0);
    s.DistanceRenderModel = InRange(s.DistanceRenderModel, 0, 2, 0);
    s.DynamicShadows = s.DynamicShadows ? 1 : 0;
    if (s.Antialiasing != 0 && s.Antialiasing != 2 && s.Antialiasing != 4 && s.Antialiasing != 8)
        s.Antialiasing = 0;
    s.DeviceName[sizeof(s.DeviceName) - 1] = 0;
}

void ClampSoundSettings(SOUND_SETTINGS &s)
{
    s.MasterVolume = static_cast<float>(InRange(s.MasterVolume, 0.0, 1.0, 1.0));
    s.MusicVolume = static_cast<float>(InRange(s.MusicVolume, 0.0, 1.0, 1.0));
    s.DeviceName[sizeof(s.DeviceName) - 1] = 0;
}

void ClampControlsSettings(CONTROLS_SETTINGS &s)
{
    s.MouseSensitivity = InRange(s.MouseSensitivity, 0.0, 20.0, 10.0);
    s.InvertMouse = s.InvertMouse ? 1 : 0;
    s.Crosshair = s.Crosshair ? 1 : 0;
}

void LoadSettingsFrom(const char *path)
{
    VIDEO_SETTINGS &v = g_VideoSettings;
    memset(&v, 0, sizeof(v));
    for (const VideoKey &key : kVideoKeys)
        v.*key.field = static_cast<int32_t>(GetPrivateProfileIntA("Video", key.name, key.defaultValue, path));
    ClampVideoSettings(v);
    g_WorkVideoSettings = v;

    SOUND_SETTINGS &s = g_SoundSettings;
    memset(&s, 0, sizeof(s));
    ReadText("Sound", "DeviceName", "DirectSound", s.DeviceName, sizeof(s.DeviceName), path);
    s.MasterVolume = static_cast<float>(ReadNumber("Sound", "MasterVolume", "1", path));
    s.MusicVolume = static_cast<float>(ReadNumber("Sound", "MusicVolume", "1", path));
    ClampSoundSettings(s);
    g_WorkSoundSettings = s;

    CONTROLS_SETTINGS &c = g_ControlsSettings;
    memset(&c, 0, sizeof(c));
    c.MouseSensitivity = ReadNumber("Controls", "MouseSensitivity", "10.0", path);
    c.InvertMouse = static_cast<int32_t>(GetPrivateProfileIntA("Controls", "InvertMouse", 0, path));
    c.Crosshair = static_cast<int32_t>(GetPrivateProfileIntA("Controls", "Crosshair", 1, path));
    for (int i = 0; i < GAME_ACTION_COUNT; ++i) {
        char name[64];
        ReadText("Controls", g_ActionNames[i], kDefaultInputs[i], name, sizeof(name), path);
        c.Keys[i] = GetInputCode(name);
    }
    ClampControlsSettings(c);
    g_WorkControlsSettings = c;
}

bool SaveSettingsTo(const char *path)
{
    // Written beside the target and moved over it only when every key was written, so a failure
    // keeps the previous file. Keys of other sections in the old file are carried over.
    char temp[MAX_PATH];
    if (!FormatString(temp, sizeof(temp), "%s.tmp", path)[0])
        return false;
    if (!CopyFileA(path, temp, FALSE)) {
        HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
    }
    SetFileAttributesA(temp, FILE_ATTRIBUTE_NORMAL);

    bool ok = true;
    for (const VideoKey &key : kVideoKeys)
        ok = WriteProfileInt("Video", key.name, g_VideoSettings.*key.field, temp) && ok;

    char number[32];
    ok = WriteText("Sound", "DeviceName", g_SoundSettings.DeviceName, temp) && ok;
    snprintf(number, sizeof(number), "%.5g", g_SoundSettings.MasterVolume);
    ok = WriteText("Sound", "MasterVolume", number, temp) && ok;
    snprintf(number, sizeof(number), "%.5g", g_SoundSettings.MusicVolume);
    ok = WriteText("Sound", "MusicVolume", number, temp) && ok;

    snprintf(number, sizeof(number), "%5.3f", g_ControlsSettings.MouseSensitivity);
    ok = WriteText("Controls", "MouseSensitivity", number, temp) && ok;
    ok = WriteProfileInt("Controls", "InvertMouse", g_ControlsSettings.InvertMouse, temp) && ok;
    ok = WriteProfileInt("Controls", "Crosshair", g_ControlsSettings.Crosshair, temp) && ok;
    for (int i = 0; i < GAME_ACTION_COUNT; ++i)
        ok = WriteText("Controls", g_ActionNames[i], GetInputName(g_ControlsSettings.Keys[i]), temp) && ok;
    // Profile writes may be cached; flushing makes the file complete before it is moved.
    WritePrivateProfileStringA(NULL, NULL, NULL, temp);

    if (ok)
        ok = MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileA(temp);
    return ok;
}

namespace {

void GetSettingsPath(char *path, size_t size)
{
    GetProgramFolder(path, size);
    StringAppend(path, size, "Grimvale.ini");
}

} // namespace

void LoadSettings()
{
    char path[MAX_PATH];
    GetSettingsPath(path, sizeof(path));
    LoadSettingsFrom(path);
}

bool SaveSettings()
{
    char path[MAX_PATH];
    GetSettingsPath(path, sizeof(path));
    return SaveSettingsTo(path);
}

// ---- Comparisons ---------------------------------------------------------------------------------

bool operator==(const VIDEO_SETTINGS &a, const VIDEO_SETTINGS &b)
{
    // The device names only tell the renderer apart; the adapter text may differ.
    auto renderer = [](const VIDEO_SETTINGS &s) {
        return strstr(s.DeviceName, "OpenGL") ? 1 : (strstr(s.DeviceName, "Direct3D") ? 2 : 0);
    };
    int ra = renderer(a), rb = renderer(b);
    if (ra == 0 || ra != rb)
        return false;
    for (const VideoKey &key : kVideoKeys)
        if (a.*key.field != b.*key.field)
            return false;
    return true;
}

bool operator==(const SOUND_SETTINGS &a, const SOUND_SETTINGS &b)
{
    return memcmp(a.DeviceName, b.DeviceName, sizeof(a.DeviceName)) == 0 && a.MasterVolume == b.MasterVolume &&
           a.MusicVolume == b.MusicVolume;
}

bool operator==(const CONTROLS_SETTINGS &a, const CONTROLS_SETTINGS &b)
{
    return a.MouseSensitivity == b.MouseSensitivity && a.InvertMouse == b.InvertMouse &&
           a.Crosshair == b.Crosshair && memcmp(a.Keys, b.Keys, sizeof(a.Keys)) == 0;
}
