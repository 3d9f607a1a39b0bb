// CPolyline: an open chain of coloured points whose number is itself a property.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

inline constexpr IID IIDList_Polyline[] = {IID_IPolyline, IID_IRenderObject, IID_IDynamicObject,
                                           IID_IKavroEngineObject, IID_IUnknownEntry};

class CPolyline : public TPrimitive<IPolyline, IIDList_Polyline>
{
    using Base = TPrimitive<IPolyline, IIDList_Polyline>;

public:
    CPolyline();
    STDMETHODIMP Render() override;

    // IPolyline
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetVertex(DWORD index, IVERTEX3DCProperty **out) override;
    STDMETHODIMP GetVertexCount(IDWORDProperty **out) override;

    // Resizes the vertex list (new vertices random) and registers the properties anew.
    void SetVertexCount(DWORD count);

    // Vertex shader, alpha blend, enable, function, reference, render state, vertex count,
    // vertex shader again (index 7), then the vertices.
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    struct DrawData
    {
        kavro::DrawSettingsCache settings;
        std_vector<VERTEX3DC, 2> vertices;     // the drawn vertices, float-safe
        TGLBufferObject<VERTEX3FC> drawVertices;
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    bool HasSurface() const override { return false; }
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    static constexpr int64_t kVertexCountSection = 1;

    kavro::TDrawSettings<1> m_Settings;
    TDWORDPropertyVXC<CPolyline> m_VertexCount;
    std_vector<CVERTEX3DCProperty, 1> m_Vertices;
    DrawData m_Draw;
};
