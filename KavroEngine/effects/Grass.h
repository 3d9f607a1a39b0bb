// CGrass: a wide-area object whose every placed cell holds one grass instance, two crossed
// upright quads showing one of the sward types. The sward textures are packed into one atlas.
#pragma once

#include "GLBufferObject.h"
#include "WideArea.h"

namespace kavro {
class ObjectDraw;
}

inline constexpr IID IIDList_Grass[] = {IID_IGrass, IID_IWideAreaObject, IID_IRenderObject, IID_IDynamicObject,
                                        IID_IKavroEngineObject, IID_IUnknownEntry};

struct SWARDINSTANCE
{
    float X, Y, Z;          // the ground point: the highest point delivered for the cell
    float Alpha;            // fade of the current frame
    int32_t VertexIndex[8]; // first quad's four draw vertices, then the second quad's
    int32_t SwardTypeIndex;
};

// The rectangle of one sward texture in the atlas, in texture coordinates of its first and last
// pixel columns and rows, and the sward type's resolved texture (no reference held).
struct AtlasSlot
{
    double U0, V0, U1, V1;
    kavro::ObjectCore *Texture;
};

// The quads one pass of a frame draws: the four vertex indices of each and, for the multi-draw,
// a pointer to each.
struct GrassQuadList
{
    std_vector<int32_t[4], 1> quads;
    std_vector<const void *, 1> pointers;
    uint32_t count = 0;

    // Empties the list and gives it room for length quads.
    void Reset(uint32_t length);
    // Appends an instance's two quads (its vertex indices 0 to 3, then 4 to 7); the list grows
    // when the frame's window holds more cells than the one it was sized for.
    void AddInstance(const int32_t (&indices)[8]);

private:
    // Sizes both arrays to length quads and points each pointer at its quad.
    void Resize(uint32_t length);
};

class CGrass : public TWideAreaObject<IGrass, IIDList_Grass>
{
    using Base = TWideAreaObject<IGrass, IIDList_Grass>;

public:
    CGrass();
    ~CGrass() override;

    // Opaque pass: the instances near the camera, alpha tested; blended pass: those farther away,
    // faded out with distance and fogged by the grass shaders. Never inside a mirrored copy.
    STDMETHODIMP Render() override;

    // IGrass
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetSwardType(UINT index, SWARDTYPE *out) override;
    STDMETHODIMP SetSwardType(UINT index, const SWARDTYPE *in) override;
    STDMETHODIMP AddSwardType(const SWARDTYPE *in) override;
    STDMETHODIMP RemoveSwardType(UINT index) override;
    STDMETHODIMP GetSwardTypeCount(UINT *out) override;

    // Vertex shader, render state.
    void RegisterProperties() override;
    // Atlas, placement and the draw vertices of every instance (8 each, or the unit cross without
    // an atlas), while the render state is 1.
    void UpdateDrawData() override;
    void DescribeOwnSections(kavro::SectionTable &table) override;
    void WriteOwnSection(int64_t id, kavro::PayloadWriter &w) override;
    void ReadOwnSection(int64_t id, kavro::PayloadReader &payload) override;
    void FinishRead() override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;

    // Placement hooks.
    void SetGridSize(uint32_t n) override;
    void SetCell(uint32_t column, uint32_t row, const VERTEX3D *point) override;

    // Index of a sward type drawn from the shares (one random draw).
    uint32_t PickSwardType();

    // For the drawing and the tests.
    const std_vector2d<int32_t> &Cells() const { return m_Cells; }   // instance index, -1 empty
    const std_vector<SWARDINSTANCE, 2> &Instances() const { return m_Instances; }
    const std_vector<AtlasSlot, 1> &AtlasSlots() const { return m_Slots; }
    kavro::ObjectCore *AtlasTexture() const { return m_pAtlas; }
    bool AtlasDirty() const { return m_bAtlasDirty != 0; }
    int32_t EffectiveRenderState() const { return m_iRenderState; }
    TGLBufferObject<VERTEX3FT> &DrawVertices() { return m_DrawVertices; }
    uint32_t DrawListLength() const { return m_QuadCounts.GetCount(); }
    // The quads of the current frame: near (opaque pass) and far (blended pass).
    const GrassQuadList &NearQuads() const { return m_Near; }
    const GrassQuadList &FarQuads() const { return m_Far; }

    // Packs the sward textures into the atlas (see SwardAtlas.cpp).
    void BuildSwardAtlas();

    // The sward types, for the transforms that scale their sizes in place.
    std_vector<SWARDTYPE, 2> &SwardsInPlace() { return m_Swards; }

protected:
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    void BalanceShares(uint32_t index);
    void SwardsChanged();
    void Redistribute();
    void BuildDrawVertices();
    void ReleaseAtlas();
    // The drawing's steps (EffectDraw.cpp): the window around the camera, the instances sorted
    // by distance, and the two ways of drawing them.
    bool OpenWindow(RenderMatrixRecord &record);
    void SortByDistance(const RenderMatrixRecord &record);
    void DrawWithAtlas(kavro::ObjectDraw &draw, RenderMatrixRecord &record);
    void DrawWithoutAtlas(kavro::ObjectDraw &draw, RenderMatrixRecord &record);

    CDWORDProperty m_RenderState;
    std_vector<SWARDTYPE, 2> m_Swards;
    int32_t m_bAtlasDirty = 1;
    int32_t m_iRenderState = 0;
    std_vector2d<int32_t> m_Cells;
    std_vector<SWARDINSTANCE, 2> m_Instances;
    std_vector<AtlasSlot, 1> m_Slots;
    kavro::ObjectCore *m_pAtlas = nullptr;   // one reference

    // Draw lists of a frame, sized by the rebuild for the window around the grass's centre.
    std_vector<int32_t, 1> m_QuadCounts;           // every entry 4
    GrassQuadList m_Near, m_Far;
    TGLBufferObject<VERTEX3FT> m_DrawVertices;
    // Written by the opaque pass, read by the blended pass of the same frame.
    double m_dAverageScale = 1.0;
    kavro::CellWindow m_Window;
};

namespace kavro {

// Maps x in [-1, 1] to one of n cells.
uint32_t ClampedCellIndex(double x, uint32_t n);

} // namespace kavro
