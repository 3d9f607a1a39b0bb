// KavroSwitch: started under the game's file name from the folder above the game's folder.
#include "Launcher.h"

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT |
                 SEM_NOOPENFILEERRORBOX);
    const kavroswitch::Launcher launcher = kavroswitch::LauncherOfThisProcess();
    const kavroswitch::Request request =
        kavroswitch::ParseArguments(__argc > 0 ? __argc - 1 : 0, __argv + 1);
    launcher.Run(request);
    return 0;
}
