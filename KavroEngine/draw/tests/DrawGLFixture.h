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

    // A model a quarter in size centred at `at`, holding one red quad of the given corners in its
    // own frame.
    IModel *AddQuarterModelWithRedQuad(const VERTEX3D &at, double x0, double y0, double x1, double y1)
    {
        IModel *model = AddModel(m_pRoot);
        IVECTOR3DProperty *scales = nullptr;
        model->GetScales(&scales);
        const VECTOR3D quarter(0.25, 0.25, 0.25);
        scales->SetValue(&quarter);
        IVERTEX3DProperty *centre = nullptr;
        model->GetCentre(&centre);
        centre->SetValue(&at);
        AddQuad(model, x0, y0, x1, y1, 0, kRed);
        return model;
    }

    // Mirrors the model across the plane x = 0.
    static void MirrorAcrossX(IModel *model)
    {
        const int32_t acrossX = 0;
        const double none = 0.0;
        model->SetMirror(0, 0, &acrossX);
        model->SetMirror(0, 1, &none);
    }
};

} // namespace drawtest
