// CBox: a rectangular block centred on its own origin with edges along its own axes, sized by
// DIMENSIONS. Drawing spins it by ANGLE_AXE about its y axis, turns y onto VECTOR_AXE, turns it
// by ANGLE_ROTVECTOR about VECTOR_ROTATING and moves it to CENTRE; AddToVertexBuffer exports
// the box's own frame. When diffused, the corners move by the repeatable diffusion offsets.
#pragma once

#include "SixFacedSolid.h"

inline constexpr IID IIDList_Box[] = {IID_IBox, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                      IID_IUnknownEntry};

class CBox : public TSixFacedSolid<IBox, IIDList_Box>
{
    using Base = TSixFacedSolid<IBox, IIDList_Box>;

public:
    enum : DWORD { ANGLE_AXE = 0, ANGLE_ROTVECTOR = 1 };
    enum : DWORD { VECTOR_AXE = 0, VECTOR_ROTATING = 1 };

    CBox();
    STDMETHODIMP Render() override;

    // IBox (the face and entry accessors come from the shared base)
    STDMETHODIMP GetAngle(DWORD which, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetDiffusion(IDOUBLEProperty **out) override;
    STDMETHODIMP GetDimensions(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetVector(DWORD which, IVECTOR3DProperty **out) override;

    // Vertex shader, the two angles, centre, diffusion, dimensions, normal inverted (index 6),
    // per face its eight settings (7 + 8f), per entry colour and texture coordinate (55 + 2e),
    // the diffused state (103), the two vectors, the vertex shader again (106).
    void RegisterProperties() override;
    void UpdateDrawData() override;
    // The diffused state has no section: id 8 is not used.
    void DescribeClassSections(kavro::SectionTable &table) override;

    // Placement as drawing applies it.
    struct Placement
    {
        VERTEX3D centre = VERTEX3D(0, 0, 0);
        VECTOR3D vectorAxe = VECTOR3D(0, 1, 0);
        VECTOR3D vectorRotating = VECTOR3D(1, 0, 0);
        double angleAxe = 0.0;          // degrees
        double angleRotation = 0.0;     // degrees
    };
    const Placement &GetPlacement() const { return m_Placement; }

protected:
    // Mode 0: the origin (all zero, as a coloured textured vertex), then the eight corners;
    // mode 1: the six faces as triangles.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    CDOUBLEProperty m_Angles[2];
    CVERTEX3DProperty m_Centre;
    CDOUBLEProperty m_Diffusion;
    CVECTOR3DProperty m_Dimensions;
    CBOOLProperty m_Diffused;
    CVECTOR3DProperty m_Vectors[2];
    Placement m_Placement;
};
