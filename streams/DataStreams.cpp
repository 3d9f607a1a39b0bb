/*
 * Implements the two data-side streams: a file stream over a Win32 handle, and a memory stream
 * kept as a vector of separately allocated 4096-byte pages. The file stream routes every position
 * query and move through MovePointer. Seek, GetSize and SetSize put the file pointer back where it
 * was when they have moved it and then fail or refuse. The memory stream derives its size from the
 * page count and the fill of the last page. Resize changes the pages without clearing them, so
 * Write and SetSize zero whatever bytes newly become part of the stream.
 */
#include "DataStreams.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace fluvia {

namespace {

HRESULT LastError()
{
    DWORD error = GetLastError();
    // Falls back to E_FAIL when no Win32 error is recorded, so a failing call never turns into
    // HRESULT_FROM_WIN32(0), which equals S_OK.
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

} // namespace

wchar_t *DuplicateString(const wchar_t *text)
{
    if (!text)
        return nullptr;
    // The count includes the terminating zero, so the copy ends in one; for L"ab" n is 3 and 6
    // bytes are copied.
    size_t n = wcslen(text) + 1;
    wchar_t *copy = static_cast<wchar_t *>(KavroAlloc(n * sizeof(wchar_t)));
    memcpy(copy, text, n * sizeof(wchar_t));
    return copy;
}

// ---- File ---------------------------------------------------------------------------------------

HRESULT TFileStream::Open(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, TFileStream *&out)
{
    out = nullptr;
    HANDLE file = CreateFileW(path, access, share, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return LastError();
    // The stream takes over both the handle and the path copy; the destructor closes the one and
    // frees the other.
    out = new TFileStream(file, DuplicateString(path));
    return S_OK;
}

TFileStream::~TFileStream()
{
    Close();
    KavroFree(m_path);
}

HRESULT TFileStream::Close()
{
    // A second Close, or the destructor after an explicit Close, finds the handle already marked
    // invalid and succeeds without touching it.
    if (m_file == INVALID_HANDLE_VALUE)
        return S_OK;
    BOOL closed = CloseHandle(m_file);
    // The handle is marked invalid even when CloseHandle fails, so it is never closed twice.
    m_file = INVALID_HANDLE_VALUE;
    return closed ? S_OK : LastError();
}

HRESULT TFileStream::Read(void *buffer, int32_t count, int32_t &done)
{
    DWORD n = 0;
    done = 0;
    // A read at the end of the file succeeds with done left at 0.
    if (!ReadFile(m_file, buffer, static_cast<DWORD>(count), &n, NULL))
        return LastError();
    done = static_cast<int32_t>(n);
    return S_OK;
}

HRESULT TFileStream::Write(const void *buffer, int32_t count, int32_t &done)
{
    DWORD n = 0;
    done = 0;
    if (!WriteFile(m_file, buffer, static_cast<DWORD>(count), &n, NULL))
        return LastError();
    done = static_cast<int32_t>(n);
    // A short write sets done to the bytes actually written but still reports ERROR_WRITE_FAULT.
    return n == static_cast<DWORD>(count) ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

HRESULT TFileStream::MovePointer(int64_t offset, DWORD method, int64_t &result)
{
    // The 64-bit offset is split into the low and high halves that SetFilePointer takes; high is
    // updated in place with the high half of the new position.
    LONG high = static_cast<LONG>(offset >> 32);
    // INVALID_SET_FILE_POINTER is also a legal low half of a large position, so the last error is
    // cleared first and only a recorded error marks a failure.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(m_file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return LastError();
    result = (static_cast<int64_t>(high) << 32) | low;
    return S_OK;
}

// Positions are 32-bit: a target before the start or past 2 GiB is refused, answering -1 and
// leaving the position where it was.
HRESULT TFileStream::Seek(int32_t offset, DWORD origin, int32_t &position)
{
    // Set before any check so that every refusal or failure answers -1.
    position = -1;
    // FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2; anything higher is refused before the
    // pointer moves.
    if (origin > FILE_END)
        return E_INVALIDARG;
    int64_t before, target;
    HRESULT hr = MovePointer(0, FILE_CURRENT, before);
    if (FAILED(hr))
        return hr;
    if (origin == FILE_BEGIN) {
        target = offset;
    } else if (origin == FILE_CURRENT) {
        target = before + offset;
    } else {
        int64_t end;
        // Asking for the end moves the file pointer there, which is why an out-of-range target
        // must put it back to before.
        hr = MovePointer(0, FILE_END, end);
        if (FAILED(hr))
            return hr;
        target = end + offset;
    }
    // Example: in a 100-byte file, offset -200 from FILE_END gives target -100, so the pointer
    // returns to where it was and E_INVALIDARG comes back with position -1.
    if (target < 0 || target > INT32_MAX) {
        MovePointer(before, FILE_BEGIN, before);
        return E_INVALIDARG;
    }
    hr = MovePointer(target, FILE_BEGIN, target);
    if (FAILED(hr))
        return hr;
    position = static_cast<int32_t>(target);
    return S_OK;
}

HRESULT TFileStream::GetPosition(int32_t &position)
{
    int64_t p;
    position = 0;
    HRESULT hr = MovePointer(0, FILE_CURRENT, p);
    if (FAILED(hr))
        return hr;
    // A position beyond INT32_MAX cannot be answered in 32 bits; position stays 0 and the pointer
    // is not moved.
    if (p > INT32_MAX)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    position = static_cast<int32_t>(p);
    return S_OK;
}

HRESULT TFileStream::GetSize(int32_t &size)
{
    int64_t before, end;
    size = 0;
    HRESULT hr = MovePointer(0, FILE_CURRENT, before);
    if (FAILED(hr))
        return hr;
    hr = MovePointer(0, FILE_END, end);
    // The pointer is restored whether or not finding the end worked, so GetSize leaves the
    // position unchanged.
    MovePointer(before, FILE_BEGIN, before);
    if (FAILED(hr))
        return hr;
    if (end > INT32_MAX)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    size = static_cast<int32_t>(end);
    return S_OK;
}

// Cuts or extends the file; the position ends at the new size. On failure it stays.
HRESULT TFileStream::SetSize(int32_t size)
{
    if (size < 0)
        return E_INVALIDARG;
    int64_t before, at;
    HRESULT hr = MovePointer(0, FILE_CURRENT, before);
    if (FAILED(hr))
        return hr;
    // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to size first and
    // stays there on success.
    hr = MovePointer(size, FILE_BEGIN, at);
    if (SUCCEEDED(hr) && !SetEndOfFile(m_file))
        hr = LastError();
    if (FAILED(hr))
        MovePointer(before, FILE_BEGIN, before);
    return hr;
}

// ---- Memory -------------------------------------------------------------------------------------

TStdMemoryStream::~TStdMemoryStream()
{
    FreePages(0);
}

int32_t TStdMemoryStream::Size() const
{
    uint32_t pages = m_pages.GetCount();
    // Every page but the last is full, so 3 pages with m_fill 100 give 2 * 4096 + 100 = 8292
    // bytes.
    return pages ? static_cast<int32_t>((pages - 1) * kPageSize) + m_fill : 0;
}

void TStdMemoryStream::FreePages(uint32_t from)
{
    for (uint32_t i = from; i < m_pages.GetCount(); ++i)
        free(m_pages[i]);
    // Pages from index from onward are freed and the vector is cut to from entries; when all go,
    // KV_FREE is passed instead of 0.
    m_pages.SetSize(from == 0 ? KV_FREE : from);
}

HRESULT TStdMemoryStream::Resize(int32_t size)
{
    // A zero or negative size drops all pages and leaves m_fill 0, as Size expects when there are
    // no pages.
    if (size <= 0) {
        FreePages(0);
        m_fill = 0;
        return S_OK;
    }
    uint32_t have = m_pages.GetCount();
    // Rounds up in 64 bits so that sizes near INT32_MAX do not overflow: 8193 bytes need 3 pages,
    // 8192 need 2.
    uint32_t need = static_cast<uint32_t>((static_cast<int64_t>(size) + kPageSize - 1) / kPageSize);
    if (need > have) {
        m_pages.SetSize(need);
        for (uint32_t i = have; i < need; ++i) {
            m_pages[i] = static_cast<uint8_t *>(malloc(kPageSize));
            // The vector is first cut to the pages actually allocated, so FreePages(have) frees
            // only the new ones and the stream is left as it was.
            if (!m_pages[i]) {
                m_pages.SetSize(i);
                FreePages(have);
                return E_OUTOFMEMORY;
            }
        }
    } else if (need < have) {
        // Shrinking frees the pages past the new last one; the bytes kept in the last page are not
        // cleared.
        FreePages(need);
    }
    // A size that is an exact multiple of the page fills the last page: 8192 gives m_fill 4096,
    // 8193 gives 1.
    m_fill = size % kPageSize ? size % kPageSize : kPageSize;
    return S_OK;
}

void TStdMemoryStream::Clear(int32_t from, int32_t to)
{
    while (from < to) {
        // Works page by page, and every page up to to must exist; clearing [4000, 4200) zeroes 96
        // bytes at the end of page 0, then 104 at the start of page 1.
        int32_t offset = from % kPageSize;
        int32_t n = kPageSize - offset < to - from ? kPageSize - offset : to - from;
        memset(m_pages[from / kPageSize] + offset, 0, n);
        from += n;
    }
}

HRESULT TStdMemoryStream::Read(void *buffer, int32_t count, int32_t &done)
{
    int32_t size = Size();
    uint8_t *out = static_cast<uint8_t *>(buffer);
    done = 0;
    // The loop stops at the end of the data, so done may be less than count and is 0 at or past
    // the end; the answer is S_OK either way.
    while (done < count && m_position < size) {
        int32_t offset = m_position % kPageSize;
        int32_t n = count - done;
        if (n > kPageSize - offset)
            n = kPageSize - offset;
        if (n > size - m_position)
            n = size - m_position;
        memcpy(out + done, m_pages[m_position / kPageSize] + offset, n);
        done += n;
        m_position += n;
    }
    return S_OK;
}

int32_t TStdMemoryStream::Lend(const void *&data, int32_t max)
{
    int32_t size = Size();
    // Answers 0 both at the end and for a position past it, as after SetSize made the stream
    // smaller.
    if (m_position >= size || max <= 0)
        return 0;
    int32_t offset = m_position % kPageSize;
    int32_t n = max;
    // At most the rest of the current page is lent, since pages are not contiguous; a caller
    // wanting more calls again.
    if (n > kPageSize - offset)
        n = kPageSize - offset;
    if (n > size - m_position)
        n = size - m_position;
    data = m_pages[m_position / kPageSize] + offset;
    m_position += n;
    return n;
}

// A write past the end leaves the gap zeroed, never with stale page contents.
HRESULT TStdMemoryStream::Write(const void *buffer, int32_t count, int32_t &done)
{
    done = 0;
    int32_t size = Size();
    // Checked in 64 bits so that position plus count cannot wrap past INT32_MAX.
    if (static_cast<int64_t>(m_position) + count > INT32_MAX)
        return E_INVALIDARG;
    int32_t end = m_position + count;
    if (end > size) {
        HRESULT hr = Resize(end);
        if (FAILED(hr))
            return hr;
        // The position lies past the old end only after SetSize made the stream smaller; Resize
        // leaves new pages uncleared, so the gap [size, m_position) is zeroed here.
        if (m_position > size)
            Clear(size, m_position);
    }
    const uint8_t *in = static_cast<const uint8_t *>(buffer);
    // Resize has already made room for every byte up to end, so only count bounds this loop.
    while (done < count) {
        int32_t offset = m_position % kPageSize;
        int32_t n = count - done;
        if (n > kPageSize - offset)
            n = kPageSize - offset;
        memcpy(m_pages[m_position / kPageSize] + offset, in + done, n);
        done += n;
        m_position += n;
    }
    return S_OK;
}

// Targets are clamped into [0, size]; an origin other than 0 and 1 counts from the end.
HRESULT TStdMemoryStream::Seek(int32_t offset, DWORD origin, int32_t &position)
{
    int64_t size = Size();
    // Computed in 64 bits so the sum cannot overflow; with size 5000, offset 100 from the end
    // gives 5100, which is clamped to 5000.
    int64_t target = origin == 0 ? offset : origin == 1 ? static_cast<int64_t>(m_position) + offset : size + offset;
    if (target < 0)
        target = 0;
    if (target > size)
        target = size;
    m_position = static_cast<int32_t>(target);
    position = m_position;
    return S_OK;
}

HRESULT TStdMemoryStream::GetPosition(int32_t &position)
{
    position = m_position;
    return S_OK;
}

HRESULT TStdMemoryStream::GetSize(int32_t &size)
{
    size = Size();
    return S_OK;
}

// The position is kept (it may end up past the end); bytes that join the stream are zeroes.
HRESULT TStdMemoryStream::SetSize(int32_t size)
{
    if (size < 0)
        return E_INVALIDARG;
    int32_t old = Size();
    HRESULT hr = Resize(size);
    if (FAILED(hr))
        return hr;
    // Emptying the stream also moves the position back to 0; otherwise a position beyond a smaller
    // size is kept.
    if (size == 0)
        m_position = 0;
    else if (size > old)
        Clear(old, size);
    return S_OK;
}

} // namespace fluvia
