/*
 * Keeps the table of engine class registrations and answers lookups on it. Each ClassRegistrar
 * built by KAVRO_REGISTER_CLASS adds one entry during static initialisation, and registering a
 * type code again replaces the earlier entry. Every lookup walks the table in the order entries
 * were added and returns the first match, as a pointer into the table. The route helpers map a
 * creation route to its object list and to the interface a new object is handed out as.
 */
#include "ClassRegistry.h"

namespace kavro {

namespace {

// A function-local static is built on first use, so the table already exists when the registrars
// in other source files run their static initialisers, whatever order those files are initialised
// in.
std_vector<ClassRegistration, 2> &Table()
{
    static std_vector<ClassRegistration, 2> table;
    return table;
}

// A null identifier never matches, not even another null, so a registration with a null classId is
// never found through FindClass.
bool SameId(const GUID *a, const GUID *b)
{
    return a && b && IsEqualGUID(*a, *b);
}

} // namespace

ObjectList ListOfRoute(CreateRoute route)
{
    switch (route) {
    case CreateRoute::RenderObject: return ObjectList::RenderObjects;
    case CreateRoute::PropertyLink: return ObjectList::PropertyLinks;
    case CreateRoute::Controller: return ObjectList::Controllers;
    case CreateRoute::Texture: return ObjectList::Textures;
    case CreateRoute::Scene: return ObjectList::Scenes;
    case CreateRoute::Camera: return ObjectList::Cameras;
    case CreateRoute::AdvancedObject: return ObjectList::AdvancedObjects;
    case CreateRoute::Shader: return ObjectList::Shaders;
    case CreateRoute::SoundBuffer: return ObjectList::SoundBuffers;
    }
    // Reached only for a value outside the enumerators; such a value falls back to the
    // render-object list.
    return ObjectList::RenderObjects;
}

const GUID &InterfaceOfRoute(CreateRoute route)
{
    switch (route) {
    case CreateRoute::PropertyLink: return IID_IPropertyLink;
    case CreateRoute::Controller: return IID_ILinkController;
    case CreateRoute::Texture: return IID_IKavroEngineTexture;
    case CreateRoute::Scene: return IID_IScene;
    case CreateRoute::Camera: return IID_ICamera;
    case CreateRoute::Shader: return IID_IKavroEngineShader;
    case CreateRoute::SoundBuffer: return IID_IKavroEngineSoundBuffer;
    case CreateRoute::RenderObject:
    // Render objects and advanced objects are both handed out as IRenderObject.
    case CreateRoute::AdvancedObject: break;
    }
    return IID_IRenderObject;
}

void RegisterEngineClass(const ClassRegistration &registration)
{
    // Removing any entry with the same type code first keeps at most one entry per code;
    // registering a code again replaces the earlier entry and moves it to the end of the table.
    UnregisterEngineClass(registration.typeCode);
    Table().Append(registration);
}

void UnregisterEngineClass(TYPECODE typeCode)
{
    std_vector<ClassRegistration, 2> &table = Table();
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        if (table[i].typeCode == typeCode) {
            // Stopping at the first match is enough because RegisterEngineClass never leaves two
            // entries with one type code.
            table.RemoveAt(i);
            return;
        }
}

const ClassRegistration *FindClassByTypeCode(TYPECODE typeCode)
{
    for (const ClassRegistration &r : Table())
        if (r.typeCode == typeCode)
            return &r;
    return nullptr;
}

const ClassRegistration *FindClass(CreateRoute route, const GUID *classId, const GUID *variantId)
{
    for (const ClassRegistration &r : Table()) {
        // The route and the class identifier must both match; a null identifier on either side
        // rules the entry out.
        if (r.route != route || !SameId(r.classId, classId))
            continue;
        // An entry without a variantId matches any variantId the caller passes, including null. An
        // entry with one needs an equal, non-null variantId.
        if (r.variantId && !SameId(r.variantId, variantId))
            continue;
        return &r;
    }
    return nullptr;
}

const ClassRegistration *FindFirstClassOfRoute(CreateRoute route)
{
    // The first entry of the route in table order wins, so which class serves the route depends on
    // the order of registration.
    for (const ClassRegistration &r : Table())
        if (r.route == route)
            return &r;
    return nullptr;
}

} // namespace kavro
