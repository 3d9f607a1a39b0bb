// Helpers of the solid tests.
#pragma once

#include "GLBufferObject.h"

// The client copy of the draw vertices of a buffer object in an object's draw data.
template <class T>
const std_vector<T, 1> &DrawVertices(const TGLBufferObject<T> &buffer)
{
    return const_cast<TGLBufferObject<T> &>(buffer).Vertices();
}
