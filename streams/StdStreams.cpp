/*
 * Implements the IStdStream objects: CStdStream checks each call's arguments and forwards it to
 * its TStream data side, wrapping the work in GuardAllocation so that running out of memory comes
 * back as the call's result. The compressing and decompressing classes also hold the stream or
 * file their data side works on, and the file-compressing kind writes into a temporary file that
 * Finish moves over the target. Derived destructors destroy the data side before releasing what it
 * works on. DestroyData clears m_data, so the base destructor's own call does nothing more. A
 * private identifier lets CopyFrom recognise a source of this library and borrow its bytes.
 */
#include "StdStreams.h"

#include <AllocationGuard.h>

#include <climits>
#include <cstdio>
#include <cwchar>

namespace fluvia {

// Identifiers the base QueryInterface answers for every kind; IID_IStdCompressionStream is not
// listed because QueryInterface grants it by kind.
const IID IIDList_StdStream[2] = {IID_IStdStream, IID_IUnknownEntry};

namespace {

// Private to this library: QueryInterface answers it with the CStdStream, no reference taken.
constexpr IID IID_FluviaStreamObject = {0x7FF8DB16, 0xC681, 0x4B6E, {0x8B, 0x5A, 0x2D, 0x75, 0x2A, 0xD4, 0x7E, 0xC7}};

// Largest piece CopyFrom moves per round, and the size of its stack buffer: a count of 70000 goes
// as 32768, 32768 and 4464.
constexpr int32_t kCopyPiece = 32768;

// True only for kinds 2 and 4, whose objects are CStdCompressionStream and so can offer Finish and
// Abandon.
bool IsCompressingKind(int32_t kind)
{
    return kind == KIND_COMPRESSION || kind == KIND_FILE_COMPRESSION;
}

// Reads or writes through the stream's data: the checks and the count handed back are the same.
template <typename Buffer, typename Transfer>
HRESULT TransferBytes(Buffer *buffer, LONG count, LONG *done, Transfer transfer)
{
    // The buffer is checked before the count, and both checks return before done is touched, so a
    // caller's done keeps its value on these errors; done itself may be NULL.
    return GuardAllocation([&]() -> HRESULT {
        if (!buffer)
            return E_POINTER;
        if (count <= 0)
            return E_INVALIDARG;
        int32_t n;
        HRESULT hr = transfer(buffer, count, n);
        // Whatever the data side put in n is handed back together with its result.
        if (done)
            *done = n;
        return hr;
    });
}

} // namespace

// ---- CStdStream ---------------------------------------------------------------------------------

// Out of memory is an error code of the stream that met it, never the end of the process.
[[maybe_unused]] const bool g_OutOfMemoryThrows = (SetKavroOutOfMemoryHandler(ThrowBadAlloc), true);

// Takes ownership of data, which DestroyData deletes.
CStdStream::CStdStream(int32_t kind, TStream *data) : m_data(data), m_kind(kind)
{
    RegisterStream(this);
}

CStdStream::~CStdStream()
{
    DestroyData();
    UnregisterStream(this);
}

void CStdStream::DestroyData()
{
    delete m_data;
    // Clearing m_data makes the second call harmless: each derived destructor calls DestroyData
    // first, and the base destructor calls it again.
    m_data = nullptr;
}

STDMETHODIMP CStdStream::QueryInterface(REFIID riid, void **ppv)
{
    // Checked before the identifier list and answered without AddRef, so FromInterface can look a
    // stream up without changing its count.
    if (IsEqualGUID(riid, IID_FluviaStreamObject)) {
        if (!ppv)
            return E_POINTER;
        *ppv = this;
        return S_OK;
    }
    // Granted only to kinds 2 and 4; with a NULL ppv the answer is still S_OK but no reference is
    // taken, which lets callers probe for Finish.
    if (IsEqualGUID(riid, IID_IStdCompressionStream) && IsCompressingKind(m_kind)) {
        if (ppv) {
            *ppv = static_cast<IStdCompressionStream *>(this);
            AddRef();
        }
        return S_OK;
    }
    return TUnknown::QueryInterface(riid, ppv);
}

CStdStream *CStdStream::FromInterface(IStdStream *stream)
{
    void *object = nullptr;
    // Any object that refuses the private identifier, such as a foreign IStdStream, gives NULL. No
    // reference is held on the result, so it is valid only while the caller holds stream.
    if (!stream || FAILED(stream->QueryInterface(IID_FluviaStreamObject, &object)))
        return nullptr;
    return static_cast<CStdStream *>(object);
}

HRESULT STDMETHODCALLTYPE CStdStream::Read(void *buffer, LONG count, LONG *done)
{
    return TransferBytes(buffer, count, done,
                         [this](void *b, LONG c, int32_t &n) { return m_data->Read(b, c, n); });
}

HRESULT STDMETHODCALLTYPE CStdStream::Write(const void *buffer, LONG count, LONG *done)
{
    return TransferBytes(buffer, count, done,
                         [this](const void *b, LONG c, int32_t &n) { return m_data->Write(b, c, n); });
}

// Unlike Read and Write, nothing is checked here: offset and origin go straight to the data side,
// which decides between clamping and refusing, and newPosition may be NULL.
HRESULT STDMETHODCALLTYPE CStdStream::Seek(LONG offset, DWORD origin, LONG *newPosition)
{
    return GuardAllocation([&]() -> HRESULT {
        int32_t position;
        HRESULT hr = m_data->Seek(offset, origin, position);
        if (newPosition)
            *newPosition = position;
        return hr;
    });
}

// Copies in pieces until count bytes are copied or the source has nothing more. A source of this
// library that keeps its bytes in memory lends them, so nothing is copied twice.
HRESULT STDMETHODCALLTYPE CStdStream::CopyFrom(IStdStream *source, LONG count, LONG *done)
{
    return GuardAllocation([&]() -> HRESULT {
        if (!source)
            return E_POINTER;
        // A count below 1 gives E_ABORT, not E_INVALIDARG, and returns before done is set. After
        // that, done starts at 0, so a stream that cannot be written reports nothing copied.
        if (count < 1)
            return E_ABORT;
        if (done)
            *done = 0;
        if (!m_data->CanWrite())
            return E_ABORT;
        CStdStream *ours = FromInterface(source);
        TStream *from = ours ? ours->Data() : nullptr;
        uint8_t piece[kCopyPiece];
        int32_t copied = 0;
        HRESULT hr = S_OK;
        while (copied < count) {
            int32_t want = count - copied < kCopyPiece ? count - copied : kCopyPiece;
            const void *data = nullptr;
            // For a source of this library its data side is first asked to lend up to want bytes
            // in place. A negative answer, or a foreign source, falls back to reading into piece
            // through the interface.
            int32_t got = from ? from->Lend(data, want) : -1;
            if (got < 0) {
                LONG n = 0;
                hr = source->Read(piece, want, &n);
                got = n;
                data = piece;
                if (FAILED(hr))
                    break;
            }
            // Zero bytes from either path means the source is at its end, which ends the copy with
            // the last result. Copying 1000000 bytes from position 1000 of a 100000-byte source
            // stops at 99000.
            if (got == 0)
                break;
            int32_t written;
            hr = m_data->Write(data, got, written);
            // Only what was written counts, so a short write shows in done.
            copied += written;
            if (FAILED(hr))
                break;
        }
        if (done)
            *done = copied;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CStdStream::GetPosition(LONG *position)
{
    return GuardAllocation([&]() -> HRESULT {
        if (!position)
            return E_POINTER;
        int32_t p;
        HRESULT hr = m_data->GetPosition(p);
        *position = p;
        return hr;
    });
}

// The position and size calls check only the out pointer; range rules, such as refusing -1, belong
// to the data side.
HRESULT STDMETHODCALLTYPE CStdStream::SetPosition(LONG position)
{
    return GuardAllocation([&]() -> HRESULT {
        return m_data->SetPosition(position);
    });
}

HRESULT STDMETHODCALLTYPE CStdStream::GetSize(LONG *size)
{
    return GuardAllocation([&]() -> HRESULT {
        if (!size)
            return E_POINTER;
        int32_t n;
        HRESULT hr = m_data->GetSize(n);
        *size = n;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CStdStream::SetSize(LONG size)
{
    return GuardAllocation([&]() -> HRESULT {
        return m_data->SetSize(size);
    });
}

// ---- Compressing kinds --------------------------------------------------------------------------

CStdCompressionStream::CStdCompressionStream(int32_t kind, TZCompressionStream *data, IStdStream *target)
    : CStdStream(kind, data), m_target(target)
{
    // The compressor works on target's data side, so this reference keeps target alive as long as
    // this object; target is NULL for kind 4.
    if (m_target)
        m_target->AddRef();
}

CStdCompressionStream::~CStdCompressionStream()
{
    // The data side is destroyed before target is released, because completing the zlib stream may
    // still write to target's data.
    DestroyData();
    if (m_target)
        m_target->Release();
}

HRESULT STDMETHODCALLTYPE CStdCompressionStream::Finish()
{
    return GuardAllocation([&]() -> HRESULT {
        return Compressor()->Finish();
    });
}

HRESULT STDMETHODCALLTYPE CStdCompressionStream::Abandon()
{
    return Compressor()->Abandon();
}

namespace {

// A name beside path for the data of a file being written: path.<process>-<n>.tmp
HRESULT CreateTemporaryFile(const wchar_t *path, TFileStream *&file)
{
    // Shared by every call and raised with InterlockedIncrement, so concurrent creations in one
    // process get different names; the process id separates processes.
    static LONG counter = 0;
    size_t length = wcslen(path);
    // Room for path plus 32 characters. The dot, up to 8 hex digits of process id, the dash, up to
    // 8 hex digits of counter, ".tmp" and the terminator need 23.
    wchar_t *name = static_cast<wchar_t *>(KavroAlloc((length + 32) * sizeof(wchar_t)));
    HRESULT hr = E_FAIL;
    // CREATE_NEW refuses an existing name, so only a file-exists answer moves on to the next
    // number. Any other result ends the loop, and after 100 clashes the last error is returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        swprintf(name, length + 32, L"%ls.%lx-%lx.tmp", path, GetCurrentProcessId(),
                 static_cast<unsigned long>(InterlockedIncrement(&counter)));
        hr = TFileStream::Open(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, file);
        if (hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) && hr != HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
            break;
    }
    KavroFree(name);
    return hr;
}

} // namespace

HRESULT CStdFileCompressionStream::Create(const wchar_t *path, int zlibLevel, CStdStream *&out)
{
    out = nullptr;
    // A missing path is allowed, since the target is written only at Finish; a directory is
    // refused at once.
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return E_FAIL;
    // The target must be one that can be written now: an existing file not in use, or a name
    // under which a file can be created (tried with a file that goes away when closed). It is
    // left as it is until the stream finishes, so that it survives any failure on the way.
    HANDLE probe = attributes != INVALID_FILE_ATTRIBUTES
                       ? CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL)
                       : CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (probe == INVALID_HANDLE_VALUE)
        return E_FAIL;
    // The probe is only a test: closing it frees the target, or removes the file it just created
    // through FILE_FLAG_DELETE_ON_CLOSE.
    CloseHandle(probe);
    TFileStream *file;
    TZCompressionStream *compressor = nullptr;
    HRESULT hr = CreateTemporaryFile(path, file);
    if (SUCCEEDED(hr)) {
        hr = TZCompressionStream::Create(file, zlibLevel, path, compressor);
        if (FAILED(hr)) {
            // The name is copied before the file object is deleted, because FileName belongs to
            // it; then the empty temporary file is removed.
            wchar_t *name = DuplicateString(file->FileName());
            delete file;
            DeleteFileW(name);
            KavroFree(name);
        }
    }
    // Every failure other than E_OUTOFMEMORY is reported as E_FAIL.
    if (FAILED(hr))
        return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    // The new object owns the compressor, the temporary file and a copy of path.
    out = new CStdFileCompressionStream(compressor, file, DuplicateString(path));
    return S_OK;
}

CStdFileCompressionStream::CStdFileCompressionStream(TZCompressionStream *data, TFileStream *file, wchar_t *path)
    : CStdCompressionStream(KIND_FILE_COMPRESSION, data, nullptr), m_file(file), m_path(path)
{
}

// Completes the zlib stream in the temporary file, closes it and moves it over the target. On
// any failure the temporary file is removed and the target stays as it was.
HRESULT STDMETHODCALLTYPE CStdFileCompressionStream::Finish()
{
    return GuardAllocation([&]() -> HRESULT {
        // Finish runs once; later calls, including the one from the destructor, return the saved
        // result, which is E_ABORT after Abandon.
        if (m_done)
            return m_result;
        m_done = true;
        HRESULT hr = Compressor()->Finish();
        // The file is closed even when compression failed, and the first failure is the one kept.
        HRESULT closed = m_file->Close();
        if (SUCCEEDED(hr))
            hr = closed;
        const wchar_t *temporary = m_file->FileName();
        if (SUCCEEDED(hr) && !MoveFileExW(temporary, m_path, MOVEFILE_REPLACE_EXISTING)) {
            DWORD error = GetLastError();
            // Falls back to E_FAIL when GetLastError gives 0, so a failed move is never reported
            // as success.
            hr = error ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        if (FAILED(hr))
            DeleteFileW(temporary);
        m_result = hr;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CStdFileCompressionStream::Abandon()
{
    // Refused after Finish or an earlier Abandon, so a target already replaced is never touched.
    if (m_done)
        return E_ABORT;
    m_done = true;
    m_result = E_ABORT;
    Compressor()->Abandon();
    m_file->Close();
    DeleteFileW(m_file->FileName());
    return S_OK;
}

CStdFileCompressionStream::~CStdFileCompressionStream()
{
    // A stream released without Finish or Abandon still commits its data to the target here. The
    // data side goes before the file it was created over.
    Finish();
    DestroyData();
    delete m_file;
    KavroFree(m_path);
}

// ---- Decompressing kinds ------------------------------------------------------------------------

CStdDecompressionStream::CStdDecompressionStream(int32_t kind, TZDecompressionStream *data, IStdStream *source)
    : CStdStream(kind, data), m_source(source)
{
    // Held because the decompressor reads from source's data side; source is NULL for kind 5.
    if (m_source)
        m_source->AddRef();
}

CStdDecompressionStream::~CStdDecompressionStream()
{
    DestroyData();
    if (m_source)
        m_source->Release();
}

HRESULT CStdFileDecompressionStream::Create(const wchar_t *path, CStdStream *&out)
{
    out = nullptr;
    DWORD attributes = GetFileAttributesW(path);
    // Unlike file compression, the file must already exist.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return E_FAIL;
    TFileStream *file;
    // An open failure becomes E_FAIL, while a failure to start decompressing keeps the code
    // TZDecompressionStream::Create returned.
    if (FAILED(TFileStream::Open(path, GENERIC_READ, 0, OPEN_EXISTING, file)))
        return E_FAIL;
    TZDecompressionStream *decompressor;
    HRESULT hr = TZDecompressionStream::Create(file, path, decompressor);
    if (FAILED(hr)) {
        delete file;
        return hr;
    }
    out = new CStdFileDecompressionStream(decompressor, file);
    return S_OK;
}

CStdFileDecompressionStream::CStdFileDecompressionStream(TZDecompressionStream *data, TFileStream *file)
    : CStdDecompressionStream(KIND_FILE_DECOMPRESSION, data, nullptr), m_file(file)
{
}

CStdFileDecompressionStream::~CStdFileDecompressionStream()
{
    // The decompressor is destroyed first because it was created over m_file.
    DestroyData();
    delete m_file;
}

} // namespace fluvia
