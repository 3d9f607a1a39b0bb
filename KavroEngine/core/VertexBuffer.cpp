/*
 * Converts single vertex records between the four vertex formats and creates buffers by format.
 * Read unpacks a record into a Fields holding every attribute, Write packs one back in the target
 * layout, and ConvertVertex joins them, keeping only the attributes both formats share.
 * NewVertexBuffer maps a format code to the matching TVertexBuffer instance.
 */
#include "VertexBuffer.h"

#include "Factory.h"

#include <cstring>

namespace kavro {

namespace {

// Holds every attribute any format has; those the source format lacks stay zero.
struct Fields
{
    double x = 0, y = 0, z = 0, u = 0, v = 0;
    COLORREF color = 0;
};

bool HasColor(int format) { return format == VERTEXFORMAT_VERTEX3DC || format == VERTEXFORMAT_VERTEX3DCT; }
bool HasUV(int format) { return format == VERTEXFORMAT_VERTEX3DT || format == VERTEXFORMAT_VERTEX3DCT; }

// Any code other than the first three counts as the widest format, VERTEX3DCT, matching the
// default branches of Read and Write.
size_t RecordSize(int format)
{
    switch (format) {
    case VERTEXFORMAT_VERTEX3D: return sizeof(VERTEX3D);
    case VERTEXFORMAT_VERTEX3DC: return sizeof(VERTEX3DC);
    case VERTEXFORMAT_VERTEX3DT: return sizeof(VERTEX3DT);
    default: return sizeof(VERTEX3DCT);
    }
}

Fields Read(const void *record, int format)
{
    Fields f;
    switch (format) {
    case VERTEXFORMAT_VERTEX3D: {
        const VERTEX3D *v = static_cast<const VERTEX3D *>(record);
        f.x = v->x, f.y = v->y, f.z = v->z;
        break;
    }
    case VERTEXFORMAT_VERTEX3DC: {
        const VERTEX3DC *v = static_cast<const VERTEX3DC *>(record);
        f.x = v->x, f.y = v->y, f.z = v->z, f.color = v->color;
        break;
    }
    case VERTEXFORMAT_VERTEX3DT: {
        const VERTEX3DT *v = static_cast<const VERTEX3DT *>(record);
        f.x = v->x, f.y = v->y, f.z = v->z, f.u = v->u, f.v = v->v;
        break;
    }
    default: {
        const VERTEX3DCT *v = static_cast<const VERTEX3DCT *>(record);
        f.x = v->x, f.y = v->y, f.z = v->z, f.color = v->color, f.u = v->u, f.v = v->v;
        break;
    }
    }
    return f;
}

void Write(const Fields &f, void *record, int format)
{
    switch (format) {
    case VERTEXFORMAT_VERTEX3D: *static_cast<VERTEX3D *>(record) = VERTEX3D(f.x, f.y, f.z); break;
    case VERTEXFORMAT_VERTEX3DC: *static_cast<VERTEX3DC *>(record) = VERTEX3DC(f.x, f.y, f.z, f.color); break;
    case VERTEXFORMAT_VERTEX3DT: *static_cast<VERTEX3DT *>(record) = VERTEX3DT(f.x, f.y, f.z, f.u, f.v); break;
    default: *static_cast<VERTEX3DCT *>(record) = VERTEX3DCT(f.x, f.y, f.z, f.color, f.u, f.v); break;
    }
}

} // namespace

// A range check, so it holds only while the format constants run consecutively from VERTEX3D to
// VERTEX3DCT.
bool IsVertexFormat(int format)
{
    return format >= VERTEXFORMAT_VERTEX3D && format <= VERTEXFORMAT_VERTEX3DCT;
}

void ConvertVertex(const void *source, int sourceFormat, void *target, int targetFormat)
{
    if (sourceFormat == targetFormat) {
        memcpy(target, source, RecordSize(sourceFormat));
        return;
    }
    Fields in = Read(source, sourceFormat);
    Fields out;
    out.x = in.x, out.y = in.y, out.z = in.z;
    if (HasColor(sourceFormat) && HasColor(targetFormat))
        out.color = in.color;
    if (HasUV(sourceFormat) && HasUV(targetFormat))
        out.u = in.u, out.v = in.v;
    // Clearing the whole target first leaves padding and unwritten bytes zero. Example: VERTEX3DC
    // to VERTEX3DT keeps x, y, z, drops the colour, and u, v stay 0 because the source has none.
    memset(target, 0, RecordSize(targetFormat));
    Write(out, target, targetFormat);
}

} // namespace kavro

// Takes the buffer off its factory's list when it has a factory, so the factory does not keep a
// pointer to a destroyed buffer.
CVertexBufferBase::~CVertexBufferBase()
{
    if (m_pFactory)
        m_pFactory->UnlistVertexBuffer(this);
}

// Any code outside the four formats yields nullptr.
CVertexBufferBase *NewVertexBuffer(CKavroEngineFactory *factory, UINT format)
{
    switch (format) {
    case VERTEXFORMAT_VERTEX3D: return new TVertexBuffer<VERTEX3D, VERTEXFORMAT_VERTEX3D>(factory);
    case VERTEXFORMAT_VERTEX3DC: return new TVertexBuffer<VERTEX3DC, VERTEXFORMAT_VERTEX3DC>(factory);
    case VERTEXFORMAT_VERTEX3DT: return new TVertexBuffer<VERTEX3DT, VERTEXFORMAT_VERTEX3DT>(factory);
    case VERTEXFORMAT_VERTEX3DCT: return new TVertexBuffer<VERTEX3DCT, VERTEXFORMAT_VERTEX3DCT>(factory);
    default: return nullptr;
    }
}
