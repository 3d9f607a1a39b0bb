// Property links: named engine objects holding one value of one property type twice, a default
// value (saved with the model) and a current value (which the model's link controller
// overwrites as animation time runs). Properties linked to a link take their value from it.
//
// The eleven classes are one template; they differ in the value type, the type code, the class
// identifier, the word in the default name and the default value.
#pragma once

#include "EngineObject.h"
#include "Property.h"

#include <KavroEngine/KavroInterfaces.h>

namespace kavro {

constexpr int64_t SN_PROPERTY_DEFAULT_VALUE = 0;

template <TYPECODE TC> struct LinkTraits;

#define KAVRO_LINK_TRAITS(tc, word, clsid, defaultExpr)                                           \
    template <> struct LinkTraits<tc>                                                             \
    {                                                                                             \
        static constexpr const char *kName = word " Property";                                    \
        static const GUID &ClassId() { return clsid; }                                            \
        static typename PropertyTraits<tc>::Value Default() { return defaultExpr; }               \
    }

constexpr COLORREF kLinkDefaultColor = 0x7FFF7F3F;

KAVRO_LINK_TRAITS(TC_BOOL, "BOOL", CLSID_BOOLPropertyLink, FALSE);
KAVRO_LINK_TRAITS(TC_DWORD, "DWORD", CLSID_DWORDPropertyLink, 0);
KAVRO_LINK_TRAITS(TC_INT, "INT", CLSID_INTPropertyLink, 0);
KAVRO_LINK_TRAITS(TC_DOUBLE, "DOUBLE", CLSID_DOUBLEPropertyLink, 0.0);
KAVRO_LINK_TRAITS(TC_VERTEX3D, "VERTEX3D", CLSID_VERTEX3DPropertyLink, VERTEX3D(0, 0, 0));
KAVRO_LINK_TRAITS(TC_VERTEX3DC, "VERTEX3DC", CLSID_VERTEX3DCPropertyLink, VERTEX3DC(0, 0, 0, kLinkDefaultColor));
KAVRO_LINK_TRAITS(TC_VERTEX3DT, "VERTEX3DT", CLSID_VERTEX3DTPropertyLink, VERTEX3DT(0, 0, 0, 0, 0));
KAVRO_LINK_TRAITS(TC_VERTEX3DCT, "VERTEX3DCT", CLSID_VERTEX3DCTPropertyLink,
                  VERTEX3DCT(0, 0, 0, kLinkDefaultColor, 0, 0));
KAVRO_LINK_TRAITS(TC_TEXCOORD, "TEXCOORD", CLSID_TEXCOORDPropertyLink, TEXCOORD(0, 0));
KAVRO_LINK_TRAITS(TC_VECTOR3D, "VECTOR3D", CLSID_VECTOR3DPropertyLink, VECTOR3D(1, 1, 1));
KAVRO_LINK_TRAITS(TC_COLORREF, "COLORREF", CLSID_COLORREFPropertyLink, kLinkDefaultColor);

#undef KAVRO_LINK_TRAITS

// The link class identifier of a property type code; NULL for any other code.
const GUID *LinkClassIdOf(TYPECODE typeCode);

// The default-value payload of a link: integers as int64 (BOOL and INT sign-extended, DWORD
// zero-extended), doubles as they are, colours as SerializedColor; VERTEX3DCT puts its colour
// last, after u and v.
template <TYPECODE TC>
void PutLinkValue(PayloadWriter &out, const typename PropertyTraits<TC>::Value &value)
{
    if constexpr (TC == TC_DWORD) {
        out.PutUInt32(value);
    } else if constexpr (TC == TC_VERTEX3DCT) {
        out.PutDouble(value.x);
        out.PutDouble(value.y);
        out.PutDouble(value.z);
        out.PutDouble(value.u);
        out.PutDouble(value.v);
        out.PutColor(value.color);
    } else {
        PutValue<TC>(out, value);
    }
}

// Reads what PutLinkValue wrote: integers keep their low 32 bits, doubles come back float-safe.
template <TYPECODE TC>
typename PropertyTraits<TC>::Value GetLinkValue(PayloadReader &in)
{
    if constexpr (TC == TC_VERTEX3DCT) {
        VERTEX3DCT value{};
        value.x = FloatSafe(in.GetDouble());
        value.y = FloatSafe(in.GetDouble());
        value.z = FloatSafe(in.GetDouble());
        value.u = FloatSafe(in.GetDouble());
        value.v = FloatSafe(in.GetDouble());
        value.color = in.GetColor();
        return value;
    } else {
        return GetValue<TC>(in);
    }
}

// Bytes of a default-value payload.
constexpr uint32_t LinkValueBytes(TYPECODE tc)
{
    return SerializedPropertySize(tc) - 8;
}

} // namespace kavro

template <TYPECODE TC, const IID *IIDList>
class TPropertyLink : public TKavroEngineObject<IPropertyLink, IIDList>
{
public:
    using Value = typename kavro::PropertyTraits<TC>::Value;
    static constexpr TYPECODE kTypeCode = TC;

    TPropertyLink() : m_Default(kavro::LinkTraits<TC>::Default()), m_Current(m_Default)
    {
        this->SetNameTextA(kavro::LinkTraits<TC>::kName);
    }

    // IPropertyLink
    STDMETHODIMP GetDefaultValue(void *out) override
    {
        if (!out)
            return E_POINTER;
        *static_cast<Value *>(out) = m_Default;
        return S_OK;
    }
    STDMETHODIMP SetDefaultValue(const void *value) override
    {
        if (!value)
            return E_POINTER;
        m_Default = kavro::MakeFloatSafe<TC>(*static_cast<const Value *>(value));
        return S_OK;
    }
    STDMETHODIMP GetValue(void *out) override
    {
        if (!out)
            return E_POINTER;
        *static_cast<Value *>(out) = m_Current;
        return S_OK;
    }
    STDMETHODIMP SetValue(const void *value) override
    {
        m_Current = kavro::MakeFloatSafe<TC>(value ? *static_cast<const Value *>(value) : m_Default);
        return S_OK;
    }

    // ObjectCore
    void DescribeSections(kavro::SectionList &sections) override
    {
        TKavroEngineObject<IPropertyLink, IIDList>::DescribeSections(sections);
        sections.Add(kavro::SN_PROPERTY_DEFAULT_VALUE, "SN_PROPERTY_DEFAULT_VALUE");
    }
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override
    {
        if (id != kavro::SN_PROPERTY_DEFAULT_VALUE) {
            TKavroEngineObject<IPropertyLink, IIDList>::ReadSection(id, payload);
            return;
        }
        // A payload too short for the value leaves the default value as it was.
        bool complete = payload.Remaining() >= kavro::LinkValueBytes(TC);
        Value value = kavro::GetLinkValue<TC>(payload);
        if (complete)
            m_Default = value;
    }
    void WriteSections(kavro::SectionWriter &writer) override
    {
        TKavroEngineObject<IPropertyLink, IIDList>::WriteSections(writer);
        writer.Section(kavro::SN_PROPERTY_DEFAULT_VALUE,
                       [&](kavro::PayloadWriter &w) { kavro::PutLinkValue<TC>(w, m_Default); });
    }
    void FinishRead() override { m_Current = m_Default; }
    bool GetLinkValues(kavro::LinkValues &values) override
    {
        values.typeCode = TC;
        values.defaultValue = &m_Default;
        values.currentValue = &m_Current;
        return true;
    }

    // Direct access: the link controller writes the current value, the renumbering of packed
    // indices the default value; neither applies the float-safe rule.
    Value &DefaultValue() { return m_Default; }
    Value &CurrentValue() { return m_Current; }

private:
    Value m_Default;
    Value m_Current;
};

#define KAVRO_PROPERTY_LINK_CLASS(T)                                                                \
    inline constexpr IID IIDList_##T##PropertyLink[] = {IID_IPropertyLink, IID_IKavroEngineObject,    \
                                                         IID_IUnknownEntry};                          \
    class C##T##PropertyLink : public TPropertyLink<TC_##T, IIDList_##T##PropertyLink> {}

KAVRO_PROPERTY_LINK_CLASS(BOOL);
KAVRO_PROPERTY_LINK_CLASS(DWORD);
KAVRO_PROPERTY_LINK_CLASS(INT);
KAVRO_PROPERTY_LINK_CLASS(DOUBLE);
KAVRO_PROPERTY_LINK_CLASS(VERTEX3D);
KAVRO_PROPERTY_LINK_CLASS(VERTEX3DC);
KAVRO_PROPERTY_LINK_CLASS(VERTEX3DT);
KAVRO_PROPERTY_LINK_CLASS(VERTEX3DCT);
KAVRO_PROPERTY_LINK_CLASS(TEXCOORD);
KAVRO_PROPERTY_LINK_CLASS(VECTOR3D);
KAVRO_PROPERTY_LINK_CLASS(COLORREF);

#undef KAVRO_PROPERTY_LINK_CLASS
