/*
 * Finds the installed DirectX release and turns it into a number and a text. The DirectX
 * diagnostics COM provider is asked first for the system's major, minor and letter. If that fails,
 * the versions of known system files are read and matched against a table of minimums per release.
 * FormatDirectXVersionText then chooses between an error text, a not-installed text and the
 * version text.
 */
#include "DirectXVersion.h"

#include "GLConvert.h"
#include "Helpers.h"

#include <dxdiag.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>

namespace kgl {

namespace {

// Packs four 16-bit fields the way VS_FIXEDFILEINFO's MS and LS words combine, so versions compare
// with a plain <; for example, Version(4,8,0,400) is 0x0004000800000190.
constexpr uint64_t Version(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return (a << 48) | (b << 32) | (c << 16) | d;
}

// One release test: the file whose version proves the release, its minimum version, and anyVersion
// for a row that is met by the file merely being readable.
struct FileRow
{
    const char *file;
    uint64_t minimum4;     // the only minimum, or the one for files of major version 4
    uint64_t minimum5;     // for files of major version 5; 0 when the row has one minimum
    DirectXRelease release;
    bool anyVersion;
};

// Rows run from the oldest release to the newest; ReadVersionFromFiles keeps the last row met, so
// the order decides the answer.
const FileRow kFileRows[] = {
    {"\\ddraw.dll", Version(4, 2, 0, 95), 0, {1, 0, ' '}, false},
    {"\\ddraw.dll", Version(4, 3, 0, 1096), 0, {2, 0, ' '}, false},
    {"\\ddraw.dll", Version(4, 4, 0, 68), 0, {3, 0, ' '}, false},
    {"\\d3drg8x.dll", Version(4, 4, 0, 70), 0, {3, 0, 'a'}, false},
    {"\\ddraw.dll", Version(4, 5, 0, 155), 0, {5, 0, ' '}, false},
    {"\\ddraw.dll", Version(4, 6, 0, 318), 0, {6, 0, ' '}, false},
    {"\\ddraw.dll", Version(4, 6, 0, 436), 0, {6, 1, ' '}, false},
    {"\\dplayx.dll", Version(4, 6, 3, 518), 0, {6, 1, 'a'}, false},
    {"\\ddraw.dll", Version(4, 7, 0, 700), 0, {7, 0, ' '}, false},
    {"\\dinput.dll", Version(4, 7, 0, 716), 0, {7, 0, 'a'}, false},
    {"\\ddraw.dll", Version(4, 8, 0, 400), Version(5, 1, 2258, 400), {8, 0, ' '}, false},
    {"\\d3d8.dll", Version(4, 8, 1, 881), Version(5, 1, 2600, 881), {8, 1, ' '}, false},
    {"\\d3d8.dll", Version(4, 8, 1, 901), Version(5, 1, 2600, 901), {8, 1, 'a'}, false},
    {"\\mpg2splt.ax", Version(6, 3, 1, 885), 0, {8, 1, 'b'}, false},
    {"\\dpnet.dll", Version(4, 9, 0, 134), Version(5, 2, 3677, 134), {8, 2, ' '}, false},
    {"\\d3d9.dll", 0, 0, {9, 0, ' '}, true},
};

// DirectX diagnostics provider class and interface.
const GUID kClsidDxDiagProvider = {0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
const GUID kIidDxDiagProvider = {0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};

// Reads a DWORD property; it returns false when the property is missing or not VT_UI4, leaving
// value unchanged. VariantClear frees whatever GetProp filled in.
bool ReadUInt(IDxDiagContainer *c, const wchar_t *name, DWORD &value)
{
    VARIANT v;
    VariantInit(&v);
    bool ok = SUCCEEDED(c->GetProp(name, &v)) && v.vt == VT_UI4;
    if (ok)
        value = v.ulVal;
    VariantClear(&v);
    return ok;
}

// Keeps only the first character of a string property in the ANSI code page; a null or empty
// string gives '\0' and still counts as success.
bool ReadLetter(IDxDiagContainer *c, const wchar_t *name, char &letter)
{
    VARIANT v;
    VariantInit(&v);
    bool ok = SUCCEEDED(c->GetProp(name, &v)) && v.vt == VT_BSTR;
    if (ok) {
        char text[10] = {0};
        if (v.bstrVal)
            WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, text, sizeof(text) - 1, nullptr, nullptr);
        letter = text[0];
    }
    VariantClear(&v);
    return ok;
}

} // namespace

// Writes the file version as (MS << 32) | LS, the same layout as Version(). It returns
// E_INVALIDARG on null arguments and E_FAIL when the file has no readable version resource.
HRESULT ReadFileVersion(const char *path, uint64_t *version)
{
    if (!path || !version)
        return E_INVALIDARG;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (!size)
        return E_FAIL;
    ByteBuffer info(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The root block must hold a full VS_FIXEDFILEINFO before its fields are read.
    if (!GetFileVersionInfoA(path, 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return E_FAIL;
    *version = (static_cast<uint64_t>(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
    return S_OK;
}

DirectXRelease ReadVersionFromFiles(const FileVersionReader &read)
{
    DirectXRelease answer;
    for (const FileRow &row : kFileRows) {
        uint64_t version = 0;
        if (FAILED(read(row.file, version)))
            continue;
        if (row.anyVersion) {
            answer = row.release;
            break;
        }
        uint64_t minimum = row.minimum4;
        if (row.minimum5) {
            uint64_t major = version >> 48;
            if (major == 5)
                minimum = row.minimum5;
            else if (major != 4)
                continue;
        }
        if (version >= minimum)
            answer = row.release;
    }
    return answer;
}

HRESULT ReadVersionFromSystemFiles(DirectXRelease &release)
{
    char folder[512];
    // A failed or truncated call leaves the folder empty, and the paths are then the bare row
    // names.
    UINT length = GetSystemDirectoryA(folder, sizeof(folder));
    if (!length || length >= sizeof(folder))
        folder[0] = '\0';
    release = ReadVersionFromFiles([&](const char *name, uint64_t &version) {
        char path[512];
        CopyStringA(path, folder, sizeof(path));
        AppendStringA(path, sizeof(path), name);
        return ReadFileVersion(path, &version);
    });
    // Returns S_OK even when no file matched; release then holds the default value.
    return S_OK;
}

HRESULT ReadVersionFromDiagnostics(DirectXRelease &release)
{
    // CoUninitialize is paired only with a successful CoInitialize, which includes S_FALSE when
    // COM is already set up on this thread.
    bool comReady = SUCCEEDED(CoInitialize(nullptr));
    bool ok = false;
    IDxDiagProvider *provider = nullptr;
    IDxDiagContainer *root = nullptr, *system = nullptr;
    if (SUCCEEDED(CoCreateInstance(kClsidDxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, kIidDxDiagProvider,
                                   reinterpret_cast<void **>(&provider))) && provider) {
        DXDIAG_INIT_PARAMS params = {};
        params.dwSize = sizeof(params);
        params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
        params.bAllowWHQLChecks = FALSE;
        params.pReserved = nullptr;
        if (SUCCEEDED(provider->Initialize(&params)) && SUCCEEDED(provider->GetRootContainer(&root)) && root &&
            SUCCEEDED(root->GetChildContainer(L"DxDiag_SystemInfo", &system)) && system) {
            DirectXRelease r;
            // All three properties must be read; otherwise release is left untouched.
            ok = ReadUInt(system, L"dwDirectXVersionMajor", r.major) &&
                 ReadUInt(system, L"dwDirectXVersionMinor", r.minor) &&
                 ReadLetter(system, L"szDirectXVersionLetter", r.letter);
            if (ok)
                release = r;
        }
    }
    if (system)
        system->Release();
    if (root)
        root->Release();
    if (provider)
        provider->Release();
    if (comReady)
        CoUninitialize();
    return ok ? S_OK : E_FAIL;
}

HRESULT DetectDirectXVersion(DWORD &number, char *text, size_t size)
{
    DirectXRelease release;
    // The file scan runs only when the diagnostics read fails.
    if (FAILED(ReadVersionFromDiagnostics(release)) && FAILED(ReadVersionFromSystemFiles(release)))
        return E_FAIL;
    number = DirectXVersionNumber(release.major, release.minor, release.letter);
    DirectXVersionText(release.major, release.minor, release.letter, text, size);
    return S_OK;
}

// A failed detection gives "Unknown " followed by the HRESULT in hex, a zero number gives the
// not-installed text, and otherwise the detected version text is used.
void FormatDirectXVersionText(HRESULT detection, DWORD number, const char *version, char *text, size_t size)
{
    char buffer[128];
    if (FAILED(detection))
        snprintf(buffer, sizeof(buffer), "Unknown %lX", static_cast<unsigned long>(detection));
    else if (number == 0)
        CopyStringA(buffer, "DirectX not installed", sizeof(buffer));
    else
        CopyStringA(buffer, version, sizeof(buffer));
    buffer[126] = '\0';
    CopyStringA(text, buffer, size);
}

void GetDirectXVersionText(char *text, size_t size)
{
    DWORD number = 0;
    // The buffer of ten bytes receives the version text from DetectDirectXVersion.
    char version[10] = "";
    HRESULT hr = DetectDirectXVersion(number, version, sizeof(version));
    FormatDirectXVersionText(hr, number, version, text, size);
}

} // namespace kgl
