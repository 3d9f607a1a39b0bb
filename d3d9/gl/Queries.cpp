// Occlusion queries on Direct3D 9 occlusion queries.
#include "GLState.h"

using namespace kgl;

namespace {

// Longest wait for one query result, a guard against a device that never completes a query (such
// a query counts as visible). Far above any real wait, so that a busy machine still gets its count.
constexpr DWORD kQueryWaitMs = 30000;

// Looks a GL name up as an index into g_gl.queries. Name 0, names past the table's end, unowned
// slots and slots owned by another device all give nullptr, so each exported call below ignores
// names that were not handed out to the current device.
GLQUERY *OwnedQuery(GLuint name, IDirect3DDevice9 *device)
{
    if (!name || name >= g_gl.queries.GetCount())
        return nullptr;
    GLQUERY *q = &g_gl.queries[name];
    return q->owner == device ? q : nullptr;
}

} // namespace

namespace kgl {

// Polls with a flush until the device has the result. It returns false on any error other than
// S_FALSE, or once kQueryWaitMs has passed, and then leaves data as the caller set it. The DWORD
// subtraction of tick counts stays correct when GetTickCount wraps.
bool WaitForQuery(IDirect3DQuery9 *query, void *data, DWORD size)
{
    DWORD start = GetTickCount();
    for (;;) {
        HRESULT hr = query->GetData(data, size, D3DGETDATA_FLUSH);
        if (hr == S_OK)
            return true;
        if (hr != S_FALSE || GetTickCount() - start > kQueryWaitMs)
            return false;
        // Gives up the rest of the time slice between polls instead of spinning at full speed.
        Sleep(0);
    }
}

} // namespace kgl

KGL_EXPORT void WINAPI glGenQueriesARB(GLsizei n, GLuint *names)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || n <= 0 || !names)
        return;
    // Slot 0 is filled once with an unowned placeholder, so real names start at 1 and OwnedQuery
    // can reject 0.
    if (g_gl.queries.IsEmpty())
        g_gl.queries.Append(GLQUERY{nullptr, nullptr});
    GLsizei next = 0;
    // Slots freed by glDeleteQueries are reused first, lowest name first, and only the rest are
    // appended. Example: with slots 1..3 in use except slot 2, a request for two names gives 2,
    // then 4.
    for (uint32_t name = 1; name < g_gl.queries.GetCount() && next < n; ++name)
        if (!g_gl.queries[name].owner) {
            g_gl.queries[name].owner = device;
            names[next++] = name;
        }
    while (next < n) {
        names[next++] = g_gl.queries.GetCount();
        g_gl.queries.Append(GLQUERY{device, nullptr});
    }
}
KGL_EXPORT void WINAPI glGenQueries(GLsizei n, GLuint *names) { glGenQueriesARB(n, names); }

KGL_EXPORT void WINAPI glBeginQueryARB(GLenum target, GLuint name)
{
    IDirect3DDevice9 *device = CurrentDevice();
    // Only SAMPLES_PASSED is served. Any other target, or a name the current device does not own,
    // is ignored.
    GLQUERY *q = device && target == gl::SAMPLES_PASSED ? OwnedQuery(name, device) : nullptr;
    if (!q)
        return;
    // The Direct3D query is created on the first begin and kept for later begins. If creation
    // fails the slot keeps no query, so the next begin tries again.
    if (!q->query && (FAILED(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &q->query)) || !q->query)) {
        q->query = nullptr;
        return;
    }
    q->query->Issue(D3DISSUE_BEGIN);
    // glEndQuery takes no name, so the one open query is remembered here and that is the one it
    // ends.
    g_gl.runningQuery = name;
}
KGL_EXPORT void WINAPI glBeginQuery(GLenum target, GLuint name) { glBeginQueryARB(target, name); }

KGL_EXPORT void WINAPI glEndQueryARB(GLenum target)
{
    IDirect3DDevice9 *device = CurrentDevice();
    // When no query is open, runningQuery is 0 and OwnedQuery rejects it.
    GLQUERY *q = device && target == gl::SAMPLES_PASSED ? OwnedQuery(g_gl.runningQuery, device) : nullptr;
    if (!q || !q->query)
        return;
    q->query->Issue(D3DISSUE_END);
    g_gl.runningQuery = 0;
}
KGL_EXPORT void WINAPI glEndQuery(GLenum target) { glEndQueryARB(target); }

KGL_EXPORT void WINAPI glGetQueryObjectuivARB(GLuint name, GLenum pname, GLuint *params)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || !params)
        return;
    // Every early return, any pname other than QUERY_RESULT and a timed-out wait all answer 1,
    // which reads as visible.
    params[0] = 1;
    GLQUERY *q = OwnedQuery(name, device);
    // A query that was begun and not ended has no result to wait for: it counts as visible.
    if (!q || !q->query || pname != gl::QUERY_RESULT || name == g_gl.runningQuery)
        return;
    DWORD result = 1;
    // On success params gets the device's count of samples that passed.
    if (WaitForQuery(q->query, &result, sizeof(result)))
        params[0] = result;
}
KGL_EXPORT void WINAPI glGetQueryObjectuiv(GLuint name, GLenum pname, GLuint *params)
{
    glGetQueryObjectuivARB(name, pname, params);
}

KGL_EXPORT void WINAPI glDeleteQueriesARB(GLsizei n, const GLuint *names)
{
    IDirect3DDevice9 *device = CurrentDevice();
    if (!device || !names)
        return;
    for (GLsizei i = 0; i < n; ++i) {
        GLQUERY *q = OwnedQuery(names[i], device);
        if (!q || !q->query)
            continue;
        // Releasing the query and clearing owner returns the slot to the free pool that
        // glGenQueriesARB scans.
        q->query->Release();
        q->query = nullptr;
        q->owner = nullptr;
        // Forgetting a deleted open query keeps a later glEndQuery from acting on that slot.
        if (g_gl.runningQuery == names[i])
            g_gl.runningQuery = 0;
    }
}
KGL_EXPORT void WINAPI glDeleteQueries(GLsizei n, const GLuint *names) { glDeleteQueriesARB(n, names); }

KGL_EXPORT GLboolean WINAPI glIsQueryARB(GLuint name)
{
    IDirect3DDevice9 *device = CurrentDevice();
    // A name counts as a query once it has been generated for this device, even before a begin has
    // created its Direct3D query.
    return device && OwnedQuery(name, device) ? gl::TRUE_ : gl::FALSE_;
}
KGL_EXPORT GLboolean WINAPI glIsQuery(GLuint name) { return glIsQueryARB(name); }
