/*
 * Holds one property control's settings: a method code, start and end values, a resizable knot
 * array, math-function terms kept as wide code units, and a sampling time. Getters copy out after
 * checking their output pointer; setters copy in, rejecting null pointers, methods above
 * CM_RANDOM, knot indices past the end and the reserved knot counts. SetMathFuncTerms raises a
 * changed flag that SetMathFuncSamplingTime clears, so GetMathFuncChanged tells whether the terms
 * were set after the last sampling-time change.
 */
#include "PropertyControl.h"

#include <cstring>
#include <cwchar>

CPropertyControl::CPropertyControl()
    : m_Method(CM_DEFAULT), m_dSamplingTime(0.05), m_iChanged(0)
{
    // Start and end values begin as all zero bytes, whatever fields ControlValue holds.
    memset(&m_Start, 0, sizeof(m_Start));
    memset(&m_End, 0, sizeof(m_End));
}

STDMETHODIMP CPropertyControl::GetMethod(int32_t *out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<int32_t>(m_Method);
    return S_OK;
}

STDMETHODIMP CPropertyControl::SetMethod(uint32_t method)
{
    // Method codes run from 0 to CM_RANDOM; a larger code leaves the stored method unchanged.
    if (method > CM_RANDOM)
        return E_INVALIDARG;
    m_Method = method;
    return S_OK;
}

STDMETHODIMP CPropertyControl::GetStartValue(ControlValue *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Start;
    return S_OK;
}

STDMETHODIMP CPropertyControl::SetStartValue(const ControlValue *value)
{
    if (!value)
        return E_POINTER;
    m_Start = *value;
    return S_OK;
}

STDMETHODIMP CPropertyControl::GetKnot(UINT index, ControlKnot *out)
{
    // The index is checked before the output pointer, so an out-of-range index with a null pointer
    // gives E_INVALIDARG.
    if (index >= m_Knots.GetCount())
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    *out = m_Knots[index];
    return S_OK;
}

STDMETHODIMP CPropertyControl::SetKnot(UINT index, const ControlKnot *knot)
{
    // Only existing knots can be replaced; SetKnotCount must grow the array first.
    if (index >= m_Knots.GetCount())
        return E_INVALIDARG;
    if (!knot)
        return E_POINTER;
    m_Knots[index] = *knot;
    return S_OK;
}

STDMETHODIMP CPropertyControl::GetKnotCount(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Knots.GetCount();
    return S_OK;
}

STDMETHODIMP CPropertyControl::SetKnotCount(UINT count)
{
    // The array reserves these two counts for releasing and shrinking its storage.
    if (count == KV_FREE || count == KV_SHRINK)
        return E_INVALIDARG;
    ResizeKnots(count);
    return S_OK;
}

void CPropertyControl::ResizeKnots(uint32_t count)
{
    uint32_t old = m_Knots.GetCount();
    m_Knots.SetSize(count);
    // Only slots added by growth are zeroed: going from 2 to 5 knots clears knots 2, 3 and 4, and
    // shrinking clears nothing.
    if (count > old)
        memset(static_cast<void *>(m_Knots.GetData() + old), 0, (count - old) * sizeof(ControlKnot));
}

STDMETHODIMP CPropertyControl::GetEndValue(ControlValue *out)
{
    if (!out)
        return E_POINTER;
    *out = m_End;
    return S_OK;
}

STDMETHODIMP CPropertyControl::SetEndValue(const ControlValue *value)
{
    if (!value)
        return E_POINTER;
    m_End = *value;
    return S_OK;
}

STDMETHODIMP CPropertyControl::GetMathFuncTerms(void *buffer, UINT length, BOOL wide)
{
    if (!buffer)
        return E_POINTER;
    uint32_t textLength = m_Terms.GetCount();
    // A buffer shorter than the text fails rather than truncating; with an empty text only a
    // length of 0 reaches the next check.
    if (length < textLength)
        return E_OUTOFMEMORY;
    if (length == 0)
        return E_INVALIDARG;
    // A buffer of exactly the text length receives the text without its last character.
    uint32_t n = textLength < length - 1 ? textLength : length - 1;
    // Wide output copies code units unchanged; narrow output passes each unit through NarrowChar,
    // one char per unit.
    if (wide) {
        wchar_t *out = static_cast<wchar_t *>(buffer);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = m_Terms[i];
        out[n] = 0;
    } else {
        char *out = static_cast<char *>(buffer);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = NarrowChar(m_Terms[i]);
        out[n] = 0;
    }
    return S_OK;
}

STDMETHODIMP CPropertyControl::GetMathFuncTermsLength(UINT *out)
{
    if (!out)
        return E_POINTER;
    *out = m_Terms.GetCount();
    return S_OK;
}

STDMETHODIMP CPropertyControl::SetMathFuncTerms(const void *text, BOOL wide)
{
    if (!text)
        return E_POINTER;
    // The terms take the string up to its terminator, without storing it; an empty string leaves
    // no terms.
    if (wide) {
        const wchar_t *source = static_cast<const wchar_t *>(text);
        uint32_t n = static_cast<uint32_t>(wcslen(source));
        m_Terms.SetSize(n);
        for (uint32_t i = 0; i < n; ++i)
            m_Terms[i] = source[i];
    } else {
        const char *source = static_cast<const char *>(text);
        uint32_t n = static_cast<uint32_t>(strlen(source));
        m_Terms.SetSize(n);
        for (uint32_t i = 0; i < n; ++i)
            m_Terms[i] = WidenChar(source[i]);
    }
    m_iChanged = 1;
    return S_OK;
}

STDMETHODIMP CPropertyControl::GetMathFuncSamplingTime(double *out)
{
    if (!out)
        return E_POINTER;
    *out = m_dSamplingTime;
    return S_OK;
}

STDMETHODIMP CPropertyControl::SetMathFuncSamplingTime(double value)
{
    m_dSamplingTime = value;
    m_iChanged = 0;
    return S_OK;
}

STDMETHODIMP CPropertyControl::GetMathFuncChanged(int32_t *out)
{
    if (!out)
        return E_POINTER;
    *out = m_iChanged;
    return S_OK;
}
