/*
 * Turns the command line into a Request, then uses a Launcher to change which graphics libraries
 * sit in the game folder and to start the game. Every path is the launcher's own folder, then a
 * game folder that begins and ends with a separator, then a file name. Each path is checked
 * against kPathChars, and a path too long is reported with ShowMessage rather than cut. Run first
 * checks the lengths and picks the folder. It then waits for other copies of the program in that
 * folder to end, switches the libraries, starts the program and falls back to the second folder.
 */
#include "Launcher.h"

#include "Helpers.h"

#include <psapi.h>

#include <cstring>
#include <vector>

namespace kavroswitch {

namespace {

// The colon counts as well, so a drive such as "C:" ends a folder.
bool IsSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Length of the path without separators at its very end.
size_t TrimmedLength(const char *path)
{
    // For example "C:\\Game\\\\" gives 7, the length of "C:\\Game".
    size_t n = strlen(path);
    while (n > 0 && IsSeparator(path[n - 1]))
        --n;
    return n;
}

void LowerCase(char *text)
{
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
}

const char kCgFolder[] = "\\Cg\\Bin\\";

const char kDefaultFolder[] = "\\Bin64\\";
const char kSecondFolder[] = "\\Bin\\";

} // namespace

// Separators at the very end are skipped first, so both "C:\\A\\b.exe" and "C:\\A\\B\\" become
// "C:\\A\\". A path with no separator becomes empty.
void StripFileName(char *path)
{
    size_t n = TrimmedLength(path);
    while (n > 0 && !IsSeparator(path[n - 1]))
        --n;
    path[n] = 0;
}

// Writes the last part of the path, without trailing separators, cut to size - 1 characters. For
// example "C:\\A\\b.exe" with size 4 gives "b.e". With size 0 nothing is written.
void FileNameOf(const char *path, char *name, size_t size)
{
    const size_t end = TrimmedLength(path);
    size_t begin = end;
    while (begin > 0 && !IsSeparator(path[begin - 1]))
        --begin;
    const size_t length = end - begin;
    const size_t copied = size == 0 ? 0 : (length < size - 1 ? length : size - 1);
    if (size == 0)
        return;
    memcpy(name, path + begin, copied);
    name[copied] = 0;
}

// "/BIN:" is found anywhere inside an argument, and the text after it is wrapped in backslashes,
// so "/BIN:Bin32" gives "\\Bin32\\". A later /BIN or /SWITCH wins over an earlier one. All other
// arguments are passed on, joined by single blanks.
Request ParseArguments(int count, const char *const *arguments)
{
    Request request;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const char *argument = arguments[i];
        if (const char *bin = strstr(argument, "/BIN:")) {
            const std::string folder = std::string("\\") + (bin + 5) + "\\";
            CopyStringA(request.gameFolder, folder.c_str(), kPathChars);
            request.folderGiven = true;
            // The copy above was cut to fit, so Run refuses to go on when this is set.
            request.folderTooLong = folder.size() >= kPathChars;
        } else if (strcmp(argument, "/SWITCH:D3D") == 0) {
            request.renderer = Renderer::Direct3D;
        } else if (strcmp(argument, "/SWITCH:GL") == 0) {
            request.renderer = Renderer::OpenGL;
        } else {
            if (!first)
                request.arguments += ' ';
            request.arguments += argument;
            first = false;
        }
    }
    return request;
}

// A NULL folder or name is taken as empty, which then gives shorter paths.
Launcher::Launcher(const char *launcherFolder, const char *ownName)
    : m_launcherFolder(launcherFolder ? launcherFolder : ""), m_ownName(ownName ? ownName : "")
{
}

// For example "C:\\G\\" with "\\Bin64\\" and "x.exe" gives "C:\\G\\Bin64\\x.exe". The answer is
// false, after a message, when the result has kPathChars characters or more.
bool Launcher::GamePath(const char *gameFolder, const char *fileName, std::string &path) const
{
    // The folders meet with one separator: the launcher folder ends with one, the game folder
    // begins with one.
    path = m_launcherFolder;
    if (!path.empty() && IsSeparator(path.back()) && IsSeparator(gameFolder[0]))
        ++gameFolder;
    path += gameFolder;
    path += fileName;
    if (path.size() < kPathChars)
        return true;
    ShowMessage("Path too long: %s", path.c_str());
    return false;
}

bool Launcher::Delete(const char *gameFolder, const char *fileName) const
{
    std::string path;
    if (!GamePath(gameFolder, fileName, path))
        return false;
    // Nothing to delete is no failure; a missing folder is reported by the copy that follows.
    if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
        return true;
    ShowMessage("Cannot delete %s. Error code (%lu).", path.c_str(), static_cast<unsigned long>(GetLastError()));
    return false;
}

bool Launcher::Replace(const char *sourceFolder, const char *sourceName, const char *gameFolder,
                       const char *targetName) const
{
    std::string source, target;
    // The source path is checked before the target is deleted, so a source path too long leaves
    // the game folder untouched.
    if (!GamePath(sourceFolder, sourceName, source) || !Delete(gameFolder, targetName) ||
        !GamePath(gameFolder, targetName, target))
        return false;
    if (CopyFileA(source.c_str(), target.c_str(), FALSE))
        return true;
    ShowMessage("Cannot copy %s to %s. Error code (%lu).", source.c_str(), target.c_str(),
                static_cast<unsigned long>(GetLastError()));
    return false;
}

std::string Launcher::DefaultGameFolder() const
{
    // Answers the first of the two folders that holds a file with the launcher's own name, or the
    // default folder when neither does.
    for (const char *folder : {kDefaultFolder, kSecondFolder}) {
        const std::string path = m_launcherFolder + folder + m_ownName;
        if (path.size() < kPathChars && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return folder;
    }
    return kDefaultFolder;
}

bool Launcher::IsGameRunning(const char *gameFolder) const
{
    // The pattern is the game folder plus the program name in lower case, such as
    // "\\bin64\\game.exe". It is matched as a substring of each image name, so the launcher folder
    // itself is not compared.
    char pattern[kPathChars];
    CopyStringA(pattern, gameFolder, kPathChars);
    AppendStringA(pattern, kPathChars, m_ownName.c_str());
    LowerCase(pattern);

    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    // When the process list cannot be read, the game counts as not running. Only the first 1024
    // ids are looked at.
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes) || bytes == 0)
        return false;
    const DWORD self = GetCurrentProcessId();
    for (size_t i = 0; i < bytes / sizeof(DWORD); ++i) {
        if (ids[i] == self)
            continue;
        char image[kPathChars] = {};
        // A process that cannot be opened keeps an empty image name and is passed over.
        if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ids[i])) {
            GetProcessImageFileNameA(process, image, kPathChars);
            CloseHandle(process);
        }
        image[kPathChars - 1] = 0;
        LowerCase(image);
        if (image[0] && strstr(image, pattern))
            return true;
    }
    return false;
}

// Each library kept in the game folder under its own name is copied over the name the game loads.
// The Cg library for Direct3D comes from the Cg folder instead.
bool Launcher::SwitchToDirect3D(const char *gameFolder) const
{
    // Every pair is tried, so that all failures are reported at once.
    bool ok = Replace(gameFolder, "KavroGL32.dll", gameFolder, "opengl32.dll");
    ok = Replace(gameFolder, "KavroGLU32.dll", gameFolder, "glu32.dll") && ok;
    ok = Replace(gameFolder, "KavroCgGL32.dll", gameFolder, "cgGL.dll") && ok;
    return Replace(kCgFolder, "cgD3D9.dll", gameFolder, "cgD3D9.dll") && ok;
}

// Removing the two copied libraries leaves the game with the ones it finds elsewhere. Only cgGL is
// taken from the Cg folder.
bool Launcher::SwitchToOpenGL(const char *gameFolder) const
{
    bool ok = Delete(gameFolder, "opengl32.dll");
    ok = Delete(gameFolder, "glu32.dll") && ok;
    return Replace(kCgFolder, "cgGL.dll", gameFolder, "cgGL.dll") && ok;
}

// Answers 0 when the game started and either ended with 0 or was still running after waitMs.
// Otherwise it answers its exit code or the error from CreateProcessA.
DWORD Launcher::RunGame(const char *gameFolder, const std::string &arguments, DWORD waitMs) const
{
    // The program path is quoted so that a folder with blanks cannot be taken for a shorter
    // program name; the game reads its arguments after the program name either way.
    std::string program;
    if (!GamePath(gameFolder, m_ownName.c_str(), program))
        return ERROR_FILENAME_EXCED_RANGE;
    std::string commandLine = "\"" + program + "\" " + arguments;
    // CreateProcessA takes the command line as writable memory, hence the copy into a buffer.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(NULL, buffer.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return GetLastError();
    DWORD result = 0;
    if (WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &result);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

void Launcher::Run(const Request &request, DWORD checkIntervalMs) const
{
    // A path cut to fit would name other files: nothing is switched or started.
    if (m_launcherFolder.size() >= kPathChars || m_ownName.size() >= kPathChars || request.folderTooLong) {
        ShowMessage("Path too long: %s%s", m_launcherFolder.c_str(),
                    request.folderTooLong ? request.gameFolder : m_ownName.c_str());
        return;
    }
    char gameFolder[kPathChars];
    // Without /BIN the libraries are switched in the folder DefaultGameFolder finds. The game
    // itself is started below.
    CopyStringA(gameFolder, request.folderGiven ? request.gameFolder : DefaultGameFolder().c_str(), kPathChars);
    std::string program;
    if (!GamePath(gameFolder, m_ownName.c_str(), program))
        return;

    if (request.renderer != Renderer::None) {
        bool running = IsGameRunning(gameFolder);
        // There are at most ten checks with nine pauses between them, and the loop stops as soon
        // as no copy is found.
        for (int check = 1; running && check < 10; ++check) {
            Sleep(checkIntervalMs);
            running = IsGameRunning(gameFolder);
        }
        if (running)
            ShowMessage("Cannot switch renderer, probably running another instance(s) of %s.", m_ownName.c_str());
        else if (request.renderer == Renderer::Direct3D)
            SwitchToDirect3D(gameFolder);
        else
            SwitchToOpenGL(gameFolder);
    }

    // Without /BIN the game is started from the default folder even when DefaultGameFolder chose
    // the second one. The second folder is then tried when the first run does not answer 0,
    // whether or not a folder was given.
    if (!request.folderGiven)
        CopyStringA(gameFolder, kDefaultFolder, kPathChars);
    if (RunGame(gameFolder, request.arguments) == 0)
        return;
    const DWORD result = RunGame(kSecondFolder, request.arguments);
    if (result != 0)
        ShowMessage("Error executing program (%lx).", static_cast<unsigned long>(result));
}

Launcher LauncherOfThisProcess()
{
    // Read in full, so that a path too long for the launcher is seen as such, not cut.
    std::vector<char> path(32768, 0);
    // The size one below the buffer keeps the last byte a 0 even when the path fills the rest.
    GetModuleFileNameA(NULL, path.data(), static_cast<DWORD>(path.size() - 1));
    std::vector<char> name(path.size(), 0);
    FileNameOf(path.data(), name.data(), name.size());
    // The name is taken before the path is cut down to its folder, which ends with a separator.
    StripFileName(path.data());
    return Launcher(path.data(), name.data());
}

} // namespace kavroswitch
