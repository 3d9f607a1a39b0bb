// CTorus: a closed tube swept once around a ring about the torus's own y axis. Ring and tube are
// each round or elliptic and smooth (32 segments) or cornered; the cross-section can be tilted
// within its plane and the surface points can be diffused. Drawing spins the torus by ANGLE_AXE
// about its y axis, turns y onto VECTOR_AXE, turns it by ANGLE_ROTVECTOR about VECTOR_ROTATING
// and moves it to CENTRE; AddToVertexBuffer exports the torus's own frame.
#pragma once

#include "SweptTube.h"

#include <KavroEngine/KavroSolids.h>

inline constexpr IID IIDList_Torus[] = {IID_ITorus, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                        IID_IUnknownEntry};

class CTorus : public TPrimitive<ITorus, IIDList_Torus>
{
    using Base = TPrimitive<ITorus, IIDList_Torus>;

public:
    enum : DWORD { ANGLE_AXE = 0, ANGLE_ROTVECTOR = 1, ANGLE_RING_AXE = 2, ANGLE_RING_CORNERS = 3, ANGLE_TUBE_CORNERS = 4 };
    enum : DWORD { CORNERCOUNT_RING = 0, CORNERCOUNT_TUBE = 1 };
    enum : DWORD { RADIUS_RING_MAIN = 0, RADIUS_RING_2ND = 1, RADIUS_TUBE_MAIN = 2, RADIUS_TUBE_2ND = 3 };
    enum : DWORD {
        STATE_CORNERED_RING = 0, STATE_CORNERED_TUBE = 1, STATE_DIFFUSED = 2, STATE_ELLIPTIC_RING = 3,
        STATE_ELLIPTIC_TUBE = 4
    };
    enum : DWORD { VECTOR_AXE = 0, VECTOR_ROTATING = 1 };

    CTorus();
    STDMETHODIMP Render() override;

    // ITorus
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetColor(ICOLORREFProperty **out) override;
    STDMETHODIMP GetCornerCount(DWORD which, IDWORDProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRadius(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;
    STDMETHODIMP GetVector(DWORD which, IVECTOR3DProperty **out) override;

    // Vertex shader, alpha blend, enable, function, reference, the five angles, centre, colour,
    // the two corner counts, cull mode, diffusion, fragment shader (16), normal inverted, render
    // state (18), the four radii (19-22), the five states, texture, the two vectors, the vertex
    // shader again (31).
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    const kavro::SweptTubeDrawData &GetDrawData() const { return m_Draw; }

protected:
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    kavro::TFaceSettings<1> m_Face;
    CDOUBLEProperty m_Angles[5];
    CVERTEX3DProperty m_Centre;
    CCOLORREFProperty m_Color;
    CDWORDProperty m_CornerCounts[2];
    CDOUBLEProperty m_Diffusion;
    CDOUBLEProperty m_Radii[4];
    CBOOLProperty m_States[5];
    CVECTOR3DProperty m_Vectors[2];
    kavro::SweptTubeDrawData m_Draw;
};
