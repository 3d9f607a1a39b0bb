// Test support for the model and scene files: a factory with a warning list, a small primitive
// class registered for the test's duration, and byte helpers.
#pragma once

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroScene.h>

#include "ClassRegistry.h"
#include "EngineObject.h"
#include "Factory.h"
#include "MessageCapture.h"
#include "Property.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A primitive with a DOUBLE and a VERTEX3DC property (indices 1 and 2 after the vertex shader)
// and one section of its own, registered under TC_TRIANGLE while a test runs.
struct IProbePrimitive : IRenderObject
{
};

inline constexpr IID IIDList_ProbePrimitive[] = {IID_ITriangle, IID_IRenderObject, IID_IDynamicObject,
                                                 IID_IKavroEngineObject, IID_IUnknownEntry};

class CProbePrimitive : public TRenderObject<IProbePrimitive, IIDList_ProbePrimitive>
{
    using Base = TRenderObject<IProbePrimitive, IIDList_ProbePrimitive>;

public:
    CProbePrimitive();
    STDMETHODIMP Render() override { return S_OK; }
    void RegisterProperties() override;
    void DescribeSections(kavro::SectionList &sections) override;
    void ReadSection(int64_t id, kavro::PayloadReader &payload) override;
    void WriteSections(kavro::SectionWriter &writer) override;

    CDOUBLEProperty m_Size;
    CVERTEX3DCProperty m_Corner;
};

// An effect object without properties of its own, registered under TC_GLARE.
inline constexpr IID IIDList_ProbeEffect[] = {IID_IGlare, IID_IRenderObject, IID_IDynamicObject,
                                              IID_IKavroEngineObject, IID_IUnknownEntry};

class CProbeEffect : public TRenderObject<IProbePrimitive, IIDList_ProbeEffect>
{
public:
    CProbeEffect()
    {
        SetNameText(L"Effect");
        RegisterProperties();
    }
    STDMETHODIMP Render() override { return S_OK; }
};

// Registers the probe classes and restores the class table afterwards.
class ProbeClassScope
{
public:
    ProbeClassScope();
    ~ProbeClassScope();

private:
    std::vector<kavro::ClassRegistration> m_Saved;
};

class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    IModel *NewModel(const char *name = nullptr);
    IScene *NewScene();
    // Adds a child of the type code to model and answers it (the caller releases it).
    IRenderObject *AddChild(IModel *model, TYPECODE typeCode, const char *name = nullptr);
    CProbePrimitive *AddProbe(IModel *model, const char *name = nullptr);
    IModel *AddChildModel(IModel *model, const char *name = nullptr);
    // A property link of the type, named, with a default value; the model keeps it.
    template <class V>
    IPropertyLink *AddLink(IModel *model, TYPECODE typeCode, const char *name, const V &value)
    {
        IPropertyLink *link = nullptr;
        EXPECT_EQ(model->AddPropertyLink(typeCode, &link), S_OK);
        link->SetName(name, FALSE);
        link->SetDefaultValue(&value);
        link->Release();
        return link;
    }
    ILinkController *AddController(IModel *model, const char *name, double totalTime);
    static IPropertyControl *Control(ILinkController *controller, UINT link, UINT component);

    // A model tree with every kind of record the tests can build: properties set and linked,
    // links of three types, a probe child, a nested model with its own link, controller and
    // nested model, and two controllers, one designating the nested model's controller.
    void FillSampleModel(IModel *root);

    std::vector<std::string> Warnings();
    void ClearWarnings() { m_pWarnings->Clear(); }
    static IStdStream *NewMemoryStream();
    static IStdStream *StreamOf(const std::vector<uint8_t> &bytes);
    static std::vector<uint8_t> BytesOf(IStdStream *stream);
    static std::vector<uint8_t> SaveModelBytes(IModel *model);
    static std::vector<uint8_t> SaveSceneBytes(IScene *scene);
    // Loads bytes into the model or scene with the fixture's warning list.
    void LoadModelBytes(IModel *model, const std::vector<uint8_t> &bytes);
    void LoadSceneBytes(IScene *scene, const std::vector<uint8_t> &bytes);

    ProbeClassScope m_Probe;
    MessageCapture m_Messages;
    IKavroEngineFactory *m_pFactory = nullptr;
    CKavroEngineFactory *m_pOwnFactory = nullptr;
    IStrings *m_pWarnings = nullptr;
};

// Little-endian byte helpers.
void AppendInt64(std::vector<uint8_t> &bytes, int64_t value);
void AppendDouble(std::vector<uint8_t> &bytes, double value);
int64_t Int64At(const std::vector<uint8_t> &bytes, size_t offset);
double DoubleAt(const std::vector<uint8_t> &bytes, size_t offset);
void PutInt64At(std::vector<uint8_t> &bytes, size_t offset, int64_t value);
std::string Joined(const std::vector<std::string> &lines);
