// Geometry submission: immediate mode, client-side vertex arrays and vertex buffer objects, each
// draw call in a scene of its own.
#include "GLState.h"

#include <cstring>

using namespace kgl;

namespace {

// Starts from solid so that the caller still has a usable fill mode if the device leaves the value
// unwritten.
DWORD FillMode(IDirect3DDevice9 *device)
{
    DWORD fill = D3DFILL_SOLID;
    device->GetRenderState(D3DRS_FILLMODE, &fill);
    return fill;
}

// A count of 0 means PrimitiveFor or a caller found nothing to draw; skipping it keeps
// zero-primitive calls away from the device.
void DrawUP(IDirect3DDevice9 *device, D3DPRIMITIVETYPE type, UINT count, const GLVERTEX *v)
{
    if (count)
        device->DrawPrimitiveUP(type, count, v, sizeof(GLVERTEX));
}

// The vertex range given to the device is always 0..vertexCount-1 of the gathered list, and the
// indices are always 32-bit.
void DrawIndexedUP(IDirect3DDevice9 *device, D3DPRIMITIVETYPE type, UINT vertexCount, UINT count,
                   const uint32_t *indices, const GLVERTEX *v)
{
    if (count)
        device->DrawIndexedPrimitiveUP(type, 0, vertexCount, count, indices, D3DFMT_INDEX32, v, sizeof(GLVERTEX));
}

// Quads as fans of two triangles, or with a non-solid fill as closed outlines of four segments;
// quad strips as strips of two triangles. `at(k)` gives the four corners of piece k.
template <class DrawFan, class DrawOutline, class DrawStrip>
bool DrawQuadPieces(IDirect3DDevice9 *device, GLenum mode, UINT n, DrawFan fan, DrawOutline outline,
                    DrawStrip strip)
{
    // The fill mode is read once for the whole call; n / 4 drops trailing vertices, so 10 vertices
    // give 2 quads and 2 unused vertices.
    if (mode == gl::QUADS) {
        bool solid = FillMode(device) == D3DFILL_SOLID;
        for (UINT k = 0; k < n / 4; ++k)
            solid ? fan(4 * k) : outline(4 * k);
        return true;
    }
    if (mode == gl::QUAD_STRIP) {
        // The n >= 4 test keeps n / 2 - 1 from wrapping below zero for n of 0 or 1; 6 vertices
        // give pieces at 0 and 2 (vertices 0-3 and 2-5), and with 7 the last vertex is unused.
        for (UINT k = 0; n >= 4 && k < n / 2 - 1; ++k)
            strip(2 * k);
        return true;
    }
    return false;
}

// Bytes between two elements of a client array: the stored stride, or the tightly packed size.
size_t ElementStride(const CLIENTARRAY &a, size_t packed)
{
    return a.stride > 0 ? static_cast<size_t>(a.stride) : packed;
}

// An enabled array with no pointer is treated as disabled, so its attribute comes from the current
// values instead.
bool ArrayReady(const CLIENTARRAY &a)
{
    return a.enabled && a.pointer;
}

// Fills the vertex list with `count` vertices from element `first` of the enabled client arrays.
bool GatherVertices(UINT first, UINT count)
{
    const CLIENTARRAY &pos = g_gl.arrays[ARRAY_VERTEX];
    if (!ArrayReady(pos))
        return false;
    const CLIENTARRAY &nrm = g_gl.arrays[ARRAY_NORMAL];
    const CLIENTARRAY &col = g_gl.arrays[ARRAY_COLOR];
    const CLIENTARRAY &tex = g_gl.arrays[ARRAY_TEXCOORD];
    // Position sizes outside 2..4 count as 3, both for the stride and for whether z is read.
    int posSize = pos.size >= 2 && pos.size <= 4 ? pos.size : 3;
    // Any colour size but 3 is read as 4 bytes.
    int colSize = col.size == 3 ? 3 : 4;
    size_t posStride = ElementStride(pos, posSize * sizeof(float));
    size_t nrmStride = ElementStride(nrm, 3 * sizeof(float));
    size_t colStride = ElementStride(col, colSize);
    size_t texStride = ElementStride(tex, (tex.size > 0 ? tex.size : 2) * sizeof(float));

    // The list is overwritten from element 0, so each gather replaces the vertices of the one
    // before.
    g_gl.vertices.SetSize(count);
    g_gl.gatheredVertices += count;
    for (UINT i = 0; i < count; ++i) {
        size_t j = static_cast<size_t>(first) + i;
        GLVERTEX &v = g_gl.vertices[i];
        const float *p = reinterpret_cast<const float *>(static_cast<const BYTE *>(pos.pointer) + j * posStride);
        v.x = p[0];
        v.y = p[1];
        v.z = posSize >= 3 ? p[2] : 0.0f;
        if (ArrayReady(nrm)) {
            const float *q = reinterpret_cast<const float *>(static_cast<const BYTE *>(nrm.pointer) + j * nrmStride);
            v.nx = q[0], v.ny = q[1], v.nz = q[2];
        } else {
            v.nx = g_gl.normal[0], v.ny = g_gl.normal[1], v.nz = g_gl.normal[2];
        }
        if (ArrayReady(col)) {
            const BYTE *c = static_cast<const BYTE *>(col.pointer) + j * colStride;
            // A 3-byte colour gets alpha 255, so it is opaque.
            BYTE rgba[4] = {c[0], c[1], c[2], colSize == 4 ? c[3] : BYTE(255)};
            v.colour = RGBABytesToD3DColor(rgba);
        } else {
            v.colour = g_gl.currentColour;
        }
        if (ArrayReady(tex)) {
            const float *t = reinterpret_cast<const float *>(static_cast<const BYTE *>(tex.pointer) + j * texStride);
            v.s = t[0], v.t = t[1];
        } else {
            v.s = g_gl.texCoord[0], v.t = g_gl.texCoord[1];
        }
    }
    return true;
}

// Same piecing as DrawImmediatePrimitives but through an index list: the vertices stay put and
// only indices are rearranged.
void DrawImmediateIndexedPrimitives(IDirect3DDevice9 *device, GLenum mode, UINT vertexCount, UINT indexCount,
                                    const GLVERTEX *v, const uint32_t *idx)
{
    // A line loop of 4 indices is drawn as a strip of 3 segments plus one closing segment from the
    // last index back to the first.
    if (mode == gl::LINE_LOOP) {
        if (indexCount < 2)
            return;
        DrawIndexedUP(device, D3DPT_LINESTRIP, vertexCount, indexCount - 1, idx, v);
        uint32_t closing[2] = {idx[indexCount - 1], idx[0]};
        DrawIndexedUP(device, D3DPT_LINELIST, vertexCount, 1, closing, v);
        return;
    }
    auto fan = [&](UINT k) { DrawIndexedUP(device, D3DPT_TRIANGLEFAN, vertexCount, 2, idx + k, v); };
    auto outline = [&](UINT k) {
        // Five indices, the first repeated at the end, give the 4 segments of the closed outline.
        uint32_t loop[5] = {idx[k], idx[k + 1], idx[k + 2], idx[k + 3], idx[k]};
        DrawIndexedUP(device, D3DPT_LINESTRIP, vertexCount, 4, loop, v);
    };
    auto strip = [&](UINT k) { DrawIndexedUP(device, D3DPT_TRIANGLESTRIP, vertexCount, 2, idx + k, v); };
    if (DrawQuadPieces(device, mode, indexCount, fan, outline, strip))
        return;
    PrimitiveRun run = PrimitiveFor(mode, indexCount);
    DrawIndexedUP(device, run.type, vertexCount, run.count, idx, v);
}

// Index list i of a multi-draw as 32-bit values; the largest index in `highest`.
void ReadIndices(GLenum type, const void *list, UINT count, uint32_t *out, uint32_t &highest)
{
    highest = 0;
    for (UINT k = 0; k < count; ++k) {
        uint32_t value;
        if (type == gl::UNSIGNED_SHORT)
            value = static_cast<const uint16_t *>(list)[k];
        else if (type == gl::UNSIGNED_BYTE)
            value = static_cast<const uint8_t *>(list)[k];
        else
            value = static_cast<const uint32_t *>(list)[k];
        out[k] = value;
        if (value > highest)
            highest = value;
    }
}

// OpenGL draws vertices without a colour of their own in the current colour, lit or not, while
// Direct3D draws unlit vertices whose format has no diffuse colour white. A buffer of such vertices
// (positions, with normals or texture coordinates but no colour) therefore takes the current
// colour through the material (ApplyColorMaterial keeps it the current colour): lit for the draw,
// under the white ambient light and without lights, with the ambient and diffuse colours from the
// material, which gives the current colour with its alpha. The states are put back after the draw.
// (Buffers with a colour place keep the colour written when their vertex buffer was made.)
class CurrentColourThroughMaterial
{
public:
    // With a diffuse colour in the format m_device stays NULL, and neither the constructor nor the
    // destructor touches the device.
    CurrentColourThroughMaterial(IDirect3DDevice9 *device, DWORD fvf)
        : m_device(fvf & D3DFVF_DIFFUSE ? nullptr : device)
    {
        if (!m_device)
            return;
        // The states are saved before any of them is changed, so the destructor puts back the
        // caller's values and not the ones set here.
        for (size_t i = 0; i < kCount; ++i)
            m_device->GetRenderState(kStates[i], &m_saved[i]);
        m_device->SetRenderState(D3DRS_LIGHTING, TRUE);
        m_device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
        m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    }
    ~CurrentColourThroughMaterial()
    {
        for (size_t i = 0; m_device && i < kCount; ++i)
            m_device->SetRenderState(kStates[i], m_saved[i]);
    }
    CurrentColourThroughMaterial(const CurrentColourThroughMaterial &) = delete;
    CurrentColourThroughMaterial &operator=(const CurrentColourThroughMaterial &) = delete;

private:
    // kStates names the saved states in the same order as m_saved.
    static constexpr size_t kCount = 3;
    static constexpr D3DRENDERSTATETYPE kStates[kCount] = {D3DRS_LIGHTING, D3DRS_AMBIENTMATERIALSOURCE,
                                                           D3DRS_DIFFUSEMATERIALSOURCE};
    IDirect3DDevice9 *m_device;
    DWORD m_saved[kCount] = {};
};

// The bound buffer's record, with its vertex buffer made on `device` when needed; NULL when it
// cannot be drawn there.
GLBUFFER *PrepareBoundBuffer(IDirect3DDevice9 *device)
{
    if (g_gl.boundBuffer >= g_gl.buffers.GetCount())
        return nullptr;
    GLBUFFER *b = g_gl.buffers[g_gl.boundBuffer];
    if (!b->vertexBuffer) {
        const CLIENTARRAY &pos = g_gl.arrays[ARRAY_VERTEX];
        // Stride 0 with a 3-component position gives 3 x 4 = 12 bytes.
        DWORD stride = pos.stride > 0 ? static_cast<DWORD>(pos.stride)
                                      : static_cast<DWORD>((pos.size > 0 ? pos.size : 3) * sizeof(float));
        BufferFormat format;
        if (b->data.empty() || !BufferFormatForStride(stride, format))
            return nullptr;
        // The colour choice is baked into the data here: later changes to the colour array or the
        // current colour do not alter this buffer until glBufferData gives new data.
        ConvertBufferVertices(b->data, format, g_gl.arrays[ARRAY_COLOR].enabled != FALSE, g_gl.currentColour);
        UINT bytes = static_cast<UINT>(b->data.size());
        IDirect3DVertexBuffer9 *vb = nullptr;
        if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, format.fvf, D3DPOOL_MANAGED, &vb, nullptr)) ||
            !vb)
            return nullptr;
        void *p = nullptr;
        // A discard lock is tried first and a plain lock second; if both fail the copy is skipped.
        if (FAILED(vb->Lock(0, 0, &p, D3DLOCK_DISCARD)) && FAILED(vb->Lock(0, 0, &p, 0)))
            p = nullptr;
        if (p) {
            memcpy(p, b->data.data(), bytes);
            vb->Unlock();
        }
        b->owner = device;
        b->vertexBuffer = vb;
        b->fvf = format.fvf;
        b->stride = format.stride;
        // Whole vertices only: 100 bytes at stride 36 give 2, and the 28 bytes left over are never
        // drawn.
        b->vertexCount = bytes / format.stride;
        // The system copy is freed once the vertex buffer holds the data; the record now lives
        // only on the device that made it.
        ByteBuffer().swap(b->data);
    }
    // A buffer made on another device is not drawn here.
    if (b->owner != device)
        return nullptr;
    // Bound at every draw: a user-pointer draw in between unbinds stream 0.
    device->SetStreamSource(0, b->vertexBuffer, 0, b->stride);
    device->SetFVF(b->fvf);
    return b;
}

// Each range is drawn separately inside a single scene; the buffer path draws from the vertex
// buffer, and the client path gathers each range into the vertex list first.
void MultiDrawArrays(GLenum mode, const GLint *firsts, const GLsizei *counts, GLsizei n)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || !firsts || !counts || n <= 0)
        return;
    if (g_gl.boundBuffer) {
        GLBUFFER *b = PrepareBoundBuffer(device);
        if (!b)
            return;
        CurrentColourThroughMaterial colour(device, b->fvf);
        device->BeginScene();
        for (GLsizei i = 0; i < n; ++i) {
            // The sum is taken in 64 bits so that a large first plus count cannot wrap past the
            // vertex count check.
            if (firsts[i] < 0 || counts[i] <= 0 ||
                static_cast<uint64_t>(firsts[i]) + static_cast<uint64_t>(counts[i]) > b->vertexCount)
                continue;
            UINT first = static_cast<UINT>(firsts[i]), count = static_cast<UINT>(counts[i]);
            if (mode == gl::QUAD_STRIP) {
                // Quad strips are drawn in pieces of two triangles starting every second vertex,
                // the same split DrawQuadPieces uses.
                for (UINT k = 0; count >= 4 && k < count / 2 - 1; ++k)
                    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first + 2 * k, 2);
                continue;
            }
            PrimitiveRun run = PrimitiveFor(mode, count);
            // run.count is 0 when PrimitiveFor gives no single run for the mode and count.
            if (run.count)
                device->DrawPrimitive(run.type, first, run.count);
        }
        device->EndScene();
        return;
    }
    // The FVF is set here because a buffer draw or bind may have left the buffer's format on the
    // device.
    device->SetFVF(kVertexFVF);
    device->BeginScene();
    for (GLsizei i = 0; i < n; ++i) {
        if (firsts[i] < 0 || counts[i] <= 0 || !GatherVertices(static_cast<UINT>(firsts[i]), static_cast<UINT>(counts[i])))
            continue;
        DrawImmediatePrimitives(device, mode, g_gl.vertices.GetCount(), g_gl.vertices.GetData());
    }
    device->EndScene();
}

// The index lists of a multi-draw of the bound buffer's vertices as one draw of their base
// primitive. Lists that index past the buffer's vertices, or that would make the draw too long,
// are left out.
void DrawBufferLists(GLenum mode, const GLsizei *counts, GLenum type, const void *const *lists, GLsizei n)
{
    IDirect3DDevice9 *device = CurrentDevice();
    D3DPRIMITIVETYPE base;
    if (!BaseListType(mode, base))
        return;
    GLBUFFER *b = PrepareBoundBuffer(device);
    if (!b)
        return;
    // The lists are read and checked first, so that the index buffer is locked once, for exactly
    // the indices drawn.
    std_vector<uint32_t, 2> &read = g_gl.indices;
    read.Clear();
    std_vector<UINT, 2> kept;      // pairs: start in `read`, count
    UINT total = 0;
    for (GLsizei i = 0; i < n; ++i) {
        const UINT count = counts[i] > 0 && lists[i] ? static_cast<UINT>(counts[i]) : 0;
        const UINT length = BaseListLength(mode, count);
        // Comparing against kMaxIndices - total rather than total + length keeps the running total
        // from wrapping.
        if (length == 0 || length > kMaxIndices - total)
            continue;
        const UINT at = read.GetCount();
        read.SetSize(at + count);
        uint32_t highest = 0;
        ReadIndices(type, lists[i], count, read.GetData() + at, highest);
        // The list's indices are dropped from `read` again, so the kept lists stay contiguous and
        // in order.
        if (highest >= b->vertexCount) {
            read.SetSize(at);
            continue;
        }
        kept.Append(at);
        kept.Append(count);
        total += length;
    }
    UINT first = 0;
    uint32_t *out = total ? LockIndices(device, total, first) : nullptr;
    if (!out)
        return;
    for (UINT k = 0; k < kept.GetCount(); k += 2) {
        const uint32_t *list = read.GetData() + kept[k];
        // For a strip a, b, c, d the triangles come out as a, b, c and then c, b, d: odd triangles
        // swap their first two corners to keep the strip's winding.
        WriteBaseList(mode, kept[k + 1], [list](UINT v) { return list[v]; }, out);
        out += BaseListLength(mode, kept[k + 1]);
    }
    g_gl.indexBuffer->Unlock();
    // Nine triangle-list indices make 3 primitives, and eight line-list indices make 4.
    const UINT perPrimitive = base == D3DPT_TRIANGLELIST ? 3 : base == D3DPT_LINELIST ? 2 : 1;
    // The index buffer is attached only for this draw and detached again after the scene.
    device->SetIndices(g_gl.indexBuffer);
    // Constructed after the lock is released; the destructor restores the states at the function's
    // end, after EndScene and SetIndices(nullptr).
    CurrentColourThroughMaterial colour(device, b->fvf);
    device->BeginScene();
    // startIndex is `first` from LockIndices, so this draw reads only the indices written just
    // above.
    device->DrawIndexedPrimitive(base, 0, 0, b->vertexCount, first, total / perPrimitive);
    device->EndScene();
    device->SetIndices(nullptr);
}

// Without a bound buffer, all lists share one gathered vertex list, and as many lists as possible
// are drawn in a single user-pointer call.
void MultiDrawElements(GLenum mode, const GLsizei *counts, GLenum type, const void *const *lists, GLsizei n)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || !counts || !lists || n <= 0)
        return;
    if (g_gl.boundBuffer) {
        DrawBufferLists(mode, counts, type, lists, n);
        return;
    }
    // Every list is read first: the vertices up to the highest index any list names are then
    // gathered once for the whole call, not once for each list.
    std_vector<uint32_t, 2> &read = g_gl.indices;
    read.Clear();
    std_vector<UINT, 2> kept;      // pairs: start in `read`, count
    uint32_t highest = 0;
    for (GLsizei i = 0; i < n; ++i) {
        // A list that would push the read indices past kMaxIndices is skipped whole.
        if (counts[i] <= 0 || !lists[i] || static_cast<UINT>(counts[i]) > kMaxIndices - read.GetCount())
            continue;
        const UINT count = static_cast<UINT>(counts[i]);
        const UINT at = read.GetCount();
        read.SetSize(at + count);
        uint32_t listHighest = 0;
        ReadIndices(type, lists[i], count, read.GetData() + at, listHighest);
        // Dropping lists whose highest index is kMaxIndices or more keeps highest + 1 within UINT
        // range and bounds the gather.
        if (listHighest >= kMaxIndices) {
            read.SetSize(at);
            continue;
        }
        kept.Append(at);
        kept.Append(count);
        if (listHighest > highest)
            highest = listHighest;
    }
    // Lists {2, 5} and {7} give highest 7, so vertices 0 to 7 are gathered once for both.
    if (kept.IsEmpty() || !GatherVertices(0, highest + 1))
        return;
    const GLVERTEX *vertices = g_gl.vertices.GetData();
    device->SetFVF(kVertexFVF);
    device->BeginScene();
    // Direct3D copies the vertices of a user-pointer draw at each draw call: lists that have a
    // base primitive are drawn together, as one list of it.
    D3DPRIMITIVETYPE base;
    UINT total = 0;
    // Modes without a base list (line loops, quads) fall through to separate draws, as do lists
    // whose joined length would exceed kMaxIndices.
    bool joined = BaseListType(mode, base);
    for (UINT k = 0; joined && k < kept.GetCount(); k += 2) {
        const UINT length = BaseListLength(mode, kept[k + 1]);
        // A false here ends the loop, so a total that has already run past the limit is never
        // used.
        joined = length <= kMaxIndices - total;
        total += length;
    }
    if (joined) {
        std_vector<uint32_t, 2> list(total);
        uint32_t *out = list.GetData();
        for (UINT k = 0; k < kept.GetCount(); k += 2) {
            const uint32_t *in = read.GetData() + kept[k];
            WriteBaseList(mode, kept[k + 1], [in](UINT v) { return in[v]; }, out);
            out += BaseListLength(mode, kept[k + 1]);
        }
        const UINT perPrimitive = base == D3DPT_TRIANGLELIST ? 3 : base == D3DPT_LINELIST ? 2 : 1;
        // All gathered vertices, 0 to highest, are named as the draw's vertex range.
        DrawIndexedUP(device, base, highest + 1, total / perPrimitive, list.GetData(), vertices);
    } else {
        // Each kept list is drawn by itself against the shared vertex list, with line loops and
        // quads split into pieces.
        for (UINT k = 0; k < kept.GetCount(); k += 2)
            DrawImmediateIndexedPrimitives(device, mode, highest + 1, kept[k + 1], vertices, read.GetData() + kept[k]);
    }
    device->EndScene();
}

// The enabled flag is left untouched: enabling stays a separate call.
void SetArray(int kind, GLint size, GLenum type, GLsizei stride, const void *pointer)
{
    CLIENTARRAY &a = g_gl.arrays[kind];
    a.size = size;
    a.type = type;
    a.stride = stride;
    a.pointer = pointer;
}

// -1 for any other name; callers ignore it.
int ArrayKind(GLenum array)
{
    switch (array) {
    case gl::VERTEX_ARRAY: return ARRAY_VERTEX;
    case gl::NORMAL_ARRAY: return ARRAY_NORMAL;
    case gl::COLOR_ARRAY: return ARRAY_COLOR;
    case gl::TEXTURE_COORD_ARRAY: return ARRAY_TEXCOORD;
    default: return -1;
    }
}

} // namespace

namespace kgl {

// Line loops and quads are split into pieces here; every other mode is drawn as the single run
// that PrimitiveFor gives.
void DrawImmediatePrimitives(IDirect3DDevice9 *device, GLenum mode, UINT n, const GLVERTEX *v)
{
    if (mode == gl::LINE_LOOP) {
        if (n < 2)
            return;
        DrawUP(device, D3DPT_LINESTRIP, n - 1, v);
        // The closing segment is copied into its own two vertices because a line list cannot reach
        // back from the end of the array to its start.
        GLVERTEX closing[2] = {v[n - 1], v[0]};
        DrawUP(device, D3DPT_LINELIST, 1, closing);
        return;
    }
    auto fan = [&](UINT k) { DrawUP(device, D3DPT_TRIANGLEFAN, 2, v + k); };
    auto outline = [&](UINT k) {
        GLVERTEX loop[5] = {v[k], v[k + 1], v[k + 2], v[k + 3], v[k]};
        DrawUP(device, D3DPT_LINESTRIP, 4, loop);
    };
    auto strip = [&](UINT k) { DrawUP(device, D3DPT_TRIANGLESTRIP, 2, v + k); };
    if (DrawQuadPieces(device, mode, n, fan, outline, strip))
        return;
    PrimitiveRun run = PrimitiveFor(mode, n);
    DrawUP(device, run.type, run.count, v);
}

// Names outside the table are ignored; the slot stays in the table.
void DeleteBufferName(GLuint name)
{
    if (name >= g_gl.buffers.GetCount())
        return;
    GLBUFFER *b = g_gl.buffers[name];
    ByteBuffer().swap(b->data);
    if (b->vertexBuffer)
        b->vertexBuffer->Release();
    b->vertexBuffer = nullptr;
    b->owner = nullptr;
    // With the data, vertex buffer and reserved flag all cleared, glGenBuffersARB's free test
    // accepts this name again.
    b->fvf = b->stride = b->vertexCount = 0;
    b->reserved = FALSE;
}

} // namespace kgl

// ---- Immediate mode -----------------------------------------------------------------------------

KGL_EXPORT void WINAPI glBegin(GLenum mode)
{
    // The list is cleared only here, so vertices given outside glBegin and glEnd are added to the
    // next list drawn.
    g_gl.beginMode = mode;
    g_gl.vertices.Clear();
}

KGL_EXPORT void WINAPI glVertex3d(GLdouble x, GLdouble y, GLdouble z)
{
    // Each vertex keeps the normal, colour and texture coordinate that are current when it is
    // given, not those at glEnd.
    GLVERTEX v = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                  g_gl.normal[0], g_gl.normal[1], g_gl.normal[2], g_gl.currentColour,
                  g_gl.texCoord[0], g_gl.texCoord[1]};
    g_gl.vertices.Append(v);
}

KGL_EXPORT void WINAPI glVertex2d(GLdouble x, GLdouble y) { glVertex3d(x, y, 0.0); }
KGL_EXPORT void WINAPI glVertex3f(GLfloat x, GLfloat y, GLfloat z) { glVertex3d(x, y, z); }
KGL_EXPORT void WINAPI glVertex3dv(const GLdouble *v)
{
    if (v)
        glVertex3d(v[0], v[1], v[2]);
}
KGL_EXPORT void WINAPI glVertex3fv(const GLfloat *v)
{
    if (v)
        glVertex3d(v[0], v[1], v[2]);
}

KGL_EXPORT void WINAPI glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    g_gl.normal[0] = x, g_gl.normal[1] = y, g_gl.normal[2] = z;
}
KGL_EXPORT void WINAPI glNormal3d(GLdouble x, GLdouble y, GLdouble z)
{
    glNormal3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
KGL_EXPORT void WINAPI glNormal3dv(const GLdouble *v)
{
    if (v)
        glNormal3d(v[0], v[1], v[2]);
}
KGL_EXPORT void WINAPI glNormal3fv(const GLfloat *v)
{
    if (v)
        glNormal3f(v[0], v[1], v[2]);
}

KGL_EXPORT void WINAPI glTexCoord2f(GLfloat s, GLfloat t)
{
    g_gl.texCoord[0] = s, g_gl.texCoord[1] = t;
}
KGL_EXPORT void WINAPI glTexCoord2d(GLdouble s, GLdouble t) { glTexCoord2f(static_cast<float>(s), static_cast<float>(t)); }
KGL_EXPORT void WINAPI glTexCoord2dv(const GLdouble *v)
{
    if (v)
        glTexCoord2d(v[0], v[1]);
}
KGL_EXPORT void WINAPI glTexCoord2fv(const GLfloat *v)
{
    if (v)
        glTexCoord2f(v[0], v[1]);
}

// Without a device nothing is drawn, and the vertices are kept until the next glBegin clears them.
KGL_EXPORT void WINAPI glEnd()
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device)
        return;
    // The FVF is set first because a buffer bind may have left another format on the device.
    device->SetFVF(kVertexFVF);
    device->BeginScene();
    DrawImmediatePrimitives(device, g_gl.beginMode, g_gl.vertices.GetCount(), g_gl.vertices.GetData());
    device->EndScene();
}

// ---- Client arrays ------------------------------------------------------------------------------

KGL_EXPORT void WINAPI glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *pointer)
{
    SetArray(ARRAY_VERTEX, size, type, stride, pointer);
}
KGL_EXPORT void WINAPI glNormalPointer(GLenum type, GLsizei stride, const GLvoid *pointer)
{
    // Normals always have 3 components, so the stored size is fixed.
    SetArray(ARRAY_NORMAL, 3, type, stride, pointer);
}
KGL_EXPORT void WINAPI glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *pointer)
{
    SetArray(ARRAY_COLOR, size, type, stride, pointer);
}
KGL_EXPORT void WINAPI glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *pointer)
{
    SetArray(ARRAY_TEXCOORD, size, type, stride, pointer);
}

KGL_EXPORT void WINAPI glEnableClientState(GLenum array)
{
    int kind = ArrayKind(array);
    if (kind >= 0)
        g_gl.arrays[kind].enabled = TRUE;
}

KGL_EXPORT void WINAPI glDisableClientState(GLenum array)
{
    int kind = ArrayKind(array);
    if (kind >= 0)
        g_gl.arrays[kind].enabled = FALSE;
}

KGL_EXPORT void WINAPI glMultiDrawArraysEXT(GLenum mode, const GLint *firsts, const GLsizei *counts, GLsizei n)
{
    MultiDrawArrays(mode, firsts, counts, n);
}
KGL_EXPORT void WINAPI glMultiDrawArrays(GLenum mode, const GLint *firsts, const GLsizei *counts, GLsizei n)
{
    MultiDrawArrays(mode, firsts, counts, n);
}
KGL_EXPORT void WINAPI glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // A single range drawn as a multi-draw of one.
    MultiDrawArrays(mode, &first, &count, 1);
}

KGL_EXPORT void WINAPI glMultiDrawElementsEXT(GLenum mode, const GLsizei *counts, GLenum type,
                                              const GLvoid *const *lists, GLsizei n)
{
    MultiDrawElements(mode, counts, type, lists, n);
}
KGL_EXPORT void WINAPI glMultiDrawElements(GLenum mode, const GLsizei *counts, GLenum type,
                                           const GLvoid *const *lists, GLsizei n)
{
    MultiDrawElements(mode, counts, type, lists, n);
}
KGL_EXPORT void WINAPI glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices)
{
    // The index pointer is passed as a list of one.
    MultiDrawElements(mode, &count, type, &indices, 1);
}

// ---- Buffer objects -----------------------------------------------------------------------------

KGL_EXPORT void WINAPI glGenBuffersARB(GLsizei n, GLuint *names)
{
    // Names are only handed out while a context is current.
    if (!CurrentContext())
        return;
    // With a table of 3 slots, slot 1 reserved and slot 2 free, n = 2 gives names[1] = 2 and then
    // names[0] = 3; the highest name, 3, grows the table to 4. Name 0 is never handed out.
    GLuint highest = AllocateNames(n, names, g_gl.buffers.GetCount(), [](GLuint name) {
        const GLBUFFER *b = g_gl.buffers[name];
        return !b->reserved && b->data.empty() && !b->vertexBuffer;
    });
    // Handed-out names stay reserved until deleted, so that no two live names coincide.
    if (highest >= g_gl.buffers.GetCount())
        g_gl.buffers.SetSize(highest + 1);
    // highest is 0 only when nothing was handed out (n of 0 or less, or names NULL), and then
    // names is not read.
    for (GLsizei i = 0; highest && i < n; ++i)
        g_gl.buffers[names[i]]->reserved = TRUE;
}
KGL_EXPORT void WINAPI glGenBuffers(GLsizei n, GLuint *names) { glGenBuffersARB(n, names); }

// The name is stored even without a device or a record; PrepareBoundBuffer checks it again at each
// draw.
KGL_EXPORT void WINAPI glBindBufferARB(GLenum, GLuint name)
{
    g_gl.boundBuffer = name;
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || name >= g_gl.buffers.GetCount())
        return;
    GLBUFFER *b = g_gl.buffers[name];
    // A buffer already made on this device is attached at once; otherwise it is made and attached
    // at its first draw.
    if (b->vertexBuffer && b->owner == device) {
        device->SetStreamSource(0, b->vertexBuffer, 0, b->stride);
        device->SetFVF(b->fvf);
    }
}
KGL_EXPORT void WINAPI glBindBuffer(GLenum target, GLuint name) { glBindBufferARB(target, name); }

KGL_EXPORT void WINAPI glBufferDataARB(GLenum, GLsizeiptrARB size, const GLvoid *data, GLenum)
{
    // Only a name that glGenBuffers handed out has a record: any other name is refused, so that
    // the table never grows to a name a caller made up.
    if (!g_gl.boundBuffer || g_gl.boundBuffer >= g_gl.buffers.GetCount() || size <= 0 || !data ||
        static_cast<uint64_t>(size) > 0x7FFFFFFFull)
        return;
    GLBUFFER *b = g_gl.buffers[g_gl.boundBuffer];
    // New data replaces what was drawn before: the vertex buffer is made again at the next draw.
    if (b->vertexBuffer) {
        b->vertexBuffer->Release();
        b->vertexBuffer = nullptr;
        b->owner = nullptr;
        b->vertexCount = 0;
    }
    const BYTE *bytes = static_cast<const BYTE *>(data);
    b->data.assign(bytes, bytes + size);
    b->size = static_cast<DWORD>(size);
    // Marked reserved again in case the name's record had been deleted since it was handed out.
    b->reserved = TRUE;
}
KGL_EXPORT void WINAPI glBufferData(GLenum target, GLsizeiptrARB size, const GLvoid *data, GLenum usage)
{
    glBufferDataARB(target, size, data, usage);
}

KGL_EXPORT void WINAPI glDeleteBuffersARB(GLsizei n, const GLuint *names)
{
    if (!names)
        return;
    // A negative n runs the loop zero times.
    for (GLsizei i = 0; i < n; ++i)
        DeleteBufferName(names[i]);
}
KGL_EXPORT void WINAPI glDeleteBuffers(GLsizei n, const GLuint *names) { glDeleteBuffersARB(n, names); }
