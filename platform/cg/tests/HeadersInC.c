/* The runtime's and the loader's headers compile as C as well as C++. */
#include <GL/wglew.h>
#include <Cg/cgGL.h>

int CgHeadersWorkFromC(void)
{
    CGcontext context = cgCreateContext();
    CGprogram program = cgCreateProgram(context, CG_SOURCE, "float4 main(uniform float4 c) : COLOR { return c; }",
                                        CG_PROFILE_GLSLF, "main", NULL);
    const int ok = cgIsContext(context) && program != NULL && cgGetNamedParameter(program, "c") != NULL &&
                   GLEW_OK == 0 && glGenBuffersARB == NULL && WGLEW_ARB_pixel_format == GL_FALSE;
    cgDestroyContext(context);
    return ok;
}
