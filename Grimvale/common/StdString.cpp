/*
 * Implements std_string's editing on its char array, whose count includes the terminator, and the
 * list's reordering. Assign, Append and Insert first size the array to the final count and then
 * call the bounded text routines. Append and Insert copy their argument beforehand, so text taken
 * from this same string survives the resize. The list's Insert and Move shift items by swapping
 * neighbours, which trades the strings' arrays instead of copying their text.
 */
#include "StdString.h"

#include "Common.h"

#include <cstring>
#include <type_traits>

void std_string::Assign(const char *text)
{
    if (!text) {
        m_vData.SetSize(0);
        return;
    }
    // The terminator is counted: "abc" gives 4.
    uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
    // The text may live in this string's own storage: copy it before the storage can move.
    if (text >= m_vData.GetData() && text < m_vData.GetData() + m_vData.GetCapacity()) {
        // The copy is a separate string, so the same offset into it names the same text, and the
        // recursive call no longer points into this string's storage.
        std_string copy(*this);
        Assign(copy.c_str() + (text - m_vData.GetData()));
        return;
    }
    m_vData.SetSize(count);
    StringCopy(m_vData.GetData(), count, text);
}

void std_string::Append(const char *text)
{
    // An empty string has no terminator for StringAppend to find, so it goes through Assign
    // instead, which also handles a NULL text.
    if (IsEmpty()) {
        Assign(text);
        return;
    }
    if (!text || !*text)
        return;
    // Copied before SetSize, because text may point into this string's own storage, which the
    // resize can move.
    std_string copy(text);
    uint32_t length = GetLength();
    // For "ab" plus "cd": 2 + 2 + 1 = 5 bytes.
    uint32_t count = length + copy.GetLength() + 1;
    m_vData.SetSize(count);
    StringAppend(m_vData.GetData(), count, copy.c_str());
}

void std_string::Insert(uint32_t index, const char *text)
{
    if (IsEmpty()) {
        Assign(text);
        return;
    }
    if (!text || !*text)
        return;
    std_string copy(text);
    uint32_t length = GetLength();
    // An index past the end is clamped, so inserting at 9 into "abc" appends.
    if (index > length)
        index = length;
    uint32_t count = length + copy.GetLength() + 1;
    m_vData.SetSize(count);
    StringInsert(m_vData.GetData(), count, index, copy.c_str());
}

void std_string::CopyFrom(const std_string &other)
{
    if (this == &other)
        return;
    // The terminator is copied with the text; a count of 0 leaves this string empty.
    m_vData.SetSize(other.m_vData.GetCount());
    if (other.m_vData.GetCount())
        memcpy(m_vData.GetData(), other.m_vData.GetData(), other.m_vData.GetCount());
}

bool std_string::operator==(const char *text) const
{
    // An empty string has no bytes to compare, so it matches only NULL or "".
    if (IsEmpty())
        return !text || !*text;
    if (!text)
        return false;
    return strcmp(c_str(), text) == 0;
}

void std_string::Swap(std_string &other)
{
    // The array is three plain words with no pointer into itself: its bytes can trade places.
    static_assert(std::is_trivially_copyable<char>::value, "");
    alignas(std_vector<char, 2>) unsigned char scratch[sizeof(m_vData)];
    memcpy(scratch, static_cast<void *>(&m_vData), sizeof(m_vData));
    memcpy(static_cast<void *>(&m_vData), static_cast<void *>(&other.m_vData), sizeof(m_vData));
    memcpy(static_cast<void *>(&other.m_vData), scratch, sizeof(m_vData));
}

// c_str gives "" for count 0, so an empty string has length 0.
uint32_t std_string::GetLength() const { return static_cast<uint32_t>(strlen(c_str())); }

void std_string_list::Append(std_string text)
{
    AppendEmpty();
    *Last() = text;
}

uint32_t std_string_list::Insert(uint32_t index, std_string text)
{
    AppendEmpty();
    uint32_t count = GetCount();
    *At(count - 1) = text;
    // The new item is appended and then swapped down one place at a time. For example, a list of 3
    // becomes 4 with index 1: swaps 3-2 and 2-1 leave it at 1. Any index past the end leaves it
    // last.
    uint32_t position = index < count - 1 ? index : count - 1;
    for (uint32_t i = count - 1; i > position; --i)
        At(i)->Swap(*At(i - 1));
    return position;
}

bool std_string_list::Move(uint32_t from, uint32_t to)
{
    uint32_t count = GetCount();
    if (from >= count || to >= count)
        return false;
    // Only one loop runs. Moving 0 to 2 swaps 0-1 and then 1-2, carrying the item forward while
    // the two it passes each move back one place.
    for (; from < to; ++from)
        At(from)->Swap(*At(from + 1));
    for (; from > to; --from)
        At(from)->Swap(*At(from - 1));
    return true;
}
