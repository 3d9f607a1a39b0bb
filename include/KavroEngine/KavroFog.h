// The OpenGL fog of a scene's fog settings, as the scene's drawing sets it: shared by the engine
// and by programs that draw parts of a scene in the state the scene's drawing gives them.
// Include the OpenGL header (gl.h or glew.h) before this one.
#pragma once

#include "KavroScene.h"

// Sets the fog mode, its distances or density and its colour, and enables GL_FOG.
inline void ApplyOpenGLFog(const FogSettings &fog)
{
    if (fog.Function == FOG_LINEAR) {
        const float start = static_cast<float>(fog.Start);
        float end = static_cast<float>(fog.End);
        if (end == start)
            end = start + 1.0f;
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, start);
        glFogf(GL_FOG_END, end);
    } else {
        glFogi(GL_FOG_MODE, fog.Function == FOG_EXP ? GL_EXP : GL_EXP2);
        glFogf(GL_FOG_DENSITY, static_cast<float>(fog.Density));
    }
    const GLfloat color[4] = {fog.Color[0] / 255.0f, fog.Color[1] / 255.0f, fog.Color[2] / 255.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, color);
    glEnable(GL_FOG);
}
