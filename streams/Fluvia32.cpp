// The exports of Fluvia32: stream creation and the tracing of unreleased streams.
#include "StdStreams.h"

#include <AllocationGuard.h>

#include <cstring>

using namespace fluvia;

namespace {

template <class Record, class Fill>
DWORD EnumStreams(Record *records, DWORD count, Fill fill)
{
    // With no records or a zero count only the number of listed streams is answered, so a caller
    // can size its array first; otherwise the answer is the number of records filled, at most
    // count.
    DWORD listed = ListedStreamCount();
    if (!records || count == 0)
        return listed;
    DWORD n = count < listed ? count : listed;
    for (DWORD i = 0; i < n; ++i) {
        // Each description is read into a buffer of KAVRO_PATH_CHARS wide characters, then copied
        // into the record by fill, which narrows it for the A variant.
        wchar_t text[KAVRO_PATH_CHARS];
        records[i].pStream = ListedStream(i, text);
        fill(records[i].szDescription, text);
    }
    return n;
}

// ---- Creation -----------------------------------------------------------------------------------

bool Is(const CLSID *kind, const CLSID &which)
{
    return IsEqualGUID(*kind, which);
}

HRESULT CreateFileKind(const wchar_t *path, DWORD mode, CStdStream *&out)
{
    out = nullptr;
    if (!path)
        return E_POINTER;
    // These three exact mode values are refused before any bit is examined.
    if (mode == 0x10 || mode == 0x21 || mode == 0x30)
        return E_INVALIDARG;
    // Only the low 16 bits choose the access, sharing and disposition below.
    DWORD m = mode & 0xFFFF;
    // For every mode but STDSTREAM_CREATE the path must already exist and must not be a directory.
    if (mode != STDSTREAM_CREATE) {
        DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return E_FAIL;
    }
    DWORD access, disposition, sharing = m & 0xF0;
    // When bits 8 to 15 are all set, the file is created or truncated for reading and writing; if
    // bits 0 to 7 are all set too, sharing becomes 0x10, index 1 of kSharing.
    if ((m & 0xFF00) == 0xFF00) {
        disposition = CREATE_ALWAYS;
        access = GENERIC_READ | GENERIC_WRITE;
        if ((m & 0xFF) == 0xFF)
            sharing = 0x10;
    } else {
        disposition = OPEN_EXISTING;
        // Bits 0 and 1 pick the access; the value 3 maps to 0 and is refused.
        static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
        access = kAccess[m & 3];
        if (!access)
            return E_FAIL;
    }
    static const DWORD kSharing[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // Bits 4 to 7 index kSharing; indexes above 4 are refused, and indexes 0 and 1 both share
    // nothing. Example: m 0x0022 opens the existing file for reading and writing with
    // FILE_SHARE_READ.
    if ((sharing >> 4) >= sizeof(kSharing) / sizeof(kSharing[0]))
        return E_FAIL;
    TFileStream *file;
    // Any open failure is reported as E_FAIL rather than the Win32 error that TFileStream::Open
    // answers.
    if (FAILED(TFileStream::Open(path, access, kSharing[sharing >> 4], disposition, file)))
        return E_FAIL;
    out = new CStdStream(KIND_FILE, file);
    return S_OK;
}

HRESULT CreateOverStream(const CLSID *kind, IStdStream *other, DWORD mode, CStdStream *&out)
{
    out = nullptr;
    if (!other)
        return E_POINTER;
    // Only streams made by this library are accepted; FromInterface answering NULL becomes
    // E_INVALIDARG.
    CStdStream *ours = CStdStream::FromInterface(other);
    if (!ours)
        return E_INVALIDARG;
    TStream *data = ours->Data();
    // The underlying file's path is passed on only when the wrapped data object is a TFileStream,
    // matched by its class name.
    const wchar_t *path = strcmp(data->ClassName(), "TFileStream") == 0 ? data->FileName() : nullptr;
    if (Is(kind, CLSID_StdCompressionStream)) {
        int level = ZlibLevel(mode);
        // ZlibLevel answers below -1 for a mode it does not accept.
        if (level < -1)
            return E_INVALIDARG;
        TZCompressionStream *compressor;
        HRESULT hr = TZCompressionStream::Create(data, level, path, compressor);
        if (FAILED(hr))
            return hr;
        out = new CStdCompressionStream(KIND_COMPRESSION, compressor, other);
        return S_OK;
    }
    // Any kind reaching here that is not the compression kind is handled as decompression;
    // CreateStream calls this function only for those two kinds.
    TZDecompressionStream *decompressor;
    HRESULT hr = TZDecompressionStream::Create(data, path, decompressor);
    if (FAILED(hr))
        return hr;
    out = new CStdDecompressionStream(KIND_DECOMPRESSION, decompressor, other);
    return S_OK;
}

HRESULT CreateStream(const CLSID *kind, const void *source, DWORD mode, CStdStream *&out)
{
    out = nullptr;
    if (Is(kind, CLSID_StdFileStream))
        return CreateFileKind(static_cast<const wchar_t *>(source), mode, out);
    if (Is(kind, CLSID_StdMemoryStream)) {
        out = new CStdStream(KIND_MEMORY, new TStdMemoryStream);
        return S_OK;
    }
    if (Is(kind, CLSID_StdCompressionStream) || Is(kind, CLSID_StdDecompressionStream))
        return CreateOverStream(kind, static_cast<IStdStream *>(const_cast<void *>(source)), mode, out);
    if (Is(kind, CLSID_StdFileCompressionStream)) {
        if (!source)
            return E_POINTER;
        int level = ZlibLevel(mode);
        if (level < -1)
            return E_INVALIDARG;
        return CStdFileCompressionStream::Create(static_cast<const wchar_t *>(source), level, out);
    }
    if (Is(kind, CLSID_StdFileDecompressionStream)) {
        if (!source)
            return E_POINTER;
        return CStdFileDecompressionStream::Create(static_cast<const wchar_t *>(source), out);
    }
    // Kinds not matched above are refused with STDSTREAM_E_UNKNOWNKIND.
    return STDSTREAM_E_UNKNOWNKIND;
}

} // namespace


// ---- Exports ------------------------------------------------------------------------------------

extern "C" {

HRESULT WINAPI CreateStreamW(const IID *riid, const CLSID *kind, const void *source, DWORD mode, void **out)
{
    return GuardAllocation([&]() -> HRESULT {
        // *out is cleared as soon as it is known to be non-NULL, so every failure before the final
        // QueryInterface leaves it NULL.
        if (!out)
            return E_POINTER;
        *out = NULL;
        if (!riid || !kind)
            return E_POINTER;
        if (!IsEqualGUID(*riid, IID_IStdStream))
            return E_NOINTERFACE;
        CStdStream *stream;
        HRESULT hr = CreateStream(kind, source, mode, stream);
        if (FAILED(hr))
            return hr;
        return stream->QueryInterface(IID_IStdStream, out);
    });
}

// Paths come in the system's ANSI code page; the stream-over-stream kinds pass through.
HRESULT WINAPI CreateStreamA(const IID *riid, const CLSID *kind, const void *source, DWORD mode, void **out)
{
    return GuardAllocation([&]() -> HRESULT {
        // Only the three kinds that take a file path need their source converted; the others go
        // straight to CreateStreamW.
        bool takesPath = kind && (Is(kind, CLSID_StdFileStream) || Is(kind, CLSID_StdFileCompressionStream) ||
                                  Is(kind, CLSID_StdFileDecompressionStream));
        if (!takesPath)
            return CreateStreamW(riid, kind, kind && Is(kind, CLSID_StdMemoryStream) ? nullptr : source, mode, out);
        // A NULL path is refused here only for the plain file kind; for the two file-compression
        // kinds it is converted as empty text and passed on.
        if (!source && Is(kind, CLSID_StdFileStream)) {
            if (out)
                *out = NULL;
            return E_POINTER;
        }
        const char *narrow = source ? static_cast<const char *>(source) : "";
        // The first call measures the wide length including the terminator; the second converts
        // into a buffer of exactly that many characters.
        int n = MultiByteToWideChar(CP_ACP, 0, narrow, -1, NULL, 0);
        if (n <= 0) {
            if (out)
                *out = NULL;
            return E_INVALIDARG;
        }
        wchar_t *path = static_cast<wchar_t *>(KavroAlloc(n * sizeof(wchar_t)));
        MultiByteToWideChar(CP_ACP, 0, narrow, -1, path, n);
        HRESULT hr = CreateStreamW(riid, kind, path, mode, out);
        // The converted path is freed once CreateStreamW returns, so whatever keeps the path must
        // hold its own copy, as TFileStream::Open does with DuplicateString.
        KavroFree(path);
        return hr;
    });
}

int WINAPI EnableStreamTracing(int enable)
{
    SetStreamTracing(enable);
    // Always answers 0, whatever the previous setting was.
    return 0;
}

int WINAPI StreamTracingEnabled()
{
    return StreamTracing();
}

DWORD WINAPI EnumUnreleasedStreamsA(UNRELEASEDSTREAMA *records, DWORD count)
{
    return EnumStreams(records, count, [](char *out, const wchar_t *text) {
        // Each description is narrowed into at most KAVRO_PATH_CHARS bytes of the record.
        CopyStringW2A(out, KAVRO_PATH_CHARS, text);
    });
}

DWORD WINAPI EnumUnreleasedStreamsW(UNRELEASEDSTREAMW *records, DWORD count)
{
    return EnumStreams(records, count, [](wchar_t *out, const wchar_t *text) {
        CopyStringW(out, text, KAVRO_PATH_CHARS);
    });
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    // Succeeds for every notification without doing anything.
    return TRUE;
}

}
