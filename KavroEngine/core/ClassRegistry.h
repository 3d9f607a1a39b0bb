// The one table of creatable engine classes. Each class registers itself once, in its own
// source file, with KAVRO_REGISTER_CLASS; the factory's Create operations and
// CreateKavroEngineObject find classes here by identifier or by type code, so no other code
// lists the classes.
#pragma once

#include "ObjectCore.h"

namespace kavro {

// The factory operation that creates a class, which also fixes its object list.
enum class CreateRoute {
    RenderObject,       // CreateRenderObject: primitives and models
    PropertyLink,       // CreatePropertyLink
    Controller,         // CreateController
    Texture,            // CreateTexture
    Scene,              // CreateScene
    Camera,             // CreateCamera
    AdvancedObject,     // CreateAdvancedObject
    Shader,             // CreateShader
    SoundBuffer,        // CreateSoundBuffer
};

ObjectList ListOfRoute(CreateRoute route);
// The interface a new object of the route is handed out as.
const GUID &InterfaceOfRoute(CreateRoute route);

struct ClassRegistration
{
    TYPECODE typeCode;
    CreateRoute route;
    const GUID *classId;        // the identifier the creating operation takes
    const GUID *variantId;      // the second identifier (cylindric-solid variant, link class), or NULL
    ObjectCore *(*construct)();
    uint32_t instanceSize;      // counted by GetObjectMemorySize
    bool byTypeCode;            // CreateKavroEngineObject creates it (not the shaders)
    bool countsMemory;          // GetObjectMemorySize counts it (not the camera)
};

void RegisterEngineClass(const ClassRegistration &registration);
// Removes a registration (tests that register stand-in classes).
void UnregisterEngineClass(TYPECODE typeCode);
const ClassRegistration *FindClassByTypeCode(TYPECODE typeCode);
// The class of a route whose identifiers match; variantId is compared only when the
// registration has one.
const ClassRegistration *FindClass(CreateRoute route, const GUID *classId, const GUID *variantId);
// The first class of a route (the texture class serves every texture code).
const ClassRegistration *FindFirstClassOfRoute(CreateRoute route);

template <class C>
ObjectCore *ConstructClass()
{
    return static_cast<ObjectCore *>(new C);
}

struct ClassRegistrar
{
    explicit ClassRegistrar(const ClassRegistration &registration) { RegisterEngineClass(registration); }
};

} // namespace kavro

// KAVRO_REGISTER_CLASS(CTriangle, TC_TRIANGLE, RenderObject, &IID_ITriangle, NULL, true, true)
#define KAVRO_REGISTER_CLASS(Class, typeCode, route, classId, variantId, byTypeCode, countsMemory)          \
    static const kavro::ClassRegistrar KAVRO_REGISTRAR_NAME(__LINE__)(kavro::ClassRegistration{            \
        typeCode, kavro::CreateRoute::route, classId, variantId, &kavro::ConstructClass<Class>,           \
        static_cast<uint32_t>(sizeof(Class)), byTypeCode, countsMemory})
#define KAVRO_REGISTRAR_NAME(line) KAVRO_REGISTRAR_NAME2(line)
#define KAVRO_REGISTRAR_NAME2(line) g_ClassRegistrar##line
