// CSpiral: a closed tube swept along a helix that winds COILCOUNT times about the spiral's own
// y axis, rising by PITCH per coil from its foot at the origin. Helix and tube are each round or
// elliptic and smooth or cornered; the helix may wind either way, the cross-section can be
// tilted within its plane and the surface points can be diffused. Drawing places it as the
// torus; AddToVertexBuffer exports the spiral's own frame. The two ends are left open.
#pragma once

#include "SweptTube.h"

#include <KavroEngine/KavroSolids.h>

inline constexpr IID IIDList_Spiral[] = {IID_ISpiral, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                        IID_IUnknownEntry};

class CSpiral : public TPrimitive<ISpiral, IIDList_Spiral>
{
    using Base = TPrimitive<ISpiral, IIDList_Spiral>;

public:
    enum : DWORD { ANGLE_AXE = 0, ANGLE_ROTVECTOR = 1, ANGLE_COIL_AXE = 2, ANGLE_TUBE_CORNERS = 3 };
    enum : DWORD { CORNERCOUNT_SPIRAL = 0, CORNERCOUNT_TUBE = 1 };
    enum : DWORD { RADIUS_SPIRAL_MAIN = 0, RADIUS_SPIRAL_2ND = 1, RADIUS_TUBE_MAIN = 2, RADIUS_TUBE_2ND = 3 };
    enum : DWORD {
        STATE_CORNERED_SPIRAL = 0, STATE_CORNERED_TUBE = 1, STATE_DIFFUSED = 2, STATE_ELLIPTIC_SPIRAL = 3,
        STATE_ELLIPTIC_TUBE = 4, STATE_SENSE_OF_ROT = 5
    };
    enum : DWORD { VECTOR_AXE = 0, VECTOR_ROTATING = 1 };

    CSpiral();
    STDMETHODIMP Render() override;

    // ISpiral
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetCoilCount(IDOUBLEProperty **out) override;
    STDMETHODIMP GetColor(ICOLORREFProperty **out) override;
    STDMETHODIMP GetCornerCount(DWORD which, IDWORDProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetPitch(IDOUBLEProperty **out) override;
    STDMETHODIMP GetRadius(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;
    STDMETHODIMP GetVector(DWORD which, IVECTOR3DProperty **out) override;

    // Vertex shader, alpha blend, enable, function, reference, the four angles, centre, coil
    // count (10), colour, the two corner counts, cull mode, diffusion, fragment shader (16),
    // normal inverted, pitch (18), the four radii (19-22), render state (23), the six states,
    // texture, the two vectors, the vertex shader again (33).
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
    CDOUBLEProperty m_Angles[4];
    CVERTEX3DProperty m_Centre;
    CDOUBLEProperty m_CoilCount;
    CCOLORREFProperty m_Color;
    CDWORDProperty m_CornerCounts[2];
    CDOUBLEProperty m_Diffusion;
    CDOUBLEProperty m_Pitch;
    CDOUBLEProperty m_Radii[4];
    CBOOLProperty m_States[6];
    CVECTOR3DProperty m_Vectors[2];
    kavro::SweptTubeDrawData m_Draw;
};
