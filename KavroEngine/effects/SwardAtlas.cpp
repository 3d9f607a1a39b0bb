// The grass's sward atlas: the sward textures packed first-fit into a 2048 x 2048 area, each with a
// free cell on every side, and copied into one power-of-two texture, so that all grass draws with
// one texture binding.
#include "Grass.h"

#include "Helpers.h"

#include <KavroEngine/KavroResources.h>

#include <algorithm>
#include <cstring>

using namespace kavro;

namespace {

constexpr int32_t kGridSide = 2048;

struct AtlasPosition
{
    int32_t x, y;
};

// The smallest power of two 2^k (k = 0 .. 16) not below value; 0 with the message when none is.
uint32_t TextureValidDimension(uint32_t value)
{
    for (uint32_t k = 0; k <= 16; ++k)
        if ((1u << k) >= value)
            return 1u << k;
    ShowMessage("GetTextureValidDimension() : dwValue out of range");
    return 0;
}

// The 32-bit pixel (R, G, B, A in memory) at column c, row r of a texture; 24-bit pixels get an
// opaque alpha.
uint32_t TexturePixel(ObjectCore *texture, const TexturePixels &pixels, uint32_t c, uint32_t r)
{
    const bool rgb = texture->GetTypeCodeValue() == TC_TEXTURE_RGB24;
    const uint32_t bytes = rgb ? 3 : 4;
    const size_t at = (static_cast<size_t>(r) * pixels.width + c) * bytes;
    if (at + bytes > pixels.pixels.GetCount())
        return 0;
    const uint8_t *p = pixels.pixels.GetData() + at;
    uint8_t rgba[4] = {p[0], p[1], p[2], rgb ? uint8_t(0xFF) : p[3]};
    uint32_t value;
    memcpy(&value, rgba, 4);
    return value;
}

struct PlacedTexture
{
    int32_t x, y, w, h;
};

// The first texture already placed that a w x h texture at (x, y) would touch: every cell of it
// and the free cell kept on each side are tested, not only the corners, so that a long texture
// never lies across another.
const PlacedTexture *Blocker(const std_vector<PlacedTexture, 2> &placed, int32_t x, int32_t y, int32_t w, int32_t h)
{
    for (const PlacedTexture &p : placed)
        if (x - 1 < p.x + p.w && p.x < x + w + 1 && y - 1 < p.y + p.h && p.y < y + h + 1)
            return &p;
    return nullptr;
}

// Whether the texture's pixel storage holds every pixel: storage freed after the upload does not.
bool HoldsAllPixels(ObjectCore *texture)
{
    const TexturePixels *pixels = texture->GetTexturePixels();
    if (!pixels)
        return false;
    const uint64_t bytes = texture->GetTypeCodeValue() == TC_TEXTURE_RGB24 ? 3 : 4;
    return pixels->pixels.GetCount() != 0 &&
           pixels->pixels.GetCount() >= static_cast<uint64_t>(pixels->width) * pixels->height * bytes;
}

} // namespace

void CGrass::BuildSwardAtlas()
{
    m_bAtlasDirty = 0;
    ReleaseAtlas();

    const uint32_t count = m_Swards.GetCount();
    m_Slots.Free();
    m_Slots.SetSize(count);
    if (count == 0)
        return;
    bool allResolved = true;
    for (uint32_t i = 0; i < count; ++i) {
        AtlasSlot &slot = m_Slots[i];
        slot = AtlasSlot{0.0, 0.0, 0.0, 0.0, nullptr};
        ObjectCore *texture = ResolvePackedIndex(IndexHolder(), m_Swards[i].Texture, ModelList::Textures);
        if (texture && texture->GetTexturePixels())
            slot.Texture = texture;
        else
            allResolved = false;
        // Pixels freed after the upload cannot be copied: the atlas would show transparent black.
        if (texture && !HoldsAllPixels(texture))
            allResolved = false;
    }
    // A sward type without a texture, or with one whose pixels are gone, leaves the grass without
    // atlas: each sward type is then drawn with its own texture, and one without not at all.
    if (!allResolved)
        return;

    bool shared = true;
    for (uint32_t i = 1; i < count; ++i)
        shared = shared && m_Slots[i].Texture == m_Slots[0].Texture;
    if (shared) {
        m_pAtlas = m_Slots[0].Texture;
        m_pAtlas->GetObjectInterface()->AddRef();
        for (AtlasSlot &slot : m_Slots) {
            slot.U0 = slot.V0 = 0.0;
            slot.U1 = slot.V1 = 1.0;
        }
        return;
    }

    std_vector<AtlasPosition, 1> positions(count);
    std_vector<PlacedTexture, 2> placed;
    int32_t maxX = 0, maxY = 0;
    bool packed = true;
    for (uint32_t i = 0; i < count && packed; ++i) {
        uint32_t earlier = 0;
        while (earlier < i && m_Slots[earlier].Texture != m_Slots[i].Texture)
            ++earlier;
        if (earlier < i) {
            positions[i] = positions[earlier];
            continue;
        }
        const TexturePixels &pixels = *m_Slots[i].Texture->GetTexturePixels();
        const int64_t w = pixels.width, h = pixels.height;
        packed = false;
        if (w == 0 || h == 0)
            break;
        // First fit in row-major order; a blocked position skips to the first column past the
        // texture that blocks it.
        for (int32_t y = 0; !packed && y < kGridSide - h; ++y)
            for (int32_t x = 0; x < kGridSide - w;) {
                const PlacedTexture *blocker = Blocker(placed, x, y, static_cast<int32_t>(w), static_cast<int32_t>(h));
                if (blocker) {
                    x = blocker->x + blocker->w + 1;
                    continue;
                }
                placed.Append(PlacedTexture{x, y, static_cast<int32_t>(w), static_cast<int32_t>(h)});
                maxX = std::max(maxX, static_cast<int32_t>(x + w));
                maxY = std::max(maxY, static_cast<int32_t>(y + h));
                positions[i] = AtlasPosition{x, y};
                packed = true;
                break;
            }
    }
    if (!packed)
        return;

    uint32_t width = std::max(TextureValidDimension(static_cast<uint32_t>(maxX)), 4u);
    uint32_t height = std::max(TextureValidDimension(static_cast<uint32_t>(maxY)), 4u);
    IKavroEngineFactory *factory = FactoryInterface(GetFactoryObject());
    // The texture interface is the texture classes' own; its IUnknown part is all used here.
    IUnknown *created = nullptr;
    if (!factory || FAILED(factory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGBA32, width, height, NULL,
                                                  TEXTURESOURCE_RAW, reinterpret_cast<IKavroEngineTexture **>(&created))) ||
        !created)
        return;
    m_pAtlas = CoreOf(created);
    TexturePixels *atlas = m_pAtlas ? m_pAtlas->GetTexturePixels() : nullptr;
    if (!atlas || atlas->pixels.GetCount() < static_cast<size_t>(width) * height * 4) {
        created->Release();
        m_pAtlas = nullptr;
        return;
    }
    memset(atlas->pixels.GetData(), 0, atlas->pixels.GetCount());
    uint32_t *out = reinterpret_cast<uint32_t *>(atlas->pixels.GetData());
    for (uint32_t i = 0; i < count; ++i) {
        AtlasSlot &slot = m_Slots[i];
        const TexturePixels &pixels = *slot.Texture->GetTexturePixels();
        const AtlasPosition p = positions[i];
        for (uint32_t r = 0; r < pixels.height; ++r)
            for (uint32_t c = 0; c < pixels.width; ++c)
                out[(p.y + r) * width + p.x + c] = TexturePixel(slot.Texture, pixels, c, r);
        slot.U0 = p.x / static_cast<double>(width - 1);
        slot.V0 = p.y / static_cast<double>(height - 1);
        slot.U1 = (p.x + pixels.width - 1) / static_cast<double>(width - 1);
        slot.V1 = (p.y + pixels.height - 1) / static_cast<double>(height - 1);
    }

    // A texture of the factory with the same data serves instead.
    CKavroEngineFactory *own = GetFactoryObject();
    std_vector<ObjectCore *, 2> &textures = own->List(ObjectList::Textures);
    for (uint32_t j = 0; j < textures.GetCount(); ++j) {
        ObjectCore *candidate = textures[j];
        if (candidate != m_pAtlas &&
            TexturesDataEquals(reinterpret_cast<IKavroEngineTexture *>(candidate->GetObjectInterface()),
                               reinterpret_cast<IKavroEngineTexture *>(m_pAtlas->GetObjectInterface()))) {
            candidate->GetObjectInterface()->AddRef();
            ReleaseAtlas();
            m_pAtlas = candidate;
        }
    }
}
