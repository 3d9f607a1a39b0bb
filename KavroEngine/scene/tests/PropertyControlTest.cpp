// Property controls: initial state, method range, knots, math-function terms.
#include "ModelTestSupport.h"

#include <cstring>

namespace {

class PropertyControlTest : public ::testing::Test
{
protected:
    CPropertyControl m_Control;
};

} // namespace

// The value and the count below start as junk (0x5A bytes, 9), so each check also proves that the
// getter writes its output.
TEST_F(PropertyControlTest, StartsAsDefaultWithZeroValues)
{
    int32_t method = -1;
    EXPECT_EQ(m_Control.GetMethod(&method), S_OK);
    EXPECT_EQ(method, CM_DEFAULT);
    ControlValue start, end;
    memset(&start, 0x5A, sizeof(start));
    memset(&end, 0x5A, sizeof(end));
    m_Control.GetStartValue(&start);
    m_Control.GetEndValue(&end);
    const ControlValue zero = DoubleValue(0);
    // Only the first 8 bytes are compared, the width of the double that DoubleValue fills; the
    // rest of the ControlValue is not checked.
    EXPECT_EQ(memcmp(&start, &zero, 8), 0);
    EXPECT_EQ(memcmp(&end, &zero, 8), 0);
    UINT count = 9;
    m_Control.GetKnotCount(&count);
    EXPECT_EQ(count, 0u);
    m_Control.GetMathFuncTermsLength(&count);
    EXPECT_EQ(count, 0u);
    double sampling = 0;
    m_Control.GetMathFuncSamplingTime(&sampling);
    // The sampling time starts at 0.05 rather than zero.
    EXPECT_EQ(sampling, 0.05);
    int32_t changed = 9;
    m_Control.GetMathFuncChanged(&changed);
    EXPECT_EQ(changed, 0);

    void *p = nullptr;
    EXPECT_EQ(m_Control.QueryInterface(IID_IPropertyControl, &p), S_OK);
    EXPECT_EQ(p, static_cast<IPropertyControl *>(&m_Control));
    EXPECT_EQ(m_Control.QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(m_Control.QueryInterface(IID_IKavroEngineObject, &p), E_NOINTERFACE);
    // The control is held by value in the fixture, and both AddRef and Release report 0 rather
    // than a running count.
    EXPECT_EQ(m_Control.AddRef(), 0u);
    EXPECT_EQ(m_Control.Release(), 0u);
}

TEST_F(PropertyControlTest, MethodAboveRandomIsRefused)
{
    EXPECT_EQ(m_Control.SetMethod(CM_STEP), S_OK);
    // 6 is one past CM_RANDOM and is refused. The cast -1 becomes 0xFFFFFFFF and is refused too.
    // After both failures the method is still CM_STEP.
    EXPECT_EQ(m_Control.SetMethod(6), E_INVALIDARG);
    EXPECT_EQ(m_Control.SetMethod(static_cast<uint32_t>(-1)), E_INVALIDARG);
    int32_t method = 0;
    m_Control.GetMethod(&method);
    EXPECT_EQ(method, CM_STEP);
    EXPECT_EQ(m_Control.SetMethod(CM_RANDOM), S_OK);
    EXPECT_EQ(m_Control.GetMethod(nullptr), E_POINTER);
}

TEST_F(PropertyControlTest, KnotsKeepTheirContentsWhenTheCountChanges)
{
    ControlKnot knot = Knot(0.5, DoubleValue(7));
    // With no knots, index 0 is out of range, so SetKnot fails before it looks at the knot.
    EXPECT_EQ(m_Control.SetKnot(0, &knot), E_INVALIDARG);
    EXPECT_EQ(m_Control.GetKnot(0, nullptr), E_INVALIDARG);   // the index is tested first
    m_Control.SetKnotCount(1);
    EXPECT_EQ(m_Control.GetKnot(0, nullptr), E_POINTER);
    EXPECT_EQ(m_Control.SetKnot(0, nullptr), E_POINTER);
    EXPECT_EQ(m_Control.SetKnot(0, &knot), S_OK);
    // Growing from 1 to 3 keeps knot 0 and adds knots 1 and 2 as all-zero bytes. The 0x5A fill
    // below shows that zeros were written.
    EXPECT_EQ(m_Control.SetKnotCount(3), S_OK);
    ControlKnot got;
    m_Control.GetKnot(0, &got);
    EXPECT_EQ(got.Time, 0.5);
    EXPECT_EQ(got.Value.Double, 7.0);
    for (UINT i : {1u, 2u}) {
        memset(&got, 0x5A, sizeof(got));
        m_Control.GetKnot(i, &got);
        const ControlKnot zero = Knot(0, DoubleValue(0));
        EXPECT_EQ(memcmp(&got, &zero, sizeof(got)), 0);
    }
    // An index equal to the count (3) is out of range.
    EXPECT_EQ(m_Control.GetKnot(3, &got), E_INVALIDARG);
    m_Control.SetKnotCount(1);
    m_Control.GetKnot(0, &got);
    EXPECT_EQ(got.Value.Double, 7.0);

    // The array's reserved counts are refused rather than releasing or shrinking it.
    EXPECT_EQ(m_Control.SetKnotCount(0xFFFFFFFF), E_INVALIDARG);
    // The count stays 1 after both refused calls.
    EXPECT_EQ(m_Control.SetKnotCount(0xFFFFFFFE), E_INVALIDARG);
    UINT count = 0;
    m_Control.GetKnotCount(&count);
    EXPECT_EQ(count, 1u);
}

TEST_F(PropertyControlTest, MathFuncTermsFollowTheBufferLength)
{
    ASSERT_EQ(m_Control.SetMathFuncTerms(L"abc", TRUE), S_OK);
    UINT length = 0;
    m_Control.GetMathFuncTermsLength(&length);
    EXPECT_EQ(length, 3u);
    // The length is the buffer size in characters, including the terminator. For "abc", 4 or more
    // fits whole and 3 truncates to "ab". 2 and 0 fail and leave the buffer holding "?".
    const struct
    {
        UINT length;
        HRESULT result;
        const wchar_t *text;
    } cases[] = {
        {4, S_OK, L"abc"}, {10, S_OK, L"abc"}, {3, S_OK, L"ab"}, {2, E_OUTOFMEMORY, L"?"}, {0, E_OUTOFMEMORY, L"?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        wchar_t wide[16] = L"?";
        EXPECT_EQ(m_Control.GetMathFuncTerms(wide, c.length, TRUE), c.result);
        EXPECT_STREQ(wide, c.text);
    }
    EXPECT_EQ(m_Control.GetMathFuncTerms(nullptr, 4, TRUE), E_POINTER);

    // Narrow text widens by sign extension and narrows back to the low byte.
    ASSERT_EQ(m_Control.SetMathFuncTerms("x\xE9", FALSE), S_OK);
    wchar_t wide[4] = {};
    m_Control.GetMathFuncTerms(wide, 4, TRUE);
    // 0xE9 is -23 as a signed char, so sign extension gives 0xFFE9. Narrowing keeps the low byte,
    // 0xE9.
    EXPECT_EQ(wide[1], 0xFFE9);
    char narrow[4] = {};
    m_Control.GetMathFuncTerms(narrow, 4, FALSE);
    EXPECT_STREQ(narrow, "x\xE9");

    ASSERT_EQ(m_Control.SetMathFuncTerms("", FALSE), S_OK);
    // A zero-length buffer gives E_INVALIDARG when the terms are empty, where the same length with
    // "abc" stored gave E_OUTOFMEMORY.
    EXPECT_EQ(m_Control.GetMathFuncTerms(wide, 0, TRUE), E_INVALIDARG);
    EXPECT_EQ(m_Control.SetMathFuncTerms(nullptr, TRUE), E_POINTER);
}

TEST_F(PropertyControlTest, ChangedFlagFollowsTermsAndSamplingTime)
{
    int32_t changed = 0;
    // Setting terms raises the changed flag to 1, and setting the sampling time lowers it to 0. A
    // negative time is stored as given.
    m_Control.SetMathFuncTerms("sin(t)", FALSE);
    m_Control.GetMathFuncChanged(&changed);
    EXPECT_EQ(changed, 1);
    m_Control.SetMathFuncSamplingTime(-3);
    m_Control.GetMathFuncChanged(&changed);
    EXPECT_EQ(changed, 0);
    double sampling = 0;
    m_Control.GetMathFuncSamplingTime(&sampling);
    EXPECT_EQ(sampling, -3.0);
}
