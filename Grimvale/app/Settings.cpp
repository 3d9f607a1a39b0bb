// The settings file Grimvale.ini: video, sound and controls, each held as an applied copy and a
// working copy that the settings panels edit.
#include "App.h"

#include <Common.h>
#include <Helpers.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The settings file is a few hundred bytes; a larger one than this is not read (its defaults
// are used) and not carried over when the settings are written.
constexpr DWORD kSettingsFileLimit = 64 * 1024;

// Readers of the file; without a path every key gives its default.
void ReadText(const char *section, const char *key, const char *fallback, char *out, DWORD size,
              const char *path)
{
    if (!path) {
        StringCopy(out, size, fallback);
        return;
    }
    GetPrivateProfileStringA(section, key, fallback, out, size, path);
}

int32_t ReadInt(const char *section, const char *key, int32_t fallback, const char *path)
{
    return path ? static_cast<int32_t>(GetPrivateProfileIntA(section, key, fallback, path)) : fallback;
}

double ReadNumber(const char *section, const char *key, const char *fallback, const char *path)
{
    char text[256];
    ReadText(section, key, fallback, text, sizeof(text), path);
    return atof(text);
}

// The size of a file; false when it cannot be asked.
bool FileSize(const char *path, uint64_t &size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// The lines of the sections of an old settings file that the game does not write itself.
std::string OtherSections(const char *path)
{
    uint64_t size = 0;
    if (!FileSize(path, size) || size > kSettingsFileLimit)
        return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    FILE *file = fopen(path, "rb");
    if (!file)
        return std::string();
    text.resize(fread(&text[0], 1, text.size(), file));
    fclose(file);
    std::string kept;
    bool keep = true;   // lines before the first section belong to no section of the game
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[') {
            size_t close = line.find(']', first);
            std::string name = line.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1);
            keep = _stricmp(name.c_str(), "Video") != 0 && _stricmp(name.c_str(), "Sound") != 0 &&
                   _stricmp(name.c_str(), "Controls") != 0;
        }
        if (keep && first != std::string::npos)
            kept += line + "\r\n";
    }
    return kept;
}

void AddKey(std::string &text, const char *key, const char *value)
{
    text += key;
    text += '=';
    text += value;
    text += "\r\n";
}

void AddInt(std::string &text, const char *key, int value)
{
    char number[20];
    snprintf(number, sizeof(number), "%d", value);
    AddKey(text, key, number);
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

void LoadSettingsFrom(const char *file)
{
    // An absurd file (far larger than any settings) is not read: the defaults are used, and the
    // next write replaces it.
    const char *path = file;
    uint64_t size = 0;
    if (FileSize(file, size) && size > kSettingsFileLimit) {
        ShowMessage("The settings file %s is too large (%llu bytes) to hold settings; the default settings are "
                    "used.",
                    file, static_cast<unsigned long long>(size));
        path = nullptr;
    }
    VIDEO_SETTINGS &v = g_VideoSettings;
    memset(&v, 0, sizeof(v));
    for (const VideoKey &key : kVideoKeys)
        v.*key.field = ReadInt("Video", key.name, key.defaultValue, path);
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
    c.InvertMouse = ReadInt("Controls", "InvertMouse", 0, path);
    c.Crosshair = ReadInt("Controls", "Crosshair", 1, path);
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
    // The whole file is made in memory and written once beside the target, then moved over it,
    // so a failure keeps the previous file. Sections of other programs in the old file are
    // carried over.
    char temp[MAX_PATH];
    if (!FormatString(temp, sizeof(temp), "%s.tmp", path)[0]) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // A file the player marked read-only is not replaced: moving over it is refused on Windows,
    // but not everywhere the game runs (Wine replaces it).
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string text = OtherSections(path);
    char number[32];
    text += "[Video]\r\n";
    for (const VideoKey &key : kVideoKeys)
        AddInt(text, key.name, g_VideoSettings.*key.field);
    text += "[Sound]\r\n";
    AddKey(text, "DeviceName", g_SoundSettings.DeviceName);
    snprintf(number, sizeof(number), "%.5g", g_SoundSettings.MasterVolume);
    AddKey(text, "MasterVolume", number);
    snprintf(number, sizeof(number), "%.5g", g_SoundSettings.MusicVolume);
    AddKey(text, "MusicVolume", number);
    text += "[Controls]\r\n";
    snprintf(number, sizeof(number), "%5.3f", g_ControlsSettings.MouseSensitivity);
    AddKey(text, "MouseSensitivity", number);
    AddInt(text, "InvertMouse", g_ControlsSettings.InvertMouse);
    AddInt(text, "Crosshair", g_ControlsSettings.Crosshair);
    for (int i = 0; i < GAME_ACTION_COUNT; ++i)
        AddKey(text, g_ActionNames[i], GetInputName(g_ControlsSettings.Keys[i]));

    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, NULL) && FlushFileBuffers(file);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (ok && written != text.size()) {
        ok = false;
        error = ERROR_DISK_FULL;
    }
    CloseHandle(file);
    if (ok && !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temp);
        SetLastError(error);
    }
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
    if (SaveSettingsTo(path))
        return true;
    // The player's changes would be lost without a word: the box says which file and why.
    char reason[256];
    SystemErrorText(GetLastError(), reason, sizeof(reason));
    char text[1024];
    FormatString(text, sizeof(text),
                 "The settings could not be saved: %s cannot be written (%s).\nThe file is left as it was; the "
                 "settings changed in this game are lost.",
                 path, reason);
    ShowGameMessage(text, MB_OK | MB_ICONWARNING);
    return false;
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
