// The Direct3D 9 copy of the game, read from its import tables: no module of its folder may
// import the platform's OpenGL or GLU (under Wine, a module that does gets Wine's and draws
// nowhere), and every library of the build that a module imports lies in the folder itself.
#include "ImportTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return s;
}

// Module name (lower case) to the DLLs it imports (lower case).
std::map<std::string, std::set<std::string>> ImportsOfFolder(const std::string &folder)
{
    std::map<std::string, std::set<std::string>> imports;
    for (const std::string &module : ModulesInFolder(folder)) {
        std::vector<std::string> dlls;
        std::string error;
        EXPECT_TRUE(ReadImportedDlls(folder + "\\" + module, dlls, error)) << error;
        std::set<std::string> &set = imports[Lower(module)];
        for (const std::string &dll : dlls)
            set.insert(Lower(dll));
    }
    return imports;
}

// The modules of the map that import one of the names.
std::set<std::string> Importers(const std::map<std::string, std::set<std::string>> &imports,
                                std::initializer_list<const char *> names)
{
    std::set<std::string> found;
    for (const auto &module : imports)
        for (const char *name : names)
            if (module.second.count(name))
                found.insert(module.first);
    return found;
}

const std::string kCopy = GRIMVALE_D3D9_BIN;
const std::string kShipped = GRIMVALE_BIN;

} // namespace

TEST(D3D9Folder, NoModuleImportsThePlatformsOpenGLOrGLU)
{
    const auto imports = ImportsOfFolder(kCopy);
    for (const char *module : {"grimvale.exe", "kavroengine32.dll", "kavrocggl32.dll", "kavrogl32.dll", "kavroglu32.dll"})
        EXPECT_TRUE(imports.count(module)) << module << " is missing from " << kCopy;
    EXPECT_EQ(std::set<std::string>(), Importers(imports, {"opengl32.dll", "glu32.dll"}));
    // The modules that call OpenGL draw through the renderer, by its own name; the engine's Cg
    // calls go to the renderer's Cg OpenGL runtime.
    const auto renderer = Importers(imports, {"kavrogl32.dll"});
    for (const char *module : {"grimvale.exe", "kavrocggl32.dll", "kavroengine32.dll"})
        EXPECT_TRUE(renderer.count(module)) << module << " does not draw through the renderer";
    EXPECT_EQ(std::set<std::string>{"kavroengine32.dll"}, Importers(imports, {"kavrocggl32.dll"}));
}

TEST(D3D9Folder, EveryLibraryOfTheBuildThatIsImportedLiesInTheFolder)
{
    // A library missing here would be taken from bin/, where it may import the platform's OpenGL.
    const auto copy = ImportsOfFolder(kCopy);
    std::set<std::string> own;
    for (const std::string &module : ModulesInFolder(kShipped))
        own.insert(Lower(module));
    for (const auto &module : copy)
        for (const std::string &dll : module.second) {
            if (own.count(dll)) {
                EXPECT_TRUE(copy.count(dll)) << module.first << " imports " << dll << ", which is not in " << kCopy;
            }
        }
}

TEST(D3D9Folder, TheShippedFolderIsSeenToImportThePlatformsOpenGL)
{
    // The same reading of the shipped program's folder finds what the copy must not have.
    const auto imports = ImportsOfFolder(kShipped);
    const auto importers = Importers(imports, {"opengl32.dll"});
    for (const char *module : {"grimvale.exe", "kavroengine32.dll", "cggl.dll"})
        EXPECT_TRUE(importers.count(module)) << module;
    std::vector<std::string> dlls;
    std::string error;
    EXPECT_FALSE(ReadImportedDlls(kShipped + "\\no such module.dll", dlls, error));
    EXPECT_FALSE(error.empty());
}
