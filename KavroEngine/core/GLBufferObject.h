// A draw vertex array with an optional OpenGL buffer object. Owners without linked properties
// upload their draw data once into a static buffer and free the client copy; the buffer's name
// goes back to the factory for deletion in its own context when the array is destroyed.
#pragma once

#include "GLBackend.h"
#include "ObjectCore.h"
#include "Vector.h"

// Draw vertex formats.
struct VERTEX3F { float x, y, z; };
struct VERTEX3FC { float x, y, z; uint8_t r, g, b, a; };
struct VERTEX3FT { float x, y, z, s, t; };
struct VERTEX3FNT { float x, y, z, nx, ny, nz, s, t; };
struct VERTEX3FNCT { float x, y, z, nx, ny, nz; uint8_t r, g, b, a; float s, t; };

namespace kavro {

// The factory side of a buffer object: resolving the owner's factory, queueing a buffer name
// for deletion, and the upload itself.
CKavroEngineFactory *FactoryOfBufferOwner(IUnknown *owner, bool &ownerIsFactory);
void QueueBufferDeletion(CKavroEngineFactory *factory, const GLResource &buffer);
// Creates the static buffer when the factory allows it (support, setting 7) and a context is
// current; answers true when the buffer now exists.
bool UploadStaticBuffer(CKavroEngineFactory *factory, GLResource &buffer, const void *data, size_t bytes);
// Deletes the buffer at once when its context is current (unbinding the array buffer first),
// else queues it for its own context; the name becomes 0.
void DiscardStaticBuffer(CKavroEngineFactory *factory, GLResource &buffer);

} // namespace kavro

template <class T>
class TGLBufferObject
{
public:
    TGLBufferObject() = default;
    TGLBufferObject(const TGLBufferObject &) = delete;
    TGLBufferObject &operator=(const TGLBufferObject &) = delete;
    ~TGLBufferObject()
    {
        if (m_Buffer.name) {
            IsDynamic();
            if (!m_bOwnerIsFactory)
                kavro::QueueBufferDeletion(m_pFactory, m_Buffer);
        }
        m_Vertices.Free();
    }

    // The render object (or the factory, for its occlusion box) that holds the array.
    void SetOwner(IUnknown *owner) { m_pOwner = owner; }

    // 1 when the owner is not the factory and has linked properties: its draw data may change
    // every frame and stay in client memory.
    BOOL IsDynamic()
    {
        if (!m_pFactory && m_pOwner)
            m_pFactory = kavro::FactoryOfBufferOwner(m_pOwner, m_bOwnerIsFactory);
        if (m_bOwnerIsFactory || !m_pOwner)
            return FALSE;
        kavro::ObjectCore *owner = kavro::CoreOf(m_pOwner);
        return owner && owner->HasLinks() ? TRUE : FALSE;
    }

    // Moves the vertices into a static buffer when the owner is not dynamic, no buffer exists
    // yet and there are vertices; the client copy is freed then. A client copy beside a buffer
    // was rebuilt after the upload: the buffer is stale and goes first.
    void Upload()
    {
        if (m_Buffer.name && m_Vertices.GetCount() != 0)
            Discard();
        if (IsDynamic() || m_Buffer.name || m_Vertices.GetCount() == 0)
            return;
        if (kavro::UploadStaticBuffer(m_pFactory, m_Buffer, m_Vertices.GetData(), m_Vertices.GetUsedBytes())) {
            m_uBufferCount = m_Vertices.GetCount();
            m_Vertices.Free();
        }
    }

    // Drops the buffer (the draw data are being rebuilt); the client copy stays.
    void Discard()
    {
        if (!m_Buffer.name)
            return;
        IsDynamic();
        kavro::DiscardStaticBuffer(m_pFactory, m_Buffer);
    }

    // Where the vertex pointers point: 0 (into the bound buffer) when the vertices live in the
    // buffer, else the client copy.
    const char *PointerBase() const
    {
        return m_Buffer.name ? nullptr : reinterpret_cast<const char *>(m_Vertices.GetData());
    }

    // The vertices to draw: those in the buffer, else those of the client copy.
    uint32_t Count() const { return m_Buffer.name ? m_uBufferCount : m_Vertices.GetCount(); }

    std_vector<T, 1> &Vertices() { return m_Vertices; }
    const kavro::GLResource &Buffer() const { return m_Buffer; }

private:
    kavro::GLResource m_Buffer;
    CKavroEngineFactory *m_pFactory = nullptr;
    IUnknown *m_pOwner = nullptr;
    bool m_bOwnerIsFactory = false;
    uint32_t m_uBufferCount = 0;
    std_vector<T, 1> m_Vertices;
};
