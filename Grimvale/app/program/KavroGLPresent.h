// Where a program of the game presents its frames.
#pragma once

#include <App.h>

#ifdef GRIMVALE_KAVROGL_BY_NAME
extern "C" __declspec(dllimport) BOOL WINAPI wglSwapBuffers(HDC dc);
#endif

// A program linked against the Direct3D 9 renderer under the renderer's own name (the Direct3D 9
// copy of the game) presents through that renderer: Wine's Direct3D 9 keeps the platform's
// opengl32.dll loaded beside it, and the module of that name is not the one the program draws
// with. Other programs look the module up by name when the context is made.
inline void UseRendererPresent()
{
#ifdef GRIMVALE_KAVROGL_BY_NAME
    g_pfnSwapBuffers = wglSwapBuffers;
#endif
}
