// String collections of Tabulon32.
#include <Tabulon32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Creation is checked without stopping the test, so a failed creation hands back NULL, which
// CreateStringCollection stores in out before its other checks.
IStrings *Create(const CLSID &kind)
{
    void *out = nullptr;
    EXPECT_EQ(CreateStringCollection(&IID_IStrings, &kind, &out), S_OK);
    return static_cast<IStrings *>(out);
}

UINT Count(IStrings *s)
{
    // Starts at an unlikely value, so a GetCount that answers S_OK without writing shows as 12345
    // rather than 0.
    UINT n = 12345;
    EXPECT_EQ(s->GetCount(&n), S_OK);
    return n;
}

std::string GetA(IStrings *s, UINT index)
{
    UINT length = 0;
    EXPECT_EQ(s->GetLength(index, &length), S_OK);
    // The buffer holds the length from GetLength plus the terminating 0, so Get, which cuts to
    // size - 1 characters, returns the whole string.
    std::vector<char> buffer(length + 1, '#');
    EXPECT_EQ(s->Get(index, buffer.data(), length + 1, FALSE), S_OK);
    return buffer.data();
}

std::wstring GetW(IStrings *s, UINT index)
{
    UINT length = 0;
    EXPECT_EQ(s->GetLength(index, &length), S_OK);
    std::vector<wchar_t> buffer(length + 1, L'#');
    // Does the same as GetA, reading with wide set to TRUE.
    EXPECT_EQ(s->Get(index, buffer.data(), length + 1, TRUE), S_OK);
    return buffer.data();
}

std::vector<std::string> All(IStrings *s)
{
    std::vector<std::string> all;
    // The count is asked again on each turn, and every string is read narrow.
    for (UINT i = 0; i < Count(s); ++i)
        all.push_back(GetA(s, i));
    return all;
}

struct Kind
{
    const char *name;
    const CLSID *clsid;
};
// Each test runs once for the narrow and once for the wide collection.
const Kind kKinds[] = {{"narrow", &CLSID_StringsA}, {"wide", &CLSID_StringsW}};

} // namespace

TEST(StringCollection, CreationResults)
{
    const CLSID kOther = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case
    {
        const IID *riid;
        const CLSID *kind;
        HRESULT expected;
    };
    const Case cases[] = {
        {nullptr, &CLSID_StringsA, E_POINTER},
        {&IID_IStrings, nullptr, E_POINTER},
        {&IID_IUnknown, &CLSID_StringsA, E_NOINTERFACE},
        {&IID_IStrings, &kOther, STRINGS_E_UNKNOWNKIND},
        {&IID_IStrings, &IID_IStrings, STRINGS_E_UNKNOWNKIND},
    };
    for (const Case &c : cases) {
        // out starts as non-NULL so the test sees that a failed creation clears it.
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(CreateStringCollection(c.riid, c.kind, &out), c.expected);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, nullptr), E_POINTER);

    for (const Kind &k : kKinds) {
        IStrings *s = Create(*k.clsid);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Count(s), 0u);
        void *p = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_IUnknown, &p), S_OK);
        EXPECT_EQ(p, s);
        EXPECT_EQ(s->Release(), 0u);
        // The test expects S_OK for the collection's own interface even without an out pointer.
        EXPECT_EQ(s->QueryInterface(IID_IStrings, nullptr), S_OK);
        p = reinterpret_cast<void *>(1);
        EXPECT_EQ(s->QueryInterface(kOther, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(s->AddRef(), 0u);
        EXPECT_EQ(s->Release(), 0u);
        EXPECT_EQ(s->Release(), 0u);
    }
}

TEST(StringCollection, ResultsOfEachOperation)
{
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        IStrings *s = Create(*k.clsid);
        EXPECT_EQ(s->Clear(), S_OK);                        // empty: fine
        // An index beyond the count adds at the end, so the collection holds "q".
        EXPECT_EQ(s->Insert(100, "q", FALSE), S_OK);        // past the end appends
        EXPECT_EQ(Count(s), 1u);
        EXPECT_EQ(s->Add(L"abcde", TRUE), S_OK);
        char a[10];
        UINT n = 77;
        struct Case
        {
            const char *what;
            HRESULT result;
            HRESULT expected;
        };
        // The calls run while the array is built, left to right, before any result is checked.
        // Each of them fails, so the contents stay as they were.
        const Case cases[] = {
            {"Insert NULL", s->Insert(0, nullptr, FALSE), E_POINTER},
            {"Add NULL", s->Add(nullptr, TRUE), E_POINTER},
            {"Set past the end", s->Set(2, "x", FALSE), E_INVALIDARG},
            {"Set past the end, NULL text", s->Set(2, nullptr, FALSE), E_INVALIDARG},
            {"Set NULL", s->Set(0, nullptr, FALSE), E_POINTER},
            {"Delete past the end", s->Delete(2), E_INVALIDARG},
            {"GetCount NULL", s->GetCount(nullptr), E_POINTER},
            {"GetLength past the end", s->GetLength(2, &n), E_INVALIDARG},
            {"GetLength past the end, NULL out", s->GetLength(2, nullptr), E_INVALIDARG},
            {"GetLength NULL out", s->GetLength(0, nullptr), E_POINTER},
            {"Get past the end", s->Get(2, a, 10, FALSE), E_INVALIDARG},
            {"Get size 0", s->Get(0, a, 0, FALSE), E_INVALIDARG},
            {"Get NULL buffer", s->Get(0, nullptr, 10, FALSE), E_POINTER},
        };
        for (const Case &c : cases)
            EXPECT_EQ(c.result, c.expected) << c.what;
        // GetLength past the end left n untouched.
        EXPECT_EQ(n, 77u);
        // Failed calls changed nothing.
        EXPECT_EQ(All(s), (std::vector<std::string>{"q", "abcde"}));

        // Get cuts to size - 1 characters, in either width.
        EXPECT_EQ(s->Get(1, a, 3, FALSE), S_OK);
        // Size 3 leaves room for two characters and the 0. Size 1 gives only the 0.
        EXPECT_STREQ(a, "ab");
        EXPECT_EQ(s->Get(1, a, 1, FALSE), S_OK);
        EXPECT_STREQ(a, "");
        wchar_t w[10];
        EXPECT_EQ(s->Get(1, w, 4, TRUE), S_OK);
        EXPECT_STREQ(w, L"abc");
        EXPECT_EQ(s->Get(1, w, 10, TRUE), S_OK);
        EXPECT_STREQ(w, L"abcde");

        // Insert, Set and Delete keep the order of the others.
        EXPECT_EQ(s->Insert(1, "middle", FALSE), S_OK);
        EXPECT_EQ(s->Insert(0, L"first", TRUE), S_OK);
        // "middle" went in before "abcde" at index 1. Inserting at 0 then moved every string up by
        // one.
        EXPECT_EQ(All(s), (std::vector<std::string>{"first", "q", "middle", "abcde"}));
        EXPECT_EQ(s->Set(2, "MIDDLE", FALSE), S_OK);
        EXPECT_EQ(s->Set(3, L"", TRUE), S_OK);
        EXPECT_EQ(All(s), (std::vector<std::string>{"first", "q", "MIDDLE", ""}));
        EXPECT_EQ(s->GetLength(3, &n), S_OK);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(s->Delete(1), S_OK);
        EXPECT_EQ(All(s), (std::vector<std::string>{"first", "MIDDLE", ""}));
        EXPECT_EQ(s->Clear(), S_OK);
        EXPECT_EQ(Count(s), 0u);
        // After Clear, index 0 is past the end.
        EXPECT_EQ(s->Get(0, a, 10, FALSE), E_INVALIDARG);
        s->Release();
    }
}

// Narrow to wide sign-extends, wide to narrow keeps the low byte, whatever is stored.
TEST(StringCollection, ConversionBetweenWidths)
{
    // 0x20AC stored narrow keeps only 0xAC. Read wide, that sign-extends to 0xFFAC, as does 0xE9
    // to 0xFFE9.
    const wchar_t euro[] = {0x20AC, 0};
    const char e_acute[] = {static_cast<char>(0xE9), 'x', 0};
    struct Case
    {
        const Kind &kind;
        const void *text;
        BOOL wide;
        wchar_t readWide;
        char readNarrow;
    };
    const Case cases[] = {
        {kKinds[0], euro, TRUE, static_cast<wchar_t>(0xFFAC), static_cast<char>(0xAC)},   // stored as 0xAC
        {kKinds[0], e_acute, FALSE, static_cast<wchar_t>(0xFFE9), static_cast<char>(0xE9)},
        {kKinds[1], euro, TRUE, static_cast<wchar_t>(0x20AC), static_cast<char>(0xAC)},
        {kKinds[1], e_acute, FALSE, static_cast<wchar_t>(0xFFE9), static_cast<char>(0xE9)}, // stored as 0xFFE9
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind.name) + (c.wide ? ", wide in" : ", narrow in"));
        IStrings *s = Create(*c.kind.clsid);
        ASSERT_EQ(s->Add(c.text, c.wide), S_OK);
        wchar_t w[4] = {1, 1, 1, 1};
        char a[4] = {1, 1, 1, 1};
        ASSERT_EQ(s->Get(0, w, 4, TRUE), S_OK);
        ASSERT_EQ(s->Get(0, a, 4, FALSE), S_OK);
        // Compared as 16-bit unsigned values, so the check does not depend on whether wchar_t is
        // signed.
        EXPECT_EQ(static_cast<uint16_t>(w[0]), static_cast<uint16_t>(c.readWide));
        EXPECT_EQ(a[0], c.readNarrow);
        s->Release();
    }
}

TEST(StringCollection, GrowsAndShrinks)
{
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        IStrings *s = Create(*k.clsid);
        std::vector<std::string> expected;
        for (int i = 0; i < 3000; ++i) {
            // Lengths vary with i % 37, so i = 40 gives "40xxx". Every third string goes in wide.
            std::string text = std::to_string(i) + std::string(i % 37, 'x');
            if (i % 3 == 0) {
                std::wstring wide(text.begin(), text.end());
                ASSERT_EQ(s->Add(wide.c_str(), TRUE), S_OK);
            } else {
                ASSERT_EQ(s->Add(text.c_str(), FALSE), S_OK);
            }
            expected.push_back(text);
        }
        // One string of 100000 characters is inserted in the middle, so the strings after it move
        // up by one.
        std::string big(100000, 'B');
        ASSERT_EQ(s->Insert(1500, big.c_str(), FALSE), S_OK);
        expected.insert(expected.begin() + 1500, big);
        EXPECT_EQ(All(s), expected);
        EXPECT_EQ(GetW(s, 1500), std::wstring(100000, L'B'));
        // Walking from the end means each deletion moves only strings already visited. The loop
        // runs from Count - 1 down to 0 and removes odd indices.
        for (UINT i = Count(s); i-- > 0;)
            if (i % 2 == 1) {
                ASSERT_EQ(s->Delete(i), S_OK);
                expected.erase(expected.begin() + i);
            }
        EXPECT_EQ(All(s), expected);
        s->Release();
    }
}
