// The OpenGL side of the shader runtime (cgGL.dll): loading programs into the current OpenGL
// context, enabling the vertex and fragment stages and binding programs to them, the state
// matrices and the textures of sampler parameters.
//
// The vertex stage and the fragment stage are independent: each is enabled with its profile and
// runs the program bound to it; a stage that is disabled or has no program runs OpenGL's fixed
// function. Any vertex program works with any fragment program. Every call needs the OpenGL
// context in which the programs are used to be current.
#pragma once

#include <Cg/cg.h>

#include <windows.h>
#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    CG_GL_MATRIX_IDENTITY = 0,
    CG_GL_MATRIX_TRANSPOSE = 1,
    CG_GL_MATRIX_INVERSE = 2,
    CG_GL_MATRIX_INVERSE_TRANSPOSE = 3,
    CG_GL_MODELVIEW_MATRIX = 4,
    CG_GL_PROJECTION_MATRIX = 5,
    CG_GL_TEXTURE_MATRIX = 6,
    CG_GL_MODELVIEW_PROJECTION_MATRIX = 7,
    CG_GL_VERTEX = 8,
    CG_GL_FRAGMENT = 9
} CGGLenum;

CG_API CGbool CGENTRY cgGLIsProfileSupported(CGprofile profile);
// The best profile of the current context for CG_GL_VERTEX or CG_GL_FRAGMENT;
// CG_PROFILE_UNKNOWN when the context cannot run shaders or no context is current.
CG_API CGprofile CGENTRY cgGLGetLatestProfile(CGGLenum profileClass);
CG_API void CGENTRY cgGLSetOptimalOptions(CGprofile profile);
CG_API void CGENTRY cgGLEnableProfile(CGprofile profile);
CG_API void CGENTRY cgGLDisableProfile(CGprofile profile);

// Compiles the program's generated code in the current context. Binding loads it when needed.
CG_API void CGENTRY cgGLLoadProgram(CGprogram program);
CG_API CGbool CGENTRY cgGLIsProgramLoaded(CGprogram program);
// Binds the program to its stage; with the stage enabled it is in force from now on.
CG_API void CGENTRY cgGLBindProgram(CGprogram program);
// Leaves the profile's stage without a program (fixed function).
CG_API void CGENTRY cgGLUnbindProgram(CGprofile profile);

// Sets a 4x4 matrix parameter from OpenGL's current matrices: the model-view, projection,
// texture or model-view-projection matrix as it is at the call, optionally transposed, inverted
// or both.
CG_API void CGENTRY cgGLSetStateMatrixParameter(CGparameter parameter, CGGLenum matrix, CGGLenum transform);

// Textures of sampler parameters: the texture object to use, and while the parameter is enabled
// that texture is bound to the sampler's texture unit.
CG_API void CGENTRY cgGLSetTextureParameter(CGparameter parameter, GLuint texture);
CG_API GLuint CGENTRY cgGLGetTextureParameter(CGparameter parameter);
CG_API void CGENTRY cgGLEnableTextureParameter(CGparameter parameter);
CG_API void CGENTRY cgGLDisableTextureParameter(CGparameter parameter);
// GL_TEXTURE0 + the sampler's texture unit.
CG_API GLenum CGENTRY cgGLGetTextureEnum(CGparameter parameter);

#ifdef __cplusplus
}
#endif
