// CCircle: a flat disc, ellipse or regular polygon around a centre, in the plane across its
// normal; drawn as a fan from a centre colour to a border colour.
//
// The ring lies in the plane y = 0 of the circle's own frame around the origin; drawing turns
// +y onto NORMAL, turns the disc by ANGLE_NORMAL about it and moves it to CENTRE.
// AddToVertexBuffer exports the ring in the circle's own frame.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

inline constexpr IID IIDList_Circle[] = {IID_ICircle, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                         IID_IUnknownEntry};

class CCircle : public TPrimitive<ICircle, IIDList_Circle>
{
    using Base = TPrimitive<ICircle, IIDList_Circle>;

public:
    enum : DWORD { ANGLE_NORMAL = 0, ANGLE_CORNERS = 1, ANGLE_TEXTURE = 2 };
    enum : DWORD { COLOR_CENTRE = 0, COLOR_BORDER = 1 };
    enum : DWORD { RADIUS_MAIN = 0, RADIUS_2ND = 1 };
    enum : DWORD { STATE_CORNERED = 0, STATE_DIFFUSED = 1, STATE_ELLIPTIC = 2 };

    CCircle();
    STDMETHODIMP Render() override;

    // ICircle
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetColor(DWORD which, ICOLORREFProperty **out) override;
    STDMETHODIMP GetCornerCount(IDWORDProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetNormal(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRadius(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;

    // Vertex shader, then the properties in alphabetical order of their sections (alpha blend,
    // enable, function, reference, the three angles, centre, the two colours, corner count, cull
    // mode, diffusion, fragment shader, normal, normal inverted, the two radii, render state, the
    // three states, texture), then the vertex shader again (index 24).
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    struct DrawData
    {
        kavro::FaceSettingsCache settings;
        int32_t normalSign = 1;
        COLORREF centreColor = 0;
        COLORREF borderColor = 0;
        VERTEX3D centre = VERTEX3D(0, 0, 0);
        VECTOR3D normal = VECTOR3D(0, 1, 0);
        double normalAngle = 0.0;
        int32_t drawable = 1;           // 0 while NORMAL points nowhere or straight down
        uint32_t cornerCount = 0;       // n, 3 to 128
        std_vector<VERTEX3DT, 2> ring;  // n corners (x, y, z, u, v) in the circle's own frame
        VERTEX3D bounds[8] = {};        // corner k: x by bit 0, y by bit 1, z by bit 2 (set: maximum)
        TGLBufferObject<VERTEX3FNCT> drawVertices;
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    // Mode 0 the centre and the ring; mode 1 the fan as triangles (centre, i, i + 1), closed.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    void BuildRing();
    void BuildFan();

    kavro::TFaceSettings<1> m_Face;
    CDOUBLEProperty m_Angles[3];
    CVERTEX3DProperty m_Centre;
    CCOLORREFProperty m_Colors[2];
    CDWORDProperty m_CornerCount;
    CDOUBLEProperty m_Diffusion;
    CVECTOR3DProperty m_Normal;
    CDOUBLEProperty m_Radii[2];
    CBOOLProperty m_States[3];
    DrawData m_Draw;
};
