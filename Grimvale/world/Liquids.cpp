/*
 * Turns the liquid quads met while the environment loads into collision rectangles and liquid
 * regions, and later into animated ripple textures and liquid effects. AddLiquidQuad files each
 * tagged quad's world rectangle in its kind's rectangle list and in the cell index, and records a
 * region (quad, rectangle index and, for acid and lava, the outline taken from the polygon that
 * follows the quad) in g_vLiquidRegions. MoveLiquidSurface redirects regions to copied quads and
 * ResolveLiquidRegions turns rectangle indices into addresses. UpdateLiquids then builds one
 * ripple sequence per kind with GenerateRippleFrames, animates each quad's texture through it,
 * adds the acid and lava effects, and empties the region list, so it runs once per load.
 */
#include "Liquids.h"

#include "ModelUtil.h"
#include "World.h"

#include <Common.h>
#include <AnsweringWaits.h>
#include <Helpers.h>
#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroResources.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One liquid quad: its kind, its rectangle and, for acid and lava, the pool's outline in the
// coordinates of the quad's parent model.
struct LIQUID_REGION
{
    // One of the kinds KindOf returns, never 0, since AddLiquidQuad drops untagged quads;
    // UpdateLiquids uses it as an index into an array of four.
    int32_t kind;
    IQuad *surface;             // belongs to the scene
    // Position in RectsOf(kind) of the rectangle this quad produced.
    uint32_t rectIndex;
    // Null until ResolveLiquidRegions sets it, and null again when the index is past the end of
    // the list.
    LIQUID_RECT *rect;
    // Points as (x, z); empty for water and for pools whose quad has no outline polygon after it.
    std::vector<VERTEX2D> outline;
};

// Filled by AddLiquidQuad, emptied by ClearLiquidRegions and at the end of UpdateLiquids.
std::vector<LIQUID_REGION> g_vLiquidRegions;

// Any kind that is neither water nor acid selects the lava list.
std_vector<LIQUID_RECT> &RectsOf(int kind)
{
    return kind == LIQUID_WATER ? g_vWaterRects : kind == LIQUID_ACID ? g_vAcidRects : g_vLavaRects;
}

// Tags are tried in the order water, acid, lava, so a name holding several counts as the first
// found; 0 means no liquid.
int KindOf(const char *name)
{
    if (strstr(name, "<water>"))
        return LIQUID_WATER;
    if (strstr(name, "<acid>"))
        return LIQUID_ACID;
    if (strstr(name, "<lava>"))
        return LIQUID_LAVA;
    return 0;
}

// A vertex the quad does not hand out reads as the origin.
VERTEX3D QuadVertex(IQuad *quad, DWORD index)
{
    IVERTEX3DCTProperty *vertex = nullptr;
    quad->GetVertex(index, &vertex);
    return vertex ? VERTEX3D(get_x(vertex), get_y(vertex), get_z(vertex)) : VERTEX3D(0, 0, 0);
}

// The polygon right after the quad when it is the pool's outline.
IPolygon *OutlinePolygon(IModel *parent, int index)
{
    // The quad being its model's last child means there is no following polygon.
    int count = 0;
    parent->GetChildCount(&count);
    if (index + 1 >= count)
        return nullptr;
    IRenderObject *next = nullptr;
    if (FAILED(parent->GetChild(index + 1, &next)) || !next)
        return nullptr;
    TYPECODE code = 0;
    next->GetTypeCode(&code);
    char name[1024] = "";
    next->GetName(name, sizeof(name), FALSE);
    // Accepted only when the next child is a polygon whose name contains "region>"; QueryBorrowed
    // adds no reference, so the AddRef below gives the caller one that outlives next.
    IPolygon *polygon = code == TC_POLYGON && strstr(name, "region>") ? QueryBorrowed<IPolygon>(next, IID_IPolygon)
                                                                       : nullptr;
    if (polygon)
        polygon->AddRef();
    // Drops the GetChild reference; the polygon stays alive through its own AddRef, which the
    // caller must release.
    next->Release();
    return polygon;
}

} // namespace

void ClearLiquidRegions() { g_vLiquidRegions.clear(); }

unsigned GetLiquidRegionCount() { return static_cast<unsigned>(g_vLiquidRegions.size()); }

// Quad coordinates map to world coordinates as v * s + t on each axis.
void AddLiquidQuad(IModel *parent, int index, IQuad *quad, const char *name, const VECTOR3D &t, double s)
{
    int kind = KindOf(name);
    if (!kind)
        return;
    // Only three vertices are read: for an axis-aligned rectangle any three corners already hold
    // both extremes in x and in z.
    VERTEX3D v[3] = {QuadVertex(quad, 0), QuadVertex(quad, 1), QuadVertex(quad, 2)};
    LIQUID_RECT rect;
    // Example: x of 1, 3 and 1 with s = 2 and t.x = 10 gives minX 12 and maxX 16.
    rect.minX = std::fmin(v[0].x, std::fmin(v[1].x, v[2].x)) * s + t.x;
    rect.maxX = std::fmax(v[0].x, std::fmax(v[1].x, v[2].x)) * s + t.x;
    rect.minZ = std::fmin(v[0].z, std::fmin(v[1].z, v[2].z)) * s + t.z;
    rect.maxZ = std::fmax(v[0].z, std::fmax(v[1].z, v[2].z)) * s + t.z;
    // The height comes from vertex 0 alone.
    rect.y = v[0].y * s + t.y;
    std_vector<LIQUID_RECT> &rects = RectsOf(kind);
    rects.Append(rect);
    const VERTEX3D corners[4] = {{rect.minX, rect.y, rect.minZ}, {rect.maxX, rect.y, rect.minZ},
                                 {rect.minX, rect.y, rect.maxZ}, {rect.maxX, rect.y, rect.maxZ}};
    // The cell type is offset from CELL_WATER by kind - 1, and the entry refers to the rectangle
    // by its index in its kind's list.
    EnterIntoCell(CELL_WATER + kind - 1, rects.GetCount() - 1, corners, 4);

    LIQUID_REGION region;
    region.kind = kind;
    region.surface = quad;
    // Stored as an index; ResolveLiquidRegions fills in the address once the lists are complete.
    region.rectIndex = rects.GetCount() - 1;
    region.rect = nullptr;
    // Only acid and lava read an outline.
    if (kind != LIQUID_WATER)
        if (IPolygon *polygon = OutlinePolygon(parent, index)) {
            IDWORDProperty *countProperty = nullptr;
            polygon->GetVertexCount(&countProperty);
            // Without a count property the loop reads no points.
            DWORD count = countProperty ? get_dword(countProperty) : 0;
            for (DWORD i = 0; i < count; ++i) {
                IVERTEX3DCTProperty *vertex = nullptr;
                // Vertices that cannot be read are skipped, so the outline may hold fewer points
                // than the polygon.
                if (SUCCEEDED(polygon->GetVertex(i, &vertex)) && vertex)
                    region.outline.push_back(VERTEX2D{get_x(vertex), get_z(vertex)});
            }
            polygon->Release();
            // The outline polygon is taken out of the parent after its points are copied and its
            // reference released.
            parent->RemoveChild(index + 1);
        }
    // The region is kept even without an outline; UpdateLiquids reports such acid and lava pools.
    g_vLiquidRegions.push_back(region);
}

// Every region whose quad is source now refers to copy, and its outline becomes (p - cell) * n;
// e.g. x = 12, cellX = 10, n = 0.5 gives 1.
void MoveLiquidSurface(IUnknown *source, IQuad *copy, double cellX, double cellZ, double n)
{
    for (LIQUID_REGION &region : g_vLiquidRegions) {
        if (static_cast<IUnknown *>(region.surface) != source)
            continue;
        region.surface = copy;
        for (VERTEX2D &p : region.outline)
            p = VERTEX2D{(p.x - cellX) * n, (p.z - cellZ) * n};
    }
}

void ResolveLiquidRegions()
{
    for (LIQUID_REGION &region : g_vLiquidRegions) {
        std_vector<LIQUID_RECT> &rects = RectsOf(region.kind);
        // A null rect marks an index the list no longer reaches.
        region.rect = region.rectIndex < rects.GetCount() ? &rects[region.rectIndex] : nullptr;
    }
}

// ---- Ripple frames --------------------------------------------------------------------------------

// At most this many frames are drawn at once.
constexpr uint32_t kRippleWorkers = 4;

// Draws p.frameCount ripple frames of p.source, each into p.work, calling the callback after every
// frame in frame order, and returns 1; on invalid parameters it returns 0 before any frame or
// callback.
int GenerateRippleFrames(const RIPPLE_PARAMS &p, RIPPLE_FRAME_CALLBACK callback, void *userData)
{
    // Computed in 64 bits so large images cannot overflow; both buffers must match it exactly,
    // e.g. 64 x 64 at 32 bits needs 16384 bytes.
    uint64_t size = static_cast<uint64_t>(p.width) * p.height * p.bitsPerPixel / 8;
    if (p.sourceSize != size || p.workSize != p.sourceSize || p.workSize == 0 || !p.source || !p.work ||
        (p.bitsPerPixel != 24 && p.bitsPerPixel != 32) || p.frameCount == 0)
        return 0;
    struct Drop
    {
        uint32_t x, y, phase, radius;
    };
    // Each drop gets a random pixel and a random starting frame; radius 0 means not yet started.
    std::vector<Drop> drops(p.dropCount);
    for (Drop &d : drops) {
        d.x = RandomIndex(p.width);
        d.y = RandomIndex(p.height);
        d.phase = RandomIndex(p.frameCount);
        d.radius = 0;
    }
    const int bytes = static_cast<int>(p.bitsPerPixel / 8);
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    const int ring = static_cast<int>(p.ringWidth);
    const double halfRing = p.ringWidth / 2.0;
    const double frames = p.frameCount;
    // Wraps into [0, n) for negative values too, e.g. wrap(-1, 64) is 63.
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    // Rounds half away from zero, as lround does.
    auto nearest = [](double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); };

    // What a drop of radius r does depends on r alone, not on where the drop lies: the pixels of
    // its ring (lowest <= round(distance) <= r), each with its weight and the offset of the
    // neighbour it is blended toward, in the order they are blended (rows, then columns), are
    // worked out once per radius and replayed for every drop of that radius. Pixels of weight 0
    // are left out: blending with weight 0 keeps the byte.
    struct RingPixel
    {
        int32_t dx, dy, nx, ny;     // the pixel and its neighbour, from the drop's centre
        int64_t own, neighbour;     // the same as offsets in pixels within the image
        double weight;
    };
    // Indexed by radius; recorded radii run from 1 to frameCount, so frameCount + 2 entries leave
    // room.
    std::vector<std::vector<RingPixel>> rings(p.frameCount + 2);
    std::vector<bool> ringMade(p.frameCount + 2, false);
    // Builds a radius's ring the first time it is asked for and returns the cached one afterwards.
    auto ringOf = [&](int r) -> const std::vector<RingPixel> & {
        std::vector<RingPixel> &pixels = rings[static_cast<size_t>(r)];
        if (ringMade[static_cast<size_t>(r)])
            return pixels;
        ringMade[static_cast<size_t>(r)] = true;
        // The ring covers rounded distances from lowest to r, never closer than twice the ring
        // width; e.g. ring 5: r = 20 gives 16..20, while r = 8 gives lowest 10 > 8, an empty ring,
        // so small drops draw nothing.
        const int lowest = std::max(2 * ring, r - ring + 1);
        // Only the ring lowest <= round(distance) <= r is touched: per row, two spans.
        const double outer = r + 0.5, inner = lowest - 0.5;
        for (int dy = -r; dy <= r; ++dy) {
            // Rows beyond the outer radius hold no ring pixels.
            double outerSpan = outer * outer - dy * dy;
            if (outerSpan < 0)
                continue;
            // Bounds are widened by a pixel on each side; the exact rounded-distance test below
            // decides.
            int xOuter = static_cast<int>(std::sqrt(outerSpan)) + 1;
            double innerSpan = inner * inner - dy * dy;
            // Columns strictly between -xInner and xInner lie inside the hole and are jumped over.
            int xInner = innerSpan > 0 ? static_cast<int>(std::sqrt(innerSpan)) - 1 : 0;
            if (xInner < 0)
                xInner = 0;
            for (int dx = -xOuter; dx <= xOuter; ++dx) {
                // Skips the hole; the loop goes on from xInner.
                if (dx > -xInner && dx < xInner)
                    dx = xInner;
                double dist = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                int rounded = nearest(dist);
                if (rounded < lowest || rounded > r)
                    continue;
                // A tent peaking at distance r - halfRing and reaching 0 halfRing away, times a
                // fade that shrinks with distance; e.g. ring 5, frames 100, r = 20: dist 17.5
                // gives 1 * 0.825, while dist 20 gives 0 and is dropped.
                double weight = (1 - std::fabs(dist - (r - halfRing)) / halfRing) * ((frames - dist) / frames);
                weight = weight < 0 ? 0 : (weight > 1 ? 1 : weight);
                if (weight == 0)
                    continue;
                RingPixel px;
                px.dx = dx;
                px.dy = dy;
                // The neighbour lies ring pixels from the pixel toward the centre; dist is never
                // zero here, since a pixel passes only with ring >= 1, making its rounded distance
                // at least 2.
                px.nx = dx - nearest(dx / dist * ring);
                px.ny = dy - nearest(dy / dist * ring);
                // Plain offsets serve the unwrapped path in drawFrame.
                px.own = static_cast<int64_t>(dy) * w + dx;
                px.neighbour = static_cast<int64_t>(px.ny) * w + px.nx;
                px.weight = weight;
                pixels.push_back(px);
            }
        }
        return pixels;
    };
    // Only the first three bytes are blended, so a fourth byte stays; weight 1 copies the
    // neighbour, and the result is truncated.
    auto blend = [](uint8_t *own, const uint8_t *neighbour, double weight) {
        for (int b = 0; b < 3; ++b)
            own[b] = static_cast<uint8_t>(weight * (neighbour[b] - own[b]) + own[b]);
    };
    // The drops' radii of every handed-out frame (0: the drop has not started). A frame depends
    // on the source and these alone, so the frames are drawn side by side and handed out in order.
    const uint32_t n = p.frameCount, dropCount = static_cast<uint32_t>(drops.size());
    // Frame-major table: the radius of drop k in frame f sits at f * dropCount + k.
    std::vector<uint32_t> radii(static_cast<size_t>(n) * dropCount);
    // Two passes are simulated and only the second is recorded, so frame 0 continues from frame n
    // - 1 and the sequence loops; e.g. n = 100, phase 30: radius 1 in frame 30, 71 in frame 0,
    // restarting at 1 once it would exceed n.
    for (uint32_t i = 0; i < 2 * n; ++i)
        for (uint32_t k = 0; k < dropCount; ++k) {
            Drop &d = drops[k];
            if (d.radius == 0 && i % n >= d.phase)
                d.radius = 1;
            if (d.radius > n)
                d.radius = 1;
            if (i >= n)
                radii[static_cast<size_t>(i - n) * dropCount + k] = d.radius;
            if (d.radius != 0)
                ++d.radius;
        }
    // Every ring is built here, so the workers only read rings and ringMade.
    for (uint32_t r = 1; r <= n; ++r)
        ringOf(static_cast<int>(r));    // made before the workers read them
    // Wrapped coordinates looked up, not divided out: a ring's pixels and neighbours lie at most
    // the largest radius and the ring's width (and a pixel of rounding) from its drop's centre.
    // columns[reach + x] is the column of x and rows[reach + y] the first pixel of the row of y.
    const int reach = static_cast<int>(n) + ring + 2;
    std::vector<int64_t> columns(static_cast<size_t>(w) + 2 * reach), rows(static_cast<size_t>(h) + 2 * reach);
    // columns[i] is wrap(i - reach, w); e.g. reach 107, w = 64: columns[106] is 63.
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = wrap(static_cast<int>(i) - reach, w);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int64_t>(wrap(static_cast<int>(i) - reach, h)) * w;
    // Each frame starts from the source, so frames do not depend on each other; drops are applied
    // in index order over earlier drops' results.
    auto drawFrame = [&](uint32_t frame, uint8_t *work) {
        memcpy(work, p.source, p.workSize);
        for (uint32_t k = 0; k < dropCount; ++k) {
            const int r = static_cast<int>(radii[static_cast<size_t>(frame) * dropCount + k]);
            if (r == 0)
                continue;
            const int x = static_cast<int>(drops[k].x), y = static_cast<int>(drops[k].y);
            const std::vector<RingPixel> &pixels = rings[static_cast<size_t>(r)];
            // Every pixel and neighbour lies within r of the centre: without wrapping when the
            // whole square does.
            if (x - r >= 0 && x + r < w && y - r >= 0 && y + r < h) {
                // Fast path: offsets are applied from the centre pixel without wrapping.
                uint8_t *centre = work + (static_cast<size_t>(y) * w + x) * bytes;
                for (const RingPixel &px : pixels)
                    blend(centre + static_cast<ptrdiff_t>(px.own * bytes),
                          centre + static_cast<ptrdiff_t>(px.neighbour * bytes), px.weight);
            } else {
                // Wrapping path: coordinates relative to the centre go through the lookup tables.
                const int64_t *column = columns.data() + reach + x, *row = rows.data() + reach + y;
                for (const RingPixel &px : pixels)
                    blend(work + (row[px.dy] + column[px.dx]) * bytes, work + (row[px.ny] + column[px.nx]) * bytes,
                          px.weight);
            }
        }
    };
    // Each worker draws every workers-th frame into a buffer of its own, the next one once the
    // caller has handed out the last; the caller hands the frames out in order in its work buffer.
    const uint32_t workers = std::max(1u, std::min({kRippleWorkers, std::thread::hardware_concurrency(), n}));
    // One frame buffer per worker, handed back through slotFrame.
    std::vector<std::vector<uint8_t>> slots(workers, std::vector<uint8_t>(p.workSize));
    std::vector<int64_t> slotFrame(workers, -1);   // the frame waiting in the buffer, -1: free
    std::mutex mutex;
    std::condition_variable changed;
    // Slot s draws frames s, s + workers, ..., matching the caller's frame % workers, so each
    // worker runs at most one frame ahead.
    auto worker = [&](uint32_t slot) {
        for (uint32_t frame = slot; frame < n; frame += workers) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Waits until the caller has taken this buffer's last frame.
                changed.wait(lock, [&] { return slotFrame[slot] < 0; });
            }
            // Drawn without the lock; only slotFrame is shared.
            drawFrame(frame, slots[slot].data());
            {
                std::lock_guard<std::mutex> lock(mutex);
                slotFrame[slot] = frame;
            }
            changed.notify_all();
        }
    };
    // A worker that cannot be started leaves its frames to the caller.
    std::vector<std::thread> threads;
    // Threads are started in slot order, so a failed start leaves exactly the slots from
    // threads.size() up to the caller.
    try {
        for (uint32_t slot = 0; slot < workers; ++slot)
            threads.emplace_back(worker, slot);
    } catch (const std::system_error &) {
    }
    for (uint32_t frame = 0; frame < n; ++frame) {
        const uint32_t slot = frame % workers;
        if (slot >= threads.size()) {
            // The caller draws straight into the output buffer.
            drawFrame(frame, p.work);
        } else {
            // A worker may be showing a box (a crash report) that needs the caller's window
            // answered: the caller answers while it waits.
            std::unique_lock<std::mutex> lock(mutex);
            // Waits in 20 ms slices and answers messages with the lock released, so a worker can
            // still publish.
            while (!changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return slotFrame[slot] == frame; })) {
                lock.unlock();
                AnswerSentMessages();
                lock.lock();
            }
            // Copies the frame out, frees the slot and wakes its worker for its next frame.
            memcpy(p.work, slots[slot].data(), p.workSize);
            slotFrame[slot] = -1;
            lock.unlock();
            changed.notify_all();
        }
        // The callback sees the frame in p.work; a null callback only discards it.
        if (callback)
            callback(userData, p, frame);
    }
    // Every worker has finished its loop once its last frame was taken, so the joins return.
    for (std::thread &thread : threads)
        thread.join();
    return 1;
}

namespace {

// Adds the frame in p.work to the model as a texture; a failed add skips the frame.
void AddRippleFrame(void *userData, const RIPPLE_PARAMS &p, uint32_t frame)
{
    IModel *model = static_cast<IModel *>(userData);
    IKavroEngineTexture *texture = nullptr;
    // 24 bits per pixel maps to RGB24, anything else to RGBA32.
    TYPECODE type = p.bitsPerPixel == 24 ? TC_TEXTURE_RGB24 : TC_TEXTURE_RGBA32;
    if (FAILED(model->AddTexture(type, p.width, p.height, p.work, TEXTURESOURCE_RAW, &texture)) || !texture)
        return;
    char name[128] = "";
    texture->GetName(name, sizeof(name), FALSE);
    char number[KAVRO_NUMBER_CHARS];
    // The frame number is appended to the name the engine gave the texture.
    AppendStringA(name, sizeof(name), IntToString(static_cast<int32_t>(frame), number));
    texture->SetName(name, FALSE);
    // Releases only the reference AddTexture returned.
    texture->Release();
}

// Makes the ripple frames of one surface texture as new textures of the model; false when the
// texture has no usable pixels.
bool MakeRippleSequence(IModel *model, IKavroEngineTexture *texture, int &first, int &last)
{
    UINT width = 0, height = 0, size = 0;
    TYPECODE type = 0;
    texture->GetWidth(&width);
    texture->GetHeight(&height);
    texture->GetTypeCode(&type);
    // GenerateRippleFrames refuses a size that differs from width * height * bits / 8, so such a
    // texture also yields false.
    size = HeldPixelBytes(texture);     // never more than the texture really holds
    if (size == 0)
        return false;
    std::vector<uint8_t> source(size), work(size);
    if (FAILED(texture->GetPixels(source.data(), size)))
        return false;
    int count = 0;
    model->GetTextureCount(&count);
    // New frames are appended after the existing textures, from index first.
    first = count;
    RIPPLE_PARAMS params = {width, height, type == TC_TEXTURE_RGB24 ? 24u : 32u, source.data(), size,
                            work.data(), size, 100, 5, 64};
    if (!GenerateRippleFrames(params, AddRippleFrame, model))
        return false;
    model->GetTextureCount(&count);
    // No added frame leaves last below first and the result false.
    last = count - 1;
    return last >= first;
}

// The liquid effect over an acid or lava pool.
void AddLiquidEffect(IModel *parent, const LIQUID_REGION &region, double e, int texture)
{
    // The effect becomes an advanced object of the quad's parent.
    IRenderObject *object = nullptr;
    if (FAILED(AddAdvancedObject(parent, TC_LIQUID, &object)) || !object)
        return;
    // Borrowed; the object's own reference is released at the end.
    ILiquid *liquid = QueryBorrowed<ILiquid>(object, IID_ILiquid);
    if (!liquid) {
        object->Release();
        return;
    }
    bool lava = region.kind == LIQUID_LAVA;
    ICOLORREFProperty *color = nullptr;
    liquid->GetColor(LIQUIDCOLOR_BUBBLES, &color);
    set_color(color, lava ? 0x7F007FFF : 0x3F003000);
    if (lava) {
        liquid->GetColor(LIQUIDCOLOR_LIGHTMAPS, &color);
        set_color(color, 0x1F007FFF);
    }
    IDOUBLEProperty *diffusion = nullptr;
    liquid->GetDiffusion(&diffusion);
    // Distances and sizes below are multiples of e, the factor UpdateLiquids derives from the
    // scales of the models above the quad.
    set_double(diffusion, e * (lava ? 0.25 : 0.1));
    IBOOLProperty *diffused = nullptr;
    liquid->GetStateDiffused(&diffused);
    set_bool(diffused, TRUE);
    IINTProperty *eruptionTexture = nullptr;
    liquid->GetEruptionTexture(&eruptionTexture);
    // Eruptions use the quad's texture index as read before the ripple link.
    set_int(eruptionTexture, texture);
    liquid->SetDensity(20000);
    liquid->SetZeroAlphaDistance(e);
    liquid->SetFullAlphaDistance(e * 0.5);
    liquid->SetLiquidState(LIQUIDSTATE_BUBBLES, 1);
    liquid->SetLiquidState(LIQUIDSTATE_ERUPTION, 1);
    liquid->SetLiquidState(LIQUIDSTATE_LIGHTMAPS, lava ? 1 : 0);
    liquid->SetBubbleGrowth(e * 0.002);
    liquid->SetRadius(LIQUIDRADIUS_BUBBLE_MIN, e * 0.0001);
    liquid->SetRadius(LIQUIDRADIUS_BUBBLE_MAX, e * 0.003);
    liquid->SetRadius(LIQUIDRADIUS_ERUPTION_MIN, e * (lava ? 0.0005 : 0.00025));
    liquid->SetRadius(LIQUIDRADIUS_ERUPTION_MAX, e * (lava ? 0.0015 : 0.0005));
    if (lava)
        liquid->SetRadius(LIQUIDRADIUS_LIGHTMAP, 0.01);
    liquid->SetEruptionOccurrence(10);
    liquid->SetEruptionMaxAngle(lava ? 20 : 0);
    liquid->SetEruptionMaxHeight(e * (lava ? 0.05 : 0.025));
    liquid->SetEruptionPeriod(1);
    liquid->SetEruptionPause(5);
    UINT regions = 0;
    liquid->GetRegionCount(&regions);
    // Removes every existing region from the highest index down.
    while (regions-- > 0)
        liquid->RemoveRegion(regions);
    liquid->AddRegion(REGION_POLYGON);
    // The single new region is index 0 and is set to include.
    liquid->SetRegionInclusion(0, 1);
    IRegion *r = nullptr;
    if (SUCCEEDED(liquid->GetRegion(0, &r)) && r) {
        if (IPolygonRegion *polygon = QueryBorrowed<IPolygonRegion>(r, IID_IPolygonRegion)) {
            UINT points = 0;
            polygon->GetPointCount(&points);
            // Points the region already has are overwritten in order and the rest appended.
            for (size_t i = 0; i < region.outline.size(); ++i) {
                if (i < points)
                    polygon->SetPoint(static_cast<UINT>(i), &region.outline[i]);
                else
                    polygon->AddPoint(&region.outline[i]);
            }
        }
        r->Release();
    }
    // Ties the effect to the surface quad by its index.
    liquid->AddAssociatedObject(GetIndex(region.surface));
    object->Release();
}

// "quad/parent/.../" from the quad upward, within 1024 characters.
void QuadPath(IKavroEngineObject *object, char *path, size_t size)
{
    // The added reference is balanced by the Release in the loop, so the caller's reference is
    // untouched.
    path[0] = 0;
    object->AddRef();
    while (object) {
        char name[128] = "";
        object->GetName(name, sizeof(name), FALSE);
        AppendStringA(path, size, name);
        AppendStringA(path, size, "/");
        IKavroEngineObject *parent = nullptr;
        // A failed lookup ends the walk like reaching the top.
        if (FAILED(object->GetParent(&parent)))
            parent = nullptr;
        object->Release();
        object = parent;
    }
}

} // namespace

// In a first pass makes one ripple sequence per kind in the environment model, from the first
// region of that kind whose texture gives frames; in a second pass links every quad's texture to a
// stepped animation through its kind's frames, sets controller 0 up the model chain, and adds the
// acid and lava effects; afterwards the region list is empty.
void UpdateLiquids(IModel *environment)
{
    struct Sequence
    {
        // Defaults leave zero knots and a start value of -1 for a kind that got no sequence.
        int first = 0, last = -1;
        bool made = false;
    } sequences[4];
    for (const LIQUID_REGION &region : g_vLiquidRegions) {
        Sequence &seq = sequences[region.kind];
        // A failed sequence leaves made false, so the next region of the kind tries again.
        if (seq.made)
            continue;
        IINTProperty *textureIndex = nullptr;
        region.surface->GetTexture(&textureIndex);
        IModel *parent = ParentModel(region.surface);
        IKavroEngineTexture *texture = nullptr;
        if (parent && textureIndex && SUCCEEDED(GetValidTexture(parent, get_int(textureIndex), &texture)) && texture) {
            // Frames go into the environment model, not the quad's parent.
            seq.made = MakeRippleSequence(environment, texture, seq.first, seq.last);
            texture->Release();
        }
        if (parent)
            parent->Release();
    }

    for (const LIQUID_REGION &region : g_vLiquidRegions) {
        IModel *parent = ParentModel(region.surface);
        if (!parent)
            continue;
        // Up to the top model: every controller 0 gets a 5-second period and runs the one below.
        double e = 1;
        // Counts the steps from parent up to environment; e.g. parent P directly under the
        // environment gives 1, parent being the environment gives 0, and an environment not above
        // the quad gives all steps to the top.
        int levels = 0;
        bool belowEnvironment = parent != environment;
        IModel *model = parent;
        model->AddRef();
        IModel *below = nullptr;
        int k = 0;
        while (model) {
            IVECTOR3DProperty *scales = nullptr;
            model->GetScales(&scales);
            VECTOR3D s = get_vector3d(scales);
            // Multiplies in each model's mean scale, e.g. (2, 2, 2) then (0.5, 0.5, 0.5) leaves e
            // at 1.
            e *= (s.x + s.y + s.z) / 3;
            ILinkController *controller = nullptr;
            // A model without controller 0 gets a new controller, named so it can be told apart.
            if (FAILED(model->GetController(0, &controller)) || !controller) {
                model->AddController(&controller);
                if (controller)
                    controller->SetName("Auto-generated by UpdateLiquids()", FALSE);
            }
            if (controller) {
                controller->SetTotalTime(5);
                // The controller just below (index k in that model) is made the active one of that
                // child, chaining the 5-second period downward.
                if (below) {
                    int index = -1;
                    GetModelIndex(model, below, &index);
                    if (index >= 0)
                        controller->SetChildActiveController(static_cast<UINT>(index), k);
                }
                k = GetIndex(controller);
                controller->Release();
            }
            if (model == environment)
                belowEnvironment = false;
            // The previous model's reference is released only once the walk has moved past it.
            if (below)
                below->Release();
            below = model;
            model = ParentModel(below);
            if (belowEnvironment && model)
                ++levels;
        }
        if (below)
            below->Release();
        // e ends as 1 / (product of mean scales * g_dMotionScale).
        e = 1 / (e * g_dMotionScale);

        // The quad steps through its kind's ripple frames over the 5 seconds.
        const Sequence &seq = sequences[region.kind];
        IINTProperty *textureProperty = nullptr;
        region.surface->GetTexture(&textureProperty);
        // Read before the link is set; -1 when the quad has no texture property.
        int surfaceTexture = textureProperty ? get_int(textureProperty) : -1;
        IPropertyLink *link = nullptr;
        ILinkController *controller = nullptr;
        // Needs parent's controller 0, which the walk above set up unless its creation failed.
        if (SUCCEEDED(parent->AddPropertyLink(TC_INT, &link)) && link &&
            SUCCEEDED(parent->GetController(0, &controller)) && controller) {
            int linkIndex = -1;
            parent->GetChildIndex(link, &linkIndex);
            IPropertyControl *control = nullptr;
            controller->GetPropertyControl(static_cast<UINT>(linkIndex), 0, &control);
            if (control) {
                control->SetMethod(CM_STEP);
                ControlValue start;
                start.Double = 0;
                // The value packs levels above bit 16 and the texture index below, e.g. levels 1,
                // index 7 gives 65543; without a sequence the texture becomes -1.
                start.Int = seq.made ? (levels * 65536) | seq.first : -1;
                control->SetStartValue(&start);
                // One knot per frame after the first, spread evenly: 100 frames over 5 s put knot
                // 0 (first + 1) at 0.05 s and the last at 4.95 s.
                int n = seq.made ? seq.last - seq.first : 0;
                control->SetKnotCount(static_cast<UINT>(n));
                double period = 5;
                controller->GetTotalTime(&period);
                for (int j = 0; j < n; ++j) {
                    ControlKnot knot;
                    knot.Time = period * (j + 1) / (n + 1);
                    knot.Value.Double = 0;
                    knot.Value.Int = (levels * 65536) | (seq.first + j + 1);
                    control->SetKnot(static_cast<UINT>(j), &knot);
                }
            }
            if (textureProperty)
                set_link(textureProperty, linkIndex);
        }
        if (controller)
            controller->Release();
        if (link)
            link->Release();

        // Acid and lava need an outline for their effect; without one the quad's path is reported.
        if (region.kind != LIQUID_WATER) {
            if (!region.outline.empty()) {
                AddLiquidEffect(parent, region, e, surfaceTexture);
            } else {
                char path[1024];
                QuadPath(region.surface, path, sizeof(path));
                ShowMessage("Error: Liquid %s doesn't have a region polygon", path);
            }
        }
        parent->Release();
    }
    // Frees the storage too; GetLiquidRegionCount reads 0 afterwards.
    g_vLiquidRegions.clear();
    g_vLiquidRegions.shrink_to_fit();
}
