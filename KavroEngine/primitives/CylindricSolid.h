// CCylindricSolid: the body between a bottom and a top outline (ellipses, or regular polygons
// inscribed in them) on a common axis, joined by a mantle. One class for three variants told
// apart only by the type code: the cylinder repeats the bottom outline on top, the cone has a
// top radius of its own, the free solid uses all four radii as stored. The variant rule applies
// only when the draw data is rebuilt; no property depends on it.
//
// Faces: 0 mantle, 1 bottom (cap, or rim while bordered), 2 top, 3 inner mantle (bordered only).
// The solid's own frame has its centre at the origin and its axis along +y; drawing turns it by
// ANGLE_AXE about +y, turns +y onto VECTOR_AXE, turns it by ANGLE_ROTVECTOR about
// VECTOR_ROTATING and moves it to CENTRE.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

#include <KavroEngine/KavroSolids.h>

inline constexpr IID IIDList_CylindricSolid[] = {IID_ICylindricSolid, IID_IRenderObject, IID_IDynamicObject,
                                                 IID_IKavroEngineObject, IID_IUnknownEntry};

class CCylindricSolid : public TPrimitive<ICylindricSolid, IIDList_CylindricSolid>
{
    using Base = TPrimitive<ICylindricSolid, IIDList_CylindricSolid>;

public:
    enum : DWORD { FACE_MANTLE = 0, FACE_BOTTOM = 1, FACE_TOP = 2, FACE_INNER_MANTLE = 3, FACE_COUNT = 4 };
    enum : DWORD {
        ANGLE_AXE = 0, ANGLE_ROTVECTOR = 1, ANGLE_CORNERS = 2, ANGLE_BOTTOMBEV = 3, ANGLE_TOPBEV = 4,
        ANGLE_BOTTOMTEX = 5, ANGLE_TOPTEX = 6, ANGLE_COUNT = 7
    };
    enum : DWORD { BEVELLING_BOTTOM = 0, BEVELLING_TOP = 1 };
    enum : DWORD { RADIUS_BOTTOM_MAIN = 0, RADIUS_BOTTOM_2ND = 1, RADIUS_TOP_MAIN = 2, RADIUS_TOP_2ND = 3 };
    enum : DWORD {
        STATE_CORNERED = 0, STATE_DIFFUSED = 1, STATE_BORDERED = 2, STATE_ELLIPTIC = 3, STATE_BLENDED_COLORS = 4,
        STATE_COUNT = 5
    };
    enum : DWORD { VECTOR_AXE = 0, VECTOR_ROTATING = 1 };

    CCylindricSolid();
    STDMETHODIMP Render() override;

    // ICylindricSolid
    STDMETHODIMP GetAlphaBlend(DWORD face, IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, DWORD face, IProperty **out) override;
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetBevelling(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetBorderWidth(IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetColor(DWORD face, ICOLORREFProperty **out) override;
    STDMETHODIMP GetCornerCount(IDWORDProperty **out) override;
    STDMETHODIMP GetCullMode(DWORD face, IDWORDProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetHeight(IDOUBLEProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRadius(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetRenderState(DWORD face, IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexCoord(DWORD face, ITEXCOORDProperty **out) override;
    STDMETHODIMP GetTexture(DWORD face, IINTProperty **out) override;
    STDMETHODIMP GetVector(DWORD which, IVECTOR3DProperty **out) override;

    // Notes the warning list of the read for the TYPE section.
    STDMETHODIMP ReadFromStream(IStdStream *stream, LONG size, IStrings *messages) override;

    // Vertex shader, the seven angles (1-7), the two bevellings, border width, corner count
    // (11), centre, diffusion, height, normal inverted (15), per face 16 + 10f: alpha blend,
    // enable, function, reference, colour, cull mode, fragment shader, render state, texture
    // coordinates, texture; the four radii (56-59), the five states, the two vectors, the vertex
    // shader again (67).
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void WriteCustomSection(int64_t id, kavro::PayloadWriter &writer) override;
    void ReadCustomSection(int64_t id, kavro::PayloadReader &payload) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;

    // Sets the variant; E_INVALIDARG for a code that is no cylindric-solid code, E_ABORT for the
    // present one. Marks the solid changed: its radii follow the new rule at the next rebuild.
    HRESULT Convert(TYPECODE typeCode);

    struct DrawData
    {
        kavro::FaceSettingsCache faces[FACE_COUNT];     // face 3's cull mode with front and back swapped
        COLORREF colors[FACE_COUNT] = {};
        TEXCOORD textureScales[FACE_COUNT] = {};
        int32_t blendedColors = 0;
        int32_t normalSign = 1;
        double axeAngle = 0.0;              // degrees
        VECTOR3D axisVector = VECTOR3D(0, 1, 0);
        VERTEX3D centre = VERTEX3D(0, 0, 0);
        double rotatingAngle = 0.0;         // degrees
        VECTOR3D rotatingVector = VECTOR3D(1, 0, 0);
        int32_t drawable = 1;               // 0 while VECTOR_AXE points nowhere or straight down
        uint32_t ringCount = 0;             // n, 3 to 128
        int32_t bordered = 0;
        VERTEX3D bounds[8] = {};            // box of the outer rings and the origin
        std_vector<VERTEX3DT, 2> bottomRing;        // point i at i
        std_vector<VERTEX3DT, 2> topRing;           // point i at n - 1 - i
        std_vector<VERTEX3DT, 2> innerBottomRing;   // while bordered
        std_vector<VERTEX3DT, 2> innerTopRing;      // while bordered
        TGLBufferObject<VERTEX3FNT> bottomCap;
        TGLBufferObject<VERTEX3FNT> topCap;
        TGLBufferObject<VERTEX3FNCT> mantle;
        TGLBufferObject<VERTEX3FNCT> innerMantle;
    };
    const DrawData &GetDrawData() const { return m_Draw; }

protected:
    // Mode 0: the origin, the bottom ring, the top ring (each as stored); mode 1: the mantle, then
    // the two caps (zig-zag walk over each ring) or, while bordered, the two rims.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    void BuildRings();
    void BuildCap(uint32_t face, const std_vector<VERTEX3DT, 2> &outer, const std_vector<VERTEX3DT, 2> &inner,
                  double normalY, TGLBufferObject<VERTEX3FNT> &target);
    void BuildMantle(uint32_t face, const std_vector<VERTEX3DT, 2> &lower, const std_vector<VERTEX3DT, 2> &upper,
                     int32_t sign, TGLBufferObject<VERTEX3FNCT> &target);

    kavro::TFaceSettings<FACE_COUNT> m_Faces;
    CDOUBLEProperty m_Angles[ANGLE_COUNT];
    CDOUBLEProperty m_Bevellings[2];
    CDOUBLEProperty m_BorderWidth;
    CVERTEX3DProperty m_Centre;
    CCOLORREFProperty m_Colors[FACE_COUNT];
    CDWORDProperty m_CornerCount;
    CDOUBLEProperty m_Diffusion;
    CDOUBLEProperty m_Height;
    CDOUBLEProperty m_Radii[4];
    CBOOLProperty m_States[STATE_COUNT];
    CTEXCOORDProperty m_TexCoords[FACE_COUNT];
    CVECTOR3DProperty m_Vectors[2];
    DrawData m_Draw;
    IStrings *m_pReadMessages = nullptr;
};
