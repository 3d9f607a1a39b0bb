// Exported property accessors. The plain forwarders make one call into the property. The
// type-testing accessors read the property's type code, query the typed interface of that type,
// make one call through it and release it; a NULL or wrongly typed property is reported in the
// message box and answered with 0 or a zero value.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>

#include "Helpers.h"

#include <initializer_list>

namespace {

// The typed interface of each property type code.
const IID *InterfaceOf(TYPECODE code)
{
    // Null for codes with no typed interface. WithTyped reaches this only after the code has been
    // found in its list, and every code in the three lists has a case here.
    switch (code) {
    case TC_VERTEX3D: return &IID_IVERTEX3DProperty;
    case TC_VERTEX3DC: return &IID_IVERTEX3DCProperty;
    case TC_VERTEX3DT: return &IID_IVERTEX3DTProperty;
    case TC_VERTEX3DCT: return &IID_IVERTEX3DCTProperty;
    case TC_VECTOR3D: return &IID_IVECTOR3DProperty;
    case TC_TEXCOORD: return &IID_ITEXCOORDProperty;
    case TC_COLORREF: return &IID_ICOLORREFProperty;
    default: return nullptr;
    }
}

void Report(const char *name, const char *problem)
{
    // The name and the problem are joined; for example, "get_x" and "() piProperty == NULL" give
    // "get_x() piProperty == NULL". The text goes in as an argument to "%s", so a percent sign in
    // it is not read as a format.
    char text[256];
    CopyStringA(text, name, sizeof(text));
    AppendStringA(text, sizeof(text), problem);
    ShowMessage("%s", text);
}

// Runs call(typed interface, type code) when the property is one of types; false (after the
// message) otherwise.
template <class Call>
bool WithTyped(IProperty *property, const char *name, std::initializer_list<TYPECODE> types, Call call)
{
    // A NULL property is reported and nothing is called.
    if (!property) {
        Report(name, "() piProperty == NULL");
        return false;
    }
    TYPECODE code = 0;
    property->GetTypeCode(&code);
    bool served = false;
    // served turns true once any listed code equals the property's code and stays true.
    for (TYPECODE t : types)
        served = served || t == code;
    if (!served) {
        Report(name, "() wrong property type");
        return false;
    }
    IUnknown *typed = nullptr;
    // A failed or empty query returns false without a message.
    if (FAILED(property->QueryInterface(*InterfaceOf(code), reinterpret_cast<void **>(&typed))) || !typed)
        return false;
    // The typed interface is valid only during call and is released right after it.
    call(typed, code);
    typed->Release();
    return true;
}

// TC_VECTOR3D is in the point list, so get_x and set_x work on vectors as well as on the four
// vertex types.
const std::initializer_list<TYPECODE> kPointTypes = {TC_VERTEX3D, TC_VERTEX3DC, TC_VERTEX3DT, TC_VERTEX3DCT,
                                                     TC_VECTOR3D};
const std::initializer_list<TYPECODE> kUVTypes = {TC_VERTEX3DT, TC_VERTEX3DCT, TC_TEXCOORD};
const std::initializer_list<TYPECODE> kColorTypes = {TC_VERTEX3DC, TC_VERTEX3DCT, TC_COLORREF};

// Calls op on the typed interface of a point or vector type (all five declare the same x, y, z
// operations at their own slots).
template <class Op>
void OnPoint(IUnknown *typed, TYPECODE code, Op op)
{
    // Each code is cast to its own interface before the call, so the operation goes through that
    // interface's own slot.
    switch (code) {
    case TC_VERTEX3D: op(static_cast<IVERTEX3DProperty *>(typed)); break;
    case TC_VERTEX3DC: op(static_cast<IVERTEX3DCProperty *>(typed)); break;
    case TC_VERTEX3DT: op(static_cast<IVERTEX3DTProperty *>(typed)); break;
    case TC_VERTEX3DCT: op(static_cast<IVERTEX3DCTProperty *>(typed)); break;
    // TC_VECTOR3D is the only point code left at this default.
    default: op(static_cast<IVECTOR3DProperty *>(typed)); break;
    }
}

template <class Op>
void OnUV(IUnknown *typed, TYPECODE code, Op op)
{
    switch (code) {
    case TC_VERTEX3DT: op(static_cast<IVERTEX3DTProperty *>(typed)); break;
    case TC_VERTEX3DCT: op(static_cast<IVERTEX3DCTProperty *>(typed)); break;
    // TC_TEXCOORD is the only UV code left at this default.
    default: op(static_cast<ITEXCOORDProperty *>(typed)); break;
    }
}

double GetPointComponent(IProperty *property, const char *name, int index)
{
    // value starts at 0.0 and is returned unchanged when no call is made, so a refused property
    // reads as 0.0.
    double value = 0.0;
    WithTyped(property, name, kPointTypes, [&](IUnknown *typed, TYPECODE code) {
        OnPoint(typed, code, [&](auto *p) { p->GetVCoord(static_cast<UINT>(index), &value); });
    });
    return value;
}

int SetPointComponent(IProperty *property, const char *name, int index, double value)
{
    // The result is 1 whenever the call was made, whatever SetVCoord itself answered. It is 0 only
    // for a NULL property, a wrong type or a failed query.
    return WithTyped(property, name, kPointTypes, [&](IUnknown *typed, TYPECODE code) {
        OnPoint(typed, code, [&](auto *p) { p->SetVCoord(static_cast<UINT>(index), value); });
    }) ? 1 : 0;
}

double GetUVComponent(IProperty *property, const char *name, bool u)
{
    double value = 0.0;
    WithTyped(property, name, kUVTypes, [&](IUnknown *typed, TYPECODE code) {
        // One lambda serves both components; u true reads U and u false reads V.
        OnUV(typed, code, [&](auto *p) { u ? p->GetU(&value) : p->GetV(&value); });
    });
    return value;
}

int SetUVComponent(IProperty *property, const char *name, bool u, double value)
{
    return WithTyped(property, name, kUVTypes, [&](IUnknown *typed, TYPECODE code) {
        OnUV(typed, code, [&](auto *p) { u ? p->SetU(value) : p->SetV(value); });
    }) ? 1 : 0;
}

// Whole-value access of one type through its typed interface I.
template <class I, class V>
V GetWhole(IProperty *property, const char *name, TYPECODE type)
{
    // V{} zero-initialises the value, so a refused property reads as an all-zero vertex, vector or
    // texture coordinate.
    V value{};
    // Only the one type code is accepted, so a TC_VERTEX3DCT property given to get_vertex3d is
    // refused with a message, unlike get_x.
    WithTyped(property, name, {type}, [&](IUnknown *typed, TYPECODE) { static_cast<I *>(typed)->GetValue(&value); });
    return value;
}

template <class I, class V>
int SetWhole(IProperty *property, const char *name, TYPECODE type, const V *value)
{
    // The caller's pointer is passed straight to SetValue; as with the other setters, 1 means the
    // call was made.
    return WithTyped(property, name, {type},
                     [&](IUnknown *typed, TYPECODE) { static_cast<I *>(typed)->SetValue(value); }) ? 1 : 0;
}

} // namespace

extern "C" {

// ---- Plain forwarders ---------------------------------------------------------------------------

int WINAPI get_link(IProperty *property)
{
    // link starts at -1 and is returned unchanged when GetLink does not write it.
    int link = -1;
    property->GetLink(&link);
    return link;
}

HRESULT WINAPI set_link(IProperty *property, int link) { return property->SetLink(link); }

BOOL WINAPI get_bool(IBOOLProperty *property)
{
    // The plain forwarders have no NULL or type test, unlike the type-testing accessors; a valid
    // property of the named interface is a precondition.
    BOOL value = FALSE;
    property->GetValue(&value);
    return value;
}

DWORD WINAPI get_dword(IDWORDProperty *property)
{
    DWORD value = 0;
    property->GetValue(&value);
    return value;
}

int WINAPI get_int(IINTProperty *property)
{
    int value = 0;
    property->GetValue(&value);
    return value;
}

double WINAPI get_double(IDOUBLEProperty *property)
{
    double value = 0.0;
    property->GetValue(&value);
    return value;
}

// These setters return the property's own HRESULT, whereas the type-testing setters return 1 or 0.
HRESULT WINAPI set_bool(IBOOLProperty *property, BOOL value) { return property->SetValue(value); }
HRESULT WINAPI set_dword(IDWORDProperty *property, DWORD value) { return property->SetValue(value); }
HRESULT WINAPI set_int(IINTProperty *property, int value) { return property->SetValue(value); }
HRESULT WINAPI set_double(IDOUBLEProperty *property, double value) { return property->SetValue(value); }

// ---- Type-testing accessors ---------------------------------------------------------------------

double WINAPI get_x(IProperty *property) { return GetPointComponent(property, "get_x", 0); }
// The index picks the coordinate: 0 for x, 1 for y, 2 for z.
double WINAPI get_y(IProperty *property) { return GetPointComponent(property, "get_y", 1); }
double WINAPI get_z(IProperty *property) { return GetPointComponent(property, "get_z", 2); }
int WINAPI set_x(IProperty *property, double value) { return SetPointComponent(property, "set_x", 0, value); }
int WINAPI set_y(IProperty *property, double value) { return SetPointComponent(property, "set_y", 1, value); }
int WINAPI set_z(IProperty *property, double value) { return SetPointComponent(property, "set_z", 2, value); }

// An index outside 0..2 is refused by the property; the answer is then 0.0.
double WINAPI get_v_coord(IProperty *property, int index)
{
    // The index goes to GetVCoord unchecked, apart from the conversion to UINT.
    return GetPointComponent(property, "get_v_coord", index);
}

int WINAPI set_v_coord(IProperty *property, int index, double value)
{
    return SetPointComponent(property, "set_v_coord", index, value);
}

// u true selects the U component and false selects V.
double WINAPI get_u(IProperty *property) { return GetUVComponent(property, "get_u", true); }
double WINAPI get_v(IProperty *property) { return GetUVComponent(property, "get_v", false); }
int WINAPI set_u(IProperty *property, double value) { return SetUVComponent(property, "set_u", true, value); }
int WINAPI set_v(IProperty *property, double value) { return SetUVComponent(property, "set_v", false, value); }

COLORREF WINAPI get_color(IProperty *property)
{
    // The colour starts at 0, so a refused property reads as 0.
    COLORREF color = 0;
    WithTyped(property, "get_color", kColorTypes, [&](IUnknown *typed, TYPECODE code) {
        // Vertex types carry their colour through GetColor, and a COLORREF property carries it as
        // its whole value.
        if (code == TC_VERTEX3DC)
            static_cast<IVERTEX3DCProperty *>(typed)->GetColor(&color);
        else if (code == TC_VERTEX3DCT)
            static_cast<IVERTEX3DCTProperty *>(typed)->GetColor(&color);
        else
            static_cast<ICOLORREFProperty *>(typed)->GetValue(&color);
    });
    return color;
}

int WINAPI set_color(IProperty *property, COLORREF value)
{
    return WithTyped(property, "set_color", kColorTypes, [&](IUnknown *typed, TYPECODE code) {
        // The setter picks the interface the same way get_color does; 1 means the call was made.
        if (code == TC_VERTEX3DC)
            static_cast<IVERTEX3DCProperty *>(typed)->SetColor(value);
        else if (code == TC_VERTEX3DCT)
            static_cast<IVERTEX3DCTProperty *>(typed)->SetColor(value);
        else
            static_cast<ICOLORREFProperty *>(typed)->SetValue(value);
    }) ? 1 : 0;
}

// Only TC_VERTEX3D is accepted, the type AddBox and SetCentre use for centres.
VERTEX3D WINAPI get_vertex3d(IProperty *property)
{
    return GetWhole<IVERTEX3DProperty, VERTEX3D>(property, "get_vertex3d", TC_VERTEX3D);
}
int WINAPI set_vertex3d(IProperty *property, const VERTEX3D *value)
{
    return SetWhole<IVERTEX3DProperty>(property, "set_vertex3d", TC_VERTEX3D, value);
}
VERTEX3DC WINAPI get_vertex3dc(IProperty *property)
{
    return GetWhole<IVERTEX3DCProperty, VERTEX3DC>(property, "get_vertex3dc", TC_VERTEX3DC);
}
int WINAPI set_vertex3dc(IProperty *property, const VERTEX3DC *value)
{
    return SetWhole<IVERTEX3DCProperty>(property, "set_vertex3dc", TC_VERTEX3DC, value);
}
VERTEX3DT WINAPI get_vertex3dt(IProperty *property)
{
    return GetWhole<IVERTEX3DTProperty, VERTEX3DT>(property, "get_vertex3dt", TC_VERTEX3DT);
}
int WINAPI set_vertex3dt(IProperty *property, const VERTEX3DT *value)
{
    return SetWhole<IVERTEX3DTProperty>(property, "set_vertex3dt", TC_VERTEX3DT, value);
}
VERTEX3DCT WINAPI get_vertex3dct(IProperty *property)
{
    return GetWhole<IVERTEX3DCTProperty, VERTEX3DCT>(property, "get_vertex3dct", TC_VERTEX3DCT);
}
int WINAPI set_vertex3dct(IProperty *property, const VERTEX3DCT *value)
{
    return SetWhole<IVERTEX3DCTProperty>(property, "set_vertex3dct", TC_VERTEX3DCT, value);
}
TEXCOORD WINAPI get_texcoord(IProperty *property)
{
    return GetWhole<ITEXCOORDProperty, TEXCOORD>(property, "PROCNAME", TC_TEXCOORD);
}
int WINAPI set_texcoord(IProperty *property, const TEXCOORD *value)
{
    return SetWhole<ITEXCOORDProperty>(property, "PROCNAME", TC_TEXCOORD, value);
}
VECTOR3D WINAPI get_vector3d(IProperty *property)
{
    return GetWhole<IVECTOR3DProperty, VECTOR3D>(property, "PROCNAME", TC_VECTOR3D);
}
int WINAPI set_vector3d(IProperty *property, const VECTOR3D *value)
{
    return SetWhole<IVECTOR3DProperty>(property, "PROCNAME", TC_VECTOR3D, value);
}

} // extern "C"
