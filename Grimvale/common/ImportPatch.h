// A module's call into a DLL redirected through its import table (tests, and the game's test faults).
#pragma once

#include <windows.h>

// Points the module's import of function from dll at replacement; answers the entry it replaced
// (NULL when the module does not import it).
void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement);
