// The scheme every render object draws by: when its draw data are rebuilt and uploaded, the
// matrix record, the frustum test, the vertex shader of the subtree, the choice of pass, the face
// state (alpha test, culling with the mirror parity), texture set-up, drawing by render state,
// and the mirrored copy with the late flag handed upward.
//
// A class's Render reads, in this order:
//
//   ObjectDraw draw(*this);
//   draw.Rebuild(*this, buffer);
//   [return when hidden]  buffer.Upload();  [own transform]  draw.AppendRecord();  [draw.Visible(corners)]
//   draw.BindShader();  BindVertexArray(...);  if (draw.InPass(alphaBlend)) { ApplyFaceState; DrawFace }
//   EndVertexArray(...);  draw.End(ownTransform);
//
// Everything runs on the thread whose OpenGL context is current, one frame at a time.
#pragma once

#include "EngineObject.h"
#include "FaceSettings.h"
#include "GLBufferObject.h"
#include "ShaderBinding.h"

#include <KavroEngine/KavroScene.h>

#include <GL/glew.h>

#include <type_traits>

class CKavroEngineFactory;
class CModel;

namespace kavro {

enum RenderPass : int32_t { RENDERPASS_OPAQUE = 0, RENDERPASS_ALPHABLEND = 1 };

// ---- Extension entry points ---------------------------------------------------------------------
// The factory's support flags come from the extension string; the drawing also needs the entry
// points that initialisation loaded. Neither answer true without both.

bool BufferObjectsUsable(CKavroEngineFactory *factory);
bool OcclusionQueriesUsable(CKavroEngineFactory *factory);
// Binds an array buffer (0 unbinds) when buffer objects are usable.
void BindArrayBuffer(CKavroEngineFactory *factory, GLuint name);

// ---- Matrix records -----------------------------------------------------------------------------

// Appends a record of the current model-view and projection matrices, Visible 1.
RenderMatrixRecord &AppendMatrixRecord(std_vector<RenderMatrixRecord, 2> &records);
// The record of the blended pass: the first whose matrices equal the current ones, else the
// first; NULL when there is none.
RenderMatrixRecord *FindMatrixRecord(std_vector<RenderMatrixRecord, 2> &records);
// The frustum test of eight bounding corners through the record's matrices and the viewport:
// false when every corner lies beyond the far plane, or in front of it and wholly off one side
// of a viewport that their rectangle does not span.
bool InsideFrustum(const RenderMatrixRecord &record, const VERTEX3D (&corners)[8]);

// ---- Parameters of the shaders ------------------------------------------------------------------

// The time of an object's model (the object itself when it is a model), 0 without one.
double ModelTimeOf(ObjectCore *object);
VertexShaderParams MakeVertexShaderParams(ObjectCore *object);
FragmentShaderParams MakeFragmentShaderParams(ObjectCore *object, GLuint texture);

// ---- One object's Render ------------------------------------------------------------------------

class ObjectDraw
{
public:
    explicit ObjectDraw(ObjectCore &object);

    CKavroEngineFactory *Factory() const { return m_pFactory; }
    bool OpaquePass() const;
    bool Mirroring() const { return m_Fields.m_iMirroring != 0; }

    // Clears the late flag in the opaque pass outside a mirrored copy, and answers whether the
    // draw data are rebuilt now: opaque pass, not mirroring, and changed, linked or uncached.
    // After a rebuild the caller discards its buffers; it uploads them before drawing (Upload
    // makes a buffer only where the rules allow one and none exists).
    bool Begin(BOOL changed, BOOL linked);
    // Opaque pass (mirrored copies too): appends the object's matrix record.
    void AppendRecord();
    // The frustum test on the object's corners (opaque pass: the record just made, when setting 5
    // asks; blended pass: the record of the current matrices). False: draw nothing more.
    bool Visible(const VERTEX3D (&corners)[8]);
    // Keeps the subtree's vertex shader in step, or binds the object's own one.
    void BindShader();
    // Whether the object (or face) belongs to the pass in progress; an alpha-blended one sets the
    // late flag.
    bool InPass(int32_t alphaBlend);
    // Unbinds a shader bound here, pops the own transform, draws the mirrored copy and hands the
    // late flag upward.
    void End(bool ownTransform);

    // Begin, and when it asks for it the object's rebuild, whose draw data make the old buffers
    // stale: they are discarded.
    template <class T, class... B>
    void Rebuild(T &object, B &...buffers)
    {
        if (Begin(object.IsChanged(), object.HasLinks())) {
            object.UpdateDrawData();
            (buffers.Discard(), ...);
        }
    }

private:
    ObjectCore &m_Object;
    RenderFields &m_Fields;
    CKavroEngineFactory *m_pFactory;
    bool m_bBoundShader = false;
};

// ---- Vertex arrays ------------------------------------------------------------------------------

// Binds the object's buffer when it has one, points the vertex, and where the format has them
// the normal, colour and texture-coordinate arrays at it, and enables the vertex array.
template <class T>
void BindVertexArray(CKavroEngineFactory *factory, TGLBufferObject<T> &buffer)
{
    const char *p = buffer.PointerBase();
    if (buffer.Buffer().name)
        BindArrayBuffer(factory, buffer.Buffer().name);
    constexpr GLsizei stride = sizeof(T);
    glVertexPointer(3, GL_FLOAT, stride, p);
    if constexpr (std::is_same_v<T, VERTEX3FC>) {
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, p + 12);
    } else if constexpr (std::is_same_v<T, VERTEX3FT>) {
        glTexCoordPointer(2, GL_FLOAT, stride, p + 12);
    } else if constexpr (std::is_same_v<T, VERTEX3FNT>) {
        glNormalPointer(GL_FLOAT, stride, p + 12);
        glTexCoordPointer(2, GL_FLOAT, stride, p + 24);
    } else if constexpr (std::is_same_v<T, VERTEX3FNCT>) {
        glNormalPointer(GL_FLOAT, stride, p + 12);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, p + 24);
        glTexCoordPointer(2, GL_FLOAT, stride, p + 28);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
}

// Disables the vertex array and unbinds the array buffer.
void EndVertexArray(CKavroEngineFactory *factory);

// ---- Faces --------------------------------------------------------------------------------------

// Alpha test of the settings.
void ApplyAlphaTest(const DrawSettingsCache &settings);
// Alpha test, then culling from the cull mode and the parity of the mirror depth.
void ApplyFaceState(const FaceSettingsCache &settings);

// The counts of a face's draw by render state.
struct FaceCounts
{
    GLenum fillMode;
    GLint first;
    GLsizei fill;       // filled and textured
    GLsizei outline;
    GLsizei points;
    GLenum outlineMode = GL_LINE_STRIP;
};

// Draws a face (arrays already pointed) by its render state: textured (nothing without a
// texture), filled, outline or points. owner gives the fragment shader its time; wrap is the
// texture's wrap mode in s and t. Without a colour the vertices carry their colours
// (VERTEX3FNCT, the colour array); with one, glColor4ubv sets it for the whole face.
void DrawFace(const FaceSettingsCache &settings, ObjectCore *owner, const FaceCounts &counts, GLenum wrap = GL_REPEAT,
              const COLORREF *colour = nullptr);
// The texture set-up of every textured draw: uploads a texture that has no OpenGL name yet, fills
// polygons, enables texturing (the texture's colour; with blending on its alpha times the current
// colour's), binds it with its filters and, unless it is 0, the wrap mode. False when object is no
// texture.
bool BindTexture(ObjectCore *object, GLenum wrap = 0);
// The textured steps around one draw: texture set-up (upload, fill, environment, filters,
// fragment shader, wrap mode) before, the shader and GL_TEXTURE_2D off after. False without a
// texture: draw nothing.
bool BeginTexture(const FaceSettingsCache &settings, ObjectCore *owner, GLenum wrap = GL_REPEAT);
void EndTexture(const FaceSettingsCache &settings);

// ---- Solids ------------------------------------------------------------------------------------

// glMultiDrawArrays of the strips (one glDrawArrays per strip where the entry point is missing).
void MultiDrawArrays(GLenum mode, const std_vector<int, 2> &starts, const std_vector<int, 2> &lengths);

// One-coloured strips, the arrays already pointed: by render state textured or filled strips,
// the strips as lines, or the first pointCount vertices as points; the colour goes through
// glColor4ubv.
void DrawColouredStrips(const FaceSettingsCache &settings, ObjectCore *owner, COLORREF colour,
                        const std_vector<int, 2> &starts, const std_vector<int, 2> &lengths, GLsizei pointCount);
// The strips by render state in one colour, or without one (VERTEX3FNCT) in the colours of their
// vertices; with polygonModes the outline and the points set their polygon mode too.
void DrawStrips(const FaceSettingsCache &settings, ObjectCore *owner, const COLORREF *colour,
                const std_vector<int, 2> &starts, const std_vector<int, 2> &lengths, GLsizei pointCount,
                bool polygonModes);

// A face of strips in its pass: face state, the arrays, then the strips in one colour or, without
// one, in their vertices' colours (see DrawStrips); never more points than there are vertices.
template <class T>
void DrawStripSurface(ObjectDraw &draw, const FaceSettingsCache &settings, ObjectCore *owner, const COLORREF *colour,
                      TGLBufferObject<T> &vertices, const std_vector<int, 2> &starts,
                      const std_vector<int, 2> &lengths, GLsizei pointCount, bool polygonModes)
{
    if (!draw.InPass(settings.alphaBlend))
        return;
    ApplyFaceState(settings);
    BindVertexArray(draw.Factory(), vertices);
    const GLsizei available = static_cast<GLsizei>(vertices.Count());
    DrawStrips(settings, owner, colour, starts, lengths, pointCount < available ? pointCount : available,
               polygonModes);
    EndVertexArray(draw.Factory());
}

// A one-coloured face of VERTEX3FNT strips (sphere, torus, spiral).
inline void DrawStripSurface(ObjectDraw &draw, const FaceSettingsCache &settings, ObjectCore *owner, COLORREF colour,
                             TGLBufferObject<VERTEX3FNT> &vertices, const std_vector<int, 2> &starts,
                             const std_vector<int, 2> &lengths, GLsizei pointCount)
{
    DrawStripSurface(draw, settings, owner, &colour, vertices, starts, lengths, pointCount, false);
}

// The rest of a solid's Render once its draw data are current and uploaded: pushes its own
// transform (transform()), records the matrices, runs the frustum test on its corners, binds the
// shader and, when the object is visible, draws it (drawBody()); then the epilogue.
template <class Transform, class Body>
void DrawTransformed(ObjectDraw &draw, const VERTEX3D (&corners)[8], Transform transform, Body drawBody)
{
    glPushMatrix();
    transform();
    draw.AppendRecord();
    if (draw.Visible(corners)) {
        draw.BindShader();
        drawBody();
    }
    draw.End(true);
}

// Turns +y onto the axis vector (no turn when the two are parallel or opposite).
void TiltOntoAxis(const VECTOR3D &axis);

// The placement of the objects built about their own y axis: moved to the centre, turned by the
// rotating angle (degrees) about the rotating vector, +y tilted onto the axis, and first spun by
// the axe angle (degrees) about their y axis.
void PlaceOnAxis(const VERTEX3D &centre, double rotatingAngle, const VECTOR3D &rotatingVector, const VECTOR3D &axis,
                 double axeAngle);

// ---- The scene ----------------------------------------------------------------------------------

// Half extents of the near plane: the field of view spans the height at the camera's aspect, or,
// fitted to a viewport of width x height, its shorter (FitSide set) or longer side. A viewport
// without area fits nothing: the camera's aspect holds.
void NearPlaneExtent(const CameraShot &shot, const CameraPerspective &perspective, int width, int height, double &x,
                     double &y);
// Layered fog planes of a density: 256 per unit, whole planes only, at most 4096.
int32_t FogLayerCount(double density);
// The world distances of the layered fog planes, the last at the fog's end.
void ComputeFogLayerDistances(const FogSettings &fog, std_vector<double, 1> &depths);

// Empties the matrix records of a model's subtree and advanced objects (at a frame's start).
void ClearRenderMatrices(CModel &model);

} // namespace kavro
