// The collection built into the test program, so that the test can make its allocations fail:
// running out of memory is an error code and leaves the collection as it was.
#include <Tabulon32.h>

#include <AllocationGuard.h>

#include <gtest/gtest.h>

TEST(StringsMemory, OutOfMemoryIsAnErrorAndTheCollectionGoesOn)
{
    IStrings *strings = nullptr;
    ASSERT_EQ(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&strings)), S_OK);
    ASSERT_EQ(strings->Add("first", FALSE), S_OK);
    ASSERT_EQ(strings->Add("second", FALSE), S_OK);     // the list is now full

    KavroFailAllocationAfter(0);
    EXPECT_EQ(strings->Insert(0, "third", FALSE), E_OUTOFMEMORY);
    KavroFailAllocationAfter(-1);
    UINT count = 0;
    EXPECT_EQ(strings->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    char text[16] = {};
    EXPECT_EQ(strings->Get(0, text, sizeof(text), FALSE), S_OK);
    EXPECT_STREQ(text, "first");

    EXPECT_EQ(strings->Insert(0, "third", FALSE), S_OK);
    EXPECT_EQ(strings->GetCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
    strings->Release();
}
