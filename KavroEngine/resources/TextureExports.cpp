// Exported functions on textures: conversion between the two pixel formats, resolution of a
// packed texture index, and export as a Windows bitmap file.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroResources.h>

#include "SaveToFile.h"
#include "ShaderBinding.h"
#include "Texture.h"
#include "TypeCodes.h"

#include <Fluvia32.h>

using namespace kavro;

namespace {

// Little-endian fields of the bitmap header.
void Put16(uint8_t *at, uint16_t v)
{
    // Low byte first, as the bitmap format stores every field.
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t *at, uint32_t v)
{
    Put16(at, static_cast<uint16_t>(v));
    Put16(at + 2, static_cast<uint16_t>(v >> 16));
}

// The 14-byte file header plus the 40-byte BITMAPINFOHEADER; pixel data starts right after them.
constexpr uint32_t kBitmapHeaderBytes = 54;

} // namespace

extern "C" {

HRESULT WINAPI ConvertTexture(IKavroEngineTexture *texture, TYPECODE typeCode)
{
    if (!texture)
        return E_POINTER;
    if (!IsTextureCode(typeCode))
        return E_INVALIDARG;
    CKavroEngineTexture *own = TextureOf(CoreOf(texture));
    if (!own)
        return E_INVALIDARG;
    // Converting to the format already held gives E_ABORT and changes nothing.
    if (own->GetTypeCodeValue() == typeCode)
        return E_ABORT;
    TexturePixels &image = *own->GetTexturePixels();
    const uint32_t from = TextureBytesPerPixel(own->GetTypeCodeValue());
    const uint32_t to = TextureBytesPerPixel(typeCode);
    // An image too large to keep in the new format is refused; the texture stays as it was.
    uint32_t bytes = 0;
    // bytes receives the size of the image in the new format. If that fails, the texture is left
    // unchanged.
    if (!TexturePixelBytes(image.width, image.height, to, bytes))
        return E_OUTOFMEMORY;
    // A texture whose pixels were released after upload only changes its format.
    if (own->HasPixels()) {
        const size_t count = static_cast<size_t>(image.width) * image.height;
        std_vector<uint8_t, 1> converted;
        converted.SetSize(bytes);
        // The first three bytes of each pixel are kept. Going to RGBA adds an opaque alpha of
        // 0xFF; going to RGB drops the alpha, so (10, 20, 30, 128) becomes (10, 20, 30).
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *in = image.pixels.GetData() + i * from;
            uint8_t *out = converted.GetData() + i * to;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            if (to == 4)
                out[3] = 0xFF;
        }
        image.pixels.Free();
        image.pixels.Assign(converted);
        converted.Free();
    }
    own->SetTypeCodeValue(typeCode);
    // Any OpenGL copy still has the old format, so it is dropped and the next draw uploads again.
    own->ReleaseGLTexture();
    return S_OK;
}

HRESULT WINAPI GetValidTexture(IKavroEngineObject *object, int packedIndex, IKavroEngineTexture **out)
{
    if (!object || !out)
        return E_POINTER;
    ObjectCore *texture = FindTexture(CoreOf(object), packedIndex);
    *out = NULL;
    if (!texture)
        return E_FAIL;
    return texture->GetObjectInterface()->QueryInterface(IID_IKavroEngineTexture, reinterpret_cast<void **>(out));
}

HRESULT WINAPI ExportTexture(IKavroEngineTexture *texture, IStdStream *target)
{
    if (!texture || !target)
        return E_POINTER;
    CKavroEngineTexture *own = TextureOf(CoreOf(texture));
    if (!own)
        return E_INVALIDARG;
    // Without pixels there is no picture to write.
    if (!own->HasPixels())
        return E_ABORT;
    const TexturePixels &image = own->Image();
    const uint32_t bytes = TextureBytesPerPixel(own->GetTypeCodeValue());
    const uint32_t row = image.width * bytes;
    // Rows are padded to 4 bytes: 3 RGBA pixels need 12 bytes, while 3 RGB pixels need 9, padded
    // to 12.
    const uint32_t stride = (row + 3) & ~3u;
    const uint32_t dataSize = stride * image.height;

    std_vector<uint8_t, 1> file;
    file.SetSize(kBitmapHeaderBytes + dataSize);
    uint8_t *h = file.GetData();
    // Zeroing the whole buffer leaves the compression field at BI_RGB and all row padding at zero.
    memset(h, 0, file.GetCount());
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, kBitmapHeaderBytes + dataSize);
    Put32(h + 10, kBitmapHeaderBytes);
    Put32(h + 14, 40);
    Put32(h + 18, image.width);
    // A positive height marks the bitmap as bottom-up.
    Put32(h + 22, image.height);
    Put16(h + 26, 1);
    Put16(h + 28, static_cast<uint16_t>(bytes * 8));
    Put32(h + 34, dataSize);
    // The two resolution fields receive the width and the height.
    Put32(h + 38, image.width);
    Put32(h + 42, image.height);
    // The texture's last row first; R and B exchanged.
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t *in = image.pixels.GetData() + static_cast<size_t>(image.height - 1 - y) * row;
        uint8_t *out = h + kBitmapHeaderBytes + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < image.width; ++x, in += bytes, out += bytes) {
            memcpy(out, in, bytes);
            // memcpy copies the whole pixel, alpha included, and then red and blue are swapped. A
            // 32-bit export keeps straight alpha, unlike the premultiplied copy used for GDI
            // drawing.
            out[0] = in[2];
            out[2] = in[0];
        }
    }
    LONG written = 0;
    HRESULT hr = target->Write(file.GetData(), static_cast<LONG>(file.GetCount()), &written);
    file.Free();
    // A short write counts as failure, just like an error from Write.
    if (FAILED(hr) || written != static_cast<LONG>(kBitmapHeaderBytes + dataSize))
        return E_FAIL;
    return S_OK;
}

HRESULT WINAPI ExportTextureToFileW(IKavroEngineTexture *texture, const wchar_t *path)
{
    if (!texture || !path)
        return E_POINTER;
    // ExportTexture writes the bitmap into the stream SaveToFile provides for path.
    return SaveToFile(path, [&](IStdStream *body) { return ExportTexture(texture, body); });
}

HRESULT WINAPI ExportTextureToFileA(IKavroEngineTexture *texture, const char *path)
{
    if (!texture || !path)
        return E_POINTER;
    // The same export, with a narrow-character path.
    return SaveToFileA(path, [&](IStdStream *body) { return ExportTexture(texture, body); });
}

int WINAPI TexturesDataEquals(IKavroEngineTexture *a, IKavroEngineTexture *b)
{
    CKavroEngineTexture *first = TextureOf(CoreOf(a)), *second = TextureOf(CoreOf(b));
    if (!first || !second)
        return 0;
    const TexturePixels &x = first->Image(), &y = second->Image();
    // Type code, width, height and magnification filter must all match before any bytes are
    // compared.
    if (first->GetTypeCodeValue() != second->GetTypeCodeValue() || x.width != y.width || x.height != y.height ||
        first->MagFilter() != second->MagFilter())
        return 0;
    // Pixels released after upload cannot be compared: such textures count as different.
    if (!first->HasPixels() || !second->HasPixels())
        return 0;
    // The byte counts match here, because both images share type and size and both hold exactly
    // that many bytes.
    return memcmp(x.pixels.GetData(), y.pixels.GetData(), x.pixels.GetCount()) == 0 ? 1 : 0;
}

} // extern "C"
