// CGrid: cols x rows quadrilateral fields over a lattice of (cols + 1) x (rows + 1) movable
// vertices, drawn with one set of settings or, with separated fields on, with settings per field.
#pragma once

#include "GLBufferObject.h"
#include "PrimitiveFrame.h"

#include <KavroEngine/KavroGrids.h>

inline constexpr IID IIDList_Grid[] = {IID_IGrid, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                       IID_IUnknownEntry};

// The four corner colours of a field, corners 0 to 3.
struct GridCellColors
{
    CCOLORREFProperty corner[4];
};

// The four corner texture coordinates of a field, corners 0 to 3.
struct GridCellTexCoords
{
    CTEXCOORDProperty corner[4];
};

class CGrid : public TPrimitive<IGrid, IIDList_Grid>
{
    using Base = TPrimitive<IGrid, IIDList_Grid>;

public:
    CGrid();
    STDMETHODIMP Render() override;

    // IGrid
    STDMETHODIMP GetAlphaBlend(DWORD col, DWORD row, IBOOLProperty **out) override;
    STDMETHODIMP GetAlphaFunc(DWORD which, DWORD col, DWORD row, IProperty **out) override;
    STDMETHODIMP GetColor(DWORD col, DWORD row, DWORD corner, ICOLORREFProperty **out) override;
    STDMETHODIMP GetCullMode(DWORD col, DWORD row, IDWORDProperty **out) override;
    STDMETHODIMP GetFieldState(DWORD col, DWORD row, IDWORDProperty **out) override;
    STDMETHODIMP GetNormalInvertedState(IBOOLProperty **out) override;
    STDMETHODIMP GetRenderState(DWORD col, DWORD row, IDWORDProperty **out) override;
    STDMETHODIMP GetState(DWORD which, IBOOLProperty **out) override;
    STDMETHODIMP GetTexCoord(DWORD col, DWORD row, DWORD corner, ITEXCOORDProperty **out) override;
    STDMETHODIMP GetTexture(DWORD col, DWORD row, IINTProperty **out) override;
    STDMETHODIMP GetVertex(DWORD col, DWORD row, IVERTEX3DProperty **out) override;
    STDMETHODIMP GetDimensions(DWORD *cols, DWORD *rows) override;
    STDMETHODIMP SetDimensions(DWORD cols, DWORD rows) override;
    STDMETHODIMP GetRegular(BOOL *out) override;
    STDMETHODIMP SetRegular(BOOL value) override;

    // The fragment shader of a field, or of the whole grid for column GRID_WHOLE (the engine's
    // GetFragmentShader export); E_INVALIDARG for a field outside.
    HRESULT GetFragmentShader(DWORD col, DWORD row, IINTProperty **out);

    // Vertex shader, the whole-grid properties (indices 1 to 12), 17 per field, the vertex
    // shader again, then the lattice.
    void RegisterProperties() override;
    void UpdateDrawData() override;
    void DescribeClassSections(kavro::SectionTable &table) override;
    void WriteCustomSection(int64_t id, kavro::PayloadWriter &writer) override;
    void ReadCustomSection(int64_t id, kavro::PayloadReader &payload) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;
    uint32_t GetArraysMemorySize() override;

    STDMETHODIMP ReadFromStream(IStdStream *stream, LONG size, IStrings *messages) override;
    HRESULT LoadForCopy(IStdStream *stream, LONG size) override;

    // What the rebuild caches for drawing; the drawing lattice is also what AddToVertexBuffer
    // exports.
    struct DrawData
    {
        std_vector2d<kavro::FaceSettingsCache> settings;   // per field when separated, else 1 x 1
        COLORREF gridColor = 0;
        int32_t normalSign = -1;
        VERTEX3D corners[8] = {};
        int32_t separated = 0;
        int32_t textureOnSingleFields = 0;
        std_vector2d<VERTEX3DT> lattice;                    // W x H: position and texture coordinate
        std_vector2d<VECTOR3D> normals;                     // W x H; freed while nothing is linked
        TGLBufferObject<VERTEX3FNCT> vertices;
        std_vector<int32_t, 2> stripStarts;
        std_vector<int32_t, 2> stripLengths;
    };
    DrawData &GetDrawData() { return m_Draw; }

protected:
    void ExportVertices(UINT mode, IVertexBuffer *sink) override;

private:
    uint32_t Cols() const { return m_FieldRenderState.GetWidth(); }
    uint32_t Rows() const { return m_FieldRenderState.GetHeight(); }
    bool IsField(DWORD col, DWORD row) const { return col < Cols() && row < Rows(); }
    // Sets every per-field array to cols x rows fields with their defaults.
    void ResetFields(uint32_t cols, uint32_t rows);
    void ApplyRegularLayout();
    void BuildSeparatedVertices(uint32_t width);
    void BuildWholeGridVertices(uint32_t width, uint32_t height);
    void NoteObjectBytes(IStdStream *stream, LONG size, IStrings *messages);

    // Per field, cell (col, row) at row * cols + col.
    std_vector2d<CBOOLProperty> m_FieldAlphaBlend;
    std_vector2d<CBOOLProperty> m_FieldAlphaEnable;
    std_vector2d<CDWORDProperty> m_FieldAlphaFunction;
    std_vector2d<CDWORDProperty> m_FieldAlphaReference;
    std_vector2d<GridCellColors> m_FieldColors;
    std_vector2d<CDWORDProperty> m_FieldCullMode;
    std_vector2d<CINTProperty> m_FieldFragmentShader;
    std_vector2d<CDWORDProperty> m_FieldRenderState;
    std_vector2d<CDWORDProperty> m_FieldState;
    std_vector2d<GridCellTexCoords> m_FieldTexCoords;
    std_vector2d<CINTProperty> m_FieldTexture;
    // Whole grid: alpha blend and test, cull mode, fragment shader, render state, texture and the
    // normal-inverted state.
    kavro::TFaceSettings<1> m_Grid;
    CCOLORREFProperty m_GridColor;
    CBOOLProperty m_States[2];
    // (cols + 1) x (rows + 1) points, point (col, row) at row * (cols + 1) + col.
    std_vector2d<CVERTEX3DProperty> m_Lattice;
    BOOL m_bRegular = FALSE;
    DrawData m_Draw;
    // Bytes of the object's data in the stream being read (bounds the stored dimensions).
    kavro::ReadScope m_ReadBounds;
};
