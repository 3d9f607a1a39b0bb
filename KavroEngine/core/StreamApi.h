// The stream and string-collection interfaces the engine reaches through the exports of
// Fluvia32 (CreateStreamA/W) and Tabulon32 (CreateStringCollection).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <Fluvia32.h>
#include <Tabulon32.h>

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
