// Detection of the installed DirectX version for the GL_VERSION answer: from the DirectX
// diagnostics, else from the versions of the system's DirectX files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace kgl {

struct DirectXRelease
{
    DWORD major = 0, minor = 0;
    char letter = ' ';
};

// Reads a file's four-part version as dwFileVersionMS:dwFileVersionLS.
using FileVersionReader = std::function<HRESULT(const char *name, uint64_t &version)>;

HRESULT ReadFileVersion(const char *path, uint64_t *version);
// Walks the table of DirectX files (names such as "\\ddraw.dll", relative to the system folder);
// never fails: without a match the release is 0.0.
DirectXRelease ReadVersionFromFiles(const FileVersionReader &read);
HRESULT ReadVersionFromSystemFiles(DirectXRelease &release);
HRESULT ReadVersionFromDiagnostics(DirectXRelease &release);
HRESULT DetectDirectXVersion(DWORD &number, char *text, size_t size);
// The GL_VERSION text: the version, "DirectX not installed" or "Unknown <code>", at most 126 characters.
void GetDirectXVersionText(char *text, size_t size);
// The same rule on an already detected outcome.
void FormatDirectXVersionText(HRESULT detection, DWORD number, const char *version, char *text, size_t size);

} // namespace kgl
