// The stream objects of Fluvia32: one IStdStream front per kind over its data side.
#pragma once

#include "ZStreams.h"

#include <Fluvia32.h>

namespace fluvia {

extern const IID IIDList_StdStream[2];

// Kind codes, in the order of the class identifiers.
enum StreamKind : int32_t {
    KIND_FILE = 0,
    KIND_MEMORY = 1,
    KIND_COMPRESSION = 2,
    KIND_DECOMPRESSION = 3,
    KIND_FILE_COMPRESSION = 4,
    KIND_FILE_DECOMPRESSION = 5,
};

// Every stream kind: checks the arguments and forwards to its data side. The object is listed
// for tracing at construction when tracing is on and leaves the list when destroyed.
class CStdStream : public TUnknown<IStdCompressionStream, IIDList_StdStream>
{
public:
    CStdStream(int32_t kind, TStream *data);
    ~CStdStream() override;

    // Besides the identifier list: the compressing kinds answer IID_IStdCompressionStream, and
    // every stream answers an identifier private to this library with its CStdStream, without
    // a reference, so that streams of the library can be told from others.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;

    HRESULT STDMETHODCALLTYPE Read(void *buffer, LONG count, LONG *done) override;
    HRESULT STDMETHODCALLTYPE Write(const void *buffer, LONG count, LONG *done) override;
    HRESULT STDMETHODCALLTYPE Seek(LONG offset, DWORD origin, LONG *newPosition) override;
    HRESULT STDMETHODCALLTYPE CopyFrom(IStdStream *source, LONG count, LONG *done) override;
    HRESULT STDMETHODCALLTYPE GetPosition(LONG *position) override;
    HRESULT STDMETHODCALLTYPE SetPosition(LONG position) override;
    HRESULT STDMETHODCALLTYPE GetSize(LONG *size) override;
    HRESULT STDMETHODCALLTYPE SetSize(LONG size) override;
    HRESULT STDMETHODCALLTYPE Finish() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Abandon() override { return E_NOTIMPL; }

    int32_t Kind() const { return m_kind; }
    TStream *Data() const { return m_data; }

    // The CStdStream behind an IStdStream of this library, NULL for any other object.
    static CStdStream *FromInterface(IStdStream *stream);

protected:
    // Destroys the data side (for a compressing kind this completes the zlib stream).
    void DestroyData();

    TStream *m_data;
    int32_t m_kind;
};

// Kinds 2 and 4.
class CStdCompressionStream : public CStdStream
{
public:
    // Works on target's data side, holding a reference to target (NULL for kind 4).
    CStdCompressionStream(int32_t kind, TZCompressionStream *data, IStdStream *target);
    ~CStdCompressionStream() override;
    HRESULT STDMETHODCALLTYPE Finish() override;
    HRESULT STDMETHODCALLTYPE Abandon() override;

protected:
    TZCompressionStream *Compressor() const { return static_cast<TZCompressionStream *>(m_data); }
    IStdStream *m_target;
};

// Kind 4: compresses into a temporary file beside the target; Finish moves it over the target.
class CStdFileCompressionStream : public CStdCompressionStream
{
public:
    static HRESULT Create(const wchar_t *path, int zlibLevel, CStdStream *&out);
    ~CStdFileCompressionStream() override;
    HRESULT STDMETHODCALLTYPE Finish() override;
    // Removes the temporary file; the target stays as it was.
    HRESULT STDMETHODCALLTYPE Abandon() override;

private:
    CStdFileCompressionStream(TZCompressionStream *data, TFileStream *file, wchar_t *path);

    TFileStream *m_file;           // the temporary file
    wchar_t *m_path;               // the target
    bool m_done = false;
    HRESULT m_result = S_OK;
};

// Kinds 3 and 5.
class CStdDecompressionStream : public CStdStream
{
public:
    // Works on source's data side, holding a reference to source (NULL for kind 5).
    CStdDecompressionStream(int32_t kind, TZDecompressionStream *data, IStdStream *source);
    ~CStdDecompressionStream() override;

private:
    IStdStream *m_source;
};

// Kind 5: owns the file it reads.
class CStdFileDecompressionStream : public CStdDecompressionStream
{
public:
    static HRESULT Create(const wchar_t *path, CStdStream *&out);
    ~CStdFileDecompressionStream() override;

private:
    CStdFileDecompressionStream(TZDecompressionStream *data, TFileStream *file);
    TFileStream *m_file;
};

// ---- Tracing ------------------------------------------------------------------------------------

void SetStreamTracing(int flag);
int StreamTracing();
// Streams register at construction (when tracing is on) and unregister when destroyed.
void RegisterStream(IStdStream *stream);
void UnregisterStream(IStdStream *stream);
uint32_t ListedStreamCount();
// The listed stream at index, with its description in UTF-16.
IStdStream *ListedStream(uint32_t index, wchar_t (&text)[KAVRO_PATH_CHARS]);

} // namespace fluvia
