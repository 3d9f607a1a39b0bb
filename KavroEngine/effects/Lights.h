// CLightCone, a translucent cone of nested panes inside an outer wrapper, and CGlare, nested
// translucent shells or stacked rectangles. Both are drawn in the alpha-blend pass from draw data
// rebuilt here.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

#include <KavroEngine/KavroEffects.h>

inline constexpr IID IIDList_LightCone[] = {IID_ILightCone, IID_IRenderObject, IID_IDynamicObject,
                                            IID_IKavroEngineObject, IID_IUnknownEntry};
inline constexpr IID IIDList_Glare[] = {IID_IGlare, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                        IID_IUnknownEntry};

namespace kavro {

// Layers (panes of a cone, shells or rectangles of a glare) that one object draws at most: a
// density beyond it draws this many instead of exhausting the memory.
constexpr uint32_t kMaxLayers = 1024;

} // namespace kavro

class CLightCone : public TPrimitive<ILightCone, IIDList_LightCone>
{
    using Base = TPrimitive<ILightCone, IIDList_LightCone>;

public:
    static constexpr uint32_t kConeVertices = 33;

    CLightCone();
    // The panes as fans in the blended pass, at the source, turned onto the axis.
    STDMETHODIMP Render() override;

    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetSource(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetAxeVector(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetHeight(IDOUBLEProperty **out) override;
    STDMETHODIMP GetColor(ICOLORREFProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetInnerDensity(IDWORDProperty **out) override;
    STDMETHODIMP GetWrapperSourceLuminance(IDWORDProperty **out) override;

    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;

    struct DrawData
    {
        uint32_t renderState = 0;
        VERTEX3D source = VERTEX3D(0, 0, 0);
        VECTOR3D axis = VECTOR3D(0, 0, 0);
        double axeAngle = 0;
        COLORREF color = 0;
        BOOL paneState = 0;
        BOOL wrapperState = 0;
        DWORD luminance = 0;
        uint32_t paneCount = 0;
        std_vector<VERTEX3DC, 1> cone;                 // apex, 31 rim points, the first rim point again
        TGLBufferObject<VERTEX3FC> panes;             // 33 per pane
        std_vector<int32_t, 2> fanFirsts, fanCounts;
        VERTEX3D corners[8];
    };
    DrawData &GetDrawData() { return m_Draw; }

protected:
    // Mode 0: the source, then the 33 cone vertices; mode 1: the closed fan as 32 triangles.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    CDWORDProperty m_RenderState;
    CVERTEX3DProperty m_Source;
    CVECTOR3DProperty m_Axis;
    CDOUBLEProperty m_Angles[3];   // main, second, axe (degrees)
    CDOUBLEProperty m_Height;
    CCOLORREFProperty m_Color;
    CBOOLProperty m_States[3];     // pane, wrapper, elliptic
    CDWORDProperty m_InnerDensity;
    CDWORDProperty m_Luminance;
    DrawData m_Draw;
};

class CGlare : public TPrimitive<IGlare, IIDList_Glare>
{
    using Base = TPrimitive<IGlare, IIDList_Glare>;

public:
    CGlare();
    // The layers as strips in the blended pass, at the centre, turned onto the vector.
    STDMETHODIMP Render() override;

    STDMETHODIMP GetAngle(IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetColor(ICOLORREFProperty **out) override;
    STDMETHODIMP GetDensity(IDWORDProperty **out) override;
    STDMETHODIMP GetDimensions(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetVector(IVECTOR3DProperty **out) override;

    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;

    struct DrawData
    {
        double angle = 0;
        VERTEX3D centre = VERTEX3D(0, 0, 0);
        COLORREF color = 0;
        uint32_t density = 0;
        VECTOR3D dimensions = VECTOR3D(0, 0, 0);
        uint32_t renderState = 0;
        int32_t spheric = 0;
        int32_t triangularAlpha = 0;
        VECTOR3D vector = VECTOR3D(0, 0, 0);
        uint32_t gridSize = 0;
        VERTEX3D corners[8];
        smart_vector<std_vector<VERTEX3DC, 2>> shells;   // innermost first
        TGLBufferObject<VERTEX3FC> strips;
        std_vector<int32_t, 2> stripFirsts, stripCounts;
    };
    DrawData &GetDrawData() { return m_Draw; }
    // Layers drawn: the density, at most kMaxLayers.
    uint32_t LayerCount() const;

protected:
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    COLORREF LayerColor(uint32_t k, uint32_t n) const;

    CDOUBLEProperty m_Angle;
    CVERTEX3DProperty m_Centre;
    CCOLORREFProperty m_Color;
    CDWORDProperty m_Density;
    CVECTOR3DProperty m_Dimensions;
    CDWORDProperty m_RenderState;
    CBOOLProperty m_States[2];     // spheric, triangular alpha progression
    CVECTOR3DProperty m_Vector;
    DrawData m_Draw;
};
