/*
 * Carries out the drawing steps that each render object's Render shares, on the OpenGL context
 * that is current. The opaque pass appends a record of the model-view and projection matrices for
 * every object and stores the frustum result in it; the blended pass finds that record again
 * instead of testing anew. Shader parameters come from the object's model time and the scene's
 * fog. ObjectDraw carries one object from the rebuild decision through shader binding and pass
 * choice to the mirrored copy. The face and strip helpers set alpha test, culling and texture
 * state, then draw by render state.
 */
#include "DrawScheme.h"

#include "Factory.h"
#include "Model.h"
#include "Scene.h"
#include "Texture.h"

#include <GL/glu.h>

#include <cstring>

namespace kavro {

// ---- Extension entry points ---------------------------------------------------------------------

bool BufferObjectsUsable(CKavroEngineFactory *factory)
{
    // The extension flag alone is not enough: each entry point is also checked, so a missing
    // function pointer is never called.
    return factory && factory->SupportsBufferObjects() && glBindBufferARB && glGenBuffersARB && glBufferDataARB &&
           glDeleteBuffersARB;
}

bool OcclusionQueriesUsable(CKavroEngineFactory *factory)
{
    return factory && factory->SupportsOcclusionQueries() && glGenQueriesARB && glDeleteQueriesARB &&
           glIsQueryARB && glBeginQueryARB && glEndQueryARB && glGetQueryObjectuivARB;
}

void BindArrayBuffer(CKavroEngineFactory *factory, GLuint name)
{
    // When buffer objects are unusable nothing is bound, and the vertex pointers stay addresses in
    // client memory.
    if (BufferObjectsUsable(factory))
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
}

void EndVertexArray(CKavroEngineFactory *factory)
{
    glDisableClientState(GL_VERTEX_ARRAY);
    // Unbinding leaves buffer 0 bound, so later gl*Pointer calls take real addresses, not offsets
    // into a buffer.
    BindArrayBuffer(factory, 0);
}

// ---- Matrix records -----------------------------------------------------------------------------

namespace {

// Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both arrays start as identity.
void ReadMatrices(double modelView[16], double projection[16])
{
    // Without a current context the reads leave the arrays as they are: identity then.
    for (int i = 0; i < 16; ++i)
        modelView[i] = projection[i] = (i % 5 == 0) ? 1.0 : 0.0;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
}

} // namespace

RenderMatrixRecord &AppendMatrixRecord(std_vector<RenderMatrixRecord, 2> &records)
{
    RenderMatrixRecord record;
    ReadMatrices(record.ModelView, record.Projection);
    // Visible starts at 1, so the object counts as visible until Visible() runs the test.
    record.Visible = 1;
    records.Append(record);
    return records.Last();
}

RenderMatrixRecord *FindMatrixRecord(std_vector<RenderMatrixRecord, 2> &records)
{
    if (records.GetCount() == 0)
        return nullptr;
    double modelView[16], projection[16];
    ReadMatrices(modelView, projection);
    // The match is bitwise through memcmp, so matrices that differ by rounding fall back to the
    // first record.
    for (RenderMatrixRecord &record : records)
        if (memcmp(record.ModelView, modelView, sizeof(modelView)) == 0 &&
            memcmp(record.Projection, projection, sizeof(projection)) == 0)
            return &record;
    return &records[0];
}

bool InsideFrustum(const RenderMatrixRecord &record, const VERTEX3D (&corners)[8])
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // gluProject adds the viewport origin; zeroing it lets window x and y be compared with 0..w
    // and 0..h wherever the viewport sits.
    viewport[0] = viewport[1] = 0;
    const double w = viewport[2], h = viewport[3];
    // Each all-flag stays true only while every corner seen so far lies on that side; window z of
    // 1 or more means at or beyond the far plane.
    bool allLeft = true, allRight = true, allBelow = true, allAbove = true, allFar = true, allNear = true;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < 8; ++k) {
        GLdouble x = 0, y = 0, z = 0;
        // A corner on the eye plane has no window position: such an object is kept.
        if (!gluProject(corners[k].x, corners[k].y, corners[k].z, record.ModelView, record.Projection, viewport, &x,
                        &y, &z))
            return true;
        allLeft = allLeft && x < 0;
        allRight = allRight && x > w;
        allBelow = allBelow && y < 0;
        allAbove = allAbove && y > h;
        allFar = allFar && !(z < 1);
        allNear = allNear && z < 1;
        if (k == 0 || x < minX)
            minX = x;
        if (k == 0 || x > maxX)
            maxX = x;
        if (k == 0 || y < minY)
            minY = y;
        if (k == 0 || y > maxY)
            maxY = y;
        // Once no side (near aside) holds for all corners, no later corner can bring one back, so
        // the object is kept at once.
        if (!allLeft && !allRight && !allBelow && !allAbove && !allFar)
            return true;
    }
    if (allFar)
        return false;
    const bool offOneSide = allLeft || allRight || allBelow || allAbove;
    // Culled only when every corner is in front of the far plane, all lie off one side, and their
    // rectangle is narrower and shorter than the viewport. Example: w = 800, corners with x from
    // -300 to -100: allLeft holds and the span of 200 is under 800, so the result is false. With x
    // from -900 to -10 the span of 890 keeps the object.
    return !(allNear && offOneSide && maxX - minX < w && maxY - minY < h);
}

// ---- Parameters of the shaders ------------------------------------------------------------------

double ModelTimeOf(ObjectCore *object)
{
    // Resolves the object's packed index holder, then that holder's model; a null object or no
    // model gives time 0.
    ObjectCore *holder = object ? PackedIndexHolder(object) : nullptr;
    CModel *model = ModelOfObject(holder);
    return model ? model->CurrentTime() : 0.0;
}

namespace {

// The fog of the frame's scene as the shaders take it.
template <class P>
void FillFog(P &params)
{
    // Writing the no-fog values first means they stand whenever the scene is not a CScene or its
    // fog is not of type FOG_OPENGL.
    params.FogMode = kShaderFogNone;
    memset(params.FogColor, 0, sizeof(params.FogColor));
    params.FogBeginOrDensity = 0.0;
    params.FogEnd = 0.0;
    CScene *scene = dynamic_cast<CScene *>(CurrentRenderContext().Scene);
    if (!scene || scene->Fog().Type != FOG_OPENGL)
        return;
    const FogSettings &fog = scene->Fog();
    // Function 0 passes the start and end; function 1 and any other value pass the density and
    // FogEnd 0, with mode 1 or 2 respectively.
    params.FogMode = fog.Function == 0 ? 0 : fog.Function == 1 ? 1 : 2;
    memcpy(params.FogColor, fog.Color, sizeof(params.FogColor));
    params.FogBeginOrDensity = fog.Function == 0 ? fog.Start : fog.Density;
    params.FogEnd = fog.Function == 0 ? fog.End : 0.0;
}

} // namespace

VertexShaderParams MakeVertexShaderParams(ObjectCore *object)
{
    VertexShaderParams params;
    params.Time = ModelTimeOf(object);
    // The light defaults to (1, 1, 1) unless the context's root resolves to a model, whose
    // m_LightClipPosition then replaces it.
    params.LightPosition[0] = params.LightPosition[1] = params.LightPosition[2] = 1.0;
    if (CModel *root = ModelOfObject(CurrentRenderContext().RootModel))
        memcpy(params.LightPosition, root->m_LightClipPosition, sizeof(params.LightPosition));
    FillFog(params);
    return params;
}

FragmentShaderParams MakeFragmentShaderParams(ObjectCore *object, GLuint texture)
{
    FragmentShaderParams params;
    params.DecalTexture = texture;
    params.Time = ModelTimeOf(object);
    FillFog(params);
    return params;
}

// ---- One object's Render ------------------------------------------------------------------------

ObjectDraw::ObjectDraw(ObjectCore &object)
    : m_Object(object), m_Fields(*object.GetRenderFields()), m_pFactory(object.GetFactoryObject())
{
}

bool ObjectDraw::OpaquePass() const
{
    return CurrentRenderContext().Pass == RENDERPASS_OPAQUE;
}

bool ObjectDraw::Begin(BOOL changed, BOOL linked)
{
    // In the blended pass or inside a mirrored copy nothing is rebuilt and the late flag set in
    // the opaque pass is left alone.
    if (!OpaquePass() || Mirroring())
        return false;
    m_Fields.m_iLate = 0;
    // Setting SETTING_CACHEDRAWDATA at 0 forces a rebuild every frame; a null factory counts as
    // cached.
    const bool uncached = m_pFactory && m_pFactory->StoredSetting(SETTING_CACHEDRAWDATA) == 0;
    return changed || linked || uncached;
}

void ObjectDraw::AppendRecord()
{
    // Records are made only in the opaque pass; the blended pass finds them again through
    // FindMatrixRecord.
    if (OpaquePass())
        AppendMatrixRecord(m_Fields.m_RenderMatrices);
}

bool ObjectDraw::Visible(const VERTEX3D (&corners)[8])
{
    if (OpaquePass()) {
        if (m_Fields.m_RenderMatrices.GetCount() == 0)
            return true;
        RenderMatrixRecord &record = m_Fields.m_RenderMatrices.Last();
        // Reset to 1 before the test, so with the frustum test switched off the object stays
        // visible; the blended pass later reads this stored result.
        record.Visible = 1;
        if (m_pFactory && m_pFactory->StoredSetting(SETTING_FRUSTUMTEST) == 1)
            record.Visible = InsideFrustum(record, corners) ? 1 : 0;
        return record.Visible != 0;
    }
    const RenderMatrixRecord *record = FindMatrixRecord(m_Fields.m_RenderMatrices);
    return !record || record->Visible != 0;
}

void ObjectDraw::BindShader()
{
    RenderContext &context = CurrentRenderContext();
    // A vertex shader already set in the context (by an ancestor) only gets its matrix refreshed.
    // Otherwise the object's own shader is bound and put in the context for its descendants, and
    // m_bBoundShader lets End undo only this binding.
    if (context.VertexShader) {
        UpdateVertexShaderMatrix();
    } else if (m_Fields.m_pVertexShader) {
        context.VertexShader = m_Fields.m_pVertexShader;
        BindVertexShader(MakeVertexShaderParams(&m_Object));
        m_bBoundShader = true;
    }
}

bool ObjectDraw::InPass(int32_t alphaBlend)
{
    // An alpha-blended object is marked late in either pass but draws only in the blended one; any
    // other draws only in the opaque pass.
    if (alphaBlend) {
        m_Fields.m_iLate = 1;
        return !OpaquePass();
    }
    return OpaquePass();
}

void ObjectDraw::End(bool ownTransform)
{
    RenderContext &context = CurrentRenderContext();
    // Only the draw that bound the shader unbinds it and clears the context, so later siblings can
    // bind their own.
    if (m_bBoundShader) {
        UnbindVertexShader();
        context.VertexShader = nullptr;
        m_bBoundShader = false;
    }
    // The own transform is popped before the mirrored copy, whose nested Render pushes it again
    // inside the mirror matrix.
    if (ownTransform)
        glPopMatrix();
    // A mirrored copy makes no mirror of its own, which keeps the nested Render below from
    // recursing.
    if (Mirroring())
        return;
    const int32_t operation = m_Fields.m_iMirrorOp;
    // The unsigned cast turns negative operations into huge values, so only 0, 1 and 2 (the x, y
    // or z axis) mirror. Example: operation 1, t 2 maps y to 2 - y, a reflection through the plane
    // y = 1.
    if (static_cast<uint32_t>(operation) <= 2) {
        const double t = m_Fields.m_dMirrorTranslation;
        // The depth is raised because scaling by -1 reverses the winding, and ApplyFaceState flips
        // culling on odd depths.
        ++context.MirrorDepth;
        glPushMatrix();
        glTranslated(operation == 0 ? t : 0.0, operation == 1 ? t : 0.0, operation == 2 ? t : 0.0);
        glScaled(operation == 0 ? -1.0 : 1.0, operation == 1 ? -1.0 : 1.0, operation == 2 ? -1.0 : 1.0);
        // The flag makes the nested Render's Begin skip the rebuild and its End skip a further
        // mirror.
        m_Fields.m_iMirroring = 1;
        m_Fields.m_pRenderInterface->Render();
        m_Fields.m_iMirroring = 0;
        glPopMatrix();
        --context.MirrorDepth;
    }
    // Only in the opaque pass is the late flag handed to a parent, and only to one whose type code
    // is TC_MODEL.
    if (OpaquePass() && m_Fields.m_iLate)
        if (ObjectCore *parent = m_Object.GetParentCore())
            if (parent->GetTypeCodeValue() == TC_MODEL)
                if (RenderFields *fields = parent->GetRenderFields())
                    fields->m_iLate = 1;
}

// ---- Faces --------------------------------------------------------------------------------------

void ApplyAlphaTest(const DrawSettingsCache &settings)
{
    if (!settings.alphaTest) {
        glDisable(GL_ALPHA_TEST);
        return;
    }
    glEnable(GL_ALPHA_TEST);
    const uint32_t function = static_cast<uint32_t>(settings.alphaFunction);
    // Functions 0 to 7 map onto the consecutive constants GL_NEVER to GL_ALWAYS; the byte
    // reference is scaled into 0..1, e.g. 255 gives 1.0. Any other function passes every fragment.
    if (function <= 7)
        glAlphaFunc(GL_NEVER + function, static_cast<GLclampf>(settings.alphaReference / 255.0));
    else
        glAlphaFunc(GL_ALWAYS, 0.0f);
}

void ApplyFaceState(const FaceSettingsCache &settings)
{
    ApplyAlphaTest(settings);
    const bool odd = (CurrentRenderContext().MirrorDepth & 1) != 0;
    if (settings.cullMode == 1 || settings.cullMode == 2) {
        glEnable(GL_CULL_FACE);
        // Cull mode 1 culls back faces and 2 front faces, swapped at odd mirror depth: mode 1 with
        // odd depth gives (true != true), so GL_FRONT.
        glCullFace((settings.cullMode == 1) != odd ? GL_BACK : GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

bool BindTexture(ObjectCore *object, GLenum wrap)
{
    CKavroEngineTexture *texture = dynamic_cast<CKavroEngineTexture *>(object);
    if (!texture)
        return false;
    // A texture with no OpenGL name yet is uploaded on its first use here.
    if (!texture->GLName())
        static_cast<IKavroEngineTexture *>(texture)->Upload();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    // With blending on, the colour comes from the texture and the alpha is the texture's times the
    // current colour's; without blending the texture replaces both.
    if (glIsEnabled(GL_BLEND)) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
    } else {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glBindTexture(GL_TEXTURE_2D, texture->GLName());
    // Filter value 1 selects linear; every other value selects nearest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, texture->MagFilter() == 1 ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, texture->MinFilter() == 1 ? GL_LINEAR : GL_NEAREST);
    // A wrap of 0 leaves the texture's wrap parameters as they are.
    if (wrap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    }
    return true;
}

bool BeginTexture(const FaceSettingsCache &settings, ObjectCore *owner, GLenum wrap)
{
    if (!BindTexture(settings.texture, wrap))
        return false;
    if (settings.fragmentShader)
        BindFragmentShader(settings.fragmentShader,
                           MakeFragmentShaderParams(owner, static_cast<CKavroEngineTexture *>(settings.texture)->GLName()));
    return true;
}

void EndTexture(const FaceSettingsCache &settings)
{
    if (settings.fragmentShader)
        UnbindFragmentShader(settings.fragmentShader);
    glDisable(GL_TEXTURE_2D);
}

namespace {

// The draw by render state shared by faces and strips: textured (nothing without a texture) and
// filled with normals (fill), the outline (outline) and the points (points), in one colour
// (glColor4ubv) or, without one, in the colours of the vertices. With polygonModes the outline
// and the points set their polygon mode too.
template <class Fill, class Outline, class Points>
void DrawByRenderState(const FaceSettingsCache &settings, ObjectCore *owner, GLenum wrap, const COLORREF *colour,
                       bool polygonModes, Fill fill, Outline outline, Points points)
{
    // Render states outside 1..4 draw nothing and change no state.
    if (settings.renderState < 1 || settings.renderState > 4)
        return;
    // Returning here, before the colour array is enabled, leaves nothing to undo.
    if (settings.renderState == 4 && !BeginTexture(settings, owner, wrap))
        return;
    if (colour)
        glColor4ubv(reinterpret_cast<const GLubyte *>(colour));
    else
        glEnableClientState(GL_COLOR_ARRAY);
    switch (settings.renderState) {
    case 4:
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        fill();
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        EndTexture(settings);
        break;
    case 3:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnableClientState(GL_NORMAL_ARRAY);
        fill();
        glDisableClientState(GL_NORMAL_ARRAY);
        break;
    case 2:
        if (polygonModes)
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        outline();
        break;
    // Past the range check above, only render state 1, the points, reaches here.
    default:
        if (polygonModes)
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        points();
        break;
    }
    // The colour array is disabled only when it was enabled above.
    if (!colour)
        glDisableClientState(GL_COLOR_ARRAY);
}

} // namespace

void DrawFace(const FaceSettingsCache &settings, ObjectCore *owner, const FaceCounts &counts, GLenum wrap,
              const COLORREF *colour)
{
    // Fill, outline and points all start at counts.first; only their counts and primitive modes
    // differ.
    DrawByRenderState(
        settings, owner, wrap, colour, true, [&] { glDrawArrays(counts.fillMode, counts.first, counts.fill); },
        [&] { glDrawArrays(counts.outlineMode, counts.first, counts.outline); },
        [&] { glDrawArrays(GL_POINTS, counts.first, counts.points); });
}

// ---- Solids ------------------------------------------------------------------------------------

void MultiDrawArrays(GLenum mode, const std_vector<int, 2> &starts, const std_vector<int, 2> &lengths)
{
    // The shorter list sets the count, so mismatched lists are never read past their ends.
    const GLsizei count = static_cast<GLsizei>(starts.GetCount() < lengths.GetCount() ? starts.GetCount()
                                                                                       : lengths.GetCount());
    if (count == 0)
        return;
    if (glMultiDrawArraysEXT) {
        glMultiDrawArraysEXT(mode, starts.GetData(), lengths.GetData(), count);
        return;
    }
    // Without glMultiDrawArraysEXT each strip gets its own glDrawArrays, with the same result.
    for (GLsizei i = 0; i < count; ++i)
        glDrawArrays(mode, starts[i], lengths[i]);
}

void DrawStrips(const FaceSettingsCache &settings, ObjectCore *owner, const COLORREF *colour,
                const std_vector<int, 2> &starts, const std_vector<int, 2> &lengths, GLsizei pointCount,
                bool polygonModes)
{
    // Strips always wrap with GL_REPEAT; their points are drawn from vertex 0, not from any strip
    // start.
    DrawByRenderState(
        settings, owner, GL_REPEAT, colour, polygonModes, [&] { MultiDrawArrays(GL_TRIANGLE_STRIP, starts, lengths); },
        [&] { MultiDrawArrays(GL_LINE_STRIP, starts, lengths); }, [&] { glDrawArrays(GL_POINTS, 0, pointCount); });
}

void DrawColouredStrips(const FaceSettingsCache &settings, ObjectCore *owner, COLORREF colour,
                        const std_vector<int, 2> &starts, const std_vector<int, 2> &lengths, GLsizei pointCount)
{
    // The colour's address refers to this call's parameter, so it stays valid for the whole draw;
    // polygon modes are left off.
    DrawStrips(settings, owner, &colour, starts, lengths, pointCount, false);
}

void TiltOntoAxis(const VECTOR3D &axis)
{
    const VECTOR3D up(0.0, 1.0, 0.0);
    // c is up × axis; it is zero when the axis is parallel or opposite to +y, and then no turn is
    // made. Example: axis (1, 0, 0) gives c = (0, 0, -1), and turning 90° about -z carries +y onto
    // +x.
    const VECTOR3D c(up.y * axis.z - up.z * axis.y, up.z * axis.x - up.x * axis.z, up.x * axis.y - up.y * axis.x);
    if (c.x != 0.0 || c.y != 0.0 || c.z != 0.0)
        glRotated(AngleBetweenVectors(up, axis) * 180.0 / 3.141592653589793, c.x, c.y, c.z);
}

void PlaceOnAxis(const VERTEX3D &centre, double rotatingAngle, const VECTOR3D &rotatingVector, const VECTOR3D &axis,
                 double axeAngle)
{
    // OpenGL post-multiplies, so vertices meet these steps in reverse order: spun about y, tilted
    // onto the axis, rotated, then moved to the centre.
    glTranslated(centre.x, centre.y, centre.z);
    glRotated(rotatingAngle, rotatingVector.x, rotatingVector.y, rotatingVector.z);
    TiltOntoAxis(axis);
    glRotated(axeAngle, 0.0, 1.0, 0.0);
}

} // namespace kavro
