// The two GLU projection helpers on the D3DX 9 vector projection.
//
// OpenGL's column-major double matrices have the memory order of Direct3D's row-major float
// matrices (the translation sits in elements 12 to 14 of both), so they convert element by
// element. Direct3D counts window y downwards from the top of the viewport, OpenGL upwards from
// its bottom: y' = 2 * viewport.y + viewport.height - y turns one into the other, both ways.
#include <windows.h>
#include <GL/gl.h>
#include <d3dx9math.h>

#include <cmath>

namespace {

void ToMatrix(const GLdouble source[16], D3DXMATRIX &matrix)
{
    for (int i = 0; i < 16; ++i)
        (&matrix._11)[i] = static_cast<float>(source[i]);
}

D3DVIEWPORT9 ToViewport(const GLint viewport[4])
{
    D3DVIEWPORT9 result;
    result.X = static_cast<DWORD>(viewport[0]);
    result.Y = static_cast<DWORD>(viewport[1]);
    result.Width = static_cast<DWORD>(viewport[2]);
    result.Height = static_cast<DWORD>(viewport[3]);
    result.MinZ = 0.0f;
    result.MaxZ = 1.0f;
    return result;
}

// The window y of one convention in the other.
float FlipY(double y, const GLint viewport[4])
{
    return static_cast<float>(2.0 * viewport[1] + viewport[3] - y);
}

bool IsFinite(const D3DXVECTOR3 &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

extern "C" {

// A point whose clip-space w is 0 has no window position: the answer is GL_FALSE and the outputs
// stay untouched, as with the platform's GLU.
GLint WINAPI gluProject(GLdouble objX, GLdouble objY, GLdouble objZ,
                                              const GLdouble model[16], const GLdouble projection[16],
                                              const GLint viewport[4], GLdouble *winX, GLdouble *winY,
                                              GLdouble *winZ)
{
    if (!model || !projection || !viewport || !winX || !winY || !winZ)
        return GL_FALSE;
    D3DXMATRIX view, proj, world;
    ToMatrix(model, view);
    ToMatrix(projection, proj);
    D3DXMatrixIdentity(&world);

    const D3DXVECTOR4 point(static_cast<float>(objX), static_cast<float>(objY), static_cast<float>(objZ), 1.0f);
    D3DXVECTOR4 eye, clip;
    D3DXVec4Transform(&eye, &point, &view);
    D3DXVec4Transform(&clip, &eye, &proj);
    if (clip.w == 0.0f)
        return GL_FALSE;

    const D3DVIEWPORT9 port = ToViewport(viewport);
    const D3DXVECTOR3 object(point.x, point.y, point.z);
    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &object, &port, &proj, &view, &world);
    if (!IsFinite(out))
        return GL_FALSE;
    *winX = out.x;
    *winY = FlipY(out.y, viewport);
    *winZ = out.z;
    return GL_TRUE;
}

// Singular matrices cannot be undone: GL_FALSE, the outputs untouched.
GLint WINAPI gluUnProject(GLdouble winX, GLdouble winY, GLdouble winZ,
                                                const GLdouble model[16], const GLdouble projection[16],
                                                const GLint viewport[4], GLdouble *objX, GLdouble *objY,
                                                GLdouble *objZ)
{
    if (!model || !projection || !viewport || !objX || !objY || !objZ)
        return GL_FALSE;
    D3DXMATRIX view, proj, world, combined, inverse;
    ToMatrix(model, view);
    ToMatrix(projection, proj);
    D3DXMatrixIdentity(&world);
    D3DXMatrixMultiply(&combined, &view, &proj);
    if (!D3DXMatrixInverse(&inverse, NULL, &combined))
        return GL_FALSE;

    const D3DVIEWPORT9 port = ToViewport(viewport);
    const D3DXVECTOR3 window(static_cast<float>(winX), FlipY(winY, viewport), static_cast<float>(winZ));
    D3DXVECTOR3 out;
    D3DXVec3Unproject(&out, &window, &port, &proj, &view, &world);
    if (!IsFinite(out))
        return GL_FALSE;
    *objX = out.x;
    *objY = out.y;
    *objZ = out.z;
    return GL_TRUE;
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
