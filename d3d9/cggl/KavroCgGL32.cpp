// KavroCgGL32.dll, installed as cgGL.dll beside the game under the Direct3D 9 renderer: the Cg
// OpenGL entry points that the engine calls, on cgD3D9.dll. The current OpenGL context of the
// renderer's opengl32.dll is its Direct3D 9 device.
#include "CgGLOnD3D9.h"

#include <windows.h>

namespace {

IDirect3DDevice9 *CurrentDevice()
{
    return reinterpret_cast<IDirect3DDevice9 *>(wglGetCurrentContext());
}

} // namespace

extern "C" {

// Profiles need no enabling and textures reach the shaders through stage 0: accepted, no effect.
void CGENTRY cgGLEnableProfile(CGprofile) {}
void CGENTRY cgGLDisableProfile(CGprofile) {}
void CGENTRY cgGLEnableTextureParameter(CGparameter) {}
void CGENTRY cgGLDisableTextureParameter(CGparameter) {}
void CGENTRY cgGLSetTextureParameter(CGparameter, GLuint) {}

CGprofile CGENTRY cgGLGetLatestProfile(CGGLenum profileClass)
{
    return kavrocggl::LatestProfile(CurrentDevice(), profileClass);
}

void CGENTRY cgGLSetOptimalOptions(CGprofile profile)
{
    cgD3D9GetOptimalOptions(profile);
}

void CGENTRY cgGLLoadProgram(CGprogram program)
{
    cgD3D9LoadProgram(program, CG_TRUE, 0);
}

void CGENTRY cgGLBindProgram(CGprogram program)
{
    cgD3D9BindProgram(program);
}

void CGENTRY cgGLUnbindProgram(CGprofile profile)
{
    kavrocggl::UnbindProgram(profile);
}

void CGENTRY cgGLSetStateMatrixParameter(CGparameter parameter, CGGLenum matrix, CGGLenum transform)
{
    kavrocggl::SetStateMatrixParameter(CurrentDevice(), parameter, matrix, transform);
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
