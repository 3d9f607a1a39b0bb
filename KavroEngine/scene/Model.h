// CModel: the engine's container object. A render object with seven ordered lists (children,
// property links, link controllers, textures, advanced objects, shaders, sound buffers), its
// own transform as properties, a render state, a light position, an active controller and a
// time-sync flag.
//
// Indices into the lists are stored elsewhere: link indices of properties, the control and
// child tables of the controllers, packed texture and shader indices, the associated objects
// of wide-area objects. The model renumbers all of them whenever one of its lists shrinks or
// is reordered.
#pragma once

#include "EngineObject.h"
#include "GLBackend.h"

#include <KavroEngine/KavroModel.h>

inline constexpr IID IIDList_Model[] = {IID_IModel, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                        IID_IUnknownEntry};

class CLinkController;

namespace kavro {

// The list rule: after the element at from moved to to, where an index x now points.
int32_t MoveIndex(int32_t x, int32_t from, int32_t to);
// After the element at index removed went away: -1 for it, one lower for those after it.
int32_t RemoveIndex(int32_t x, int32_t removed);

} // namespace kavro

class CModel : public TRenderObject<IModel, IIDList_Model>
{
    using Base = TRenderObject<IModel, IIDList_Model>;

public:
    CModel();
    ~CModel() override;

    // IRenderObject
    STDMETHODIMP Render() override;

    // IModel
    STDMETHODIMP AddToVertexBuffer(UINT mode, IVertexBuffer *sink, BOOL clear) override;
    STDMETHODIMP GetAngles(UINT index, IDOUBLEProperty **out) override;
    STDMETHODIMP GetCentre(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetLightPosition(IVERTEX3DProperty **out) override;
    STDMETHODIMP GetRenderState(IDWORDProperty **out) override;
    STDMETHODIMP GetScales(IVECTOR3DProperty **out) override;
    STDMETHODIMP GetVectors(UINT index, IVECTOR3DProperty **out) override;
    STDMETHODIMP GetChild(UINT index, IRenderObject **out) override;
    STDMETHODIMP AddChild(TYPECODE typeCode, IRenderObject **out) override;
    STDMETHODIMP RemoveChild(UINT index) override;
    STDMETHODIMP GetChildCount(int *out) override;
    STDMETHODIMP GetPropertyLink(UINT index, IPropertyLink **out) override;
    STDMETHODIMP AddPropertyLink(TYPECODE typeCode, IPropertyLink **out) override;
    STDMETHODIMP RemovePropertyLink(UINT index) override;
    STDMETHODIMP GetPropertyLinkCount(int *out) override;
    STDMETHODIMP GetController(UINT index, ILinkController **out) override;
    STDMETHODIMP AddController(ILinkController **out) override;
    STDMETHODIMP RemoveController(UINT index) override;
    STDMETHODIMP GetControllerCount(int *out) override;
    STDMETHODIMP GetActiveController(int *out) override;
    STDMETHODIMP SetActiveController(int index) override;
    STDMETHODIMP GetTimeSync(int *out) override;
    STDMETHODIMP SetTimeSync(int value) override;
    STDMETHODIMP GetTexture(UINT index, IKavroEngineTexture **out) override;
    STDMETHODIMP AddTexture(TYPECODE typeCode, UINT width, UINT height, void *source, UINT sourceKind,
                            IKavroEngineTexture **out) override;
    STDMETHODIMP RemoveTexture(UINT index) override;
    STDMETHODIMP GetTextureCount(int *out) override;
    STDMETHODIMP GetChildIndex(IKavroEngineObject *object, int *out) override;
    STDMETHODIMP MoveChild(IKavroEngineObject *object, int index) override;
    STDMETHODIMP GetMatrix(double *out) override;
    STDMETHODIMP SetMatrix(const double *matrix) override;
    STDMETHODIMP LoadModel(IStdStream *stream, LONG size, IStrings *messages) override;
    STDMETHODIMP SaveModel(IStdStream *stream, LONG *outSize) override;
    STDMETHODIMP Clear() override;

    // TDynamicObject
    void RegisterProperties() override;
    // Caches the transform, render state and light position the drawing uses (ModelDraw.cpp).
    void UpdateDrawData() override;

    // ObjectCore: the model's own sections (ModelFile.cpp).
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    uint32_t GetModelListCount(kavro::ModelList list) override { return List(list).GetCount(); }
    uint32_t GetChildModelCount() override { return m_nChildModels; }
    kavro::ObjectCore *GetModelListItem(kavro::ModelList list, uint32_t index) override
    {
        std_vector<kavro::ObjectCore *, 2> &items = List(list);
        return index < items.GetCount() ? items[index] : nullptr;
    }
    bool HasActiveController() override;
    HRESULT SaveForCopy(IStdStream *stream) override { return SaveModel(stream, NULL); }
    HRESULT LoadForCopy(IStdStream *stream, LONG size) override { return LoadModel(stream, size, NULL); }
    void CompactArrays() override;
    uint32_t GetArraysMemorySize() override;
    uint32_t GetContainedMemorySize() override;

    // ---- Lists ------------------------------------------------------------------------------------
    std_vector<kavro::ObjectCore *, 2> &List(kavro::ModelList list) { return m_Lists[static_cast<int>(list)]; }
    // Takes over the caller's reference: the object's parent becomes the model.
    void Append(kavro::ModelList list, kavro::ObjectCore *object);
    // AddPropertyLink and AddController; without sync the controllers' tables are brought in
    // step by the caller (the model file's loader does it once at its end).
    HRESULT AddPropertyLinkWith(TYPECODE typeCode, IPropertyLink **out, bool sync);
    HRESULT AddControllerWith(ILinkController **out, bool sync);
    // Removes an entry with every renumbering the list asks for; E_INVALIDARG past the count.
    HRESULT RemoveAt(kavro::ModelList list, uint32_t index);
    // The library's controller at index, or NULL.
    CLinkController *ControllerAt(uint32_t index);

    // Brings the control tables of controller index (any index past the count: every
    // controller) in line with the link list.
    void SyncControllerControls(uint32_t index);

    // ---- Packed texture and shader indices ------------------------------------------------------------
    // Renumber every packed index in the model's subtree that reaches the changed list (the
    // values are compared at this model's level: high 16 bits 0).
    void RemapTexturesAfterRemoval(int32_t removed);
    void RemapTexturesAfterMove(int32_t from, int32_t to);
    void RemapShadersAfterRemoval(int32_t removed);
    void RemapShadersAfterMove(int32_t from, int32_t to);
    // Makes every texture or shader reference of the subtree that means from (at this model's
    // level) mean the packed index to; linked references take their INT links along.
    void RedirectTextures(int32_t from, int32_t to);
    void RedirectShaders(int32_t from, int32_t to);

    // ---- State used by the drawing and by the sound-buffer playback -------------------------------------
    // The controller step of the model's opaque drawing: a time-synced model below a frame's
    // root counts itself among its parent's child models and takes the parent's time and the
    // controller its parent's table names; then the model's controller applies its time, or,
    // without one, every property link returns to its default.
    void AdvanceAnimation(bool frameRoot);
    double CurrentTime() const { return m_dCurrentTime; }
    int32_t FrameController() const { return m_iFrameController; }
    int32_t SoundSubtree() const { return m_iSoundSubtree; }
    void SetSoundSubtree(int32_t value) { m_iSoundSubtree = value; }

    // ---- Embedded properties, registered in this order after the vertex-shader property --------------
    CDOUBLEProperty m_Angles[3];
    CVERTEX3DProperty m_Centre;
    CVERTEX3DProperty m_LightPosition;
    CDWORDProperty m_RenderState;
    CVECTOR3DProperty m_Scales;
    CVECTOR3DProperty m_Vectors[3];

    // ---- State the drawing keeps (written only by the drawing) ------------------------------------
    // Transform inputs, render state and light position as UpdateDrawData last cached them.
    struct DrawData
    {
        double angles[3];
        VERTEX3D centre;
        VECTOR3D vectors[3];
        VECTOR3D scales;
        DWORD renderState;
        VERTEX3D lightPosition;
    };
    DrawData m_DrawData = {};
    // The corners projected for the model's visibility test.
    VERTEX3D m_OcclusionBox[8];
    int32_t m_iWalkOnly = 0;
    kavro::GLResource m_OcclusionQuery;
    int32_t m_iQueryState = -1;
    // The occlusion queries of the model's further drawings in a frame (its mirrored copy, its
    // copies under mirrored parent models), in the order they are drawn: the query and result
    // above serve the first drawing, and each drawing decides by its own picture's query.
    struct DrawingQuery
    {
        kavro::GLResource query;
        int32_t state = -1;
    };
    std_vector<DrawingQuery, 1> m_FurtherQueries;
    // The root's light position through the frame's matrices (x, y, z of the clip position).
    double m_LightClipPosition[3] = {1.0, 1.0, 1.0};

private:
    // The occlusion query step of the opaque pass (ModelDraw.cpp): true when the model's box
    // passed no samples in the previous frame's query; issues this frame's query.
    bool Occluded(const RenderMatrixRecord &record, bool root);
    void Detach(kavro::ModelList list, uint32_t index);
    // Renumbers, by rule(x, a, b), the link indices of the properties of the model, of its
    // non-model children, of its advanced objects and of its sound buffers.
    void RenumberLinkIndices(int32_t (*rule)(int32_t, int32_t, int32_t), int32_t a, int32_t b);
    // Renumbers, by rule(x, a, b), the associated-object entries of the wide-area advanced objects.
    void RenumberAssociatedObjects(int32_t (*rule)(int32_t, int32_t, int32_t), int32_t a, int32_t b);
    // The index of object in the first list that holds it, or -1.
    int32_t FindInLists(IUnknown *object, kavro::ModelList &list);

    std_vector<kavro::ObjectCore *, 2> m_Lists[7];
    int32_t m_iActiveController = -1;
    int32_t m_iTimeSync = 1;
    double m_dCurrentTime = 0.0;
    int32_t m_iFrameController = -1;
    int32_t m_iChildModelCounter = -1;
    int32_t m_iSoundSubtree = 0;
    uint32_t m_nChildModels = 0;    // children whose type code is TC_MODEL
    std_vector<double, 1> m_ExplicitMatrix;
};

// The library's model behind an object, or NULL.
CModel *ModelOfObject(kavro::ObjectCore *object);
CModel *ModelOfInterface(IUnknown *object);

// The exported list operations shared by the resource lists of a model: E_POINTER for NULL
// arguments, E_INVALIDARG for an object that is not the library's model.
HRESULT RemoveFromModelList(IModel *model, kavro::ModelList list, UINT index);
HRESULT CountModelList(IModel *model, kavro::ModelList list, int *out);
