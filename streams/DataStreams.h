// The data side of Fluvia32's streams: the objects that actually hold or move the bytes.
//
//   TStream              the common operations, each answering an HRESULT
//   TFileStream          an open Windows file
//   TStdMemoryStream     pages of 4096 bytes in memory
//   TZCompressionStream  (ZStreams.h) zlib compressor writing into another TStream
//   TZDecompressionStream (ZStreams.h) zlib decompressor reading from another TStream
//
// Every IStdStream object owns one data-side object and forwards its methods to it after
// checking the arguments. Class names are what stream tracing reports.
#pragma once

#include <Unknown.h>
#include <Vector.h>

#include <windows.h>

#include <cstdint>

namespace fluvia {

class TStream : public KavroHeapObject
{
public:
    TStream() = default;
    TStream(const TStream &) = delete;
    TStream &operator=(const TStream &) = delete;
    virtual ~TStream() = default;

    virtual const char *ClassName() const = 0;
    // The path of the file the data ends up in or comes from, NULL when there is none.
    virtual const wchar_t *FileName() const { return nullptr; }

    // count > 0 and buffer non-NULL are checked by the caller. done is always set.
    virtual HRESULT Read(void *buffer, int32_t count, int32_t &done) = 0;
    virtual HRESULT Write(const void *buffer, int32_t count, int32_t &done) = 0;
    // position receives the resulting position (or the unchanged one when refused).
    virtual HRESULT Seek(int32_t offset, DWORD origin, int32_t &position) = 0;
    virtual HRESULT GetPosition(int32_t &position) = 0;
    virtual HRESULT SetPosition(int32_t position)
    {
        int32_t ignored;
        return Seek(position, 0, ignored);
    }
    virtual HRESULT GetSize(int32_t &size) = 0;
    virtual HRESULT SetSize(int32_t size) = 0;
    virtual bool CanWrite() const { return true; }

    // Zero-copy reading: points data at up to max bytes stored at the position and moves the
    // position past them. Answers the number of bytes lent (0 at the end), or -1 when this kind
    // of stream cannot lend its storage. The bytes stay valid until the stream is next changed.
    virtual int32_t Lend(const void *&data, int32_t max)
    {
        (void)data;
        (void)max;
        return -1;
    }
};

// ---- File ---------------------------------------------------------------------------------------

class TFileStream : public TStream
{
public:
    // Opens or creates path with CreateFileW; out is NULL on failure.
    static HRESULT Open(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, TFileStream *&out);
    ~TFileStream() override;

    const char *ClassName() const override { return "TFileStream"; }
    const wchar_t *FileName() const override { return m_path; }

    HRESULT Read(void *buffer, int32_t count, int32_t &done) override;
    HRESULT Write(const void *buffer, int32_t count, int32_t &done) override;
    HRESULT Seek(int32_t offset, DWORD origin, int32_t &position) override;
    HRESULT GetPosition(int32_t &position) override;
    HRESULT GetSize(int32_t &size) override;
    HRESULT SetSize(int32_t size) override;

    // Closes the handle at once and reports whether that worked; later calls fail.
    HRESULT Close();

private:
    TFileStream(HANDLE file, wchar_t *path) : m_file(file), m_path(path) {}
    // Moves the file pointer; answers the new 64-bit position or a failure.
    HRESULT MovePointer(int64_t offset, DWORD method, int64_t &result);

    HANDLE m_file;
    wchar_t *m_path;
};

// ---- Memory -------------------------------------------------------------------------------------

class TStdMemoryStream : public TStream
{
public:
    static constexpr int32_t kPageSize = 4096;

    TStdMemoryStream() = default;
    ~TStdMemoryStream() override;

    const char *ClassName() const override { return "TStdMemoryStream"; }

    HRESULT Read(void *buffer, int32_t count, int32_t &done) override;
    HRESULT Write(const void *buffer, int32_t count, int32_t &done) override;
    HRESULT Seek(int32_t offset, DWORD origin, int32_t &position) override;
    HRESULT GetPosition(int32_t &position) override;
    HRESULT GetSize(int32_t &size) override;
    HRESULT SetSize(int32_t size) override;
    int32_t Lend(const void *&data, int32_t max) override;

    int32_t Size() const;
    uint32_t PageCount() const { return m_pages.GetCount(); }
    int32_t LastPageFill() const { return m_fill; }

private:
    // Pages and fill for size bytes; new pages are not cleared. Fails without change when a page
    // cannot be allocated.
    HRESULT Resize(int32_t size);
    void Clear(int32_t from, int32_t to);     // zeroes the bytes [from, to) of the pages
    void FreePages(uint32_t from);

    std_vector<uint8_t *> m_pages;            // each page kPageSize bytes
    int32_t m_fill = 0;                       // bytes of the last page in use (0 without pages)
    int32_t m_position = 0;
};

// A copy of a UTF-16 text on the heap, or NULL for NULL.
wchar_t *DuplicateString(const wchar_t *text);

} // namespace fluvia
