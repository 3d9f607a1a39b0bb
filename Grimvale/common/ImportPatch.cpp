/*
 * Redirects one imported function of a loaded module by rewriting its import address table. It
 * reads the PE headers to find the import directory and looks for the descriptor whose DLL name
 * matches case-insensitively. It then walks that descriptor's name thunks and address slots in
 * step until a by-name import matches function exactly. That slot is made writable, swapped for
 * replacement and given back its old protection.
 */
#include "ImportPatch.h"

#include <cstring>

void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement)
{
    BYTE *base = reinterpret_cast<BYTE *>(module);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A zero directory address means the module has no imports, and the condition stops before
    // d->Name is read; the descriptor list ends at an entry whose Name is zero.
    for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); dir.VirtualAddress && d->Name;
         ++d) {
        if (_stricmp(reinterpret_cast<char *>(base + d->Name), dll) != 0)
            continue;
        // The two arrays run in parallel: entry i of the name thunks describes the import whose
        // called address sits in slot i.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare, so it is passed over.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char *>(byName->Name), function) != 0)
                continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old);
            void *previous = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
            return previous;
        }
    }
    return nullptr;
}
