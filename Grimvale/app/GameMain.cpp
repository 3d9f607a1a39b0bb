// Program entry: the command line, the start-up order, the main loop, the shutdown order and the
// crash handler.
#include "App.h"
#include "WorldLink.h"

#include <AnsweringWaits.h>
#include <Common.h>
#include <Helpers.h>
#include <ImportPatch.h>
#include <Tabulon32.h>
#include <Timeline.h>

#include <dbghelp.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    // The switches are looked for in what follows the path when the path is quoted, so that a
    // quoted path may hold any text.
    const char *switches = commandLine;
    const char *first = commandLine + strspn(commandLine, " \t");
    if (*first == '"') {
        // A path in quotes, as Windows passes a path with blanks (every save's name holds the
        // level's name, which holds blanks): the path is what the quotes hold, taken whole.
        const char *path = first + 1;
        const char *close = strchr(path, '"');
        size_t length = close ? static_cast<size_t>(close - path) : strlen(path);
        if (length > GAME_PATH_CHARS - 1)
            length = GAME_PATH_CHARS - 1;
        memcpy(g_szLevelPath, path, length);
        g_szLevelPath[length] = 0;
        switches = close ? close + 1 : "";
    } else {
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
    }
    g_bAfterRendererReset = strstr(switches, "/AFTER_RENDERER_RESET") ? 1 : 0;
    g_bDiagnostics = strstr(switches, "/DIAG") ? 1 : 0;
    g_bBuildMode = strstr(switches, "/BUILD") ? 1 : 0;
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

namespace {

// Crash reports under way, and whether one was ever begun; whether the window thread has ended
// the game and goes on to end the process. A report and the end each mark themselves before they
// look at the other, so at least one of them sees the other: the end then waits for the report,
// or the report keeps the process from ending under it (below).
LONG volatile g_nCrashReports = 0;
LONG volatile g_bCrashReported = 0;
LONG volatile g_bProgramEnding = 0;

// The loader lock, which ending a process takes before it stops the other threads: a report that
// holds it cannot be cut off by the end, its dump is written whole and its exit code stands. The
// two calls are found once, at the start: looking them up takes that lock too.
using LockLoaderProc = LONG(NTAPI *)(ULONG flags, ULONG *disposition, ULONG_PTR *cookie);
using UnlockLoaderProc = LONG(NTAPI *)(ULONG flags, ULONG_PTR cookie);
LockLoaderProc g_pfnLockLoader = nullptr;
UnlockLoaderProc g_pfnUnlockLoader = nullptr;

void FindLoaderLock()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return;
    g_pfnLockLoader = reinterpret_cast<LockLoaderProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    g_pfnUnlockLoader = reinterpret_cast<UnlockLoaderProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    if (!g_pfnLockLoader || !g_pfnUnlockLoader)
        g_pfnLockLoader = nullptr;
}

// Holds the loader lock from construction until Release or the end of the scope.
class LoaderLockHold
{
public:
    LoaderLockHold()
    {
        if (g_pfnLockLoader && g_pfnLockLoader(0, nullptr, &m_cookie) >= 0)
            m_held = true;
    }
    ~LoaderLockHold() { Release(); }
    LoaderLockHold(const LoaderLockHold &) = delete;
    LoaderLockHold &operator=(const LoaderLockHold &) = delete;
    void Release()
    {
        if (m_held)
            g_pfnUnlockLoader(0, m_cookie);
        m_held = false;
    }

private:
    ULONG_PTR m_cookie = 0;
    bool m_held = false;
};

// A crash report's dump that has not ended this long after it began is given up and the process
// ends with the crash's exit code: a whole dump takes about 2 s, and up to a minute on a very busy
// machine. A thread made at the start for it watches the dump (a thread made during the report
// could not begin while the report holds the loader lock). The report's words are said first
// where an unattended run's boxes go (stderr, the message capture), never in a box: one could wait
// behind the report for ever. Should saying them wait too (for a lock the crashed thread holds: the
// heap's, the C runtime's), a second thread ends the process a few seconds later.
constexpr DWORD kCrashDumpBound = 180000;
constexpr DWORD kGivenUpWordsBound = 5000;
// How often the timeline is told that a dump is still under way.
constexpr DWORD kCrashDumpMarkStep = 5000;
DWORD g_nCrashDumpBound = kCrashDumpBound;
HANDLE g_hCrashDumpBegun = nullptr, g_hCrashDumpEnded = nullptr, g_hCrashDumpGivenUp = nullptr;
// The words of the report whose dump is under way (written under the loader lock, before the dump).
char g_szCrashReport[1024] = "";

DWORD WINAPI WatchCrashDumps(LPVOID)
{
    for (;;) {
        WaitForSingleObject(g_hCrashDumpBegun, INFINITE);
        // The timeline hears of the dump as it goes: a dump of a busy machine takes a minute, and
        // the thread that writes it may be any (one waiting for it shows nothing of it).
        DWORD waited = 0, answer = WAIT_TIMEOUT;
        while (waited < g_nCrashDumpBound && answer == WAIT_TIMEOUT) {
            const DWORD step = std::min(kCrashDumpMarkStep, g_nCrashDumpBound - waited);
            answer = WaitForSingleObject(g_hCrashDumpEnded, step);
            waited += step;
            if (answer == WAIT_TIMEOUT)
                MarkTimelineF("crash dump under way (%u s)", static_cast<unsigned>(waited / 1000));
        }
        if (answer == WAIT_OBJECT_0)
            continue;
        SetEvent(g_hCrashDumpGivenUp);
        char text[sizeof(g_szCrashReport) + 128];
        FormatString(text, sizeof(text), "%s\nThe dump was not written within %u s and was given up.",
                     g_szCrashReport, static_cast<unsigned>(g_nCrashDumpBound / 1000));
        CaptureMessage("Exception", text);
        TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
    }
}

DWORD WINAPI EndAfterAGivenUpDump(LPVOID)
{
    WaitForSingleObject(g_hCrashDumpGivenUp, INFINITE);
    Sleep(kGivenUpWordsBound);
    TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
    return 0;
}

// For tests: the dump's writes into its file never end (a disk or driver that stalls inside the
// system's call).
BOOL WINAPI StalledWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    Sleep(INFINITE);
    return FALSE;
}

void PrepareCrashReport()
{
    FindLoaderLock();
    g_hCrashDumpBegun = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_hCrashDumpEnded = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_hCrashDumpGivenUp = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_hCrashDumpBegun && g_hCrashDumpEnded && g_hCrashDumpGivenUp) {
        for (LPTHREAD_START_ROUTINE watch : {WatchCrashDumps, EndAfterAGivenUpDump})
            if (HANDLE thread = CreateThread(nullptr, 64 * 1024, watch, nullptr, 0, nullptr))
                CloseHandle(thread);
    }
    if (TestFaultRequested("stalled dump")) {
        PatchImport(GetModuleHandleA("dbghelp.dll"), "kernel32.dll", "WriteFile",
                    reinterpret_cast<void *>(StalledWriteFile));
        g_nCrashDumpBound = kStalledDumpFaultBound;
    }
}

// The dump beside the program: the program's file name, the time and the date.
void MakeDumpPath(char *path, size_t size)
{
    char suffix[64];
    GetProgramPath(path, size);
    SYSTEMTIME t;
    GetLocalTime(&t);
    FormatString(suffix, sizeof(suffix), ".%02i.%02i.%02i_%i.%i.%i.mdmp", t.wHour, t.wMinute, t.wSecond, t.wDay,
                 t.wMonth, t.wYear);
    StringAppend(path, size, suffix);
}

} // namespace

LONG WINAPI CrashReportFilter(EXCEPTION_POINTERS *exception)
{
    InterlockedIncrement(&g_nCrashReports);
    InterlockedExchange(&g_bCrashReported, 1);
    // The dump is written under the loader lock, so that a process end cannot cut it off. Once the
    // game has ended, the window thread only goes on to end the process: the lock is then held
    // until the report ends the process itself, with the crash's exit code. Otherwise the window
    // thread may be needed by the box (a window steps aside for it), and its end waits for the
    // report instead.
    LoaderLockHold hold;
    // The user's keyboard setting comes back even when the game dies.
    RestoreFilterKeys();
    char path[MAX_PATH];
    MakeDumpPath(path, sizeof(path));
    const EXCEPTION_RECORD *record = exception ? exception->ExceptionRecord : nullptr;
    const DWORD code = record ? record->ExceptionCode : 0;
    char text[sizeof(g_szCrashReport)];
    FormatString(text, sizeof(text),
                 "Program has generated a critical error with code %s (0x%X) at address 0x%p, exception flags = "
                 "0x%X.\nAdditional error information was written into %s ...",
                 GetExceptionName(code), static_cast<unsigned>(code), record ? record->ExceptionAddress : nullptr,
                 record ? static_cast<unsigned>(record->ExceptionFlags) : 0u, path);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info;
        info.ThreadId = GetCurrentThreadId();
        info.ExceptionPointers = exception;
        info.ClientPointers = TRUE;
        StringCopy(g_szCrashReport, sizeof(g_szCrashReport), text);
        SetEvent(g_hCrashDumpBegun);
        // The dump reads the process's modules as a debugger does; their symbols are not needed
        // for it, and loading them (Wine's own libraries' too) took close to half the time of a
        // dump of another process here.
        SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS);
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithDataSegs, &info, nullptr,
                          nullptr);
        SetEvent(g_hCrashDumpEnded);
        CloseHandle(file);
    }
    if (!InterlockedCompareExchange(&g_bProgramEnding, 0, 0))
        hold.Release();
    LONG answer = EXCEPTION_EXECUTE_HANDLER;
    switch (GrimvaleMessageBox(GetThreadTopLevelWindow(), text, "Exception",
                               MB_TASKMODAL | MB_ICONERROR | MB_ABORTRETRYIGNORE)) {
    case IDRETRY:
        break;
    case IDIGNORE:
        answer = EXCEPTION_CONTINUE_SEARCH;
        break;
    default:
        // A crash is a failure, whatever the user answers.
        TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
        break;
    }
    hold.Release();
    InterlockedDecrement(&g_nCrashReports);
    return answer;
}

namespace {

// The end of the program once the game has ended: a crash report under way on another thread
// ends the process itself (and the end waits for it, answering what the report's box sends; a
// report whose dump stalls is ended by the dump's bound), and a program that reported a crash
// never ends as a success.
int EndProgram(int exitCode)
{
    InterlockedExchange(&g_bProgramEnding, 1);
    while (InterlockedCompareExchange(&g_nCrashReports, 0, 0) > 0) {
        AnswerSentMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
    }
    return InterlockedCompareExchange(&g_bCrashReported, 0, 0) ? static_cast<int>(CRASH_EXIT_CODE) : exitCode;
}

// For tests: another thread faults while the program ends. The end goes on once the crash handler
// has begun its report (its dump is there), as it would meet a real fault at that moment.
DWORD WINAPI FaultingThread(LPVOID)
{
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    return 0;
}

void FaultOnAnotherThread()
{
    char pattern[MAX_PATH];
    GetProgramPath(pattern, sizeof(pattern));
    StringAppend(pattern, sizeof(pattern), ".*.mdmp");
    HANDLE thread = CreateThread(nullptr, 0, FaultingThread, nullptr, 0, nullptr);
    if (!thread)
        return;
    CloseHandle(thread);
    for (int i = 0; i < 600; ++i) {
        WIN32_FIND_DATAA found;
        HANDLE dump = FindFirstFileA(pattern, &found);
        if (dump != INVALID_HANDLE_VALUE) {
            FindClose(dump);
            return;
        }
        Sleep(100);
    }
}

} // namespace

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
    PrepareCrashReport();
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
        ShowWindowFailure("The game cannot start.");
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

    // The pointer is the player's once play has ended, not only once the sound system (which may
    // wait for its driver) and the window have gone.
    ReleasePointer();
    MarkTimeline("end");
    ReleaseGame();
    MarkTimeline("sound release");
    ReleaseSoundServer();
    MarkTimeline("sound released");
    DestroyOpenGL();
    DestroyGameWindow();
    SetMessageBoxHooks(nullptr, nullptr);
    RestoreDesktop();
    // Settings that could not be written are said in a box, and the run is not a success.
    if (!SaveSettings() && exitCode == 0)
        exitCode = 1;
    timeEndPeriod(caps.wPeriodMin);
    if (TestFaultRequested("end") || TestFaultRequested("stalled dump"))
        FaultOnAnotherThread();
    else if (TestFaultRequested("exit"))
        atexit(FaultOnAnotherThread);   // in the exit handlers, after the game has ended
    return EndProgram(exitCode);
}
