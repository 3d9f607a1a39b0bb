// Writing a file so that a failure leaves the old file intact, and narrow paths.
#pragma once

#include "StreamApi.h"
#include "Vector.h"

#include <Fluvia32.h>

namespace kavro {

// A narrow path in the system's ANSI code page, as the stream library reads narrow paths.
class WidePath
{
public:
    explicit WidePath(const char *path)
    {
        if (!path)
            return;
        int n = MultiByteToWideChar(CP_ACP, 0, path, -1, NULL, 0);
        if (n <= 0)
            return;
        m_Text.SetSize(static_cast<uint32_t>(n));
        if (MultiByteToWideChar(CP_ACP, 0, path, -1, m_Text.GetData(), n) != n)
            m_Text.Free();
    }
    const wchar_t *Get() const { return m_Text.GetCount() ? m_Text.GetData() : nullptr; }

private:
    std_vector<wchar_t, 1> m_Text;
};

// The folder part of a path, for a temporary file beside the target: "." for a bare file name;
// a root ("\\", "C:\\") and a drive ("C:") keep what names them.
void FolderOf(const wchar_t *path, std_vector<wchar_t, 1> &folder);

// Has save write the whole body into memory, writes it to a new temporary file in the target's
// folder and only when every byte reached that file puts it in place of the target. Any
// failure leaves the target as it was and removes the temporary file.
template <class Save>
HRESULT SaveToFile(const wchar_t *path, Save save)
{
    if (!path)
        return E_POINTER;
    IStdStream *body = CreateMemoryStream();
    if (!body)
        return E_FAIL;
    HRESULT hr = save(body);
    LONG size = 0;
    body->GetSize(&size);
    body->SetPosition(0);

    std_vector<wchar_t, 1> folder;
    FolderOf(path, folder);
    wchar_t temporary[MAX_PATH + 1];
    bool written = false;
    if (SUCCEEDED(hr) && GetTempFileNameW(folder.GetData(), L"kav", 0, temporary)) {
        IStdStream *file = nullptr;
        if (SUCCEEDED(CreateStreamW(&IID_IStdStream, &CLSID_StdFileStream, temporary, 0xFFFF,
                                    reinterpret_cast<void **>(&file)))) {
            LONG done = 0;
            written = size == 0 || (SUCCEEDED(file->CopyFrom(body, size, &done)) && done == size);
            file->Release();
        }
        if (!written || !MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            written = false;
            DeleteFileW(temporary);
        }
    }
    body->Release();
    if (FAILED(hr))
        return hr;
    return written ? hr : E_FAIL;
}

// The same for a narrow path in the system's ANSI code page.
template <class Save>
HRESULT SaveToFileA(const char *path, Save save)
{
    if (!path)
        return E_POINTER;
    WidePath wide(path);
    return wide.Get() ? SaveToFile(wide.Get(), save) : E_FAIL;
}

} // namespace kavro
