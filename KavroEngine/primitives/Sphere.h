// CSphere: a ball, or an ellipsoid with three radii, tessellated into n rings of n corners from
// the +y pole to the -y pole (n by the corner-count rule of the round primitives). The grid
// lies around the origin of the sphere's own frame; drawing turns it by ANGLE_VECTOR about
// VECTOR and moves it to CENTRE. When diffused, the inner rows move by the diffusion offsets.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

#include <KavroEngine/KavroSolids.h>

inline constexpr IID IIDList_Sphere[] = {IID_ISphere, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                         IID_IUnknownEntry};

class CSphere : public TPrimitive<ISphere, IIDList_Sphere>
{
    using Base = TPrimitive<ISphere, IIDList_Sphere>;

public:
    enum : DWORD { ANGLE_VECTOR = 0, ANGLE_CORNERS = 1 };
    enum : DWORD { RADIUS_MAIN = 0, RADIUS_2ND = 1, RADIUS_3RD = 2 };
    enum : DWORD { STATE_CORNERED = 0, STATE_DIFFUSED = 1, STATE_ELLIPTIC = 2 };

    CSphere();
    STDMETHODIMP Render() override;

    // ISphere
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetColor(ICOLORREFProperty **out) override;
    STDMETHODIMP GetCornerCount(IDWORDProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRadius(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;
    STDMETHODIMP GetVector(IVECTOR3DProperty **out) override;

    // Vertex shader, then alpha blend, enable, function, reference, the two angles, centre,
    // colour, corner count, cull mode, diffusion, fragment shader (12), normal inverted, the three
    // radii, render state, the three states, texture, vector (22), the vertex shader again (23).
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
        VERTEX3D centre = VERTEX3D(0, 0, 0);
        COLORREF color = 0;
        double rotationAngle = 0.0;         // degrees
        VECTOR3D rotationVector = VECTOR3D(1, 0, 0);
        uint32_t cornerCount = 0;           // n, 3 to 128
        VERTEX3D bounds[8] = {};
        std_vector<VERTEX3DT, 2> grid;      // row i, column j at i * n + j
        TGLBufferObject<VERTEX3FNT> drawVertices;
        std_vector<int, 2> stripStarts;
        std_vector<int, 2> stripLengths;
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    // Mode 0: the origin (texture coordinate 0, 0), then the grid; mode 1: per band and column
    // the triangles (r+1, j), (r, j), (r+1, j') and (r, j), (r+1, j'), (r, j'), the seam closed.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    void BuildGrid();
    void BuildDrawVertices();

    kavro::TFaceSettings<1> m_Face;
    CDOUBLEProperty m_Angles[2];
    CVERTEX3DProperty m_Centre;
    CCOLORREFProperty m_Color;
    CDWORDProperty m_CornerCount;
    CDOUBLEProperty m_Diffusion;
    CDOUBLEProperty m_Radii[3];
    CBOOLProperty m_States[3];
    CVECTOR3DProperty m_Vector;
    DrawData m_Draw;
};
