// Asset streams: every model and scene is found from the program folder upwards and read
// through its compiled twin (the file with ".X" appended, a zlib stream), which is built when it
// is missing or older than its source. The build mode compiles the whole asset list.
#include "App.h"

#include <Common.h>
#include <Helpers.h>
#include <Timeline.h>
#include <KavroEngine/KavroOperations.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

const char *const g_BuildList[53] = {
    "Models/Qelmar Logo/Logo.model",
    "Models/ENVIRONMENT Broadleaved Tree/Broadleaved Tree.model",
    "Models/ENVIRONMENT Coniferous Tree/Coniferous Tree.model",
    "Models/ENVIRONMENT Dead Coniferous Tree/Dead Coniferous Tree.model",
    "Models/PLAYER This Player/This Player.model",
    "Models/RESOURCE Player/Player.model",
    "Models/MONSTER Bat/Bat.model",
    "Models/MONSTER Bone Dragon/bone dragon.model",
    "Models/MONSTER Crow/crow.model",
    "Models/MONSTER Dead Crossbowman/Dead Crossbowman.model",
    "Models/MONSTER Death Knight/Death Knight.model",
    "Models/MONSTER Demon/Demon.model",
    "Models/MONSTER Ghost/Ghost.model",
    "Models/MONSTER Hydra/Hydra.model",
    "Models/MONSTER Kerberos/Kerberos.model",
    "Models/MONSTER Lionfish/Lionfish.model",
    "Models/MONSTER Phorusrhacos/Phorusrhacos.model",
    "Models/MONSTER Scorpion/scorpion.model",
    "Models/MONSTER Skeleton/Skeleton.model",
    "Models/MONSTER Tarantula/tarantula.model",
    "Models/MONSTER Vespid/vespid.model",
    "Models/WEAPON Crossbow/Arrow.model",
    "Models/MONSTER Bone Dragon/ice ball.model",
    "Models/MONSTER Demon/fire ball.model",
    "Models/MONSTER Ghost/Skull.model",
    "Models/MONSTER Tarantula/poison ball.model",
    "Models/WEAPON Pistol/bullet.model",
    "Models/WEAPON Rocket Launcher/rocket.model",
    "Models/WEAPON Plasma Gun/cell.model",
    "Models/WEAPON Annihilator/energy ball.model",
    "Models/ITEM Time-Warp/Time-Warp.model",
    "Models/ITEM Invisibility/Invisibility.model",
    "Models/ITEM Invulnerability/Invulnerability.model",
    "Models/ITEM Ultra-Damage/Ultra-Damage.model",
    "Models/ITEM Frantic Monsters/Frantic Monsters.model",
    "Models/ITEM Hazard Shield/Hazard Shield.model",
    "Models/RESOURCE Items/Items.model",
    "Models/ITEM Health/Health.model",
    "Models/ITEM Armor/Armor.model",
    "Models/ITEM Pistol Clip/Pistol Clip.model",
    "Models/ITEM Shells/Shells.model",
    "Models/ITEM Sniper Bullets/Sniper Bullets.model",
    "Models/ITEM Bullet Belt/Bullet Belt.model",
    "Models/ITEM Rockets/Rockets.model",
    "Models/ITEM Plasma Cells/Plasma Cells.model",
    "Models/ITEM Energy Ball/Energy Ball.model",
    "Models/RESOURCE Shaders/DynamicShadows.model",
    "Scenes/Menu/Menu.scene",
    "Scenes/01-Crossing River/01-Crossing River.scene",
    "Scenes/02-Castle Garden/02-Castle Garden.scene",
    "Scenes/03-Catacombs/03-Catacombs.scene",
    "Scenes/04-Lava Cave/04-Lava Cave.scene",
    "Scenes/05-Dark Canyon/05-Dark Canyon.scene",
};

namespace {

int g_nQuietFileReports = 0;
int g_nUnsaidFileReports = 0;     // every report left unsaid so far

// Answers whether reports are quiet, counting one more left unsaid when they are.
bool LeaveUnsaid()
{
    if (!FileReportsQuiet())
        return false;
    ++g_nUnsaidFileReports;
    return true;
}

} // namespace

QuietFileReports::QuietFileReports() : m_nUnsaidBefore(g_nUnsaidFileReports) { ++g_nQuietFileReports; }
QuietFileReports::~QuietFileReports() { --g_nQuietFileReports; }
bool QuietFileReports::LeftUnsaid() const { return g_nUnsaidFileReports != m_nUnsaidBefore; }
bool FileReportsQuiet() { return g_nQuietFileReports > 0; }

void ShowFileReport(const char *format, ...)
{
    if (LeaveUnsaid())
        return;
    char text[KAVRO_MESSAGE_CHARS];
    va_list args;
    va_start(args, format);
    FormatStringV(text, format, args);
    va_end(args);
    ShowMessage("%s", text);
}

namespace {

// A progress line on the loading screen, shown by the next loading frame drawn (nothing without a
// GUI). The line names the asset as a player knows it, by its file name without folders and extension.
void ShowProgress(const char *format, const char *path)
{
    if (!FindGUIControl("LoadingStatic"))
        return;
    char name[GAME_PATH_CHARS], text[GAME_PATH_CHARS];
    GetLastPathComponent(name, sizeof(name), path);
    if (char *dot = strrchr(name, '.'))
        *dot = 0;
    const char *shown = strncmp(name, "Compiled ", 9) == 0 ? name + 9 : name;
    snprintf(text, sizeof(text), format, shown);
    MarkTimelineF("compile %s", text);
    SetCaption("LoadingStatic", text);
    // A frame only while the loading screen is up: the twins built at the start (the logo's, the
    // menu scene's) would otherwise draw the scene as the build left it in the logo's place.
    IOpenGLControl *panel = FindGUIControl("LoadingPanel");
    if (panel && panel->GetVisible())
        DrawLoadingFrame();
}

bool IsScenePath(const char *path)
{
    char extension[GAME_PATH_CHARS];
    GetFileExtension(extension, sizeof(extension), path);
    StringToLower(extension, sizeof(extension));
    return strcmp(extension, "scene") == 0;
}

// The first child model of the root whose name holds "<environment>", with a reference.
IModel *FindEnvironmentGroup()
{
    int count = 0;
    if (!g_pRootModel || FAILED(g_pRootModel->GetChildCount(&count)))
        return nullptr;
    for (int i = 0; i < count; ++i) {
        IRenderObject *child = nullptr;
        if (FAILED(g_pRootModel->GetChild(static_cast<UINT>(i), &child)) || !child)
            continue;
        TYPECODE type = 0;
        char name[128] = "";
        child->GetTypeCode(&type);
        child->GetName(name, sizeof(name), FALSE);
        IModel *model = nullptr;
        if (type == TC_MODEL && strstr(name, "<environment>"))
            child->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model));
        child->Release();
        if (model)
            return model;
    }
    return nullptr;
}

// The longest path the file functions take: MAX_PATH less its terminator.
constexpr size_t kLongestPath = GAME_PATH_CHARS - 1;

enum SCENE_COMPILE
{
    SCENE_AS_IS,        // not loaded, or without an environment group: compressed as it is
    SCENE_COMPILED,     // path now names the "Compiled" scene file
    SCENE_FAILED,       // the "Compiled" scene file could not be written
};

// The position after the path's last separator (0 without one).
size_t NameStart(const char *path)
{
    const char *slash = strrchr(path, '\\');
    const char *forward = strrchr(path, '/');
    if (forward && (!slash || forward > slash))
        slash = forward;
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// The "Compiled" scene file beside the source: false when there is no separator or the name
// would not fit (it is never the source itself).
bool MakeCompiledScenePath(const char *source, char *compiled, size_t size)
{
    const size_t at = NameStart(source);
    if (at == 0 || strlen(source) + strlen("Compiled ") > kLongestPath || size <= kLongestPath)
        return false;
    StringCopy(compiled, size, source);
    StringInsert(compiled, size, at, "Compiled ");
    return strlen(compiled) == strlen(source) + strlen("Compiled ");
}

// Compiles a scene with an environment group (cell split, shading, shared textures) into the
// "Compiled" scene file beside it.
SCENE_COMPILE CompileScene(char *path, size_t size)
{
    if (!g_pScene || FAILED(LoadSceneFromFileA(g_pScene, path, nullptr)))
        return SCENE_AS_IS;
    IModel *environment = FindEnvironmentGroup();
    if (!environment)
        return SCENE_AS_IS;
    if (NameStart(path) == 0) {
        environment->Release();
        return SCENE_AS_IS;
    }
    char compiled[GAME_PATH_CHARS];
    if (!MakeCompiledScenePath(path, compiled, sizeof(compiled))) {
        environment->Release();
        ShowFileReport("CompileAsset() : the path of the compiled scene beside %s is too long.", path);
        return SCENE_FAILED;
    }
    ShowProgress("Optimizing Environment (3) in %s ...", path);
    OptimizeEnvironment(environment, 3);
    ShowProgress("Generating Shadows in %s ...", path);
    GenerateShadows(environment);
    ShowProgress("Optimizing Textures in %s <environment> Model ...", path);
    OptimizeTextures(environment, nullptr, nullptr, nullptr);
    environment->Release();
    if (FAILED(SaveSceneToFileA(g_pScene, compiled))) {
        ShowFileReport("CompileAsset() : cannot write %s.", compiled);
        return SCENE_FAILED;
    }
    StringCopy(path, size, compiled);
    return SCENE_COMPILED;
}

HRESULT OpenSourceFile(const char *path, IStdStream **stream)
{
    return CreateStreamA(&IID_IStdStream, &CLSID_StdFileStream, path, 0, reinterpret_cast<void **>(stream));
}

// Compresses a file into its twin. The twin is written beside its final name and moved there
// only when complete, so a failure (a short read of the source included) keeps the previous
// twin; a read-only twin is never replaced.
bool CompressFile(const char *source, const char *twin)
{
    const DWORD attributes = GetFileAttributesA(twin);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    IStdStream *in = nullptr;
    if (FAILED(g_pfnOpenAssetSource(source, &in)) || !in)
        return false;
    IStdCompressionStream *out = nullptr;
    bool ok = SUCCEEDED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, twin, 3,
                                      reinterpret_cast<void **>(&out)));
    if (ok) {
        LONG size = 0, done = 0;
        ok = SUCCEEDED(in->GetSize(&size)) && SUCCEEDED(out->CopyFrom(in, size, &done)) && done == size;
        ok = EndCompression(out, ok);
        out->Release();
    }
    in->Release();
    return ok;
}

enum TWIN_STATE
{
    TWIN_MISSING,
    TWIN_PRESENT,
    TWIN_UNKNOWN,       // the file functions cannot tell (a name they refuse, say)
};

TWIN_STATE QueryTwin(const char *twin)
{
    const DWORD saved = GetLastError();
    TWIN_STATE state = TWIN_PRESENT;
    if (GetFileAttributesA(twin) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        state = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TWIN_MISSING : TWIN_UNKNOWN;
    }
    SetLastError(saved);
    return state;
}

// Builds the twin of source unless it is current (or, with force, whatever its time).
int BuildTwin(const char *source, char *path, size_t size, bool force)
{
    char twin[GAME_PATH_CHARS];
    if (strlen(source) + 2 > kLongestPath || !FormatString(twin, sizeof(twin), "%s.X", source)[0]) {
        ShowFileReport("CompileAsset() : the path of the compiled file of %s is too long.", source);
        StringCopy(path, size, "");
        return -1;
    }
    const TWIN_STATE state = QueryTwin(twin);
    if (state == TWIN_UNKNOWN) {
        StringCopy(path, size, "");
        return -1;
    }
    if (!force && state == TWIN_PRESENT && !IsFileNewer(source, twin)) {
        StringCopy(path, size, twin);
        return 0;
    }
    char input[GAME_PATH_CHARS];
    StringCopy(input, sizeof(input), source);
    int built = -1;
    if (!IsScenePath(input) || CompileScene(input, sizeof(input)) != SCENE_FAILED) {
        ShowProgress("Compressing %s ...", input);
        built = CompressFile(input, twin) ? 1 : -1;
    }
    StringCopy(path, size, twin);
    return built;
}

} // namespace

HRESULT (*g_pfnOpenAssetSource)(const char *path, IStdStream **stream) = OpenSourceFile;

int CompileAsset(char *path, size_t size)
{
    char source[GAME_PATH_CHARS];
    StringCopy(source, sizeof(source), path);
    return BuildTwin(source, path, size, false);
}

namespace {

// Removes parent references ("..\" or "../") with the component before each.
void NormalisePath(char *path, size_t size)
{
    for (;;) {
        char *parent = strstr(path, "..\\");
        if (!parent)
            parent = strstr(path, "../");
        if (!parent || parent == path)
            return;
        char rest[GAME_PATH_CHARS];
        StringCopy(rest, sizeof(rest), parent + 3);
        char *end = parent;
        while (end > path && IsPathSeparator(end[-1]))
            --end;
        while (end > path && !IsPathSeparator(end[-1]) && end[-1] != ':')
            --end;
        *end = 0;
        StringAppend(path, size, rest);
    }
}

bool FindAsset(const char *asset, char *resolved, size_t size)
{
    char folder[GAME_PATH_CHARS];
    GetProgramPath(folder, sizeof(folder));
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) {
            // Up one folder: drop the trailing separator, then the last component.
            size_t n = strlen(folder);
            while (n > 0 && IsPathSeparator(folder[n - 1]))
                folder[--n] = 0;
        }
        RemoveLastPathComponent(folder);
        if (!folder[0])
            return false;
        char pattern[GAME_PATH_CHARS];
        if (!FormatString(pattern, sizeof(pattern), "%s%s*", folder, asset)[0])
            continue;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern, &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            return FormatString(resolved, size, "%s%s", folder, asset)[0] != 0;
        }
    }
    return false;
}

// The missing or unreadable files already said, and those gathered for the box at the end of a
// level load (each entry a path, with " (damaged)" for a file that is there but cannot be read).
std::set<std::string> g_ReportedFiles;
std::vector<std::string> g_PendingFiles;
bool g_bGatherFiles = false;

void ReportFile(const char *path, bool damaged)
{
    // Said nowhere, so not yet said.
    if (LeaveUnsaid())
        return;
    const std::string entry = std::string(path) + (damaged ? " (damaged)" : "");
    if (g_bGatherFiles) {
        // Once in the box of this load, however often the level asks for the file.
        for (const std::string &pending : g_PendingFiles)
            if (pending == entry)
                return;
        g_PendingFiles.push_back(entry);
        return;
    }
    if (!g_ReportedFiles.insert(entry).second)
        return;
    if (damaged)
        ShowFileReport("The game file %s is damaged and cannot be read. Reinstalling the game restores it.", path);
    else
        ShowFileReport("The game file %s is missing: it was not found beside the program or in the folders above "
                    "it. Reinstalling the game restores it.",
                    path);
}

} // namespace

void BeginMissingFileReport()
{
    g_bGatherFiles = true;
    g_PendingFiles.clear();
}

void EndMissingFileReport()
{
    g_bGatherFiles = false;
    if (g_PendingFiles.empty())
        return;
    std::string text = g_PendingFiles.size() == 1 ? "A file of the game is missing or damaged:\n"
                                                  : "Files of the game are missing or damaged:\n";
    constexpr size_t kListed = 12;
    for (size_t i = 0; i < g_PendingFiles.size() && i < kListed; ++i)
        text += "    " + g_PendingFiles[i] + "\n";
    if (g_PendingFiles.size() > kListed)
        text += "    and " + std::to_string(g_PendingFiles.size() - kListed) + " more\n";
    text += "Missing files were looked for beside the program and in the folders above it. Reinstalling the game "
            "restores them.";
    g_PendingFiles.clear();
    ShowMessage("%s", text.c_str());
}

namespace {

// How much of a twin is compared with the start of the file it was made from.
constexpr LONG kComparedBytes = 4096;

// Whether the file is count bytes long and begins with the bytes given.
bool FileMatches(const char *path, LONG size, const char *start, LONG count)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER length = {};
    char bytes[kComparedBytes];
    DWORD done = 0;
    const bool matches = GetFileSizeEx(file, &length) && length.QuadPart == size &&
                         ReadFile(file, bytes, static_cast<DWORD>(count), &done, nullptr) &&
                         done == static_cast<DWORD>(count) && memcmp(bytes, start, static_cast<size_t>(count)) == 0;
    CloseHandle(file);
    return matches;
}

// Opens the twin and checks it: a twin that does not decompress whole, or that is not the file
// it was made from (the source, or for a scene its "Compiled" file: the same length and the same
// first bytes), is damaged. With no source there is nothing to compare. S_OK with the stream at
// its start, or the failure.
HRESULT OpenTwin(const char *twin, const char *source, IStdStream **out)
{
    IStdStream *stream = nullptr;
    HRESULT hr = CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, twin, 0,
                               reinterpret_cast<void **>(&stream));
    if (FAILED(hr))
        return hr;
    LONG size = 0, count = 0;
    hr = stream->GetSize(&size);
    const DWORD attributes = GetFileAttributesA(source);
    if (SUCCEEDED(hr) && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        char start[kComparedBytes];
        count = size < kComparedBytes ? size : kComparedBytes;
        LONG done = 0;
        char compiled[GAME_PATH_CHARS];
        if (count > 0 && (FAILED(stream->Read(start, count, &done)) || done != count))
            hr = STDSTREAM_E_BADDATA;
        else if (!FileMatches(source, size, start, count) &&
                 !(IsScenePath(source) && MakeCompiledScenePath(source, compiled, sizeof(compiled)) &&
                   FileMatches(compiled, size, start, count)))
            hr = STDSTREAM_E_BADDATA;
        if (SUCCEEDED(hr) && count > 0)
            hr = stream->SetPosition(0);
    }
    if (FAILED(hr)) {
        stream->Release();
        return hr;
    }
    *out = stream;
    return S_OK;
}

} // namespace

HRESULT CreateKavroEngineObjectStream(const char *path, IStdStream **out, int *compiled)
{
    if (!path || !out)
        return E_POINTER;
    char resolved[GAME_PATH_CHARS];
    if (strchr(path, ':')) {
        StringCopy(resolved, sizeof(resolved), path);
    } else if (!FindAsset(path, resolved, sizeof(resolved))) {
        ReportFile(path, false);
        return E_FAIL;
    }
    NormalisePath(resolved, sizeof(resolved));
    char twin[GAME_PATH_CHARS];
    int built = BuildTwin(resolved, twin, sizeof(twin), false);
    HRESULT hr = twin[0] ? OpenTwin(twin, resolved, out) : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    // A current twin that cannot be read whole is made again from its source.
    if (FAILED(hr) && built == 0) {
        const DWORD attributes = GetFileAttributesA(resolved);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            built = BuildTwin(resolved, twin, sizeof(twin), true);
            if (built > 0)
                hr = OpenTwin(twin, resolved, out);
        }
    }
    if (built < 0)
        ShowFileReport("CompileAsset() : %s could not be compiled.", path);
    if (compiled)
        *compiled = FAILED(hr) && built >= 0 ? -1 : built;
    if (FAILED(hr)) {
        *out = nullptr;
        if (built >= 0)
            ReportFile(path, true);
    }
    return hr;
}

int BuildAllAssets(std_string &report)
{
    if (g_pFactory)
        g_pFactory->AddRef();
    else
        CreateKavroEngineFactory(&IID_IKavroEngineFactory, &g_pFactory);
    if (g_pScene) {
        g_pScene->AddRef();
        g_pRootModel->AddRef();
    } else if (g_pFactory && SUCCEEDED(g_pFactory->CreateScene(&IID_IScene, &g_pScene)) && g_pScene) {
        g_pScene->GetRootModel(&g_pRootModel);
        if (g_pRootModel)
            g_pRootModel->GetLightPosition(&g_pLightPosition);
    }
    report.Assign(nullptr);
    int failures = 0;
    for (const char *asset : g_BuildList) {
        IStdStream *stream = nullptr;
        int built = 0;
        const HRESULT hr = CreateKavroEngineObjectStream(asset, &stream, &built);
        if (SUCCEEDED(hr) && stream)
            stream->Release();
        else
            built = -1;     // not found, or its twin cannot be read
        if (built > 0) {
            report.Append(asset);
            report.Append("\n");
        } else if (built < 0) {
            report.Append("FAILED: ");
            report.Append(asset);
            report.Append("\n");
            ++failures;
        }
    }
    if (g_pRootModel && g_pRootModel->Release() == 0)
        g_pRootModel = nullptr;
    if (g_pScene && g_pScene->Release() == 0)
        g_pScene = nullptr;
    if (g_pFactory && g_pFactory->Release() == 0)
        g_pFactory = nullptr;
    return failures;
}
