/*
 * Runs a copy of the game program for the tests and reads what it shows. Prepare makes a new
 * folder under the build's programtest with the program's modules and reads the decompressed
 * layout. Start and StartWithoutWindow launch the copy suspended, put it in a kill-on-close job,
 * and steer it through inherited environment variables. Every Await and Wait call polls timeline
 * marks, windows, boxes, files or screen pixels through WaitWhileProgressing, which gives up only
 * after a quiet spell without progress or after a total bound. Input is posted as window messages,
 * and the pointer probe is driven through request and answer files. Prepare must come before
 * Start, and Start before any call that uses the window or the process.
 */
#include "GameDriver.h"
#include "ImportTables.h"
#include "Minidump.h"

#include <Fluvia32.h>
#include <Timeline.h>

#include <dbghelp.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Gives the file's bytes unchanged; a file that cannot be opened gives an empty string, which
// callers treat as no text yet.
std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

// The text of a zlib file, read through the stream library.
std::string Decompress(const std::string &path)
{
    // Any failure gives an empty string, which Prepare reports as a layout it cannot read.
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdFileDecompressionStream, path.c_str(), 0,
                             reinterpret_cast<void **>(&stream))))
        return "";
    LONG size = 0;
    stream->GetSize(&size);
    // The string is sized from the stream's reported size before the read, and a size of zero or
    // less leaves it empty.
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    LONG done = 0;
    if (size > 0)
        stream->Read(&text[0], size, &done);
    stream->Release();
    return text;
}

// The program folders prepared since they were last taken.
std::vector<std::string> g_preparedFolders;

// Every program a driver starts runs in this job, which ends them when the test's process ends,
// however it ends (a test that failed, or one ended by the test runner's time limit): a game left
// running would stand in the way of the next test's start.
HANDLE GamesJob()
{
    // The local static is created once, on the first start, and its handle stays open until the
    // process ends; closing that last handle ends every game in the job. If creation fails this is
    // null, and each start then prints the warning about the job.
    static const HANDLE job = [] {
        const HANDLE created = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created)
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        return created;
    }();
    return job;
}

// Ends every program still running from the folder (a game of an earlier test that was not ended).
void EndProgramsIn(const std::string &folder)
{
    // Each process's full image path is compared case-insensitively with the folder and must go on
    // with a backslash, so a folder "…\Bin" never matches "…\Binary\x.exe". A process that cannot
    // be opened is skipped.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        char image[MAX_PATH * 2] = "";
        DWORD size = sizeof(image);
        if (QueryFullProcessImageNameA(process, 0, image, &size) && size > folder.size() &&
            _strnicmp(image, folder.c_str(), folder.size()) == 0 && image[folder.size()] == '\\') {
            fprintf(stderr, "ending %s (process %lu), left running by an earlier test\n", image,
                    static_cast<unsigned long>(entry.th32ProcessID));
            TerminateProcess(process, 99);
            // Waiting up to 10 s lets the ended process let go of its files before Prepare deletes
            // the folder.
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

// Reads the number after ` name="` in one layout tag; a missing attribute reads 0. The leading
// space keeps "width" from matching the end of a longer attribute name.
double Attribute(const std::string &tag, const char *name)
{
    const std::string key = std::string(" ") + name + "=\"";
    size_t at = tag.find(key);
    return at == std::string::npos ? 0 : atof(tag.c_str() + at + key.size());
}

} // namespace

// The swap hands over every root recorded by Prepare and leaves the list empty for the next taker.
std::vector<std::string> TakePreparedFolders()
{
    std::vector<std::string> folders;
    folders.swap(g_preparedFolders);
    return folders;
}

// Runs start once and, on failure, once more. Before the second try a note goes to stderr and is
// appended to the file named by GRIMVALE_RESTARTS. The error then holds the reason given by the
// second try.
bool StartWithOneMoreTry(const std::string &what, const std::function<bool(std::string &why)> &start,
                         std::string &error)
{
    std::string why;
    if (start(why))
        return true;
    // Said with the test program that made it: the list is the whole run's.
    char program[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, sizeof(program));
    const char *name = strrchr(program, '\\') ? strrchr(program, '\\') + 1 : program;
    const std::string note = std::string(name) + ": " + what + ": " + why + "; started again\n";
    fputs(note.c_str(), stderr);
    char list[MAX_PATH] = "";
    const DWORD n = GetEnvironmentVariableA("GRIMVALE_RESTARTS", list, sizeof(list));
    // GetEnvironmentVariableA returns the needed size when the value does not fit, so a value of
    // MAX_PATH characters or more is skipped, as is an unset variable.
    if (n > 0 && n < sizeof(list)) {
        // A Unix path from the test script: on Wine's drive of the whole file system.
        const std::string path = list[0] == '/' ? std::string("Z:") + list : list;
        // Append access puts each note at the end, and the sharing flags let several test programs
        // add to the same list.
        const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, note.data(), static_cast<DWORD>(note.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    if (start(why))
        return true;
    error = what + ": " + why;
    return false;
}

// Copies recursively and overwrites files already there. keep filters only file names; subfolders
// are always entered. A failed copy makes the result false but does not stop the rest. The result
// is false at once only when the source folder cannot be listed, and the target folder has been
// created by then.
bool CopyFolder(const std::string &from, const std::string &to, bool (*keep)(const std::string &name))
{
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyFolder(from + "\\" + name, to + "\\" + name, keep) && ok;
        else if (!keep || keep(name))
            ok = CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}

// Opened with full sharing so the program can go on writing, or delete the file, while it is read.
// Each whole line "time event" becomes one mark: "12.5 frame playing" gives time 12.5 and event
// "frame playing". A line without a space is skipped.
std::vector<TimelineMark> ReadTimeline(const std::string &path)
{
    std::vector<TimelineMark> marks;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return marks;
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;  // a line still being written
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            marks.push_back(TimelineMark{atof(line.c_str()), line.substr(space + 1)});
    }
    return marks;
}

// Gives the first mark, in file order, with that event at or after `after`; -1 when there is none.
// Because the comparison is >=, a mark stamped exactly at `after` counts.
double FindMark(const std::vector<TimelineMark> &marks, const char *event, double after)
{
    for (const TimelineMark &m : marks)
        if (m.time >= after && m.event == event)
            return m.time;
    return -1;
}

// The probe is told to quit first; a game still running is ended and waited for up to 10 s before
// its handles close.
GameDriver::~GameDriver()
{
    StopPointerProbe();
    if (m_process.hProcess) {
        // Ended before the test's folder is looked at or kept.
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
    }
}

// The search resumes one character after each hit, so overlapping hits count: "aa" in "aaa" counts
// 2.
size_t Occurrences(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The probe is stopped first because its folder lies under the root, which is deleted below.
// Programs still running from Bin are ended before the delete so their files are free.
bool GameDriver::Prepare(const char *name, const char *programFolder)
{
    StopPointerProbe();
    m_root = std::string(GRIMVALE_BUILD_DIR) + "\\programtest\\" + name;
    m_bin = m_root + "\\Bin";
    EndProgramsIn(m_bin);
    g_preparedFolders.push_back(m_root);
    SHFILEOPSTRUCTA remove = {};
    // SHFileOperationA needs a list ended by two nulls: the added '\0' and c_str's own terminator
    // make them.
    std::string from = m_root + '\0';
    remove.wFunc = FO_DELETE;
    remove.pFrom = from.c_str();
    remove.fFlags = FOF_NO_UI;
    SHFileOperationA(&remove);
    // The parent folders are created in order, because CreateDirectoryA makes only the last level.
    CreateDirectoryA((std::string(GRIMVALE_BUILD_DIR) + "\\programtest").c_str(), nullptr);
    CreateDirectoryA(m_root.c_str(), nullptr);
    CreateDirectoryA(m_bin.c_str(), nullptr);
    std::vector<std::string> modules;
    if (programFolder)
        for (const std::string &module : ModulesInFolder(programFolder))
            modules.push_back(std::string(programFolder) + "\\" + module);
    else
        modules.push_back(GRIMVALE_PROGRAM);
    for (const std::string &module : modules) {
        // With no backslash, find_last_of gives npos, and npos + 1 is 0, so the whole path is the
        // file name.
        const std::string file = module.substr(module.find_last_of('\\') + 1);
        if (!CopyFileA(module.c_str(), (m_bin + "\\" + file).c_str(), FALSE)) {
            m_error = "cannot copy " + module;
            return false;
        }
    }
    // A program folder whose modules lack Grimvale.exe is refused here rather than at the start.
    if (GetFileAttributesA((m_bin + "\\Grimvale.exe").c_str()) == INVALID_FILE_ATTRIBUTES) {
        m_error = "no program to copy";
        return false;
    }
    m_layout = Decompress(GRIMVALE_LAYOUT);
    if (m_layout.empty()) {
        m_error = "cannot read the layout";
        return false;
    }
    m_capture = m_root + "\\messages.txt";
    DeleteFileA(m_capture.c_str());
    return true;
}

void GameDriver::WriteSettings(const std::string &text)
{
    // Binary mode writes the text's line ends as given, and trunc replaces any earlier settings
    // file.
    std::ofstream(m_bin + "\\Grimvale.ini", std::ios::binary | std::ios::trunc) << text;
}

std::string GameDriver::ReadSettings() const { return ReadWholeFile(m_bin + "\\Grimvale.ini"); }

std::string GameDriver::Messages() const { return ReadWholeFile(m_capture); }

// Handles of an earlier process are only closed here, not ended. The capture and the timeline are
// deleted so that messages and marks of an earlier run cannot satisfy the waits that follow.
bool GameDriver::StartWithoutWindow(const char *arguments)
{
    if (m_process.hProcess) {
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        m_process = {};
    }
    DeleteFileA(m_capture.c_str());
    if (m_attended && GetFileAttributesA((m_root + "\\Grimvale.exe").c_str()) != INVALID_FILE_ATTRIBUTES) {
        m_error = "a launcher stands above the program: an attended start could run it";
        return false;
    }
    // The child inherits this process's environment, and a null value removes a variable, so an
    // unset fault or box switch reaches the program as absent.
    SetEnvironmentVariableA("GRIMVALE_UNATTENDED", "1");
    SetEnvironmentVariableA("GRIMVALE_MESSAGE_CAPTURE", m_capture.c_str());
    SetEnvironmentVariableA("GRIMVALE_REAL_MESSAGE_BOXES", m_realBoxes ? "1" : nullptr);
    SetEnvironmentVariableA("GRIMVALE_TEST_FAULT", m_fault.empty() ? nullptr : m_fault.c_str());
    DeleteFileA(Timeline().c_str());
    SetEnvironmentVariableA("GRIMVALE_TIMELINE", Timeline().c_str());
    // The test itself stays unattended: the variable is gone only while the program starts.
    if (m_attended)
        SetEnvironmentVariableA("GRIMVALE_UNATTENDED", nullptr);
    std::string line = "\"" + m_bin + "\\Grimvale.exe\" " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    // CreateProcessA may write into its command line, so it is given the string's own buffer. The
    // process starts suspended so it is in the job before it runs any code. It runs with Bin as
    // its working folder.
    const bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                        m_bin.c_str(), &si, &m_process) != 0;
    // The error is read at once, because the SetEnvironmentVariableA call after it may change the
    // last error.
    const DWORD error = GetLastError();
    SetEnvironmentVariableA("GRIMVALE_UNATTENDED", "1");
    if (!started) {
        m_error = "Wine did not start " + line + " (error " + std::to_string(error) + ")";
        return false;
    }
    if (!AssignProcessToJobObject(GamesJob(), m_process.hProcess))
        fprintf(stderr, "the game is not in the tests' job (error %lu): a failed test may leave it running\n",
                GetLastError());
    ResumeThread(m_process.hThread);
    return true;
}

bool GameDriver::Start(const char *arguments)
{
    // (-1, -1) stands for no click made yet; CountPixels leaves out the pixels around this point.
    m_pointer = POINT{-1, -1};
    return WaitForWindow(arguments);
}

namespace {

uint64_t Ticks(const FILETIME &time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The processor time the thread has used so far, in 100-ns units (0 when it cannot be read).
uint64_t ProcessorTime(DWORD threadId)
{
    uint64_t total = 0;
    if (const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId)) {
        FILETIME created, ended, kernel, user;
        if (GetThreadTimes(thread, &created, &ended, &kernel, &user))
            total = Ticks(kernel) + Ticks(user);
        CloseHandle(thread);
    }
    return total;
}

} // namespace

DWORD GameDriver::WindowThread() const
{
    // The thread that owns the window once it exists; before that, the main thread from
    // CreateProcess, whose times still show start-up work.
    const DWORD owner = m_window && IsWindow(m_window) ? GetWindowThreadProcessId(m_window, nullptr) : 0;
    return owner ? owner : m_process.dwThreadId;
}

// Progress counts as any change in the total size of the timeline, the capture, minidumps in Bin
// and saves, or in the window thread's processor time. Files that are missing add nothing.
std::pair<uint64_t, uint64_t> GameDriver::Progress() const
{
    uint64_t bytes = 0;
    for (const std::string &pattern : {Timeline(), m_capture, m_bin + "\\*.mdmp", m_root + "\\Saves\\*"}) {
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do
            bytes += (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return {bytes, m_process.hProcess ? ProcessorTime(WindowThread()) : 0};
}

// Gives text that WaitWhileProgressing appends to m_error: a screenshot if the window still
// exists, a dump and the threads' stacks, and then the end of the process.
std::string GameDriver::GiveUp()
{
    std::string kept = "; given up on while it ran, its window ";
    if (IsWindow(m_window) && SaveScreenshot("given up"))
        kept += "open (screenshot \"given up\")";
    else
        kept += "gone";
    // Every thread's stack, from a dump of the process taken from here (the program's own crash
    // report only runs when it faults).
    // Wine's dump of another process first reads that process's modules as a debugger does, by
    // default with their symbols, the Unix libraries' too: without them it took 16 s in place of
    // 28 s here. The rest is the process's memory read a kilobyte at a time through the Wine
    // server, which on two busy cores took minutes (the time is printed with the stacks).
    const std::string dump = m_root + "\\given up.mdmp";
    const DWORD began = GetTickCount();
    SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS);
    const HANDLE file = CreateFileA(dump.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool written = file != INVALID_HANDLE_VALUE &&
                         MiniDumpWriteDump(m_process.hProcess, m_process.dwProcessId, file, MiniDumpNormal, nullptr,
                                           nullptr, nullptr);
    // Read before CloseHandle, which could change the last error.
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // Unsigned subtraction of tick counts stays right across the counter's wrap.
    const DWORD took = GetTickCount() - began;
    const DWORD windowThread = WindowThread();
    if (written) {
        const std::string stacks = DumpStacks(dump, "", "", windowThread, "the window thread");
        printf("The game given up on (%s): its threads' stacks, from %s (written in %lu ms)\n%s", m_error.c_str(),
               dump.c_str(), static_cast<unsigned long>(took), stacks.c_str());
        fflush(stdout);
        kept += "; its threads' stacks are printed (dump \"given up.mdmp\" in its folder)";
        const std::string mark = "thread " + std::to_string(windowThread) + ", the window thread:\n";
        // The window thread's section runs from just after its heading to the newline before the
        // next "  thread " heading, or to the end of the stacks.
        const size_t at = stacks.find(mark);
        if (at != std::string::npos) {
            const size_t end = stacks.find("\n  thread ", at + mark.size());
            kept += "; the window thread's stack:\n" +
                    stacks.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end + 1 - at - mark.size());
        }
    } else {
        kept += "; no dump of its threads could be written (error " + std::to_string(error) + ")";
    }
    TerminateProcess(m_process.hProcess, 99);
    WaitForSingleObject(m_process.hProcess, 10000);
    return kept + "; the program was ended";
}

// Polls reached every pause ms and samples Progress once a second. moved is reset only when
// progress changed while no box of the program stood open. With quiet at 30 s, for example, half a
// minute with no growth of the files and no processor time of the window thread ends the wait.
// kPatience bounds the whole wait even while progress goes on.
bool GameDriver::WaitWhileProgressing(const char *what, const std::function<bool()> &reached, DWORD quiet,
                                      DWORD pause)
{
    const DWORD start = GetTickCount();
    DWORD moved = start, looked = start;
    std::pair<uint64_t, uint64_t> progress = Progress();
    for (;;) {
        if (reached())
            return true;
        const DWORD now = GetTickCount();
        // Looked at once a second: the thread's times come from the Wine server. While a box of
        // the program stands open, the program waits for its answer: what its threads do then
        // (its end's loop after a crash report, a level going on behind the box) is no progress.
        if (now - looked >= 1000) {
            looked = now;
            const std::pair<uint64_t, uint64_t> nowProgress = Progress();
            if (nowProgress != progress && !WaitForBox(0))
                moved = now;
            progress = nowProgress;
        }
        // Both tests use unsigned differences of tick counts, so they hold across a wrap.
        if (now - moved >= quiet || now - start >= kPatience) {
            m_error = std::string("no ") + what + " after " + std::to_string((now - start) / 1000) + " s: " +
                      (now - moved >= quiet ? "stopped after " + std::to_string(quiet / 1000) +
                                                  " s without progress (no mark of the program, no processor time "
                                                  "of its window thread)"
                                            : "stopped at the bound of " + std::to_string(kPatience / 1000) +
                                                  " s, with progress all that time");
            if (const HWND box = WaitForBox(0))
                m_error += "; a box of the program stood open, saying: " + BoxText(box);
            if (m_process.hProcess && WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
                m_error += GiveUp();
            return false;
        }
        Sleep(pause);
    }
}

// Returns the time of the first "frame playing" mark at or after `after`, or -1. The ended flag
// tells an exit of the program apart from a wait that gave up.
double GameDriver::WaitUntilPlaying(DWORD quiet, double after)
{
    double playing = -1;
    bool ended = false;
    const bool reached = WaitWhileProgressing(
        "level played",
        [&] {
            playing = FindMark(ReadTimeline(Timeline()), "frame playing", after);
            ended = playing < 0 && WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
            return playing >= 0 || ended;
        },
        quiet);
    if (ended)
        m_error = "the program ended before the level played: " + Messages();
    else if (!reached)
        m_error += "; messages: " + Messages();
    return playing;
}

namespace {

// The visible game window of the process, or none.
HWND VisibleGameWindow(DWORD process)
{
    // Goes through the top-level windows of class "GRIMVALE" and returns the first visible one
    // owned by the process.
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "GRIMVALE", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == process && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

} // namespace

// On success m_window is the visible game window. The result is false when the program ended first
// or the wait gave up, with m_error saying which.
bool GameDriver::WaitForWindow(const char *arguments)
{
    if (!StartWithoutWindow(arguments))
        return false;
    bool ended = false;
    m_window = nullptr;
    const bool reached = WaitWhileProgressing("game window", [&] {
        m_window = VisibleGameWindow(m_process.dwProcessId);
        ended = !m_window && WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
        return m_window || ended;
    });
    if (ended) {
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        m_error = "the program ended with " + std::to_string(code) + " before its window appeared: " + Messages();
    } else if (!reached) {
        m_error += "; messages: " + Messages();
    }
    return m_window != nullptr;
}

// Takes the first visible game window found, which is the current one if that is still visible.
// m_window changes only when a window is found.
bool GameDriver::AwaitNewWindow(DWORD quiet)
{
    HWND window = nullptr;
    bool ended = false;
    WaitWhileProgressing("new game window", [&] {
        window = VisibleGameWindow(m_process.dwProcessId);
        ended = !window && WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
        return window || ended;
    }, quiet);
    if (ended)
        m_error = "the program ended without a new window: " + Messages();
    if (window)
        m_window = window;
    return window != nullptr;
}

// Gives the exit code, or -1 when no program was started or it did not end within the wait.
int GameDriver::WaitForExit(DWORD quiet)
{
    if (!m_process.hProcess)
        return -1;
    if (!WaitWhileProgressing("end", [&] { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0; },
                              quiet)) {
        m_error = "the program did not end: " + m_error;
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return static_cast<int>(code);
}

// Gives the time of the first mark of that event at or after `after`, or -1 when the program ended
// or the wait gave up.
double GameDriver::AwaitMark(const char *event, double after, DWORD quiet)
{
    double time = -1;
    bool ended = false;
    WaitWhileProgressing((std::string("mark \"") + event + "\"").c_str(), [&] {
        time = FindMark(ReadTimeline(Timeline()), event, after);
        ended = time < 0 && WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
        return time >= 0 || ended;
    }, quiet);
    if (ended)
        m_error = std::string("the program ended without the mark \"") + event + "\": " + Messages();
    return time;
}

// Posting only asks the program to close; WaitForExit is what waits for the end.
void GameDriver::Close() { PostMessageA(m_window, WM_CLOSE, 0, 0); }

namespace {

struct BoxSearch
{
    // The process whose box is wanted; box holds the first match, or stays null.
    DWORD process;
    HWND box;
};

// Returning FALSE stops EnumWindows at the first visible window of that class owned by the
// process.
BOOL CALLBACK FindBox(HWND window, LPARAM param)
{
    BoxSearch &search = *reinterpret_cast<BoxSearch *>(param);
    char name[16] = "";
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    GetClassNameA(window, name, sizeof(name));
    if (pid == search.process && strcmp(name, "#32770") == 0 && IsWindowVisible(window)) {
        search.box = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// A time of 0 looks once; otherwise it looks every 100 ms until a box appears or the time is used
// up, and gives null when none appeared.
HWND GameDriver::WaitForBox(DWORD milliseconds)
{
    for (DWORD waited = 0;; waited += 100) {
        BoxSearch search = {m_process.dwProcessId, nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.box || waited >= milliseconds)
            return search.box;
        Sleep(100);
    }
}

HWND GameDriver::AwaitBox(DWORD quiet)
{
    HWND box = nullptr;
    bool ended = false;
    WaitWhileProgressing(
        "box",
        [&] {
            box = WaitForBox(0);
            ended = !box && WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
            return box || ended;
        },
        quiet);
    if (ended)
        m_error = "the program ended without a box";
    return box;
}

namespace {

// EnumChildWindows goes through every descendant of the box. The texts of its Static controls are
// joined by newlines, each read up to 1023 characters.
BOOL CALLBACK CollectStaticText(HWND window, LPARAM param)
{
    char name[16] = "", text[1024] = "";
    GetClassNameA(window, name, sizeof(name));
    if (_stricmp(name, "Static") == 0 && GetWindowTextA(window, text, sizeof(text)) > 0) {
        std::string &all = *reinterpret_cast<std::string *>(param);
        all += all.empty() ? "" : "\n";
        all += text;
    }
    return TRUE;
}

} // namespace

std::string GameDriver::BoxText(HWND box) const
{
    std::string text;
    EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
    return text;
}

void GameDriver::AnswerBox(HWND box)
{
    // Posts the command an OK button sends, without a key or a click.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

void GameDriver::AnswerBoxByKey(HWND box)
{
    // Enter goes down and up as two posted messages, the way a key press reaches the box's focus.
    PostKey(box, VK_RETURN, true);
    PostKey(box, VK_RETURN, false);
}

// Looks every 250 ms; it gives up when the time is used up or the box no longer exists.
bool GameDriver::BoxSeen(HWND box, DWORD milliseconds, std::string &detail)
{
    const DWORD start = GetTickCount();
    while (!BoxSeenNow(box, detail))
        if (GetTickCount() - start >= milliseconds || !IsWindow(box))
            return false;
        else
            Sleep(250);
    return true;
}

bool GameDriver::BoxSeenNow(HWND box, std::string &detail)
{
    // The box's client area (its frame is the window manager's, and there is none here).
    RECT r = {};
    // The client rectangle, mapped to screen coordinates, matches the display shot, which covers
    // the whole root window.
    GetClientRect(box, &r);
    MapWindowPoints(box, nullptr, reinterpret_cast<POINT *>(&r), 2);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    const bool onDisplay = DisplayShot(pixels, width, height);
    if (!onDisplay) {
        if (!Screenshot(pixels, width, height)) {
            detail = "no picture of the screen";
            return false;
        }
        // The fallback shot covers only the game's client area, so the rectangle is moved into
        // that window's coordinates.
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT *>(&r), 2);
    }
    // The box's face is light and its text dark; a box hidden under the game or not drawn
    // shows the game's view or a black rectangle.
    long long light = 0, dark = 0, all = 0;
    // The loops are clipped to the picture. All three channels are compared with the same bounds,
    // so the channel order does not matter here.
    for (int y = r.top > 0 ? r.top : 0; y < r.bottom && y < height; ++y)
        for (int x = r.left > 0 ? r.left : 0; x < r.right && x < width; ++x) {
            const uint8_t *p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            light += p[0] > 180 && p[1] > 180 && p[2] > 180;
            dark += p[0] < 70 && p[1] < 70 && p[2] < 70;
            ++all;
        }
    char text[200];
    snprintf(text, sizeof(text), "box %ld,%ld-%ld,%ld on the %s: %lld light and %lld dark of %lld pixels", r.left,
             r.top, r.right, r.bottom, onDisplay ? "display" : "screen (no xwd)", light, dark, all);
    detail = text;
    // A 300 x 120 box (36000 pixels) is seen with more than 18000 light pixels and more than 50
    // dark ones.
    return all > 1000 && light > all / 2 && dark > 50;
}

void GameDriver::PostKey(HWND window, WPARAM key, bool down)
{
    // A release carries a repeat count of 1 with the previous-state and transition bits set; a
    // press carries a repeat count of 1 alone.
    PostMessageA(window, down ? WM_KEYDOWN : WM_KEYUP, key, down ? 1 : 0xC0000001);
}

// Takes the first tag holding name="control", from the '<' before it to the next '>'. The formulas
// map -1 to the client's left or bottom edge and 1 to its right or top edge, with screen y growing
// downward. In a 1024 x 768 client, left -0.5, width 1, bottom 0 and height 0.5 give the rectangle
// 256,192 to 768,384.
bool GameDriver::ControlRect(const char *control, RECT &rect)
{
    const std::string key = std::string("name=\"") + control + "\"";
    size_t at = m_layout.find(key);
    if (at == std::string::npos)
        return false;
    size_t begin = m_layout.rfind('<', at), end = m_layout.find('>', at);
    const std::string tag = m_layout.substr(begin, end - begin);
    RECT client;
    GetClientRect(m_window, &client);
    const double w = client.right, h = client.bottom;
    const double left = Attribute(tag, "left"), bottom = Attribute(tag, "bottom");
    const double width = Attribute(tag, "width"), height = Attribute(tag, "height");
    rect.left = static_cast<LONG>((left + 1) / 2 * w);
    rect.right = static_cast<LONG>((left + width + 1) / 2 * w);
    rect.top = static_cast<LONG>((1 - (bottom + height)) / 2 * h);
    rect.bottom = static_cast<LONG>((1 - bottom) / 2 * h);
    return true;
}

// fx and fy are fractions of the control's width and height from its top left. An unknown control
// leaves the rectangle at zero, so the point is 0,0.
POINT GameDriver::ControlPoint(const char *control, double fx, double fy)
{
    RECT r = {};
    ControlRect(control, r);
    return POINT{r.left + static_cast<LONG>((r.right - r.left) * fx), r.top + static_cast<LONG>((r.bottom - r.top) * fy)};
}

void GameDriver::Click(const char *control) { ClickAt(control, 0.5, 0.5); }

void GameDriver::ClickAt(const char *control, double fx, double fy)
{
    const POINT p = ControlPoint(control, fx, fy);
    const LPARAM at = MAKELPARAM(p.x, p.y);
    PostMessageA(m_window, WM_MOUSEMOVE, 0, at);
    // Recorded so that CountPixels leaves the drawn menu pointer at this place out of its counts.
    m_pointer = p;
    PostMessageA(m_window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(m_window, WM_LBUTTONUP, 0, at);
    // The pauses here and in the calls below give the program time to handle the posted input
    // before the next step.
    Sleep(300);
}

void GameDriver::Key(WPARAM key)
{
    PostMessageA(m_window, WM_KEYDOWN, key, 1);
    PostMessageA(m_window, WM_KEYUP, key, 0xC0000001);
    Sleep(300);
}

void GameDriver::HoldKey(WPARAM key, DWORD milliseconds)
{
    PostMessageA(m_window, WM_KEYDOWN, key, 1);
    Sleep(milliseconds);
    PostMessageA(m_window, WM_KEYUP, key, 0xC0000001);
    Sleep(100);
}

void GameDriver::ClickCentre()
{
    PressCentre(true);
    Sleep(100);
    PressCentre(false);
    Sleep(300);
}

void GameDriver::PressCentre(bool down)
{
    RECT client = {};
    GetClientRect(m_window, &client);
    // The centre of the current client area, read again on each call.
    const LPARAM at = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageA(m_window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, at);
}

void GameDriver::MoveMouseBy(int dx, int dy)
{
    POINT p = {};
    // The offset starts from the system cursor's present place in client coordinates, not from the
    // last posted move.
    GetCursorPos(&p);
    ScreenToClient(m_window, &p);
    PostMessageA(m_window, WM_MOUSEMOVE, 0, MAKELPARAM(p.x + dx, p.y + dy));
}

// Copies the screen pixels under the client area, whatever lies over it, into tight rows of blue,
// green, red bytes from the top. A negative height makes the bitmap run from the top row down.
bool GameDriver::Screenshot(std::vector<uint8_t> &pixels, int &width, int &height)
{
    RECT client;
    if (!GetClientRect(m_window, &client))
        return false;
    POINT origin = {0, 0};
    ClientToScreen(m_window, &origin);
    width = client.right;
    height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    // GdiFlush makes sure the BitBlt has finished before the bits are read.
    GdiFlush();
    // 24-bit rows are padded to 4 bytes: a width of 1023 gives 3069 bytes, padded to 3072.
    const int stride = (width * 3 + 3) & ~3;
    pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        memcpy(&pixels[static_cast<size_t>(y) * width * 3], static_cast<uint8_t *>(bits) + y * stride, width * 3);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return true;
}

namespace {

uint32_t BigEndian(const std::string &bytes, size_t at)
{
    // Out of range reads 0, so a short or empty file gives zero fields and counts as not whole.
    if (at + 4 > bytes.size())
        return 0;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

namespace {

// Starts a Unix program through Wine (start.exe /unix). The program is given the Unix path of the
// Windows path given (on a drive) wherever the arguments say %PATH%. Wine does not wait for a Unix
// program, nor does start.exe: the program may still be running, or not yet have begun, when this
// returns. On failure, says why. A start of start.exe that Wine refuses is made once more
// (StartWithOneMoreTry).
bool StartUnixProgram(const std::string &program, const std::string &arguments, const std::string &path,
                      std::string &error)
{
    // The drive letter and colon are dropped and backslashes turned around: "Z:\tmp\a" becomes
    // "/tmp/a".
    if (path.size() < 3 || path[1] != ':') {
        error = path + " is not on a drive";
        return false;
    }
    std::string unixPath = path.substr(2);
    for (char &c : unixPath)
        if (c == '\\')
            c = '/';
    std::string line = "start.exe /wait /unix \"" + program + "\" " + arguments;
    // Every %PATH% becomes the quoted Unix path.
    for (size_t at; (at = line.find("%PATH%")) != std::string::npos;)
        line.replace(at, 6, "\"" + unixPath + "\"");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    auto start = [&](std::string &why) {
        // Each try gets a fresh copy, because CreateProcessA may write into the buffer.
        std::string writable = line;
        if (CreateProcessA(nullptr, &writable[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
            return true;
        why = "Wine did not start it (error " + std::to_string(GetLastError()) + ")";
        return false;
    };
    if (!StartWithOneMoreTry(line, start, error))
        return false;
    // Waits up to a minute for start.exe, then lets go of it whether or not it has ended.
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

} // namespace

bool GameDriver::DisplayShot(std::vector<uint8_t> &pixels, int &width, int &height)
{
    // The file goes beside the run.
    const std::string file = m_root + "\\display.xwd";
    DeleteFileA(file.c_str());
    // The xwd start's failure reason becomes m_error directly.
    if (!StartUnixProgram("/usr/bin/xwd", "-root -silent -out %PATH%", file, m_error))
        return false;
    // XWD: a big-endian header (its size first), the colour map, then the rows. The Unix program
    // may still be writing when start.exe returns, or not have begun (starting it goes through
    // Wine, slow on a busy machine): the file is read until it is whole, given up after a minute
    // in which it did not grow.
    std::string bytes;
    uint32_t depth = 0, w = 0, h = 0, order = 0, bits = 0, stride = 0;
    size_t data = 0, grown = 0;
    for (DWORD since = GetTickCount();; ) {
        bytes = ReadWholeFile(file);
        // The header fields are read by offset: size of the header at 0, depth 12, width 16,
        // height 20, byte order 28, bits per pixel 44, bytes per row 48, and the colour count at
        // 76, with 12 bytes per colour entry.
        depth = BigEndian(bytes, 12);
        w = BigEndian(bytes, 16);
        h = BigEndian(bytes, 20);
        order = BigEndian(bytes, 28);
        bits = BigEndian(bytes, 44);
        stride = BigEndian(bytes, 48);
        data = size_t(BigEndian(bytes, 0)) + size_t(BigEndian(bytes, 76)) * 12;
        // Whole when the header fits, the size is sane and the file holds every row: a height of
        // 768 with 4096 bytes a row needs 3,145,728 bytes after the header and colour map.
        const bool whole = bytes.size() >= 100 && w > 0 && h > 0 && w <= 16384 && h <= 16384 &&
                           bytes.size() >= data + size_t(stride) * h;
        if (whole)
            break;
        // Only growth of the file restarts the minute; a file that never appears gives up a minute
        // after the first look.
        if (bytes.size() > grown) {
            grown = bytes.size();
            since = GetTickCount();
        }
        if (GetTickCount() - since > 60000) {
            m_error = "xwd wrote no whole picture";
            return false;
        }
        Sleep(100);
    }
    // 24-bit colour in 3 or 4 bytes a pixel; rows may be padded beyond the pixels.
    const uint32_t step = bits / 8;
    // step is 3 or 4, and each row must hold at least w pixels of step bytes.
    if (depth != 24 || (bits != 24 && bits != 32) || stride < w * step) {
        m_error = "xwd's picture is not in 24-bit colour";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    pixels.resize(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data() + data + size_t(y) * stride + x * step);
            uint8_t *out = &pixels[(size_t(y) * w + x) * 3];
            // LSBFirst (0): blue, green, red (, pad); MSBFirst: (pad,) red, green, blue.
            out[0] = order == 0 ? p[0] : p[step - 1];
            out[1] = order == 0 ? p[1] : p[step - 2];
            out[2] = order == 0 ? p[2] : p[step - 3];
        }
    return true;
}

bool GameDriver::SaveScreenshot(const char *name)
{
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!Screenshot(pixels, w, h))
        return false;
    // Rows are padded to 4 bytes, as in Screenshot.
    const int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    // The bitmap file signature. The offset puts the pixels right after the two headers, and the
    // negative height stores the rows top first, as they are held.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + stride * h;
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = -h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // The picture is written into the test's root folder as name.bmp.
    std::ofstream out(m_root + "\\" + name + ".bmp", std::ios::binary);
    out.write(reinterpret_cast<const char *>(&file), sizeof(file));
    out.write(reinterpret_cast<const char *>(&info), sizeof(info));
    std::vector<char> row(stride, 0);
    for (int y = 0; y < h; ++y) {
        memcpy(row.data(), &pixels[static_cast<size_t>(y) * w * 3], w * 3);
        out.write(row.data(), stride);
    }
    return true;
}

// Counts matching pixels over the rows of the control's rectangle and the columns from left to
// right, measured from its left edge (either may fall outside it). Both ranges are clipped to the
// picture. The result is -1 when the control is unknown or no screenshot could be taken.
int GameDriver::CountPixels(const char *control, int left, int right, bool (*match)(const uint8_t *bgr))
{
    RECT r;
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!ControlRect(control, r) || !Screenshot(pixels, w, h))
        return -1;
    // The menu pointer is a yellow arrow of a twenty-fifth of the window's width, drawn right of
    // and below where the mouse is: its pixels would read as a caption.
    const int pointer = w / 25 + 4;
    // With a width of 1024 the square is 44 pixels, starting 2 pixels above and left of the last
    // click.
    auto underPointer = [&](int x, int y) {
        return x >= m_pointer.x - 2 && x < m_pointer.x + pointer && y >= m_pointer.y - 2 && y < m_pointer.y + pointer;
    };
    int count = 0;
    const int x0 = r.left + left, x1 = r.left + right;
    for (int y = r.top < 0 ? 0 : r.top; y < r.bottom && y < h; ++y)
        for (int x = x0 < 0 ? 0 : x0; x < x1 && x < w; ++x)
            if (!underPointer(x, y) && match(&pixels[(static_cast<size_t>(y) * w + x) * 3]))
                ++count;
    return count;
}

bool GameDriver::Shows(const char *control)
{
    // Captions are drawn in bright yellow to orange and clipped to their control: the control
    // shows when such pixels lie inside its rectangle and next to none beside it on its rows
    // (text of another panel passing through the rectangle runs on past its edges). A few
    // such pixels of the level behind a see-through panel (a lit roof) are not a caption: up to a
    // twentieth of those inside.
    RECT r;
    if (!ControlRect(control, r))
        return false;
    // Pixels are blue, green, red: a lot of red, some green and little blue.
    auto caption = [](const uint8_t *p) { return p[2] > 180 && p[1] > 120 && p[0] < 100; };
    const int width = r.right - r.left, margin = 40;
    const int inside = CountPixels(control, 2, width - 2, caption);
    // The strips beside are 38 pixels wide, 2 pixels off each edge. With 300 pixels inside, up to
    // 15 beside are allowed.
    const int beside = CountPixels(control, -margin, -2, caption) + CountPixels(control, width + 2, width + margin, caption);
    return inside >= 10 && beside <= std::max(5, inside / 20);
}

bool GameDriver::WaitUntilShown(const char *control, DWORD milliseconds)
{
    // The budget counts only the 200 ms waits, so time spent in Shows comes on top. The wait on
    // the process doubles as the pause and notices the program's end.
    for (DWORD waited = 0; waited < milliseconds; waited += 200) {
        if (Shows(control))
            return true;
        if (WaitForSingleObject(m_process.hProcess, 200) == WAIT_OBJECT_0) {
            m_error = "the program ended: " + Messages();
            return false;
        }
    }
    m_error = std::string(control) + " was not shown within " + std::to_string(milliseconds) +
              " ms (screenshot \"not shown\"); messages: " + Messages();
    SaveScreenshot("not shown");
    return false;
}

bool GameDriver::AwaitShown(const char *control, DWORD quiet)
{
    bool shown = false, ended = false;
    // Waits by progress instead of a fixed time; the 200 ms wait on the process adds to the pause
    // between looks.
    WaitWhileProgressing((std::string(control) + " shown").c_str(), [&] {
        shown = Shows(control);
        ended = !shown && WaitForSingleObject(m_process.hProcess, 200) == WAIT_OBJECT_0;
        return shown || ended;
    }, quiet);
    if (ended)
        m_error = std::string("the program ended before ") + control + " was shown: " + Messages();
    else if (!shown)
        m_error += "; messages: " + Messages();
    return shown;
}

bool GameDriver::WaitUntilHidden(const char *control, DWORD milliseconds)
{
    // Does not watch the process; it looks every 200 ms for the given time.
    for (DWORD waited = 0; waited < milliseconds; waited += 200) {
        if (!Shows(control))
            return true;
        Sleep(200);
    }
    m_error = std::string(control) + " stayed on the screen for " + std::to_string(milliseconds) +
              " ms (screenshot \"not hidden\")";
    SaveScreenshot("not hidden");
    return false;
}

bool GameDriver::ShowsLightText(const char *control)
{
    RECT r;
    if (!ControlRect(control, r))
        return false;
    // Any pixel bright in all three channels counts, across the control's whole width; 10 of them
    // make text.
    auto light = [](const uint8_t *p) { return p[0] > 90 && p[1] > 90 && p[2] > 90; };
    return CountPixels(control, 0, r.right - r.left, light) >= 10;
}

bool GameDriver::WaitUntilText(const char *control, DWORD quiet)
{
    bool shown = false, ended = false;
    WaitWhileProgressing(control, [&] {
        shown = ShowsLightText(control);
        ended = !shown && WaitForSingleObject(m_process.hProcess, 200) == WAIT_OBJECT_0;
        return shown || ended;
    }, quiet);
    if (ended)
        m_error = "the program ended: " + Messages();
    else if (!shown)
        m_error = std::string(control) + " shows no text: " + m_error + "; messages: " + Messages();
    return shown;
}

bool GameDriver::AwaitFile(const char *relative, DWORD quiet)
{
    // The path is relative to the root and may hold wildcards, since it is searched with
    // FindFirstFileA.
    const std::string pattern = m_root + "\\" + relative;
    bool found = false, ended = false;
    WaitWhileProgressing(("file " + std::string(relative)).c_str(), [&] {
        WIN32_FIND_DATAA data;
        const HANDLE search = FindFirstFileA(pattern.c_str(), &data);
        found = search != INVALID_HANDLE_VALUE;
        if (found)
            FindClose(search);
        ended = !found && WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
        return found || ended;
    }, quiet, 250);
    if (ended)
        m_error = std::string("the program ended without writing ") + relative + ": " + Messages();
    return found;
}

bool GameDriver::ReadPointer(DisplayPointer &pointer, const std::string &moves)
{
    pointer = DisplayPointer();
    // One probe serves the driver's readings (see PointerProbe.c), started at the first. Its
    // start goes through Wine, which on a busy machine takes up to a minute, and now and then
    // never runs the program: a probe that never answered its first request, so never ran, is
    // started once more (StartWithOneMoreTry).
    const std::string folder = m_root + "\\pointer-probe";
    // Each request gets a new number, and only an answer starting with that number and a space is
    // taken, so an answer left from an earlier request is never read as this one.
    const std::string number = std::to_string(++m_probeRequest);
    const std::string answerFile = folder + "\\answer";
    CreateDirectoryA(folder.c_str(), nullptr);
    // The old answer goes first, so an answer that is read was written after this request.
    DeleteFileA(answerFile.c_str());
    if (!WritePointerProbeRequest(number + " " + moves)) {
        m_error = "cannot write the pointer probe's request into " + folder + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // A running probe answers at once; the wait is for a busy machine.
    std::string answer;
    auto answered = [&] {
        // Reads every 20 ms for up to a minute.
        for (const DWORD start = GetTickCount(); GetTickCount() - start < 60000; Sleep(20)) {
            answer = ReadWholeFile(answerFile);
            if (answer.compare(0, number.size() + 1, number + " ") == 0)
                return true;   // else none yet, or a late answer to an earlier request
        }
        return false;
    };
    bool ok = false;
    if (m_probeRunning) {
        ok = answered();
        if (!ok)
            m_error = "the pointer probe gave no answer within a minute";
    } else {
        ok = StartWithOneMoreTry("the pointer probe", [&](std::string &why) {
            // The probe is given its folder's Unix path, where the request and answer files lie.
            if (!StartUnixProgram(GRIMVALE_POINTER_PROBE, "%PATH%", folder, why))
                return false;
            if (answered())
                return true;
            why = "no answer within a minute of its start";
            return false;
        }, m_error);
    }
    // Gone or stuck: the next reading starts another.
    m_probeRunning = ok;
    if (!ok)
        return false;
    long x = 0, y = 0;
    int opaque = 0;
    // The answer after its number reads "x y opaque": answer "3 512 384 1" to request 3 gives the
    // point 512,384 and opaque 1.
    if (sscanf(answer.c_str() + number.size(), "%ld %ld %d", &x, &y, &opaque) == 3) {
        pointer.at = POINT{x, y};
        pointer.opaque = opaque;
        return true;
    }
    m_error = "the pointer probe answered: " + answer.substr(number.size() + 1);
    return false;
}

void GameDriver::StopPointerProbe()
{
    // The quit request gets its own number. The probe counts as stopped whether or not the write
    // succeeded.
    if (m_probeRunning)
        WritePointerProbeRequest(std::to_string(++m_probeRequest) + " quit");
    m_probeRunning = false;
}

bool GameDriver::WritePointerProbeRequest(const std::string &request)
{
    // One write of one line: the probe takes the request once its line has ended. (Renaming a
    // file into place here fails now and then under Wine with "not enough memory".)
    const std::string file = m_root + "\\pointer-probe\\request";
    // CREATE_ALWAYS replaces the previous request, and no sharing keeps the probe from reading the
    // file before it is closed.
    HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    const std::string line = request + "\n";
    DWORD written = 0;
    // Only a write of every byte counts, since the probe waits for the line's end.
    const bool whole = WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size();
    CloseHandle(out);
    return whole;
}

bool GameDriver::WaitForPointer(DisplayPointer &pointer, const std::function<bool(const DisplayPointer &)> &holds,
                                DWORD milliseconds, const std::string &moves)
{
    const DWORD start = GetTickCount();
    // The moves go only with the first request; later readings send none. The last reading is left
    // in pointer.
    for (std::string next = moves;; next.clear()) {
        if (ReadPointer(pointer, next) && holds(pointer))
            return true;
        // The time is checked after each reading, so at least one reading is always made, and each
        // may itself take up to a minute.
        if (GetTickCount() - start >= milliseconds)
            return false;
        Sleep(100);
    }
}

RECT GameDriver::ClientOnScreen() const
{
    RECT r = {};
    GetClientRect(m_window, &r);
    // The client area in screen coordinates.
    MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

bool GameDriver::DrawnPointerAt(POINT tip)
{
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!Screenshot(pixels, w, h))
        return false;
    // The arrow is drawn in a square of a twenty-fifth of the window's width with its tip at the
    // pointer; its yellow inside lies in the left half of the square, below the tip.
    const int size = w / 25;
    int yellow = 0, all = 0;
    // With a width of 1024, size is 40: rows 5 to 29 below the tip and 20 columns from it, 500
    // pixels in all.
    for (int y = tip.y + size / 8; y < tip.y + size * 3 / 4 && y < h; ++y)
        for (int x = tip.x; x < tip.x + size / 2 && x < w; ++x) {
            if (x < 0 || y < 0)
                continue;
            const uint8_t *p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
            yellow += p[2] > 200 && p[1] > 150 && p[1] < 240 && p[0] < 130;
            ++all;
        }
    // At least a fifth of the looked-at pixels must be yellow: 100 of the 500 in that example.
    return all > 0 && yellow * 5 >= all;
}
