// Picture loading through OLE.

#include "Pictures.h"

#include "Helpers.h"
#include "SaveToFile.h"
#include "StreamApi.h"

namespace kavro {

// The bytes are copied into movable global memory for the stream. With TRUE, CreateStreamOnHGlobal
// frees the block when the stream goes, so the block is freed here only when the stream cannot be
// made.
HRESULT LoadPictureFromMemory(DWORD count, const void *bytes, IPicture **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!bytes)
        return E_POINTER;
    if (count == 0)
        return E_INVALIDARG;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, count);
    if (!block)
        KavroOutOfMemory();
    void *data = GlobalLock(block);
    memcpy(data, bytes, count);
    GlobalUnlock(block);
    IStream *stream = NULL;
    HRESULT hr = CreateStreamOnHGlobal(block, TRUE, &stream);
    if (FAILED(hr)) {
        GlobalFree(block);
        return hr;
    }
    // On failure *out is reset, so callers always see NULL with a failed result.
    hr = OleLoadPicture(stream, static_cast<LONG>(count), FALSE, IID_IPicture, reinterpret_cast<void **>(out));
    if (FAILED(hr))
        *out = NULL;
    stream->Release();
    return hr;
}

HRESULT LoadPictureFromStream(IStdStream *stream, IPicture **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!stream)
        return E_POINTER;
    LONG size = 0, position = 0;
    // At least one byte must follow the current position; an exhausted or empty stream gives
    // E_INVALIDARG.
    if (FAILED(stream->GetSize(&size)) || FAILED(stream->GetPosition(&position)) || size <= position)
        return E_INVALIDARG;
    const LONG count = size - position;
    uint8_t *buffer = static_cast<uint8_t *>(KavroAlloc(static_cast<size_t>(count)));
    LONG done = 0;
    HRESULT hr = stream->Read(buffer, count, &done);
    if (SUCCEEDED(hr))
        hr = LoadPictureFromMemory(static_cast<DWORD>(done), buffer, out);
    KavroFree(buffer);
    return hr;
}

HRESULT LoadPictureFromFile(const wchar_t *path, IPicture **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!path)
        return E_POINTER;
    IStdStream *stream = NULL;
    if (FAILED(CreateStreamW(&IID_IStdStream, &CLSID_StdFileStream, path, 0x40, reinterpret_cast<void **>(&stream))) ||
        !stream)
        return E_INVALIDARG;
    HRESULT hr = LoadPictureFromStream(stream, out);
    stream->Release();
    return hr;
}

HRESULT LoadPictureFromFile(const char *path, IPicture **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!path)
        return E_POINTER;
    WidePath wide(path);
    // When the narrow path cannot be widened, the result is E_INVALIDARG.
    return wide.Get() ? LoadPictureFromFile(wide.Get(), out) : E_INVALIDARG;
}

HRESULT GetPictureSize(IPicture *picture, int *width, int *height)
{
    if (!picture || !width || !height)
        return E_POINTER;
    OLE_HANDLE handle = 0;
    BITMAP bitmap;
    // GetObjectA fills a BITMAP from the handle. Any return other than the structure's size is
    // taken as no bitmap.
    if (FAILED(picture->get_Handle(&handle)) || !handle ||
        GetObjectA(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(handle)), sizeof(bitmap), &bitmap) !=
            sizeof(bitmap))
        return E_FAIL;
    *width = bitmap.bmWidth;
    *height = bitmap.bmHeight;
    return S_OK;
}

HRESULT GetPicturePixels(IPicture *picture, int width, int height, std::vector<uint8_t> &rgba)
{
    if (!picture)
        return E_POINTER;
    // Each side must be between 1 and 0x8000 pixels.
    if (width <= 0 || height <= 0 || width > 0x8000 || height > 0x8000)
        return E_INVALIDARG;
    // These HIMETRIC extents describe the source rectangle that Render draws.
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows top first
    info.bmiHeader.biPlanes = 1;
    // A 32-bit BI_RGB DIB holds four bytes per pixel, in the order blue, green, red, then the
    // fourth byte.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP dib = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    if (!dib || !bits) {
        if (dc)
            DeleteDC(dc);
        return E_FAIL;
    }
    HGDIOBJ old = SelectObject(dc, dib);
    // The source rectangle runs from the bottom up, which draws the picture upright.
    HRESULT hr = picture->Render(dc, 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, NULL);
    // The flush makes GDI finish drawing before the bits are read.
    GdiFlush();
    if (SUCCEEDED(hr)) {
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        rgba.resize(count * 4);
        const uint8_t *src = static_cast<const uint8_t *>(bits);
        for (size_t i = 0; i < count; ++i) {
            // Bytes 0 and 2 are swapped to turn BGRA into RGBA. For example, 10, 20, 30, 255
            // becomes 30, 20, 10, 255. On failure, rgba is left untouched.
            rgba[4 * i + 0] = src[4 * i + 2];
            rgba[4 * i + 1] = src[4 * i + 1];
            rgba[4 * i + 2] = src[4 * i + 0];
            rgba[4 * i + 3] = src[4 * i + 3];
        }
    }
    // The old bitmap is selected back before the DIB is deleted, because GDI does not delete a
    // bitmap that is still selected into a DC.
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return hr;
}

} // namespace kavro
