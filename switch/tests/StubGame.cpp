// A stand-in for the game program in launcher tests. Appends "<its own folder>|<its arguments>"
// to starts.txt in the folder above its own, sleeps for the milliseconds in sleep.txt of its
// folder when that file exists, and exits with the code in exitcode.txt of its folder (else 0).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ReadSmallFile(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[64] = {};
        size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string folder(path);
    folder.erase(folder.find_last_of('\\'));
    const std::string above = folder.substr(0, folder.find_last_of('\\'));
    const std::string name = folder.substr(folder.find_last_of('\\') + 1);

    if (FILE *f = std::fopen((above + "\\starts.txt").c_str(), "ab")) {
        std::fprintf(f, "%s|%s\n", name.c_str(), commandLine);
        std::fclose(f);
    }
    const std::string sleep = ReadSmallFile(folder + "\\sleep.txt");
    if (!sleep.empty())
        Sleep(static_cast<DWORD>(std::atoi(sleep.c_str())));
    const std::string code = ReadSmallFile(folder + "\\exitcode.txt");
    return code.empty() ? 0 : std::atoi(code.c_str());
}
