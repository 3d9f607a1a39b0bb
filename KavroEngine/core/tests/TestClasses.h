// Stand-in engine classes for the tests, built on the real templates: a primitive with
// properties of several types and its own sections, a model with child and link lists, property
// links and a texture. Each test registers what it needs for its own duration.
#pragma once

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>

#include "ClassRegistry.h"
#include "EngineObject.h"
#include "Factory.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// ---- A primitive ------------------------------------------------------------------------------

struct ITestPrimitive : IRenderObject
{
    virtual HRESULT STDMETHODCALLTYPE Probe() = 0;
};

inline constexpr IID IIDList_TestPrimitive[] = {IID_ITriangle, IID_IRenderObject, IID_IDynamicObject,
                                                IID_IKavroEngineObject, IID_IUnknownEntry};

// Sections: 0 the two vertices (SerializedProperty records back to back), 1 the size, 2 the
// colour, 3 texture and fragment shader.
class CTestPrimitive : public TRenderObject<ITestPrimitive, IIDList_TestPrimitive>
{
    using Base = TRenderObject<ITestPrimitive, IIDList_TestPrimitive>;

public:
    CTestPrimitive();
    STDMETHODIMP Probe() override { return S_OK; }
    STDMETHODIMP Render() override { return E_NOTIMPL; }

    void RegisterProperties() override;
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override;

    CVERTEX3DCProperty m_Vertices[2];
    CDOUBLEProperty m_Size;
    CCOLORREFProperty m_Color;
    CINTProperty m_Texture;
    CINTProperty m_FragmentShader;
    CBOOLProperty m_Flag;
    CDWORDProperty m_Count;
    CVERTEX3DProperty m_Position;
    CVECTOR3DProperty m_Direction;
    CVERTEX3DTProperty m_Textured;
    CVERTEX3DCTProperty m_Full;
    CTEXCOORDProperty m_TexCoord;
};

// ---- A model ----------------------------------------------------------------------------------

struct ITestModel : IRenderObject
{
};

inline constexpr IID IIDList_TestModel[] = {IID_IModel, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                            IID_IUnknownEntry};

class CTestModel : public TRenderObject<ITestModel, IIDList_TestModel>
{
public:
    CTestModel();
    ~CTestModel() override;
    STDMETHODIMP Render() override { return E_NOTIMPL; }

    // Takes over the caller's reference.
    void AddToList(kavro::ModelList list, IKavroEngineObject *object);
    void SetActiveController(bool active) { m_bActive = active; }

    uint32_t GetModelListCount(kavro::ModelList list) override;
    kavro::ObjectCore *GetModelListItem(kavro::ModelList list, uint32_t index) override;
    bool HasActiveController() override { return m_bActive; }
    uint32_t GetContainedMemorySize() override;

private:
    std::vector<kavro::ObjectCore *> m_Lists[7];
    bool m_bActive = false;
};

// ---- Property links ----------------------------------------------------------------------------

inline constexpr IID IIDList_TestLink[] = {IID_IPropertyLink, IID_IKavroEngineObject, IID_IUnknownEntry};

// One class for every value type: the value fields are raw storage of the largest type.
class CTestLink : public TKavroEngineObject<IPropertyLink, IIDList_TestLink>
{
public:
    STDMETHODIMP GetDefaultValue(void *out) override;
    STDMETHODIMP SetDefaultValue(const void *value) override;
    STDMETHODIMP GetValue(void *out) override;
    STDMETHODIMP SetValue(const void *value) override;
    bool GetLinkValues(kavro::LinkValues &values) override;

    template <class V> void SetBoth(const V &defaultValue, const V &currentValue)
    {
        memcpy(m_Default, &defaultValue, sizeof(V));
        memcpy(m_Current, &currentValue, sizeof(V));
    }

private:
    alignas(8) unsigned char m_Default[64] = {};
    alignas(8) unsigned char m_Current[64] = {};
};

// ---- A texture ---------------------------------------------------------------------------------

struct ITestTexture : IKavroEngineObject
{
};

inline constexpr IID IIDList_TestTexture[] = {IID_IKavroEngineTexture, IID_IKavroEngineObject, IID_IUnknownEntry};

class CTestTexture : public TKavroEngineObject<ITestTexture, IIDList_TestTexture>
{
public:
    kavro::TexturePixels *GetTexturePixels() override { return &m_Pixels; }
    HRESULT ReleaseTextureName() override
    {
        ++s_Releases;
        return S_OK;
    }
    uint32_t GetArraysMemorySize() override;

    kavro::TexturePixels m_Pixels;
    static int s_Releases;
};

// ---- Registration for one test -----------------------------------------------------------------

// Registers the stand-in classes (triangle, model, every link type, texture, camera-less) and
// restores the table afterwards.
class TestClassScope
{
public:
    TestClassScope();
    ~TestClassScope();

private:
    std::vector<kavro::ClassRegistration> m_Saved;
    std::vector<TYPECODE> m_Codes;
};

// Fixture: stand-in classes, message capture, a factory and a warning list.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CTestPrimitive *NewPrimitive(const char *name = nullptr);
    CTestModel *NewModel(const char *name = nullptr);
    CTestLink *NewLink(TYPECODE type);
    // Every warning collected so far, one per line.
    std::vector<std::string> Warnings();
    // A memory stream holding bytes, positioned at 0.
    IStdStream *StreamOf(const std::vector<uint8_t> &bytes);
    static std::vector<uint8_t> BytesOf(IStdStream *stream);

    TestClassScope m_Classes;
    MessageCapture m_Messages;
    IKavroEngineFactory *m_pFactory = nullptr;
    CKavroEngineFactory *m_pOwnFactory = nullptr;
    IStrings *m_pWarnings = nullptr;
};

// Byte helpers for golden layouts.
void AppendInt64(std::vector<uint8_t> &bytes, int64_t value);
void AppendDouble(std::vector<uint8_t> &bytes, double value);
void AppendSection(std::vector<uint8_t> &bytes, int64_t id, const std::vector<uint8_t> &payload);
