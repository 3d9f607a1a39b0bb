/*
 * Reads a whole PE file into memory and lists the DLLs it imports. It first checks the DOS and NT
 * headers and uses the optional header's magic to find the data directories. Then, for the
 * ordinary and the delay-load import directory, it maps the directory's relative address to a file
 * offset through the section table and walks the descriptors, collecting each name until a zero
 * name address. Every read goes through Image's bounds checks, so a short or malformed file yields
 * an error text rather than an out-of-range access. ModulesInFolder lists a folder's .exe and .dll
 * files with two wildcard searches.
 */
#include "ImportTables.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

class Image
{
public:
    explicit Image(std::vector<char> bytes) : m_bytes(std::move(bytes)) {}

    // The test is written as size - offset < sizeof(T), not offset + sizeof(T) > size, so a huge
    // offset cannot wrap around. For example, a 4-byte T at offset 97 of a 100-byte file fails,
    // since 3 < 4.
    template <class T> bool Read(size_t offset, T &out) const
    {
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(T))
            return false;
        memcpy(&out, &m_bytes[offset], sizeof(T));
        return true;
    }
    // The text at a file offset, up to its terminator (false when it runs off the file).
    bool Text(size_t offset, std::string &out) const
    {
        out.clear();
        for (size_t i = offset; i < m_bytes.size(); ++i) {
            if (!m_bytes[i])
                return true;
            out += m_bytes[i];
        }
        return false;
    }
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<char> m_bytes;
};

struct Section
{
    DWORD address, size, fileOffset;
};

// The first section whose [address, address + size) holds the relative address decides the result.
// For example, a section at 0x1000 whose raw data starts at 0x400 puts 0x1234 at file offset
// 0x634. The result is false when no section holds the address.
bool FileOffset(const std::vector<Section> &sections, DWORD rva, size_t &offset)
{
    for (const Section &s : sections)
        if (rva >= s.address && rva - s.address < s.size) {
            offset = s.fileOffset + (rva - s.address);
            return true;
        }
    return false;
}

} // namespace

bool ReadImportedDlls(const std::string &path, std::vector<std::string> &dlls, std::string &error)
{
    dlls.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const Image image(std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    IMAGE_DOS_HEADER dos;
    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    WORD magic = 0;
    // A negative e_lfanew is rejected before it becomes a size_t offset. The short-circuit order
    // means each field is only read once the one before it passed.
    if (!image.Read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !image.Read(dos.e_lfanew, signature) || signature != IMAGE_NT_SIGNATURE ||
        !image.Read(dos.e_lfanew + 4, file) || !image.Read(dos.e_lfanew + 4 + sizeof(file), magic)) {
        error = path + " is no PE image";
        return false;
    }
    // The data directories follow the optional header's fixed part, which differs in size
    // between 32-bit and 64-bit images.
    const size_t optional = dos.e_lfanew + 4 + sizeof(file);
    size_t directories = 0;
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        directories = optional + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
    else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        directories = optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
    else {
        error = path + " has an unknown optional header";
        return false;
    }
    std::vector<Section> sections;
    // The section table follows the optional header by the size the file header declares, not by
    // the struct's size.
    const size_t table = optional + file.SizeOfOptionalHeader;
    for (WORD i = 0; i < file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER s;
        if (!image.Read(table + i * sizeof(s), s)) {
            error = path + ": section table cut short";
            return false;
        }
        // A zero VirtualSize falls back to the raw size, so addresses in such a section still map.
        sections.push_back({s.VirtualAddress, s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData,
                            s.PointerToRawData});
    }

    // Ordinary imports: descriptors of 20 bytes with the name's address at 12; delay-load
    // descriptors: 32 bytes with it at 4. Both lists end with an all-zero entry.
    const struct
    {
        int directory;
        size_t entrySize, nameAt;
    } kinds[] = {{IMAGE_DIRECTORY_ENTRY_IMPORT, 20, 12}, {IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT, 32, 4}};
    for (const auto &kind : kinds) {
        IMAGE_DATA_DIRECTORY entry = {};
        // An image without this kind of import has a zero address here; that case, and a directory
        // beyond the file, are skipped without error.
        if (!image.Read(directories + kind.directory * sizeof(entry), entry) || !entry.VirtualAddress)
            continue;
        size_t at = 0;
        if (!FileOffset(sections, entry.VirtualAddress, at)) {
            error = path + ": import table outside every section";
            return false;
        }
        // Only each descriptor's name field is read. The walk has no count, so the file's end
        // bounds it.
        for (;; at += kind.entrySize) {
            DWORD nameRva = 0;
            if (!image.Read(at + kind.nameAt, nameRva)) {
                error = path + ": import table cut short";
                return false;
            }
            if (!nameRva)
                break;
            size_t nameAt = 0;
            std::string name;
            // A name without a terminator before the file ends counts as outside the file.
            if (!FileOffset(sections, nameRva, nameAt) || !image.Text(nameAt, name)) {
                error = path + ": import name outside the file";
                return false;
            }
            dlls.push_back(name);
        }
    }
    return true;
}

std::vector<std::string> ModulesInFolder(const std::string &folder)
{
    std::vector<std::string> names;
    // A pattern with no match gives INVALID_HANDLE_VALUE and is skipped, so a missing or empty
    // folder gives an empty list.
    for (const char *pattern : {"\\*.exe", "\\*.dll"}) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return names;
}
