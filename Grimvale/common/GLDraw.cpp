/*
 * Keeps a stack of saved scissor states through which nested controls clip, plus the image and
 * alignment that DrawGLImage uses. PushScissor saves the box in force and sets a new one converted
 * from normalised device coordinates to viewport pixels, cut to the saved box when an earlier push
 * is still open; PopScissor must follow with the count the push returned. The getters hand out the
 * current image, font and alignment by number. DrawGLImage draws the current image at its pixel
 * size, setting blend and texture state and restoring depth testing afterwards.
 */
#include "GLDraw.h"

#include <Helpers.h>

std_vector<SCISSORSTATE, 2> g_ScissorStack;
GLIMAGE *g_CurrentGLImage = NULL;
int g_GLImageAlignment = 0;

uint32_t PushScissor(double left, double bottom, double width, double height)
{
    uint32_t sizeAtPush = g_ScissorStack.GetCount();
    GLint viewport[4], box[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    SCISSORSTATE saved = {box[0], box[1], box[2], box[3], static_cast<BYTE>(glIsEnabled(GL_SCISSOR_TEST) ? 1 : 0)};
    g_ScissorStack.Append(saved);
    // Each edge maps to pixels as origin + (ndc + 1) * size / 2; the box starts one pixel lower
    // and left and is three pixels larger. Viewport 0,0,800,600 with left -1 and width 2 gives x
    // -1 and w 803.
    int x = static_cast<int>(viewport[0] + (left + 1) * viewport[2] / 2 - 1);
    int y = static_cast<int>(viewport[1] + (bottom + 1) * viewport[3] / 2 - 1);
    int w = static_cast<int>(width * viewport[2] / 2 + 3);
    int h = static_cast<int>(height * viewport[3] / 2 + 3);
    // Only a nested push is cut to the saved box; the outermost keeps its box as computed.
    if (g_ScissorStack.GetCount() > 1) {
        x = x > saved.x ? x : saved.x;
        y = y > saved.y ? y : saved.y;
        if (x + w > saved.x + saved.width)
            w -= x + w - (saved.x + saved.width);
        if (y + h > saved.y + saved.height)
            h -= y + h - (saved.y + saved.height);
    }
    // OpenGL refuses a negative box; a control wholly outside its parent gets an empty one.
    glScissor(x, y, w > 0 ? w : 0, h > 0 ? h : 0);
    glEnable(GL_SCISSOR_TEST);
    return sizeAtPush;
}

void PopScissor(bool hasParent, uint32_t sizeAtPush)
{
    if (g_ScissorStack.IsEmpty()) {
        ShowMessage("g_ScissorStack.empty()");
    } else {
        const SCISSORSTATE &top = g_ScissorStack.Last();
        // A nested control restores its parent's box; a root, or a parent without scissor testing,
        // turns the test off.
        if (top.enabled && hasParent) {
            glScissor(top.x, top.y, top.width, top.height);
            glEnable(GL_SCISSOR_TEST);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        g_ScissorStack.RemoveLast();
    }
    // A count differing from the push's shows pushes and pops out of step.
    if (g_ScissorStack.GetCount() != sizeAtPush)
        ShowMessage("g_ScissorStack.size() != sScissorStackSize");
}

void SetScissorRect(double left, double bottom, double width, double height)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Unlike the push, no margin is added and nothing is saved.
    glScissor(static_cast<int>(viewport[0] + (left + 1) * viewport[2] / 2),
              static_cast<int>(viewport[1] + (bottom + 1) * viewport[3] / 2),
              static_cast<int>(width * viewport[2] / 2), static_cast<int>(height * viewport[3] / 2));
}

void SetCurrentGLImage(GLIMAGE *image) { g_CurrentGLImage = image; }
void SetGLImageAlignment(int alignment) { g_GLImageAlignment = alignment; }

void GetGLDrawingObject(int which, void **out)
{
    if (!out)
        return;
    if (which == 0)
        *out = g_CurrentGLImage;
    else if (which == 1)
        *out = g_CurrentGLFont;
}

void GetGLDrawingValue(int which, int *out)
{
    if (out && which == 2)
        *out = g_GLImageAlignment;
}

void DrawGLImage(double x, double y)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int alignment = g_GLImageAlignment;
    // Alignments outside 0 to 3 draw nothing.
    if (viewport[2] == 0 || viewport[3] == 0 || !g_CurrentGLImage || !g_CurrentGLImage->texture ||
        alignment < 0 || alignment > 3)
        return;
    const GLTEXTURE *texture = g_CurrentGLImage->texture;
    // Pixels convert to device units as 2 / viewport extent each: 64 pixels across 800 gives 0.16.
    double w = texture->width * 2.0 / viewport[2], h = texture->height * 2.0 / viewport[3];
    // Alignment bit 1 makes x the right edge and bit 2 makes y the top edge; 3 anchors the
    // top-right corner.
    double left = (alignment & 1) ? x - w : x;
    double bottom = (alignment & 2) ? y - h : y;
    GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    BindGLTexture(texture);
    glBegin(GL_TRIANGLE_STRIP);
    // Texture row 0 goes to the top vertices.
    glTexCoord2d(0, 0);
    glVertex3d(left, bottom + h, 0);
    glTexCoord2d(1, 0);
    glVertex3d(left + w, bottom + h, 0);
    glTexCoord2d(0, 1);
    glVertex3d(left, bottom, 0);
    glTexCoord2d(1, 1);
    glVertex3d(left + w, bottom, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    // Blending and texturing end disabled whatever they were before; only depth testing is
    // restored.
    glDisable(GL_BLEND);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
}
