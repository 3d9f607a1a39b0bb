// One property control: how one value component of one property link changes over the period
// of a link controller. Embedded in its controller, which creates and deletes it; callers reach
// it through IPropertyControl without a reference.
#pragma once

#include "Unknown.h"
#include "Vector.h"

#include <KavroEngine/KavroModel.h>

inline constexpr IID IIDList_PropertyControl[] = {IID_IPropertyControl, IID_IUnknownEntry};

class CPropertyControl : public TUnknownNested<IPropertyControl, IIDList_PropertyControl>
{
public:
    CPropertyControl();
    CPropertyControl(const CPropertyControl &) = delete;
    CPropertyControl &operator=(const CPropertyControl &) = delete;

    // IPropertyControl
    STDMETHODIMP GetMethod(int32_t *out) override;
    STDMETHODIMP SetMethod(uint32_t method) override;
    STDMETHODIMP GetStartValue(ControlValue *out) override;
    STDMETHODIMP SetStartValue(const ControlValue *value) override;
    STDMETHODIMP GetKnot(UINT index, ControlKnot *out) override;
    STDMETHODIMP SetKnot(UINT index, const ControlKnot *knot) override;
    STDMETHODIMP GetKnotCount(UINT *out) override;
    STDMETHODIMP SetKnotCount(UINT count) override;
    STDMETHODIMP GetEndValue(ControlValue *out) override;
    STDMETHODIMP SetEndValue(const ControlValue *value) override;
    STDMETHODIMP GetMathFuncTerms(void *buffer, UINT length, BOOL wide) override;
    STDMETHODIMP GetMathFuncTermsLength(UINT *out) override;
    STDMETHODIMP SetMathFuncTerms(const void *text, BOOL wide) override;
    STDMETHODIMP GetMathFuncSamplingTime(double *out) override;
    STDMETHODIMP SetMathFuncSamplingTime(double value) override;
    STDMETHODIMP GetMathFuncChanged(int32_t *out) override;

    // ---- Direct access for the controller, its stream and the model's renumbering ----------------
    uint32_t Method() const { return m_Method; }
    void AssignMethod(uint32_t method) { m_Method = method; }
    ControlValue &StartValue() { return m_Start; }
    const ControlValue &StartValue() const { return m_Start; }
    ControlValue &EndValue() { return m_End; }
    const ControlValue &EndValue() const { return m_End; }
    std_vector<ControlKnot, 2> &Knots() { return m_Knots; }
    const std_vector<ControlKnot, 2> &Knots() const { return m_Knots; }
    std_vector<wchar_t, 2> &Terms() { return m_Terms; }
    double SamplingTime() const { return m_dSamplingTime; }
    void AssignSamplingTime(double value) { m_dSamplingTime = value; }
    int32_t Changed() const { return m_iChanged; }
    void AssignChanged(int32_t changed) { m_iChanged = changed; }
    // Resizes the knot array; new knots are all zero.
    void ResizeKnots(uint32_t count);

private:
    uint32_t m_Method;
    ControlValue m_Start;
    std_vector<ControlKnot, 2> m_Knots;
    ControlValue m_End;
    std_vector<wchar_t, 2> m_Terms;     // UTF-16 code units, no terminator
    double m_dSamplingTime;
    int32_t m_iChanged;
};

// The controls of one property link, one per value component.
using PropertyControlArray = smart_vector<CPropertyControl>;
