/*
 * Finds offsets in saved model and scene bytes by walking length-prefixed entries. Each section or
 * record starts with a 16-byte header: an 8-byte identifier or type code, then an 8-byte payload
 * size. The walk jumps over each payload to reach the next header. SceneLayoutOf chains these
 * walks: the scene block, then the root model body, then camera records up to the end of the
 * bytes.
 */
#include "FileLayout.h"

#include <cstring>

namespace {

// Reads 8 bytes at offset as an int64 in host byte order; an offset whose word would run past the
// end reads as 0.
int64_t At(const std::vector<uint8_t> &bytes, size_t offset)
{
    int64_t value = 0;
    if (offset + 8 <= bytes.size())
        memcpy(&value, bytes.data() + offset, 8);
    return value;
}

std::vector<RecordAt> RecordsIn(const std::vector<uint8_t> &bytes, size_t begin, size_t end)
{
    std::vector<RecordAt> records;
    // The loop stops once fewer than 16 bytes remain before end, so a trailing partial header is
    // not listed.
    for (size_t p = begin; p + 16 <= end;) {
        RecordAt r = {static_cast<uint32_t>(At(bytes, p)), p, p + 16, At(bytes, p + 8)};
        records.push_back(r);
        p = r.payload + static_cast<size_t>(r.size);
    }
    return records;
}

} // namespace

std::vector<SectionAt> SectionsIn(const std::vector<uint8_t> &bytes, size_t begin, size_t end)
{
    std::vector<SectionAt> sections;
    for (size_t p = begin; p + 16 <= end;) {
        SectionAt s = {At(bytes, p), p, p + 16, At(bytes, p + 8)};
        sections.push_back(s);
        p = s.payload + static_cast<size_t>(s.size);
    }
    return sections;
}

void ModelBlockOf(const std::vector<uint8_t> &bytes, size_t body, size_t &begin, size_t &end)
{
    // The length of the model block is the int64 at body + 16, and the block starts right after
    // that word.
    begin = body + 24;
    end = begin + static_cast<size_t>(At(bytes, body + 16));
}

std::vector<RecordAt> ModelRecordsIn(const std::vector<uint8_t> &bytes, size_t body, size_t end)
{
    size_t begin, blockEnd;
    ModelBlockOf(bytes, body, begin, blockEnd);
    // The records start where the model block ends, so the block's own sections are not read as
    // records.
    return RecordsIn(bytes, blockEnd, end);
}

SceneLayout SceneLayoutOf(const std::vector<uint8_t> &bytes)
{
    SceneLayout layout;
    // The scene block length sits at offset 16 and the block starts at 24. The root body's length
    // is the word right after the block: a 40-byte scene block puts that word at 64 and the root
    // body at 72.
    layout.sceneBlock = 24;
    layout.sceneBlockEnd = 24 + static_cast<size_t>(At(bytes, 16));
    layout.rootBody = layout.sceneBlockEnd + 8;
    layout.rootBodyEnd = layout.rootBody + static_cast<size_t>(At(bytes, layout.sceneBlockEnd));
    layout.cameras = RecordsIn(bytes, layout.rootBodyEnd, bytes.size());
    return layout;
}
