// Minimal memory streams and string collections with the exports of Fluvia32 and Tabulon32, built
// only while those libraries are not in the tree, so that the engine links and its tests run.
// Memory kind and narrow/wide collections only; file and compression kinds answer 0x80040166.
#define KAVRO_STREAM_IMPORT
#include "../StreamApi.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returned by both factory exports below for any kind they do not build, as distinct from
// E_NOINTERFACE, which means the interface asked for is wrong.
const HRESULT E_UNKNOWN_KIND = static_cast<HRESULT>(0x80040166);

// Growable byte buffer with one read/write cursor that always stays within 0..Size() after Seek.
// Reads and writes both advance the cursor.
class MemoryStream : public IStdStream
{
public:
    // Accepts only IID_IStdStream and IID_IUnknown, and both hand out the same pointer. A null out
    // still gets S_OK on a match, but no reference is added.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!IsEqualGUID(riid, IID_IStdStream) && !IsEqualGUID(riid, IID_IUnknown)) {
            if (out)
                *out = NULL;
            return E_NOINTERFACE;
        }
        if (out) {
            *out = this;
            AddRef();
        }
        return S_OK;
    }
    // Returns 0 instead of the new count, and the boundary tests expect exactly 0.
    ULONG STDMETHODCALLTYPE AddRef() override { ++m_refs; return 0; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count starts at 0, so an object that was never AddRef'd is deleted by its first
        // Release.
        if (--m_refs <= 0)
            delete this;
        return 0;
    }
    // A read at or past the end succeeds with *done = 0. Example: size 10, cursor 8, count 5 gives
    // n = 2, and the cursor ends at 10.
    HRESULT STDMETHODCALLTYPE Read(void *buffer, LONG count, LONG *done) override
    {
        if (!buffer)
            return E_POINTER;
        if (count <= 0)
            return E_INVALIDARG;
        LONG n = 0;
        if (m_pos < Size())
            n = count < Size() - m_pos ? count : Size() - m_pos;
        if (n > 0)
            memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        if (done)
            *done = n;
        return S_OK;
    }
    // Writes overwrite bytes from the cursor and extend the buffer when they run past the end.
    HRESULT STDMETHODCALLTYPE Write(const void *buffer, LONG count, LONG *done) override
    {
        if (!buffer)
            return E_POINTER;
        if (count <= 0)
            return E_INVALIDARG;
        // SetSize can shrink the buffer below the cursor without moving it, and in that case
        // resize zero-fills the gap up to the cursor.
        if (m_pos + count > Size())
            m_data.resize(m_pos + count);
        memcpy(m_data.data() + m_pos, buffer, count);
        m_pos += count;
        if (done)
            *done = count;
        return S_OK;
    }
    // origin 0 counts from the start, 1 from the cursor, and any other value from the end. The
    // target is clamped, so seeking past the end stops at the end. Example: size 10, Seek(-3, 2)
    // gives 7, and Seek(5, 2) gives 10.
    HRESULT STDMETHODCALLTYPE Seek(LONG offset, DWORD origin, LONG *newPosition) override
    {
        LONG target = origin == 0 ? offset : origin == 1 ? m_pos + offset : Size() + offset;
        if (target < 0)
            target = 0;
        if (target > Size())
            target = Size();
        m_pos = target;
        if (newPosition)
            *newPosition = target;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyFrom(IStdStream *source, LONG count, LONG *done) override
    {
        if (!source)
            return E_POINTER;
        // Here a count below 1 answers E_ABORT, whereas Read and Write answer E_INVALIDARG.
        if (count < 1)
            return E_ABORT;
        LONG size = 0, pos = 0;
        // The results of these two calls are not checked. If GetSize fails, size stays 0, n comes
        // out negative and is clamped to 0, so nothing is copied.
        source->GetSize(&size);
        source->GetPosition(&pos);
        // Copies at most what lies between the source's cursor and its end. Example: source size
        // 10, cursor 4, count 100 gives n = 6.
        LONG n = size - pos < count ? size - pos : count;
        if (n < 0)
            n = 0;
        LONG copied = 0;
        if (n > 0) {
            std::vector<char> bytes(n);
            // The read advances the source's cursor, and the bytes land at this stream's cursor.
            // *done reports what the source actually delivered.
            source->Read(bytes.data(), n, &copied);
            if (copied > 0)
                Write(bytes.data(), copied, NULL);
        }
        if (done)
            *done = copied;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(LONG *position) override
    {
        if (!position)
            return E_POINTER;
        *position = m_pos;
        return S_OK;
    }
    // Goes through Seek from the start, so the position is clamped to 0..Size() and never fails.
    HRESULT STDMETHODCALLTYPE SetPosition(LONG position) override { return Seek(position, 0, NULL); }
    HRESULT STDMETHODCALLTYPE GetSize(LONG *size) override
    {
        if (!size)
            return E_POINTER;
        *size = Size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(LONG size) override
    {
        if (size < 0)
            return E_INVALIDARG;
        m_data.resize(size);
        // Only truncation to zero resets the cursor. Any other size leaves it where it was.
        if (size == 0)
            m_pos = 0;
        return S_OK;
    }
    virtual ~MemoryStream() = default;

private:
    LONG Size() const { return static_cast<LONG>(m_data.size()); }
    std::vector<char> m_data;
    LONG m_pos = 0;
    LONG m_refs = 0;
};

// Ordered list of strings, each kept as a std::wstring. The wide flag fixed at construction
// decides whether stored characters are cut down to one byte.
class StringList : public IStrings
{
public:
    explicit StringList(bool wide) : m_wide(wide) {}
    virtual ~StringList() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!IsEqualGUID(riid, IID_IStrings) && !IsEqualGUID(riid, IID_IUnknown)) {
            if (out)
                *out = NULL;
            return E_NOINTERFACE;
        }
        if (out) {
            *out = this;
            AddRef();
        }
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { ++m_refs; return 0; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (--m_refs <= 0)
            delete this;
        return 0;
    }
    // Appends by inserting at the current count.
    HRESULT STDMETHODCALLTYPE Add(const void *text, BOOL wide) override { return Insert(Count(), text, wide); }
    HRESULT STDMETHODCALLTYPE Insert(UINT index, const void *text, BOOL wide) override
    {
        if (!text)
            return E_POINTER;
        std::wstring s;
        // Wide input is copied up to its terminator.
        if (wide)
            s = static_cast<const wchar_t *>(text);
        else
            for (const char *p = static_cast<const char *>(text); *p; ++p)
                s += static_cast<wchar_t>(static_cast<short>(static_cast<signed char>(*p)));
        // A narrow collection keeps only the low byte of each character, sign-extended again.
        // Example: 0x0142 becomes 0x42, and 0x00E9 becomes 0xFFE9.
        if (!m_wide)
            for (wchar_t &c : s)
                c = static_cast<wchar_t>(static_cast<short>(static_cast<signed char>(c & 0xFF)));
        // An index past the end appends instead of failing.
        if (index > Count())
            index = Count();
        m_items.insert(m_items.begin() + index, s);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Set(UINT index, const void *text, BOOL wide) override
    {
        // The index is checked before the text, so a bad index with null text answers
        // E_INVALIDARG.
        if (index >= Count())
            return E_INVALIDARG;
        if (!text)
            return E_POINTER;
        // Replacement is a delete followed by an insert at the same slot. Insert cannot fail here
        // because text was already checked.
        Delete(index);
        return Insert(index, text, wide);
    }
    HRESULT STDMETHODCALLTYPE Delete(UINT index) override
    {
        if (index >= Count())
            return E_INVALIDARG;
        m_items.erase(m_items.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCount(UINT *out) override
    {
        if (!out)
            return E_POINTER;
        *out = Count();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLength(UINT index, UINT *out) override
    {
        if (index >= Count())
            return E_INVALIDARG;
        if (!out)
            return E_POINTER;
        *out = static_cast<UINT>(m_items[index].size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(UINT index, void *buffer, UINT size, BOOL wide) override
    {
        // size is the buffer capacity in characters, including the terminator, so 0 is refused.
        if (index >= Count() || size == 0)
            return E_INVALIDARG;
        if (!buffer)
            return E_POINTER;
        const std::wstring &s = m_items[index];
        // Copies at most size - 1 characters and always terminates. Example: "Test" with size 5
        // fills all four characters, and size 1 yields an empty string.
        UINT n = static_cast<UINT>(s.size()) < size - 1 ? static_cast<UINT>(s.size()) : size - 1;
        for (UINT i = 0; i < n; ++i) {
            if (wide)
                static_cast<wchar_t *>(buffer)[i] = s[i];
            else
                static_cast<char *>(buffer)[i] = static_cast<char>(s[i] & 0xFF);
        }
        if (wide)
            static_cast<wchar_t *>(buffer)[n] = 0;
        else
            static_cast<char *>(buffer)[n] = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clear() override
    {
        m_items.clear();
        return S_OK;
    }

private:
    UINT Count() const { return static_cast<UINT>(m_items.size()); }
    bool m_wide;
    std::vector<std::wstring> m_items;
    LONG m_refs = 0;
};

// The temporary reference keeps a new object alive during QueryInterface. Starting from 0, a
// successful query leaves the caller exactly one reference (0→1→2→1). A failed query lets the
// final Release reach 0 and delete the object.
HRESULT Answer(IUnknown *object, REFIID riid, void **out)
{
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

} // namespace

extern "C" {

HRESULT WINAPI CreateStreamW(const IID *riid, const CLSID *kind, const void *, DWORD, void **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!riid || !kind)
        return E_POINTER;
    // Only IID_IStdStream is accepted here, even though the stream itself would also answer
    // IID_IUnknown.
    if (!IsEqualGUID(*riid, IID_IStdStream))
        return E_NOINTERFACE;
    if (!IsEqualGUID(*kind, CLSID_StdMemoryStream))
        return E_UNKNOWN_KIND;
    // The source and mode arguments are not read for memory streams.
    return Answer(new MemoryStream, IID_IStdStream, out);
}

HRESULT WINAPI CreateStreamA(const IID *riid, const CLSID *kind, const void *source, DWORD mode, void **out)
{
    // Forwards unchanged. The source pointer is never read, so the narrow and wide names behave
    // alike.
    return CreateStreamW(riid, kind, source, mode, out);
}

HRESULT WINAPI CreateStringCollection(const IID *riid, const CLSID *kind, void **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!riid || !kind)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IStrings))
        return E_NOINTERFACE;
    // CLSID_StringsW gives a wide collection and CLSID_StringsA a narrow one. Any other kind is
    // refused.
    bool wide = IsEqualGUID(*kind, CLSID_StringsW);
    if (!wide && !IsEqualGUID(*kind, CLSID_StringsA))
        return E_UNKNOWN_KIND;
    return Answer(new StringList(wide), IID_IStrings, out);
}

} // extern "C"
