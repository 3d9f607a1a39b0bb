/*
 * Maps each property type code to the class identifier of its link class and registers the eleven
 * link classes with the class registry.
 */
#include "PropertyLink.h"

#include "ClassRegistry.h"

namespace kavro {

const GUID *LinkClassIdOf(TYPECODE typeCode)
{
    switch (typeCode) {
    // Each case returns the address of the identifier LinkTraits holds, the same GUID the
    // registration below passes.
    case TC_BOOL: return &LinkTraits<TC_BOOL>::ClassId();
    case TC_DWORD: return &LinkTraits<TC_DWORD>::ClassId();
    case TC_INT: return &LinkTraits<TC_INT>::ClassId();
    case TC_DOUBLE: return &LinkTraits<TC_DOUBLE>::ClassId();
    case TC_VERTEX3D: return &LinkTraits<TC_VERTEX3D>::ClassId();
    case TC_VERTEX3DC: return &LinkTraits<TC_VERTEX3DC>::ClassId();
    case TC_VERTEX3DT: return &LinkTraits<TC_VERTEX3DT>::ClassId();
    case TC_VERTEX3DCT: return &LinkTraits<TC_VERTEX3DCT>::ClassId();
    case TC_TEXCOORD: return &LinkTraits<TC_TEXCOORD>::ClassId();
    case TC_VECTOR3D: return &LinkTraits<TC_VECTOR3D>::ClassId();
    case TC_COLORREF: return &LinkTraits<TC_COLORREF>::ClassId();
    // Any other code, TC_MODEL for one, has no link class and gives NULL.
    default: return nullptr;
    }
}

} // namespace kavro

// Pastes the type word into every name: KAVRO_REGISTER_LINK(INT) registers CINTPropertyLink under
// TC_INT and PropertyLink with &CLSID_INTPropertyLink.
#define KAVRO_REGISTER_LINK(T)                                                                      \
    KAVRO_REGISTER_CLASS(C##T##PropertyLink, TC_##T, PropertyLink, &CLSID_##T##PropertyLink, NULL, true, true)

KAVRO_REGISTER_LINK(BOOL);
KAVRO_REGISTER_LINK(DWORD);
KAVRO_REGISTER_LINK(INT);
KAVRO_REGISTER_LINK(DOUBLE);
KAVRO_REGISTER_LINK(VERTEX3D);
KAVRO_REGISTER_LINK(VERTEX3DC);
KAVRO_REGISTER_LINK(VERTEX3DT);
KAVRO_REGISTER_LINK(VERTEX3DCT);
KAVRO_REGISTER_LINK(TEXCOORD);
KAVRO_REGISTER_LINK(VECTOR3D);
KAVRO_REGISTER_LINK(COLORREF);
