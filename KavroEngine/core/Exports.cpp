// Exported functions: the factory, creation by type code and the type tests.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>

#include "Factory.h"
#include "TypeCodes.h"

extern "C" {

// Both pointers are checked before the identifier. Any identifier other than the factory
// interface's gives E_UNEXPECTED, not E_NOINTERFACE.
HRESULT WINAPI CreateKavroEngineFactory(const GUID *riid, IKavroEngineFactory **out)
{
    if (!out || !riid)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IKavroEngineFactory))
        return E_UNEXPECTED;
    CKavroEngineFactory *factory = new CKavroEngineFactory;
    // The caller's reference is the one this QueryInterface adds to the new factory.
    return factory->QueryInterface(IID_IKavroEngineFactory, reinterpret_cast<void **>(out));
}

HRESULT WINAPI CreateKavroEngineObject(IKavroEngineFactory *factory, TYPECODE typeCode, IKavroEngineObject **out)
{
    // Forwards to the factory's creation by type code, which looks the code up among the
    // registered classes.
    return kavro::CreateObjectByTypeCode(factory, typeCode, out);
}

// Each type test forwards to its TypeCodes.h counterpart and returns that result unchanged.
BOOL WINAPI IsPrimitive(TYPECODE code) { return IsPrimitiveCode(code); }
BOOL WINAPI IsCylindricSolid(TYPECODE code) { return IsCylindricSolidCode(code); }
BOOL WINAPI IsProperty(TYPECODE code) { return IsPropertyCode(code); }
BOOL WINAPI IsTexture(TYPECODE code) { return IsTextureCode(code); }
BOOL WINAPI IsRenderObject(TYPECODE code) { return IsRenderObjectCode(code); }
BOOL WINAPI IsAdvancedObject(TYPECODE code) { return IsAdvancedObjectCode(code); }
BOOL WINAPI IsWideAreaObject(TYPECODE code) { return IsWideAreaObjectCode(code); }
BOOL WINAPI IsShader(TYPECODE code) { return IsShaderCode(code); }
BOOL WINAPI IsSameCategory(TYPECODE a, TYPECODE b) { return IsSameCategoryCode(a, b); }
BOOL WINAPI PropertyTypesAreCompatible(TYPECODE a, TYPECODE b) { return PropertyTypesCompatible(a, b); }

} // extern "C"
