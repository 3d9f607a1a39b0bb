// CVertex: one coloured point.
#pragma once

#include "PrimitiveFrame.h"

inline constexpr IID IIDList_Vertex[] = {IID_IVertex, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                         IID_IUnknownEntry};

class CVertex : public TPrimitive<IVertex, IIDList_Vertex>
{
    using Base = TPrimitive<IVertex, IIDList_Vertex>;

public:
    CVertex();
    STDMETHODIMP Render() override;

    // IVertex
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetVertex(IVERTEX3DCProperty **out) override;

    // Vertex shader, alpha blend, alpha function, enable, reference, render state, vertex: the
    // vertex shader has index 0 only.
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;

    // The draw data of the last rebuild.
    struct DrawData
    {
        kavro::DrawSettingsCache settings;
        VERTEX3DC vertex = VERTEX3DC(0, 0, 0, 0);
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    bool HasSurface() const override { return false; }
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    kavro::TDrawSettings<1> m_Settings;
    CVERTEX3DCProperty m_Vertex;
    DrawData m_Draw;
};
