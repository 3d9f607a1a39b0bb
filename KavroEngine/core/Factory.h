// The engine factory: creates every engine object through the class table, lists each until
// the object is destroyed, keeps the settings, the readers' shared storage and the per-context
// deletion lists of OpenGL names.
#pragma once

#include "ClassRegistry.h"
#include "GLBackend.h"
#include "GLBufferObject.h"
#include "ObjectCore.h"
#include "ObjectStream.h"
#include "Unknown.h"
#include "Vector.h"
#include "VertexBuffer.h"

#include <KavroEngine/KavroInterfaces.h>

inline constexpr IID IIDList_KavroEngineFactory[] = {IID_IKavroEngineFactory, IID_IUnknownEntry};

// The Cg value of an unknown profile.
constexpr int KAVRO_CG_PROFILE_UNKNOWN = 6145;

class CKavroEngineFactory : public TUnknown<IKavroEngineFactory, IIDList_KavroEngineFactory>
{
public:
    CKavroEngineFactory();
    ~CKavroEngineFactory() override;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;

    // IKavroEngineFactory
    STDMETHODIMP Initialize() override;
    STDMETHODIMP GetCapability(UINT which, int *out) override;
    STDMETHODIMP GetSetting(UINT index, int *out) override;
    STDMETHODIMP SetSetting(UINT index, int value) override;
    STDMETHODIMP CreateRenderObject(const GUID *classId, const GUID *variantId, IRenderObject **out) override;
    STDMETHODIMP CreatePropertyLink(const GUID *riid, const GUID *classId, IPropertyLink **out) override;
    STDMETHODIMP CreateController(const GUID *riid, ILinkController **out) override;
    STDMETHODIMP CreateTexture(const GUID *riid, TYPECODE typeCode, UINT width, UINT height, void *source,
                               UINT sourceKind, IKavroEngineTexture **out) override;
    STDMETHODIMP CreateScene(const GUID *riid, IScene **out) override;
    STDMETHODIMP CreateCamera(const GUID *riid, ICamera **out) override;
    STDMETHODIMP CreateVertexBuffer(const GUID *riid, UINT format, IVertexBuffer **out) override;
    STDMETHODIMP GetObjectMemorySize(IKavroEngineObject *object, DWORD *out) override;
    STDMETHODIMP FreeObjectNames() override;
    STDMETHODIMP CompactMemory() override;
    STDMETHODIMP ReleaseContextResources(UINT flags) override;
    STDMETHODIMP ReportUnreleasedObjects(IStrings *sink) override;

    // ---- Creation -----------------------------------------------------------------------------
    // Creates the class of a route that matches the identifiers: constructs it, sets factory and
    // type code, lists it and answers it with one reference; E_NOINTERFACE when none matches.
    HRESULT CreateByClass(kavro::CreateRoute route, const GUID *classId, const GUID *variantId, void **out);
    // Constructs, sets up and lists one registered class, and answers it as the route's interface.
    HRESULT Instantiate(const kavro::ClassRegistration &registration, void **out);

    // ---- Lists ----------------------------------------------------------------------------------
    std_vector<kavro::ObjectCore *, 2> &List(kavro::ObjectList list) { return m_Lists[static_cast<int>(list)]; }
    const std_vector<CVertexBufferBase *, 2> &VertexBuffers() const { return m_VertexBuffers; }
    // Removes the first entry holding the object, searching the lists in their order.
    void UnlistObject(kavro::ObjectCore *object);
    void UnlistVertexBuffer(CVertexBufferBase *buffer);

    // ---- State the drawing and the resource classes read ----------------------------------------
    int32_t StoredSetting(UINT index) const { return index < SETTING_COUNT ? m_Settings[index] : 0; }
    BOOL IsInitialized() const { return m_bInitialized; }
    BOOL SupportsBufferObjects() const { return m_bBufferObjects; }
    BOOL SupportsOcclusionQueries() const { return m_bOcclusionQueries; }
    TGLBufferObject<VERTEX3F> &OcclusionBox() { return m_OcclusionBox; }
    void SetShaderRuntime(void *context, int vertexProfile, int fragmentProfile);
    void *ShaderContext() const { return m_pCgContext; }
    int VertexProfile() const { return m_iCgVertexProfile; }
    int FragmentProfile() const { return m_iCgFragmentProfile; }
    // The built-in grass shader pair (not listed, not counted, destroyed with the factory).
    kavro::ObjectCore *GrassVertexShader() const { return m_pGrassVertexShader; }
    kavro::ObjectCore *GrassFragmentShader() const { return m_pGrassFragmentShader; }

    // ---- Readers' shared storage ------------------------------------------------------------------
    kavro::ReadStorage &ReadStorage() { return m_ReadStorage; }

    // ---- Deletion of OpenGL names per context -----------------------------------------------------
    std_vector<kavro::GLResource, 2> &TextureDeletions() { return m_DeleteTextures; }
    std_vector<kavro::GLResource, 2> &BufferDeletions() { return m_DeleteBuffers; }
    std_vector<kavro::GLResource, 2> &QueryDeletions() { return m_DeleteQueries; }

    // The memory GetObjectMemorySize reports for one object (0 for unlisted type codes).
    uint32_t MemorySizeOf(kavro::ObjectCore *object);

private:
    void MarkListChanged(kavro::ObjectList list, bool wideAreaOnly);

    std_vector<CVertexBufferBase *, 2> m_VertexBuffers;
    std_vector<kavro::ObjectCore *, 2> m_Lists[kavro::kObjectListCount];
    int32_t m_Settings[SETTING_COUNT];
    void *m_pCgContext = nullptr;
    int m_iCgVertexProfile = KAVRO_CG_PROFILE_UNKNOWN;
    int m_iCgFragmentProfile = KAVRO_CG_PROFILE_UNKNOWN;
    TGLBufferObject<VERTEX3F> m_OcclusionBox;
    kavro::ObjectCore *m_pGrassVertexShader = nullptr;
    kavro::ObjectCore *m_pGrassFragmentShader = nullptr;
    BOOL m_bInitialized = FALSE;
    // The context whose extensions the last Initialize found wanting (NULL none): the drawing
    // asks again at every frame, and that context is not examined again.
    HGLRC m_hRefusedContext = NULL;
    BOOL m_bBufferObjects = FALSE;
    BOOL m_bOcclusionQueries = FALSE;
    kavro::ReadStorage m_ReadStorage;
    std_vector<kavro::GLResource, 2> m_DeleteTextures;
    std_vector<kavro::GLResource, 2> m_DeleteBuffers;
    std_vector<kavro::GLResource, 2> m_DeleteQueries;
};

namespace kavro {

// CreateKavroEngineObject: the factory operation that serves the type code, with the
// identifiers of its registration; E_INVALIDARG for a code that is not created by type code.
HRESULT CreateObjectByTypeCode(IKavroEngineFactory *factory, TYPECODE typeCode, IKavroEngineObject **out);

// The library's factory behind an interface pointer, or NULL for a foreign one.
CKavroEngineFactory *FactoryOf(IKavroEngineFactory *factory);

// The occlusion box: the cube [-1, 1]^3 as 24 triangles (six faces, then six diagonal planes).
void BuildOcclusionBox(std_vector<VERTEX3F, 1> &vertices);

// The built-in grass shader pair of a factory, made and destroyed by the shader code.
void CreateGrassShaders(CKavroEngineFactory &factory, ObjectCore *&vertexShader, ObjectCore *&fragmentShader);
void DestroyGrassShader(ObjectCore *shader);

// The smallest power of two 2^e (e 0..16) not below n; above 65536 a message and 0.
uint32_t GetTextureValidDimension(uint32_t n);

} // namespace kavro
