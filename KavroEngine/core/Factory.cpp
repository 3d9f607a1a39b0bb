/*
 * Creates engine objects and lists every object it makes in the list of its route. It holds the
 * render settings, queues OpenGL names for deletion in the context that owns them, and reports
 * objects still alive. Creation goes through Instantiate, or through CreateTexture's own path.
 * Each path sets the factory and type code, appends the object to a list and returns the requested
 * interface. Setting changes set the changed flag on listed objects or release texture names.
 * Initialize must succeed with a current GL context before capabilities can be read. The deletion
 * queues are drained only by ReleaseContextResources, called in the context that created each
 * name.
 */
#include "Factory.h"

#include "EngineObject.h"
#include "TypeCodes.h"

#include <olectl.h>

#include <cstring>
#include <cwchar>

namespace kavro {

namespace {

// Private identifier: QueryInterface with it yields the CKavroEngineFactory (no reference).
KAVRO_GUID(IID_KavroFactoryObject, 0x9B3F6E20, 0x41A7, 0x4D55, 0x8C, 0x0E, 0x12, 0x6B, 0xD4, 0x7A, 0x93, 0x2F);

// Entries are in stored form. For the settings StoresPowerOfTwo selects, a stored 1 reads back
// through GetSetting as exponent 0.
constexpr int32_t kDefaultSettings[SETTING_COUNT] = {1, 1, 0, 1, 1, 1, 1, 1, 1, 0};

// These settings are taken by SetSetting as an exponent, kept as 2^exponent, and reported by
// GetSetting as the exponent again.
bool StoresPowerOfTwo(UINT index)
{
    return index == SETTING_POLYGONCOUNT || index == SETTING_TEXTUREQUALITY ||
           index == SETTING_DISTANCERENDERMODEL;
}

bool IsTextureSide(UINT n)
{
    // n & (n-1) clears the lowest set bit, so the result is zero only when exactly one bit is set.
    // For example, 64 & 63 = 0 passes and 48 & 47 = 32 fails; 1 is excluded by n >= 2.
    return n >= 2 && n <= 32768 && (n & (n - 1)) == 0;
}

// Sizes the texture for width × height pixels of bits/8 bytes each. If TexturePixelBytes refuses
// the size, it returns false before touching the texture.
bool FillRaw(TexturePixels &texture, UINT width, UINT height, UINT bits, const void *source)
{
    uint32_t bytes = 0;
    if (!TexturePixelBytes(width, height, bits / 8, bytes))
        return false;
    texture.width = width;
    texture.height = height;
    texture.pixels.SetSize(bytes);
    // A non-null source must hold at least the byte count TexturePixelBytes computed. With a null
    // source, the pixels stay as SetSize left them.
    if (source)
        memcpy(texture.pixels.GetData(), source, texture.pixels.GetCount());
    return true;
}

// Draws the picture scaled to width x height into a 32-bit DIB and takes its rows top first.
bool FillFromPicture(TexturePixels &texture, UINT width, UINT height, UINT bits, IPicture *picture)
{
    // The drawing surface holds 4 bytes per pixel, the texture bits / 8.
    uint32_t dibBytes = 0, bytes = 0;
    // Both sizes are checked first, so a failure leaves the texture untouched. The DIB always has
    // 4 bytes a pixel, while the texture may have 3.
    if (!picture || !TexturePixelBytes(width, height, 4, dibBytes) || !TexturePixelBytes(width, height, bits / 8, bytes))
        return false;
    // A memory DC with no window. Each failure below frees what was made before it.
    HDC dc = CreateCompatibleDC(NULL);
    if (!dc)
        return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A positive height makes the DIB bottom-up: its last row in memory is the top of the picture,
    // and the copy loop reverses this.
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *dibBits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &dibBits, NULL, 0);
    if (!dib || !dibBits) {
        if (dib)
            DeleteObject(dib);
        DeleteDC(dc);
        return false;
    }
    // Selecting the DIB into the DC is what makes Render draw into dibBits. The previous object is
    // kept so it can be selected back before the DIB is deleted.
    HGDIOBJ previous = SelectObject(dc, dib);
    if (!previous || previous == HGDI_ERROR) {
        DeleteObject(dib);
        DeleteDC(dc);
        return false;
    }
    texture.width = width;
    texture.height = height;
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    // The picture's own extent, in HIMETRIC units, is the source rectangle that Render maps onto
    // the width × height destination.
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    // HIMETRIC y grows upward while device rows grow downward, so the source starts at y =
    // hmHeight with height -hmHeight. This draws the picture upright.
    picture->Render(dc, 0, 0, static_cast<LONG>(width), static_cast<LONG>(height), 0, hmHeight, hmWidth, -hmHeight,
                    NULL);
    // Makes GDI finish drawing before the bits are read directly from memory.
    GdiFlush();

    const uint32_t *dibPixels = static_cast<const uint32_t *>(dibBits);
    const uint32_t bytesPerPixel = bits / 8;
    texture.pixels.SetSize(bytes);
    uint8_t *out = texture.pixels.GetData();
    bool anyAlpha = false;
    for (UINT row = 0; row < height; ++row) {
        // Output row r reads DIB row height-1-r, so the texture starts with the top of the
        // picture. With height 4, rows 3, 2, 1 and 0 are read in turn.
        const uint32_t *line = dibPixels + static_cast<size_t>(height - 1 - row) * width;
        for (UINT x = 0; x < width; ++x) {
            // Each DIB pixel is written as R, G, B and, for 32-bit textures, A.
            uint32_t p = line[x];   // 0xAARRGGBB
            *out++ = static_cast<uint8_t>(p >> 16);
            *out++ = static_cast<uint8_t>(p >> 8);
            *out++ = static_cast<uint8_t>(p);
            if (bytesPerPixel == 4) {
                *out++ = static_cast<uint8_t>(p >> 24);
                // Records whether rendering produced any nonzero alpha at all.
                anyAlpha = anyAlpha || (p >> 24) != 0;
            }
        }
    }
    // If every alpha byte came out 0, every fourth byte from index 3 is set to 0xFF. This makes
    // the texture opaque rather than fully transparent.
    if (bytesPerPixel == 4 && !anyAlpha)
        for (uint32_t i = 3; i < texture.pixels.GetCount(); i += 4)
            texture.pixels[i] = 0xFF;

    // The old object is selected back first, so the DIB is no longer selected into the DC when it
    // is deleted.
    SelectObject(dc, previous);
    DeleteObject(dib);
    DeleteDC(dc);
    return true;
}

// Deletes the entries of one list that belong to the current context, last to first.
void DeleteForContext(std_vector<GLResource, 2> &list, HGLRC current, void (*deleteName)(GLName))
{
    // Walking backwards means RemoveAt never shifts an entry not yet visited. Names of other
    // contexts stay queued. For example, [A(ctx1), B(ctx2), C(ctx1)] with ctx1 current removes C,
    // then A, and leaves B.
    for (uint32_t i = list.GetCount(); i-- > 0;)
        if (list[i].context == current) {
            deleteName(list[i].name);
            list.RemoveAt(i);
        }
}

} // namespace

// Recovers the implementation class through the private identifier. The factory's QueryInterface
// answers that identifier without adding a reference, so nothing is released here. A null factory,
// or one that refuses the identifier, gives null.
CKavroEngineFactory *FactoryOf(IKavroEngineFactory *factory)
{
    if (!factory)
        return nullptr;
    void *object = nullptr;
    if (FAILED(factory->QueryInterface(IID_KavroFactoryObject, &object)))
        return nullptr;
    return static_cast<CKavroEngineFactory *>(object);
}

IKavroEngineFactory *FactoryInterface(CKavroEngineFactory *factory)
{
    // An implicit upcast; no reference is added.
    return factory;
}

void UnlistObject(CKavroEngineFactory *factory, ObjectCore *object)
{
    // Lets the templates remove a dying object from the factory's lists.
    factory->UnlistObject(object);
}

ReadStorage *FactoryReadStorage(CKavroEngineFactory *factory)
{
    // The storage is a member, so the pointer lives as long as the factory.
    return &factory->ReadStorage();
}

// Render objects are tried first, then the factory interface. Any other owner gives null with
// ownerIsFactory false.
CKavroEngineFactory *FactoryOfBufferOwner(IUnknown *owner, bool &ownerIsFactory)
{
    ownerIsFactory = false;
    if (owner->QueryInterface(IID_IRenderObject, NULL) == S_OK) {
        ObjectCore *core = CoreOf(owner);
        // A render object with no core, or a core with no factory, gives null.
        return core ? core->GetFactoryObject() : nullptr;
    }
    if (owner->QueryInterface(IID_IKavroEngineFactory, NULL) == S_OK) {
        ownerIsFactory = true;
        return FactoryOf(static_cast<IKavroEngineFactory *>(owner));
    }
    return nullptr;
}

// Queues the name, then immediately tries a buffer release. Names from a context other than the
// current one stay queued. A null factory is ignored.
void QueueBufferDeletion(CKavroEngineFactory *factory, const GLResource &buffer)
{
    if (!factory)
        return;
    factory->BufferDeletions().Append(buffer);
    factory->ReleaseContextResources(RELEASE_BUFFERS);
}

// A buffer is made only when the factory has buffer objects, the setting enables them and a
// context is current. On false, the buffer argument is unchanged.
bool UploadStaticBuffer(CKavroEngineFactory *factory, GLResource &buffer, const void *data, size_t bytes)
{
    if (!factory || !factory->SupportsBufferObjects() || factory->StoredSetting(SETTING_VERTEXBUFFEROBJECTS) == 0)
        return false;
    const GLBackend &gl = GetGLBackend();
    HGLRC context = gl.GetCurrentContext();
    if (!context)
        return false;
    GLName name = gl.CreateStaticBuffer(data, bytes);
    if (!name)
        return false;
    // The context is recorded with the name. DiscardStaticBuffer and ReleaseContextResources
    // compare it before deleting.
    buffer.context = context;
    buffer.name = name;
    return true;
}

// Deletes at once when the buffer's context is current; otherwise it queues the buffer on the
// factory. With a null factory and a different context, the name is not queued.
void DiscardStaticBuffer(CKavroEngineFactory *factory, GLResource &buffer)
{
    if (!buffer.name)
        return;
    const GLBackend &gl = GetGLBackend();
    if (buffer.context && buffer.context == gl.GetCurrentContext()) {
        gl.UnbindBuffer();
        gl.DeleteBuffer(buffer.name);
    } else if (factory) {
        factory->BufferDeletions().Append(buffer);
    }
    // The buffer is reset in every case, so a second call returns at the name check.
    buffer = GLResource();
}

// Writes three vertices for each row of kTriangles, on a cube spanning -1 to 1 on each axis. Bits
// 0, 1 and 2 of a corner number pick +1 or -1 for x, y and z; for example, corner 5 (binary 101)
// is (1, -1, 1).
void BuildOcclusionBox(std_vector<VERTEX3F, 1> &vertices)
{
    static const int kTriangles[24][3] = {
        {0, 1, 2}, {1, 2, 3}, {4, 5, 6}, {5, 6, 7}, {1, 5, 3}, {5, 3, 7}, {0, 4, 2}, {4, 2, 6},
        {0, 1, 4}, {1, 4, 5}, {2, 3, 6}, {3, 6, 7}, {0, 5, 2}, {5, 2, 7}, {1, 4, 3}, {4, 3, 6},
        {0, 1, 6}, {1, 6, 7}, {2, 3, 4}, {3, 4, 5}, {0, 3, 4}, {3, 4, 7}, {2, 1, 6}, {1, 6, 5},
    };
    // 24 triangles × 3 corners = 72 vertices, which must match the table's size.
    vertices.SetSize(72);
    uint32_t n = 0;
    for (const auto &triangle : kTriangles)
        for (int corner : triangle) {
            VERTEX3F &v = vertices[n++];
            v.x = (corner & 1) ? 1.0f : -1.0f;
            v.y = (corner & 2) ? 1.0f : -1.0f;
            v.z = (corner & 4) ? 1.0f : -1.0f;
        }
}

// Gives the smallest power of two at or above n, up to 2^16. For example, 100 gives 128, 64 gives
// 64, and 0 or 1 give 1. Above 65536 it shows a message and returns 0.
uint32_t GetTextureValidDimension(uint32_t n)
{
    for (uint32_t e = 0; e <= 16; ++e)
        if ((1u << e) >= n)
            return 1u << e;
    ShowMessage("GetTextureValidDimension() : dwValue out of range");
    return 0;
}

// A code that is unregistered, or not marked creatable by type code, gives E_INVALIDARG. Routes
// with a public Create method go through the interface, so any factory implementation works for
// them. The advanced object, sound buffer and shader routes need the concrete factory.
HRESULT CreateObjectByTypeCode(IKavroEngineFactory *factory, TYPECODE typeCode, IKavroEngineObject **out)
{
    if (!factory || !out)
        return E_POINTER;
    const ClassRegistration *r = FindClassByTypeCode(typeCode);
    if (!r || !r->byTypeCode)
        return E_INVALIDARG;
    switch (r->route) {
    case CreateRoute::RenderObject:
        // The out pointer is reinterpreted as the interface type of each route.
        return factory->CreateRenderObject(r->classId, r->variantId, reinterpret_cast<IRenderObject **>(out));
    case CreateRoute::PropertyLink:
        return factory->CreatePropertyLink(&IID_IPropertyLink, r->classId, reinterpret_cast<IPropertyLink **>(out));
    case CreateRoute::Controller:
        return factory->CreateController(&IID_ILinkController, reinterpret_cast<ILinkController **>(out));
    case CreateRoute::Texture:
        // Width and height 0 take CreateTexture's white 4×4 RGBA default, so the type code and
        // source do not matter.
        return factory->CreateTexture(&IID_IKavroEngineTexture, 0, 0, 0, NULL, TEXTURESOURCE_PICTURE,
                                      reinterpret_cast<IKavroEngineTexture **>(out));
    case CreateRoute::Camera:
        return factory->CreateCamera(&IID_ICamera, reinterpret_cast<ICamera **>(out));
    case CreateRoute::Scene:
        return factory->CreateScene(&IID_IScene, reinterpret_cast<IScene **>(out));
    case CreateRoute::AdvancedObject:
    case CreateRoute::SoundBuffer:
    case CreateRoute::Shader:
        break;
    }
    // Reached only for the three routes that break out of the switch. A factory that refuses the
    // private identifier gives E_INVALIDARG.
    CKavroEngineFactory *own = FactoryOf(factory);
    if (!own)
        return E_INVALIDARG;
    return own->CreateByClass(r->route, r->classId, r->variantId, reinterpret_cast<void **>(out));
}

} // namespace kavro

using namespace kavro;

// ---- Construction and destruction ---------------------------------------------------------------

CKavroEngineFactory::CKavroEngineFactory()
{
    // m_Settings must be exactly the size of the default table, since that size drives the copy.
    memcpy(m_Settings, kDefaultSettings, sizeof(m_Settings));
    m_OcclusionBox.SetOwner(static_cast<IKavroEngineFactory *>(this));
    // The scratch stream used while reading. CompactMemory empties it and the destructor releases
    // it.
    m_ReadStorage.scratch = CreateMemoryStream();
    CreateGrassShaders(*this, m_pGrassVertexShader, m_pGrassFragmentShader);
}

CKavroEngineFactory::~CKavroEngineFactory()
{
    // The two shaders are destroyed in the reverse of the order they were created.
    DestroyGrassShader(m_pGrassFragmentShader);
    DestroyGrassShader(m_pGrassVertexShader);
    // Queued GL names are only dropped here; no GL deletion is made.
    m_ReadStorage.registry.Free();
    if (m_ReadStorage.scratch)
        m_ReadStorage.scratch->Release();
    m_DeleteTextures.Free();
    m_DeleteBuffers.Free();
    m_DeleteQueries.Free();
    // Objects still listed are neither released nor destroyed.
}

STDMETHODIMP CKavroEngineFactory::QueryInterface(REFIID riid, void **ppv)
{
    // The private identifier returns the raw pointer without AddRef, which FactoryOf relies on.
    // Every other identifier goes to TUnknown.
    if (ppv && IsEqualGUID(riid, IID_KavroFactoryObject)) {
        *ppv = this;
        return S_OK;
    }
    return TUnknown::QueryInterface(riid, ppv);
}

// ---- Initialisation and settings ----------------------------------------------------------------

STDMETHODIMP CKavroEngineFactory::Initialize()
{
    // Once initialisation has succeeded, later calls return E_ABORT and change nothing.
    if (m_bInitialized)
        return E_ABORT;
    const GLBackend &gl = GetGLBackend();
    // A context that lacked the extensions lacks them still: its entry points are not loaded
    // again (the drawing calls this at every frame until it succeeds).
    const HGLRC current = gl.GetCurrentContext();
    // A context that already failed is refused at once. A different current context is checked
    // afresh.
    if (current && current == m_hRefusedContext)
        return E_FAIL;
    gl.LoadEntryPoints();
    const char *extensions = gl.GetExtensions();
    // Multi-draw arrays is required. Without it, the context is remembered as refused and
    // m_bInitialized stays false.
    if (!extensions || !strstr(extensions, "GL_EXT_multi_draw_arrays")) {
        m_hRefusedContext = current;
        return E_FAIL;
    }
    // Buffer objects and occlusion queries are optional; each flag only records whether the
    // extension is present.
    m_bBufferObjects = strstr(extensions, "GL_ARB_vertex_buffer_object") ? TRUE : FALSE;
    m_bOcclusionQueries = strstr(extensions, "GL_ARB_occlusion_query") ? TRUE : FALSE;
    // The occlusion box is built and uploaded only when it has neither vertices nor a buffer name
    // yet.
    if (m_bOcclusionQueries && m_OcclusionBox.Vertices().GetCount() == 0 && !m_OcclusionBox.Buffer().name) {
        BuildOcclusionBox(m_OcclusionBox.Vertices());
        m_OcclusionBox.Upload();
    }
    // The flag is set before shader initialisation. That step's outcome does not change the S_OK
    // returned.
    m_bInitialized = TRUE;
    gl.InitializeShaders(*this);
    return S_OK;
}

void CKavroEngineFactory::SetShaderRuntime(void *context, int vertexProfile, int fragmentProfile)
{
    // Stored as given; nothing is checked here.
    m_pCgContext = context;
    m_iCgVertexProfile = vertexProfile;
    m_iCgFragmentProfile = fragmentProfile;
}

STDMETHODIMP CKavroEngineFactory::GetCapability(UINT which, int *out)
{
    if (!out)
        return E_POINTER;
    // Before a successful Initialize, the capability is unknown and E_PENDING is returned. Only
    // capability 0, buffer-object support, exists.
    if (!m_bInitialized)
        return E_PENDING;
    if (which != 0)
        return E_INVALIDARG;
    *out = m_bBufferObjects ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CKavroEngineFactory::GetSetting(UINT index, int *out)
{
    if (!out)
        return E_POINTER;
    if (index >= SETTING_COUNT)
        return E_INVALIDARG;
    *out = StoresPowerOfTwo(index) ? Log2OfPowerOfTwo(static_cast<uint32_t>(m_Settings[index])) : m_Settings[index];
    return S_OK;
}

void CKavroEngineFactory::MarkListChanged(ObjectList list, bool wideAreaOnly)
{
    // With wideAreaOnly set, only objects with a wide-area type code get their changed flag set.
    for (ObjectCore *object : List(list))
        if (!wideAreaOnly || IsWideAreaObjectCode(object->GetTypeCodeValue()))
            object->MarkChanged();
}

STDMETHODIMP CKavroEngineFactory::SetSetting(UINT index, int value)
{
    // An out-of-range index is ignored with S_OK, unlike GetSetting, which returns E_INVALIDARG.
    if (index >= SETTING_COUNT)
        return S_OK;
    // 2^30 is the largest power of two an int32 setting holds.
    if (StoresPowerOfTwo(index) && (value < 0 || value > 30))
        return E_INVALIDARG;
    // Entries 1 to 4 are recorded before the switch, so changes to any of them can be detected
    // afterwards, whichever index was set.
    const int32_t old1 = m_Settings[1], old2 = m_Settings[2], old3 = m_Settings[3], old4 = m_Settings[4];
    switch (index) {
    case SETTING_POLYGONCOUNT:
    case SETTING_TEXTUREQUALITY:
    case SETTING_DISTANCERENDERMODEL:
        // The exponent is stored as a power: a value of 3 stores 8.
        m_Settings[index] = static_cast<int32_t>(Pow2(static_cast<uint32_t>(value)));
        break;
    case SETTING_REDUCECORNERS:
        // Stored as 1 only while the polygon-count setting is above 1 and the value is nonzero. A
        // stored polygon count of 1 forces 0.
        m_Settings[index] = (m_Settings[SETTING_POLYGONCOUNT] > 1 && value != 0) ? 1 : 0;
        break;
    case SETTING_VERTEXBUFFEROBJECTS:
        m_Settings[index] = value;
        // Render and advanced objects are marked changed only when buffer objects are supported;
        // otherwise the value is just stored.
        if (m_bBufferObjects) {
            MarkListChanged(ObjectList::RenderObjects, false);
            MarkListChanged(ObjectList::AdvancedObjects, false);
        }
        break;
    default:
        m_Settings[index] = value;
        break;
    }
    // Entry 2 counts as a change only while entry 1 is above 1.
    if (m_Settings[1] != old1 || (m_Settings[1] > 1 && m_Settings[2] != old2)) {
        MarkListChanged(ObjectList::RenderObjects, false);
        MarkListChanged(ObjectList::AdvancedObjects, false);
    }
    // A change to entry 3 releases every listed texture's GL name. A change to entry 4 marks only
    // wide-area advanced objects.
    if (m_Settings[3] != old3)
        for (ObjectCore *texture : List(ObjectList::Textures))
            texture->ReleaseTextureName();
    if (m_Settings[4] != old4)
        MarkListChanged(ObjectList::AdvancedObjects, true);
    return S_OK;
}

// ---- Creation -----------------------------------------------------------------------------------

HRESULT CKavroEngineFactory::Instantiate(const ClassRegistration &registration, void **out)
{
    // The factory and type code are set, and the object is listed, before any interface is handed
    // out.
    ObjectCore *object = registration.construct();
    object->SetFactoryObject(this);
    object->SetTypeCodeValue(registration.typeCode);
    List(ListOfRoute(registration.route)).Append(object);
    HRESULT hr = object->GetObjectInterface()->QueryInterface(InterfaceOfRoute(registration.route), out);
    // On failure, the object is given to AddRef and Release rather than deleted directly, and
    // FinishCreation is skipped.
    if (FAILED(hr)) {
        IKavroEngineObject *unwanted = object->GetObjectInterface();
        unwanted->AddRef();
        unwanted->Release();
        return hr;
    }
    // Runs only once the caller holds the requested interface.
    object->FinishCreation();
    return S_OK;
}

HRESULT CKavroEngineFactory::CreateByClass(CreateRoute route, const GUID *classId, const GUID *variantId, void **out)
{
    const ClassRegistration *registration = FindClass(route, classId, variantId);
    // An unknown class and variant pair clears out and gives E_NOINTERFACE.
    if (!registration) {
        *out = NULL;
        return E_NOINTERFACE;
    }
    return Instantiate(*registration, out);
}

STDMETHODIMP CKavroEngineFactory::CreateRenderObject(const GUID *classId, const GUID *variantId, IRenderObject **out)
{
    if (!out)
        return E_POINTER;
    // classId is required. variantId may be null and is passed on as given.
    if (!classId) {
        *out = NULL;
        return E_POINTER;
    }
    return CreateByClass(CreateRoute::RenderObject, classId, variantId, reinterpret_cast<void **>(out));
}

STDMETHODIMP CKavroEngineFactory::CreatePropertyLink(const GUID *riid, const GUID *classId, IPropertyLink **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    // out is cleared before the other checks, so every later failure leaves it null.
    if (!riid || !classId)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IPropertyLink))
        return E_NOINTERFACE;
    return CreateByClass(CreateRoute::PropertyLink, classId, NULL, reinterpret_cast<void **>(out));
}

// The operations whose identifier is the interface they create.
#define KAVRO_CREATE_BY_INTERFACE(method, Interface, iid, route)                                       \
    STDMETHODIMP CKavroEngineFactory::method(const GUID *riid, Interface **out)                        \
    {                                                                                                  \
        if (!out)                                                                                      \
            return E_POINTER;                                                                          \
        *out = NULL;                                                                                   \
        if (!riid)                                                                                     \
            return E_POINTER;                                                                          \
        if (!IsEqualGUID(*riid, iid))                                                                  \
            return E_NOINTERFACE;                                                                      \
        return CreateByClass(CreateRoute::route, &iid, NULL, reinterpret_cast<void **>(out));          \
    }

// The controller, scene and camera each use their interface identifier as the class identifier.
KAVRO_CREATE_BY_INTERFACE(CreateController, ILinkController, IID_ILinkController, Controller)
KAVRO_CREATE_BY_INTERFACE(CreateScene, IScene, IID_IScene, Scene)
KAVRO_CREATE_BY_INTERFACE(CreateCamera, ICamera, IID_ICamera, Camera)

#undef KAVRO_CREATE_BY_INTERFACE

STDMETHODIMP CKavroEngineFactory::CreateTexture(const GUID *riid, TYPECODE typeCode, UINT width, UINT height,
                                                void *source, UINT sourceKind, IKavroEngineTexture **out)
{
    if (!out)
        return E_POINTER;
    *out = NULL;
    if (!riid)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IKavroEngineTexture))
        return E_NOINTERFACE;
    // A zero width or height asks for the default: a 4×4 RGBA texture with every byte 0xFF. The
    // type code and source are ignored.
    bool whiteDefault = width == 0 || height == 0;
    // Otherwise each side must be a power of two from 2 to 32768.
    if (!whiteDefault && (!IsTextureSide(width) || !IsTextureSide(height)))
        return E_INVALIDARG;
    // An image too large to keep (its size is computed in 64 bits) is refused.
    uint32_t bytes = 0;
    // Only TC_TEXTURE_RGB24 is sized at 3 bytes a pixel; any other code is sized at 4.
    if (!whiteDefault && !TexturePixelBytes(width, height, typeCode == TC_TEXTURE_RGB24 ? 3 : 4, bytes))
        return E_OUTOFMEMORY;
    const ClassRegistration *registration = FindFirstClassOfRoute(CreateRoute::Texture);
    if (!registration)
        return E_NOINTERFACE;

    // Constructed directly rather than through Instantiate, so the texture is listed only after it
    // has been filled.
    ObjectCore *texture = registration->construct();
    texture->SetFactoryObject(this);
    TexturePixels *pixels = texture->GetTexturePixels();
    bool filled = false;
    // A class without pixel storage, or a sourceKind that is neither raw nor picture, leaves
    // filled false.
    if (pixels && whiteDefault) {
        typeCode = TC_TEXTURE_RGBA32;
        filled = FillRaw(*pixels, 4, 4, 32, NULL);
        // FillRaw with a null source sizes 4×4×4 = 64 bytes, which this memset then makes all
        // 0xFF.
        memset(pixels->pixels.GetData(), 0xFF, pixels->pixels.GetCount());
    } else if (pixels) {
        UINT bits = typeCode == TC_TEXTURE_RGB24 ? 24 : 32;
        if (sourceKind == TEXTURESOURCE_RAW)
            filled = FillRaw(*pixels, width, height, bits, source);
        else if (sourceKind == TEXTURESOURCE_PICTURE)
            filled = FillFromPicture(*pixels, width, height, bits, static_cast<IPicture *>(source));
    }
    // An unfilled texture is never listed and is disposed of as in Instantiate.
    if (!filled) {
        IKavroEngineObject *unwanted = texture->GetObjectInterface();
        unwanted->AddRef();
        unwanted->Release();
        return E_FAIL;
    }
    texture->SetTypeCodeValue(typeCode);
    // Only these two codes get a default name; any other code keeps the name its class gives.
    if (typeCode == TC_TEXTURE_RGB24)
        texture->SetNameTextA("24bit RGB texture");
    else if (typeCode == TC_TEXTURE_RGBA32)
        texture->SetNameTextA("32bit RGBA texture");
    texture->MarkChanged();
    List(ObjectList::Textures).Append(texture);
    // If this query fails, the texture stays listed.
    return texture->GetObjectInterface()->QueryInterface(IID_IKavroEngineTexture, reinterpret_cast<void **>(out));
}

STDMETHODIMP CKavroEngineFactory::CreateVertexBuffer(const GUID *riid, UINT format, IVertexBuffer **out)
{
    if (!out || !riid)
        return E_POINTER;
    // A format above VERTEXFORMAT_VERTEX3DCT returns E_INVALIDARG without clearing out.
    if (format > VERTEXFORMAT_VERTEX3DCT)
        return E_INVALIDARG;
    if (!IsEqualGUID(*riid, IID_IVertexBuffer)) {
        *out = NULL;
        return E_NOINTERFACE;
    }
    CVertexBufferBase *buffer = NewVertexBuffer(this, format);
    // Every buffer stays here until UnlistVertexBuffer removes it; CompactMemory and the report
    // walk this list.
    m_VertexBuffers.Append(buffer);
    return buffer->QueryInterface(IID_IVertexBuffer, reinterpret_cast<void **>(out));
}

// ---- Lists --------------------------------------------------------------------------------------

void CKavroEngineFactory::UnlistObject(ObjectCore *object)
{
    // The search stops at the first match, so an object listed twice loses only its first entry.
    for (std_vector<ObjectCore *, 2> &list : m_Lists) {
        uint32_t index = list.IndexOf(object);
        if (index != KV_NOT_FOUND) {
            list.RemoveAt(index);
            return;
        }
    }
}

void CKavroEngineFactory::UnlistVertexBuffer(CVertexBufferBase *buffer)
{
    uint32_t index = m_VertexBuffers.IndexOf(buffer);
    if (index != KV_NOT_FOUND)
        m_VertexBuffers.RemoveAt(index);
}

STDMETHODIMP CKavroEngineFactory::FreeObjectNames()
{
    // Frees the name of every object in every list.
    for (std_vector<ObjectCore *, 2> &list : m_Lists)
        for (ObjectCore *object : list)
            object->FreeName();
    return S_OK;
}

// ---- Memory -------------------------------------------------------------------------------------

uint32_t CKavroEngineFactory::MemorySizeOf(ObjectCore *object)
{
    // The size is the class's fixed size plus array capacity plus contained memory. Unregistered
    // codes and classes that don't count memory give 0.
    const ClassRegistration *registration = FindClassByTypeCode(object->GetTypeCodeValue());
    if (!registration || !registration->countsMemory)
        return 0;
    return registration->instanceSize + object->GetArraysMemorySize() + object->GetContainedMemorySize();
}

STDMETHODIMP CKavroEngineFactory::GetObjectMemorySize(IKavroEngineObject *object, DWORD *out)
{
    if (!object || !out)
        return E_POINTER;
    // An object with no core reports 0 with S_OK.
    ObjectCore *core = CoreOf(object);
    *out = core ? MemorySizeOf(core) : 0;
    return S_OK;
}

STDMETHODIMP CKavroEngineFactory::CompactMemory()
{
    // Trims capacity in every list and object. Of the deletion queues only the texture queue is
    // compacted. The read registry is freed and the scratch stream emptied.
    m_VertexBuffers.Compact();
    for (CVertexBufferBase *buffer : m_VertexBuffers)
        buffer->CompactVertices();
    for (std_vector<ObjectCore *, 2> &list : m_Lists) {
        list.Compact();
        for (ObjectCore *object : list)
            object->CompactArrays();
    }
    m_DeleteTextures.Compact();
    m_ReadStorage.registry.Free();
    if (m_ReadStorage.scratch)
        m_ReadStorage.scratch->SetSize(0);
    return S_OK;
}

// ---- OpenGL names -------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineFactory::ReleaseContextResources(UINT flags)
{
    // When all three queues are empty, this succeeds even with no current context. Otherwise a
    // current context is needed.
    if (m_DeleteTextures.IsEmpty() && m_DeleteBuffers.IsEmpty() && m_DeleteQueries.IsEmpty())
        return S_OK;
    const GLBackend &gl = GetGLBackend();
    HGLRC current = gl.GetCurrentContext();
    if (!current)
        return E_FAIL;
    // Each flag selects one queue. Buffers are handled only when buffer objects are supported, and
    // the matching binding is cleared before deleting.
    if (flags & RELEASE_TEXTURES) {
        gl.UnbindTexture();
        DeleteForContext(m_DeleteTextures, current, gl.DeleteTexture);
    }
    if ((flags & RELEASE_BUFFERS) && m_bBufferObjects) {
        gl.UnbindBuffer();
        DeleteForContext(m_DeleteBuffers, current, gl.DeleteBuffer);
    }
    if (flags & RELEASE_QUERIES)
        DeleteForContext(m_DeleteQueries, current, gl.DeleteQuery);
    return S_OK;
}

// ---- Report -------------------------------------------------------------------------------------

STDMETHODIMP CKavroEngineFactory::ReportUnreleasedObjects(IStrings *sink)
{
    if (!sink)
        return E_POINTER;
    // swprintf is given this 4096-character limit for each report line.
    wchar_t line[4096];
    for (CVertexBufferBase *buffer : m_VertexBuffers) {
        UINT count = 0;
        buffer->GetCount(&count);
        swprintf(line, 4096, L"The vertex buffer 0x%X with length %i was not released. m_iRefCnt == %i.",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), static_cast<int>(count),
                 static_cast<int>(buffer->GetRefCount()));
        sink->Add(line, TRUE);
    }
    for (std_vector<ObjectCore *, 2> &list : m_Lists)
        for (ObjectCore *object : list) {
            // The path reads from the object up to the root: name/parent/.../root.
            wchar_t path[KAVRO_MESSAGE_CHARS];
            // The path starts with the object's own name, and each ancestor is appended after a
            // slash. For example, "wheel" under "car" under "scene" gives wheel/car/scene.
            CopyStringW(path, object->GetNameText(), KAVRO_MESSAGE_CHARS);
            size_t used = wcslen(path);
            for (ObjectCore *parent = object->GetParentCore(); parent; parent = parent->GetParentCore()) {
                const wchar_t *name = parent->GetNameText();
                // A slash is added only while room remains, and CopyStringW is given only the
                // remaining space.
                if (used + 1 < KAVRO_MESSAGE_CHARS)
                    path[used++] = L'/';
                path[used] = 0;
                CopyStringW(path + used, name, KAVRO_MESSAGE_CHARS - used);
                used = wcslen(path);
            }
            swprintf(line, 4096, L"The object \"%ls\" at address %p was not released. m_iRefCnt == %i.", path,
                     static_cast<void *>(object->GetObjectInterface()), static_cast<int>(object->GetReferenceCount()));
            // The last character of the line is forced to a terminator.
            line[4095] = 0;
            sink->Add(line, TRUE);
        }
    return S_OK;
}
