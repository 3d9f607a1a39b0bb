// CLine: a segment between two coloured end points.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

inline constexpr IID IIDList_Line[] = {IID_ILine, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                       IID_IUnknownEntry};

class CLine : public TPrimitive<ILine, IIDList_Line>
{
    using Base = TPrimitive<ILine, IIDList_Line>;

public:
    CLine();
    STDMETHODIMP Render() override;

    // ILine
    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetVertex(DWORD index, IVERTEX3DCProperty **out) override;

    // Vertex shader, alpha blend, alpha function, enable, reference, render state, vertex shader
    // again (index 6), end point 0, end point 1.
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;

    struct DrawData
    {
        kavro::DrawSettingsCache settings;
        VERTEX3DC vertices[2] = {};
        TGLBufferObject<VERTEX3FC> drawVertices;
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    bool HasSurface() const override { return false; }
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    kavro::TDrawSettings<1> m_Settings;
    CVERTEX3DCProperty m_Vertices[2];
    DrawData m_Draw;
};
