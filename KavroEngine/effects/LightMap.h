// CLightMap: a soft round sprite at each of its spots, all sharing one 128 x 128 spot texture
// built from the colour and the alpha profile (the annulus points).
#pragma once

#include "PrimitiveFrame.h"

#include <KavroEngine/KavroEffects.h>

inline constexpr IID IIDList_LightMap[] = {IID_ILightMap, IID_IRenderObject, IID_IDynamicObject,
                                           IID_IKavroEngineObject, IID_IUnknownEntry};

// Drawing state of one spot in one viewport (memory only).
struct LightMapSpotState
{
    double windowX, windowY, windowZ;
    double alpha;
    int32_t visible;
    VERTEX3D corners[4];
};

// Drawing state of the light map in one viewport, keyed by the viewport rectangle and the drawing
// of the frame (0 the light map itself, then its mirrored copies in the order they are drawn).
struct LightMapView
{
    int32_t viewport[4];
    int32_t idleCount;
    std_vector<LightMapSpotState, 2> states;
    uint32_t drawing;
};

class CLightMap : public TPrimitive<ILightMap, IIDList_LightMap>
{
    using Base = TPrimitive<ILightMap, IIDList_LightMap>;

public:
    static constexpr uint32_t kTextureSide = 128;

    CLightMap();
    ~CLightMap() override;

    // Opaque pass: which spots the current viewport shows; blended pass: each shown spot's fade
    // by a one-pixel probe and its sprite over everything.
    STDMETHODIMP Render() override;

    // ILightMap. AddToVertexBuffer: mode 0 the stored spot positions, without a rebuild.
    STDMETHODIMP AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP AddSpot(IVERTEX3DProperty **out) override;
    STDMETHODIMP RemoveSpot(UINT index) override;
    STDMETHODIMP GetSpot(UINT index, IVERTEX3DProperty **out) override;
    STDMETHODIMP GetSpotCount(UINT *out) override;
    STDMETHODIMP GetSize(double *out) override;
    STDMETHODIMP SetSize(double size) override;
    STDMETHODIMP GetAnnulusPoints(AnnulusPoint *out, UINT count) override;
    STDMETHODIMP SetAnnulusPoints(const AnnulusPoint *points, UINT count) override;
    STDMETHODIMP GetAnnulusPointCount(UINT *out) override;
    STDMETHODIMP GetColor(DWORD *out) override;
    STDMETHODIMP SetColor(DWORD color) override;

    // Vertex shader, render state, then the spots.
    void RegisterProperties() override;
    // Render state; while it is 1 the spot texture when due and the spot positions.
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void WriteCustomSection(int64_t id, kavro::PayloadWriter &w) override;
    void ReadCustomSection(int64_t id, kavro::PayloadReader &payload) override;
    void FinishRead() override;

    // Builds the 128 x 128 texture of the profile and colour and empties the view cache.
    void BuildSpotTexture();

    kavro::ObjectCore *SpotTexture() const { return m_pTexture; }
    bool TextureDue() const { return m_bRebuildTexture != 0; }
    int32_t EffectiveRenderState() const { return m_iRenderState; }
    const std_vector<VERTEX3D, 2> &SpotPositions() const { return m_Positions; }
    // The stored position of spot i (i below the spot count), changed in place by the transforms.
    VERTEX3D &SpotInPlace(uint32_t i) { return m_Spots[i].InPlaceValue(); }
    smart_vector<LightMapView> &Views() { return m_Views; }
    int32_t CurrentView() const { return m_iCurrentView; }

protected:
    void ExportVertices(UINT, IVertexBuffer *) override {}
    bool HasSurface() const override { return false; }

private:
    // The view of the current viewport and drawing (made when new, unmatched ones dropped after
    // 1024 frames) and each spot's window position and whether the viewport shows it.
    void TrackSpots(RenderMatrixRecord &record, uint32_t drawing);
    void DrawSpots(const RenderMatrixRecord &record, uint32_t drawing);

    CDWORDProperty m_RenderState;
    std_vector<CVERTEX3DProperty, 1> m_Spots;
    double m_dSize = 0.1;
    std_vector<AnnulusPoint, 2> m_Annulus;
    DWORD m_Color = 0xFFFFFF;
    int32_t m_iRenderState = 0;
    kavro::ObjectCore *m_pTexture = nullptr;   // one reference
    smart_vector<LightMapView> m_Views;
    int32_t m_iCurrentView = -1;
    std_vector<VERTEX3D, 2> m_Positions;
    int32_t m_bRebuildTexture = 1;
};

namespace kavro {

// Alpha of the profile at distance h from the centre (0 centre, 1 edge): linear between the
// first pair of points whose radii enclose h; 0 where no pair does. The result is kept to [0, 1]
// (a profile read from a stream is neither sorted nor clamped).
double AnnulusAlpha(const AnnulusPoint *points, uint32_t count, double h);

} // namespace kavro
