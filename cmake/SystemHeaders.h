// The Windows and standard headers that nearly every source of the engine and of the tests
// includes, precompiled once per target that opts in (grimvale_precompile_system_headers).
// Only system headers belong here. No OpenGL header: some sources include the extension
// loader's header first.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
