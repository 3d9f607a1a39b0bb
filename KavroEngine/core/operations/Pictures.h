// Pictures (BMP, GIF, JPEG and what else OLE reads) loaded through OleLoadPicture, their size,
// and their pixels.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdint>
#include <vector>

struct IStdStream;

namespace kavro {

// Each sets *out to the picture with one reference, or to NULL when the bytes are no picture
// OLE can read (the result then tells why: E_POINTER, E_INVALIDARG for no bytes, the failure of
// OleLoadPicture).
HRESULT LoadPictureFromMemory(DWORD count, const void *bytes, IPicture **out);
// The bytes from the stream's position to its end.
HRESULT LoadPictureFromStream(IStdStream *stream, IPicture **out);
// E_INVALIDARG when the file does not exist or cannot be opened. A narrow path is in the
// system's ANSI code page.
HRESULT LoadPictureFromFile(const wchar_t *path, IPicture **out);
HRESULT LoadPictureFromFile(const char *path, IPicture **out);

// Width and height in pixels of the picture's bitmap; E_POINTER for NULL arguments, E_FAIL when
// the picture has no bitmap.
HRESULT GetPictureSize(IPicture *picture, int *width, int *height);

// The picture drawn into width x height pixels, rows top first, 4 bytes R, G, B, A per pixel
// (alpha as the picture carries it). E_FAIL when it cannot be drawn.
HRESULT GetPicturePixels(IPicture *picture, int width, int height, std::vector<uint8_t> &rgba);

// The smallest power of two 2^i >= value for i from 0 to 16; otherwise a message and 0.
DWORD GetTextureValidDimension(DWORD value);

} // namespace kavro
