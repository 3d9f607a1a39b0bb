// Fixture of the operation tests: a factory, captured message boxes, and helpers that create
// objects and read and write points through the exported accessors.
#pragma once

#define KAVROENGINE_BUILD
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroSolids.h>

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <vector>

// Fixture for the operation tests. Each test gets its own factory, every object made through
// Create is released in TearDown, and any message box text left over fails the test.
class OperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory), S_OK);
    }
    void TearDown() override
    {
        // Objects are released in the reverse order of their creation, and all of them before the
        // factory.
        for (auto it = m_Held.rbegin(); it != m_Held.rend(); ++it)
            (*it)->Release();
        m_Held.clear();
        m_pFactory->Release();
        // Message boxes are captured rather than shown, so text left here means an operation
        // reported an error that the test neither expected nor cleared.
        EXPECT_EQ(m_Messages.Text(), "");
    }

    // A new object of the type code, released by the fixture.
    template <class I>
    I *Create(TYPECODE code)
    {
        IKavroEngineObject *object = nullptr;
        EXPECT_EQ(CreateKavroEngineObject(m_pFactory, code, &object), S_OK);
        // A failed creation pushes nothing, so TearDown never releases a null pointer.
        if (object)
            m_Held.push_back(object);
        return reinterpret_cast<I *>(object);
    }
    // A new child of the model (held by the model).
    template <class I>
    I *AddChild(IModel *model, TYPECODE code)
    {
        IRenderObject *child = nullptr;
        EXPECT_EQ(model->AddChild(code, &child), S_OK);
        // The reference that AddChild returns is dropped at once, which leaves the model as the
        // holder; the pointer stays usable only while the model lives.
        if (child)
            child->Release();
        return reinterpret_cast<I *>(child);
    }

    IKavroEngineFactory *m_pFactory = nullptr;
    MessageCapture m_Messages;
    std::vector<IUnknown *> m_Held;
};

template <class P>
inline VERTEX3D Get(P *property)
{
    // This conversion compiles only for property types derived from IProperty.
    IProperty *p = property;
    return VERTEX3D(get_x(p), get_y(p), get_z(p));
}

template <class P>
inline void Put(P *property, double x, double y, double z)
{
    IProperty *p = property;
    set_x(p, x);
    set_y(p, y);
    set_z(p, z);
}

// Evaluates actual once and compares each coordinate within 1e-9; the do-while lets the macro
// stand as a single statement.
#define EXPECT_POINT(actual, ex, ey, ez)                                                                           \
    do {                                                                                                           \
        VERTEX3D a_ = (actual);                                                                                    \
        EXPECT_NEAR(a_.x, (ex), 1e-9);                                                                             \
        EXPECT_NEAR(a_.y, (ey), 1e-9);                                                                             \
        EXPECT_NEAR(a_.z, (ez), 1e-9);                                                                             \
    } while (0)
