// The growable arrays of the system.
//
//   std_vector<T, N>    contiguous array; growth past the capacity allocates N x the request
//   sorted_vector<T, N> std_vector kept in ascending order (unsigned 32-bit compare), bisection search
//   smart_vector<T>     array of owned heap elements
//   std_vector2d<T>     width x height cells, no capacity, contents not kept across a resize
//
// The element type decides the storage:
//   raw storage          trivially constructible and destructible types: nothing constructed or destroyed
//   initialised slots    a constructor but no destructor: every slot constructed when a block is allocated
//   counted storage      a destructor: a 32-bit count word heads the block, every element in it is
//                        constructed at allocation and destroyed at release
// Elements always move by block copy. Resize arguments are unsigned 32-bit with two reserved
// values: KV_FREE (-1) releases the storage and KV_SHRINK (-2) shrinks the capacity to the count.
#pragma once

#include "Helpers.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// These are reserved size arguments; KV_NOT_FOUND has the same value as KV_FREE but is only ever
// returned by searches.
constexpr uint32_t KV_FREE = 0xFFFFFFFFu;
constexpr uint32_t KV_SHRINK = 0xFFFFFFFEu;
constexpr uint32_t KV_NOT_FOUND = 0xFFFFFFFFu;

namespace kavro {

enum class StorageKind { Raw, Slots, Counted };

// The destructor test comes first, so a type with both a non-trivial constructor and a destructor
// gets counted storage.
template <class T>
constexpr StorageKind StorageOf()
{
    if (!std::is_trivially_destructible<T>::value)
        return StorageKind::Counted;
    if (!std::is_trivially_default_constructible<T>::value)
        return StorageKind::Slots;
    return StorageKind::Raw;
}

// Bytes for count elements plus a header; false when that does not fit in 32 bits.
inline bool BlockBytes(uint64_t count, uint64_t elementSize, uint64_t header, uint32_t &bytes)
{
    uint64_t total = count * elementSize + header;
    // The check is done by division against the 32-bit limit. Example: 0x40000000 elements of 4
    // bytes exceed (0xFFFFFFFF - 0) / 4 = 0x3FFFFFFF, so this returns false.
    if (elementSize != 0 && count > (0xFFFFFFFFull - header) / elementSize)
        return false;
    bytes = static_cast<uint32_t>(total);
    return true;
}

inline void CopyBytes(void *dst, const void *src, size_t bytes)
{
    // Skips the call for zero bytes, so the null data pointer of an empty vector never reaches
    // memcpy.
    if (bytes)
        memcpy(dst, src, bytes);
}

// Storage policy: allocates and releases blocks of elements of one kind.
template <class T, StorageKind K = StorageOf<T>()>
struct Storage;

template <class T>
struct Storage<T, StorageKind::Raw>
{
    static T *Allocate(uint32_t capacity)
    {
        uint32_t bytes;
        if (!BlockBytes(capacity, sizeof(T), 0, bytes))
            KavroOutOfMemory();
        return static_cast<T *>(KavroAlloc(bytes));
    }
    static void Release(T *data) { KavroFree(data); }
};

template <class T>
struct Storage<T, StorageKind::Slots>
{
    static T *Allocate(uint32_t capacity)
    {
        uint32_t bytes;
        if (!BlockBytes(capacity, sizeof(T), 0, bytes))
            KavroOutOfMemory();
        T *data = static_cast<T *>(KavroAlloc(bytes));
        // Every slot up to the capacity is constructed, not just up to the count. Release frees
        // without destructors because T is trivially destructible here.
        for (uint32_t i = 0; i < capacity; ++i)
            new (data + i) T();
        return data;
    }
    static void Release(T *data) { KavroFree(data); }
};

template <class T>
struct Storage<T, StorageKind::Counted>
{
    // The header is the larger of 4 and alignof(T), which keeps the elements at an offset that is
    // a multiple of T's alignment from the block start; for double it is 8.
    static constexpr size_t kHeader = sizeof(uint32_t) > alignof(T) ? sizeof(uint32_t) : alignof(T);

    static T *Allocate(uint32_t capacity)
    {
        uint32_t bytes;
        if (!BlockBytes(capacity, sizeof(T), kHeader, bytes))
            KavroOutOfMemory();
        char *block = static_cast<char *>(KavroAlloc(bytes));
        T *data = reinterpret_cast<T *>(block + kHeader);
        // Records the capacity, so Release later destroys every constructed slot, including slots
        // beyond the vector's count.
        CountOf(data) = capacity;
        for (uint32_t i = 0; i < capacity; ++i)
            new (data + i) T();
        return data;
    }
    static void Release(T *data)
    {
        // Lets the destructor and KV_FREE release a vector that never allocated.
        if (!data)
            return;
        uint32_t n = CountOf(data);
        for (uint32_t i = 0; i < n; ++i)
            data[i].~T();
        KavroFree(reinterpret_cast<char *>(data) - kHeader);
    }
    static uint32_t &CountOf(T *data) { return *reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(data) - kHeader); }
};

} // namespace kavro

// Common base of std_vector and smart_vector: the data, capacity, count words.
template <class P>
class vector_base
{
public:
    uint32_t GetCount() const { return m_nCount; }
    uint32_t GetCapacity() const { return m_nCapacity; }
    int IsEmpty() const { return m_nCount == 0 ? 1 : 0; }

protected:
    // In std_vector and smart_vector, m_nCount never exceeds m_nCapacity.
    P *m_pData = nullptr;
    uint32_t m_nCapacity = 0;
    uint32_t m_nCount = 0;
};

template <class T, uint32_t N = 2>
class std_vector : public vector_base<T>
{
    static_assert(N == 1 || N == 2, "growth factor is 1 or 2");
    using Store = kavro::Storage<T>;
    using vector_base<T>::m_pData;
    using vector_base<T>::m_nCapacity;
    using vector_base<T>::m_nCount;

public:
    std_vector() = default;
    explicit std_vector(uint32_t n) { SetSize(n); }
    std_vector(const std_vector &other) { Assign(other); }
    std_vector &operator=(const std_vector &other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    ~std_vector() { Store::Release(m_pData); }

    void SetSize(uint32_t n)
    {
        // Within the capacity only the count moves; the block and any elements past the new count
        // stay in place.
        if (n <= m_nCapacity) {     // the reserved values never fit: capacity < 2^32 - 2
            m_nCount = n;
            return;
        }
        if (n == KV_FREE) {
            Store::Release(m_pData);
            m_pData = nullptr;
            m_nCapacity = 0;
            m_nCount = 0;
            return;
        }
        uint64_t capacity;
        if (n == KV_SHRINK) {
            // With KV_SHRINK the count stays the same and the capacity becomes exactly the count;
            // this branch is reached only because KV_SHRINK is above any capacity.
            n = m_nCount;
            capacity = n;
        } else {
            // Example: with N = 2, capacity 4 and count 4, Append calls SetSize(5) and allocates
            // 10 slots; with N = 1 it allocates 5, so every growth reallocates.
            capacity = static_cast<uint64_t>(N) * n;
            if (capacity > 0xFFFFFFFFull)
                KavroOutOfMemory();
        }
        T *data = Store::Allocate(static_cast<uint32_t>(capacity));
        // Only the count's bytes are copied, so the new block's remaining slots keep their fresh
        // default construction.
        kavro::CopyBytes(static_cast<void *>(data), m_pData, static_cast<size_t>(m_nCount) * sizeof(T));
        Store::Release(m_pData);
        m_pData = data;
        m_nCapacity = static_cast<uint32_t>(capacity);
        m_nCount = n;
    }

    void Free() { SetSize(KV_FREE); }
    void Compact()
    {
        if (m_nCount != m_nCapacity)
            SetSize(KV_SHRINK);
    }
    void Clear() { SetSize(0); }
    void AppendEmpty() { SetSize(m_nCount + 1); }
    void Append(T item)
    {
        SetSize(m_nCount + 1);
        // SetSize must run first because the slot for the new item may not exist before it.
        m_pData[m_nCount - 1] = item;
    }
    void GrowBy(uint32_t n) { SetSize(m_nCount + n); }
    void RemoveLast() { SetSize(m_nCount - 1); }

    void RemoveAt(uint32_t index)
    {
        // Shifts the later elements left over index; the now-duplicate last slot is dropped by
        // SetSize.
        if (m_nCount != 0 && index < m_nCount - 1)
            for (uint32_t i = index; i < m_nCount - 1; ++i)
                m_pData[i] = m_pData[i + 1];
        SetSize(m_nCount - 1);
    }

    uint32_t Insert(uint32_t index, T item)
    {
        SetSize(m_nCount + 1);
        uint32_t last = m_nCount - 1;
        // An index past the end is clamped, so Insert appends. Example: with count 3, Insert(10,
        // x) grows to 4 and writes slot 3.
        if (index > last)
            index = last;
        for (uint32_t i = last; i > index; --i)
            m_pData[i] = m_pData[i - 1];
        m_pData[index] = item;
        return index;
    }

    uint32_t IndexOf(const T &item) const
    {
        for (uint32_t i = 0; i < m_nCount; ++i)
            if (m_pData[i] == item)
                return i;
        return KV_NOT_FOUND;
    }

    // Rotates the range between from and to. Example: [a, b, c, d] with Move(0, 2) becomes [b, c,
    // a, d]. It returns 0 when either index is out of range.
    int Move(uint32_t from, uint32_t to)
    {
        if (from >= m_nCount || to >= m_nCount)
            return 0;
        if (from == to)
            return 1;
        T kept = m_pData[from];
        int step = to > from ? 1 : -1;
        // A step of -1 added to the unsigned index wraps modulo 2^32, which works as a decrement.
        for (uint32_t i = from; i != to; i += step)
            m_pData[i] = m_pData[i + step];
        m_pData[to] = kept;
        return 1;
    }

    T &At(uint32_t index) { return m_pData[index]; }
    const T &At(uint32_t index) const { return m_pData[index]; }
    T &operator[](uint32_t index) { return m_pData[index]; }
    const T &operator[](uint32_t index) const { return m_pData[index]; }
    T &Last() { return m_pData[m_nCount - 1]; }
    const T &Last() const { return m_pData[m_nCount - 1]; }
    T *GetData() { return m_pData; }
    const T *GetData() const { return m_pData; }
    uint32_t GetUsedBytes() const { return m_nCount * static_cast<uint32_t>(sizeof(T)); }
    uint32_t GetAllocatedBytes() const { return m_nCapacity * static_cast<uint32_t>(sizeof(T)); }

    T *begin() { return m_pData; }
    T *end() { return m_pData + m_nCount; }
    const T *begin() const { return m_pData; }
    const T *end() const { return m_pData + m_nCount; }

    void Assign(const std_vector &other)
    {
        uint32_t n = other.m_nCount;
        // SetSize first makes room for other's count, then the bytes overwrite the slots;
        // operator= guards against self-assignment.
        SetSize(n);
        kavro::CopyBytes(static_cast<void *>(m_pData), other.m_pData, static_cast<size_t>(n) * sizeof(T));
    }
};

// Kept in non-decreasing order of the elements read as unsigned integers: 32-bit values, or the
// whole address for pointers (the instances hold pointers, so the order is that of the addresses;
// on a 64-bit build two objects may share the low 32 bits of their addresses).
template <class T, uint32_t N = 2>
class sorted_vector : public std_vector<T, N>
{
    using Base = std_vector<T, N>;
    using KeyType = typename std::conditional<(sizeof(T) > sizeof(uint32_t)), uint64_t, uint32_t>::type;

    // Reads the first bytes of the item as an unsigned key. Types wider than 8 bytes are ordered
    // by their first 8 bytes only.
    static KeyType Key(const T &item)
    {
        KeyType key = 0;
        memcpy(&key, &item, sizeof(T) < sizeof(KeyType) ? sizeof(T) : sizeof(KeyType));
        return key;
    }

public:
    // Expects Key(At(lo)) <= key <= Key(At(hi)) and returns hi. Example: in [1, 2, 3] with key 2,
    // lo moves to 1 and the result is 2, after the equal element.
    uint32_t FindInsertPosition(uint32_t lo, uint32_t hi, const T &item) const
    {
        KeyType k = Key(item);
        while (lo + 1 < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (k < Key(this->At(mid)))
                hi = mid;
            else
                lo = mid;
        }
        return hi;
    }

    uint32_t InsertSorted(T item)
    {
        uint32_t count = this->GetCount();
        KeyType k = Key(item);
        uint32_t position;
        // Both ends are settled before bisecting because FindInsertPosition assumes the key lies
        // inside the range. A single element [5] with key 5 goes to FindInsertPosition(0, 0),
        // which returns 0.
        if (count == 0 || k < Key(this->At(0)))
            position = 0;
        else if (k > Key(this->At(count - 1)))
            position = count;
        else
            position = FindInsertPosition(0, count - 1, item);
        return this->Insert(position, item);
    }

    uint32_t FindInRange(uint32_t lo, uint32_t hi, const T &item) const
    {
        KeyType k = Key(item);
        while (lo + 1 < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (k < Key(this->At(mid)))
                hi = mid;
            else
                lo = mid;
        }
        // After narrowing, only lo and hi can hold the key; with duplicates, either one may be
        // returned.
        if (Key(this->At(lo)) == k)
            return lo;
        if (Key(this->At(hi)) == k)
            return hi;
        return KV_NOT_FOUND;
    }

    uint32_t Find(const T &item) const
    {
        uint32_t count = this->GetCount();
        KeyType k = Key(item);
        // Rejecting out-of-range keys first also keeps At from being called on an empty vector.
        if (count == 0 || k < Key(this->At(0)) || k > Key(this->At(count - 1)))
            return KV_NOT_FOUND;
        return FindInRange(0, count - 1, item);
    }
};

// An array of owned heap elements; element addresses stay valid for the element's whole life.
template <class T>
class smart_vector : public vector_base<T *>
{
    using vector_base<T *>::m_pData;
    using vector_base<T *>::m_nCapacity;
    using vector_base<T *>::m_nCount;

    // Elements are built by placement new on KavroAlloc in SetSize, so they are destroyed
    // explicitly and their memory freed the same way.
    static void DeleteElement(T *p)
    {
        if (p) {
            p->~T();
            KavroFree(p);
        }
    }

public:
    smart_vector() = default;
    explicit smart_vector(uint32_t n) { SetSize(n); }
    smart_vector(const smart_vector &) = delete;
    smart_vector &operator=(const smart_vector &) = delete;
    ~smart_vector() { SetSize(KV_FREE); }

    void SetSize(uint32_t n)
    {
        // KV_FREE maps to a target of 0. KV_SHRINK keeps the count with an exact capacity. Any
        // other size grows the capacity to twice the target.
        uint32_t target = n;
        uint64_t factor = 2;
        if (n == KV_FREE)
            target = 0;
        else if (n == KV_SHRINK)
            target = m_nCount, factor = 1;
        // Elements past the target are deleted before the pointer array changes, so no owned
        // element is lost in the copy.
        for (uint32_t i = target; i < m_nCount; ++i)
            DeleteElement(m_pData[i]);
        uint32_t oldCount = m_nCount < target ? m_nCount : target;
        // Reallocates when growing past the capacity or when shrinking, and copies only the
        // pointers that survive.
        if (target > m_nCapacity || n == KV_SHRINK) {
            uint64_t capacity = factor * target;
            uint32_t bytes;
            if (capacity > 0xFFFFFFFFull || !kavro::BlockBytes(capacity, sizeof(T *), 0, bytes))
                KavroOutOfMemory();
            T **data = static_cast<T **>(KavroAlloc(bytes));
            kavro::CopyBytes(data, m_pData, oldCount * sizeof(T *));
            KavroFree(m_pData);
            m_pData = data;
            m_nCapacity = static_cast<uint32_t>(capacity);
        } else if (n == KV_FREE) {
            KavroFree(m_pData);
            m_pData = nullptr;
            m_nCapacity = 0;
        }
        // New slots always get a default-constructed element, so every pointer below the count is
        // non-null.
        for (uint32_t i = m_nCount; i < target; ++i)
            m_pData[i] = new (KavroAlloc(sizeof(T))) T();
        m_nCount = target;
    }

    void Clear() { SetSize(0); }
    void Free() { SetSize(KV_FREE); }
    void AppendEmpty() { SetSize(m_nCount + 1); }
    void RemoveLast() { SetSize(m_nCount - 1); }
    void Compact()
    {
        if (m_nCount != m_nCapacity)
            SetSize(KV_SHRINK);
    }
    void Delete(uint32_t index)
    {
        // Example: [a, b, c] with Delete(0) shifts to [b, c, c], puts a back in the last slot to
        // give [b, c, a], and SetSize(2) then deletes a; b and c keep their addresses.
        T *kept = m_pData[index];
        if (m_nCount != 0 && index < m_nCount - 1)
            memmove(m_pData + index, m_pData + index + 1, (m_nCount - 1 - index) * sizeof(T *));
        m_pData[m_nCount - 1] = kept;
        SetSize(m_nCount - 1);
    }

    T *At(uint32_t index) const { return m_pData[index]; }
    T *operator[](uint32_t index) const { return m_pData[index]; }
    T *Last() const { return m_pData[m_nCount - 1]; }
    uint32_t GetAllocatedBytes() const { return m_nCapacity * static_cast<uint32_t>(sizeof(T)); }
};

// width x height cells, row after row: cell (x, y) is element y * width + x.
template <class T>
class std_vector2d
{
    using Store = kavro::Storage<T>;

public:
    std_vector2d() = default;
    std_vector2d(const std_vector2d &other)
    {
        // Sizes first, then byte-copies other's cells; an empty source leaves nothing to copy.
        SetSize(other.m_nWidth, other.m_nHeight);
        if (m_pData && other.m_pData)
            kavro::CopyBytes(static_cast<void *>(m_pData), other.m_pData, GetByteSize());
    }
    std_vector2d &operator=(const std_vector2d &) = delete;
    ~std_vector2d() { Store::Release(m_pData); }

    // Replaces the storage every time; the contents are not kept.
    void SetSize(uint32_t width, uint32_t height)
    {
        T *data = nullptr;
        // A zero width or height leaves the data null but still records both dimensions.
        if (width > 0 && height > 0) {
            uint64_t cells = static_cast<uint64_t>(width) * height;
            if (cells > 0xFFFFFFFFull)
                KavroOutOfMemory();
            data = Store::Allocate(static_cast<uint32_t>(cells));
        }
        // The old block is released only after the new one is allocated, and its contents are not
        // carried over.
        Store::Release(m_pData);
        m_pData = data;
        m_nWidth = width;
        m_nHeight = height;
    }
    void Free()
    {
        Store::Release(m_pData);
        m_pData = nullptr;
        m_nWidth = m_nHeight = 0;
    }

    // There is no bounds check; x must be below the width, or the cell taken falls in another row.
    T &At(uint32_t x, uint32_t y) { return m_pData[y * m_nWidth + x]; }
    const T &At(uint32_t x, uint32_t y) const { return m_pData[y * m_nWidth + x]; }
    T *GetData() { return m_pData; }
    const T *GetData() const { return m_pData; }
    uint32_t GetWidth() const { return m_nWidth; }
    uint32_t GetHeight() const { return m_nHeight; }
    uint32_t GetCellCount() const { return m_nWidth * m_nHeight; }
    uint32_t GetByteSize() const { return m_nWidth * m_nHeight * static_cast<uint32_t>(sizeof(T)); }

private:
    T *m_pData = nullptr;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
};
