// Typed properties embedded in engine objects.
//
// A property holds its own value and a link index. While the index is -1 it stands for its own
// value; otherwise the value the owner draws with (the effective value) comes from the property
// link at that index in the list of the owner's model. Properties are not reference counted:
// they are members of their owner and die with it.
#pragma once

#include "ObjectCore.h"
#include "ObjectStream.h"
#include "TypeCodes.h"
#include "Unknown.h"

#include <KavroEngine/KavroInterfaces.h>

#include <type_traits>

// ---- Float-safe doubles --------------------------------------------------------------------------

namespace kavro {

// +0.0 for zero, subnormals, infinities, NaN, magnitudes below 2^-126 and beyond the float range;
// the bounds themselves are kept.
double FloatSafe(double value);

// A DOUBLE link value feeding an integer property: truncated towards zero; outside the int32
// range (and NaN) 0x80000000.
int32_t TruncateToInt32(double value);
// Feeding a DWORD property: truncated towards zero to 64 bits, the low 32 bits kept.
uint32_t TruncateToUInt32(double value);

// ---- Per-type facts ------------------------------------------------------------------------------

template <TYPECODE TC> struct PropertyTraits;

#define KAVRO_PROPERTY_TRAITS(tc, value, iface, xyz, colour, uv, record, defaultExpr) \
    template <> struct PropertyTraits<tc>                                                \
    {                                                                                    \
        using Value = value;                                                             \
        using Interface = iface;                                                         \
        static constexpr bool hasXYZ = xyz;                                              \
        static constexpr bool hasColor = colour;                                         \
        static constexpr bool hasUV = uv;                                                \
        static constexpr bool isRecord = record;                                         \
        static Value Default() { return defaultExpr; }                                   \
    }

KAVRO_PROPERTY_TRAITS(TC_BOOL, BOOL, IBOOLProperty, false, false, false, false, FALSE);
KAVRO_PROPERTY_TRAITS(TC_DWORD, DWORD, IDWORDProperty, false, false, false, false, 1);
KAVRO_PROPERTY_TRAITS(TC_INT, int, IINTProperty, false, false, false, false, 1);
KAVRO_PROPERTY_TRAITS(TC_DOUBLE, double, IDOUBLEProperty, false, false, false, false, 1.0);
KAVRO_PROPERTY_TRAITS(TC_COLORREF, COLORREF, ICOLORREFProperty, false, true, false, false, 0xFFFFAF7F);
KAVRO_PROPERTY_TRAITS(TC_VERTEX3D, VERTEX3D, IVERTEX3DProperty, true, false, false, true, VERTEX3D(0.5, 0.5, 0.5));
KAVRO_PROPERTY_TRAITS(TC_VECTOR3D, VECTOR3D, IVECTOR3DProperty, true, false, false, true, VECTOR3D(0.5, 0.5, 0.5));
KAVRO_PROPERTY_TRAITS(TC_VERTEX3DC, VERTEX3DC, IVERTEX3DCProperty, true, true, false, true,
                      VERTEX3DC(0.5, 0.5, 0.5, 0));
KAVRO_PROPERTY_TRAITS(TC_VERTEX3DT, VERTEX3DT, IVERTEX3DTProperty, true, false, true, true,
                      VERTEX3DT(0.5, 0.5, 0.5, 0.0, 0.0));
KAVRO_PROPERTY_TRAITS(TC_VERTEX3DCT, VERTEX3DCT, IVERTEX3DCTProperty, true, true, true, true,
                      VERTEX3DCT(0.5, 0.5, 0.5, 0, 0.0, 0.0));
KAVRO_PROPERTY_TRAITS(TC_TEXCOORD, TEXCOORD, ITEXCOORDProperty, false, false, true, true, TEXCOORD(0.0, 0.0));

#undef KAVRO_PROPERTY_TRAITS

// A link value taken apart into the components a property may take from it.
struct LinkComponents
{
    TYPECODE typeCode = 0;
    double x = 0, y = 0, z = 0, u = 0, v = 0;
    COLORREF color = 0;
    uint32_t bits = 0;      // BOOL, DWORD, INT: the 32-bit value
    double number = 0;      // DOUBLE
};
LinkComponents DecomposeLinkValue(TYPECODE typeCode, const void *value);

// Components of a value by its type, for the generic code below.
template <TYPECODE TC, class V>
inline void TakeColor(V &value, COLORREF color)
{
    if constexpr (TC == TC_COLORREF)
        value = color;
    else
        value.color = color;
}

template <TYPECODE TC, class V>
inline COLORREF ColorOf(const V &value)
{
    if constexpr (TC == TC_COLORREF)
        return value;
    else
        return value.color;
}

// Result of reading a value through a link: the components of the link type replace those of
// value; false when the link type may not feed TC.
template <TYPECODE TC>
bool TakeFromLink(typename PropertyTraits<TC>::Value &value, const LinkComponents &link)
{
    using Traits = PropertyTraits<TC>;
    if (!PropertyTypesCompatible(TC, link.typeCode))
        return false;
    const TYPECODE t = link.typeCode;
    if constexpr (TC == TC_BOOL || TC == TC_INT || TC == TC_DWORD) {
        if (t == TC_DOUBLE)
            value = TC == TC_DWORD ? static_cast<typename Traits::Value>(TruncateToUInt32(link.number))
                                   : static_cast<typename Traits::Value>(TruncateToInt32(link.number));
        else
            value = static_cast<typename Traits::Value>(link.bits);
    } else if constexpr (TC == TC_DOUBLE) {
        if (t == TC_DOUBLE)
            value = link.number;
        else if (t == TC_DWORD)
            value = static_cast<double>(link.bits);
        else
            value = static_cast<double>(static_cast<int32_t>(link.bits));
    } else {
        const bool linkHasXYZ = t != TC_COLORREF && t != TC_TEXCOORD;
        const bool linkHasColor = t == TC_COLORREF || t == TC_VERTEX3DC || t == TC_VERTEX3DCT;
        const bool linkHasUV = t == TC_TEXCOORD || t == TC_VERTEX3DT || t == TC_VERTEX3DCT;
        if constexpr (Traits::hasXYZ) {
            if (linkHasXYZ) {
                value.x = link.x;
                value.y = link.y;
                value.z = link.z;
            }
        }
        if constexpr (Traits::hasColor) {
            if (linkHasColor)
                TakeColor<TC>(value, link.color);
        }
        if constexpr (Traits::hasUV) {
            if (linkHasUV) {
                value.u = link.u;
                value.v = link.v;
            }
        }
    }
    return true;
}

template <TYPECODE TC>
typename PropertyTraits<TC>::Value MakeFloatSafe(typename PropertyTraits<TC>::Value value)
{
    using Traits = PropertyTraits<TC>;
    if constexpr (TC == TC_DOUBLE)
        value = FloatSafe(value);
    if constexpr (Traits::hasXYZ) {
        value.x = FloatSafe(value.x);
        value.y = FloatSafe(value.y);
        value.z = FloatSafe(value.z);
    }
    if constexpr (Traits::hasUV) {
        value.u = FloatSafe(value.u);
        value.v = FloatSafe(value.v);
    }
    return value;
}

// ---- Stored forms --------------------------------------------------------------------------------

// The value encoding of a property type inside a SerializedProperty: integers as int64 (read
// back as the low 32 bits), doubles as they are, colours as SerializedColor; x, y, z, colour,
// u, v in memory order.
// The one value encoder: out is a PayloadWriter or any sink with the same PutInt64, PutDouble
// and PutColor (the primitives' record blocks). BOOL and INT widen with their sign, DWORD with
// a high half of 0.
template <TYPECODE TC, class Sink>
void PutValue(Sink &out, const typename PropertyTraits<TC>::Value &value)
{
    using Traits = PropertyTraits<TC>;
    if constexpr (TC == TC_BOOL || TC == TC_INT) {
        out.PutInt64(static_cast<int32_t>(value));
    } else if constexpr (TC == TC_DWORD) {
        out.PutInt64(static_cast<int64_t>(static_cast<uint32_t>(value)));
    } else if constexpr (TC == TC_DOUBLE) {
        out.PutDouble(value);
    } else if constexpr (TC == TC_COLORREF) {
        out.PutColor(value);
    } else {
        if constexpr (Traits::hasXYZ) {
            out.PutDouble(value.x);
            out.PutDouble(value.y);
            out.PutDouble(value.z);
        }
        if constexpr (Traits::hasColor)
            out.PutColor(value.color);
        if constexpr (Traits::hasUV) {
            out.PutDouble(value.u);
            out.PutDouble(value.v);
        }
    }
}

// Reads a value; doubles come back float-safe, so damaged data cannot leave NaN or infinity.
template <TYPECODE TC>
typename PropertyTraits<TC>::Value GetValue(PayloadReader &in)
{
    using Traits = PropertyTraits<TC>;
    typename Traits::Value value{};
    if constexpr (TC == TC_BOOL || TC == TC_INT || TC == TC_DWORD) {
        value = static_cast<typename Traits::Value>(in.GetInt32());
    } else if constexpr (TC == TC_DOUBLE) {
        value = FloatSafe(in.GetDouble());
    } else if constexpr (TC == TC_COLORREF) {
        value = in.GetColor();
    } else {
        if constexpr (Traits::hasXYZ) {
            value.x = FloatSafe(in.GetDouble());
            value.y = FloatSafe(in.GetDouble());
            value.z = FloatSafe(in.GetDouble());
        }
        if constexpr (Traits::hasColor)
            value.color = in.GetColor();
        if constexpr (Traits::hasUV) {
            value.u = FloatSafe(in.GetDouble());
            value.v = FloatSafe(in.GetDouble());
        }
    }
    return value;
}

// Bytes of a SerializedProperty record of a type: 8 for the link index plus the value.
constexpr uint32_t SerializedPropertySize(TYPECODE tc)
{
    return tc == TC_VERTEX3D || tc == TC_VECTOR3D ? 32
         : tc == TC_VERTEX3DC                     ? 40
         : tc == TC_VERTEX3DT                     ? 48
         : tc == TC_VERTEX3DCT                    ? 56
         : tc == TC_TEXCOORD                      ? 24
                                                  : 16;
}

} // namespace kavro

// ---- The property template -----------------------------------------------------------------------

namespace kavro {

// The link index every property holds. The model renumbers it in place when its link list
// changes (PropertyLinkIndexOf finds it behind an IProperty), without the setter's side effects.
struct PropertyLinkIndex
{
    int32_t m_iLink = -1;
};

// The link index of a property of this library, or NULL for a foreign implementation.
inline int32_t *PropertyLinkIndexOf(IProperty *property)
{
    PropertyLinkIndex *index = dynamic_cast<PropertyLinkIndex *>(property);
    return index ? &index->m_iLink : nullptr;
}

} // namespace kavro

template <class I, const IID *IIDList, TYPECODE TC>
class TProperty : public TUnknownNested<I, IIDList>, public kavro::PropertyLinkIndex
{
public:
    using Traits = kavro::PropertyTraits<TC>;
    using Value = typename Traits::Value;
    using SetArgument = std::conditional_t<Traits::isRecord, const Value *, Value>;
    static constexpr TYPECODE kTypeCode = TC;

    TProperty() : m_Value(Traits::Default()) {}
    TProperty(const TProperty &) = default;
    TProperty &operator=(const TProperty &) = default;
    ~TProperty()
    {
        if (!m_pOwner)
            ShowMessage("Property at 0x%X was not registered.",
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    }

    // IProperty
    STDMETHODIMP GetTypeCode(TYPECODE *out) override
    {
        if (!out)
            return E_POINTER;
        *out = TC;
        return S_OK;
    }
    STDMETHODIMP GetLink(int *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_iLink;
        return S_OK;
    }
    STDMETHODIMP SetLink(int index) override
    {
        m_iLink = index;
        if (m_pOwner) {
            m_pOwner->UpdateLinkedFlag();
            m_pOwner->MarkChanged();
        }
        return S_OK;
    }

    // Typed interface
    STDMETHODIMP GetValue(Value *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_Value;
        return S_OK;
    }
    STDMETHODIMP SetValue(SetArgument value) override
    {
        if constexpr (Traits::isRecord) {
            if (!value)
                return E_POINTER;
            m_Value = *value;
        } else {
            m_Value = value;
        }
        Changed();
        return S_OK;
    }

    // ---- For the owner ----------------------------------------------------------------------
    void SetOwner(kavro::ObjectCore *owner) { m_pOwner = owner; }
    kavro::ObjectCore *GetOwner() const { return m_pOwner; }
    int32_t Link() const { return m_iLink; }
    const Value &OwnValue() const { return m_Value; }
    // Stores link and value without telling the owner (stream reading, copying).
    void Assign(int32_t link, const Value &value)
    {
        m_iLink = link;
        m_Value = value;
    }
    void AssignValue(const Value &value) { m_Value = value; }
    // The stored value, for changes in place that tell nobody.
    Value &InPlaceValue() { return m_Value; }

    // The value the owner draws with: the own value, or the components that the property's
    // link supplies. A link of an incompatible type unlinks the property for good.
    Value GetEffectiveValue()
    {
        Value result = m_Value;
        kavro::ObjectCore *link = FindLink();
        if (!link)
            return result;
        kavro::LinkValues values;
        if (!link->GetLinkValues(values))
            return result;
        kavro::ObjectCore *model = ModelOfOwner();
        const void *source = model->HasActiveController() ? values.currentValue : values.defaultValue;
        if (!kavro::TakeFromLink<TC>(result, kavro::DecomposeLinkValue(values.typeCode, source)))
            m_iLink = -1;
        return result;
    }
    Value GetFloatSafeValue() { return kavro::MakeFloatSafe<TC>(GetEffectiveValue()); }

    // SerializedProperty: int64 link index, then the value.
    void Write(kavro::PayloadWriter &out) const
    {
        out.PutInt32(m_iLink);
        kavro::PutValue<TC>(out, m_Value);
    }
    void Read(kavro::PayloadReader &in)
    {
        int32_t link = in.GetInt32();
        Value value = kavro::GetValue<TC>(in);
        Assign(link, value);
    }

protected:
    void Changed()
    {
        if (m_pOwner)
            m_pOwner->MarkChanged();
    }

    kavro::ObjectCore *ModelOfOwner() const
    {
        if (!m_pOwner)
            return nullptr;
        return m_pOwner->GetTypeCodeValue() == TC_MODEL ? m_pOwner : m_pOwner->GetParentCore();
    }

    kavro::ObjectCore *FindLink() const
    {
        if (m_iLink < 0)
            return nullptr;
        kavro::ObjectCore *model = ModelOfOwner();
        if (!model || static_cast<uint32_t>(m_iLink) >= model->GetModelListCount(kavro::ModelList::PropertyLinks))
            return nullptr;
        return model->GetModelListItem(kavro::ModelList::PropertyLinks, static_cast<uint32_t>(m_iLink));
    }

    kavro::ObjectCore *m_pOwner = nullptr;
    Value m_Value;
};

// x, y, z access of the point and vector types.
template <class Base>
class TXYZAccess : public Base
{
public:
    STDMETHODIMP GetX(double *out) override { return Get(this->m_Value.x, out); }
    STDMETHODIMP GetY(double *out) override { return Get(this->m_Value.y, out); }
    STDMETHODIMP GetZ(double *out) override { return Get(this->m_Value.z, out); }
    STDMETHODIMP SetX(double value) override { return Set(this->m_Value.x, value); }
    STDMETHODIMP SetY(double value) override { return Set(this->m_Value.y, value); }
    STDMETHODIMP SetZ(double value) override { return Set(this->m_Value.z, value); }
    STDMETHODIMP GetVCoord(UINT index, double *out) override
    {
        if (!out)
            return E_POINTER;
        if (index > 2)
            return E_INVALIDARG;
        *out = Component(index);
        return S_OK;
    }
    STDMETHODIMP SetVCoord(UINT index, double value) override
    {
        if (index > 2)
            return E_INVALIDARG;
        return Set(Component(index), value);
    }

protected:
    double &Component(UINT index)
    {
        return index == 0 ? this->m_Value.x : index == 1 ? this->m_Value.y : this->m_Value.z;
    }
    static HRESULT Get(double field, double *out)
    {
        if (!out)
            return E_POINTER;
        *out = field;
        return S_OK;
    }
    HRESULT Set(double &field, double value)
    {
        field = value;
        this->Changed();
        return S_OK;
    }
};

// Colour access of the coloured point types.
template <class Base>
class TColorAccess : public Base
{
public:
    STDMETHODIMP GetColor(COLORREF *out) override
    {
        if (!out)
            return E_POINTER;
        *out = this->m_Value.color;
        return S_OK;
    }
    STDMETHODIMP SetColor(COLORREF value) override
    {
        this->m_Value.color = value;
        this->Changed();
        return S_OK;
    }
};

// u, v access of the textured types.
template <class Base>
class TUVAccess : public Base
{
public:
    STDMETHODIMP GetU(double *out) override { return Get(this->m_Value.u, out); }
    STDMETHODIMP GetV(double *out) override { return Get(this->m_Value.v, out); }
    STDMETHODIMP SetU(double value) override { return Set(this->m_Value.u, value); }
    STDMETHODIMP SetV(double value) override { return Set(this->m_Value.v, value); }
    STDMETHODIMP GetTCoord(UINT index, double *out) override
    {
        if (!out)
            return E_POINTER;
        if (index > 1)
            return E_INVALIDARG;
        *out = index == 0 ? this->m_Value.u : this->m_Value.v;
        return S_OK;
    }
    STDMETHODIMP SetTCoord(UINT index, double value) override
    {
        if (index > 1)
            return E_INVALIDARG;
        return Set(index == 0 ? this->m_Value.u : this->m_Value.v, value);
    }

private:
    static HRESULT Get(double field, double *out)
    {
        if (!out)
            return E_POINTER;
        *out = field;
        return S_OK;
    }
    HRESULT Set(double &field, double value)
    {
        field = value;
        this->Changed();
        return S_OK;
    }
};

// ---- The eleven property classes -----------------------------------------------------------------

inline constexpr IID IIDList_BOOLProperty[] = {IID_IBOOLProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_DWORDProperty[] = {IID_IDWORDProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_INTProperty[] = {IID_IINTProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_DOUBLEProperty[] = {IID_IDOUBLEProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_COLORREFProperty[] = {IID_ICOLORREFProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_VERTEX3DProperty[] = {IID_IVERTEX3DProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_VECTOR3DProperty[] = {IID_IVECTOR3DProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_VERTEX3DCProperty[] = {IID_IVERTEX3DCProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_VERTEX3DTProperty[] = {IID_IVERTEX3DTProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_VERTEX3DCTProperty[] = {IID_IVERTEX3DCTProperty, IID_IProperty, IID_IUnknownEntry};
inline constexpr IID IIDList_TEXCOORDProperty[] = {IID_ITEXCOORDProperty, IID_IProperty, IID_IUnknownEntry};

class CBOOLProperty : public TProperty<IBOOLProperty, IIDList_BOOLProperty, TC_BOOL> {};
class CDWORDProperty : public TProperty<IDWORDProperty, IIDList_DWORDProperty, TC_DWORD> {};
class CINTProperty : public TProperty<IINTProperty, IIDList_INTProperty, TC_INT> {};
class CDOUBLEProperty : public TProperty<IDOUBLEProperty, IIDList_DOUBLEProperty, TC_DOUBLE> {};
class CCOLORREFProperty : public TProperty<ICOLORREFProperty, IIDList_COLORREFProperty, TC_COLORREF> {};
class CVERTEX3DProperty
    : public TXYZAccess<TProperty<IVERTEX3DProperty, IIDList_VERTEX3DProperty, TC_VERTEX3D>> {};
class CVECTOR3DProperty
    : public TXYZAccess<TProperty<IVECTOR3DProperty, IIDList_VECTOR3DProperty, TC_VECTOR3D>> {};
class CVERTEX3DCProperty
    : public TXYZAccess<TColorAccess<TProperty<IVERTEX3DCProperty, IIDList_VERTEX3DCProperty, TC_VERTEX3DC>>> {};
class CVERTEX3DTProperty
    : public TXYZAccess<TUVAccess<TProperty<IVERTEX3DTProperty, IIDList_VERTEX3DTProperty, TC_VERTEX3DT>>> {};
class CVERTEX3DCTProperty
    : public TXYZAccess<TColorAccess<TUVAccess<TProperty<IVERTEX3DCTProperty, IIDList_VERTEX3DCTProperty,
                                                         TC_VERTEX3DCT>>>> {};
class CTEXCOORDProperty : public TUVAccess<TProperty<ITEXCOORDProperty, IIDList_TEXCOORDProperty, TC_TEXCOORD>> {};
