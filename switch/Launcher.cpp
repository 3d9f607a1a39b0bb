#include "Launcher.h"

#include "Helpers.h"

#include <psapi.h>

#include <cstring>
#include <vector>

namespace kavroswitch {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Length of the path without separators at its very end.
size_t TrimmedLength(const char *path)
{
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

// Deletes the target, then copies the source onto it; a failure leaves whatever is there.
void Replace(const std::string &source, const std::string &target)
{
    DeleteFileA(target.c_str());
    CopyFileA(source.c_str(), target.c_str(), FALSE);
}

const char kDefaultFolder[] = "\\Bin64\\";
const char kSecondFolder[] = "\\Bin\\";

} // namespace

void StripFileName(char *path)
{
    size_t n = TrimmedLength(path);
    while (n > 0 && !IsSeparator(path[n - 1]))
        --n;
    path[n] = 0;
}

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

Request ParseArguments(int count, const char *const *arguments)
{
    Request request;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const char *argument = arguments[i];
        if (const char *bin = strstr(argument, "/BIN:")) {
            CopyStringA(request.gameFolder, "\\", kPathChars);
            AppendStringA(request.gameFolder, kPathChars, bin + 5);
            AppendStringA(request.gameFolder, kPathChars, "\\");
            request.folderGiven = true;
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

Launcher::Launcher(const char *launcherFolder, const char *ownName)
{
    CopyStringA(m_launcherFolder, launcherFolder, kPathChars);
    CopyStringA(m_ownName, ownName, kPathChars);
}

std::string Launcher::GamePath(const char *gameFolder, const char *fileName) const
{
    char path[kPathChars];
    CopyStringA(path, m_launcherFolder, kPathChars);
    AppendStringA(path, kPathChars, gameFolder);
    AppendStringA(path, kPathChars, fileName);
    return path;
}

std::string Launcher::CgRuntimePath(const char *fileName) const
{
    return GamePath("\\Cg\\Bin\\", fileName);
}

std::string Launcher::DefaultGameFolder() const
{
    for (const char *folder : {kDefaultFolder, kSecondFolder})
        if (GetFileAttributesA(GamePath(folder, m_ownName).c_str()) != INVALID_FILE_ATTRIBUTES)
            return folder;
    return kDefaultFolder;
}

bool Launcher::IsGameRunning(const char *gameFolder) const
{
    char pattern[kPathChars];
    CopyStringA(pattern, gameFolder, kPathChars);
    AppendStringA(pattern, kPathChars, m_ownName);
    LowerCase(pattern);

    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes) || bytes == 0)
        return false;
    const DWORD self = GetCurrentProcessId();
    for (size_t i = 0; i < bytes / sizeof(DWORD); ++i) {
        if (ids[i] == self)
            continue;
        char image[kPathChars] = {};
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

void Launcher::SwitchToDirect3D(const char *gameFolder) const
{
    Replace(GamePath(gameFolder, "KavroGL32.dll"), GamePath(gameFolder, "opengl32.dll"));
    Replace(GamePath(gameFolder, "KavroGLU32.dll"), GamePath(gameFolder, "glu32.dll"));
    Replace(GamePath(gameFolder, "KavroCgGL32.dll"), GamePath(gameFolder, "cgGL.dll"));
    Replace(CgRuntimePath("cgD3D9.dll"), GamePath(gameFolder, "cgD3D9.dll"));
}

void Launcher::SwitchToOpenGL(const char *gameFolder) const
{
    DeleteFileA(GamePath(gameFolder, "opengl32.dll").c_str());
    DeleteFileA(GamePath(gameFolder, "glu32.dll").c_str());
    Replace(CgRuntimePath("cgGL.dll"), GamePath(gameFolder, "cgGL.dll"));
}

DWORD Launcher::RunGame(const char *gameFolder, const std::string &arguments, DWORD waitMs) const
{
    // The program path is quoted so that a folder with blanks cannot be taken for a shorter
    // program name; the game reads its arguments after the program name either way.
    std::string commandLine = "\"" + GamePath(gameFolder, m_ownName) + "\" " + arguments;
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
    char gameFolder[kPathChars];
    CopyStringA(gameFolder, request.folderGiven ? request.gameFolder : DefaultGameFolder().c_str(), kPathChars);

    if (request.renderer != Renderer::None) {
        bool running = IsGameRunning(gameFolder);
        for (int check = 1; running && check < 10; ++check) {
            Sleep(checkIntervalMs);
            running = IsGameRunning(gameFolder);
        }
        if (running)
            ShowMessage("Cannot switch renderer, probably running another instance(s) of %s.", m_ownName);
        else if (request.renderer == Renderer::Direct3D)
            SwitchToDirect3D(gameFolder);
        else
            SwitchToOpenGL(gameFolder);
    }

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
    char path[kPathChars] = {};
    GetModuleFileNameA(NULL, path, kPathChars);
    path[kPathChars - 1] = 0;
    char name[kPathChars];
    FileNameOf(path, name, kPathChars);
    StripFileName(path);
    return Launcher(path, name);
}

} // namespace kavroswitch
