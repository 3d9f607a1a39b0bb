// Stand-ins of the game program's services that the world calls, for the tests and the benchmark.
#include "GameHostStandIn.h"

#include <Helpers.h>

#include <cstdio>
#include <map>

// The game program's globals that the world refers to, with their starting values. Tests change
// some of them, such as g_nFlowState and g_nDifficulty, for a single case.
char g_szLevelPath[GAME_PATH_CHARS];
IKavroEngineFactory *g_pFactory = nullptr;
IScene *g_pScene = nullptr;
std::atomic<int> g_nFlowState{0};
std::atomic<int> g_nMenuStage{0};
std::atomic<int> g_nOpenBoxes{0};
std::atomic<bool> g_bLevelShown{true};
int g_nDifficulty = 1;
ITimeController *g_pTimeController = nullptr;
double g_dMapEndDistance = 0;
VIDEO_SETTINGS g_VideoSettings;
IOpenGLControl *g_pGUIRoot = nullptr;
HWND g_hWnd = nullptr;
int g_nSaveRequest = SAVE_NONE;

GameHostLog g_HostLog;

// Keyed by the exact path string, so spelling and capitals must match the path the world asks for.
std::map<std::string, std::string> g_Assets;

// Returns the whole stream from position 0, whatever its current position. An empty stream gives
// an empty string without any read.
std::string StreamBytes(IStdStream *stream)
{
    LONG size = 0;
    stream->GetSize(&size);
    std::string bytes(static_cast<size_t>(size), '\0');
    stream->SetPosition(0);
    if (size)
        stream->Read(&bytes[0], size, nullptr);
    return bytes;
}

namespace {

// The generated content of the build folder, read as it is (no compiled twins).
bool ReadBuildFile(const char *path, std::string &bytes)
{
#ifdef GRIMVALE_BUILD_DIR
    std::string full = std::string(GRIMVALE_BUILD_DIR) + "/" + path;
    // Paths may use backslashes; they become forward slashes before the file is opened.
    for (char &c : full)
        if (c == '\\')
            c = '/';
    FILE *file = fopen(full.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[65536];
    size_t n;
    // Reads in 64 KiB chunks, appending each, until fread returns 0.
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, n);
    fclose(file);
    return true;
#else
    (void)path;
    (void)bytes;
    return false;
#endif
}

} // namespace

// Registered assets are served first, then the build folder when useBuildFiles is set. Otherwise
// the failure is shown as a message and E_FAIL is returned. Content is always reported as not
// compiled.
HRESULT CreateKavroEngineObjectStream(const char *path, IStdStream **out, int *compiled)
{
    auto found = g_Assets.find(path);
    std::string bytes;
    if (found != g_Assets.end()) {
        bytes = found->second;
    } else if (!(g_HostLog.useBuildFiles && ReadBuildFile(path, bytes))) {
        ShowMessage("CreateKavroEngineObjectStream() : file %s not found.", path);
        return E_FAIL;
    }
    *out = MemoryStream(bytes);
    if (compiled)
        *compiled = 0;
    return S_OK;
}

void ShowLoadingPanel(int show) { g_HostLog.loadingPanelShown = show; }
void ShowLoadingStep(const char *caption, double progress)
{
    // When stepTimes is set, prints the performance counter in seconds next to the caption.
    if (g_HostLog.stepTimes) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        printf("  %8.3f s  %s\n", static_cast<double>(now.QuadPart) / frequency.QuadPart, caption);
    }
    g_HostLog.captions.push_back(caption);
    g_HostLog.progress.push_back(progress);
}
void LoadSoundBuffers(IModel *, int) { ++g_HostLog.soundBufferPasses; }
void PrepareHeadsUpDisplay() { ++g_HostLog.levelDisplays; }
void PreDrawLevelView() {}
void ShowGamePanel(int show) { g_HostLog.gamePanelShown = show; }
// Notes the path and reports success without reading anything.
int LoadGame(const char *path, uint8_t *, int *)
{
    g_HostLog.loadedSave = path;
    return 1;
}

// Writes the bytes into a new memory stream and rewinds it, so the reader starts at byte 0. An
// empty string gives an empty stream.
IStdStream *MemoryStream(const std::string &bytes)
{
    IStdStream *stream = nullptr;
    CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&stream));
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<LONG>(bytes.size()), nullptr);
    stream->SetPosition(0);
    return stream;
}

const char *const kCampaignLevels[5] = {"01-Crossing River", "02-Castle Garden", "03-Catacombs", "04-Lava Cave",
                                        "05-Dark Canyon"};
