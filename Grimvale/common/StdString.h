// std_string: a growable 8-bit text on std_vector<char, 2>, and the string list on smart_vector.
//
// count = length + 1 while the string holds text (the terminator is counted); count 0 is the
// empty string, whose storage may still be kept from earlier use.
#pragma once

#include <Vector.h>

#include <cstdint>

class std_string
{
public:
    std_string() = default;
    std_string(const char *text) { Assign(text); }
    std_string(const std_string &other) { CopyFrom(other); }
    std_string &operator=(const std_string &other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // A NULL text makes the string empty (count 0).
    void Assign(const char *text);
    void Append(const char *text);
    // index is at most the length.
    void Insert(uint32_t index, const char *text);
    void CopyFrom(const std_string &other);

    // An empty string equals NULL and ''; a string with text equals only the same bytes.
    bool operator==(const char *text) const;
    bool operator!=(const char *text) const { return !(*this == text); }

    const char *c_str() const { return m_vData.GetCount() ? m_vData.GetData() : ""; }
    uint32_t GetLength() const;
    uint32_t GetCount() const { return m_vData.GetCount(); }
    uint32_t GetCapacity() const { return m_vData.GetCapacity(); }
    bool IsEmpty() const { return m_vData.GetCount() == 0; }
    // Exchanges the contents (storage included) of two strings.
    void Swap(std_string &other);

private:
    std_vector<char, 2> m_vData;
};

// The program's string list: an owning array of heap strings.
class std_string_list : public smart_vector<std_string>
{
public:
    void Append(std_string text);
    // An index at or past the end appends; returns the position used.
    uint32_t Insert(uint32_t index, std_string text);
    // false when either index is not below the count.
    bool Move(uint32_t from, uint32_t to);
};
