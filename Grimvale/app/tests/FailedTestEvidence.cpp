// What a failed test leaves for the person reading its log: every program folder the test prepared
// (crash dumps, timeline, messages, screenshots, settings, saves) is moved where no later test
// clears it, <build>/programtest-failed/<test>[-N], and the place is printed; for each crash dump
// there, the faulting thread's stack is printed with the functions' names (Minidump.h). A dump the
// driver took of a game it gave up waiting for lies in the program folder itself: its threads'
// stacks were printed as it was taken.
#include "GameDriver.h"
#include "Minidump.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Moves the folder to its new place, or copies it where it cannot be moved.
bool Keep(const std::string &from, const std::string &to)
{
    return MoveFileExA(from.c_str(), to.c_str(), 0) || CopyFolder(from, to);
}

class FailedTestEvidence : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { TakePreparedFolders(); }

    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        std::vector<std::string> folders = TakePreparedFolders();
        folders.erase(std::remove_if(folders.begin(), folders.end(), [](const std::string &f) { return !Exists(f); }),
                      folders.end());
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        if (!test.result()->Failed() || folders.empty())
            return;
        const std::string top = std::string(GRIMVALE_BUILD_DIR) + "\\programtest-failed";
        CreateDirectoryA(top.c_str(), nullptr);
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        for (char &c : name)
            if (strchr("\\/:*?\"<>|", c))
                c = '-';
        std::string place = top + "\\" + name;
        for (int n = 2; Exists(place); ++n)
            place = top + "\\" + name + "-" + std::to_string(n);
        // One folder is kept as the place itself, several each in a folder of its own name.
        if (folders.size() > 1)
            CreateDirectoryA(place.c_str(), nullptr);
        for (const std::string &folder : folders) {
            std::string kept = place;
            if (folders.size() > 1) {
                kept += "\\" + folder.substr(folder.find_last_of('\\') + 1);
                for (int n = 2; Exists(kept); ++n)
                    kept = place + "\\" + folder.substr(folder.find_last_of('\\') + 1) + "-" + std::to_string(n);
            }
            if (!Keep(folder, kept)) {
                printf("The failed test's program folder %s could not be kept (error %lu)\n", folder.c_str(),
                       GetLastError());
                continue;
            }
            printf("The failed test's program folder is kept in %s\n", kept.c_str());
            WIN32_FIND_DATAA found;
            const HANDLE search = FindFirstFileA((kept + "\\Bin\\*.mdmp").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE)
                continue;
            do {
                const std::string dump = kept + "\\Bin\\" + found.cFileName;
                printf("Crash dump %s: the faulting thread's stack\n%s", dump.c_str(),
                       DumpStacks(dump, folder, kept).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
    }
};

// Listens from before the first test: the programs' tests link this file for it.
const bool g_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailedTestEvidence);
    return true;
}();

} // namespace
