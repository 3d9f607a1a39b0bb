// Tabulon32: ordered, growable lists of narrow or wide strings behind IStrings.
//
// A collection stores either char (CLSID_StringsA) or UTF-16 (CLSID_StringsW) strings and takes
// and hands out text of either width: narrow to wide sign-extends each byte (0x80-0xFF become
// 0xFF80-0xFFFF), wide to narrow keeps the low byte. No code page is involved.
#pragma once

#include <windows.h>
#include <unknwn.h>

inline constexpr IID IID_IStrings =
    {0xB8FC1F74, 0x7615, 0x4C6C, {0xB6, 0x0B, 0x1E, 0xC9, 0x1E, 0x83, 0x83, 0x77}};
inline constexpr CLSID CLSID_StringsA =
    {0x9CB3A471, 0x0A08, 0x4A87, {0x8C, 0xFB, 0xF3, 0x11, 0xFF, 0xA9, 0x0A, 0x72}};
inline constexpr CLSID CLSID_StringsW =
    {0x6D2AEED6, 0xD8B3, 0x40B4, {0xA6, 0xC6, 0x72, 0x71, 0xC1, 0xEF, 0x6A, 0x30}};

// CreateStringCollection: the kind is neither CLSID_StringsA nor CLSID_StringsW.
constexpr HRESULT STRINGS_E_UNKNOWNKIND = static_cast<HRESULT>(0x80040166);

// text arguments are NUL-terminated; wide (non-zero) says they are UTF-16.
struct IStrings : public IUnknown
{
    // Appends a copy of text.
    virtual HRESULT STDMETHODCALLTYPE Add(const void *text, BOOL wide) = 0;
    // Inserts a copy of text at index; an index at or past the count appends.
    virtual HRESULT STDMETHODCALLTYPE Insert(UINT index, const void *text, BOOL wide) = 0;
    // Replaces the string at index (E_INVALIDARG when index >= count).
    virtual HRESULT STDMETHODCALLTYPE Set(UINT index, const void *text, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT *count) = 0;
    // Length in characters, without the terminator.
    virtual HRESULT STDMETHODCALLTYPE GetLength(UINT index, UINT *length) = 0;
    // Copies at most size - 1 characters and a terminator; size counts characters of the
    // buffer's width. A long string is cut, never refused.
    virtual HRESULT STDMETHODCALLTYPE Get(UINT index, void *buffer, UINT size, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

extern "C" {

// out receives a new empty collection with one reference (NULL on every failure).
HRESULT WINAPI CreateStringCollection(const IID *riid, const CLSID *kind, void **out);

}
