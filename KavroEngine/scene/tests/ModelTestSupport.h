// Fixture for the model, link and controller tests: the real model, link and controller
// classes, stand-ins for the classes other parts of the engine build (a primitive, textures,
// shaders, sound buffers, grass, liquid and light map), and helpers that build model trees.
#pragma once

#include "TestClasses.h"

#include "AssociatedObjects.h"
#include "LinkController.h"
#include "Model.h"
#include "PropertyLink.h"

#include <KavroEngine/KavroModel.h>

#include <gtest/gtest.h>

#include <vector>

// ---- Stand-ins --------------------------------------------------------------------------------------

struct ITestEffect : IRenderObject
{
};

// A wide-area object: associated objects, and either sward-type texture ids (grass) or an
// eruption texture property (liquid).
template <const IID *IIDList>
class TTestWideArea : public TRenderObject<ITestEffect, IIDList>, public kavro::AssociatedObjects
{
    using Base = TRenderObject<ITestEffect, IIDList>;

public:
    TTestWideArea()
    {
        m_Eruption.AssignValue(-1);
        this->RegisterProperties();
    }
    STDMETHODIMP Render() override { return E_NOTIMPL; }
    void RegisterProperties() override
    {
        Base::RegisterProperties();
        this->RegisterProperty(m_Eruption);
        this->UpdateLinkedFlag();
    }
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override
    {
        Base::EnumIndexProperties(visitor);
        if (IIDList[0] == IID_IGrass) {
            for (int32_t &id : m_Swards)
                visitor.VisitValue(kavro::IndexKind::Texture, id);
        } else {
            visitor.VisitProperty(kavro::IndexKind::Texture, m_Eruption);
        }
    }
    uint32_t GetAssociatedObjectCount() override { return static_cast<uint32_t>(m_Associated.size()); }
    int32_t &AssociatedObject(uint32_t index) override { return m_Associated[index]; }

    std::vector<int32_t> m_Associated;
    std::vector<int32_t> m_Swards;
    CINTProperty m_Eruption;
};

inline constexpr IID IIDList_TestGrass[] = {IID_IGrass, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                            IID_IUnknownEntry};
inline constexpr IID IIDList_TestLiquid[] = {IID_ILiquid, IID_IRenderObject, IID_IDynamicObject,
                                             IID_IKavroEngineObject, IID_IUnknownEntry};
inline constexpr IID IIDList_TestLightMap[] = {IID_ILightMap, IID_IRenderObject, IID_IDynamicObject,
                                               IID_IKavroEngineObject, IID_IUnknownEntry};
using CTestGrass = TTestWideArea<IIDList_TestGrass>;
using CTestLiquid = TTestWideArea<IIDList_TestLiquid>;

class CTestLightMap : public TRenderObject<ITestEffect, IIDList_TestLightMap>
{
public:
    CTestLightMap() { RegisterProperties(); }
    STDMETHODIMP Render() override { return E_NOTIMPL; }
};

// A primitive that registers its vertex-shader property a second time, as some classes do.
class CTestTwice : public CTestPrimitive
{
public:
    CTestTwice() { RegisterProperties(); }
    void RegisterProperties() override
    {
        CTestPrimitive::RegisterProperties();
        RegisterProperty(m_VertexShader);
        UpdateLinkedFlag();
    }
};

// A solid with six face textures and six face fragment shaders.
inline constexpr IID IIDList_TestBox[] = {IID_IBox, IID_IRenderObject, IID_IDynamicObject, IID_IKavroEngineObject,
                                          IID_IUnknownEntry};
class CTestBox : public TRenderObject<ITestEffect, IIDList_TestBox>
{
    using Base = TRenderObject<ITestEffect, IIDList_TestBox>;

public:
    CTestBox()
    {
        for (int i = 0; i < 6; ++i) {
            m_Textures[i].AssignValue(-1);
            m_Shaders[i].AssignValue(-1);
        }
        RegisterProperties();
    }
    STDMETHODIMP Render() override { return E_NOTIMPL; }
    void RegisterProperties() override
    {
        Base::RegisterProperties();
        for (int i = 0; i < 6; ++i) {
            RegisterProperty(m_Textures[i]);
            RegisterProperty(m_Shaders[i]);
        }
        UpdateLinkedFlag();
    }
    void EnumIndexProperties(kavro::IndexVisitor &visitor) override
    {
        Base::EnumIndexProperties(visitor);
        for (int i = 0; i < 6; ++i) {
            visitor.VisitProperty(kavro::IndexKind::Texture, m_Textures[i]);
            visitor.VisitProperty(kavro::IndexKind::FragmentShader, m_Shaders[i]);
        }
    }
    CINTProperty m_Textures[6];
    CINTProperty m_Shaders[6];
};

// A sound buffer: a dynamic object with one linkable property.
inline constexpr IID IIDList_TestSoundBuffer[] = {IID_IKavroEngineSoundBuffer, IID_IDynamicObject,
                                                  IID_IKavroEngineObject, IID_IUnknownEntry};
class CTestSoundBuffer : public TDynamicObject<IDynamicObject, IIDList_TestSoundBuffer>
{
public:
    CTestSoundBuffer() { RegisterProperties(); }
    void RegisterProperties() override
    {
        TDynamicObject::RegisterProperties();
        RegisterProperty(m_Volume);
        UpdateLinkedFlag();
    }
    CDOUBLEProperty m_Volume;
};

inline constexpr IID IIDList_TestShader[] = {IID_IKavroEngineShader, IID_IKavroEngineObject, IID_IUnknownEntry};
class CTestShader : public TKavroEngineObject<IKavroEngineObject, IIDList_TestShader>
{
};

// Registers the stand-ins for the duration of a test and restores the table afterwards.
class ModelClassScope
{
public:
    ModelClassScope();
    ~ModelClassScope();

private:
    std::vector<kavro::ClassRegistration> m_Saved;
    std::vector<TYPECODE> m_Codes;
};

// ---- Fixture ----------------------------------------------------------------------------------------

class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new model with one reference held by the test (released in TearDown).
    CModel *NewModel(const char *name = nullptr);
    // Adds a child of the type code; the model holds it.
    kavro::ObjectCore *AddChild(CModel *model, TYPECODE typeCode);
    CTestPrimitive *AddPrimitive(CModel *model) { return Primitive(AddChild(model, TC_TRIANGLE)); }
    CModel *AddChildModel(CModel *model) { return ModelOfObject(AddChild(model, TC_MODEL)); }
    IPropertyLink *AddLink(CModel *model, TYPECODE typeCode);
    CLinkController *AddController(CModel *model);
    kavro::ObjectCore *AddTexture(CModel *model);
    kavro::ObjectCore *AddShader(CModel *model);
    CTestSoundBuffer *AddSoundBuffer(CModel *model);
    kavro::ObjectCore *AddAdvanced(CModel *model, TYPECODE typeCode);

    static CTestPrimitive *Primitive(kavro::ObjectCore *object) { return dynamic_cast<CTestPrimitive *>(object); }
    static IPropertyControl *Control(CLinkController *controller, UINT link, UINT component);
    // The link indices of an object's registered properties, in registration order.
    static std::vector<int> LinkIndices(kavro::ObjectCore *object);
    static std::vector<int32_t> ChildTable(CLinkController *controller);
    std::vector<std::string> Warnings();

    ModelClassScope m_Classes;
    MessageCapture m_Messages;
    IKavroEngineFactory *m_pFactory = nullptr;
    CKavroEngineFactory *m_pOwnFactory = nullptr;
    IStrings *m_pWarnings = nullptr;
    std::vector<IUnknown *> m_Held;
};

// Control values.
ControlValue DoubleValue(double d);
ControlValue IntValue(int32_t i);
ControlValue ColorValue(COLORREF c);
ControlKnot Knot(double time, ControlValue value);

// Byte helpers.
std::vector<uint8_t> StreamBytes(IStdStream *stream);
IStdStream *StreamWith(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> Bytes(std::initializer_list<int> values);
std::vector<uint8_t> Int64Bytes(int64_t value);
std::vector<uint8_t> DoubleBytes(double value);
std::vector<uint8_t> NameSection(const char *name);
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b);
// Writes an object into a new memory stream and returns the bytes.
std::vector<uint8_t> Written(IKavroEngineObject *object);
// Reads bytes into an object.
void ReadInto(IKavroEngineObject *object, const std::vector<uint8_t> &bytes, IStrings *messages);
