// CLiquid: a wide-area object whose placed cells carry bubbles (domes that grow and start again)
// or eruptions (textured balls that fly up and fall back, each with an optional light-map disc).
#pragma once

#include "GLBufferObject.h"
#include "WideArea.h"

#include <vector>

namespace kavro {
class ObjectDraw;

// Where a liquid's bubble can show this frame: nowhere (no pixel changes), by centres (a triangle
// changes only the pixels whose centre it covers) or anywhere.
enum class BubbleShows { Nowhere, ByCentres, Anywhere };

struct BubbleLook
{
    BubbleShows shows = BubbleShows::Anywhere;
    // By centres: the pixels of the viewport (columns and rows) whose centres the window rectangle
    // of the bubble's cube may hold, and the nearest window depth of the cube.
    int32_t fromX = 0, toX = -1, fromY = 0, toY = -1;
    double nearest = 0;
};
} // namespace kavro

inline constexpr IID IIDList_Liquid[] = {IID_ILiquid, IID_IWideAreaObject, IID_IRenderObject, IID_IDynamicObject,
                                         IID_IKavroEngineObject, IID_IUnknownEntry};

// Cell kinds.
enum : int32_t {
    LIQUIDCELL_EMPTY = -1,
    LIQUIDCELL_BUBBLE = 0,
    LIQUIDCELL_ERUPTION = 1,
};

class CLiquid : public TWideAreaObject<ILiquid, IIDList_Liquid>
{
    using Base = TWideAreaObject<ILiquid, IIDList_Liquid>;

public:
    CLiquid();

    // Opaque pass: the balls of eruptions near the camera that need no blending; blended pass:
    // the bubbles, the other balls and the light-map discs around every ball in flight. Never
    // inside a mirrored copy.
    STDMETHODIMP Render() override;

    // ILiquid
    STDMETHODIMP GetColor(DWORD which, ICOLORREFProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetStateDiffused(IBOOLProperty **out) override;
    STDMETHODIMP GetEruptionTexture(IINTProperty **out) override;
    STDMETHODIMP GetLiquidState(DWORD which, DWORD *out) override;
    STDMETHODIMP SetLiquidState(DWORD which, DWORD value) override;
    STDMETHODIMP GetRadius(DWORD which, double *out) override;
    STDMETHODIMP SetRadius(DWORD which, double radius) override;
    STDMETHODIMP GetBubbleGrowth(double *out) override { return Get(m_dBubbleGrowth, out); }
    STDMETHODIMP SetBubbleGrowth(double value) override;
    STDMETHODIMP GetEruptionOccurrence(double *out) override { return Get(m_dEruptionOccurrence, out); }
    STDMETHODIMP SetEruptionOccurrence(double percent) override;
    STDMETHODIMP GetEruptionMaxAngle(double *out) override { return Get(m_dEruptionMaxAngle, out); }
    STDMETHODIMP SetEruptionMaxAngle(double degrees) override;
    STDMETHODIMP GetEruptionMaxHeight(double *out) override { return Get(m_dEruptionMaxHeight, out); }
    STDMETHODIMP SetEruptionMaxHeight(double value) override;
    STDMETHODIMP GetEruptionPeriod(double *out) override { return Get(m_dEruptionPeriod, out); }
    STDMETHODIMP SetEruptionPeriod(double value) override;
    STDMETHODIMP GetEruptionPause(double *out) override { return Get(m_dEruptionPause, out); }
    STDMETHODIMP SetEruptionPause(double value) override;

    // Vertex shader, render state, bubble colour, light-map colour, diffusion, state diffused,
    // eruption texture.
    void RegisterProperties() override;
    // Cached values, placement when due and the unit dome and ball, while the render state is 1.
    void UpdateDrawData() override;
    void DescribeOwnSections(kavro::SectionTable &table) override;
    void WriteOwnSection(int64_t id, kavro::PayloadWriter &w) override;
    void ReadOwnSection(int64_t id, kavro::PayloadReader &payload) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;

    // Placement hooks. SetCell with a NULL point draws the cell's values anew without moving it.
    void SetGridSize(uint32_t n) override;
    void SetCell(uint32_t column, uint32_t row, const VERTEX3D *point) override;
    // Draws every occupied cell anew.
    void ReseedCells();

    struct Direction
    {
        double dx, dz;
    };
    struct DrawData
    {
        COLORREF bubbleColor = 0;
        COLORREF lightMapColor = 0;
        uint32_t renderState = 0;
        kavro::ObjectCore *eruptionTexture = nullptr;
        // Per cell, n x n each.
        std_vector2d<VERTEX3D> points;
        std_vector2d<int32_t> kinds;
        std_vector2d<int32_t> eruptionDrawn;
        std_vector2d<double> eruptionAlphas;
        std_vector2d<double> bubbleRadii;
        std_vector2d<double> eruptionRadii;
        std_vector2d<int32_t> eruptionAngles;
        std_vector2d<Direction> eruptionDirections;
        std_vector2d<VERTEX3D> eruptionPositions;
        std_vector2d<double> eruptionPhases;
        // Unit geometry.
        uint32_t domeSegments = 0;
        std_vector<VERTEX3D, 2> domePoints;
        uint32_t ballRings = 0;
        std_vector<VERTEX3DT, 2> ballPoints;
        std_vector<VERTEX3D, 2> rimPoints;
        TGLBufferObject<VERTEX3F> bubbleStrips;
        std_vector<int32_t, 2> bubbleFirst, bubbleCounts;
        // The strips' vertices again and their triangles (three places in bubbleDome each), those
        // of no area left out.
        std_vector<VERTEX3F, 1> bubbleDome;
        std_vector<uint32_t, 2> bubbleTriangles;
        // The blended pass's bubble batch and a dome's window positions, kept from frame to frame.
        std::vector<VERTEX3FC> bubbleVertices;
        std::vector<uint32_t> bubbleIndices;
        std::vector<double> domeDirections, domeWindow;
        std::vector<uint32_t> domePlaced;
        std::vector<float> sceneDepths;
        // The blended pass's bubbles (with their size, faded colour and where they can show) and
        // balls in flight, in the walk's order.
        struct BlendedItem
        {
            uint32_t column, row;
            bool ball;
            double size;
            COLORREF colour;
            kavro::BubbleLook look;
        };
        std::vector<BlendedItem> blended;
        // What the last blended pass did with the bubbles in front of the camera: drawn, left out
        // (hidden behind what the depth buffer holds, or between pixel centres or outside the
        // viewport) and the triangles sent. With wholeDomes every such bubble is drawn whole,
        // nothing left out, for a picture to compare with.
        struct BubbleWork
        {
            uint32_t drawn = 0, hidden = 0, leftOut = 0, triangles = 0;
        } bubbleWork;
        bool wholeDomes = false;
        TGLBufferObject<VERTEX3FT> ballStrips;
        std_vector<int32_t, 2> ballFirst, ballCounts;
        // Written by the opaque pass, read by the blended pass of the same frame.
        double meanScale = 1.0;
        kavro::CellWindow window;
    };
    const DrawData &GetDrawData() const { return m_Draw; }
    DrawData &GetDrawData() { return m_Draw; }

protected:
    // Mode 0: every cell's point, empty cells included, rows outer.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

public:
    // The stored sizes that scale with the liquid, changed in place by the transforms: the bubble
    // minimum and maximum biggest radii, the bubble growth, the eruption minimum and maximum radii,
    // the eruption maximum height and the light-map radius.
    static constexpr uint32_t kScaledSizeCount = 7;
    double &ScaledSizeInPlace(uint32_t i)
    {
        double *const sizes[kScaledSizeCount] = {&m_dBubbleMinRadius,   &m_dBubbleMaxRadius,   &m_dBubbleGrowth,
                                                 &m_dEruptionMinRadius, &m_dEruptionMaxRadius, &m_dEruptionMaxHeight,
                                                 &m_dLightMapRadius};
        return *sizes[i];
    }

private:
    void Redistribute();
    // The drawing's steps (EffectDraw.cpp).
    void DrawBalls(kavro::ObjectDraw &draw, const RenderMatrixRecord &record);
    void DrawBlended(kavro::ObjectDraw &draw, const RenderMatrixRecord &record);
    void DrawLightMapDisc(const VERTEX3D &position, const RenderMatrixRecord &record, const int32_t (&viewport)[4]);
    void BuildDome();
    void BuildBall(double diffusion, BOOL diffused);
    double *RadiusMember(DWORD which);

    CCOLORREFProperty m_Colors[2];
    CDOUBLEProperty m_Diffusion;
    CDWORDProperty m_RenderState;
    CBOOLProperty m_StateDiffused;
    CINTProperty m_EruptionTexture;
    uint32_t m_LiquidStates[3] = {1, 1, 1};
    double m_dBubbleMinRadius = 0.01;
    double m_dBubbleMaxRadius = 0.05;
    double m_dBubbleGrowth = 0.05;
    double m_dEruptionOccurrence = 10.0;
    double m_dEruptionMinRadius = 0.02;
    double m_dEruptionMaxRadius = 0.05;
    double m_dEruptionMaxAngle = 45.0;
    double m_dEruptionMaxHeight = 0.2;
    double m_dEruptionPeriod = 1.0;
    double m_dEruptionPause = 5.0;
    double m_dLightMapRadius = 0.1;
    DrawData m_Draw;
};
