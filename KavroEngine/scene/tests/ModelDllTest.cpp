// The model, links and controllers as the game reaches them: through KavroEngine32's exports and
// the interfaces only.
#include <KavroEngine/KavroModel.h>

#include <gtest/gtest.h>

namespace {

// Fixture that reaches the engine only through the exported factory function and its COM-style
// interfaces. SetUp creates the factory, asks it for a render object of the model interface and
// keeps the IModel that QueryInterface gives. TearDown releases the model and then the factory.
class ModelDllTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
        IRenderObject *object = nullptr;
        ASSERT_EQ(m_pFactory->CreateRenderObject(&IID_IModel, nullptr, &object), S_OK);
        ASSERT_EQ(object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&m_pModel)), S_OK);
        // The reference from CreateRenderObject is dropped once QueryInterface has added its own,
        // so the fixture holds a single reference to the model.
        object->Release();
    }
    void TearDown() override
    {
        // Null when an assertion in SetUp stopped before QueryInterface ran.
        if (m_pModel)
            m_pModel->Release();
        m_pFactory->Release();
    }

    IKavroEngineFactory *m_pFactory = nullptr;
    IModel *m_pModel = nullptr;
};

} // namespace

TEST_F(ModelDllTest, AnimatesALinkThroughTheInterfaces)
{
    IPropertyLink *link = nullptr;
    ASSERT_EQ(m_pModel->AddPropertyLink(TC_DOUBLE, &link), S_OK);
    ILinkController *controller = nullptr;
    ASSERT_EQ(m_pModel->AddController(&controller), S_OK);
    IPropertyControl *control = nullptr;
    ASSERT_EQ(controller->GetPropertyControl(0, 0, &control), S_OK);
    ControlValue end;
    end.Double = 10;
    control->SetEndValue(&end);
    control->SetMethod(CM_LINEAR);
    controller->SetTotalTime(2);
    // The control ramps linearly from its start value 0 to 10 over the total time 2, so at time
    // 1.5 the link reads 10 × 1.5 / 2 = 7.5.
    EXPECT_EQ(controller->Apply(1.5), S_OK);
    double value = 0;
    link->GetValue(&value);
    EXPECT_EQ(value, 7.5);

    IVECTOR3DProperty *scales = nullptr;
    EXPECT_EQ(m_pModel->GetScales(&scales), S_FALSE);
    IRenderObject *child = nullptr;
    ASSERT_EQ(m_pModel->AddChild(TC_MODEL, &child), S_OK);
    int entry = 0;
    // The child model was added after the controller, and that gave the controller's child table
    // an entry of -1: no controller is chosen for that child.
    EXPECT_EQ(controller->GetChildActiveController(0, &entry), S_OK);
    EXPECT_EQ(entry, -1);
    int index = -1;
    // GetChildIndex also finds controllers; 0 is the controller's place in the controller list.
    m_pModel->GetChildIndex(controller, &index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_pModel->RemovePropertyLink(0), S_OK);
    // Removing link 0 took its control arrays out of every controller, so control (0, 0) no longer
    // exists.
    EXPECT_EQ(controller->GetPropertyControl(0, 0, &control), E_INVALIDARG);

    child->Release();
    controller->Release();
    link->Release();
}

TEST_F(ModelDllTest, AdvancedObjectExportsAnswer)
{
    int count = -1;
    EXPECT_EQ(GetAdvancedObjectCount(m_pModel, &count), S_OK);
    EXPECT_EQ(count, 0);
    IRenderObject *object = reinterpret_cast<IRenderObject *>(1);
    EXPECT_EQ(CreateAdvancedObject(m_pFactory, &IID_IModel, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(AddAdvancedObject(m_pModel, TC_TRIANGLE, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetAdvancedObject(m_pModel, 0, &object), E_INVALIDARG);
    EXPECT_EQ(RemoveAdvancedObject(m_pModel, 0), E_INVALIDARG);
}
