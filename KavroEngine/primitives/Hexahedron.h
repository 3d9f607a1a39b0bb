// CHexahedron: a closed body of six four-cornered faces whose eight corners are given directly
// (VERTICES, by default the unit cube around the origin); no centre, size or turn of its own.
// Corner and face numbering, corner entries and texture-coordinate defaults are the box's.
#pragma once

#include "SixFacedSolid.h"

inline constexpr IID IIDList_Hexahedron[] = {IID_IHexahedron, IID_IRenderObject, IID_IDynamicObject,
                                             IID_IKavroEngineObject, IID_IUnknownEntry};

class CHexahedron : public TSixFacedSolid<IHexahedron, IIDList_Hexahedron>
{
public:
    CHexahedron();
    STDMETHODIMP Render() override;

    // IHexahedron (the face and entry accessors come from the shared base)
    STDMETHODIMP GetVertex(DWORD corner, IVERTEX3DProperty **out) override;

    // Vertex shader, per face its eight settings (1 + 8f), per entry colour and texture
    // coordinate (49 + 2e), normal inverted (97), the vertex shader again (98), the corners
    // (99 + c).
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;

protected:
    // Mode 0: the face vertices of faces 4 and 5 (corners 0 1 2 3 6 5 4 7 with their axis-2
    // entries); mode 1: the six faces as triangles.
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    CVERTEX3DProperty m_Vertices[kavro::kSolidCorners];
};
