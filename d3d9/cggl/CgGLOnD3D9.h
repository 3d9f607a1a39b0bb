// The Cg OpenGL entry points carried out on the Direct3D 9 shader runtime. The device of the
// current OpenGL context is a parameter here; the exports pass the answer of wglGetCurrentContext,
// which under this renderer is the context's IDirect3DDevice9.
#pragma once

#include <Cg/cgD3D9.h>
#include <Cg/cgGL.h>

namespace kavrocggl {

// CG_GL_VERTEX: the latest vertex profile, every other class the latest pixel profile; a runtime
// without a device first gets currentDevice.
CGprofile LatestProfile(IDirect3DDevice9 *currentDevice, CGGLenum profileClass);
// Clears the vertex shader for the vertex profiles (6153 to 6158), else the pixel shader, on the
// runtime's device; nothing without one.
void UnbindProgram(CGprofile profile);
// For CG_GL_MODELVIEW_PROJECTION_MATRIX with CG_GL_MATRIX_IDENTITY only: the transpose of
// WORLD x VIEW x PROJECTION of the device goes to the parameter. Everything else is ignored.
void SetStateMatrixParameter(IDirect3DDevice9 *currentDevice, CGparameter parameter, CGGLenum matrix,
                             CGGLenum transform);

} // namespace kavrocggl
