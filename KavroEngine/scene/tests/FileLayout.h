// Walks the layout of saved model and scene files in the tests: section lists of object blocks
// and record lists of file bodies.
#pragma once

#include <cstdint>
#include <vector>

struct SectionAt
{
    int64_t id;
    size_t header;      // offset of the section's identifier
    size_t payload;     // offset of its payload
    int64_t size;
};

struct RecordAt
{
    uint32_t typeCode;
    size_t header;      // offset of the record's type code
    size_t payload;
    int64_t size;
};

// The sections of the object block [begin, end).
std::vector<SectionAt> SectionsIn(const std::vector<uint8_t> &bytes, size_t begin, size_t end);
// The model block of the model file body at offset body: [begin, end).
void ModelBlockOf(const std::vector<uint8_t> &bytes, size_t body, size_t &begin, size_t &end);
// The records of the model file body [body, end).
std::vector<RecordAt> ModelRecordsIn(const std::vector<uint8_t> &bytes, size_t body, size_t end);

// The parts of a scene file body at offset 0.
struct SceneLayout
{
    size_t sceneBlock, sceneBlockEnd;
    size_t rootBody, rootBodyEnd;
    std::vector<RecordAt> cameras;
};
SceneLayout SceneLayoutOf(const std::vector<uint8_t> &bytes);
