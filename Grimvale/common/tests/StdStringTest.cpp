/*
 * Tests std_string and std_string_list, whose counts include the terminating zero: a string with
 * no storage has count 0, while "" has count 1 and length 0. The cases also pin down insert
 * positions, appending a string's own text, kept capacity and deep copies. They also check how
 * list Insert, Delete and Move renumber entries.
 */
#include "StdString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies each entry's text into standard strings, so a whole list can be compared with one
// EXPECT_EQ.
std::vector<std::string> Texts(const std_string_list &list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list[i]->c_str());
    return out;
}

TEST(StdString, EmptyAndEmptyTextDiffer)
{
    std_string none;
    EXPECT_EQ(0u, none.GetCount());
    // A string with no storage equals both nullptr and "", and c_str still gives "".
    EXPECT_TRUE(none == nullptr);
    EXPECT_TRUE(none == "");
    EXPECT_STREQ("", none.c_str());

    std_string blank("");
    EXPECT_EQ(1u, blank.GetCount());
    EXPECT_TRUE(blank == "");
    EXPECT_FALSE(blank == nullptr);

    std_string text("Abc");
    EXPECT_FALSE(text == nullptr);
    // Comparison is case-sensitive.
    EXPECT_FALSE(text == "abc");
    EXPECT_TRUE(text == "Abc");
}

TEST(StdString, AppendInsertAssign)
{
    struct
    {
        const char *start;   // nullptr: an empty string
        char op;             // 'a' append, 'i' insert at index
        uint32_t index;
        const char *text, *expected;
        // The expected GetCount, one more than the text's length: 7 for "abcdef", 3 for "ab".
        uint32_t count;
    } cases[] = {
        {"abc", 'a', 0, "def", "abcdef", 7},
        {nullptr, 'a', 0, "x", "x", 2},
        {"cd", 'i', 0, "ab", "abcd", 5},
        {nullptr, 'i', 0, "ab", "ab", 3},
        {"ad", 'i', 1, "bc", "abcd", 5},
        {"ab", 'i', 2, "cd", "abcd", 5},
    };
    for (auto &c : cases) {
        std_string s;
        if (c.start)
            s.Assign(c.start);
        if (c.op == 'a')
            s.Append(c.text);
        else
            s.Insert(c.index, c.text);
        EXPECT_STREQ(c.expected, s.c_str()) << c.op << " " << c.text;
        EXPECT_EQ(c.count, s.GetCount()) << c.op << " " << c.text;
        EXPECT_EQ(c.count - 1, s.GetLength());
    }
    // Appending a string's own text doubles it.
    std_string self("ab");
    // The source pointer lies in the very buffer that Append writes to, and the result must still
    // be the old text twice.
    self.Append(self.c_str());
    EXPECT_STREQ("abab", self.c_str());
}

TEST(StdString, StorageIsKeptAndCopiesAreDeep)
{
    std_string s("a fairly long text");
    uint32_t capacity = s.GetCapacity();
    EXPECT_GE(capacity, s.GetCount());
    // Assigning an empty string drops the count to 0 but keeps the capacity, and a shorter text
    // assigned later reuses that storage.
    s = std_string();
    EXPECT_EQ(0u, s.GetCount());
    EXPECT_EQ(capacity, s.GetCapacity());
    s.Assign("short");
    EXPECT_EQ(capacity, s.GetCapacity());

    // The copy owns its own buffer, so reassigning s leaves it "short".
    std_string copy(s);
    s.Assign("other");
    EXPECT_STREQ("short", copy.c_str());
    std_string assigned;
    assigned.CopyFrom(copy);
    EXPECT_TRUE(assigned == "short");
}

TEST(StringList, InsertDeleteMove)
{
    std_string_list list;
    list.Append("a");
    list.Append("b");
    // Insert past the end appends and returns the index actually used, here 2.
    EXPECT_EQ(2u, list.Insert(5, "z"));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "z"}), Texts(list));
    EXPECT_EQ(0u, list.Insert(0, "first"));
    EXPECT_EQ((std::vector<std::string>{"first", "a", "b", "z"}), Texts(list));
    list.Delete(0);
    // After the first Delete the list is a, b, z, so index 2 removes z.
    list.Delete(2);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts(list));

    list.Append("c");
    EXPECT_TRUE(list.Move(2, 0));
    EXPECT_EQ((std::vector<std::string>{"c", "a", "b"}), Texts(list));
    EXPECT_TRUE(list.Move(0, 2));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Texts(list));
    // A target equal to the count is refused; moving an entry onto its own place succeeds and
    // changes nothing.
    EXPECT_FALSE(list.Move(0, 3));
    EXPECT_TRUE(list.Move(1, 1));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Texts(list));

    std_string_list one;
    one.Append("only");
    one.Delete(0);
    EXPECT_EQ(0u, one.GetCount());
}

} // namespace
