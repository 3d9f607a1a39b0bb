// The two libraries export exactly their documented functions, under undecorated names.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Walks the export directory of a loaded module and returns its names.
std::set<std::string> ExportedNames(HMODULE module)
{
    std::set<std::string> names;
    auto base = reinterpret_cast<const BYTE *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    // Anything that is not a PE image gives an empty set, which then fails the comparison in the
    // test.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return names;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero export directory address means the module exports nothing.
    if (dir.VirtualAddress == 0)
        return names;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    // AddressOfNames holds one relative address per named export, each pointing at a
    // zero-terminated name; all are relative to the module base.
    auto nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char *>(base + nameRvas[i]));
    // Every exported function is named.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames);
    return names;
}

} // namespace

TEST(LibraryExports, ExactlyTheDocumentedNames)
{
    struct Library
    {
        const char *file;
        std::set<std::string> names;
    };
    const Library libraries[] = {
        {"Fluvia32.dll",
         {"CreateStreamA", "CreateStreamW", "EnableStreamTracing", "StreamTracingEnabled", "EnumUnreleasedStreamsA",
          "EnumUnreleasedStreamsW"}},
        {"Tabulon32.dll", {"CreateStringCollection"}},
    };
    for (const Library &library : libraries) {
        SCOPED_TRACE(library.file);
        HMODULE module = LoadLibraryA(library.file);
        ASSERT_NE(module, nullptr) << GetLastError();
        // Comparing whole sets catches a missing export and an extra one alike.
        EXPECT_EQ(ExportedNames(module), library.names);
        // Each name must also resolve to an address through GetProcAddress.
        for (const std::string &name : library.names)
            EXPECT_NE(GetProcAddress(module, name.c_str()), nullptr) << name;
        // Balances the LoadLibraryA above, so each library is released before the next is loaded.
        EXPECT_TRUE(FreeLibrary(module));
    }
}
