// CPolygon: a single face of any number of coloured, textured vertices whose number is itself a
// property.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

namespace kavro {

// Vertex normals of a face of n corners drawn as the strip V0, Vn-1, V1, ...: each corner
// averages the normals of the strip triangles that hold it (the middle triangle of the pairs
// left out), normalised unless zero, times sign. Fewer than three corners: zero normals.
void BuildPolygonNormals(const VERTEX3DCT *corners, uint32_t n, int32_t sign, VECTOR3D *normals);

} // namespace kavro

inline constexpr IID IIDList_Polygon[] = {IID_IPolygon, IID_IRenderObject, IID_IDynamicObject,
                                          IID_IKavroEngineObject, IID_IUnknownEntry};

class CPolygon : public TPrimitive<IPolygon, IIDList_Polygon>
{
    using Base = TPrimitive<IPolygon, IIDList_Polygon>;

public:
    CPolygon();
    STDMETHODIMP Render() override;

    // IPolygon
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetTexture(IINTProperty **out) override;
    STDMETHODIMP GetVertex(DWORD index, IVERTEX3DCTProperty **out) override;
    STDMETHODIMP GetVertexCount(IDWORDProperty **out) override;

    // Resizes the vertex list (new vertices random, u = v = 0) and registers the properties anew.
    void SetVertexCount(DWORD count);

    // Vertex shader, alpha blend, function, enable (the reverse of the polyline), reference, cull
    // mode, fragment shader, normal inverted, render state, texture, vertex count, vertex shader
    // again (index 11), then the vertices.
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    struct DrawData
    {
        kavro::FaceSettingsCache settings;
        int32_t normalSign = 1;
        std_vector<VERTEX3DCT, 2> vertices;    // the drawn vertices, float-safe
        TGLBufferObject<VERTEX3FNCT> drawVertices;
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    // Mode 0 the drawn vertices in order; mode 1 the zig-zag triangles over them.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    static constexpr int64_t kVertexCountSection = 3;

    kavro::TFaceSettings<1> m_Face;
    TDWORDPropertyVXC<CPolygon> m_VertexCount;
    std_vector<CVERTEX3DCTProperty, 1> m_Vertices;
    DrawData m_Draw;
};
