/*
 * Tests for the engine's growable arrays: std_vector's growth factor, reserved sizes, removal,
 * insertion and moving, sorted_vector's ordered insertion and lookup, smart_vector, which holds
 * its elements through pointers, and the std_vector2d grid. The helpers below build vectors
 * through Append and flatten them into std::vector, so whole contents can be compared. The records
 * count their constructions and destructions, which lets the tests check exactly when storage
 * builds and tears down its elements.
 */
#include "Vector.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies any container with begin and end into a std::vector<int>, so EXPECT_EQ can compare
// contents and print them on failure.
template <class V>
std::vector<int> Items(const V &v)
{
    return std::vector<int>(v.begin(), v.end());
}

// Builds through Append one item at a time, so the capacity follows the default growth rule rather
// than being set directly.
std_vector<int> Make(std::initializer_list<int> items)
{
    std_vector<int> v;
    for (int i : items)
        v.Append(i);
    return v;
}

// A record with a constructor and no destructor: initialised slots.
struct Slot
{
    int id = -1;
    char name[8] = "Unknown";
    int found = 0;
};

// A record with a destructor: counted storage.
int g_constructed = 0, g_destroyed = 0;
// Counts default constructions and destructions in the globals; the implicit copy constructor
// counts nothing, so the totals show how many elements the storage built with the default
// constructor.
struct Counted
{
    int value = 5;
    Counted() { ++g_constructed; }
    ~Counted() { ++g_destroyed; }
    Counted &operator=(const Counted &o) { value = o.value; return *this; }
};

// The static count rises on construction and falls on destruction, so zero at the end means every
// element built was also destroyed.
struct Element
{
    static int alive;
    int value = 3;
    Element() { ++alive; }
    ~Element() { --alive; }
};
int Element::alive = 0;

} // namespace

// Capacity is the requested count times the factor: SetSize(5) with factor 2 gives 10, growing
// within capacity keeps the same block, and SetSize(11) reallocates to 22 while the first ten
// values survive.
TEST(StdVector, GrowthFactorsAndCapacities)
{
    std_vector<int, 2> v;
    v.SetSize(5);
    EXPECT_EQ(v.GetCount(), 5u);
    EXPECT_EQ(v.GetCapacity(), 10u);
    for (uint32_t i = 0; i < 5; ++i)
        v[i] = static_cast<int>(i);
    int *before = v.GetData();
    v.SetSize(10);
    EXPECT_EQ(v.GetCapacity(), 10u);
    EXPECT_EQ(v.GetData(), before);
    for (uint32_t i = 5; i < 10; ++i)
        v[i] = static_cast<int>(i);
    v.SetSize(11);
    EXPECT_EQ(v.GetCapacity(), 22u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(v[i], i);

    // With factor 1 the capacity tracks the count exactly, so each AppendEmpty past it
    // reallocates: 5 becomes 6.
    std_vector<int, 1> exact;
    exact.SetSize(5);
    EXPECT_EQ(exact.GetCapacity(), 5u);
    exact.AppendEmpty();
    EXPECT_EQ(exact.GetCapacity(), 6u);

    // Growing a full array by one: 2c + 2 with factor 2.
    std_vector<int, 2> full;
    full.SetSize(4);
    full.SetSize(8);
    full.Append(1);
    EXPECT_EQ(full.GetCapacity(), 18u);
}

// Size 0 keeps the block for reuse, while KV_FREE releases it, even on a vector that never
// allocated. Compact shrinks capacity to the count and keeps the items; on an empty vector
// capacity drops to 0 yet the data pointer stays non-null.
TEST(StdVector, ReservedSizesAndCompact)
{
    std_vector<int> v = Make({1, 2, 3});
    v.SetSize(0);
    EXPECT_NE(v.GetData(), nullptr);
    EXPECT_EQ(v.IsEmpty(), 1);
    EXPECT_GT(v.GetCapacity(), 0u);

    v.SetSize(KV_FREE);
    EXPECT_EQ(v.GetData(), nullptr);
    EXPECT_EQ(v.GetCapacity(), 0u);
    EXPECT_EQ(v.GetCount(), 0u);
    std_vector<int> never;
    never.SetSize(KV_FREE);
    EXPECT_EQ(never.GetData(), nullptr);

    std_vector<int> c;
    c.SetSize(4);   // capacity 8
    c[0] = 7, c[1] = 8, c[2] = 9;
    c.SetSize(3);
    ASSERT_EQ(c.GetCapacity(), 8u);
    c.Compact();
    EXPECT_EQ(c.GetCapacity(), 3u);
    EXPECT_EQ(Items(c), (std::vector<int>{7, 8, 9}));
    int *data = c.GetData();
    c.Compact();    // count equals capacity: nothing happens
    EXPECT_EQ(c.GetData(), data);

    std_vector<int> e;
    e.SetSize(2);
    e.SetSize(0);
    e.Compact();
    EXPECT_EQ(e.GetCapacity(), 0u);
    EXPECT_NE(e.GetData(), nullptr);
}

// Appending at full capacity reallocates, and the test expects the appended value to be the old
// v[0], 11, so the argument must be read before the old block goes away.
TEST(StdVector, AppendOfOwnElementTakesTheOldValue)
{
    std_vector<int> v;
    v.SetSize(2);
    v[0] = 11;
    v[1] = 12;
    v.SetSize(4);   // capacity 4, full
    v[2] = 13;
    v[3] = 14;
    v.Append(v[0]);
    EXPECT_EQ(Items(v), (std::vector<int>{11, 12, 13, 14, 11}));
}

TEST(StdVector, RemoveInsertMoveAndIndexOf)
{
    // Index 7 is past the end, and the test expects the last item to be removed.
    struct RemoveCase { std::initializer_list<int> in; uint32_t index; std::vector<int> out; };
    const RemoveCase removes[] = {{{1, 2, 3}, 1, {1, 3}}, {{1, 2, 3}, 7, {1, 2}}, {{1, 2, 3}, 0, {2, 3}}};
    for (const RemoveCase &c : removes) {
        std_vector<int> v = Make(c.in);
        v.RemoveAt(c.index);
        EXPECT_EQ(Items(v), c.out);
    }
    // On an empty vector, RemoveAt and RemoveLast both end with the storage released, as the null
    // data pointers show.
    std_vector<int> empty;
    empty.SetSize(3);
    empty.SetSize(0);
    empty.RemoveAt(0);   // count - 1 is the reserved "free" value
    EXPECT_EQ(empty.GetData(), nullptr);
    std_vector<int> empty2;
    empty2.SetSize(1);
    empty2.SetSize(0);
    empty2.RemoveLast();
    EXPECT_EQ(empty2.GetData(), nullptr);

    // Insert returns the position actually used: an index past the end appends, so inserting at 9
    // into two items lands at 2.
    struct InsertCase { std::initializer_list<int> in; uint32_t index; uint32_t used; std::vector<int> out; };
    const InsertCase inserts[] = {{{1, 2}, 1, 1, {1, 9, 2}}, {{1, 2}, 9, 2, {1, 2, 9}}, {{}, 0, 0, {9}}};
    for (const InsertCase &c : inserts) {
        std_vector<int> v = Make(c.in);
        EXPECT_EQ(v.Insert(c.index, 9), c.used);
        EXPECT_EQ(Items(v), c.out);
    }

    // Move returns 1 when both indices are below the count, including from equal to to, which
    // changes nothing, and 0 with the contents untouched when either index is 3 on three items.
    struct MoveCase { uint32_t from, to; int result; std::vector<int> out; };
    const MoveCase moves[] = {{0, 2, 1, {1, 2, 0}}, {2, 0, 1, {2, 0, 1}}, {1, 1, 1, {0, 1, 2}},
                              {0, 3, 0, {0, 1, 2}}, {3, 0, 0, {0, 1, 2}}};
    for (const MoveCase &c : moves) {
        std_vector<int> v = Make({0, 1, 2});
        EXPECT_EQ(v.Move(c.from, c.to), c.result);
        EXPECT_EQ(Items(v), c.out);
    }

    // IndexOf reports the first match, so 5, stored at both ends, yields 0.
    std_vector<int> v = Make({5, 6, 5});
    EXPECT_EQ(v.IndexOf(5), 0u);
    EXPECT_EQ(v.IndexOf(6), 1u);
    EXPECT_EQ(v.IndexOf(4), KV_NOT_FOUND);
    EXPECT_EQ(std_vector<int>().IndexOf(1), KV_NOT_FOUND);
}

// The copy gets its own block; used bytes are count times element size, 2 × 8 = 16, and allocated
// bytes are capacity times 8.
TEST(StdVector, AssignCopiesAndBytesAreReported)
{
    std_vector<double> a;
    a.Append(1.5);
    a.Append(2.5);
    std_vector<double> b(a);
    EXPECT_EQ(b.GetCount(), 2u);
    EXPECT_EQ(b[1], 2.5);
    EXPECT_NE(b.GetData(), a.GetData());
    EXPECT_EQ(b.GetUsedBytes(), 16u);
    EXPECT_EQ(a.GetAllocatedBytes(), a.GetCapacity() * 8u);
}

// With the default factor 2, one element gives capacity 2, and the test expects both slots already
// default-initialised, not just the counted one.
TEST(StdVector, InitialisedSlotsAreConstructedAtAllocation)
{
    std_vector<Slot> v;
    v.SetSize(1);
    ASSERT_EQ(v.GetCapacity(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(v.GetData()[i].id, -1);
        EXPECT_STREQ(v.GetData()[i].name, "Unknown");
        EXPECT_EQ(v.GetData()[i].found, 0);
    }
    v[0].id = 4;
    v.SetSize(3);    // reallocates: old record copied, the rest fresh
    EXPECT_EQ(v[0].id, 4);
    // Index 5 is readable because SetSize(3) gave capacity 6, and that slot holds the default id.
    EXPECT_EQ(v.GetData()[5].id, -1);
}

// With factor 1, SetSize(3) builds a fresh block of three, carries the old values over and
// destroys the old two: 2 + 3 = 5 constructions. Shrinking destroys nothing; leaving the scope
// destroys the three held, for 5 destructions.
TEST(StdVector, CountedStorageConstructsAndDestroysWholeBlocks)
{
    g_constructed = g_destroyed = 0;
    {
        std_vector<Counted, 1> v;
        v.SetSize(2);
        EXPECT_EQ(g_constructed, 2);
        v[0].value = 10;
        v[1].value = 11;
        v.SetSize(3);
        EXPECT_EQ(g_constructed, 5);   // three new elements
        EXPECT_EQ(g_destroyed, 2);     // the two old ones
        EXPECT_EQ(v[0].value, 10);
        EXPECT_EQ(v[1].value, 11);
        EXPECT_EQ(v[2].value, 5);
        v.SetSize(2);                  // the third stays constructed
        EXPECT_EQ(g_destroyed, 2);
    }
    EXPECT_EQ(g_destroyed, 5);
}

// InsertSorted returns the landing position; a duplicate 3 goes after the existing 3, at 2. Find
// returns KV_NOT_FOUND for values below, between or above the stored ones and on an empty vector.
TEST(SortedVector, InsertSortedAndFind)
{
    struct Case { uint32_t item; uint32_t position; std::vector<uint32_t> out; };
    const Case cases[] = {{4, 2, {1, 3, 4, 5}}, {0, 0, {0, 1, 3, 5}}, {9, 3, {1, 3, 5, 9}}, {3, 2, {1, 3, 3, 5}}};
    for (const Case &c : cases) {
        sorted_vector<uint32_t> v;
        v.InsertSorted(1);
        v.InsertSorted(3);
        v.InsertSorted(5);
        EXPECT_EQ(v.InsertSorted(c.item), c.position) << c.item;
        EXPECT_EQ(std::vector<uint32_t>(v.begin(), v.end()), c.out);
    }
    sorted_vector<uint32_t> v;
    EXPECT_EQ(v.Find(3), KV_NOT_FOUND);
    v.InsertSorted(5);
    v.InsertSorted(1);
    v.InsertSorted(3);
    EXPECT_EQ(v.Find(3), 1u);
    EXPECT_EQ(v.Find(1), 0u);
    EXPECT_EQ(v.Find(5), 2u);
    EXPECT_EQ(v.Find(2), KV_NOT_FOUND);
    EXPECT_EQ(v.Find(0), KV_NOT_FOUND);
    EXPECT_EQ(v.Find(7), KV_NOT_FOUND);
    // Unsigned order: 0x80000000 sorts after 1.
    v.InsertSorted(0x80000000u);
    EXPECT_EQ(v.Last(), 0x80000000u);
}

// Each counted slot holds its own constructed element, and capacity is twice the count. Shrinking
// the count destroys the dropped elements but keeps capacity until KV_SHRINK. Delete destroys one
// element and shifts the remaining pointers down, so the three alive are v's one and w's two.
TEST(SmartVector, OwnsItsElements)
{
    Element::alive = 0;
    {
        smart_vector<Element> v;
        v.SetSize(3);
        EXPECT_EQ(Element::alive, 3);
        EXPECT_EQ(v.GetCapacity(), 6u);
        Element *second = v.At(1);
        v.At(0)->value = 10;
        v.At(2)->value = 12;
        v.SetSize(1);
        EXPECT_EQ(Element::alive, 1);
        EXPECT_EQ(v.GetCapacity(), 6u);
        v.SetSize(KV_SHRINK);
        EXPECT_EQ(v.GetCapacity(), 1u);
        EXPECT_EQ(v.At(0)->value, 10);
        (void)second;

        smart_vector<Element> w;
        w.SetSize(3);
        Element *p = w.At(0), *q = w.At(1), *r = w.At(2);
        (void)p;
        w.Delete(0);
        EXPECT_EQ(w.GetCount(), 2u);
        EXPECT_EQ(w.At(0), q);
        EXPECT_EQ(w.At(1), r);
        EXPECT_EQ(Element::alive, 3);
    }
    EXPECT_EQ(Element::alive, 0);
}

// A zero dimension allocates nothing. At(x, y) addresses y × width + x, so (2, 1) in a 3-wide grid
// is cell 5, and six int cells make 24 bytes.
TEST(Vector2d, ResizesReplaceTheStorage)
{
    std_vector2d<int> grid;
    grid.SetSize(4, 0);
    EXPECT_EQ(grid.GetData(), nullptr);
    EXPECT_EQ(grid.GetWidth(), 4u);
    EXPECT_EQ(grid.GetHeight(), 0u);
    grid.SetSize(3, 2);
    grid.At(2, 1) = 77;
    EXPECT_EQ(grid.GetData()[5], 77);
    EXPECT_EQ(grid.GetCellCount(), 6u);
    EXPECT_EQ(grid.GetByteSize(), 24u);
    std_vector2d<int> copy(grid);
    EXPECT_EQ(copy.At(2, 1), 77);

    // Setting the same size again still replaces the storage: four fresh cells are built and the
    // old four destroyed.
    g_constructed = g_destroyed = 0;
    {
        std_vector2d<Counted> cells;
        cells.SetSize(2, 2);
        EXPECT_EQ(g_constructed, 4);
        cells.SetSize(2, 2);
        EXPECT_EQ(g_constructed, 8);
        EXPECT_EQ(g_destroyed, 4);
    }
    EXPECT_EQ(g_destroyed, 8);
}

// Factor 2 doubles 2^30 elements to a capacity of 2^31; the test expects the process to exit with
// code 1 and the out-of-memory message.
TEST(VectorDeathTest, SizeBeyond32BitsIsOutOfMemory)
{
    MessageCapture capture;
    EXPECT_EXIT(
        {
            std_vector<double> v;
            v.SetSize(0x40000000u);   // 2^31 elements x 8 bytes does not fit in 32 bits
        },
        ::testing::ExitedWithCode(1), "Fatal Error: Out of memory");
}

TEST(SortedVector, PointersSharingTheirLowWordStayDistinct)
{
    // Two addresses whose low 32 bits agree must not be taken for one another.
    void *a = reinterpret_cast<void *>(static_cast<uintptr_t>(0x10000010u));
    static_assert(sizeof(void *) == 8, "tests run in the 64-bit build");
    void *b = reinterpret_cast<void *>(static_cast<uintptr_t>(0x10000010u) + (uint64_t(1) << 32));
    // Ordering uses the full pointer value: a lies 2^32 below b, so it sorts first although
    // inserted second.
    sorted_vector<void *> v;
    v.InsertSorted(b);
    v.InsertSorted(a);
    EXPECT_EQ(v[0], a);
    EXPECT_EQ(v[1], b);
    EXPECT_EQ(v.Find(a), 0u);
    EXPECT_EQ(v.Find(b), 1u);
}
