// The model: its properties and lists, and the renumbering of every stored index when a list
// shrinks or is reordered (child tables of controllers, control tables, link indices,
// associated objects, active controllers).
#include "ModelTestSupport.h"

#include <cstring>

using namespace kavro;

namespace {

// Fetches the property at a registration index through IDynamicObject and casts it to P unchecked.
// The caller must know which property type sits at that index.
template <class P>
P *Prop(ObjectCore *object, UINT index)
{
    IProperty *property = nullptr;
    static_cast<IDynamicObject *>(object->GetObjectInterface())->GetProperty(index, &property);
    return static_cast<P *>(property);
}

// Gives the object's engine interface, the form that model methods such as GetChildIndex and
// MoveChild take.
IKavroEngineObject *Interface(ObjectCore *object)
{
    return object->GetObjectInterface();
}

// Test primitive property indices (see CTestPrimitive::RegisterProperties).
enum { P_VS = 0, P_VERTEX0 = 1, P_VERTEX1 = 2, P_SIZE = 3, P_COLOR = 4, P_TEXTURE = 5, P_FRAGMENT = 6 };

} // namespace

TEST_F(ModelTest, NewModelPropertiesAndDefaults)
{
    CModel *model = NewModel();
    // Expected type code of each of the 11 properties in registration order: the vertex shader
    // index, three angles, the centre, the other VERTEX3D, the render state, the scales and three
    // vectors.
    const TYPECODE types[] = {TC_INT,      TC_DOUBLE,   TC_DOUBLE,   TC_DOUBLE,   TC_VERTEX3D, TC_VERTEX3D,
                              TC_DWORD,    TC_VECTOR3D, TC_VECTOR3D, TC_VECTOR3D, TC_VECTOR3D};
    UINT count = 0;
    model->GetPropertyCount(&count);
    ASSERT_EQ(count, 11u);
    for (UINT i = 0; i < count; ++i) {
        IProperty *property = nullptr;
        model->GetProperty(i, &property);
        TYPECODE type = 0;
        property->GetTypeCode(&type);
        EXPECT_EQ(type, types[i]) << i;
    }
    char name[16];
    model->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Model");
    int value = 0;
    model->GetActiveController(&value);
    EXPECT_EQ(value, -1);
    model->GetTimeSync(&value);
    EXPECT_EQ(value, 1);
    BOOL linked = 1;
    model->HasLinkedProperties(&linked);
    EXPECT_EQ(linked, 0);

    int vertexShader = 0;
    Prop<IINTProperty>(model, 0)->GetValue(&vertexShader);
    EXPECT_EQ(vertexShader, -1);

    IDOUBLEProperty *angle = nullptr;
    IVERTEX3DProperty *point = nullptr;
    IDWORDProperty *state = nullptr;
    IVECTOR3DProperty *vector = nullptr;
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(model->GetAngles(i, &angle), S_OK);
        EXPECT_EQ(static_cast<IProperty *>(angle), Prop<IProperty>(model, 1 + i));
        double a = 9;
        angle->GetValue(&a);
        EXPECT_EQ(a, 0.0);
    }
    // An index past the three angles fails with E_INVALIDARG and nulls the out pointer. A null out
    // pointer gives E_POINTER.
    EXPECT_EQ(model->GetAngles(3, &angle), E_INVALIDARG);
    EXPECT_EQ(angle, nullptr);
    EXPECT_EQ(model->GetAngles(0, nullptr), E_POINTER);

    VERTEX3D v;
    EXPECT_EQ(model->GetCentre(&point), S_OK);
    point->GetValue(&v);
    EXPECT_EQ(v.x + v.y + v.z, 0.0);
    EXPECT_EQ(static_cast<IProperty *>(point), Prop<IProperty>(model, 4));
    EXPECT_EQ(model->GetLightPosition(&point), S_OK);
    point->GetValue(&v);
    EXPECT_EQ(v.x + v.y + v.z, 3.0);
    EXPECT_EQ(model->GetRenderState(&state), S_OK);
    DWORD d = 0;
    state->GetValue(&d);
    EXPECT_EQ(d, 1u);

    // GetScales answers S_FALSE on success.
    EXPECT_EQ(model->GetScales(&vector), S_FALSE);
    EXPECT_EQ(static_cast<IProperty *>(vector), Prop<IProperty>(model, 7));
    EXPECT_EQ(model->GetScales(nullptr), E_POINTER);
    VECTOR3D s;
    vector->GetValue(&s);
    EXPECT_EQ(s.x + s.y + s.z, 3.0);

    // The default vectors in getter order are the y axis, then x, then z.
    const VECTOR3D axes[3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(model->GetVectors(i, &vector), S_OK);
        vector->GetValue(&s);
        EXPECT_EQ(memcmp(&s, &axes[i], sizeof(s)), 0) << i;
    }
    EXPECT_EQ(model->GetVectors(3, &vector), E_INVALIDARG);
    EXPECT_EQ(vector, nullptr);
    EXPECT_EQ(model->GetCentre(nullptr), E_POINTER);
}

TEST_F(ModelTest, AddToVertexBufferGivesTheOrigin)
{
    CModel *model = NewModel();
    IVertexBuffer *buffer = nullptr;
    ASSERT_EQ(m_pFactory->CreateVertexBuffer(&IID_IVertexBuffer, VERTEXFORMAT_VERTEX3D, &buffer), S_OK);
    VERTEX3D stale(5, 5, 5);
    buffer->AddVertex(&stale, VERTEXFORMAT_VERTEX3D);
    // A null buffer gives E_POINTER, index 1 gives E_NOTIMPL and index 2 gives E_INVALIDARG. Only
    // index 0 adds a vertex.
    EXPECT_EQ(model->AddToVertexBuffer(0, nullptr, TRUE), E_POINTER);
    EXPECT_EQ(model->AddToVertexBuffer(2, buffer, TRUE), E_INVALIDARG);
    EXPECT_EQ(model->AddToVertexBuffer(1, buffer, TRUE), E_NOTIMPL);
    // With TRUE the buffer is emptied first, so the stale vertex goes and the count is 1, not 2.
    EXPECT_EQ(model->AddToVertexBuffer(0, buffer, TRUE), S_OK);
    UINT count = 0;
    buffer->GetCount(&count);
    EXPECT_EQ(count, 1u);
    // With FALSE the vertex is appended, giving a count of 2; the new vertex is the one read back
    // at index 1.
    EXPECT_EQ(model->AddToVertexBuffer(0, buffer, FALSE), S_OK);
    buffer->GetCount(&count);
    EXPECT_EQ(count, 2u);
    VERTEX3D v(9, 9, 9);
    buffer->GetVertex(1, &v, VERTEXFORMAT_VERTEX3D);
    EXPECT_EQ(v.x + v.y + v.z, 0.0);
    buffer->Release();
}

TEST_F(ModelTest, AddChildSetsParentAndGrowsChildTables)
{
    CModel *model = NewModel("Root");
    CModel *first = AddChildModel(model);
    CLinkController *c0 = AddController(model);
    CLinkController *c1 = AddController(model);
    // Child tables hold one entry per child model, in child order, so entry 0 here belongs to the
    // first model.
    c0->SetChildActiveController(0, 4);
    EXPECT_EQ(ChildTable(c0), (std::vector<int32_t>{4}));

    CModel *second = AddChildModel(model);
    // The second model appends -1 to every controller's table and keeps the entries already set.
    // The triangle appends nothing.
    EXPECT_EQ(ChildTable(c0), (std::vector<int32_t>{4, -1}));
    EXPECT_EQ(ChildTable(c1), (std::vector<int32_t>{-1, -1}));
    ObjectCore *triangle = AddChild(model, TC_TRIANGLE);
    EXPECT_EQ(ChildTable(c0), (std::vector<int32_t>{4, -1}));

    // Every added child, model or not, has the model as its parent core, and GetParent gives the
    // model back through the interface.
    for (ObjectCore *child : {static_cast<ObjectCore *>(first), static_cast<ObjectCore *>(second), triangle})
        EXPECT_EQ(child->GetParentCore(), model);
    int count = 0;
    model->GetChildCount(&count);
    EXPECT_EQ(count, 3);
    IRenderObject *child = nullptr;
    EXPECT_EQ(model->GetChild(2, &child), S_OK);
    EXPECT_EQ(static_cast<IKavroEngineObject *>(child), Interface(triangle));
    IKavroEngineObject *parent = nullptr;
    child->GetParent(&parent);
    EXPECT_EQ(parent, static_cast<IKavroEngineObject *>(model));
    parent->Release();
    child->Release();
    // An index past the three children gives E_INVALIDARG and nulls the out pointer.
    EXPECT_EQ(model->GetChild(3, &child), E_INVALIDARG);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(model->GetChild(0, nullptr), E_POINTER);

    // Codes that are not render objects are refused; a render object without a class fails (the
    // torus's class is taken out for that and put back after).
    const ClassRegistration *torus = FindClassByTypeCode(TC_TORUS);
    const bool hadTorus = torus != nullptr;
    const ClassRegistration savedTorus = hadTorus ? *torus : ClassRegistration{};
    UnregisterEngineClass(TC_TORUS);
    child = reinterpret_cast<IRenderObject *>(1);
    EXPECT_EQ(model->AddChild(TC_BOOL, &child), E_INVALIDARG);
    EXPECT_EQ(model->AddChild(TC_LINKCONTROLLER, &child), E_INVALIDARG);
    EXPECT_EQ(model->AddChild(TC_TRIANGLE, nullptr), E_POINTER);
    // TC_TORUS is a render-object code with no class now, so creation fails with E_FAIL and nulls
    // the out pointer. None of these refusals adds a child, so the count stays 3.
    EXPECT_EQ(model->AddChild(TC_TORUS, &child), E_FAIL);
    EXPECT_EQ(child, nullptr);
    if (hadTorus)
        RegisterEngineClass(savedTorus);
    model->GetChildCount(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(ModelTest, RemoveChildRenumbersChildTablesAndAssociatedObjects)
{
    // Children: model, triangle, model, triangle, model. One controller, child table
    // {10, 11, 12}; a grass associated with every child; a liquid with {0, 2}.
    const struct
    {
        UINT removed;
        HRESULT result;
        std::vector<int32_t> table;
        std::vector<int32_t> grass;
        std::vector<int32_t> liquid;
    } cases[] = {
        {0, S_OK, {11, 12}, {-1, 0, 1, 2, 3, -1}, {-1, 1}},
        {1, S_OK, {10, 11, 12}, {0, -1, 1, 2, 3, -1}, {0, 1}},
        {2, S_OK, {10, 12}, {0, 1, -1, 2, 3, -1}, {0, -1}},
        {4, S_OK, {10, 11}, {0, 1, 2, 3, -1, -1}, {0, 2}},
        {5, E_INVALIDARG, {10, 11, 12}, {0, 1, 2, 3, 4, -1}, {0, 2}},
    };
    // A child table entry belongs to a child model by its position among the child models:
    // children 0, 2 and 4 own entries 0, 1 and 2. Associated lists hold plain child indices.
    // Removing child 2 drops entry 1, giving {10, 12}. It also turns the grass list {0, 1, 2, 3,
    // 4, -1} into {0, 1, -1, 2, 3, -1}: the removed index becomes -1 and later ones drop by one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.removed);
        CModel *model = NewModel();
        std::vector<ObjectCore *> children;
        for (TYPECODE type : {TC_MODEL, TC_TRIANGLE, TC_MODEL, TC_TRIANGLE, TC_MODEL})
            children.push_back(AddChild(model, type));
        CLinkController *controller = AddController(model);
        for (UINT k = 0; k < 3; ++k)
            controller->SetChildActiveController(k, 10 + k);
        CTestGrass *grass = dynamic_cast<CTestGrass *>(AddAdvanced(model, TC_GRASS));
        CTestLiquid *liquid = dynamic_cast<CTestLiquid *>(AddAdvanced(model, TC_LIQUID));
        ObjectCore *lightMap = AddAdvanced(model, TC_LIGHTMAP);
        grass->m_Associated = {0, 1, 2, 3, 4, -1};
        liquid->m_Associated = {0, 2};
        grass->SetChanged(0);
        liquid->SetChanged(0);

        // An extra reference keeps the removed child alive after RemoveChild drops the model's, so
        // its cleared parent can be checked.
        IKavroEngineObject *removed = c.removed < children.size() ? Interface(children[c.removed]) : nullptr;
        if (removed)
            removed->AddRef();
        EXPECT_EQ(model->RemoveChild(c.removed), c.result);
        EXPECT_EQ(ChildTable(controller), c.table);
        EXPECT_EQ(grass->m_Associated, c.grass);
        EXPECT_EQ(liquid->m_Associated, c.liquid);
        // The grass is marked changed only when the removal succeeded; the out-of-range index 5
        // changes nothing.
        EXPECT_EQ(grass->IsChanged(), c.result == S_OK);
        // Advanced objects are not children, so removing a child leaves the light map's parent as
        // it was.
        EXPECT_EQ(lightMap->GetParentCore(), model);
        if (removed) {
            IKavroEngineObject *parent = reinterpret_cast<IKavroEngineObject *>(1);
            removed->GetParent(&parent);
            EXPECT_EQ(parent, nullptr);
            removed->Release();
        }
    }
}

TEST_F(ModelTest, MoveChildRenumbersChildTablesAndAssociatedObjects)
{
    // Children M0, T1, M2, T3, M4 (M = model); child table {10, 11, 12}; grass {0, 1, 2, 3, 4}.
    const struct
    {
        UINT from, to;
        std::vector<int> order;
        std::vector<int32_t> table;
        std::vector<int32_t> grass;
    } cases[] = {
        {0, 4, {1, 2, 3, 4, 0}, {11, 12, 10}, {4, 0, 1, 2, 3}},
        {4, 0, {4, 0, 1, 2, 3}, {12, 10, 11}, {1, 2, 3, 4, 0}},
        {1, 3, {0, 2, 3, 1, 4}, {10, 11, 12}, {0, 3, 1, 2, 4}},
        {2, 1, {0, 2, 1, 3, 4}, {10, 11, 12}, {0, 2, 1, 3, 4}},
        {2, 4, {0, 1, 3, 4, 2}, {10, 12, 11}, {0, 1, 4, 2, 3}},
        {3, 3, {0, 1, 2, 3, 4}, {10, 11, 12}, {0, 1, 2, 3, 4}},
    };
    // c.order[i] is the original child expected at position i. In {0, 4}, M0 goes last, so the
    // models are now M2, M4, M0 and the table reads {11, 12, 10}. The grass indices map 0 to 4 and
    // 1..4 to 0..3, giving {4, 0, 1, 2, 3}. Moving a triangle, as in {1, 3}, leaves the model
    // order and the table unchanged.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        CModel *model = NewModel();
        std::vector<ObjectCore *> children;
        for (TYPECODE type : {TC_MODEL, TC_TRIANGLE, TC_MODEL, TC_TRIANGLE, TC_MODEL})
            children.push_back(AddChild(model, type));
        CLinkController *controller = AddController(model);
        for (UINT k = 0; k < 3; ++k)
            controller->SetChildActiveController(k, 10 + k);
        CTestGrass *grass = dynamic_cast<CTestGrass *>(AddAdvanced(model, TC_GRASS));
        grass->m_Associated = {0, 1, 2, 3, 4};

        // A move to the child's own position, as in {3, 3}, succeeds and changes nothing.
        EXPECT_EQ(model->MoveChild(Interface(children[c.from]), c.to), S_OK);
        for (size_t i = 0; i < children.size(); ++i) {
            int index = -1;
            model->GetChildIndex(Interface(children[c.order[i]]), &index);
            EXPECT_EQ(index, static_cast<int>(i));
        }
        EXPECT_EQ(ChildTable(controller), c.table);
        EXPECT_EQ(grass->m_Associated, c.grass);
    }
}

TEST_F(ModelTest, PropertyLinksGiveEveryControllerItsControls)
{
    CModel *model = NewModel();
    CLinkController *controller = AddController(model);
    AddLink(model, TC_DOUBLE);
    IPropertyLink *link = AddLink(model, TC_VERTEX3DCT);
    // There is one control array per link, in link order. A VERTEX3DCT link's array has six
    // controls, each starting with the default method and zero start and end values.
    ASSERT_EQ(controller->Controls().GetCount(), 2u);
    PropertyControlArray &controls = *controller->Controls()[1];
    ASSERT_EQ(controls.GetCount(), 6u);
    for (uint32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(controls[c]->Method(), static_cast<uint32_t>(CM_DEFAULT));
        EXPECT_EQ(controls[c]->StartValue().Double, 0.0);
        EXPECT_EQ(controls[c]->EndValue().Double, 0.0);
    }
    EXPECT_EQ(CoreOf(link)->GetParentCore(), model);
    IPropertyLink *got = nullptr;
    EXPECT_EQ(model->GetPropertyLink(1, &got), S_OK);
    EXPECT_EQ(got, link);
    got->Release();
    EXPECT_EQ(model->GetPropertyLink(2, &got), E_INVALIDARG);
    EXPECT_EQ(got, nullptr);

    // A later controller gets arrays for the links already there.
    CLinkController *later = AddController(model);
    ASSERT_EQ(later->Controls().GetCount(), 2u);
    EXPECT_EQ(later->Controls()[0]->GetCount(), 1u);
    EXPECT_EQ(later->Controls()[1]->GetCount(), 6u);

    got = reinterpret_cast<IPropertyLink *>(1);
    // A non-link type code is refused and nulls the out pointer. A null out pointer is allowed and
    // the link is still added; the later controller's third array then has three controls for the
    // VECTOR3D link.
    EXPECT_EQ(model->AddPropertyLink(TC_MODEL, &got), E_INVALIDARG);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(model->AddPropertyLink(TC_VECTOR3D, nullptr), S_OK);
    int count = 0;
    model->GetPropertyLinkCount(&count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(later->Controls()[2]->GetCount(), 3u);
}

TEST_F(ModelTest, RemovePropertyLinkRenumbersLinkIndicesAndControlTables)
{
    // Links 0..3; every owner of link indices links one property to each, and -1 and a stale 9.
    const struct
    {
        UINT removed;
        std::vector<int> after;   // of the indices 0, 1, 2, 3, -1, 9
    } cases[] = {
        {0, {-1, 0, 1, 2, -1, 8}},
        {1, {0, -1, 1, 2, -1, 8}},
        {3, {0, 1, 2, -1, -1, 8}},
    };
    const std::vector<int> before = {0, 1, 2, 3, -1, 9};
    // Removing a link sets the indices that name it to -1 and lowers every larger index by one,
    // stale ones included. Removing link 1 turns {0, 1, 2, 3, -1, 9} into {0, -1, 1, 2, -1, 8}.
    // The triangle's properties 1 to 6 take these six indices in order.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.removed);
        CModel *model = NewModel();
        for (TYPECODE type : {TC_DOUBLE, TC_INT, TC_VERTEX3DC, TC_COLORREF})
            AddLink(model, type);
        CLinkController *controller = AddController(model);
        std::vector<CPropertyControl *> firstControls;
        // Control 0 of each link's array is kept so that, after the removal, the remaining
        // controls can be checked to be the same objects.
        for (uint32_t i = 0; i < 4; ++i)
            firstControls.push_back(controller->Controls()[i]->At(0));

        CTestPrimitive *triangle = AddPrimitive(model);
        CTestPrimitive *other = AddPrimitive(model);
        CModel *childModel = AddChildModel(model);
        CTestLiquid *liquid = dynamic_cast<CTestLiquid *>(AddAdvanced(model, TC_LIQUID));
        CTestSoundBuffer *sound = AddSoundBuffer(model);
        // Owners and their properties: six properties of the triangle; the model's angles and
        // centre; the child model's (its own links); the liquid's and the sound buffer's.
        for (size_t i = 0; i < before.size(); ++i)
            Prop<IProperty>(triangle, 1 + static_cast<UINT>(i))->SetLink(before[i]);
        Prop<IProperty>(other, P_SIZE)->SetLink(before[c.removed]);     // shared with the triangle
        for (size_t i = 0; i < 4; ++i)
            Prop<IProperty>(model, 1 + static_cast<UINT>(i))->SetLink(before[i]);
        // The child model's indices name its own links, which this removal does not touch, so 1
        // and 3 stay.
        Prop<IProperty>(childModel, 1)->SetLink(1);
        Prop<IProperty>(childModel, 2)->SetLink(3);
        liquid->m_Eruption.SetLink(3);
        sound->m_Volume.SetLink(2);

        EXPECT_EQ(model->RemovePropertyLink(c.removed), S_OK);
        std::vector<int> triangleLinks = LinkIndices(triangle);
        EXPECT_EQ(std::vector<int>(triangleLinks.begin() + 1, triangleLinks.begin() + 7), c.after);
        EXPECT_EQ(LinkIndices(other)[P_SIZE], -1);
        std::vector<int> modelLinks = LinkIndices(model);
        // The model's own angles and centre, properties 1 to 4, took indices 0 to 3 and renumber
        // the same way as the triangle's.
        EXPECT_EQ(std::vector<int>(modelLinks.begin() + 1, modelLinks.begin() + 5),
                  std::vector<int>(c.after.begin(), c.after.begin() + 4));
        EXPECT_EQ(LinkIndices(childModel)[1], 1);
        EXPECT_EQ(LinkIndices(childModel)[2], 3);
        // back() and [0] are the eruption and volume indices set above. They renumber like indices
        // 3 and 2.
        EXPECT_EQ(LinkIndices(liquid).back(), c.after[3]);
        EXPECT_EQ(LinkIndices(sound)[0], c.after[2]);

        // The removed link's controls went; the others kept their order and addresses.
        firstControls.erase(firstControls.begin() + c.removed);
        ASSERT_EQ(controller->Controls().GetCount(), 3u);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(controller->Controls()[i]->At(0), firstControls[i]);
    }
    CModel *model = NewModel();
    // An empty link list makes index 0 out of range.
    EXPECT_EQ(model->RemovePropertyLink(0), E_INVALIDARG);
}

TEST_F(ModelTest, PropertyRegisteredTwiceIsRenumberedOnce)
{
    CModel *model = NewModel();
    for (int i = 0; i < 4; ++i)
        AddLink(model, TC_INT);
    ObjectCore *twice = AddChild(model, TC_QUAD);
    std::vector<int> links = LinkIndices(twice);
    // Property 0 and the last property are the same object, registered twice, so each renumbering
    // must touch it only once.
    ASSERT_EQ(Prop<IProperty>(twice, 0), Prop<IProperty>(twice, static_cast<UINT>(links.size() - 1)));
    Prop<IProperty>(twice, 0)->SetLink(3);
    // Removing link 1 takes the shared index 3 to 2; renumbered twice, it would read 1.
    ASSERT_EQ(model->RemovePropertyLink(1), S_OK);
    EXPECT_EQ(LinkIndices(twice)[0], 2);
    // This moves link 2 to the front, so index 2 becomes 0 and links 0 and 1 become 1 and 2.
    ASSERT_EQ(model->MoveChild(Interface(model->List(ModelList::PropertyLinks)[2]), 0), S_OK);
    EXPECT_EQ(LinkIndices(twice)[0], 0);
}

TEST_F(ModelTest, MovePropertyLinkRenumbersIndicesAndMovesControls)
{
    const struct
    {
        int from, to;
        std::vector<int> after;   // of the indices 0, 1, 2, 3, -1
    } cases[] = {
        {0, 2, {2, 0, 1, 3, -1}},
        {2, 0, {1, 2, 0, 3, -1}},
        {1, 3, {0, 3, 1, 2, -1}},
        {3, 1, {0, 2, 3, 1, -1}},
    };
    // c.after[i] is where original link i ends up. In {1, 3}, link 1 goes last and links 2 and 3
    // move down one, giving {0, 3, 1, 2}. Each control array moves with its link, so
    // Controls()[c.after[i]] is still array i.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        CModel *model = NewModel();
        std::vector<IPropertyLink *> links;
        for (TYPECODE type : {TC_DOUBLE, TC_VERTEX3D, TC_COLORREF, TC_TEXCOORD})
            links.push_back(AddLink(model, type));
        CLinkController *controller = AddController(model);
        std::vector<PropertyControlArray *> arrays;
        // The array pointers from before the move are compared by identity afterwards.
        for (uint32_t i = 0; i < 4; ++i)
            arrays.push_back(controller->Controls()[i]);
        CTestPrimitive *triangle = AddPrimitive(model);
        const int before[] = {0, 1, 2, 3, -1};
        for (UINT i = 0; i < 5; ++i)
            Prop<IProperty>(triangle, 1 + i)->SetLink(before[i]);

        ASSERT_EQ(model->MoveChild(links[c.from], c.to), S_OK);
        std::vector<int> after = LinkIndices(triangle);
        EXPECT_EQ(std::vector<int>(after.begin() + 1, after.begin() + 6), c.after);
        for (uint32_t i = 0; i < 4; ++i) {
            int index = -1;
            model->GetChildIndex(links[i], &index);
            EXPECT_EQ(index, c.after[i]);
            EXPECT_EQ(controller->Controls()[c.after[i]], arrays[i]);
        }
    }
}

TEST_F(ModelTest, ControllersGetTablesForLinksAndChildModels)
{
    CModel *model = NewModel();
    AddChildModel(model);
    AddPrimitive(model);
    AddChildModel(model);
    AddLink(model, TC_BOOL);
    AddLink(model, TC_VERTEX3DT);
    CLinkController *controller = AddController(model);
    // The table has entries only for the two child models, not for the primitive. The VERTEX3DT
    // link gives five controls.
    EXPECT_EQ(ChildTable(controller), (std::vector<int32_t>{-1, -1}));
    ASSERT_EQ(controller->Controls().GetCount(), 2u);
    EXPECT_EQ(controller->Controls()[1]->GetCount(), 5u);
    EXPECT_EQ(controller->GetParentCore(), model);
    ILinkController *got = nullptr;
    EXPECT_EQ(model->GetController(0, &got), S_OK);
    EXPECT_EQ(got, static_cast<ILinkController *>(controller));
    got->Release();
    EXPECT_EQ(model->GetController(1, &got), E_INVALIDARG);
    // A null out pointer still adds the controller.
    EXPECT_EQ(model->AddController(nullptr), S_OK);
    int count = 0;
    model->GetControllerCount(&count);
    EXPECT_EQ(count, 2);
}

TEST_F(ModelTest, RemoveControllerRenumbersTheParentsEntries)
{
    // Parent P with child models A and B; B has three controllers; P's controllers name B's
    // controllers 0, 2, 1, -1, and one has no entry for B.
    CModel *parent = NewModel();
    CModel *a = AddChildModel(parent);
    AddPrimitive(parent);
    CModel *b = AddChildModel(parent);
    for (int i = 0; i < 3; ++i)
        AddController(b);
    b->SetActiveController(1);
    const int32_t entries[] = {0, 2, 1, -1};
    std::vector<CLinkController *> parentControllers;
    // Each parent controller gets entry 7 for A, child model 0, and its listed entry for B, child
    // model 1.
    for (int32_t entry : entries) {
        CLinkController *controller = AddController(parent);
        controller->SetChildActiveController(0, 7);
        controller->SetChildActiveController(1, entry);
        parentControllers.push_back(controller);
    }
    CLinkController *shortTable = AddController(parent);
    // This table is shorter than the parent's two child models, so it has no entry for B.
    shortTable->ChildControllers().SetSize(1);

    // Removing B's controller 0 makes the entries naming it -1 and lowers larger ones, so {0, 2,
    // 1, -1} becomes {-1, 1, 0, -1}. The entries for A keep 7, and the one-entry table is neither
    // grown nor changed.
    ASSERT_EQ(b->RemoveController(0), S_OK);
    const int32_t after[] = {-1, 1, 0, -1};
    for (size_t i = 0; i < parentControllers.size(); ++i)
        EXPECT_EQ(ChildTable(parentControllers[i]), (std::vector<int32_t>{7, after[i]}));
    EXPECT_EQ(ChildTable(shortTable).size(), 1u);
    int active = 0;
    b->GetActiveController(&active);
    EXPECT_EQ(active, 1);   // kept as it was
    // B has two controllers left, so 2 is out of range.
    EXPECT_EQ(b->RemoveController(2), E_INVALIDARG);
    (void)a;
}

TEST_F(ModelTest, MoveControllerRenumbersActiveAndParentEntries)
{
    const struct
    {
        int from, to;
        int active, activeAfter;
        std::vector<int32_t> entries, entriesAfter;
    } cases[] = {
        {0, 2, 1, 0, {0, 1, 2, -1}, {2, 0, 1, -1}},
        {0, 2, 0, 2, {0, 1, 2, -1}, {2, 0, 1, -1}},
        {2, 0, 2, 0, {0, 1, 2, -1}, {1, 2, 0, -1}},
        {1, 2, -1, -1, {0, 1, 2, 5}, {0, 2, 1, 5}},
    };
    // A move maps controller indices like a list move. In {0, 2}, 0 goes to 2 while 1 and 2 shift
    // to 0 and 1. So active 1 becomes 0 and the entries {0, 1, 2, -1} become {2, 0, 1, -1}. The
    // values -1 and the stale 5 are left as they are.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " active " << c.active);
        CModel *parent = NewModel();
        AddPrimitive(parent);
        CModel *child = AddChildModel(parent);
        std::vector<CLinkController *> own;
        for (int i = 0; i < 3; ++i)
            own.push_back(AddController(child));
        child->SetActiveController(c.active);
        std::vector<CLinkController *> parentControllers;
        for (int32_t entry : c.entries) {
            parentControllers.push_back(AddController(parent));
            // Index 0 is the entry for the parent's only child model.
            parentControllers.back()->SetChildActiveController(0, entry);
        }
        ASSERT_EQ(child->MoveChild(own[c.from], c.to), S_OK);
        int active = -9;
        child->GetActiveController(&active);
        EXPECT_EQ(active, c.activeAfter);
        for (size_t i = 0; i < parentControllers.size(); ++i)
            EXPECT_EQ(ChildTable(parentControllers[i])[0], c.entriesAfter[i]);
    }
}

TEST_F(ModelTest, ChildIndexSearchesEveryListInOrder)
{
    CModel *model = NewModel();
    ObjectCore *triangle = AddChild(model, TC_TRIANGLE);
    IPropertyLink *link = AddLink(model, TC_INT);
    CLinkController *controller = AddController(model);
    AddTexture(model);
    ObjectCore *secondTexture = AddTexture(model);
    ObjectCore *grass = AddAdvanced(model, TC_GRASS);
    ObjectCore *shader = AddShader(model);
    ObjectCore *sound = AddSoundBuffer(model);
    const struct
    {
        IKavroEngineObject *object;
        int index;
    } cases[] = {
        {Interface(triangle), 0}, {link, 0},           {controller, 0},  {Interface(secondTexture), 1},
        {Interface(grass), 0},    {Interface(shader), 0}, {Interface(sound), 0}, {NewModel(), -1},
    };
    // GetChildIndex returns the position within whichever list holds the object; texture 1 is
    // second in the texture list. It gives S_OK with -1 for an object the model does not hold,
    // such as a fresh model.
    for (const auto &c : cases) {
        int index = -9;
        EXPECT_EQ(model->GetChildIndex(c.object, &index), S_OK);
        EXPECT_EQ(index, c.index);
    }
    int index = 5;
    // A null object still sets the out index to -1 before failing.
    EXPECT_EQ(model->GetChildIndex(nullptr, &index), E_POINTER);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(model->GetChildIndex(link, nullptr), E_POINTER);

    EXPECT_EQ(model->MoveChild(nullptr, 0), E_POINTER);
    // MoveChild's target must be an index in the object's own list, and -1 and 2 fall outside the
    // two textures. An object the model does not hold gives E_FAIL. Moving an object to its
    // current place succeeds.
    EXPECT_EQ(model->MoveChild(Interface(secondTexture), -1), E_INVALIDARG);
    EXPECT_EQ(model->MoveChild(NewModel(), 0), E_FAIL);
    EXPECT_EQ(model->MoveChild(Interface(secondTexture), 1), S_OK);
    EXPECT_EQ(model->MoveChild(Interface(secondTexture), 2), E_INVALIDARG);
    EXPECT_EQ(model->MoveChild(Interface(secondTexture), 0), S_OK);
    model->GetChildIndex(Interface(secondTexture), &index);
    EXPECT_EQ(index, 0);
}

TEST_F(ModelTest, MatrixIsExplicitOrRecorded)
{
    CModel *model = NewModel();
    double out[16];
    // There is no explicit matrix and nothing has been drawn yet, so GetMatrix gives E_ABORT.
    EXPECT_EQ(model->GetMatrix(out), E_ABORT);
    EXPECT_EQ(model->GetMatrix(nullptr), E_POINTER);
    double matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = i * 0.5;
    model->SetChanged(0);
    EXPECT_EQ(model->SetMatrix(matrix), S_OK);
    EXPECT_EQ(model->GetMatrix(out), S_OK);
    // GetMatrix copies back the 16 doubles exactly as set.
    EXPECT_EQ(memcmp(out, matrix, sizeof(out)), 0);
    // Setting a matrix does not mark the model changed, and SetMatrix(nullptr) drops the matrix
    // again.
    EXPECT_EQ(model->IsChanged(), 0);
    EXPECT_EQ(model->SetMatrix(nullptr), S_OK);
    EXPECT_EQ(model->GetMatrix(out), E_ABORT);

    // Without an explicit matrix: the model-view matrix of the last drawing.
    RenderMatrixRecord records[2] = {};
    // Two drawings are recorded. GetMatrix gives the last one's model-view matrix, so out[0] is 2.
    records[0].ModelView[0] = 1;
    records[1].ModelView[0] = 2;
    model->RenderMatrices().Append(records[0]);
    model->RenderMatrices().Append(records[1]);
    EXPECT_EQ(model->GetMatrix(out), S_OK);
    EXPECT_EQ(out[0], 2.0);
    model->SetMatrix(matrix);
    model->GetMatrix(out);
    // An explicit matrix wins over the records: its element 0 is 0 × 0.5 = 0.
    EXPECT_EQ(out[0], 0.0);
}

TEST_F(ModelTest, ClearEmptiesTheListsAndKeepsTheRest)
{
    CModel *model = NewModel("Kept");
    CModel *child = AddChildModel(model);
    AddPrimitive(child);
    AddLink(child, TC_INT);
    ObjectCore *triangle = AddChild(model, TC_TRIANGLE);
    AddLink(model, TC_DOUBLE);
    AddController(model);
    AddTexture(model);
    AddAdvanced(model, TC_LIQUID);
    AddShader(model);
    AddSoundBuffer(model);
    // These values are set before Clear: an active controller index of 3, time sync 0, the name
    // and the centre. They must come through unchanged even though no controller is left.
    model->SetActiveController(3);
    model->SetTimeSync(0);
    VERTEX3D centre(1, 2, 3);
    model->m_Centre.SetValue(&centre);
    // This reference keeps the triangle alive through Clear, so its cleared parent can be checked.
    Interface(triangle)->AddRef();

    EXPECT_EQ(model->Clear(), S_OK);
    for (ModelList list : {ModelList::Children, ModelList::PropertyLinks, ModelList::Controllers, ModelList::Textures,
                           ModelList::AdvancedObjects, ModelList::Shaders, ModelList::SoundBuffers})
        EXPECT_EQ(model->GetModelListCount(list), 0u);
    // Only the test's reference keeps the triangle; everything else is gone.
    for (int i = 0; i < kObjectListCount; ++i)
        EXPECT_EQ(m_pOwnFactory->List(static_cast<ObjectList>(i)).GetCount(),
                  i == static_cast<int>(ObjectList::RenderObjects) ? 2u : 0u);
    // Clear unparents even a child that is kept alive from outside.
    EXPECT_EQ(triangle->GetParentCore(), nullptr);
    Interface(triangle)->Release();

    int value = 0;
    model->GetActiveController(&value);
    EXPECT_EQ(value, 3);
    model->GetTimeSync(&value);
    EXPECT_EQ(value, 0);
    char name[8];
    model->GetName(name, sizeof(name), FALSE);
    EXPECT_STREQ(name, "Kept");
    EXPECT_EQ(model->m_Centre.OwnValue().y, 2.0);
}

TEST_F(ModelTest, ReleasingTheRootReleasesTheTree)
{
    CModel *root = NewModel();
    // There are three levels, each a child of the previous one with a member in every list, so
    // releasing the top must reach every level.
    for (int depth = 0; depth < 3; ++depth) {
        CModel *child = AddChildModel(root);
        AddPrimitive(child);
        AddLink(child, TC_VERTEX3DC);
        AddController(child);
        AddTexture(child);
        AddAdvanced(child, TC_GRASS);
        AddShader(child);
        AddSoundBuffer(child);
        root = child;
    }
    // TearDown releases the top model and finds every factory list empty.
}

TEST_F(ModelTest, LinkedPropertiesFollowTheActiveController)
{
    CModel *model = NewModel();
    IPropertyLink *link = AddLink(model, TC_DOUBLE);
    double defaultValue = 2, current = 5;
    link->SetDefaultValue(&defaultValue);
    link->SetValue(&current);
    CTestPrimitive *triangle = AddPrimitive(model);
    triangle->m_Size.SetLink(0);
    BOOL linked = 0;
    triangle->HasLinkedProperties(&linked);
    EXPECT_EQ(linked, 1);
    // No controller is active yet, so the linked size reads the link's default, 2.
    EXPECT_EQ(triangle->m_Size.GetEffectiveValue(), 2.0);
    AddController(model);
    model->SetActiveController(0);
    // With controller 0 active, the size reads the link's current value, 5.
    EXPECT_EQ(triangle->m_Size.GetEffectiveValue(), 5.0);
    model->SetActiveController(1);
    // Index 1 names no controller because there is only one, so the default comes back.
    EXPECT_EQ(triangle->m_Size.GetEffectiveValue(), 2.0);
    model->SetActiveController(0);
    model->RemovePropertyLink(0);
    EXPECT_EQ(triangle->m_Size.GetEffectiveValue(), 1.0);   // its own value
}

TEST_F(ModelTest, AnimationFlowsDownTheTree)
{
    // Root R with controller 0 (time 0.25, total 1) naming controller 1 of its first child
    // model A and nothing for B; A follows R's time; C below A runs on its own clock.
    CModel *root = NewModel();
    IPropertyLink *rootLink = AddLink(root, TC_DOUBLE);
    CLinkController *rootController = AddController(root);
    CModel *a = AddChildModel(root);
    CModel *b = AddChildModel(root);
    CModel *c = AddChildModel(a);
    auto linear = [](CLinkController *controller, double end) {
        CPropertyControl *control = controller->Controls()[0]->At(0);
        control->AssignMethod(CM_LINEAR);
        control->EndValue().Double = end;
    };
    linear(rootController, 8);
    rootController->SetTime(0.25);
    rootController->SetChildActiveController(0, 1);
    root->SetActiveController(0);

    IPropertyLink *aLink = AddLink(a, TC_DOUBLE);
    AddController(a);
    // A's controller 1 is the linear one; controller 0 keeps the default method.
    linear(AddController(a), 100);
    a->SetActiveController(0);      // overwritten from R's table

    IPropertyLink *bLink = AddLink(b, TC_DOUBLE);
    linear(AddController(b), 50);
    double stale = 3;
    bLink->SetValue(&stale);

    IPropertyLink *cLink = AddLink(c, TC_DOUBLE);
    CLinkController *cController = AddController(c);
    linear(cController, 10);
    cController->SetTime(0.5);
    // Time sync 0 lets C run on its own controller's time, 0.5, instead of following A.
    c->SetTimeSync(0);
    c->SetActiveController(0);

    EXPECT_EQ(root->Render(), S_OK);
    auto value = [](IPropertyLink *link) {
        double v = -1;
        link->GetValue(&v);
        return v;
    };
    // The root control runs linearly from 0 to 8; at time 0.25 of the total 1, the root link reads
    // 8 × 0.25 = 2.
    EXPECT_EQ(value(rootLink), 2.0);
    EXPECT_EQ(root->CurrentTime(), 0.25);
    int active = -9;
    a->GetActiveController(&active);
    EXPECT_EQ(active, 1);
    // A keeps the default time sync of 1 and shares R's time, 0.25.
    EXPECT_EQ(a->CurrentTime(), 0.25);
    // R's table switched A to controller 1, which runs at R's time: 100 × 0.25 = 25.
    EXPECT_EQ(value(aLink), 25.0);
    b->GetActiveController(&active);
    EXPECT_EQ(active, -1);
    EXPECT_EQ(value(bLink), 0.0);   // reset to its default
    // B has no controller chosen, yet it still takes R's time.
    EXPECT_EQ(b->CurrentTime(), 0.25);
    EXPECT_EQ(c->CurrentTime(), 0.5);
    // C runs on its own clock: 10 × 0.5 = 5.
    EXPECT_EQ(value(cLink), 5.0);

    // Without an active controller the root's time becomes 0 and its links their defaults.
    root->SetActiveController(-1);
    root->Render();
    // R's time and its link fall back to 0, which is the link's default.
    EXPECT_EQ(root->CurrentTime(), 0.0);
    EXPECT_EQ(value(rootLink), 0.0);
    a->GetActiveController(&active);
    // A is no longer given controller 1; its active controller is reset as well.
    EXPECT_EQ(active, -1);
}

TEST_F(ModelTest, AdvancedObjectsAndSoundBuffersMoveAndGoWithoutRenumbering)
{
    CModel *model = NewModel();
    AddLink(model, TC_DOUBLE);
    AddLink(model, TC_DOUBLE);
    AddPrimitive(model);
    AddPrimitive(model);
    std::vector<ObjectCore *> effects = {AddAdvanced(model, TC_GRASS), AddAdvanced(model, TC_LIQUID),
                                         AddAdvanced(model, TC_LIGHTMAP)};
    std::vector<ObjectCore *> sounds = {AddSoundBuffer(model), AddSoundBuffer(model), AddSoundBuffer(model)};
    CTestGrass *grass = dynamic_cast<CTestGrass *>(effects[0]);
    grass->m_Associated = {0, 1};
    grass->m_Eruption.SetLink(1);
    dynamic_cast<CTestSoundBuffer *>(sounds[2])->m_Volume.SetLink(0);

    // After the moves, the advanced list is liquid, light map, grass and the sound list is s2, s0,
    // s1. The grass's associated and link indices keep their values.
    ASSERT_EQ(model->MoveChild(Interface(effects[0]), 2), S_OK);
    ASSERT_EQ(model->MoveChild(Interface(sounds[2]), 0), S_OK);
    EXPECT_EQ(model->List(ModelList::AdvancedObjects)[2], effects[0]);
    EXPECT_EQ(model->List(ModelList::AdvancedObjects)[0], effects[1]);
    EXPECT_EQ(model->List(ModelList::SoundBuffers)[0], sounds[2]);
    EXPECT_EQ(grass->m_Associated, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(LinkIndices(grass).back(), 1);
    EXPECT_EQ(LinkIndices(sounds[2])[0], 0);

    // Removing sound buffer 1 (s0) leaves s2 and s1. Removing advanced object 0 (the liquid) puts
    // the light map first.
    ASSERT_EQ(model->RemoveAt(ModelList::SoundBuffers, 1), S_OK);
    ASSERT_EQ(model->RemoveAt(ModelList::AdvancedObjects, 0), S_OK);
    EXPECT_EQ(model->List(ModelList::SoundBuffers)[1], sounds[1]);
    EXPECT_EQ(model->List(ModelList::AdvancedObjects)[0], effects[2]);
    // Two sound buffers remain, so 2 is out of range.
    EXPECT_EQ(model->RemoveAt(ModelList::SoundBuffers, 2), E_INVALIDARG);
    EXPECT_EQ(grass->m_Associated, (std::vector<int32_t>{0, 1}));
}

TEST_F(ModelTest, DestructionQueuesTheOcclusionQuery)
{
    CModel *model = NewModel();
    model->m_OcclusionQuery.context = reinterpret_cast<HGLRC>(0x1234);
    model->m_OcclusionQuery.name = 7;
    m_Held.clear();
    model->Release();
    // No context is current here: the name stays queued for its own context.
    ASSERT_EQ(m_pOwnFactory->QueryDeletions().GetCount(), 1u);
    EXPECT_EQ(m_pOwnFactory->QueryDeletions()[0].name, 7u);
    EXPECT_EQ(m_pOwnFactory->QueryDeletions()[0].context, reinterpret_cast<HGLRC>(0x1234));
}
