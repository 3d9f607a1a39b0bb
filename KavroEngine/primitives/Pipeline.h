// CPipeline: a tube swept along a smooth path through two or more coloured control vertices, each
// with a tangent vector, a tangent length and a pair of radii; a global pair serves the whole
// tube when the radii do not vary.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

#include <KavroEngine/KavroGrids.h>

inline constexpr IID IIDList_Pipeline[] = {IID_IPipeline, IID_IRenderObject, IID_IDynamicObject,
                                           IID_IKavroEngineObject, IID_IUnknownEntry};

class CPipeline : public TPrimitive<IPipeline, IIDList_Pipeline>
{
    using Base = TPrimitive<IPipeline, IIDList_Pipeline>;

public:
    // The largest count whose radius list (2n + 2 entries) stays clear of the growable arrays'
    // reserved sizes.
    static constexpr DWORD kMaxVertexCount = (KV_SHRINK - 3) / 2;

    CPipeline();
    STDMETHODIMP Render() override;

    // IPipeline
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCornerCount(DWORD which, IDWORDProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRadius(DWORD vertex, DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;
    STDMETHODIMP GetVector(DWORD index, IVECTOR3DProperty **out) override;
    STDMETHODIMP GetVectorSize(DWORD index, IDOUBLEProperty **out) override;
    STDMETHODIMP GetVertex(DWORD index, IVERTEX3DCProperty **out) override;
    STDMETHODIMP GetVertexCount(IDWORDProperty **out) override;

    // The fragment shader (the engine's GetFragmentShader export; property index 11).
    CINTProperty &FragmentShaderProperty() { return m_Face.FragmentShader[0]; }

    // Resizes the four lists to count control vertices (at least 2): new radii random, the global
    // radius pair kept at the end, new vectors (0, 1, 0), sizes 0.1, vertices at the origin with
    // random opaque colours; then registers the properties anew.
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
        int32_t normalSign = -1;
        uint32_t vertexCount = 0;       // control vertices in use
        uint32_t between = 0;           // path points inserted between two control vertices
        uint32_t samples = 0;           // path points
        uint32_t corners = 0;           // corners of the ring
        std_vector<VERTEX3DCT, 1> lattice;  // samples x corners, ring after ring
        std_vector<VECTOR3D, 1> normals;
        TGLBufferObject<VERTEX3FNCT> vertices;
        std_vector<int32_t, 2> stripStarts;
        std_vector<int32_t, 2> stripLengths;
        VERTEX3D boundingCorners[8] = {};
    };
    DrawData &GetDrawData() { return m_Draw; }

protected:
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    void BuildLattice(uint32_t n);
    void BuildDrawVertices();

    kavro::TFaceSettings<1> m_Face;
    CDOUBLEProperty m_Angles[2];
    CDWORDProperty m_CornerCounts[2];
    CDOUBLEProperty m_Diffusion;
    std_vector<CDOUBLEProperty, 1> m_Radii;     // 2n + 2: the pairs of the vertices, then the global pair
    CBOOLProperty m_States[5];
    std_vector<CVECTOR3DProperty, 1> m_Vectors;
    std_vector<CDOUBLEProperty, 1> m_VectorSizes;
    TDWORDPropertyVXC<CPipeline> m_VertexCount;
    std_vector<CVERTEX3DCProperty, 1> m_Vertices;
    DrawData m_Draw;
};
