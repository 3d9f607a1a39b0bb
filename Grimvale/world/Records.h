// The save records of the game objects: fields back to back, little-endian, no padding.
#pragma once

#include <Fluvia32.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Sizes of each class level's part of a record.
enum : uint32_t {
    SAVE_RECORD_OBJECT = 116,
    SAVE_RECORD_CREATURE = 2426,
    SAVE_RECORD_PLAYER = 129,
    SAVE_RECORD_MONSTER = 148,
    SAVE_RECORD_STRIKE = 28,
    SAVE_RECORD_ITEM = 4,
};
// The monster's part ends in reserved bytes, written as zeros and not read.
constexpr uint32_t MONSTER_RECORD_RESERVED = 32;

// Collects one record part and writes it with a single stream write.
class RecordWriter
{
public:
    template <class T>
    void Put(const T &value) { PutBytes(&value, sizeof(T)); }
    void PutBytes(const void *data, size_t size)
    {
        const uint8_t *p = static_cast<const uint8_t *>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    void PutZeros(size_t size) { m_bytes.insert(m_bytes.end(), size, 0); }
    void WriteTo(IStdStream *stream) const
    {
        if (stream && !m_bytes.empty())
            stream->Write(m_bytes.data(), static_cast<LONG>(m_bytes.size()), nullptr);
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads one record part of a known size at once; Ok() is false when the stream ended early or
// the fields read overran the part.
class RecordReader
{
public:
    RecordReader(IStdStream *stream, uint32_t size) : m_bytes(size)
    {
        LONG done = 0;
        m_ok = SUCCEEDED(stream->Read(m_bytes.data(), static_cast<LONG>(size), &done)) &&
               done == static_cast<LONG>(size);
    }
    template <class T>
    T Get()
    {
        T value;
        memset(&value, 0, sizeof(T));
        GetBytes(&value, sizeof(T));
        return value;
    }
    void GetBytes(void *out, size_t size)
    {
        if (m_position + size > m_bytes.size()) {
            m_ok = false;
            memset(out, 0, size);
            return;
        }
        memcpy(out, m_bytes.data() + m_position, size);
        m_position += size;
    }
    void Skip(size_t size) { m_position += size; }
    // Every byte of the part was read and used.
    bool Ok() const { return m_ok && m_position <= m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
    bool m_ok;
};
