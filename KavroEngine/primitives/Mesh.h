// CMesh: an indexed triangle mesh of points, texture coordinates and triangles, drawn with one set
// of face settings and placed by a centre, a rotation about a vector and a scale.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

#include <KavroEngine/KavroGrids.h>

inline constexpr IID IIDList_Mesh[] = {IID_IMesh, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                       IID_IUnknownEntry};

class CMesh : public TPrimitive<IMesh, IIDList_Mesh>
{
    using Base = TPrimitive<IMesh, IIDList_Mesh>;

public:
    CMesh();
    STDMETHODIMP Render() override;

    // IMesh
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetAngle(IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetColor(ICOLORREFProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetScale(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;
    STDMETHODIMP GetVector(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetScaleOrientation(double *out) override;
    STDMETHODIMP SetScaleOrientation(const double *in) override;
    STDMETHODIMP GetVertex(DWORD index, VERTEX3D *out) override;
    STDMETHODIMP SetVertex(DWORD index, const VERTEX3D *in) override;
    STDMETHODIMP AddVertices(const VERTEX3D *points, DWORD count) override;
    STDMETHODIMP RemoveVertices(const DWORD *indices, DWORD count) override;
    STDMETHODIMP GetVertexCount(DWORD *out) override;
    STDMETHODIMP GetTexCoord(DWORD index, TEXCOORD *out) override;
    STDMETHODIMP SetTexCoord(DWORD index, const TEXCOORD *in) override;
    STDMETHODIMP AddTexCoords(const TEXCOORD *coords, DWORD count) override;
    STDMETHODIMP RemoveTexCoords(const DWORD *indices, DWORD count) override;
    STDMETHODIMP GetTexCoordCount(DWORD *out) override;
    STDMETHODIMP GetTriangle(DWORD index, DWORD *vertexIndices, DWORD *texCoordIndices) override;
    STDMETHODIMP SetTriangle(DWORD index, const DWORD *vertexIndices, const DWORD *texCoordIndices) override;
    STDMETHODIMP AddTriangles(const DWORD *vertexIndices, const DWORD *texCoordIndices, DWORD count) override;
    STDMETHODIMP RemoveTriangles(const DWORD *indices, DWORD count) override;
    STDMETHODIMP GetTriangleCount(DWORD *out) override;

    // The fragment shader (the engine's GetFragmentShader export; property index 9).
    CINTProperty &FragmentShaderProperty() { return m_Face.FragmentShader[0]; }

    // An index entry that names no point is drawn and exported as point 0, one that names no
    // texture coordinate as texture coordinate 0 (a corner default when there is none). Answers
    // how many point entries name no point; the stored indices stay as they are.
    uint32_t ValidateIndices() const;
    // The point that index entry `entry` stands for (0 for an entry naming none); the point list
    // must not be empty.
    const VERTEX3D &PointOfEntry(uint32_t entry) const;

    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void WriteCustomSection(int64_t id, kavro::PayloadWriter &writer) override;
    void ReadCustomSection(int64_t id, kavro::PayloadReader &payload) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    struct DrawData
    {
        kavro::FaceSettingsCache face;
        double angle = 0;
        VERTEX3D centre = {};
        VECTOR3D scale = {}, vector = {};
        COLORREF color = 0;
        int32_t normalSign = 1;
        VERTEX3D boundingCorners[8] = {};
        TGLBufferObject<VERTEX3FNT> vertices;   // three per drawn triangle
    };
    DrawData &GetDrawData() { return m_Draw; }

protected:
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    uint32_t TriangleCount() const { return m_VertexIndices.GetCount() / 3; }
    // Whether indices name existing points and texture coordinates (or none).
    bool IndicesExist(const DWORD *vertexIndices, const DWORD *texCoordIndices, uint64_t count) const;
    // Extends the texture-coordinate indices to the vertex indices' length with "none".
    void PadTexCoordIndices();

    kavro::TFaceSettings<1> m_Face;
    CDOUBLEProperty m_Angle;
    CVERTEX3DProperty m_Centre;
    CCOLORREFProperty m_Color;
    CVECTOR3DProperty m_Scale;
    CVECTOR3DProperty m_Vector;
    double m_ScaleOrientation[4] = {0, 1, 0, 0};
    std_vector<VERTEX3D, 2> m_Vertices;
    std_vector<DWORD, 2> m_VertexIndices;
    std_vector<TEXCOORD, 2> m_TexCoords;
    std_vector<DWORD, 2> m_TexCoordIndices;
    DrawData m_Draw;
};
