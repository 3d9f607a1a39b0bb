// The renderer switch launcher: places or removes the Direct3D 9 renderer libraries in the game's
// folder and starts the game program.
#pragma once

#include <windows.h>

#include <string>

namespace kavroswitch {

const size_t kPathChars = 260;

enum class Renderer { None, Direct3D, OpenGL };

// Cuts a path after its last '\', '/' or ':' (separators at its very end do not count), keeping
// that separator; a path without one becomes empty.
void StripFileName(char *path);
// The last component of a path, a separator at its very end ignored and removed.
void FileNameOf(const char *path, char *name, size_t size);

struct Request {
    char gameFolder[kPathChars] = {};   // "\NAME\" after "/BIN:NAME", else empty
    bool folderGiven = false;
    bool folderTooLong = false;         // "\NAME\" did not fit in gameFolder
    Renderer renderer = Renderer::None;
    std::string arguments;              // everything else, in order, blank-separated
};

// Reads the arguments that follow the program name.
Request ParseArguments(int count, const char *const *arguments);

class Launcher
{
public:
    // launcherFolder ends with its separator; ownName is the program's file name. Either of them
    // longer than a path may be makes a launcher that reports it and does nothing else.
    Launcher(const char *launcherFolder, const char *ownName);

    // Whether a process other than this one runs a program whose image path contains
    // gameFolder + own file name (compared in lower case).
    bool IsGameRunning(const char *gameFolder) const;
    // Each file that cannot be deleted or copied, or whose path would not fit in a path, is
    // reported through the shared message box; false when anything failed.
    bool SwitchToDirect3D(const char *gameFolder) const;
    bool SwitchToOpenGL(const char *gameFolder) const;
    // 0 when the game started and runs after waitMs or ended with 0 by then; else the start's
    // error code or the game's exit code.
    DWORD RunGame(const char *gameFolder, const std::string &arguments, DWORD waitMs = 5000) const;

    // The whole launch: wait for a running game, switch, start the game (a second time from
    // "\Bin\" when the first start fails). checkIntervalMs is the pause between running checks.
    void Run(const Request &request, DWORD checkIntervalMs = 1000) const;

    // The folder in which a switch without "/BIN:" takes place: the first of "\Bin64\" and
    // "\Bin\" that holds the game program, else "\Bin64\".
    std::string DefaultGameFolder() const;

private:
    // launcher folder + folder + file name; false (and a message) when it does not fit in a path.
    bool GamePath(const char *gameFolder, const char *fileName, std::string &path) const;
    // Deletes the target (a missing one is no failure), then copies the source onto it.
    bool Replace(const char *sourceFolder, const char *sourceName, const char *gameFolder,
                 const char *targetName) const;
    bool Delete(const char *gameFolder, const char *fileName) const;

    std::string m_launcherFolder;
    std::string m_ownName;
};

// The launcher's own folder and file name, from its module path.
Launcher LauncherOfThisProcess();

} // namespace kavroswitch
