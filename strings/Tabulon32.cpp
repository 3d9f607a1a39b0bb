// Tabulon32: string collections of narrow or wide strings.
#include <Tabulon32.h>

#include <AllocationGuard.h>
#include <Unknown.h>
#include <Vector.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

const IID IIDList_Strings[2] = {IID_IStrings, IID_IUnknownEntry};

// Out of memory is an error code of the call that met it, never the end of the process.
[[maybe_unused]] const bool g_OutOfMemoryThrows = (SetKavroOutOfMemoryHandler(ThrowBadAlloc), true);

// The bounded copies between the widths (always terminated, cut to size - 1 characters).
void CopyText(char *dst, const char *src, size_t size) { CopyStringA(dst, src, size); }
void CopyText(char *dst, const wchar_t *src, size_t size) { CopyStringW2A(dst, size, src); }
void CopyText(wchar_t *dst, const char *src, size_t size) { CopyStringA2W(dst, src, size); }
void CopyText(wchar_t *dst, const wchar_t *src, size_t size) { CopyStringW(dst, src, size); }

size_t TextLength(const char *text) { return strlen(text); }
size_t TextLength(const wchar_t *text) { return wcslen(text); }

// A collection of strings of character type T, each a heap block of its characters and a 0.
template <class T>
class TStrings : public TUnknown<IStrings, IIDList_Strings>
{
public:
    ~TStrings() override
    {
        // Every string was allocated with malloc in Copy, so free releases it.
        for (T *s : m_strings)
            free(s);
    }

    HRESULT STDMETHODCALLTYPE Add(const void *text, BOOL wide) override
    {
        // Adding is inserting at the current count.
        return Insert(m_strings.GetCount(), text, wide);
    }

    HRESULT STDMETHODCALLTYPE Insert(UINT index, const void *text, BOOL wide) override
    {
        T *s;
        // The string is made before the list changes, so a bad text leaves the collection as it
        // was.
        HRESULT hr = MakeString(text, wide, s);
        if (FAILED(hr))
            return hr;
        // Growing the list can fail; the collection then stays as it was.
        hr = GuardAllocation([&] {
            m_strings.Insert(index, s);
            return S_OK;
        });
        // The list did not take the new string, so it is freed here.
        if (FAILED(hr))
            free(s);
        return hr;
    }

    // The new string is made before the old one goes, so a failure changes nothing.
    HRESULT STDMETHODCALLTYPE Set(UINT index, const void *text, BOOL wide) override
    {
        // The index is checked before the text, so a bad index with NULL text answers
        // E_INVALIDARG.
        if (index >= m_strings.GetCount())
            return E_INVALIDARG;
        T *s;
        HRESULT hr = MakeString(text, wide, s);
        if (FAILED(hr))
            return hr;
        free(m_strings[index]);
        m_strings[index] = s;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Delete(UINT index) override
    {
        if (index >= m_strings.GetCount())
            return E_INVALIDARG;
        free(m_strings[index]);
        m_strings.RemoveAt(index);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_strings.GetCount();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetLength(UINT index, UINT *length) override
    {
        // The index is checked before the pointer, so a bad index with a NULL pointer answers
        // E_INVALIDARG without writing.
        if (index >= m_strings.GetCount())
            return E_INVALIDARG;
        if (!length)
            return E_POINTER;
        *length = static_cast<UINT>(TextLength(m_strings[index]));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Get(UINT index, void *buffer, UINT size, BOOL wide) override
    {
        // A size of 0 leaves no room for the terminating 0.
        if (index >= m_strings.GetCount() || size == 0)
            return E_INVALIDARG;
        if (!buffer)
            return E_POINTER;
        if (wide)
            CopyText(static_cast<wchar_t *>(buffer), m_strings[index], size);
        else
            CopyText(static_cast<char *>(buffer), m_strings[index], size);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clear() override
    {
        for (T *s : m_strings)
            free(s);
        m_strings.Clear();
        return S_OK;
    }

private:
    template <class C>
    static HRESULT Copy(const C *text, T *&out)
    {
        size_t length = TextLength(text);
        // GetLength answers a UINT, so a longer text could not be reported.
        if (length >= 0xFFFFFFFFu)          // lengths are 32-bit
            return E_INVALIDARG;
        out = static_cast<T *>(malloc((length + 1) * sizeof(T)));
        if (!out)
            return E_OUTOFMEMORY;
        // A size of length + 1 copies every character and the 0, so "abc" fills 4 elements of T.
        // Copying between the widths converts each character.
        CopyText(out, text, length + 1);
        return S_OK;
    }

    static HRESULT MakeString(const void *text, BOOL wide, T *&out)
    {
        // out is NULL on every failure.
        out = nullptr;
        if (!text)
            return E_POINTER;
        return wide ? Copy(static_cast<const wchar_t *>(text), out) : Copy(static_cast<const char *>(text), out);
    }

    std_vector<T *, 2> m_strings;
};

} // namespace

extern "C" {

HRESULT WINAPI CreateStringCollection(const IID *riid, const CLSID *kind, void **out)
{
    // out is checked and cleared first, so every later failure leaves NULL in it.
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!riid || !kind)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IStrings))
        return E_NOINTERFACE;
    const bool narrow = IsEqualGUID(*kind, CLSID_StringsA);
    if (!narrow && !IsEqualGUID(*kind, CLSID_StringsW))
        return STRINGS_E_UNKNOWNKIND;
    // A failed allocation of the collection becomes an error code instead of ending the process.
    // QueryInterface fills out.
    return GuardAllocation([&] {
        IStrings *strings = narrow ? static_cast<IStrings *>(new TStrings<char>) : new TStrings<wchar_t>;
        return strings->QueryInterface(IID_IStrings, out);
    });
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

}
