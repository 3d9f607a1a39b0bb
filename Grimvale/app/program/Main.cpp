// Grimvale.exe: the game program's entry point.
#include "KavroGLPresent.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    UseRendererPresent();
    return RunGame(instance, commandLine);
}
