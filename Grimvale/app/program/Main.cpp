// Grimvale.exe: the game program's entry point.
#include <App.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    return RunGame(instance, commandLine);
}
