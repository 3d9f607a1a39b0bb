// The scene's drawing: OpenGL fog, the projection and view of the active camera, the root
// model's frame, and the layered fog planes over the picture.
#include "DrawScheme.h"

#include "Model.h"
#include "Scene.h"

#include <GL/glu.h>
#include <KavroEngine/KavroFog.h>
#include <KavroEngine/KavroOperations.h>

#include <cmath>

namespace kavro {

namespace {

// More planes than this are never drawn: a frame of them would take minutes.
constexpr int32_t kMaxFogLayers = 4096;
constexpr double kFogDepthStep = 0.0000001;

} // namespace

void NearPlaneExtent(const CameraShot &shot, const CameraPerspective &perspective, int width, int height,
                     double &x, double &y)
{
    const double t = tan(shot.Fov * 3.141592653589793 / 180.0 * 0.5) * shot.Near;
    // Without a viewport to fit, the camera's own aspect holds.
    if (!perspective.FitViewport || width <= 0 || height <= 0) {
        y = t;
        x = t * shot.Aspect;
        return;
    }
    const double w = width, h = height;
    const bool spanWidth = perspective.FitSide ? w < h : w >= h;
    if (spanWidth) {
        x = t;
        y = t * h / w;
    } else {
        y = t;
        x = t * w / h;
    }
}

int32_t FogLayerCount(double density)
{
    const double n = density * 256.0;
    if (!(n >= 1.0))
        return 0;
    return n >= kMaxFogLayers ? kMaxFogLayers : static_cast<int32_t>(n);
}

void ComputeFogLayerDistances(const FogSettings &fog, std_vector<double, 1> &depths)
{
    const int32_t n = FogLayerCount(fog.Density);
    depths.SetSize(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        double d = static_cast<double>(i + 1) / n;
        if (fog.Function == FOG_EXP)
            d = 1.0 - exp(-d);
        else if (fog.Function != FOG_LINEAR)
            d = 1.0 - exp(-d) * exp(-d);
        depths[i] = d;
    }
    if (n > 0 && depths[n - 1] != 1.0) {
        const double scale = 1.0 / depths[n - 1];
        for (int32_t i = 0; i < n; ++i)
            depths[i] *= scale;
    }
    for (int32_t i = 0; i < n; ++i)
        depths[i] = fog.Start + (fog.End - fog.Start) * depths[i];
}

namespace {

// Replaces the world distances of the planes by the window depths at which the unprojected
// near-left-bottom corner of the viewport lies as far from the eye; at most one plane per step.
void SearchFogLayerDepths(const RenderMatrixRecord &record, const GLint viewport[4], std_vector<double, 1> &depths)
{
    VERTEX3D eye;
    GetCameraPosition(record.ModelView, &eye);
    const uint32_t n = depths.GetCount();
    uint32_t k = 0;
    for (double z = 0.0; k < n && z <= 1.0; z += kFogDepthStep) {
        GLdouble x = 0, y = 0, w = 0;
        if (gluUnProject(0.0, 0.0, z, record.ModelView, record.Projection, viewport, &x, &y, &w)) {
            const double distance = sqrt((x - eye.x) * (x - eye.x) + (y - eye.y) * (y - eye.y) + (w - eye.z) * (w - eye.z));
            if (distance > depths[k])
                depths[k++] = z;
        }
    }
}

void DrawFogLayers(CScene &scene, IModel *root)
{
    CModel *model = ModelOfInterface(root);
    if (!model || model->m_RenderMatrices.GetCount() == 0)
        return;
    const RenderMatrixRecord &record = model->m_RenderMatrices.Last();
    if (static_cast<int64_t>(record.Projection[15]) != 0)
        return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    viewport[0] = viewport[1] = 0;
    const double w = viewport[2], h = viewport[3];
    const FogSettings &fog = scene.Fog();
    std_vector<double, 1> &depths = scene.FogLayerDepths();
    if (depths.GetCount() == 0) {
        ComputeFogLayerDistances(fog, depths);
        SearchFogLayerDepths(record, viewport, depths);
    }
    // The planes are drawn in the matrices they were unprojected with (the camera's, when the
    // scene set them), so that they cover the viewport at their depths.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixd(record.Projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(record.ModelView);
    glEnable(GL_BLEND);
    glColor4ubv(fog.Color);
    const double corners[4][2] = {{-1.0, -1.0}, {-1.0, h + 1.0}, {w + 1.0, -1.0}, {w + 1.0, h + 1.0}};
    for (uint32_t k = depths.GetCount(); k-- > 0;) {
        GLdouble points[4][3] = {};
        for (int c = 0; c < 4; ++c)
            gluUnProject(corners[c][0], corners[c][1], depths[k], record.ModelView, record.Projection, viewport,
                         &points[c][0], &points[c][1], &points[c][2]);
        glBegin(GL_TRIANGLE_STRIP);
        for (const GLdouble *point : points)
            glVertex3dv(point);
        glEnd();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

HRESULT RenderScene(CScene &scene, int useCamera)
{
    const FogSettings &fog = scene.Fog();
    if (fog.Type == FOG_OPENGL)
        ApplyOpenGLFog(fog);

    if (useCamera) {
        CameraShot shot;
        CameraPerspective perspective;
        scene.EvaluateView(shot, perspective);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        double x = 0, y = 0;
        NearPlaneExtent(shot, perspective, viewport[2], viewport[3], x, y);
        glFrustum(-x, x, -y, y, shot.Near, shot.Far);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glScaled(1, 1, -1);
        glRotated(-shot.Position[4], 1, 0, 0);
        glRotated(-shot.Position[3], 0, 1, 0);
        glTranslated(-shot.Position[0], -shot.Position[1], -shot.Position[2]);
    }

    scene.PrepareRootModel();
    IModel *root = scene.RootModel();
    if (root)
        root->Render();

    if (useCamera) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

    if (fog.Type == FOG_OPENGL)
        glDisable(GL_FOG);
    else if (fog.Type == FOG_LAYERED)
        DrawFogLayers(scene, root);
    return S_OK;
}

[[maybe_unused]] const bool kSceneRendererInstalled = (SetSceneRenderer(RenderScene), true);

} // namespace

} // namespace kavro
