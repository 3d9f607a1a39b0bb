/*
 * Exercises TUnknown and TUnknownNested through a probe interface with a three-entry identifier
 * list. The counted probe checks which identifiers QueryInterface accepts, that a successful query
 * adds exactly one reference, and that the last Release runs the destructor, as counted by
 * g_destroyed. The nested probe shows that its counting calls have no effect. The final test
 * checks the engine's identifiers for collisions.
 */
#include "Unknown.h"

#include <gtest/gtest.h>

namespace {

// A small interface chain: IProbe derives from IUnknown.
inline constexpr GUID IID_IProbe = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from IID_IProbe only in the last byte, so a comparison that skipped any of Data4 would
// confuse the two.
inline constexpr GUID IID_IProbeBase = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
// Shares every field with IID_IProbe except Data1 and is absent from the list, so it must give
// E_NOINTERFACE.
inline constexpr GUID IID_IOther = {0x99999999, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// IID_IUnknownEntry closes the list: it stops the walk and is also the entry that answers a
// request for IID_IUnknown.
inline constexpr IID IIDList_Probe[] = {IID_IProbe, IID_IProbeBase, IID_IUnknownEntry};

struct IProbe : IUnknown
{
    virtual int STDMETHODCALLTYPE Value() = 0;
};

int g_destroyed = 0;

class CProbe : public TUnknown<IProbe, IIDList_Probe>
{
public:
    ~CProbe() override { ++g_destroyed; }
    int STDMETHODCALLTYPE Value() override { return 42; }
};

class CNestedProbe : public TUnknownNested<IProbe, IIDList_Probe>
{
public:
    int STDMETHODCALLTYPE Value() override { return 7; }
};

} // namespace

TEST(Unknown, QueryInterfaceWalksTheListAndAnswersIUnknown)
{
    CProbe *probe = new CProbe;
    // The count starts at 0, so this AddRef makes the single reference held through the loop.
    probe->AddRef();
    struct Case { const GUID *iid; HRESULT hr; };
    const Case cases[] = {
        {&IID_IProbe, S_OK}, {&IID_IProbeBase, S_OK}, {&IID_IUnknown, S_OK}, {&IID_IOther, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
        // Preset to non-null so the failure branch proves QueryInterface clears the out pointer.
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(probe->QueryInterface(*c.iid, &out), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(out, static_cast<IProbe *>(probe));
            // The successful query took one reference; the Release brings the count back to 1 for
            // the next case.
            EXPECT_EQ(probe->GetRefCount(), 2);
            probe->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(probe->GetRefCount(), 1);
        // A NULL out pointer is a pure support test: same answer, no reference taken.
        EXPECT_EQ(probe->QueryInterface(*c.iid, nullptr), c.hr);
        EXPECT_EQ(probe->GetRefCount(), 1);
    }
    g_destroyed = 0;
    // This drops the count from 1 to 0, which destroys the probe.
    probe->Release();
    EXPECT_EQ(g_destroyed, 1);
}

TEST(Unknown, AddRefAndReleaseReturnZeroAndTheLastReleaseDestroys)
{
    g_destroyed = 0;
    CProbe *probe = new CProbe;
    EXPECT_EQ(probe->AddRef(), 0u);
    EXPECT_EQ(probe->AddRef(), 0u);
    EXPECT_EQ(probe->GetRefCount(), 2);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(Unknown, NestedObjectsAreNotCounted)
{
    // Lives on the stack, so its Release calls must never destroy it; the two calls show no count
    // is kept.
    CNestedProbe nested;
    EXPECT_EQ(nested.AddRef(), 0u);
    EXPECT_EQ(nested.Release(), 0u);
    EXPECT_EQ(nested.Release(), 0u);
    IUnknown *out = nullptr;
    EXPECT_EQ(nested.QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&out)), S_OK);
    EXPECT_EQ(out, static_cast<IProbe *>(&nested));
    EXPECT_EQ(static_cast<IProbe *>(out)->Value(), 7);
}

TEST(Unknown, EveryIdentifierListEntryIsDistinct)
{
    // Identifiers of the engine must not collide; a collision would answer the wrong interface.
    const GUID all[] = {IID_IVertexBuffer, IID_IProperty, IID_IModel, IID_IScene, IID_ICamera,
                        IID_IKavroEngineFactory, IID_ILinkController, IID_IPropertyLink, IID_IUnknownEntry};
    for (size_t i = 0; i < sizeof(all) / sizeof(all[0]); ++i)
        for (size_t j = i + 1; j < sizeof(all) / sizeof(all[0]); ++j)
            EXPECT_FALSE(IsEqualGUID(all[i], all[j])) << i << " " << j;
    // The list walk depends on this equality to answer IUnknown requests.
    EXPECT_TRUE(IsEqualGUID(IID_IUnknownEntry, IID_IUnknown));
    // Registry form {C1DC62E7-8605-4411-A5DF-A5B94263B98F}.
    EXPECT_EQ(IID_IModel.Data1, 0xC1DC62E7u);
    // Checks the stored fields against the registry form in the comment above.
    EXPECT_EQ(IID_IModel.Data2, 0x8605);
    EXPECT_EQ(IID_IModel.Data3, 0x4411);
    EXPECT_EQ(IID_IModel.Data4[0], 0xA5);
    EXPECT_EQ(IID_IModel.Data4[7], 0x8F);
}
