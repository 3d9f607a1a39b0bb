// The fixture of the drawing tests of the primitive classes: the scene fixture with the colours the
// tests draw in and models added under the root.
#pragma once

#include "DrawTestSupport.h"

namespace drawtest {

constexpr COLORREF kRed = 0xFF0000FF;
constexpr COLORREF kGreen = 0xFF00FF00;
constexpr COLORREF kBlue = 0xFFFF0000;

inline uint32_t Rgb(uint32_t pixel)
{
    return pixel & 0x00FFFFFF;
}

class DrawGL : public SceneGLTest
{
protected:
    IModel *AddModel(IModel *parent)
    {
        return AddChild<IModel>(parent, TC_MODEL, IID_IModel);
    }
};

} // namespace drawtest
