// The templates every engine object is built from:
//
//   TUnknownNested -> TUnknown -> TKavroEngineObject -> TDynamicObject -> TRenderObject -> class
//
// TKavroEngineObject: identity, factory, parent, type code, name, object stream, copy and clone.
// TDynamicObject: the registered-property list, the has-linked and changed flags.
// TRenderObject: mirror state, recorded matrices, late-pass fields, the vertex-shader property.
//
// A concrete class derives from the level it needs with its interface and identifier list,
// constructs its properties, sets its default name and calls RegisterProperties in its
// constructor, and adds its own stream sections by overriding DescribeSections, ReadSection
// and WriteSections (calling the base first). The factory sets the factory pointer and the type
// code after construction.
#pragma once

#include "ObjectCore.h"
#include "ObjectStream.h"
#include "Property.h"
#include "StreamApi.h"
#include "Unknown.h"
#include "Vector.h"

#include <KavroEngine/KavroInterfaces.h>

namespace kavro {

// Bridges to the factory, whose class the templates do not see.
IKavroEngineFactory *FactoryInterface(CKavroEngineFactory *factory);
void UnlistObject(CKavroEngineFactory *factory, ObjectCore *object);
// CreateKavroEngineObject of the library.
HRESULT CreateObjectByTypeCode(IKavroEngineFactory *factory, TYPECODE typeCode, IKavroEngineObject **out);

// The shared bodies of the IKavroEngineObject operations.
HRESULT GetObjectParent(ObjectCore &object, IKavroEngineObject **out);
HRESULT GetObjectName(ObjectCore &object, void *buffer, UINT length, BOOL wide);
HRESULT SetObjectName(ObjectCore &object, const void *text, BOOL wide);
HRESULT CopyObject(ObjectCore &target, IKavroEngineObject *source);
HRESULT CloneObject(ObjectCore &object, IKavroEngineObject **out);
void DestroyObject(ObjectCore &object);
void ReadNameSection(ObjectCore &object, PayloadReader &payload);
void WriteNameSection(ObjectCore &object, SectionWriter &writer);
// The recomputed has-linked flag of a property list.
BOOL AnyPropertyLinked(const std_vector<IProperty *, 2> &properties);

} // namespace kavro

template <class I, const IID *IIDList>
class TKavroEngineObject : public TUnknown<I, IIDList>, public kavro::ObjectCore
{
public:
    TKavroEngineObject() = default;
    ~TKavroEngineObject() override { kavro::DestroyObject(*this); }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv && IsEqualGUID(riid, kavro::IID_KavroObjectCore)) {
            *ppv = static_cast<kavro::ObjectCore *>(this);
            return S_OK;
        }
        return TUnknown<I, IIDList>::QueryInterface(riid, ppv);
    }

    // IKavroEngineObject
    STDMETHODIMP GetFactory(IKavroEngineFactory **out) override
    {
        if (!out)
            return E_POINTER;
        *out = kavro::FactoryInterface(m_pFactory);
        return S_OK;
    }
    STDMETHODIMP GetParent(IKavroEngineObject **out) override { return kavro::GetObjectParent(*this, out); }
    STDMETHODIMP GetTypeCode(TYPECODE *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_TypeCode;
        return S_OK;
    }
    STDMETHODIMP GetName(void *buffer, UINT length, BOOL wide) override
    {
        return kavro::GetObjectName(*this, buffer, length, wide);
    }
    STDMETHODIMP SetName(const void *text, BOOL wide) override { return kavro::SetObjectName(*this, text, wide); }
    STDMETHODIMP GetNameLength(UINT *out) override
    {
        if (!out)
            return E_POINTER;
        *out = GetNameChars();
        return S_OK;
    }
    STDMETHODIMP ReadFromStream(IStdStream *stream, LONG size, IStrings *messages) override
    {
        return kavro::ReadObject(*this, stream, size, messages);
    }
    STDMETHODIMP WriteToStream(IStdStream *stream, LONG *outSize) override
    {
        return kavro::WriteObject(*this, stream, outSize);
    }
    STDMETHODIMP CopyFrom(IKavroEngineObject *source) override { return kavro::CopyObject(*this, source); }
    STDMETHODIMP Clone(IKavroEngineObject **out) override { return kavro::CloneObject(*this, out); }

    // ObjectCore
    IKavroEngineObject *GetObjectInterface() override { return static_cast<I *>(this); }
    int32_t GetReferenceCount() const override { return this->m_iRefCnt; }

    void DescribeSections(kavro::SectionList &sections) override
    {
        sections.Add(kavro::SN_KAVROENGINEOBJECT_NAME, "SN_KAVROENGINEOBJECT_NAME");
    }
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override
    {
        if (id == kavro::SN_KAVROENGINEOBJECT_NAME)
            kavro::ReadNameSection(*this, payload);
    }
    void WriteSections(kavro::SectionWriter &writer) override { kavro::WriteNameSection(*this, writer); }
};

template <class I, const IID *IIDList>
class TDynamicObject : public TKavroEngineObject<I, IIDList>
{
public:
    // IDynamicObject
    STDMETHODIMP GetProperty(UINT index, IProperty **out) override
    {
        if (!out)
            return E_POINTER;
        if (index >= m_Properties.GetCount()) {
            *out = NULL;
            return E_INVALIDARG;
        }
        *out = m_Properties[index];
        return S_OK;
    }
    STDMETHODIMP GetPropertyCount(UINT *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_Properties.GetCount();
        return S_OK;
    }
    STDMETHODIMP HasLinkedProperties(BOOL *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_bHasLinked;
        return S_OK;
    }

    // Empties the property list; the classes then register their properties in member order
    // and recompute the has-linked flag.
    virtual void RegisterProperties() { m_Properties.SetSize(0); }
    // Rebuilds the draw data; here only clears the changed flag.
    virtual void UpdateDrawData() { m_bChanged = 0; }

    // ObjectCore
    bool IsDynamicObject() const override { return true; }
    void MarkChanged() override { m_bChanged = 1; }
    void UpdateLinkedFlag() override { m_bHasLinked = kavro::AnyPropertyLinked(m_Properties); }
    BOOL HasLinks() const override { return m_bHasLinked; }
    void CompactArrays() override
    {
        TKavroEngineObject<I, IIDList>::CompactArrays();
        m_Properties.Compact();
    }
    uint32_t GetArraysMemorySize() override
    {
        return TKavroEngineObject<I, IIDList>::GetArraysMemorySize() +
               m_Properties.GetCapacity() * static_cast<uint32_t>(sizeof(IProperty *));
    }

    BOOL IsChanged() const { return m_bChanged; }
    void SetChanged(BOOL changed) { m_bChanged = changed; }

protected:
    // Sets the property's owner and appends it; its position is its property index.
    template <class P>
    void RegisterProperty(P &property)
    {
        property.SetOwner(this);
        m_Properties.Append(static_cast<IProperty *>(&property));
    }

    std_vector<IProperty *, 2> m_Properties;
    BOOL m_bHasLinked = 0;
    BOOL m_bChanged = 1;
};

namespace kavro {

// What the drawing keeps and reads of every render object, whatever its interface.
struct RenderFields
{
    IRenderObject *m_pRenderInterface = nullptr;
    ObjectCore *m_pRenderCore = nullptr;
    int32_t m_iMirrorOp = -1;
    double m_dMirrorTranslation = 0.0;
    std_vector<RenderMatrixRecord, 2> m_RenderMatrices;
    int32_t m_iLatePassState = 0;
    int32_t m_iLate = 0;        // draw (again) in the blended pass; a model: something below does
    int32_t m_iMirroring = 0;   // set only while the drawing draws the mirrored copy
    ObjectCore *m_pVertexShader = nullptr;
};

} // namespace kavro

template <class I, const IID *IIDList>
class TRenderObject : public TDynamicObject<I, IIDList>, public kavro::RenderFields
{
    using Base = TDynamicObject<I, IIDList>;

public:
    TRenderObject()
    {
        m_VertexShader.AssignValue(-1);
        m_pRenderInterface = static_cast<I *>(this);
        m_pRenderCore = this;
    }

    // IRenderObject
    STDMETHODIMP GetMirror(int mirror, int which, void *out) override
    {
        if (!out)
            return E_POINTER;
        if (mirror != 0 || (which != 0 && which != 1))
            return E_INVALIDARG;
        if (which == 0)
            *static_cast<int32_t *>(out) = m_iMirrorOp;
        else
            *static_cast<double *>(out) = m_dMirrorTranslation;
        return S_OK;
    }
    STDMETHODIMP SetMirror(int mirror, int which, const void *value) override
    {
        if (!value)
            return E_POINTER;
        if (mirror != 0 || (which != 0 && which != 1))
            return E_INVALIDARG;
        if (which == 0)
            m_iMirrorOp = *static_cast<const int32_t *>(value);
        else
            m_dMirrorTranslation = *static_cast<const double *>(value);
        this->m_bChanged = 1;
        return S_OK;
    }
    STDMETHODIMP GetRenderMatrices(UINT index, int which, double *out) override
    {
        if (!out)
            return E_POINTER;
        if (index >= m_RenderMatrices.GetCount() || (which != 0 && which != 1))
            return E_INVALIDARG;
        const RenderMatrixRecord &record = m_RenderMatrices[index];
        memcpy(out, which == 0 ? record.ModelView : record.Projection, sizeof(record.ModelView));
        return S_OK;
    }
    STDMETHODIMP GetRenderMatrixCount(UINT *out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_RenderMatrices.GetCount();
        return S_OK;
    }

    // The vertex-shader property has index 0 in every render object.
    void RegisterProperties() override
    {
        Base::RegisterProperties();
        this->RegisterProperty(m_VertexShader);
    }
    // Clears the changed flag and resolves the vertex shader from the object's model.
    void UpdateDrawData() override
    {
        this->m_bChanged = 0;
        kavro::ObjectCore *shader = kavro::ResolvePackedIndex(kavro::PackedIndexHolder(this),
                                                             m_VertexShader.GetEffectiveValue(),
                                                             kavro::ModelList::Shaders);
        m_pVertexShader = shader && shader->GetTypeCodeValue() == TC_VERTEXSHADER ? shader : nullptr;
    }

    // ObjectCore
    void DescribeSections(kavro::SectionList &sections) override
    {
        Base::DescribeSections(sections);
        sections.Add(kavro::SN_RENDEROBJECT_MIRROR_OP, "SN_RENDEROBJECT_MIRROR_OP");
        sections.Add(kavro::SN_RENDEROBJECT_MIRROR_OP_TRANSLATION, "SN_RENDEROBJECT_MIRROR_OP_TRANSLATION");
        sections.Add(kavro::SN_RENDEROBJECT_VERTEXSHADER, "SN_RENDEROBJECT_VERTEXSHADER");
    }
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override
    {
        if (id == kavro::SN_RENDEROBJECT_MIRROR_OP)
            m_iMirrorOp = payload.GetInt32();
        else if (id == kavro::SN_RENDEROBJECT_MIRROR_OP_TRANSLATION)
            m_dMirrorTranslation = kavro::FloatSafe(payload.GetDouble());
        else if (id == kavro::SN_RENDEROBJECT_VERTEXSHADER)
            m_VertexShader.Read(payload);
        else
            Base::ReadSection(id, payload);
    }
    void WriteSections(kavro::SectionWriter &writer) override
    {
        Base::WriteSections(writer);
        writer.Section(kavro::SN_RENDEROBJECT_MIRROR_OP, [&](kavro::PayloadWriter &w) { w.PutInt32(m_iMirrorOp); });
        writer.Section(kavro::SN_RENDEROBJECT_MIRROR_OP_TRANSLATION,
                       [&](kavro::PayloadWriter &w) { w.PutDouble(m_dMirrorTranslation); });
        writer.Section(kavro::SN_RENDEROBJECT_VERTEXSHADER, [&](kavro::PayloadWriter &w) { m_VertexShader.Write(w); });
    }
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override
    {
        visitor.VisitProperty(kavro::IndexKind::VertexShader, m_VertexShader);
    }
    void CompactArrays() override
    {
        Base::CompactArrays();
        m_RenderMatrices.Compact();
    }
    uint32_t GetArraysMemorySize() override
    {
        return Base::GetArraysMemorySize() +
               m_RenderMatrices.GetCapacity() * static_cast<uint32_t>(sizeof(RenderMatrixRecord));
    }

    CINTProperty &VertexShaderProperty() { return m_VertexShader; }
    kavro::ObjectCore *CachedVertexShader() const { return m_pVertexShader; }
    std_vector<RenderMatrixRecord, 2> &RenderMatrices() { return m_RenderMatrices; }

    kavro::RenderFields *GetRenderFields() override { return this; }

protected:
    CINTProperty m_VertexShader;
};
