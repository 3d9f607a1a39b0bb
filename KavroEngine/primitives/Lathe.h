// CLathe: a profile of coloured points turned about the lathe's own y axis, all the way round or,
// when cut, over the arc between two angles; placed by a centre, two rotations and a scale.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

#include <KavroEngine/KavroGrids.h>

inline constexpr IID IIDList_Lathe[] = {IID_ILathe, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                        IID_IUnknownEntry};

class CLathe : public TPrimitive<ILathe, IIDList_Lathe>
{
    using Base = TPrimitive<ILathe, IIDList_Lathe>;

public:
    CLathe();
    STDMETHODIMP Render() override;

    // ILathe
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetCornerCount(IDWORDProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetScale(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;
    STDMETHODIMP GetVector(DWORD which, IVECTOR3DProperty **out) override;
    STDMETHODIMP GetVertex(DWORD index, IVERTEX3DCProperty **out) override;
    STDMETHODIMP GetVertexCount(IDWORDProperty **out) override;

    // The fragment shader (the engine's GetFragmentShader export; property index 14).
    CINTProperty &FragmentShaderProperty() { return m_Face.FragmentShader[0]; }

    // Resizes the profile (new vertices random) and registers the properties anew.
    void SetVertexCount(DWORD count);

    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    struct DrawData
    {
        kavro::FaceSettingsCache face;
        int32_t normalSign = 1;
        VERTEX3D centre = {};
        VECTOR3D axis = {}, rotatingVector = {}, scale = {};
        double axisAngle = 0, rotationAngle = 0;   // degrees
        int32_t drawable = 0;                      // the axis can be used
        int32_t cut = 0;
        uint32_t vertexCount = 0;                  // profile vertices in use
        uint32_t corners = 0;
        std_vector<VERTEX3DT, 1> lattice;          // vertexCount x corners, ring after ring
        std_vector<VECTOR3D, 1> normals;
        std_vector<COLORREF, 1> colors;            // one per ring
        TGLBufferObject<VERTEX3FNCT> vertices;
        std_vector<int32_t, 2> stripStarts;
        std_vector<int32_t, 2> stripLengths;
        VERTEX3D boundingCorners[8] = {};
    };
    DrawData &GetDrawData() { return m_Draw; }

protected:
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    void BuildDrawVertices();

    kavro::TFaceSettings<1> m_Face;
    CDOUBLEProperty m_Angles[5];
    CVERTEX3DProperty m_Centre;
    CDWORDProperty m_CornerCount;
    CDOUBLEProperty m_Diffusion;
    CVECTOR3DProperty m_Scale;
    CBOOLProperty m_States[4];
    CVECTOR3DProperty m_Vectors[2];
    TDWORDPropertyVXC<CLathe> m_VertexCount;
    std_vector<CVERTEX3DCProperty, 1> m_Vertices;
    DrawData m_Draw;
};
