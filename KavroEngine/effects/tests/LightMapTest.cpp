// Light map: spots, profile and colour, the spot texture, vertex export and stream sections.
#include "EffectsTest.h"

#include "LightMap.h"

#include <cstring>

using namespace kavro;

namespace {

class LightMapTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        // Each test starts from a freshly added light map, and TearDown releases this reference
        // before the base fixture tears down.
        m_pMap = AddEffect<ILightMap>(TC_LIGHTMAP);
    }
    void TearDown() override
    {
        m_pMap->Release();
        EffectsTest::TearDown();
    }
    // The cast assumes the effect made for TC_LIGHTMAP is a CLightMap. It reaches the build-side
    // members (TextureDue, SpotTexture, Views, SpotPositions, UpdateDrawData) that the interface
    // does not offer.
    CLightMap *Map() { return static_cast<CLightMap *>(m_pMap); }
    VERTEX3D Spot(UINT i)
    {
        IVERTEX3DProperty *p = nullptr;
        // Starts at (9, 9, 9) so that a failed GetSpot shows up as that value instead of stale
        // data; the EXPECT above the copy still reports the failure.
        VERTEX3D v(9, 9, 9);
        EXPECT_EQ(m_pMap->GetSpot(i, &p), S_OK);
        if (p)
            p->GetValue(&v);
        return v;
    }
    // Texel at column k, row j of the built spot texture as 0xAABBGGRR.
    uint32_t Texel(uint32_t k, uint32_t j)
    {
        ObjectCore *texture = Map()->SpotTexture();
        EXPECT_NE(texture, nullptr);
        if (!texture)
            return 0xDEADBEEF;
        uint32_t value;
        // The texture is 128 texels wide with 4 bytes each, so texel (k, j) starts at byte (j·128
        // + k)·4. memcpy reads the 4 bytes without needing aligned access to the byte buffer.
        memcpy(&value, texture->GetTexturePixels()->pixels.GetData() + (j * 128 + k) * 4, 4);
        return value;
    }
    std::vector<AnnulusPoint> Profile()
    {
        UINT n = 0;
        // Asks for the count first and passes exactly that many slots, since GetAnnulusPoints
        // refuses a count larger than the stored one, as the first test checks with 3 against 2.
        m_pMap->GetAnnulusPointCount(&n);
        std::vector<AnnulusPoint> points(n);
        m_pMap->GetAnnulusPoints(points.data(), n);
        return points;
    }

    ILightMap *m_pMap = nullptr;
};

TEST_F(LightMapTest, NewLightMapHasOneSpotAndTheDefaultProfile)
{
    wchar_t name[16] = {};
    m_pMap->GetName(name, 16, TRUE);
    EXPECT_STREQ(name, L"LightMap");
    UINT count = 0;
    EXPECT_EQ(m_pMap->GetSpotCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    VERTEX3D spot = Spot(0);
    EXPECT_EQ(spot.x, 0.0);
    EXPECT_EQ(spot.z, 0.0);
    // Property 0 is not compared. Property 1 is the render state and property 2 the single spot,
    // so spots follow the map's own properties.
    ASSERT_EQ(PropertyCount(m_pMap), 3u);
    IDWORDProperty *state = nullptr;
    IVERTEX3DProperty *first = nullptr;
    m_pMap->GetRenderState(&state);
    m_pMap->GetSpot(0, &first);
    EXPECT_EQ(PropertyAt(m_pMap, 1), static_cast<IProperty *>(state));
    EXPECT_EQ(PropertyAt(m_pMap, 2), static_cast<IProperty *>(first));
    double size = 0;
    DWORD colour = 0;
    EXPECT_EQ(m_pMap->GetSize(&size), S_OK);
    EXPECT_EQ(size, 0.1);
    EXPECT_EQ(m_pMap->GetColor(&colour), S_OK);
    EXPECT_EQ(colour, 0xFFFFFFu);
    // The default profile has two points; the first has alpha 0.1 and the second lies at radius
    // 1.0.
    std::vector<AnnulusPoint> profile = Profile();
    ASSERT_EQ(profile.size(), 2u);
    EXPECT_EQ(profile[0].alpha, 0.1);
    EXPECT_EQ(profile[1].radius, 1.0);
    // A new map has no built texture yet, so it counts as due.
    EXPECT_TRUE(Map()->TextureDue());
    EXPECT_EQ(m_pMap->GetSize(nullptr), S_OK);
    EXPECT_EQ(m_pMap->GetColor(nullptr), S_OK);
    EXPECT_EQ(m_pMap->GetSpotCount(nullptr), E_POINTER);
    EXPECT_EQ(m_pMap->GetAnnulusPointCount(nullptr), E_POINTER);
    EXPECT_EQ(m_pMap->GetAnnulusPoints(nullptr, 1), E_POINTER);
    AnnulusPoint three[3];
    // Asking for 3 points when only 2 are stored is refused.
    EXPECT_EQ(m_pMap->GetAnnulusPoints(three, 3), E_INVALIDARG);
    IVERTEX3DProperty *p = nullptr;
    // Spot indices run from 0 to count − 1, so index 1 on a one-spot map is out of range for both
    // GetSpot and RemoveSpot.
    EXPECT_EQ(m_pMap->GetSpot(1, &p), E_INVALIDARG);
    EXPECT_EQ(m_pMap->GetSpot(0, nullptr), E_POINTER);
    EXPECT_EQ(m_pMap->AddSpot(nullptr), E_POINTER);
    EXPECT_EQ(m_pMap->RemoveSpot(1), E_INVALIDARG);
}

TEST_F(LightMapTest, SpotsMoveDownWithTheirValuesAndLinks)
{
    IVERTEX3DProperty *added = nullptr;
    // A new spot starts at x 0.5 and is appended as property 3, right after the existing spot.
    ASSERT_EQ(m_pMap->AddSpot(&added), S_OK);
    VERTEX3D v;
    added->GetValue(&v);
    EXPECT_EQ(v.x, 0.5);
    EXPECT_EQ(PropertyAt(m_pMap, 3), static_cast<IProperty *>(added));
    VERTEX3D moved(1, 2, 3);
    added->SetValue(&moved);
    added->SetLink(4);
    // Removing spot 0 shifts the added spot from property 3 down to property 2. Its value (1, 2,
    // 3) and its link 4 travel with it, and the count goes back to 3.
    ASSERT_EQ(m_pMap->RemoveSpot(0), S_OK);
    EXPECT_EQ(PropertyCount(m_pMap), 3u);
    EXPECT_EQ(Spot(0).y, 2.0);
    int link = 0;
    PropertyAt(m_pMap, 2)->GetLink(&link);
    EXPECT_EQ(link, 4);
}

// A spot added after a removal is a new spot, not what the removal left behind; the views' states
// follow the spots: they move down with a removal, and a new spot starts faded out.
TEST_F(LightMapTest, SpotAddedAfterARemovalStartsAfresh)
{
    IVERTEX3DProperty *added = nullptr;
    ASSERT_EQ(m_pMap->AddSpot(&added), S_OK);
    VERTEX3D moved(1, 2, 3);
    added->SetValue(&moved);
    added->SetLink(4);
    // One cached view holds one state per spot. The states are filled by hand so the test can
    // follow each one through RemoveSpot and AddSpot.
    Map()->Views().SetSize(1);
    LightMapView *view = Map()->Views()[0];
    view->states.SetSize(2);
    view->states[0] = LightMapSpotState{};
    view->states[1] = LightMapSpotState{};
    view->states[0].alpha = 0.25;
    view->states[1].alpha = 0.75;

    // Removing the second spot drops the second state, and the first state keeps alpha 0.25.
    ASSERT_EQ(m_pMap->RemoveSpot(1), S_OK);
    ASSERT_EQ(view->states.GetCount(), 1u);
    EXPECT_EQ(view->states[0].alpha, 0.25);
    ASSERT_EQ(m_pMap->AddSpot(&added), S_OK);
    VERTEX3D v;
    added->GetValue(&v);
    // The new spot gets the default position (0.5, 0.5, 0.5) and link −1, not the (1, 2, 3) and
    // link 4 of the spot just removed.
    EXPECT_EQ(v.x, 0.5);
    EXPECT_EQ(v.y, 0.5);
    EXPECT_EQ(v.z, 0.5);
    int link = 7;
    added->GetLink(&link);
    EXPECT_EQ(link, -1) << "unlinked";
    ASSERT_EQ(view->states.GetCount(), 2u);
    // The new spot's state is appended with alpha 0, next to the untouched 0.25.
    EXPECT_EQ(view->states[1].alpha, 0.0);

    ASSERT_EQ(m_pMap->RemoveSpot(0), S_OK);
    ASSERT_EQ(view->states.GetCount(), 1u);
    EXPECT_EQ(view->states[0].alpha, 0.0) << "the second spot's state moved down with it";
}

TEST_F(LightMapTest, ProfileIsSortedAndClamped)
{
    // Build first so TextureDue starts out false. Each later check then shows whether a setter
    // marked the texture for rebuilding.
    Map()->UpdateDrawData();
    ASSERT_FALSE(Map()->TextureDue());
    const AnnulusPoint one[1] = {{0.5, 0.5}};
    // Fewer than two points is refused. A null array returns S_OK without touching the profile or
    // the due flag.
    EXPECT_EQ(m_pMap->SetAnnulusPoints(one, 1), E_INVALIDARG);
    EXPECT_EQ(m_pMap->SetAnnulusPoints(nullptr, 5), S_OK);
    EXPECT_EQ(Profile().size(), 2u);
    EXPECT_FALSE(Map()->TextureDue());

    // Trace: sorted by radius, the points are (−0.5, 2), (0.3, 0.5), (0.8, 0). The negative radius
    // clamps to 0 and alpha 2 clamps to 1, which gives radius {0, 0.3, 0.8} and alpha {1, 0.5, 0}.
    const AnnulusPoint points[3] = {{0.8, 0.0}, {-0.5, 2.0}, {0.3, 0.5}};
    ASSERT_EQ(m_pMap->SetAnnulusPoints(points, 3), S_OK);
    std::vector<AnnulusPoint> profile = Profile();
    ASSERT_EQ(profile.size(), 3u);
    const double radius[3] = {0, 0.3, 0.8}, alpha[3] = {1, 0.5, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(profile[i].radius, radius[i]);
        EXPECT_EQ(profile[i].alpha, alpha[i]);
    }
    EXPECT_TRUE(Map()->TextureDue());

    Map()->UpdateDrawData();
    EXPECT_EQ(m_pMap->SetColor(0x12345678), S_OK);
    DWORD colour = 0;
    m_pMap->GetColor(&colour);
    // The top byte 0x12 is dropped, because SetColor keeps only the low 24 bits. The change also
    // marks the texture due.
    EXPECT_EQ(colour, 0x00345678u);
    EXPECT_TRUE(Map()->TextureDue());
}

struct TexelCase
{
    uint32_t column, row;
    uint32_t expected;
};

TEST_F(LightMapTest, SpotTextureFollowsTheProfile)
{
    Map()->UpdateDrawData();
    // With the default profile in white, the centre texel (64, 64) gets alpha 0.1 × 255 = 25.5,
    // truncated to 0x19. A texel 32 away, at half the radius, gets half of that: 12.75 truncates
    // to 0x0C. The corner lies about 1.41 radii out, beyond radius 1, and stays 0.
    for (const TexelCase &c : {TexelCase{64, 64, 0x19FFFFFF}, TexelCase{32, 64, 0x0CFFFFFF},
                               TexelCase{96, 64, 0x0CFFFFFF}, TexelCase{64, 32, 0x0CFFFFFF}, TexelCase{0, 0, 0}})
        EXPECT_EQ(Texel(c.column, c.row), c.expected) << c.column << "," << c.row;

    // A ring: transparent in the middle; a colour of its own.
    const AnnulusPoint ring[2] = {{0.2, 1.0}, {0.5, 0.0}};
    m_pMap->SetAnnulusPoints(ring, 2);
    m_pMap->SetColor(0x0000FF);
    Map()->UpdateDrawData();
    // The centre lies at radius 0, inside the first point's 0.2, so it stays transparent.
    EXPECT_EQ(Texel(64, 64), 0u);
    // (80, 64) is 16 texels out, which is radius 0.25. Between (0.2, 1) and (0.5, 0), alpha is 1 −
    // 0.05/0.3 ≈ 0.833; times 255 that is 212.5, truncated to 212. Colour 0x0000FF fills the low
    // byte, the RR of 0xAABBGGRR.
    EXPECT_EQ(Texel(80, 64), (212u << 24) | 0xFF);
    EXPECT_EQ(Texel(64, 120), 0u);   // beyond the last point
    // The view cache is emptied by every build.
    Map()->Views().SetSize(2);
    // SetColor(1) marks the texture due, so the next build runs and its emptying of the two views
    // can be seen.
    m_pMap->SetColor(1);
    Map()->UpdateDrawData();
    EXPECT_EQ(Map()->Views().GetCount(), 0u);
}

TEST_F(LightMapTest, HiddenLightMapBuildsNoTexture)
{
    IDWORDProperty *state = nullptr;
    m_pMap->GetRenderState(&state);
    // Render state 0 hides the map: the build makes no texture and leaves it due. State 1 builds
    // the texture along with one position per spot.
    state->SetValue(0);
    Map()->UpdateDrawData();
    EXPECT_EQ(Map()->SpotTexture(), nullptr);
    EXPECT_TRUE(Map()->TextureDue());
    state->SetValue(1);
    Map()->UpdateDrawData();
    EXPECT_NE(Map()->SpotTexture(), nullptr);
    ASSERT_EQ(Map()->SpotPositions().GetCount(), 1u);
}

TEST_F(LightMapTest, VertexExportGivesTheStoredSpots)
{
    IVertexBuffer *sink = NewSink(VERTEXFORMAT_VERTEX3D);
    VERTEX3D old(7, 7, 7);
    sink->AddVertex(&old, VERTEXFORMAT_VERTEX3D);
    // Only mode 0 exports. Mode 1 is not implemented, mode 2 is out of range and a null sink is
    // refused; none of these touch the sink's single vertex.
    EXPECT_EQ(m_pMap->AddToVertexBuffer(1, sink, TRUE), E_NOTIMPL);
    EXPECT_EQ(m_pMap->AddToVertexBuffer(2, sink, TRUE), E_INVALIDARG);
    EXPECT_EQ(m_pMap->AddToVertexBuffer(0, nullptr, TRUE), E_POINTER);
    EXPECT_EQ(SinkCount(sink), 1u);
    IVERTEX3DProperty *added = nullptr;
    m_pMap->AddSpot(&added);
    added->SetLink(0);   // a link changes the drawn position, not the exported one
    // The result holds just the two spots, the default one at x 0 and the added one at x 0.5, and
    // not the earlier (7, 7, 7).
    EXPECT_EQ(m_pMap->AddToVertexBuffer(0, sink, TRUE), S_OK);
    std::vector<VERTEX3DCT> vertices = SinkVertices(sink);
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_EQ(vertices[0].x, 0.0);
    EXPECT_EQ(vertices[1].x, 0.5);
    EXPECT_TRUE(Map()->TextureDue());   // no rebuild
    sink->Release();
}

TEST_F(LightMapTest, EveryValueSurvivesAWriteAndRead)
{
    IVERTEX3DProperty *spot = nullptr;
    for (int i = 0; i < 2; ++i) {
        // Two added spots with distinct values and links 1 and 2, beside the default spot, make
        // three spots in all.
        m_pMap->AddSpot(&spot);
        VERTEX3D v(i + 1.5, -i - 2.5, 3.25);
        spot->SetValue(&v);
        spot->SetLink(i + 1);
    }
    m_pMap->SetSize(0.3);
    const AnnulusPoint profile[3] = {{0, 1}, {0.5, 0.25}, {1, 0}};
    m_pMap->SetAnnulusPoints(profile, 3);
    m_pMap->SetColor(0x123456);
    Map()->UpdateDrawData();
    Bytes data = Write(m_pMap);
    std::vector<Section> sections = ParseSections(data);
    ASSERT_NE(FindSection(sections, 2), nullptr);
    // Section 2 holds 32 bytes per spot and section 1 starts with the spot count 3. Section 4
    // holds an 8-byte count and then 16 bytes per profile point. Section 5 starts with the
    // colour's low byte 0x56 widened to 16 bits by × 257.
    EXPECT_EQ(FindSection(sections, 2)->payload.size(), 3u * 32);
    EXPECT_EQ(Int64At(FindSection(sections, 1)->payload, 0), 3);
    EXPECT_EQ(FindSection(sections, 4)->payload.size(), 8u + 3 * 16);
    EXPECT_EQ(UInt16At(FindSection(sections, 5)->payload, 0), 0x56 * 257);

    ILightMap *copy = AddEffect<ILightMap>(TC_LIGHTMAP);
    // The copy is built before the read so the test can check that reading marks its texture due
    // again.
    static_cast<CLightMap *>(copy)->UpdateDrawData();
    Read(copy, data);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Write(copy), data);
    // 3 base properties plus the two extra spots that were read.
    EXPECT_EQ(PropertyCount(copy), 5u);
    EXPECT_TRUE(static_cast<CLightMap *>(copy)->TextureDue());
    copy->Release();
}

TEST_F(LightMapTest, StoredProfileIsTakenAsReadAndDamagedCountsAreRefused)
{
    Bytes data = Write(m_pMap);
    std::vector<Section> sections = ParseSections(data);
    for (Section &s : sections) {
        if (s.id == 4) {   // unsorted, alpha above 1
            s.payload.clear();
            // Each point is written as radius then alpha after an int64 count, so this stores (1,
            // 0) followed by (0, 5).
            AppendInt64(s.payload, 2);
            AppendDouble(s.payload, 1.0);
            AppendDouble(s.payload, 0.0);
            AppendDouble(s.payload, 0.0);
            AppendDouble(s.payload, 5.0);
        }
        if (s.id == 5) {   // alpha channel set
            s.payload.clear();
            // Four 16-bit channels, starting with the colour's low byte: 0, 0, 255 and 128 read
            // back as 0x80FF0000. The stream can set the top byte that SetColor drops.
            for (uint16_t c : {0, 0, 255 * 257, 128 * 257})
                AppendUInt16(s.payload, c);
        }
    }
    Read(m_pMap, Serialize(sections));
    std::vector<AnnulusPoint> profile = Profile();
    ASSERT_EQ(profile.size(), 2u);
    // The read keeps the stored order, so the first point stays at radius 1.
    EXPECT_EQ(profile[0].radius, 1.0);
    DWORD colour = 0;
    m_pMap->GetColor(&colour);
    EXPECT_EQ(colour, 0x80FF0000u);
    Map()->UpdateDrawData();
    // Unsorted: the pair (1, 0)-(0, 5) encloses no distance; no texel is set.
    EXPECT_EQ(Texel(64, 64), 0u);

    // An alpha above 1 on a sorted profile saturates.
    const AnnulusPoint sorted[2] = {{0, 1}, {1, 1}};
    m_pMap->SetAnnulusPoints(sorted, 2);
    sections = ParseSections(Write(m_pMap));
    // Offset 8 skips the count and the next 8 the first radius, so the copy overwrites the first
    // alpha with profile[1].alpha, which is 5.
    for (Section &s : sections)
        if (s.id == 4)
            memcpy(&s.payload[8 + 8], &profile[1].alpha, 8);   // alpha 5 at radius 0
    Read(m_pMap, Serialize(sections));
    Map()->UpdateDrawData();
    // Alpha 5 at the centre yields 255 in the alpha byte.
    EXPECT_EQ(Texel(64, 64) >> 24, 255u);

    // Counts larger than the data are warnings; nothing changes.
    for (int64_t section : {1, 4}) {
        sections = ParseSections(Write(m_pMap));
        for (Section &s : sections)
            if (s.id == section) {
                // A count of 0x3FFFFFFF goes far past the payload. It is tried on the spot count
                // in section 1 and on the profile count in section 4 in turn.
                int64_t huge = 0x3FFFFFFF;
                memcpy(s.payload.data(), &huge, 8);
            }
        ClearWarnings();
        Read(m_pMap, Serialize(sections));
        EXPECT_FALSE(Warnings().empty()) << section;
        UINT count = 0;
        m_pMap->GetSpotCount(&count);
        // After the refused read the map still has one spot and two profile points.
        EXPECT_EQ(count, 1u);
        m_pMap->GetAnnulusPointCount(&count);
        EXPECT_EQ(count, 2u);
    }
}

} // namespace
