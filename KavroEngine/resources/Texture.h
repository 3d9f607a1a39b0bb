// The texture: one image of raw pixels (24-bit RGB or 32-bit RGBA, rows from the top), with a
// magnification and a minification filter. It becomes an OpenGL texture when drawing first
// needs it, shrunk by the factory's texture divisor, and hands its OpenGL name back to the
// factory, which deletes it in the context that made it.
#pragma once

#include "EngineObject.h"

#include <KavroEngine/KavroResources.h>

inline constexpr IID IIDList_KavroEngineTexture[] = {IID_IKavroEngineTexture, IID_IKavroEngineObject,
                                                     IID_IUnknownEntry};

namespace kavro {

constexpr int64_t SN_TEXTURE_TYPE = 0;
constexpr int64_t SN_TEXTURE_DIMENSIONS = 1;
constexpr int64_t SN_TEXTURE_DATA = 2;
constexpr int64_t SN_TEXTURE_MAG_FILTER = 3;
constexpr int64_t SN_TEXTURE_MIN_FILTER = 4;

// The image a texture without pixels uploads: 16 x 16 RGB, the words NO and DATA.
constexpr uint32_t kNoDataSide = 16;
const uint8_t *NoDataImage();

// Bytes per pixel of a texture type code (4 for RGBA, else 3).
uint32_t TextureBytesPerPixel(TYPECODE code);

// Box-filters an image of width x height pixels of components bytes down by divisor (each side
// at least 2): out gets w' x h' pixels, each the truncated mean of its block.
void ShrinkImage(const uint8_t *pixels, uint32_t width, uint32_t height, uint32_t components, uint32_t divisor,
                 std_vector<uint8_t, 1> &out, uint32_t &outWidth, uint32_t &outHeight);

} // namespace kavro

class CKavroEngineTexture : public TKavroEngineObject<IKavroEngineTexture, IIDList_KavroEngineTexture>
{
public:
    ~CKavroEngineTexture() override;

    // IKavroEngineTexture
    STDMETHODIMP GetWidth(UINT *out) override;
    STDMETHODIMP GetHeight(UINT *out) override;
    STDMETHODIMP GetFilter(UINT which, int *out) override;
    STDMETHODIMP SetFilter(UINT which, int value) override;
    STDMETHODIMP GetPixels(void *buffer, UINT size) override;
    STDMETHODIMP SetPixels(const void *data, UINT size) override;
    STDMETHODIMP GetPixelDataSize(UINT *out) override;
    STDMETHODIMP Upload() override;
    STDMETHODIMP ReleaseGLTexture() override;
    STDMETHODIMP Draw(UINT mode, const void *argument) override;

    // ObjectCore
    STDMETHODIMP WriteToStream(IStdStream *stream, LONG *outSize) override;
    HRESULT SaveForCopy(IStdStream *stream) override;
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    void FinishRead() override;
    kavro::TexturePixels *GetTexturePixels() override { return &m_Image; }
    HRESULT ReleaseTextureName() override { return ReleaseGLTexture(); }
    uint32_t GetArraysMemorySize() override;
    void CompactArrays() override;

    // What drawing reads directly.
    unsigned int GLName() const { return m_GLName; }
    HGLRC GLContext() const { return m_GLContext; }
    int32_t MagFilter() const { return m_iMagFilter; }
    int32_t MinFilter() const { return m_iMinFilter; }
    // Pixels that fill the image its type and dimensions describe.
    bool HasPixels() const;
    const kavro::TexturePixels &Image() const { return m_Image; }

private:
    uint64_t PixelDataSize() const;
    uint32_t PixelDataSize32() const;
    HRESULT DrawGDI(const TextureDrawTarget &target);
    HRESULT DrawGL(const VERTEX3DT *corners);

    kavro::TexturePixels m_Image;
    int32_t m_iMagFilter = 1;
    int32_t m_iMinFilter = 1;
    HGLRC m_GLContext = NULL;
    unsigned int m_GLName = 0;
};

namespace kavro {

// The texture behind an engine object, or NULL when it is none.
CKavroEngineTexture *TextureOf(ObjectCore *object);

} // namespace kavro
