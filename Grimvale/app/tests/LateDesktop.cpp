// Stands in for Wine's desktop process (explorer.exe /desktop) on a busy machine's cold start,
// where it comes up later than the processes that wait for it: this one never comes up, and waits
// until its Wine ends it (late-desktop.sh).
#include <windows.h>

int main()
{
    Sleep(INFINITE);
    return 0;
}
