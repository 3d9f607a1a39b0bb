// IUnknown implemented once for every class of the system.
//
// Each class names its interface and a static identifier list: its own interface identifier
// first, then the identifiers of its base interfaces from the most derived down, and last
// IID_IUnknownEntry. QueryInterface walks that list; AddRef and Release return 0, not the count.
#pragma once

#include "Helpers.h"

#include <KavroEngine/KavroIdentifiers.h>

#include <unknwn.h>

#include <cstdint>

namespace kavro {

// The identifier-list walk: found when an entry equals riid; the entry equal to IUnknown ends
// the list (and answers a request for IUnknown itself).
inline bool IIDListContains(const IID *list, REFIID riid)
{
    for (const IID *entry = list;; ++entry) {
        if (IsEqualGUID(*entry, riid))
            return true;
        if (IsEqualGUID(*entry, IID_IUnknownEntry))
            return false;
    }
}

// Answers QueryInterface for an object whose every interface is the same pointer.
inline HRESULT QueryIIDList(void *self, const IID *list, REFIID riid, void **ppv, IUnknown *counted)
{
    if (!IIDListContains(list, riid)) {
        if (ppv)
            *ppv = NULL;
        return E_NOINTERFACE;
    }
    if (ppv) {
        *ppv = self;
        if (counted)
            counted->AddRef();
    }
    return S_OK;
}

} // namespace kavro

// Heap objects of the engine come from the engine's allocation routine.
struct KavroHeapObject
{
    static void *operator new(size_t size) { return KavroAlloc(size); }
    static void operator delete(void *p) { KavroFree(p); }
};

// For objects embedded in another object: no reference count, lives as long as its owner.
template <class I, const IID *IIDList>
class TUnknownNested : public I
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return kavro::QueryIIDList(static_cast<I *>(this), IIDList, riid, ppv, nullptr);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 0; }
    STDMETHODIMP_(ULONG) Release() override { return 0; }
};

// Reference-counted object: the Release that brings the count to 0 or below destroys it.
template <class I, const IID *IIDList>
class TUnknown : public I, public KavroHeapObject
{
public:
    TUnknown() = default;
    TUnknown(const TUnknown &) = delete;
    TUnknown &operator=(const TUnknown &) = delete;
    virtual ~TUnknown() = default;

    using KavroHeapObject::operator new;
    using KavroHeapObject::operator delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return kavro::QueryIIDList(static_cast<I *>(this), IIDList, riid, ppv, this);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        ++m_iRefCnt;
        return 0;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        if (--m_iRefCnt <= 0)
            delete this;
        return 0;
    }

    int32_t GetRefCount() const { return m_iRefCnt; }

protected:
    int32_t m_iRefCnt = 0;
};
