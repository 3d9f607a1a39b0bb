// The tests' one reader of minidumps: the game's crash dumps, and the dumps the driver takes of a
// game it gave up waiting for. It checks that a dump is whole and prints its threads' stacks with
// the functions' names, read from the dump's memory and the symbol tables of the program's modules.
#pragma once

#include <cstdint>
#include <string>

// A whole minidump: its signature, every stream of its directory within the file, and the ranges
// that its thread and memory lists give (stacks, thread contexts, memory) too.
bool IsWholeDump(const std::string &bytes);

// The stacks of the dump's threads, one frame a line: of a crash dump (one with an exception) the
// faulting thread's, of any other dump (a running program's) every thread's, the one given as
// `marked` named as such. The program's modules are read from the places the dump names, or, for
// the modules below the folder `original`, from the same place below `kept` (a folder kept after
// the test moved it).
std::string DumpStacks(const std::string &path, const std::string &original = "", const std::string &kept = "",
                       uint32_t marked = 0, const char *markedName = "");
