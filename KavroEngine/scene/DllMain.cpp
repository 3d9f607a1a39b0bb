// The entry point of KavroEngine32: the library keeps no per-process or per-thread state that
// needs setting up here.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
