// Program entry: the command line, the start-up order, the main loop, the shutdown order and the
// crash handler.
#include "App.h"
#include "WorldLink.h"

#include <Common.h>
#include <Helpers.h>
#include <Tabulon32.h>
#include <Timeline.h>

#include <dbghelp.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <ctime>

HINSTANCE g_hInstance = nullptr;
char g_szCommandLine[GAME_PATH_CHARS];
char g_szLevelPath[GAME_PATH_CHARS];
int g_bBuildMode = 0;
int g_bDiagnostics = 0;
int g_bAfterRendererReset = 0;
IKavroEngineFactory *g_pFactory = nullptr;
IScene *g_pScene = nullptr;
IModel *g_pRootModel = nullptr;
IVERTEX3DProperty *g_pLightPosition = nullptr;
double g_Perspective[4] = {90, 1.0, 0.001, 10};
int g_nDifficulty = DIFFICULTY_EASY;
char g_CampaignLevels[CAMPAIGN_LEVEL_COUNT][GAME_PATH_CHARS];

void GetProgramPath(char *path, size_t size)
{
    DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(size));
    if (n == 0 || n >= size)
        path[0] = 0;
}

void GetProgramFolder(char *folder, size_t size)
{
    GetProgramPath(folder, size);
    RemoveLastPathComponent(folder);
}

int ShowGameMessage(const char *text, UINT type)
{
    return GrimvaleMessageBox(nullptr, text, "Grimvale", type);
}

bool IsUnattendedRun()
{
    char value[8];
    return GetEnvironmentVariableA("GRIMVALE_UNATTENDED", value, sizeof(value)) > 0;
}

// ---- Command line --------------------------------------------------------------------------------

void ParseCommandLine(const char *commandLine)
{
    if (!commandLine)
        commandLine = "";
    StringCopy(g_szCommandLine, sizeof(g_szCommandLine), commandLine);
    g_szLevelPath[0] = 0;
    size_t cut = 0, i = 0;
    bool slash = false;
    for (; commandLine[i] && i < GAME_PATH_CHARS - 1; ++i) {
        const char c = commandLine[i];
        if (c == ' ' && (i == 0 || commandLine[i - 1] != ' '))
            cut = i;
        if (c == '/') {
            slash = true;
            break;
        }
        g_szLevelPath[i] = c;
    }
    g_szLevelPath[slash ? cut : i] = 0;
    g_bAfterRendererReset = strstr(commandLine, "/AFTER_RENDERER_RESET") ? 1 : 0;
    g_bDiagnostics = strstr(commandLine, "/DIAG") ? 1 : 0;
    g_bBuildMode = strstr(commandLine, "/BUILD") ? 1 : 0;
}

// ---- Engine --------------------------------------------------------------------------------------

void InitializeEngine()
{
    static const char *const kCampaign[CAMPAIGN_LEVEL_COUNT] = {
        "Scenes/01-Crossing River/01-Crossing River.scene", "Scenes/02-Castle Garden/02-Castle Garden.scene",
        "Scenes/03-Catacombs/03-Catacombs.scene", "Scenes/04-Lava Cave/04-Lava Cave.scene",
        "Scenes/05-Dark Canyon/05-Dark Canyon.scene",
    };
    for (int i = 0; i < CAMPAIGN_LEVEL_COUNT; ++i)
        StringCopy(g_CampaignLevels[i], GAME_PATH_CHARS, kCampaign[i]);
    WorldInitialize();
    g_nDifficulty = DIFFICULTY_EASY;
    g_nFlowState = FLOW_START_LOGO;
    g_nMenuStage = STAGE_NONE;
    if (FAILED(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &g_pFactory)) || !g_pFactory ||
        g_pFactory->Initialize() != S_OK)
        ShowRendererFailure(g_hWnd, g_szCommandLine);
    g_pFactory->SetSetting(3, g_VideoSettings.TextureQuality);
    g_pFactory->SetSetting(1, g_VideoSettings.PolygonCount);
    g_pFactory->SetSetting(4, g_VideoSettings.DistanceRenderModel);
    g_pFactory->CreateScene(&IID_IScene, &g_pScene);
    if (g_pScene)
        g_pScene->GetRootModel(&g_pRootModel);
    if (g_pRootModel)
        g_pRootModel->GetLightPosition(&g_pLightPosition);
    g_Perspective[0] = 90;
    g_Perspective[1] = 1.0;
    g_Perspective[2] = 0.001;
    g_Perspective[3] = 10;
}

namespace {

// Engine objects still alive once the game has released its own are leaks. Unattended runs
// (tests) report each through the message box, where the run sees them; a player is not asked.
void ReportUnreleasedEngineObjects()
{
    if (!g_pFactory || !IsUnattendedRun())
        return;
    IStrings *report = nullptr;
    if (FAILED(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&report))) ||
        !report)
        return;
    g_pFactory->ReportUnreleasedObjects(report);
    UINT count = 0;
    report->GetCount(&count);
    constexpr UINT kShown = 20;
    for (UINT i = 0; i < count && i < kShown; ++i) {
        char line[KAVRO_MESSAGE_CHARS];
        if (SUCCEEDED(report->Get(i, line, sizeof(line), FALSE)))
            ShowMessage("%s", line);
    }
    if (count > kShown)
        ShowMessage("%u more engine objects were not released.", count - kShown);
    report->Release();
}

} // namespace

void ReleaseGame()
{
    // The world's threads stop before anything they read is freed.
    WorldRelease();
    EndMenuRehearsal();
    if (g_pRootModel)
        g_pRootModel->Release();
    if (g_pScene)
        g_pScene->Release();
    ReportUnreleasedEngineObjects();
    if (g_pFactory)
        g_pFactory->Release();
    g_pRootModel = nullptr;
    g_pScene = nullptr;
    g_pFactory = nullptr;
    g_pLightPosition = nullptr;
}

// ---- Crash handler -------------------------------------------------------------------------------

const char *GetExceptionName(DWORD code)
{
    static const struct
    {
        DWORD code;
        const char *name;
    } kNames[] = {
        {0x80000001, "STATUS_GUARD_PAGE_VIOLATION"}, {0x80000002, "STATUS_DATATYPE_MISALIGNMENT"},
        {0x80000003, "STATUS_BREAKPOINT"}, {0x80000004, "STATUS_SINGLE_STEP"},
        {0xC0000005, "STATUS_ACCESS_VIOLATION"}, {0xC0000006, "STATUS_IN_PAGE_ERROR"},
        {0xC0000008, "STATUS_INVALID_HANDLE"}, {0xC000001D, "STATUS_ILLEGAL_INSTRUCTION"},
        {0xC0000025, "STATUS_NONCONTINUABLE_EXCEPTION"}, {0xC0000026, "STATUS_INVALID_DISPOSITION"},
        {0xC000008C, "STATUS_ARRAY_BOUNDS_EXCEEDED"}, {0xC000008D, "STATUS_FLOAT_DENORMAL_OPERAND"},
        {0xC000008E, "STATUS_FLOAT_DIVIDE_BY_ZERO"}, {0xC000008F, "STATUS_FLOAT_INEXACT_RESULT"},
        {0xC0000090, "STATUS_FLOAT_INVALID_OPERATION"}, {0xC0000091, "STATUS_FLOAT_OVERFLOW"},
        {0xC0000092, "STATUS_FLOAT_STACK_CHECK"}, {0xC0000093, "STATUS_FLOAT_UNDERFLOW"},
        {0xC0000094, "STATUS_INTEGER_DIVIDE_BY_ZERO"}, {0xC0000095, "STATUS_INTEGER_OVERFLOW"},
        {0xC0000096, "STATUS_PRIVILEGED_INSTRUCTION"}, {0xC00000FD, "STATUS_STACK_OVERFLOW"},
    };
    for (const auto &entry : kNames)
        if (entry.code == code)
            return entry.name;
    return "UNKNOWN_SOFTWARE_EXCEPTION";
}

// The exit code of a process ended by the crash handler.
constexpr UINT CRASH_EXIT_CODE = 3;

LONG WINAPI CrashReportFilter(EXCEPTION_POINTERS *exception)
{
    // The user's keyboard setting comes back even when the game dies.
    RestoreFilterKeys();
    char path[MAX_PATH], suffix[64];
    GetProgramPath(path, sizeof(path));
    SYSTEMTIME t;
    GetLocalTime(&t);
    FormatString(suffix, sizeof(suffix), ".%02i.%02i.%02i_%i.%i.%i.mdmp", t.wHour, t.wMinute, t.wSecond, t.wDay,
                 t.wMonth, t.wYear);
    StringAppend(path, sizeof(path), suffix);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info;
        info.ThreadId = GetCurrentThreadId();
        info.ExceptionPointers = exception;
        info.ClientPointers = TRUE;
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithDataSegs, &info, nullptr,
                          nullptr);
        CloseHandle(file);
    }
    const EXCEPTION_RECORD *record = exception ? exception->ExceptionRecord : nullptr;
    const DWORD code = record ? record->ExceptionCode : 0;
    char text[1024];
    FormatString(text, sizeof(text),
                 "Program has generated a critical error with code %s (0x%X) at address 0x%p, exception flags = "
                 "0x%X.\nAdditional error information was written into %s ...",
                 GetExceptionName(code), static_cast<unsigned>(code), record ? record->ExceptionAddress : nullptr,
                 record ? static_cast<unsigned>(record->ExceptionFlags) : 0u, path);
    switch (GrimvaleMessageBox(GetThreadTopLevelWindow(), text, "Exception",
                               MB_TASKMODAL | MB_ICONERROR | MB_ABORTRETRYIGNORE)) {
    case IDRETRY:
        return EXCEPTION_EXECUTE_HANDLER;
    case IDIGNORE:
        return EXCEPTION_CONTINUE_SEARCH;
    default:
        // A crash is a failure, whatever the user answers.
        TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
        return EXCEPTION_EXECUTE_HANDLER;
    }
}

// ---- The program ---------------------------------------------------------------------------------

namespace {

int RunBuildMode()
{
    std_string report;
    const int failures = BuildAllAssets(report);
    std_string text;
    if (report.IsEmpty()) {
        text.Assign("No files need to be built");
    } else {
        text.CopyFrom(report);
        text.Append("\n");
        text.Append(failures ? "Some files could not be built" : "Files have been successfully built");
    }
    ShowGameMessage(text.c_str(), MB_OK);
    return failures ? 1 : 0;
}

} // namespace

int RunGame(HINSTANCE instance, const char *commandLine)
{
    MarkTimeline("start");
    SetUnhandledExceptionFilter(CrashReportFilter);
    g_hInstance = instance;
    ParseCommandLine(commandLine);
    if (g_bBuildMode)
        return RunBuildMode();

    TIMECAPS caps = {1, 1};
    timeGetDevCaps(&caps, sizeof(caps));
    timeBeginPeriod(caps.wPeriodMin);
    LoadSettings();
    PrepareDesktop();
    SetDisplayMode(&g_VideoSettings, 1, 0);

    int exitCode = 0;
    MSG msg = {};
    if (!CreateWindowAndGUI()) {
        exitCode = 1;
    } else {
        MarkTimeline("window");
        InitializeOpenGL(1);
        StartSoundServer(g_SoundSettings);
        InitializeEngine();
        MarkTimeline("engine");
        ShowMainMenu(0);
        if (g_szLevelPath[0])
            WorldLoadLevel();
        for (;;) {
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    break;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else if (IsMessageBoxOpen()) {
                // A box of another thread is up over the game window: no frame is drawn over
                // it until it is answered.
                UpdatePointerHold();
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            } else {
                UpdatePointerHold();
                UpdateGameFlow();
                RenderFrame();
                UpdateSounds();
            }
        }
        exitCode = static_cast<int>(msg.wParam);
    }

    ReleaseGame();
    ReleaseSoundServer();
    DestroyOpenGL();
    DestroyGameWindow();
    SetMessageBoxHooks(nullptr, nullptr);
    RestoreDesktop();
    SaveSettings();
    timeEndPeriod(caps.wPeriodMin);
    return exitCode;
}
