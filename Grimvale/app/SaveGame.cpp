// Save games: a zlib stream holding a 512 x 512 preview of the screen, the global game state and
// the world's object records; and the load-game panel that lists, previews, loads and deletes
// them.
#include "App.h"
#include "Callbacks.h"
#include "WorldLink.h"

#include <Common.h>
#include <Helpers.h>
#include <Timeline.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

std_string_list g_SaveFiles;
int g_bGameSaved = 0;

namespace {

const char *DifficultyText(int difficulty)
{
    switch (difficulty) {
    case DIFFICULTY_MEDIUM: return ".(Medium)";
    case DIFFICULTY_HARD: return ".(Hard)";
    default: return ".(Easy)";
    }
}

// The last component of a path cut at its first ".".
void GetLevelName(const char *path, char *name, size_t size)
{
    GetLastPathComponent(name, size, path);
    if (char *dot = strchr(name, '.'))
        *dot = 0;
}

// folder + level + difficulty + kind.
bool GetSavePath(const char *kind, char *path, size_t size)
{
    char folder[GAME_PATH_CHARS], level[GAME_PATH_CHARS];
    GetSaveFolder(folder, sizeof(folder));
    GetLevelName(g_szLevelPath, level, sizeof(level));
    return FormatString(path, size, "%s%s%s%s", folder, level, DifficultyText(g_nDifficulty), kind)[0] != 0;
}

// The client area scaled into the 512 x 512 preview (blue, green, red; bottom row first).
void ReadPreview(std_vector<uint8_t> &preview)
{
    RECT r = {0, 0, 1, 1};
    GetClientRect(g_hWnd, &r);
    const int W = r.right > 0 ? r.right : 1, H = r.bottom > 0 ? r.bottom : 1;
    std_vector<uint8_t> screen(static_cast<uint32_t>(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, screen.GetData());
    preview.SetSize(SAVE_PREVIEW_SIZE * SAVE_PREVIEW_SIZE * 3);
    for (int y = 0; y < SAVE_PREVIEW_SIZE; ++y)
        for (int x = 0; x < SAVE_PREVIEW_SIZE; ++x) {
            int sx = static_cast<int>(static_cast<double>(x) * (W - 1) / SAVE_PREVIEW_SIZE);
            int sy = static_cast<int>(static_cast<double>(y) * (H - 1) / SAVE_PREVIEW_SIZE);
            sx = sx < W - 1 ? sx : W - 1;
            sy = sy < H - 1 ? sy : H - 1;
            const uint8_t *from = &screen[(static_cast<uint32_t>(sy) * W + sx) * 3];
            uint8_t *to = &preview[(static_cast<uint32_t>(y) * SAVE_PREVIEW_SIZE + x) * 3];
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
}

// The level time (seconds), the time-warp countdown (ms, a tick below zero once it has run out)
// and the time factor as play can leave them.
bool HeaderValuesFit(const SAVE_HEADER &header)
{
    const int32_t warp = static_cast<int32_t>(header.timeWarpLeft);
    return std::isfinite(header.levelTime) && header.levelTime >= 0 && header.levelTime <= 1e7 && warp >= -1000 &&
           warp <= 60000 && header.timeFactor >= 0.5 && header.timeFactor <= 1;
}

// The preview taken from a frame before it was presented, for the save written after it.
std_vector<uint8_t> g_CapturedPreview;
bool g_bPreviewCaptured = false;

} // namespace

void CaptureSavePreview()
{
    ReadPreview(g_CapturedPreview);
    g_bPreviewCaptured = true;
}

void GetSaveFolder(char *folder, size_t size)
{
    GetProgramFolder(folder, size);
    size_t n = strlen(folder);
    while (n > 0 && IsPathSeparator(folder[n - 1]))
        folder[--n] = 0;
    RemoveLastPathComponent(folder);
    StringAppend(folder, size, "Saves\\");
}

SAVE_RESULT WriteSaveFile(const char *path, const uint8_t *preview, const SAVE_HEADER &header)
{
    IStdCompressionStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, path, 3,
                             reinterpret_cast<void **>(&stream))))
        return SAVE_FAILED;
    const uint32_t size[2] = {SAVE_PREVIEW_SIZE, SAVE_PREVIEW_SIZE};
    const bool headerWritten =
        WriteExactly(stream, size, sizeof(size)) &&
        WriteExactly(stream, preview, SAVE_PREVIEW_SIZE * SAVE_PREVIEW_SIZE * 3) &&
        WriteExactly(stream, &header.difficulty, 4) && WriteExactly(stream, &header.levelTime, 8) &&
        WriteExactly(stream, &header.timeWarpLeft, 4) && WriteExactly(stream, &header.timeFactor, 8);
    SAVE_RESULT result = headerWritten ? WorldSaveObjects(stream) : SAVE_FAILED;
    // The file is moved into place only when the whole stream was written; otherwise the
    // temporary file is dropped and the file of that name stays as it was.
    if (!EndCompression(stream, result == SAVE_WRITTEN) && result == SAVE_WRITTEN)
        result = SAVE_FAILED;
    stream->Release();
    return result;
}

int SaveGame()
{
    const int request = g_nSaveRequest;
    if (request == SAVE_NONE)
        return 0;
    char folder[GAME_PATH_CHARS], path[GAME_PATH_CHARS], kind[64];
    GetSaveFolder(folder, sizeof(folder));
    if (!FileExists(folder))
        CreateDirectoryA(folder, nullptr);
    if (request == SAVE_GAME) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        FormatString(kind, sizeof(kind), ".%02i.%02i.%02i_%i.%i.%i.save.X", t.wHour, t.wMinute, t.wSecond, t.wDay,
                     t.wMonth, t.wYear);
    } else {
        StringCopy(kind, sizeof(kind), request == SAVE_AUTO ? ".autosave.X" : ".quicksave.X");
    }
    g_nSaveRequest = SAVE_NONE;
    // A captured preview belongs to this request alone, whether or not it is written.
    const bool captured = g_bPreviewCaptured;
    g_bPreviewCaptured = false;
    if (!GetSavePath(kind, path, sizeof(path)))
        return 0;
    // An automatic save never replaces one.
    if (request == SAVE_AUTO && FileExists(path))
        return 0;
    std_vector<uint8_t> preview;
    if (captured)
        preview = g_CapturedPreview;
    else
        ReadPreview(preview);
    SAVE_HEADER header;
    header.difficulty = static_cast<uint32_t>(g_nDifficulty);
    header.levelTime = 0;
    if (g_pTimeController)
        g_pTimeController->GetTime(&header.levelTime);
    WorldGetTimeWarp(header.timeWarpLeft, header.timeFactor);
    const SAVE_RESULT result = WriteSaveFile(path, preview.GetData(), header);
    const bool ok = result == SAVE_WRITTEN;
    MarkTimeline(request == SAVE_AUTO ? "autosave written" : "save written");
    if (request != SAVE_AUTO)
        g_bGameSaved = ok ? 1 : 0;
    // A player who died after the frame asked for the save is refused without a word, as a
    // save asked for while he is dead.
    if (result == SAVE_FAILED)
        ShowMessage("The game could not be saved to %s.", path);
    return ok ? 1 : 0;
}

int LoadGame(const char *path, uint8_t *preview, int *size)
{
    if (!path)
        return 0;
    const bool previewOnly = preview && size;
    // A save that cannot be opened or read is damaged; reading only its preview says nothing
    // (the load panel lists it as damaged), loading it says so once.
    auto refuse = [previewOnly, path]() {
        if (!previewOnly)
            ShowMessage("The saved game %s is damaged or belongs to another level; it was not loaded.", path);
        return 0;
    };
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, path, 0,
                             reinterpret_cast<void **>(&stream))) ||
        !stream)
        return refuse();
    uint32_t dims[2] = {0, 0};
    std_vector<uint8_t> pixels;
    bool ok = ReadExactly(stream, dims, sizeof(dims)) && dims[0] == SAVE_PREVIEW_SIZE && dims[1] == SAVE_PREVIEW_SIZE;
    if (ok) {
        pixels.SetSize(SAVE_PREVIEW_SIZE * SAVE_PREVIEW_SIZE * 3);
        ok = ReadExactly(stream, pixels.GetData(), static_cast<LONG>(pixels.GetCount()));
    }
    if (previewOnly) {
        stream->Release();
        if (!ok)
            return 0;
        memcpy(preview, pixels.GetData(), pixels.GetCount());
        size[0] = SAVE_PREVIEW_SIZE;
        size[1] = SAVE_PREVIEW_SIZE;
        return 1;
    }
    // Everything is read and checked before anything is applied.
    SAVE_HEADER header;
    ok = ok && ReadExactly(stream, &header.difficulty, 4) && ReadExactly(stream, &header.levelTime, 8) &&
         ReadExactly(stream, &header.timeWarpLeft, 4) && ReadExactly(stream, &header.timeFactor, 8) &&
         header.difficulty >= DIFFICULTY_EASY && header.difficulty <= DIFFICULTY_HARD && HeaderValuesFit(header);
    WORLD_SAVE_STAGE *stage = ok ? WorldReadObjects(stream) : nullptr;
    stream->Release();
    if (!stage)
        return refuse();
    g_nDifficulty = static_cast<int>(header.difficulty);
    WorldSetTimeWarp(header.timeWarpLeft, header.timeFactor);
    if (g_pTimeController)
        g_pTimeController->SetTime(header.levelTime);
    WorldApplyObjects(stage);
    return 1;
}

// ---- Load-game panel -----------------------------------------------------------------------------

void MakeSaveLabel(const char *path, char *label, size_t size)
{
    char name[GAME_PATH_CHARS];
    GetLastPathComponent(name, sizeof(name), path);
    StringCopy(label, size, name);
    const bool autosave = strstr(name, "autosave") != nullptr;
    const bool quicksave = strstr(name, "quicksave") != nullptr;
    char *end = strstr(name, "save.X");
    if (!end)
        return;
    *end = 0;
    char *dot = strrchr(name, '.');
    if (!dot)
        return;
    *dot = 0;
    for (const char *difficulty : {".(Easy)", ".(Medium)", ".(Hard)"})
        if (char *found = strstr(name, difficulty)) {
            *found = ' ';
            break;
        }
    if (autosave || quicksave) {
        StringAppend(name, sizeof(name), autosave ? " (Autosave)" : " (Quicksave)");
    } else {
        char *underscore = strrchr(name, '_');
        // A name without the time stamp is shown as it is.
        if (!underscore)
            return;
        *underscore = ' ';
        int dots = 0;
        for (char *c = underscore; c >= name; --c)
            if (*c == '.')
                *c = dots++ < 2 ? ':' : ' ';
    }
    StringCopy(label, size, name);
}

namespace {

// The row of a save that cannot be read ends in this; its item data is 1.
const char kDamagedLabel[] = " - DAMAGED";
// A save of fewer bytes cannot hold its compressed preview.
constexpr DWORD kShortestSave = 16;

IOpenGLList *LoadGameList()
{
    IOpenGLControl *c = FindGUIControl("LoadGameMenuList");
    return c && (c->GetFlags() & OGT_LIST) ? static_cast<IOpenGLList *>(c) : nullptr;
}

// The path of the selected save, or NULL.
const char *SelectedSave()
{
    IOpenGLList *list = LoadGameList();
    const int selection = list ? list->GetSelection() : -1;
    return selection >= 0 && static_cast<uint32_t>(selection) < g_SaveFiles.GetCount() ? g_SaveFiles[selection]->c_str()
                                                                                       : nullptr;
}

} // namespace

void ShowLoadGamePanel(int show)
{
    ShowPanels(0, 0, 0, show, 0, 0, 0, 0, 0, 0, 0);
    char folder[GAME_PATH_CHARS], pattern[GAME_PATH_CHARS];
    GetSaveFolder(folder, sizeof(folder));
    FormatString(pattern, sizeof(pattern), "%s*save.X", folder);
    struct Found
    {
        std::string path;
        uint64_t time;      // last write, from the folder listing
        bool damaged;
    };
    std::vector<Found> files;
    WIN32_FIND_DATAA found;
    HANDLE search = show ? FindFirstFileA(pattern, &found) : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const uint64_t time =
                (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
            // Too short to hold even the compressed preview's header: listed as damaged at once.
            const bool damaged = found.nFileSizeHigh == 0 && found.nFileSizeLow < kShortestSave;
            files.push_back({std::string(folder) + found.cFileName, time, damaged});
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Newest first, by the times the listing gave (no file is opened to sort).
    std::stable_sort(files.begin(), files.end(), [](const Found &a, const Found &b) { return a.time > b.time; });
    for (const Found &file : files)
        g_SaveFiles.Append(std_string(file.path.c_str()));
    if (IOpenGLList *list = LoadGameList()) {
        list->DeleteAllItems();
        for (const Found &file : files) {
            char label[GAME_PATH_CHARS];
            MakeSaveLabel(file.path.c_str(), label, sizeof(label));
            if (file.damaged)
                StringAppend(label, sizeof(label), kDamagedLabel);
            list->AddItem(label, file.damaged ? 1 : 0);
        }
        list->SetSelection(files.empty() ? -1 : 0);
    }
    OnLoadGameMenuListSelect(nullptr, 0, 0);
    g_nMenuStage = show ? STAGE_LOAD_GAME : STAGE_NONE;
}

void OnLoadGameMenuListSelect(IOpenGLControl *, double, double)
{
    IOpenGLControlsBase *resource =
        g_pGUIRoot ? g_pGUIRoot->FindControlResource("LoadGameMenuThumbnailResource", OGT_BINARYRESOURCE) : nullptr;
    auto *thumbnail = static_cast<IOpenGLBinaryResource *>(resource);
    std_vector<uint8_t> preview(SAVE_PREVIEW_SIZE * SAVE_PREVIEW_SIZE * 3);
    int size[2] = {0, 0};
    const char *path = SelectedSave();
    const bool ok = path && LoadGame(path, preview.GetData(), size);
    if (ok && thumbnail) {
        const uint32_t bytes = CreateBitmapFile(size[0], size[1], 24, preview.GetData(), preview.GetCount(), nullptr, 0);
        std_vector<uint8_t> bitmap(bytes);
        CreateBitmapFile(size[0], size[1], 24, preview.GetData(), preview.GetCount(), bitmap.GetData(), bytes);
        thumbnail->SetData(bitmap.GetData(), bytes);
    } else if (thumbnail) {
        thumbnail->SetData(nullptr, 0);
    }
    // A save whose preview cannot be read is damaged: its row says so (no box), it cannot be
    // loaded, and it can be deleted.
    IOpenGLList *list = LoadGameList();
    const int selection = list ? list->GetSelection() : -1;
    if (path && !ok && list && selection >= 0 && list->GetItemData(static_cast<uint32_t>(selection)) == 0) {
        char label[GAME_PATH_CHARS];
        MakeSaveLabel(path, label, sizeof(label));
        StringAppend(label, sizeof(label), kDamagedLabel);
        list->DeleteItem(static_cast<uint32_t>(selection));
        list->InsertItem(static_cast<uint32_t>(selection), label, 1);
        list->SetSelection(selection);
    }
    SetEnabled("LoadGameMenuDeleteButton", path ? 1 : 0);
    SetEnabled("LoadGameMenuLoadButton", ok ? 1 : 0);
}

void OnLoadGameMenuLoadButtonClick(IOpenGLControl *, double, double)
{
    const char *path = SelectedSave();
    IOpenGLList *list = LoadGameList();
    // A save listed as damaged is not loaded (its double click does nothing either).
    if (!path || (list && list->GetItemData(static_cast<uint32_t>(list->GetSelection())) != 0))
        return;
    char save[GAME_PATH_CHARS];
    StringCopy(save, sizeof(save), path);
    if (g_nFlowState == FLOW_PLAYING) {
        char a[GAME_PATH_CHARS], b[GAME_PATH_CHARS];
        GetLevelName(save, a, sizeof(a));
        GetLevelName(g_szLevelPath, b, sizeof(b));
        if (strcmp(a, b) == 0) {
            LoadGame(save, nullptr, nullptr);
            ShowGamePanel(1);
            return;
        }
        WorldUnloadLevel();
    } else if (g_nFlowState != FLOW_MENU) {
        return;
    }
    StringCopy(g_szLevelPath, sizeof(g_szLevelPath), save);
    WorldLoadLevel();
}

void OnLoadGameMenuListDoubleClick(IOpenGLControl *control, double x, double y)
{
    OnLoadGameMenuLoadButtonClick(control, x, y);
}

void OnLoadGameMenuDeleteButtonClick(IOpenGLControl *, double, double)
{
    const char *path = SelectedSave();
    IOpenGLList *list = LoadGameList();
    if (!path || !list)
        return;
    const int index = list->GetSelection();
    DeleteFileA(path);
    ShowLoadGamePanel(1);
    const int count = static_cast<int>(list->GetItemCount());
    list->SetSelection(index < count ? index : count - 1);
    OnLoadGameMenuListSelect(nullptr, 0, 0);
}

void OnLoadGameMenuBackButtonClick(IOpenGLControl *, double, double)
{
    if (g_nFlowState == FLOW_PLAYING)
        ShowEscMenu(1);
    else
        ShowNewGamePanel(1);
}

void OnEscRestartButtonClick(IOpenGLControl *, double, double)
{
    char path[GAME_PATH_CHARS];
    if (GetSavePath(".autosave.X", path, sizeof(path)) && FileExists(path) && LoadGame(path, nullptr, nullptr))
        ShowGamePanel(1);
}
