// The DLL names a Windows module imports, read from its file's import tables (ordinary and
// delay-loaded), without loading it.
#pragma once

#include <string>
#include <vector>

// False when the file cannot be read or is no PE image; the names keep their spelling.
bool ReadImportedDlls(const std::string &path, std::vector<std::string> &dlls, std::string &error);

// The .exe and .dll files of a folder (names only).
std::vector<std::string> ModulesInFolder(const std::string &folder);
