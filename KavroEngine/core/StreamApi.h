// The stream and string-collection interfaces the engine reaches through the exports of
// Fluvia32 (CreateStreamA/W) and Tabulon32 (CreateStringCollection).
//
// The libraries' own headers are used when they are in the tree; until then the interfaces are
// declared here exactly as those libraries define them (same slots, same identifiers).
#pragma once

#include <windows.h>
#include <unknwn.h>

#if __has_include(<Fluvia32.h>) && __has_include(<Tabulon32.h>)
#include <Fluvia32.h>
#include <Tabulon32.h>
#else
#define KAVRO_OWN_STREAM_DECLARATIONS 1

#include <KavroEngine/KavroIdentifiers.h>

KAVRO_GUID(IID_IStdStream, 0x4BB0A5FD, 0xFC47, 0x4009, 0x86, 0xB0, 0x32, 0xF7, 0xD2, 0x9A, 0x95, 0xC2);
KAVRO_GUID(CLSID_StdFileStream, 0x6CDC8F3B, 0x0631, 0x4449, 0xA3, 0x1C, 0x57, 0x06, 0x87, 0x19, 0x75, 0x3A);
KAVRO_GUID(CLSID_StdMemoryStream, 0x83F3A41C, 0x2C14, 0x4660, 0x9F, 0x13, 0xC3, 0x66, 0x20, 0xB1, 0xD5, 0x44);
KAVRO_GUID(IID_IStrings, 0xB8FC1F74, 0x7615, 0x4C6C, 0xB6, 0x0B, 0x1E, 0xC9, 0x1E, 0x83, 0x83, 0x77);
KAVRO_GUID(CLSID_StringsA, 0x9CB3A471, 0x0A08, 0x4A87, 0x8C, 0xFB, 0xF3, 0x11, 0xFF, 0xA9, 0x0A, 0x72);
KAVRO_GUID(CLSID_StringsW, 0x6D2AEED6, 0xD8B3, 0x40B4, 0xA6, 0xC6, 0x72, 0x71, 0xC1, 0xEF, 0x6A, 0x30);

struct IStdStream : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Read(void *buffer, LONG count, LONG *done) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const void *buffer, LONG count, LONG *done) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(LONG offset, DWORD origin, LONG *newPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyFrom(IStdStream *source, LONG count, LONG *done) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(LONG *position) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(LONG position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSize(LONG *size) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(LONG size) = 0;
};

struct IStrings : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Add(const void *text, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE Insert(UINT index, const void *text, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE Set(UINT index, const void *text, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLength(UINT index, UINT *out) = 0;
    virtual HRESULT STDMETHODCALLTYPE Get(UINT index, void *buffer, UINT size, BOOL wide) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

// Not declared dllimport: the 32-bit import libraries carry the undecorated export names,
// which the linker's stdcall fix-up matches to the decorated references.
#ifndef KAVRO_STREAM_IMPORT
#define KAVRO_STREAM_IMPORT
#endif

extern "C" {
KAVRO_STREAM_IMPORT HRESULT WINAPI CreateStreamA(const IID *riid, const CLSID *kind, const void *source, DWORD mode,
                                                 void **out);
KAVRO_STREAM_IMPORT HRESULT WINAPI CreateStreamW(const IID *riid, const CLSID *kind, const void *source, DWORD mode,
                                                 void **out);
KAVRO_STREAM_IMPORT HRESULT WINAPI CreateStringCollection(const IID *riid, const CLSID *kind, void **out);
}
#endif

namespace kavro {

// A new empty string list (narrow) with one reference, or NULL.
inline IStrings *CreateStringList()
{
    IStrings *strings = NULL;
    if (FAILED(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&strings))))
        return NULL;
    return strings;
}

// A new empty memory stream with one reference; NULL when the stream library refuses.
inline IStdStream *CreateMemoryStream()
{
    IStdStream *stream = NULL;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&stream))))
        return NULL;
    return stream;
}

} // namespace kavro
