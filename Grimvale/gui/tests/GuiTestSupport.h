// Helpers of the GUI tests: object creation, layout elements, and a window to send the mouse to.
#pragma once

#include "GuiCore.h"

#include <GLTestWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

template <class T>
T *As(IUnknown *object)
{
    return dynamic_cast<T *>(object);
}

template <class T = IOpenGLControl>
T *Make(uint32_t flag)
{
    IOpenGLControlsBase *object = nullptr;
    CreateOpenGLControl(flag, &object);
    return As<T>(object);
}

template <class T = IOpenGLControl>
T *Add(IOpenGLControl *parent, uint32_t flag, const char *name, double left, double bottom, double width, double height)
{
    IOpenGLControl *control = parent->CreateControl(flag);
    control->SetName(name);
    control->SetLeft(left);
    control->SetBottom(bottom);
    control->SetWidth(width);
    control->SetHeight(height);
    return As<T>(control);
}

// A detached DOM element to read attributes from or write them into.
class Element
{
public:
    Element()
    {
        EXPECT_EQ(S_OK, CreateDOMDocument(&m_document));
        BSTR tag = SysAllocString(L"control");
        m_document->createElement(tag, &m_element);
        SysFreeString(tag);
    }
    ~Element()
    {
        if (m_element)
            m_element->Release();
        if (m_document)
            m_document->Release();
    }
    IXMLDOMElement *get() { return m_element; }
    Element &Set(const wchar_t *name, const wchar_t *value)
    {
        BSTR n = SysAllocString(name);
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(value);
        m_element->setAttribute(n, v);
        VariantClear(&v);
        SysFreeString(n);
        return *this;
    }
    // The attribute's text, or "(absent)".
    std::string Get(const wchar_t *name)
    {
        std_string text;
        return gui::ReadText(m_element, name, text) ? std::string(text.c_str()) : std::string("(absent)");
    }

private:
    IXMLDOMDocument *m_document = nullptr;
    IXMLDOMElement *m_element = nullptr;
};

// A visible-size hidden window whose client area maps 1:1 onto the viewport.
class GuiWindowTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 512;
    void SetUp() override { ASSERT_TRUE(m_window.IsReady()); }
    // Sends a mouse message at (x, y) in normalised device coordinates (multiples of 1/256).
    void Send(IOpenGLControl *root, UINT message, double x, double y)
    {
        int px = static_cast<int>(std::lround((x + 1) * kSize / 2));
        int py = static_cast<int>(std::lround(kSize - (y + 1) * kSize / 2));
        root->ProcessMessage(m_window.GetWindow(), message, 0, MAKELPARAM(px, py));
    }
    GLTestWindow m_window{kSize, kSize};
};

// Records callbacks as "<control name>:<code>" in order.
struct CallLog
{
    static std::vector<std::string> &Entries()
    {
        static std::vector<std::string> entries;
        return entries;
    }
    template <uint32_t Code>
    static void Record(IOpenGLControl *control, double, double)
    {
        char name[64];
        control->GetName(name, sizeof(name));
        char code[16];
        snprintf(code, sizeof(code), "%x", Code);
        Entries().push_back(std::string(name) + ":" + code);
    }
};
