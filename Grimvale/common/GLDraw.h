// The scissor stack through which every GUI control clips itself and its children, and the 2D
// drawing state: the current image with its alignment, and the current font.
#pragma once

#include "GLFont.h"
#include "GLTexture.h"

#include <Vector.h>

#include <cstdint>

struct SCISSORSTATE
{
    int x;
    int y;
    int width;
    int height;
    BYTE enabled;
};

extern std_vector<SCISSORSTATE, 2> g_ScissorStack;
extern GLIMAGE *g_CurrentGLImage;
extern int g_GLImageAlignment;

// Saves the scissor state in force and narrows the box to the control's rectangle (normalised
// device coordinates) within the box in force. Returns the stack's count before the push, which
// the matching pop checks.
uint32_t PushScissor(double left, double bottom, double width, double height);
// Restores the state saved by the matching push; a root control (no parent) leaves scissor
// testing off.
void PopScissor(bool hasParent, uint32_t sizeAtPush);

void SetScissorRect(double left, double bottom, double width, double height);
void SetCurrentGLImage(GLIMAGE *image);
void SetGLImageAlignment(int alignment);
// which 0: the current image; 1: the current font; other values leave out unchanged.
void GetGLDrawingObject(int which, void **out);
// which 2: the image alignment; other values leave out unchanged.
void GetGLDrawingValue(int which, int *out);
void DrawGLImage(double x, double y);
