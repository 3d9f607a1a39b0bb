// The list of live streams kept while tracing is on.
#include "StdStreams.h"

#include <cstdint>
#include <cwchar>

namespace fluvia {

namespace {

int g_tracing = 0;
// Ascending addresses; emptied at load, storage freed at unload.
sorted_vector<IStdStream *, 2> g_liveStreams;

uint32_t LowWord(IStdStream *stream)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stream));
}

// The list orders by the low 32 bits of the address (all of it on 32-bit Windows). On 64-bit two
// streams may share those bits; they then sit side by side, and the exact one is picked out.
uint32_t FindStream(IStdStream *stream)
{
    uint32_t i = g_liveStreams.Find(stream);
    if (i == KV_NOT_FOUND || g_liveStreams[i] == stream)
        return i;
    uint32_t key = LowWord(stream);
    for (uint32_t j = i; j-- > 0 && LowWord(g_liveStreams[j]) == key;)
        if (g_liveStreams[j] == stream)
            return j;
    for (uint32_t j = i + 1; j < g_liveStreams.GetCount() && LowWord(g_liveStreams[j]) == key; ++j)
        if (g_liveStreams[j] == stream)
            return j;
    return KV_NOT_FOUND;
}

} // namespace

void SetStreamTracing(int flag)
{
    g_tracing = flag;
}

int StreamTracing()
{
    return g_tracing;
}

void RegisterStream(IStdStream *stream)
{
    if (g_tracing)
        g_liveStreams.InsertSorted(stream);
}

// Done whether or not tracing is on, so the list never keeps a destroyed stream.
void UnregisterStream(IStdStream *stream)
{
    uint32_t i = FindStream(stream);
    if (i != KV_NOT_FOUND)
        g_liveStreams.RemoveAt(i);
}

uint32_t ListedStreamCount()
{
    return g_liveStreams.GetCount();
}

// "<class name of the data side>" and, for a stream on a file, ", <path>"; cut to 259 characters.
IStdStream *ListedStream(uint32_t index, wchar_t (&text)[KAVRO_PATH_CHARS])
{
    IStdStream *stream = g_liveStreams[index];
    TStream *data = static_cast<CStdStream *>(stream)->Data();
    CopyStringA2W(text, data->ClassName(), KAVRO_PATH_CHARS);
    auto append = [&text](const wchar_t *part) {
        size_t used = wcslen(text);
        if (used + 1 < KAVRO_PATH_CHARS)
            CopyStringW(text + used, part, KAVRO_PATH_CHARS - used);
    };
    if (const wchar_t *path = data->FileName()) {
        append(L", ");
        append(path);
    }
    return stream;
}

} // namespace fluvia
