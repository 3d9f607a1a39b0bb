// Grass: sward types and their shares, the per-cell instances, the sward atlas, the draw
// vertices and the grass's own stream sections.
#include "EffectsTest.h"

#include "Grass.h"
#include "Helpers.h"

#include <KavroEngine/KavroResources.h>

#include <cmath>
#include <cstring>

using namespace kavro;

namespace {

// Each test starts with a grass in the model's advanced-object list; m_pGrass holds that reference
// until TearDown, which releases it before the base fixture releases the model.
class GrassTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        m_pGrass = AddEffect<IGrass>(TC_GRASS);
    }
    void TearDown() override
    {
        m_pGrass->Release();
        EffectsTest::TearDown();
    }
    // The cast to the implementation reaches placement, atlas and draw data; it holds because
    // SetUp created the object by TC_GRASS.
    CGrass *Grass() { return static_cast<CGrass *>(m_pGrass); }
    std::vector<double> Shares()
    {
        UINT n = 0;
        m_pGrass->GetSwardTypeCount(&n);
        std::vector<double> shares;
        for (UINT i = 0; i < n; ++i) {
            SWARDTYPE s;
            m_pGrass->GetSwardType(i, &s);
            shares.push_back(s.Share);
        }
        return shares;
    }
    void AddSward(int32_t texture, double share, double half = 0.05)
    {
        SWARDTYPE s = {texture, share, 0.01, half, half * 2, half};
        ASSERT_EQ(m_pGrass->AddSwardType(&s), S_OK);
    }
    // A flat ground over the whole square, placed through a circle region of radius 2.
    void CoverTheSquare(DWORD density)
    {
        // The triangle lies flat at y 0.5 with its right angle at (-1.5, -1.5) and its long edge
        // on x + z = 2, so it covers the square x, z in [-1, 1], whose corner (1, 1) lies on that
        // edge; the circle of radius 2 reaches past every corner of the square, which are about
        // 1.41 from the centre.
        AddTriangle(VERTEX3D(-1.5, 0.5, -1.5), VERTEX3D(3.5, 0.5, -1.5), VERTEX3D(-1.5, 0.5, 3.5));
        // The triangle was just added as the last child, so ChildCount() - 1 is its index.
        m_pGrass->AddAssociatedObject(ChildCount() - 1);
        UseCircleRegion(m_pGrass, 2.0);
        m_pGrass->SetDensity(density);
    }

    // Two sward types of different 2 x 2 textures, packed into an atlas.
    void BuildTwoTextureAtlas()
    {
        AddSward(AddTexture(2, 2, 0xFF0000AAu), 50);
        AddSward(AddTexture(2, 2, 0xFF0000BBu), 50);
        Grass()->UpdateDrawData();
        ASSERT_NE(Grass()->AtlasTexture(), nullptr);
    }
    // A texture of the factory made by hand with the atlas's pixels.
    IKavroEngineTexture *TwinOfAtlas()
    {
        TexturePixels *built = Grass()->AtlasTexture()->GetTexturePixels();
        // The bytes are copied so the twin gets its own pixels rather than sharing the atlas's
        // store.
        std::vector<uint8_t> copy(built->pixels.GetData(), built->pixels.GetData() + built->pixels.GetCount());
        IKavroEngineTexture *twin = nullptr;
        EXPECT_EQ(m_pFactory->CreateTexture(&IID_IKavroEngineTexture, TC_TEXTURE_RGBA32, built->width, built->height,
                                            copy.data(), TEXTURESOURCE_RAW, &twin),
                  S_OK);
        return twin;
    }
    // Marks the atlas for building and builds it.
    void RebuildAtlas()
    {
        SWARDTYPE s;
        m_pGrass->GetSwardType(0, &s);
        // Assumes sward type 0 exists, as it does after BuildTwoTextureAtlas.
        m_pGrass->SetSwardType(0, &s);
        Grass()->UpdateDrawData();
    }

    IGrass *m_pGrass = nullptr;
};

TEST_F(GrassTest, NewGrassHasItsNamePropertiesAndNoSwardType)
{
    wchar_t name[16] = {};
    m_pGrass->GetName(name, 16, TRUE);
    EXPECT_STREQ(name, L"Grass");
    EXPECT_EQ(PropertyCount(m_pGrass), 2u);
    IDWORDProperty *state = nullptr;
    ASSERT_EQ(m_pGrass->GetRenderState(&state), S_OK);
    EXPECT_EQ(static_cast<IProperty *>(state), PropertyAt(m_pGrass, 1));
    DWORD value = 0;
    state->GetValue(&value);
    EXPECT_EQ(value, 1u);
    // Starts at 9 so the expected 0 shows the call wrote the count.
    UINT count = 9;
    EXPECT_EQ(m_pGrass->GetSwardTypeCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Grass()->AtlasDirty());
    SWARDTYPE s;
    // Index 0 is out of range here as well, yet a null pointer answers E_POINTER: the pointer is
    // checked before the index.
    EXPECT_EQ(m_pGrass->GetSwardType(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pGrass->GetSwardType(0, &s), E_INVALIDARG);
    EXPECT_EQ(m_pGrass->SetSwardType(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pGrass->SetSwardType(0, &s), E_INVALIDARG);
    EXPECT_EQ(m_pGrass->RemoveSwardType(0), E_INVALIDARG);
    EXPECT_EQ(m_pGrass->GetSwardTypeCount(nullptr), E_POINTER);
    EXPECT_EQ(m_pGrass->GetRenderState(nullptr), E_POINTER);
}

TEST_F(GrassTest, SharesBalanceToAHundred)
{
    // A null sward type adds the default one; as the only type it takes the whole share of 100.
    ASSERT_EQ(m_pGrass->AddSwardType(nullptr), S_OK);
    SWARDTYPE def;
    m_pGrass->GetSwardType(0, &def);
    EXPECT_EQ(def.Texture, 0);
    EXPECT_EQ(def.HalfSizeX, 0.001);
    EXPECT_EQ(Shares(), (std::vector<double>{100.0}));
    m_pGrass->AddSwardType(nullptr);
    // A second type with share 0 leaves the first at 100.
    EXPECT_EQ(Shares(), (std::vector<double>{100.0, 0.0}));
    SWARDTYPE s;
    m_pGrass->GetSwardType(1, &s);
    s.Share = 30;
    // The new share 30 is kept and the other shares are scaled to fill the rest: 100 x 70 / 100 =
    // 70.
    EXPECT_EQ(m_pGrass->SetSwardType(1, &s), S_OK);
    EXPECT_EQ(Shares(), (std::vector<double>{70.0, 30.0}));

    // A change of texture and share together does not rebalance.
    s.Texture = 5;
    s.Share = 50;
    m_pGrass->SetSwardType(1, &s);
    // The two shares now sum to 120.
    EXPECT_EQ(Shares(), (std::vector<double>{70.0, 50.0}));

    // Removes from the front until removal fails, leaving no sward type.
    while (m_pGrass->RemoveSwardType(0) == S_OK) {
    }
    AddSward(0, 50);
    AddSward(0, 30);
    AddSward(0, 20);
    // Each new type keeps its share and the earlier ones scale into the rest: 50 alone becomes
    // 100; adding 30 gives 70 and 30; adding 20 scales those by 80 / 100 to 56 and 24.
    EXPECT_EQ(Shares(), (std::vector<double>{56.0, 24.0, 20.0}));
    // New textures with new shares: stored without balancing.
    const double wanted[3] = {50, 30, 20};
    for (UINT i = 0; i < 3; ++i) {
        SWARDTYPE t = {static_cast<int32_t>(10 + i), wanted[i], 0, 0.1, 0.1, 0.1};
        m_pGrass->SetSwardType(i, &t);
    }
    EXPECT_EQ(Shares(), (std::vector<double>{50.0, 30.0, 20.0}));
    // Removing the first type's 50 leaves 30 and 20; the expected values put the freed 50 on the
    // last type, 20 + 50 = 70, while 30 stays.
    EXPECT_EQ(m_pGrass->RemoveSwardType(0), S_OK);
    std::vector<double> shares = Shares();
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_DOUBLE_EQ(shares[0], 30.0);
    EXPECT_DOUBLE_EQ(shares[1], 70.0);
}

TEST_F(GrassTest, EveryCellShowsTheOnlySwardTypeWithAShare)
{
    AddSward(-1, 0);
    AddSward(-1, 100);
    // The first type alone took 100; adding one of share 100 scaled it to 0.
    EXPECT_EQ(Shares(), (std::vector<double>{0.0, 100.0}));
    CoverTheSquare(100);
    // A fixed seed makes the random picks repeat on every run.
    SeedRandom(4);
    Grass()->UpdateDrawData();
    ASSERT_GT(Grass()->Instances().GetCount(), 90u);
    for (const SWARDINSTANCE &s : Grass()->Instances())
        EXPECT_EQ(s.SwardTypeIndex, 1);
    // Rebalancing picks every cell's sward type again.
    SWARDTYPE s;
    m_pGrass->GetSwardType(0, &s);
    s.Share = 100;
    // Share 100 on type 0 scales type 1 to 0; the instances are checked without calling
    // UpdateDrawData, so setting the share repicks them by itself.
    m_pGrass->SetSwardType(0, &s);
    for (const SWARDINSTANCE &i : Grass()->Instances())
        EXPECT_EQ(i.SwardTypeIndex, 0);
}

TEST_F(GrassTest, ACellKeepsItsHighestPointAndItsLastPick)
{
    AddSward(-1, 50);
    AddSward(-1, 50);
    // Grid size 2 gives the cells of columns 0 and 1; column 2 and row 7 below lie outside the
    // grid.
    Grass()->SetGridSize(2);
    SeedRandom(21);
    // The first four draws of seed 21 are recorded so the reseeded run can be compared with them.
    std::vector<int> draws;
    for (int i = 0; i < 4; ++i)
        draws.push_back(RandomDraw());
    SeedRandom(21);
    const VERTEX3D points[3] = {VERTEX3D(0.1, 1, 0.2), VERTEX3D(0.3, 3, 0.4), VERTEX3D(0.5, 2, 0.6)};
    // All three points fall into cell (1, 0).
    for (const VERTEX3D &p : points)
        Grass()->SetCell(1, 0, &p);
    EXPECT_EQ(RandomDraw(), draws[3]);   // three picks were drawn
    ASSERT_EQ(Grass()->Instances().GetCount(), 1u);
    const SWARDINSTANCE &s = Grass()->Instances()[0];
    // The point with the highest y, 3, wins and keeps its own x and z.
    EXPECT_FLOAT_EQ(s.X, 0.3f);
    EXPECT_FLOAT_EQ(s.Y, 3.0f);
    EXPECT_FLOAT_EQ(s.Z, 0.4f);
    // The third draw made the last pick: scaled to 0..100 it is compared with the first type's
    // share of 50; a draw of 16383 gives 49.998 and so type 0.
    EXPECT_EQ(s.SwardTypeIndex, draws[2] / 32767.0 * 100.0 <= 50.0 ? 0 : 1);
    // The cell holds the index of its instance; cell (0, 0) was never set and holds -1.
    EXPECT_EQ(Grass()->Cells().At(1, 0), 0);
    EXPECT_EQ(Grass()->Cells().At(0, 0), -1);
    // Cells outside the grid are ignored.
    Grass()->SetCell(2, 0, &points[0]);
    Grass()->SetCell(0, 7, &points[0]);
    EXPECT_EQ(Grass()->Instances().GetCount(), 1u);
}

TEST_F(GrassTest, VertexExportFollowsThePlacement)
{
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
    VERTEX3D old(1, 2, 3);
    sink->AddVertex(&old, VERTEXFORMAT_VERTEX3D);
    // Mode 1 is not implemented and mode 2 is out of range; neither touches the sink.
    EXPECT_EQ(m_pGrass->AddToVertexBuffer(1, sink, TRUE), E_NOTIMPL);
    EXPECT_EQ(SinkCount(sink), 1u);   // not cleared
    EXPECT_EQ(m_pGrass->AddToVertexBuffer(2, sink, TRUE), E_INVALIDARG);
    EXPECT_EQ(m_pGrass->AddToVertexBuffer(0, nullptr, TRUE), E_POINTER);
    EXPECT_EQ(m_pGrass->AddToVertexBuffer(0, sink, TRUE), S_OK);
    // With TRUE the old vertex was removed even though nothing was added.
    EXPECT_EQ(SinkCount(sink), 0u);   // no sward type: nothing placed

    AddSward(-1, 100);
    CoverTheSquare(36);
    // The export builds the placement itself: UpdateDrawData is not called before it.
    EXPECT_EQ(m_pGrass->AddToVertexBuffer(0, sink, TRUE), S_OK);
    std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
    EXPECT_EQ(vertices.size(), Grass()->Instances().GetCount());
    // Density 36 must give at least 35 instances, each exported as one vertex at the ground height
    // 0.5; the order check below allows z to fall by 2 / 6, about 0.33.
    EXPECT_GE(vertices.size(), 35u);
    for (const VERTEX3DCT &v : vertices)
        EXPECT_FLOAT_EQ(static_cast<float>(v.y), 0.5f);
    // Rows outer, columns inner: z does not fall by more than a cell's jitter.
    for (size_t i = 1; i < vertices.size(); ++i)
        EXPECT_GE(vertices[i].z, vertices[i - 1].z - 2.0 / 6);
    sink->Release();
}

TEST_F(GrassTest, RemovingTheLastSwardTypeEmptiesThePlacement)
{
    AddSward(-1, 100);
    CoverTheSquare(16);
    Grass()->UpdateDrawData();
    EXPECT_GT(Grass()->Instances().GetCount(), 0u);
    // Removing the only sward type clears the slots, instances and cells at the next update.
    m_pGrass->RemoveSwardType(0);
    Grass()->UpdateDrawData();
    EXPECT_EQ(Grass()->AtlasSlots().GetCount(), 0u);
    EXPECT_EQ(Grass()->Instances().GetCount(), 0u);
    EXPECT_EQ(Grass()->Cells().GetCellCount(), 0u);
    EXPECT_TRUE(Grass()->NeedsPlacement());   // waits for a sward type
}

TEST_F(GrassTest, HiddenGrassBuildsNothing)
{
    AddSward(-1, 100);
    CoverTheSquare(16);
    IDWORDProperty *state = nullptr;
    m_pGrass->GetRenderState(&state);
    // Render state 0 hides the grass.
    state->SetValue(0);
    Grass()->UpdateDrawData();
    EXPECT_EQ(Grass()->EffectiveRenderState(), 0);
    // The atlas is not built while the grass is hidden, so it stays marked for building.
    EXPECT_TRUE(Grass()->AtlasDirty());
    EXPECT_EQ(Grass()->Instances().GetCount(), 0u);
}

// ---- Atlas ---------------------------------------------------------------------------------------------

struct AtlasCase
{
    const char *name;
    std::vector<std::pair<UINT, UINT>> sizes;   // one texture per entry, one sward type each
    UINT width, height;                         // atlas size; 0 none
    std::vector<std::pair<int, int>> positions;
};

// Each later texture in a row starts one texel past the previous one's last column: 64 + 1 = 65
// and 65 + 32 + 1 = 98; the fourth long texture starts at y 9, one texel below the 8 rows of the
// first.
const AtlasCase kAtlasCases[] = {
    {"TwoSquares", {{64, 64}, {32, 32}}, 128, 64, {{0, 0}, {65, 0}}},
    {"ThreeSquares", {{64, 64}, {32, 32}, {16, 16}}, 128, 64, {{0, 0}, {65, 0}, {98, 0}}},
    {"WideAndSquare", {{8, 2}, {4, 4}}, 16, 4, {{0, 0}, {9, 0}}},
    {"TinyPair", {{2, 2}, {2, 2}}, 8, 4, {{0, 0}, {3, 0}}},
    {"TooWide", {{2048, 2}, {2, 2}}, 0, 0, {}},
    {"TooHigh", {{2, 2}, {4, 2048}}, 0, 0, {}},
    // Corners alone would put the fourth across the third: whole rectangles are tested.
    {"LongTexturesNeverCross", {{512, 8}, {512, 4}, {128, 1024}, {1024, 16}}, 2048, 1024,
     {{0, 0}, {513, 0}, {1026, 0}, {0, 9}}},
};

class AtlasTest : public GrassTest, public ::testing::WithParamInterface<AtlasCase>
{
};

TEST_P(AtlasTest, PacksFirstFitWithAFreeBorder)
{
    const AtlasCase &c = GetParam();
    std::vector<int> textures;
    // Each texture is filled with its own value 0xFF000010 + i, so a pixel of another texture
    // shows up in the check below.
    for (size_t i = 0; i < c.sizes.size(); ++i)
        textures.push_back(AddTexture(c.sizes[i].first, c.sizes[i].second, 0xFF000010u + static_cast<uint32_t>(i)));
    for (int t : textures)
        AddSward(t, 10);
    Grass()->UpdateDrawData();
    ObjectCore *atlas = Grass()->AtlasTexture();
    // A case of width 0 expects the build to give up and leave no atlas.
    if (c.width == 0) {
        EXPECT_EQ(atlas, nullptr);
        return;
    }
    ASSERT_NE(atlas, nullptr);
    TexturePixels *pixels = atlas->GetTexturePixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, c.width);
    EXPECT_EQ(pixels->height, c.height);
    EXPECT_EQ(atlas->GetTypeCodeValue(), TC_TEXTURE_RGBA32);
    const uint32_t *texels = reinterpret_cast<const uint32_t *>(pixels->pixels.GetData());
    for (size_t i = 0; i < c.positions.size(); ++i) {
        const AtlasSlot &slot = Grass()->AtlasSlots()[static_cast<uint32_t>(i)];
        const auto [x, y] = c.positions[i];
        const auto [w, h] = c.sizes[i];
        // Texture coordinates run over texel indices divided by size - 1: slot 1 of TwoSquares
        // spans U 65 / 127 to 96 / 127 and V 0 to 31 / 63.
        EXPECT_DOUBLE_EQ(slot.U0, x / double(c.width - 1)) << i;
        EXPECT_DOUBLE_EQ(slot.V0, y / double(c.height - 1)) << i;
        EXPECT_DOUBLE_EQ(slot.U1, (x + w - 1) / double(c.width - 1)) << i;
        EXPECT_DOUBLE_EQ(slot.V1, (y + h - 1) / double(c.height - 1)) << i;
        // The texture's pixels sit at its position, all of them its own, the border around it
        // stays clear.
        size_t foreign = 0;
        for (UINT r = 0; r < h; ++r)
            for (UINT col = 0; col < w; ++col)
                foreign += texels[(y + r) * c.width + x + col] != 0xFF000010u + i;
        EXPECT_EQ(foreign, 0u) << i;
        // The texel right of the texture must be zero, checked only when it lies inside the atlas.
        if (x + w < c.width) {
            EXPECT_EQ(texels[y * c.width + x + w], 0u) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AtlasTest, ::testing::ValuesIn(kAtlasCases),
                         [](const ::testing::TestParamInfo<AtlasCase> &info) { return info.param.name; });

TEST_F(GrassTest, OneTextureForAllSwardTypesIsTheAtlasItself)
{
    int texture = AddTexture(16, 16, 0xFF00FF00u);
    AddSward(texture, 50);
    AddSward(texture, 50);
    int before = 0;
    m_pModel->GetTextureCount(&before);
    // The factory's texture count before the build shows below that no texture was created.
    size_t listed = m_pOwnFactory->List(ObjectList::Textures).GetCount();
    Grass()->UpdateDrawData();
    ASSERT_NE(Grass()->AtlasTexture(), nullptr);
    // With one texture for every sward type, the atlas is that texture and each slot spans all of
    // it.
    EXPECT_EQ(Grass()->AtlasTexture(), Grass()->AtlasSlots()[0].Texture);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::Textures).GetCount(), listed);   // nothing created
    for (const AtlasSlot &slot : Grass()->AtlasSlots()) {
        EXPECT_EQ(slot.U0, 0.0);
        EXPECT_EQ(slot.V1, 1.0);
    }
}

TEST_F(GrassTest, AnEqualTextureOfTheFactoryReplacesTheAtlas)
{
    BuildTwoTextureAtlas();
    // A copy of the atlas, made by hand, serves the next build instead of a new texture.
    IKavroEngineTexture *twin = TwinOfAtlas();
    ASSERT_NE(twin, nullptr);
    size_t listed = m_pOwnFactory->List(ObjectList::Textures).GetCount();
    RebuildAtlas();
    // Compared by core object: the grass now uses the twin itself.
    EXPECT_EQ(Grass()->AtlasTexture(), CoreOf(reinterpret_cast<IUnknown *>(twin)));
    // The old atlas went at the rebuild, the fresh one when the twin replaced it.
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::Textures).GetCount(), listed - 1);
    reinterpret_cast<IUnknown *>(twin)->Release();
}

// Only an equal texture by the exported equality serves as the atlas: a twin whose filter
// differs, or whose pixels are gone, is a different texture.
TEST_F(GrassTest, OnlyATextureEqualByTheExportedTestReplacesTheAtlas)
{
    BuildTwoTextureAtlas();
    struct Case
    {
        const char *what;
        void (*spoil)(IKavroEngineTexture *);
    } cases[] = {
        {"other magnification filter", [](IKavroEngineTexture *t) { t->SetFilter(TEXTUREFILTER_MAG, 0); }},
        {"pixels freed", [](IKavroEngineTexture *t) { CoreOf(reinterpret_cast<IUnknown *>(t))->GetTexturePixels()->pixels.Free(); }},
    };
    // Each case makes a fresh twin, spoils it and rebuilds; the rebuilt atlas must not be that
    // twin.
    for (const Case &c : cases) {
        IKavroEngineTexture *twin = TwinOfAtlas();
        ASSERT_NE(twin, nullptr);
        c.spoil(twin);
        RebuildAtlas();
        ASSERT_NE(Grass()->AtlasTexture(), nullptr) << c.what;
        EXPECT_NE(Grass()->AtlasTexture(), CoreOf(reinterpret_cast<IUnknown *>(twin))) << c.what;
        reinterpret_cast<IUnknown *>(twin)->Release();
    }
}

// Sward pixels freed after their upload cannot go into the atlas: the grass draws without one
// instead of showing transparent black.
TEST_F(GrassTest, SwardWhosePixelsWereFreedLeavesTheGrassWithoutAtlas)
{
    AddSward(AddTexture(4, 4, 0xFF0000AAu), 50);
    const int freed = AddTexture(8, 8, 0xFF0000BBu);
    AddSward(freed, 50);
    IKavroEngineTexture *texture = nullptr;
    ASSERT_EQ(m_pModel->GetTexture(freed, &texture), S_OK);
    // Frees the pixels of the model's texture while the model keeps the texture.
    CoreOf(reinterpret_cast<IUnknown *>(texture))->GetTexturePixels()->pixels.Free();
    reinterpret_cast<IUnknown *>(texture)->Release();
    Grass()->UpdateDrawData();
    EXPECT_EQ(Grass()->AtlasTexture(), nullptr);
    EXPECT_NE(Grass()->AtlasSlots()[1].Texture, nullptr) << "the sward type keeps its own texture";
}

TEST_F(GrassTest, SwardWithoutTextureLeavesTheGrassWithoutAtlas)
{
    AddSward(AddTexture(4, 4, 1), 50);
    AddSward(9, 50);   // names no texture
    Grass()->UpdateDrawData();
    // One sward type naming no texture drops the atlas, while the other keeps its own texture in
    // slot 0.
    EXPECT_EQ(Grass()->AtlasTexture(), nullptr);
    EXPECT_EQ(Grass()->AtlasSlots()[1].Texture, nullptr);
    EXPECT_NE(Grass()->AtlasSlots()[0].Texture, nullptr);
    EXPECT_EQ(Grass()->DrawVertices().Vertices().GetCount(), 8u);   // the unit cross
}

TEST_F(GrassTest, EveryInstanceGetsTwoCrossedQuadsInItsAtlasRectangle)
{
    // The two half sizes, 0.05 and 0.1, differ so each instance's vertices show which sward type
    // they were built for.
    int a = AddTexture(4, 4, 1), b = AddTexture(4, 4, 2);
    AddSward(a, 50, 0.05);
    AddSward(b, 50, 0.1);
    CoverTheSquare(25);
    Grass()->UpdateDrawData();
    const auto &instances = Grass()->Instances();
    std_vector<VERTEX3FT, 1> &vertices = Grass()->DrawVertices().Vertices();
    // Each instance has eight vertices, two quads of four, found through its VertexIndex.
    ASSERT_EQ(vertices.GetCount(), 8 * instances.GetCount());
    for (const SWARDINSTANCE &s : instances) {
        SWARDTYPE sward;
        m_pGrass->GetSwardType(static_cast<UINT>(s.SwardTypeIndex), &sward);
        const AtlasSlot &slot = Grass()->AtlasSlots()[static_cast<uint32_t>(s.SwardTypeIndex)];
        for (int j = 0; j < 8; ++j) {
            const VERTEX3FT &v = vertices[static_cast<uint32_t>(s.VertexIndex[j])];
            // Bit 1 of j marks a top vertex and bit 0 the U1 side; j below 4 belongs to the quad
            // of HalfSizeX, the rest to the quad of HalfSizeZ. For j = 6: top, U0 side, Z quad.
            const bool top = (j & 2) != 0;
            // A top vertex sits HalfSizeY above the instance and a bottom one below, both shifted
            // by OffsetY.
            EXPECT_NEAR(v.y, s.Y + (top ? 1 : -1) * sward.HalfSizeY + sward.OffsetY, 1e-5);
            const double half = j < 4 ? sward.HalfSizeX : sward.HalfSizeZ;
            // Measured in the x-z plane, each vertex lies its quad's half size from the instance.
            EXPECT_NEAR(std::hypot(v.x - s.X, v.z - s.Z), half, 1e-5);
            EXPECT_FLOAT_EQ(v.s, static_cast<float>((j & 1) ? slot.U1 : slot.U0));
            EXPECT_FLOAT_EQ(v.t, static_cast<float>(top ? slot.V0 : slot.V1));
        }
    }
    // Two quads per cell of the window of half size Dzero (0.2 / 1) around the centre: 2 x 2 x 2.
    EXPECT_EQ(Grass()->DrawListLength(), 8u);
}

// ---- Stream ------------------------------------------------------------------------------------------

TEST_F(GrassTest, SwardTypesAndRenderStateSurviveAWriteAndRead)
{
    // The texture is stored as a raw 64-bit integer, 0x10002 here and -1 for the second type.
    AddSward(0x10002, 25, 0.5);
    AddSward(-1, 75, 0.25);
    IDWORDProperty *state = nullptr;
    m_pGrass->GetRenderState(&state);
    state->SetValue(7);
    state->SetLink(3);
    Bytes data = Write(m_pGrass);
    std::vector<Section> sections = ParseSections(data);
    const Section *swards = FindSection(sections, 1);
    ASSERT_NE(swards, nullptr);
    // Eight bytes of count, then 48 bytes per sward type as six 8-byte fields: the first type's
    // share sits at 16 and the second type's texture at 8 + 48 = 56.
    ASSERT_EQ(swards->payload.size(), 8u + 2 * 48);
    EXPECT_EQ(Int64At(swards->payload, 0), 2);
    EXPECT_EQ(Int64At(swards->payload, 8), 0x10002);
    EXPECT_EQ(DoubleAt(swards->payload, 16), 25.0);
    EXPECT_EQ(Int64At(swards->payload, 56), -1);
    const Section *render = FindSection(sections, 0);
    ASSERT_NE(render, nullptr);
    // The render-state section holds the link 3 and the value 7.
    EXPECT_EQ(render->payload, Record(3, 7));

    IGrass *copy = AddEffect<IGrass>(TC_GRASS);
    Read(copy, data);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Write(copy), data);
    // A read marks the atlas for building.
    EXPECT_TRUE(static_cast<CGrass *>(copy)->AtlasDirty());
    copy->Release();

    // A count the payload cannot hold keeps the sward types as they are.
    std::vector<Section> damaged = ParseSections(data);
    // Byte 4 is the low byte of the upper half of the little-endian 64-bit count, so 0x7F there
    // turns the count of 2 into one far larger than the payload holds.
    for (Section &s : damaged)
        if (s.id == 1)
            s.payload[4] = 0x7F;
    IGrass *other = AddEffect<IGrass>(TC_GRASS);
    Read(other, Serialize(damaged));
    EXPECT_FALSE(Warnings().empty());
    UINT count = 9;
    other->GetSwardTypeCount(&count);
    // The damaged section is rejected whole: no sward type was read.
    EXPECT_EQ(count, 0u);
    other->Release();
}

// A frame's window around the camera can hold more cells than the one around the centre that
// sized the lists: they grow and keep what they hold.
TEST(GrassQuadListTest, GrowsPastItsLengthAndPointsAtEveryQuad)
{
    GrassQuadList list;
    // Sized for two quads, while three instances of two quads each need six.
    list.Reset(2);
    const int32_t first[8] = {0, 1, 2, 3, 4, 5, 6, 7}, second[8] = {8, 9, 10, 11, 12, 13, 14, 15};
    list.AddInstance(first);
    list.AddInstance(second);
    list.AddInstance(first);
    ASSERT_EQ(list.count, 6u);
    ASSERT_GE(list.quads.GetCount(), 6u);
    ASSERT_EQ(list.pointers.GetCount(), list.quads.GetCount());
    // Each instance gives two quads starting at its vertex indices 0 and 4: the first instance 0
    // and 4, the second 8 and 12.
    const int32_t expected[6] = {0, 4, 8, 12, 0, 4};
    for (uint32_t i = 0; i < 6; ++i) {
        // After growing, every pointer still addresses its own quad in the grown store.
        EXPECT_EQ(list.pointers[i], static_cast<const void *>(list.quads[i])) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(list.quads[i][k], expected[i] + k) << i;
    }
    // Reset(0) leaves no quad counted.
    list.Reset(0);
    EXPECT_EQ(list.count, 0u);
}

} // namespace
