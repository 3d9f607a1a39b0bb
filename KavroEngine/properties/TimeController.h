// TTimeController: the template level that gives an engine object a period (the total time) and
// a position in it (the time), with the rule WrapTime that maps any time into the period. The
// link controller and the camera are built on it.
#pragma once

#include "EngineObject.h"

#include <KavroEngine/KavroModel.h>

#include <cmath>

namespace kavro {

// Maps t into the period of total time T: whole multiples of T beyond the period (and anything
// less than 0.00001 past one) give T rather than 0, every negative time gives T, and 0 and the
// times in (0, T] stay as they are.
inline double WrapTime(double t, double T)
{
    if (t > T) {
        // No remainder exists for a zero period; the period's end is the only time it has.
        if (T == 0.0)
            return T;
        double r = fmod(t, T);
        if (r < 0)
            return r;
        if (r < 0.00001)
            return T;
        return r;
    }
    if (t < 0)
        return T;
    return t;
}

} // namespace kavro

template <class I, const IID *IIDList>
class TTimeController : public TKavroEngineObject<I, IIDList>
{
public:
    // ITimeController
    STDMETHODIMP GetTotalTime(double *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_dTotalTime;
        return S_OK;
    }
    STDMETHODIMP SetTotalTime(double value) override
    {
        if (value <= 0)
            return E_INVALIDARG;
        m_dTotalTime = value;
        return S_OK;
    }
    STDMETHODIMP GetTime(double *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_dTime;
        return S_OK;
    }
    STDMETHODIMP SetTime(double value) override
    {
        m_dTime = value < 0 ? m_dTotalTime : value;
        return S_OK;
    }
    STDMETHODIMP GetWrappedTime(double *out) override
    {
        if (!out)
            return E_POINTER;
        *out = WrapTime(m_dTime);
        return S_OK;
    }

    double WrapTime(double t) const { return kavro::WrapTime(t, m_dTotalTime); }

    // Direct access for the stream and the controller operations, which do not check the value.
    double TotalTime() const { return m_dTotalTime; }
    void AssignTotalTime(double value) { m_dTotalTime = value; }
    double Time() const { return m_dTime; }

protected:
    double m_dTotalTime = 1.0;
    double m_dTime = 0.0;
};
