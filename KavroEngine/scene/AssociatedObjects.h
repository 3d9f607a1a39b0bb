// The associated-object list of a wide-area object (grass, liquid): int32 indices into the
// child list of the model that holds the object, -1 for none. The wide-area template derives
// from AssociatedObjects so that the model can renumber the entries when its children are
// removed or moved.
#pragma once

#include "ObjectCore.h"

#include <cstdint>

namespace kavro {

class AssociatedObjects
{
public:
    virtual uint32_t GetAssociatedObjectCount() = 0;
    virtual int32_t &AssociatedObject(uint32_t index) = 0;

protected:
    ~AssociatedObjects() = default;
};

// The list of an object that keeps one, or NULL.
inline AssociatedObjects *AssociatedObjectsOf(ObjectCore *object)
{
    return dynamic_cast<AssociatedObjects *>(object);
}

} // namespace kavro
