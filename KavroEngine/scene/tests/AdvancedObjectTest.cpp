// The advanced-object exports: creation by class identifier and the model's advanced-object list.
#include "ModelTestSupport.h"

#include "ClassRegistry.h"

using namespace kavro;

TEST_F(ModelTest, AddAdvancedObjectPutsItInBothLists)
{
    // AddAdvancedObject creates the object and hangs it under the model. It also appears at index
    // 0 of the factory's advanced-object list.
    CModel *model = NewModel();
    int count = -1;
    EXPECT_EQ(GetAdvancedObjectCount(model, &count), S_OK);
    EXPECT_EQ(count, 0);
    IRenderObject *grass = nullptr;
    ASSERT_EQ(AddAdvancedObject(model, TC_GRASS, &grass), S_OK);
    ObjectCore *core = CoreOf(grass);
    EXPECT_NE(dynamic_cast<CTestGrass *>(core), nullptr);
    EXPECT_EQ(core->GetParentCore(), model);
    EXPECT_EQ(core->GetTypeCodeValue(), TC_GRASS);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::AdvancedObjects).IndexOf(core), 0u);
    EXPECT_EQ(model->List(ModelList::AdvancedObjects).IndexOf(core), 0u);
    // Two references are expected here: the one handed back through grass and the one the model
    // keeps.
    EXPECT_EQ(core->GetReferenceCount(), 2);
    GetAdvancedObjectCount(model, &count);
    EXPECT_EQ(count, 1);

    IRenderObject *got = nullptr;
    EXPECT_EQ(GetAdvancedObject(model, 0, &got), S_OK);
    EXPECT_EQ(got, grass);
    got->Release();
    grass->Release();
    // A null out pointer is accepted. The object is still created and added, and the count rising
    // to 2 shows it.
    EXPECT_EQ(AddAdvancedObject(model, TC_LIGHTMAP, nullptr), S_OK);
    GetAdvancedObjectCount(model, &count);
    EXPECT_EQ(count, 2);
}

TEST_F(ModelTest, AdvancedObjectArgumentsAreChecked)
{
    CModel *model = NewModel();
    // Out is preset to a non-null value so the test can see that failing calls reset it to null.
    IRenderObject *out = reinterpret_cast<IRenderObject *>(1);
    // A triangle is not an advanced-object type, so it is refused as an invalid argument. A null
    // model is refused as E_POINTER.
    EXPECT_EQ(AddAdvancedObject(model, TC_TRIANGLE, &out), E_INVALIDARG);
    EXPECT_EQ(AddAdvancedObject(nullptr, TC_GRASS, &out), E_POINTER);
    // A type without a class: nothing is added.
    const kavro::ClassRegistration *glare = kavro::FindClassByTypeCode(TC_GLARE);
    // The glare registration is copied before it is removed so it can be put back afterwards. When
    // none was registered, the default value's empty construct skips the re-registration.
    const kavro::ClassRegistration saved = glare ? *glare : kavro::ClassRegistration{};
    if (glare)
        kavro::UnregisterEngineClass(TC_GLARE);
    EXPECT_EQ(AddAdvancedObject(model, TC_GLARE, &out), E_INVALIDARG);
    if (saved.construct)
        kavro::RegisterEngineClass(saved);
    // The failed add cleared out, and the model's list stayed empty.
    EXPECT_EQ(out, nullptr);
    int count = -1;
    GetAdvancedObjectCount(model, &count);
    EXPECT_EQ(count, 0);

    out = reinterpret_cast<IRenderObject *>(1);
    // The list is empty, so index 0 is already out of range. The export still resets out to null.
    EXPECT_EQ(GetAdvancedObject(model, 0, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<IRenderObject *>(1);
    EXPECT_EQ(GetAdvancedObject(nullptr, 0, &out), E_POINTER);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GetAdvancedObject(model, 0, nullptr), E_POINTER);
    EXPECT_EQ(GetAdvancedObjectCount(nullptr, &count), E_POINTER);
    EXPECT_EQ(GetAdvancedObjectCount(model, nullptr), E_POINTER);
    EXPECT_EQ(RemoveAdvancedObject(nullptr, 0), E_POINTER);
    EXPECT_EQ(RemoveAdvancedObject(model, 0), E_INVALIDARG);

    // An object that is not a model has no advanced objects.
    CTestPrimitive *triangle = AddPrimitive(model);
    // A primitive's interface is passed off as an IModel. The export tells that the object is not
    // a model and answers E_INVALIDARG.
    EXPECT_EQ(GetAdvancedObjectCount(reinterpret_cast<IModel *>(static_cast<ITestPrimitive *>(triangle)), &count),
              E_INVALIDARG);
}

TEST_F(ModelTest, RemovingTheOnlyReferenceDestroysTheObject)
{
    CModel *model = NewModel();
    AddAdvanced(model, TC_LIQUID);
    ObjectCore *kept = AddAdvanced(model, TC_GRASS);
    ASSERT_EQ(m_pOwnFactory->List(ObjectList::AdvancedObjects).GetCount(), 2u);
    // Only the model held the liquid object. Removing it destroys the object, so it also leaves
    // the factory's list, which drops from 2 to 1.
    EXPECT_EQ(RemoveAdvancedObject(model, 0), S_OK);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::AdvancedObjects).GetCount(), 1u);
    EXPECT_EQ(model->List(ModelList::AdvancedObjects).GetCount(), 1u);
    EXPECT_EQ(model->List(ModelList::AdvancedObjects)[0], kept);

    // A further reference keeps the object, without a parent.
    kept->GetObjectInterface()->AddRef();
    EXPECT_EQ(RemoveAdvancedObject(model, 0), S_OK);
    EXPECT_EQ(kept->GetParentCore(), nullptr);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::AdvancedObjects).GetCount(), 1u);
    // Dropping the last outside reference destroys the detached object and empties the factory's
    // list.
    kept->GetObjectInterface()->Release();
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::AdvancedObjects).GetCount(), 0u);
}

TEST_F(ModelTest, CreateAdvancedObjectByClassIdentifier)
{
    IRenderObject *object = reinterpret_cast<IRenderObject *>(1);
    // IID_IModel names no advanced-object class, so the call fails with E_NOINTERFACE and out is
    // cleared.
    EXPECT_EQ(CreateAdvancedObject(m_pFactory, &IID_IModel, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CreateAdvancedObject(nullptr, &IID_IGrass, &object), E_POINTER);
    EXPECT_EQ(CreateAdvancedObject(m_pFactory, nullptr, &object), E_POINTER);
    EXPECT_EQ(CreateAdvancedObject(m_pFactory, &IID_IGrass, nullptr), E_POINTER);

    ASSERT_EQ(CreateAdvancedObject(m_pFactory, &IID_ILightMap, &object), S_OK);
    ObjectCore *core = CoreOf(object);
    // An object created by class identifier gets the matching type code. It has no parent and
    // holds only the caller's reference, yet the factory's advanced-object list still tracks it.
    EXPECT_EQ(core->GetTypeCodeValue(), TC_LIGHTMAP);
    EXPECT_EQ(core->GetParentCore(), nullptr);
    EXPECT_EQ(core->GetReferenceCount(), 1);
    EXPECT_EQ(m_pOwnFactory->List(ObjectList::AdvancedObjects).GetCount(), 1u);
    object->Release();
}
