/*
 * Turns a minidump into a text report of stacks. Dump::Load parses the header and streams into
 * memory ranges, threads, modules and the exception record, noting in cut the first part that lies
 * beyond the file. DumpStacks then loads each module's image file from disk, optionally under a
 * replaced path prefix. On 64-bit builds it registers those files with a dbghelp session and lets
 * StackWalk64 unwind each thread, and the callbacks reach the dump through g_dump. Memory is read
 * from the dump's ranges first, then from the module files, and frames are named from the files'
 * COFF symbols, demangled.
 */
#include "Minidump.h"
#include "GameDriver.h"

#include <windows.h>

#include <dbghelp.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The bounds test uses subtraction, so an offset near the 64-bit limit cannot wrap past the size
// check.
template <typename T> bool At(const std::string &bytes, uint64_t offset, T &value)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

// A module's image file as its sections lie in memory, and the names of its functions from its
// COFF symbol table (the programs are linked with it).
struct Image
{
    std::string bytes;
    struct Section
    {
        uint32_t address, size, raw, rawSize;
    };
    std::vector<Section> sections;
    std::map<uint32_t, std::string> functions;   // by address relative to the image's base

    // The PE header's offset is read from 0x3C. Each section keeps both its virtual and its raw
    // size, for Read, and the result is false when the file has no sections.
    bool Load(const std::string &path)
    {
        bytes = ReadWholeFile(path);
        uint32_t pe = 0;
        IMAGE_FILE_HEADER file = {};
        if (!At(bytes, 0x3C, pe) || !At(bytes, pe + 4, file))
            return false;
        const uint64_t first = pe + 4 + sizeof(file) + file.SizeOfOptionalHeader;
        for (unsigned i = 0; i < file.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER header = {};
            if (!At(bytes, first + i * sizeof(header), header))
                return false;
            sections.push_back(Section{header.VirtualAddress, header.Misc.VirtualSize, header.PointerToRawData,
                                       header.SizeOfRawData});
        }
        // The symbols: 18 bytes each, then the string table of the longer names.
        const uint64_t strings = file.PointerToSymbolTable + uint64_t{file.NumberOfSymbols} * 18;
        for (uint32_t i = 0; file.PointerToSymbolTable && i < file.NumberOfSymbols; ++i) {
            const uint64_t at = file.PointerToSymbolTable + uint64_t{i} * 18;
            char shortName[9] = "";
            uint32_t zeros = 0, offset = 0, value = 0;
            int16_t section = 0;
            uint16_t type = 0;
            uint8_t auxiliary = 0;
            if (!At(bytes, at, zeros) || !At(bytes, at + 4, offset) || !At(bytes, at + 8, value) ||
                !At(bytes, at + 12, section) || !At(bytes, at + 14, type) || !At(bytes, at + 17, auxiliary))
                break;
            std::string name;
            // A zero first word means the name is in the string table at the given offset. c_str
            // stops the copy at the first terminator, and at the latest at the buffer's end.
            if (zeros == 0) {
                if (strings + offset < bytes.size())
                    name = bytes.c_str() + strings + offset;
            } else {
                // A short name fills 8 bytes with no terminator when it is 8 characters long; the
                // 9-byte buffer supplies one.
                memcpy(shortName, bytes.data() + at, 8);
                name = shortName;
            }
            // Functions (type 0x20) of a section with code.
            if (section > 0 && size_t(section) <= sections.size() && (type & 0x30) == 0x20 && !name.empty())
                functions[sections[section - 1].address + value] = name;
            // The auxiliary records that follow a symbol are skipped along with it.
            i += auxiliary;
        }
        return !sections.empty();
    }

    // The bytes at an address relative to the base, as loaded; false beyond the file's sections.
    bool Read(uint64_t address, void *out, size_t size) const
    {
        for (const Section &s : sections)
            if (address >= s.address && address + size <= uint64_t{s.address} + std::max(s.size, s.rawSize)) {
                const uint64_t in = s.raw + (address - s.address);
                memset(out, 0, size);
                if (in < bytes.size())
                    memcpy(out, bytes.data() + in, std::min<uint64_t>(size, bytes.size() - in));
                return true;
            }
        return false;
    }

    // The function holding the address, with the offset into it; empty when none is known.
    std::string Name(uint32_t address) const
    {
        // The last function starting at or below the address holds it. For example, with functions
        // at 0x1500 and 0x1600, address 0x1557 gives the first one plus "+0x57".
        auto after = functions.upper_bound(address);
        if (after == functions.begin())
            return "";
        --after;
        int status = 0;
        const char *mangled = after->second.c_str();
        // One of two leading underscores is dropped before demangling, so "__ZN…" is given as
        // "_ZN…". A failed demangle keeps the raw name.
        char *plain = abi::__cxa_demangle(mangled[0] == '_' && mangled[1] == '_' ? mangled + 1 : mangled, nullptr,
                                          nullptr, &status);
        std::string name = status == 0 && plain ? plain : after->second;
        free(plain);
        char offset[32];
        snprintf(offset, sizeof(offset), "+0x%x", static_cast<unsigned>(address - after->first));
        return name + offset;
    }
};

struct DumpModule
{
    uint64_t base = 0;
    uint32_t size = 0;
    std::string path, name;
    Image image;
    bool loaded = false;
};

struct DumpThread
{
    uint32_t id = 0;
    std::string context;   // its CONTEXT, as recorded
};

// A minidump: its memory, its modules, its threads and, of a crash dump, the faulting thread's
// place. What lies within the file is read; `whole` says whether all of it did, and `cut` why not.
struct Dump
{
    std::string bytes;
    std::vector<std::pair<uint64_t, std::pair<uint64_t, uint64_t>>> memory;   // address, (file offset, size)
    std::vector<DumpModule> modules;
    std::vector<DumpThread> threads;
    bool exception = false;
    uint32_t thread = 0, code = 0;
    uint64_t address = 0;
    std::string context;   // the faulting thread's CONTEXT, as recorded
    bool whole = false;
    std::string cut;

    // The 32-bit length counts bytes. Only the low byte of each UTF-16 unit is kept, so a length
    // of 6 gives three characters, and non-ASCII characters lose their high byte.
    std::string Utf16(uint32_t rva) const
    {
        uint32_t length = 0;
        std::string text;
        if (!At(bytes, rva, length))
            return text;
        for (uint32_t i = 0; i + 1 < length && rva + 4 + i < bytes.size(); i += 2)
            text += bytes[rva + 4 + i];
        return text;
    }

    // Written so that rva + length cannot overflow.
    bool Within(uint64_t rva, uint64_t length) const { return rva <= bytes.size() && length <= bytes.size() - rva; }

    // What the file says is there, and whether it is all there; false when it is no minidump.
    bool Load(std::string file)
    {
        bytes.swap(file);
        MINIDUMP_HEADER header = {};
        if (!At(bytes, 0, header) || header.Signature != 0x504D444D /* MDMP */) {
            cut = "not a minidump (" + std::to_string(bytes.size()) + " bytes)";
            return false;
        }
        auto lost = [this](const std::string &what) {
            if (cut.empty())
                cut = what + " lies beyond the file's end (" + std::to_string(bytes.size()) + " bytes)";
        };
        if (header.NumberOfStreams == 0)
            cut = "the dump has no streams";
        else if (!Within(header.StreamDirectoryRva, uint64_t{header.NumberOfStreams} * sizeof(MINIDUMP_DIRECTORY)))
            lost("the stream directory");
        bool threadList = false, memoryList = false;
        for (uint32_t i = 0; i < header.NumberOfStreams; ++i) {
            MINIDUMP_DIRECTORY entry = {};
            if (!At(bytes, header.StreamDirectoryRva + uint64_t{i} * sizeof(entry), entry))
                break;
            const uint64_t at = entry.Location.Rva;
            if (!Within(at, entry.Location.DataSize))
                lost("stream " + std::to_string(i));
            uint32_t count = 0;
            // The stream's first 32-bit word is the count for the thread, memory and module lists;
            // it stays 0 when unreadable.
            At(bytes, at, count);
            if (entry.StreamType == ExceptionStream) {
                MINIDUMP_EXCEPTION_STREAM record = {};
                if (At(bytes, at, record)) {
                    exception = true;
                    thread = record.ThreadId;
                    code = record.ExceptionRecord.ExceptionCode;
                    address = record.ExceptionRecord.ExceptionAddress;
                    // The offset is clamped and substr trims the length, so a context beyond the
                    // file is empty or shortened.
                    context = bytes.substr(std::min<size_t>(record.ThreadContext.Rva, bytes.size()),
                                           record.ThreadContext.DataSize);
                }
            } else if (entry.StreamType == MemoryListStream) {
                if (!Within(at + 4, uint64_t{count} * sizeof(MINIDUMP_MEMORY_DESCRIPTOR)))
                    lost("the memory list");
                for (uint32_t k = 0; k < count; ++k) {
                    MINIDUMP_MEMORY_DESCRIPTOR range = {};
                    if (!At(bytes, at + 4 + uint64_t{k} * sizeof(range), range))
                        break;
                    if (!Within(range.Memory.Rva, range.Memory.DataSize))
                        lost("memory range " + std::to_string(k));
                    memory.push_back({range.StartOfMemoryRange, {range.Memory.Rva, range.Memory.DataSize}});
                }
                memoryList = true;
            } else if (entry.StreamType == Memory64ListStream) {
                uint64_t ranges = 0, offset = 0;
                At(bytes, at, ranges);
                At(bytes, at + 8, offset);
                // Memory64 ranges share one base offset: each range's data follows the previous
                // one's. The cap of 100000 bounds a corrupt count.
                for (uint64_t k = 0; k < ranges && k < 100000; ++k) {
                    MINIDUMP_MEMORY_DESCRIPTOR64 range = {};
                    if (!At(bytes, at + 16 + k * sizeof(range), range)) {
                        lost("the memory list");
                        break;
                    }
                    if (!Within(offset, range.DataSize))
                        lost("memory range " + std::to_string(k));
                    memory.push_back({range.StartOfMemoryRange, {offset, range.DataSize}});
                    offset += range.DataSize;
                }
                memoryList = true;
            } else if (entry.StreamType == ThreadListStream) {
                if (!Within(at + 4, uint64_t{count} * sizeof(MINIDUMP_THREAD)))
                    lost("the thread list");
                for (uint32_t k = 0; k < count; ++k) {
                    MINIDUMP_THREAD t = {};
                    if (!At(bytes, at + 4 + uint64_t{k} * sizeof(t), t))
                        break;
                    if (!Within(t.Stack.Memory.Rva, t.Stack.Memory.DataSize))
                        lost("the stack of thread " + std::to_string(t.ThreadId));
                    if (!Within(t.ThreadContext.Rva, t.ThreadContext.DataSize))
                        lost("the context of thread " + std::to_string(t.ThreadId));
                    // Thread stacks also become memory ranges, so stack reads find them even in a
                    // dump without a memory list.
                    memory.push_back({t.Stack.StartOfMemoryRange, {t.Stack.Memory.Rva, t.Stack.Memory.DataSize}});
                    threads.push_back(DumpThread{t.ThreadId, bytes.substr(std::min<size_t>(t.ThreadContext.Rva, bytes.size()),
                                                                          t.ThreadContext.DataSize)});
                }
                threadList = count > 0;
            } else if (entry.StreamType == ModuleListStream) {
                for (uint32_t k = 0; k < count; ++k) {
                    MINIDUMP_MODULE m = {};
                    // The records are packed: 108 bytes each.
                    if (!At(bytes, at + 4 + uint64_t{k} * 108, m)) {
                        lost("the module list");
                        break;
                    }
                    DumpModule module;
                    module.base = m.BaseOfImage;
                    module.size = m.SizeOfImage;
                    module.path = Utf16(m.ModuleNameRva);
                    const size_t slash = module.path.find_last_of("\\/");
                    module.name = slash == std::string::npos ? module.path : module.path.substr(slash + 1);
                    modules.push_back(module);
                }
            }
        }
        // A part beyond the file's end takes precedence over a missing list in cut.
        if (cut.empty() && !threadList)
            cut = "the dump lists no threads";
        if (cut.empty() && !memoryList)
            cut = "the dump has no memory list";
        whole = cut.empty();
        return true;
    }

    // The first range holding the whole span wins, and a read that straddles two ranges fails. An
    // address in no range falls back to the module's file, which supplies code the dump did not
    // record.
    bool Read(uint64_t address, void *out, size_t size)
    {
        for (const auto &range : memory)
            if (address >= range.first && address + size <= range.first + range.second.second) {
                const uint64_t in = range.second.first + (address - range.first);
                if (!Within(in, size))
                    return false;
                memcpy(out, bytes.data() + in, size);
                return true;
            }
        if (DumpModule *module = ModuleAt(address))
            return module->loaded && module->image.Read(address - module->base, out, size);
        return false;
    }

    DumpModule *ModuleAt(uint64_t address)
    {
        for (DumpModule &m : modules)
            if (address >= m.base && address < m.base + m.size)
                return &m;
        return nullptr;
    }

    // "module!function+0x12", or "module+0x1557" without a name.
    std::string Describe(uint64_t address)
    {
        char text[64];
        DumpModule *module = ModuleAt(address);
        if (!module) {
            snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(address));
            return text;
        }
        const uint32_t offset = static_cast<uint32_t>(address - module->base);
        const std::string name = module->loaded ? module->image.Name(offset) : "";
        if (!name.empty())
            return module->name + "!" + name;
        snprintf(text, sizeof(text), "+0x%x", offset);
        return module->name + text;
    }
};

// dbghelp's read and base callbacks take no user pointer, so WalkStack sets this for the walk and
// clears it after; only one walk can run at a time.
Dump *g_dump = nullptr;

BOOL CALLBACK ReadDumpMemory(HANDLE, DWORD64 address, PVOID out, DWORD size, LPDWORD read)
{
    // The unwinder asks for more than there may be (a page of code): the part that is there.
    for (DWORD n = size; n > 0; n = n > 16 ? n / 2 : n - 1)
        if (g_dump->Read(address, out, n)) {
            *read = n;
            return TRUE;
        }
    return FALSE;
}

DWORD64 CALLBACK DumpModuleBase(HANDLE, DWORD64 address)
{
    DumpModule *module = g_dump->ModuleAt(address);
    // A zero base tells the unwinder the address lies in no module.
    return module ? module->base : 0;
}

#ifdef _WIN64
// The stack from the thread's recorded context, one frame a line. dbghelp unwinds through the
// modules' own unwind tables (read from their files); the memory is the dump's.
std::string WalkStack(Dump &dump, HANDLE session, const std::string &recorded)
{
    CONTEXT context = {};
    // A recorded context shorter than CONTEXT leaves the rest zero.
    memcpy(&context, recorded.data(), std::min(recorded.size(), sizeof(context)));
    g_dump = &dump;
    STACKFRAME64 frame = {};
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    std::string text;
    char line[512];
    int depth = 0;
    for (uint64_t last = 0; depth < 64; ++depth) {
        // The walk stops when StackWalk64 fails, the PC is zero or repeats the previous one, or
        // after 64 frames.
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, session, nullptr, &frame, &context, ReadDumpMemory,
                         SymFunctionTableAccess64, DumpModuleBase, nullptr) ||
            frame.AddrPC.Offset == 0 || (depth > 0 && frame.AddrPC.Offset == last))
            break;
        last = frame.AddrPC.Offset;
        snprintf(line, sizeof(line), "  #%-2d 0x%016llx %s\n", depth, static_cast<unsigned long long>(frame.AddrPC.Offset),
                 dump.Describe(frame.AddrPC.Offset).c_str());
        text += line;
    }
    g_dump = nullptr;
    // When not even one frame came out, the recorded instruction pointer is still shown.
    if (depth == 0) {
        CONTEXT start = {};
        memcpy(&start, recorded.data(), std::min(recorded.size(), sizeof(start)));
        snprintf(line, sizeof(line), "  #0  0x%016llx %s (the stack could not be walked)\n",
                 static_cast<unsigned long long>(start.Rip), dump.Describe(start.Rip).c_str());
        text += line;
    }
    return text;
}
#endif

} // namespace

bool IsWholeDump(const std::string &bytes)
{
    Dump dump;
    return dump.Load(bytes) && dump.whole;
}

std::string DumpStacks(const std::string &path, const std::string &original, const std::string &kept, uint32_t marked,
                       const char *markedName)
{
    Dump dump;
    if (!dump.Load(ReadWholeFile(path)))
        return "  (" + dump.cut + ")\n";
    for (DumpModule &module : dump.modules) {
        std::string file = module.path;
        // Module paths that begin with `original`, compared case-insensitively, are read under
        // `kept` instead. For example, original C:\game with kept D:\copy turns C:\game\bin\x.dll
        // into D:\copy\bin\x.dll.
        if (!original.empty() && _strnicmp(file.c_str(), original.c_str(), original.size()) == 0)
            file = kept + file.substr(original.size());
        module.loaded = module.image.Load(file);
        module.path = file;
    }
    std::string text = dump.whole ? "" : "  (" + dump.cut + ": what is there is read)\n";
    char line[512];
    // A crash dump walks only the faulting thread's context. Other dumps walk every thread and
    // label the one equal to `marked`, and a `marked` of 0 labels none.
    if (dump.exception) {
        snprintf(line, sizeof(line), "  exception 0x%08lX at %s in thread %lu:\n", static_cast<unsigned long>(dump.code),
                 dump.Describe(dump.address).c_str(), static_cast<unsigned long>(dump.thread));
        text += line;
    } else if (dump.threads.empty()) {
        return text + "  (the dump holds no threads)\n";
    }
#ifdef _WIN64
    // The value only identifies the dbghelp session. No process is invaded, and the same value
    // goes to every Sym call and to StackWalk64 until SymCleanup.
    const HANDLE session = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5EED));
    SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS);
    SymInitialize(session, nullptr, FALSE);
    for (const DumpModule &module : dump.modules)
        if (module.loaded)
            SymLoadModuleEx(session, nullptr, module.path.c_str(), nullptr, module.base, module.size, nullptr, 0);
    if (dump.exception) {
        text += WalkStack(dump, session, dump.context);
    } else {
        for (const DumpThread &thread : dump.threads) {
            snprintf(line, sizeof(line), "  thread %lu%s%s:\n", static_cast<unsigned long>(thread.id),
                     thread.id == marked && marked ? ", " : "", thread.id == marked && marked ? markedName : "");
            text += line;
            text += WalkStack(dump, session, thread.context);
        }
    }
    SymCleanup(session);
#endif
    return text;
}
