// Asset streams: every model and scene is found from the program folder upwards and read
// through its compiled twin (the file with ".X" appended, a zlib stream), which is built when it
// is missing or older than its source. The build mode compiles the whole asset list.
#include "App.h"

#include <Common.h>
#include <Helpers.h>
#include <KavroEngine/KavroOperations.h>

#include <cstdio>
#include <cstring>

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

// A progress line on the loading screen, followed by a drawn frame (nothing without a GUI). The
// line names the asset as a player knows it, by its file name without folders and extension.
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
    SetCaption("LoadingStatic", text);
    RenderFrame();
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

enum SCENE_COMPILE
{
    SCENE_AS_IS,        // not loaded, or without an environment group: compressed as it is
    SCENE_COMPILED,     // path now names the "Compiled" scene file
    SCENE_FAILED,       // the "Compiled" scene file could not be written
};

// Compiles a scene with an environment group (cell split, shading, shared textures) into the
// "Compiled" scene file beside it.
SCENE_COMPILE CompileScene(char *path, size_t size)
{
    if (!g_pScene || FAILED(LoadSceneFromFileA(g_pScene, path, nullptr)))
        return SCENE_AS_IS;
    IModel *environment = FindEnvironmentGroup();
    if (!environment)
        return SCENE_AS_IS;
    const char *slash = strrchr(path, '\\');
    const char *forward = strrchr(path, '/');
    if (forward && (!slash || forward > slash))
        slash = forward;
    if (!slash) {
        environment->Release();
        return SCENE_AS_IS;
    }
    ShowProgress("Optimizing Environment (3) in %s ...", path);
    OptimizeEnvironment(environment, 3);
    ShowProgress("Generating Shadows in %s ...", path);
    GenerateShadows(environment);
    ShowProgress("Optimizing Textures in %s <environment> Model ...", path);
    OptimizeTextures(environment, nullptr, nullptr, nullptr);
    environment->Release();
    char compiled[GAME_PATH_CHARS];
    StringCopy(compiled, sizeof(compiled), path);
    StringInsert(compiled, sizeof(compiled), static_cast<size_t>(slash - path) + 1, "Compiled ");
    if (FAILED(SaveSceneToFileA(g_pScene, compiled))) {
        ShowMessage("CompileAsset() : cannot write %s.", compiled);
        return SCENE_FAILED;
    }
    StringCopy(path, size, compiled);
    return SCENE_COMPILED;
}

// Compresses a file into its twin. The twin is written beside its final name and moved there
// only when complete, so a failure keeps the previous twin; a read-only twin is never replaced.
bool CompressFile(const char *source, const char *twin)
{
    const DWORD attributes = GetFileAttributesA(twin);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    IStdStream *in = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileStream, source, 0, reinterpret_cast<void **>(&in))))
        return false;
    IStdCompressionStream *out = nullptr;
    bool ok = SUCCEEDED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileCompressionStream, twin, 3,
                                      reinterpret_cast<void **>(&out)));
    if (ok) {
        LONG size = 0, done = 0;
        ok = SUCCEEDED(in->GetSize(&size)) && SUCCEEDED(out->CopyFrom(in, size, &done)) && done == size;
        ok = ok && FinishCompression(out);
        out->Release();
    }
    in->Release();
    return ok;
}

} // namespace

int CompileAsset(char *path, size_t size)
{
    char twin[GAME_PATH_CHARS];
    if (!FormatString(twin, sizeof(twin), "%s.X", path)[0])
        return 0;
    if (FileExists(twin) && !IsFileNewer(path, twin)) {
        StringCopy(path, size, twin);
        return 0;
    }
    char source[GAME_PATH_CHARS];
    StringCopy(source, sizeof(source), path);
    int built = -1;
    if (!IsScenePath(source) || CompileScene(source, sizeof(source)) != SCENE_FAILED) {
        ShowProgress("Compressing %s ...", source);
        built = CompressFile(source, twin) ? 1 : -1;
    }
    StringCopy(path, size, twin);
    return built;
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

} // namespace

HRESULT CreateKavroEngineObjectStream(const char *path, IStdStream **out, int *compiled)
{
    if (!path || !out)
        return E_POINTER;
    char resolved[GAME_PATH_CHARS];
    if (strchr(path, ':')) {
        StringCopy(resolved, sizeof(resolved), path);
    } else if (!FindAsset(path, resolved, sizeof(resolved))) {
        ShowMessage("CreateKavroEngineObjectStream() : file %s not found.", path);
        return E_FAIL;
    }
    NormalisePath(resolved, sizeof(resolved));
    const int built = CompileAsset(resolved, sizeof(resolved));
    if (built < 0)
        ShowMessage("CompileAsset() : %s could not be compiled.", path);
    if (compiled)
        *compiled = built;
    return CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, resolved, 0,
                         reinterpret_cast<void **>(out));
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
        if (SUCCEEDED(CreateKavroEngineObjectStream(asset, &stream, &built)) && stream)
            stream->Release();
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
