// What the box and the hexahedron share: eight corners, six four-cornered faces with their own
// draw settings, and one colour and one texture coordinate per corner and face.
//
// Corners:  0 (-,-,-)  1 (+,-,-)  2 (+,+,-)  3 (-,+,-)  4 (-,-,+)  5 (+,-,+)  6 (+,+,+)  7 (-,+,+)
// Faces (r0 r1 r2 r3; axis = face / 2):
//   0 -x: 0 3 7 4    1 +x: 1 5 6 2    2 +y: 3 2 6 7    3 -y: 0 4 5 1    4 -z: 0 1 2 3    5 +z: 6 5 4 7
// Seen from inside each face runs r0, r1, r2, r3 counter-clockwise. Every corner lies on one face
// of each axis; corner entry 3 * corner + axis (0..23) is the colour and texture coordinate that
// the corner has on that face.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"
#include "SolidGeometry.h"

#include <KavroEngine/KavroSolids.h>

namespace kavro {

constexpr uint32_t kSolidCorners = 8;
constexpr uint32_t kSolidFaces = 6;
constexpr uint32_t kSolidEntries = 24;

// Corner signs along x, y and z.
constexpr int kSolidCornerSigns[kSolidCorners][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Corners r0..r3 of each face.
constexpr uint32_t kSolidFaceCorners[kSolidFaces][4] = {{0, 3, 7, 4}, {1, 5, 6, 2}, {3, 2, 6, 7},
                                                        {0, 4, 5, 1}, {0, 1, 2, 3}, {6, 5, 4, 7}};

constexpr uint32_t SolidFaceAxis(uint32_t face) { return face / 2; }
constexpr uint32_t SolidCornerEntry(uint32_t corner, uint32_t axis) { return 3 * corner + axis; }

// The default texture coordinates, by entry.
extern const TEXCOORD kSolidDefaultTexCoords[kSolidEntries];

// Texture wrap modes of a face (the OpenGL enums GL_CLAMP_TO_EDGE and GL_REPEAT).
constexpr uint32_t kWrapClampToEdge = 0x812F;
constexpr uint32_t kWrapRepeat = 0x2901;

// The draw data that both classes build the same way.
struct SolidFacesDrawData
{
    FaceSettingsCache faces[kSolidFaces];
    uint32_t wrapModes[kSolidFaces] = {};
    int32_t normalSign = 1;
    VERTEX3D corners[kSolidCorners] = {};
    // Four per face in face order: position, colour and texture coordinate of r0..r3.
    VERTEX3DCT faceVertices[kSolidEntries] = {};
    // Five per face at 5 * face: filled or textured V0 V3 V1 V2 V2 (a strip of four), else the
    // closed outline V0 V1 V2 V3 V0.
    TGLBufferObject<VERTEX3FNCT> drawVertices;
};

// Builds the face caches, face vertices, wrap modes, normals and draw vertices from eight corners.
void BuildSolidFaces(SolidFacesDrawData &draw, TFaceSettings<kSolidFaces> &faces, CCOLORREFProperty *colors,
                     CTEXCOORDProperty *texCoords, ObjectCore *indexHolder);

// Mode 1 of both classes: per face (r3, r0, r2), then (r0, r2, r1).
void ExportSolidFaces(const SolidFacesDrawData &draw, IVertexBuffer *sink);

} // namespace kavro

template <class I, const IID *IIDList>
class TSixFacedSolid : public TPrimitive<I, IIDList>
{
    using Base = TPrimitive<I, IIDList>;

public:
    // The accessors both interfaces have.
    STDMETHODIMP GetAlphaBlend(DWORD face, IBOOLProperty **out) override
    {
        return kavro::HandOutAt(m_Faces.AlphaBlend, kavro::kSolidFaces, face, out);
    }
    STDMETHODIMP GetAlphaFunc(DWORD which, DWORD face, IProperty **out) override
    {
        return m_Faces.GetAlphaFunc(which, face, out);
    }
    STDMETHODIMP GetCullMode(DWORD face, IDWORDProperty **out) override
    {
        return kavro::HandOutAt(m_Faces.CullMode, kavro::kSolidFaces, face, out);
    }
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override
    {
        return kavro::HandOut(m_Faces.NormalInverted, out);
    }
    STDMETHODIMP GetRenderState(DWORD face, IDWORDProperty **out) override
    {
        return kavro::HandOutAt(m_Faces.RenderState, kavro::kSolidFaces, face, out);
    }
    STDMETHODIMP GetTexture(DWORD face, IINTProperty **out) override
    {
        return kavro::HandOutAt(m_Faces.Texture, kavro::kSolidFaces, face, out);
    }
    // The entry 3 * corner + axis is computed with 32-bit wrap-around; only it is tested.
    STDMETHODIMP GetTexCoord(DWORD corner, DWORD axis, ITEXCOORDProperty **out) override
    {
        return kavro::HandOutAt(m_TexCoords, kavro::kSolidEntries, 3u * corner + axis, out);
    }
    STDMETHODIMP GetColor(DWORD corner, DWORD axis, ICOLORREFProperty **out) override
    {
        return kavro::HandOutAt(m_Colors, kavro::kSolidEntries, 3u * corner + axis, out);
    }

    void EnumIndexProperties(kavro::IndexVisitor &visitor) override
    {
        Base::EnumIndexProperties(visitor);
        m_Faces.EnumIndexProperties(visitor);
    }

    const kavro::SolidFacesDrawData &GetFacesDrawData() const { return m_FacesDraw; }

protected:
    TSixFacedSolid()
    {
        m_Faces.SetDefaults(2);
        for (uint32_t e = 0; e < kavro::kSolidEntries; ++e)
            m_TexCoords[e].AssignValue(kavro::kSolidDefaultTexCoords[e]);
        m_FacesDraw.drawVertices.SetOwner(static_cast<I *>(this));
    }

    // Per face: alpha blend, alpha-test enable, function, reference, cull mode, fragment shader,
    // render state, texture.
    void RegisterFaceSettings()
    {
        for (uint32_t f = 0; f < kavro::kSolidFaces; ++f) {
            this->RegisterProperty(m_Faces.AlphaBlend[f]);
            this->RegisterProperty(m_Faces.AlphaEnable[f]);
            this->RegisterProperty(m_Faces.AlphaFunction[f]);
            this->RegisterProperty(m_Faces.AlphaReference[f]);
            this->RegisterProperty(m_Faces.CullMode[f]);
            this->RegisterProperty(m_Faces.FragmentShader[f]);
            this->RegisterProperty(m_Faces.RenderState[f]);
            this->RegisterProperty(m_Faces.Texture[f]);
        }
    }
    // Per entry: the colour, then the texture coordinate.
    void RegisterCornerEntries()
    {
        for (uint32_t e = 0; e < kavro::kSolidEntries; ++e) {
            this->RegisterProperty(m_Colors[e]);
            this->RegisterProperty(m_TexCoords[e]);
        }
    }

    // The corners are in m_FacesDraw.corners; builds everything else of the shared draw data.
    void BuildFaces()
    {
        kavro::BuildSolidFaces(m_FacesDraw, m_Faces, m_Colors, m_TexCoords, this->IndexHolder());
    }

    kavro::TFaceSettings<kavro::kSolidFaces> m_Faces;
    CCOLORREFProperty m_Colors[kavro::kSolidEntries];
    CTEXCOORDProperty m_TexCoords[kavro::kSolidEntries];
    kavro::SolidFacesDrawData m_FacesDraw;
};
