// OpenGL textures from pictures, resources, files and pixel arrays, and their drawing.
// Window thread only, with the OpenGL context current.
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <olectl.h>

#include <Helpers.h>

#include <cstdint>

#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_COMBINE
#define GL_COMBINE 0x8570
#define GL_COMBINE_RGB 0x8571
#define GL_COMBINE_ALPHA 0x8572
#endif

// A texture whose sides are powers of two.
struct GLTEXTURE
{
    int width;
    int height;
    GLuint name;
};

// A texture with the size of the image inside its top-left corner.
struct GLIMAGE
{
    GLTEXTURE *texture;
    int width;
    int height;
};

GLTEXTURE *CreateGLTexture(int width, int height, const void *pixels, GLenum format);
GLTEXTURE *CreateTextureFromPicture(int width, int height, const void *bytes, uint32_t size);
GLTEXTURE *CreateTextureFromResource(HMODULE module, int width, int height, const char *name);
GLTEXTURE *CreateTextureFromFile(int width, int height, const char *path);
GLIMAGE *CreateTextureFromPixels(int width, int height, const void *pixels, GLenum format);

// out receives the picture or NULL.
void LoadPictureFromMemory(const void *bytes, uint32_t size, IPicture **out);
HRESULT GetPictureSize(IPicture *picture, int out[2]);
void GetBitmapSize(HBITMAP bitmap, int out[2]);

void BindGLTexture(const GLTEXTURE *texture);
void DeleteGLTexture(GLTEXTURE *texture);
void ReleaseGLTexture(GLTEXTURE *texture);
void DeleteGLImage(GLIMAGE *image);

void DrawTexturedQuad(const GLTEXTURE *texture, double left, double top, double width, double height);

// SwapRedBlue (0xAABBGGRR <-> 0xAARRGGBB) is the shared helper of Helpers.h.
