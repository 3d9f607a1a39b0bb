// Helpers for the tests and the benchmark of Fluvia32.
#pragma once

#include <Fluvia32.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fluviatest {

// Text that compresses like prose: words drawn from a small vocabulary.
inline void FillText(uint8_t *out, size_t size, uint32_t &state)
{
    // Thirty words; each is followed by a space, or by a newline about one time in 13, so the
    // output repeats the way prose does and compresses well.
    static const char *const kWords[] = {
        "the", "stream", "of", "grim", "vale", "and", "monster", "wanders", "through", "dark",
        "halls", "where", "light", "falls", "on", "stone", "water", "shield", "ammunition", "a",
        "level", "save", "is", "written", "compressed", "to", "disk", "under", "armour", "power",
    };
    size_t n = 0;
    while (n < size) {
        // The state belongs to the caller, so consecutive blocks in MixedData continue one
        // sequence instead of restarting it.
        state = state * 1664525u + 1013904223u;
        // The upper bits pick the word, because the low bits of this kind of generator cycle
        // quickly.
        const char *word = kWords[(state >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        // A word is cut off when the buffer ends: with 5 bytes left, "stream" becomes "strea" and
        // no separator follows.
        for (const char *c = word; *c && n < size; ++c)
            out[n++] = static_cast<uint8_t>(*c);
        if (n < size)
            out[n++] = (state >> 8) % 13 == 0 ? '\n' : ' ';
    }
}

// Bytes that do not compress.
inline void FillRandom(uint8_t *out, size_t size, uint32_t &state)
{
    for (size_t i = 0; i < size; ++i) {
        // Each xorshift step mixes the state; a state of zero would stay zero, which is why
        // MixedData never starts from a seed of 0.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<uint8_t>(state >> 11);
    }
}

// Half text, half random, alternating in blocks of `block` bytes.
inline std::vector<uint8_t> MixedData(size_t size, uint32_t seed = 1, size_t block = 1 << 20)
{
    std::vector<uint8_t> data(size);
    // A seed of 0 becomes 1.
    uint32_t state = seed ? seed : 1;
    // Blocks alternate, starting with text: size 250000 and block 100000 give 100000 bytes of
    // text, then 100000 random bytes, then 50000 bytes of text.
    for (size_t at = 0, i = 0; at < size; at += block, ++i) {
        size_t n = size - at < block ? size - at : block;
        if (i % 2 == 0)
            FillText(data.data() + at, n, state);
        else
            FillRandom(data.data() + at, n, state);
    }
    return data;
}

inline IStdStream *CreateStream(const CLSID &kind, const void *source, DWORD mode, HRESULT *result = nullptr)
{
    // out starts non-null, so a result that callers compare with nullptr reads as a failure only
    // when CreateStreamW itself stores null there.
    void *out = reinterpret_cast<void *>(1);
    HRESULT hr = CreateStreamW(&IID_IStdStream, &kind, source, mode, &out);
    if (result)
        *result = hr;
    return static_cast<IStdStream *>(out);
}

// Writes data in pieces of at most `piece` bytes; answers the first failure.
inline HRESULT WriteAll(IStdStream *stream, const uint8_t *data, size_t size, size_t piece)
{
    for (size_t at = 0; at < size;) {
        // Every piece must fit in a LONG; the last piece takes whatever is left.
        LONG n = static_cast<LONG>(size - at < piece ? size - at : piece), done = 0;
        HRESULT hr = stream->Write(data + at, n, &done);
        if (FAILED(hr))
            return hr;
        // A call that succeeds but writes fewer bytes than asked still ends the loop, as E_FAIL.
        if (done != n)
            return E_FAIL;
        at += n;
    }
    return S_OK;
}

// Reads in pieces until a read returns nothing or fails; *result is the last read's result.
inline std::vector<uint8_t> ReadAll(IStdStream *stream, LONG piece, HRESULT *result = nullptr)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(piece);
    HRESULT hr;
    for (;;) {
        // A read that leaves done unset counts as returning nothing and ends the loop.
        LONG done = -1;
        hr = stream->Read(buffer.data(), piece, &done);
        // Bytes delivered by a failing read are still kept before the loop stops.
        if (done > 0)
            out.insert(out.end(), buffer.begin(), buffer.begin() + done);
        if (FAILED(hr) || done <= 0)
            break;
    }
    if (result)
        *result = hr;
    return out;
}

// A fresh folder under the temporary directory, removed with its files at the end.
class TempDir
{
public:
    TempDir()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        // The counter is shared by every TempDir in the process; together with the process id it
        // keeps names apart between runs.
        static int counter = 0;
        for (;;) {
            m_dir = std::wstring(base) + L"fluvia" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                    std::to_wstring(++counter);
            // If a folder with that name already exists, the next number is tried.
            if (CreateDirectoryW(m_dir.c_str(), NULL))
                break;
        }
    }
    ~TempDir() { Remove(m_dir); }

    std::wstring Path(const std::wstring &name) const { return m_dir + L"\\" + name; }
    // Characters are converted one at a time by casting, so only single-byte names come through
    // unchanged.
    std::string PathA(const std::string &name) const
    {
        std::wstring w = Path(std::wstring(name.begin(), name.end()));
        return std::string(w.begin(), w.end());
    }
    // Names of the entries in the folder.
    std::vector<std::wstring> List() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        // Entries come in the order the directory search returns them.
        HANDLE find = FindFirstFileW((m_dir + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
        return names;
    }

private:
    // Removal is depth-first: subfolders are emptied before RemoveDirectoryW runs on them, and any
    // failure is ignored.
    static void Remove(const std::wstring &dir)
    {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring path = dir + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL), DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(dir.c_str());
    }

    std::wstring m_dir;
};

inline std::vector<uint8_t> FileBytes(const std::wstring &path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    // A file that cannot be opened gives an empty result, the same as an empty file.
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    uint8_t buffer[65536];
    DWORD n;
    while (ReadFile(file, buffer, sizeof(buffer), &n, NULL) && n > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    CloseHandle(file);
    return bytes;
}

inline bool WriteFileBytes(const std::wstring &path, const std::vector<uint8_t> &bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    // An empty vector skips WriteFile; n stays 0 and matches the size 0.
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, NULL);
    CloseHandle(file);
    return ok && n == bytes.size();
}

inline bool FileExists(const std::wstring &path)
{
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace fluviatest
