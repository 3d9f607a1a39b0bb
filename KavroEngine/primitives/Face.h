// CTriangle and CQuad: single flat faces of three or four coloured, textured vertices with the
// face draw settings. The quad is the triangle with a fourth vertex; only its names, defaults and
// triangle list differ.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"
#include "SolidGeometry.h"

namespace kavro {

// Corner normals of a flat face of three or four corners, times sign. A triangle's face normal
// (V1 - V0) x (V2 - V0) serves every corner; a quad gives V0 the normal (V1 - V0) x (V3 - V0),
// V2 the normal (V3 - V2) x (V1 - V2) and V1 and V3 their mean. Each is normalised unless it
// is zero.
void BuildFlatFaceNormals(const VERTEX3DCT *corners, uint32_t n, int32_t sign, VECTOR3D *normals);

// Section names of a face class, in its writing order.
struct FaceSectionNames
{
    const char *alphaBlend, *alphaFunc, *cullMode, *fragmentShader, *normalInverted, *renderState, *texture,
        *vertices;
};

} // namespace kavro

template <class I, const IID *IIDList, uint32_t N>
class TFlatFace : public TPrimitive<I, IIDList>
{
    using Base = TPrimitive<I, IIDList>;

public:
    static constexpr uint32_t kVertexCount = N;

    STDMETHODIMP GetAlphaBlend(IBOOLProperty **out) override { return kavro::HandOut(m_Face.AlphaBlend[0], out); }
    STDMETHODIMP GetAlphaFunc(DWORD which, IProperty **out) override { return m_Face.GetAlphaFunc(which, 0, out); }
    STDMETHODIMP GetCullMode(IDWORDProperty **out) override { return kavro::HandOut(m_Face.CullMode[0], out); }
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override
    {
        return kavro::HandOut(m_Face.NormalInverted, out);
    }
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override { return kavro::HandOut(m_Face.RenderState[0], out); }
    STDMETHODIMP GetTexture(IINTProperty **out) override { return kavro::HandOut(m_Face.Texture[0], out); }
    STDMETHODIMP GetVertex(DWORD index, IVERTEX3DCTProperty **out) override
    {
        return kavro::HandOutAt(m_Vertices, N, index, out);
    }

    // Vertex shader, alpha blend, enable, function, reference, cull mode, fragment shader,
    // normal inverted, render state, texture, vertex shader again (index 10), the vertices.
    void RegisterProperties() override
    {
        Base::RegisterProperties();
        this->RegisterProperty(m_Face.AlphaBlend[0]);
        this->RegisterProperty(m_Face.AlphaEnable[0]);
        this->RegisterProperty(m_Face.AlphaFunction[0]);
        this->RegisterProperty(m_Face.AlphaReference[0]);
        this->RegisterProperty(m_Face.CullMode[0]);
        this->RegisterProperty(m_Face.FragmentShader[0]);
        this->RegisterProperty(m_Face.NormalInverted);
        this->RegisterProperty(m_Face.RenderState[0]);
        this->RegisterProperty(m_Face.Texture[0]);
        this->RegisterProperty(this->VertexShaderProperty());
        this->RegisterAll(m_Vertices);
        this->UpdateLinkedFlag();
    }

    void UpdateDrawData() override
    {
        Base::UpdateDrawData();
        m_Face.Cache(0, this->IndexHolder(), m_Draw.settings);
        m_Draw.normalSign = m_Face.NormalSign();
        for (uint32_t i = 0; i < N; ++i)
            m_Draw.vertices[i] = m_Vertices[i].GetFloatSafeValue();
        kavro::BuildFlatFaceNormals(m_Draw.vertices, N, m_Draw.normalSign, m_Draw.normals);
        kavro::BuildFaceStrip(m_Draw.settings.renderState, m_Draw.vertices, m_Draw.normals, N,
                              m_Draw.drawVertices.Vertices());
    }

    void EnumIndexProperties(kavro::IndexVisitor &visitor) override
    {
        Base::EnumIndexProperties(visitor);
        m_Face.EnumIndexProperties(visitor);
    }

    struct DrawData
    {
        kavro::FaceSettingsCache settings;
        int32_t normalSign = 1;
        VERTEX3DCT vertices[N] = {};
        VECTOR3D normals[N] = {};
        TGLBufferObject<VERTEX3FNCT> drawVertices;
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    TFlatFace()
    {
        m_Face.SetDefaults(2);
        m_Draw.drawVertices.SetOwner(static_cast<I *>(this));
    }

    void DescribeFaceSections(kavro::SectionTable &table, const kavro::FaceSectionNames &names)
    {
        table.Add(4, names.alphaBlend).Records(m_Face.AlphaBlend);
        m_Face.AlphaFuncSection(table.Add(5, names.alphaFunc));
        table.Add(0, names.cullMode).Records(m_Face.CullMode);
        table.Add(6, names.fragmentShader).Records(m_Face.FragmentShader);
        table.Add(7, names.normalInverted).Records(m_Face.NormalInverted);
        table.Add(1, names.renderState).Records(m_Face.RenderState);
        table.Add(2, names.texture).Records(m_Face.Texture);
        table.Add(3, names.vertices).Records(m_Vertices);
    }

    void AppendVertex(IVertexBuffer *sink, uint32_t index)
    {
        sink->AddVertex(&m_Draw.vertices[index], VERTEXFORMAT_VERTEX3DCT);
    }

    kavro::TFaceSettings<1> m_Face;
    CVERTEX3DCTProperty m_Vertices[N];
    DrawData m_Draw;
};

inline constexpr IID IIDList_Triangle[] = {IID_ITriangle, IID_IRenderObject, IID_IDynamicObject,
                                           IID_IKavroEngineObject, IID_IUnknownEntry};
inline constexpr IID IIDList_Quad[] = {IID_IQuad, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                       IID_IUnknownEntry};

class CTriangle : public TFlatFace<ITriangle, IIDList_Triangle, 3>
{
public:
    CTriangle();
    STDMETHODIMP Render() override;
    void DescribeClassSections(kavro::SectionTable &table) override;

protected:
    // The triangle is its own triangle list: both modes give vertex 0, 1, 2.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;
};

class CQuad : public TFlatFace<IQuad, IIDList_Quad, 4>
{
public:
    CQuad();
    STDMETHODIMP Render() override;
    void DescribeClassSections(kavro::SectionTable &table) override;

protected:
    // Mode 0 the corners 0 to 3; mode 1 the split 3, 0, 2 and 0, 2, 1.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;
};
