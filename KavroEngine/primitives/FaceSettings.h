// The draw settings every primitive keeps, for one face or one per face.
//
//   TDrawSettings<N>  alpha blend, alpha test (enable, function, reference), render state:
//                     what points and lines have
//   TFaceSettings<N>  adds cull mode, fragment shader and texture per face, and one
//                     normal-inverted state for the whole object
//
// Values (as drawing uses them): alpha function 0..7 are the OpenGL comparisons from never to
// always (any other: always, reference 0); the reference 0..255 is compared as reference / 255;
// cull mode 0 none, 1 back, 2 front faces (others none); render state 0 hidden, 1 points,
// 2 outline, 3 filled, 4 textured; fragment shader and texture are packed indices into the
// model's lists, -1 none. Classes register the properties in their own order.
#pragma once

#include "EngineObject.h"
#include "Property.h"
#include "Records.h"

#include <KavroEngine/KavroPrimitives.h>

namespace kavro {

// Effective settings of one face as the draw-data rebuild caches them.
struct DrawSettingsCache
{
    int32_t alphaBlend = 0;
    int32_t alphaTest = 0;
    int32_t alphaFunction = 0;
    uint32_t alphaReference = 0;
    int32_t renderState = 0;
};

struct FaceSettingsCache : DrawSettingsCache
{
    int32_t cullMode = 0;
    ObjectCore *fragmentShader = nullptr;
    ObjectCore *texture = nullptr;
};

// An accessor's answer: the property itself, without a reference.
template <class I, class P>
HRESULT HandOut(P &property, I **out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<I *>(&property);
    return S_OK;
}

// Element index of count properties; out of range: *out = NULL and E_INVALIDARG.
template <class I, class P>
HRESULT HandOutAt(P *properties, uint32_t count, DWORD index, I **out)
{
    if (!out)
        return E_POINTER;
    if (index >= count) {
        *out = NULL;
        return E_INVALIDARG;
    }
    *out = static_cast<I *>(&properties[index]);
    return S_OK;
}

template <uint32_t N>
struct TDrawSettings
{
    CBOOLProperty AlphaBlend[N];
    CBOOLProperty AlphaEnable[N];
    CDWORDProperty AlphaFunction[N];
    CDWORDProperty AlphaReference[N];
    CDWORDProperty RenderState[N];

    // The creator's defaults: no blending and the given render state; the alpha test keeps the
    // property defaults (off, function 1, reference 1).
    void SetDefaults(DWORD renderState)
    {
        for (uint32_t f = 0; f < N; ++f) {
            AlphaBlend[f].AssignValue(FALSE);
            RenderState[f].AssignValue(renderState);
        }
    }

    // which 0 the enable, 1 the function, 2 the reference of the face; the face is tested first.
    HRESULT GetAlphaFunc(DWORD which, DWORD face, IProperty **out)
    {
        if (!out)
            return E_POINTER;
        if (face >= N || which > ALPHAFUNC_REFERENCE) {
            *out = NULL;
            return E_INVALIDARG;
        }
        if (which == ALPHAFUNC_ENABLE)
            *out = &AlphaEnable[face];
        else if (which == ALPHAFUNC_FUNCTION)
            *out = &AlphaFunction[face];
        else
            *out = &AlphaReference[face];
        return S_OK;
    }

    // The ALPHAFUNC section: every enable, then every function, then every reference.
    void AlphaFuncSection(SectionDef &section)
    {
        section.Records(AlphaEnable).Records(AlphaFunction).AlphaReferences(AlphaReference, N);
    }

    void Cache(uint32_t face, DrawSettingsCache &out)
    {
        out.alphaBlend = AlphaBlend[face].GetEffectiveValue();
        out.alphaTest = AlphaEnable[face].GetEffectiveValue();
        out.alphaFunction = static_cast<int32_t>(AlphaFunction[face].GetEffectiveValue());
        out.alphaReference = AlphaReference[face].GetEffectiveValue();
        out.renderState = static_cast<int32_t>(RenderState[face].GetEffectiveValue());
    }
};

template <uint32_t N>
struct TFaceSettings : TDrawSettings<N>
{
    CDWORDProperty CullMode[N];
    CINTProperty FragmentShader[N];
    CINTProperty Texture[N];
    CBOOLProperty NormalInverted;

    // As TDrawSettings, and per face no culling, no fragment shader, no texture; normals as built.
    void SetDefaults(DWORD renderState)
    {
        TDrawSettings<N>::SetDefaults(renderState);
        for (uint32_t f = 0; f < N; ++f) {
            CullMode[f].AssignValue(0);
            FragmentShader[f].AssignValue(-1);
            Texture[f].AssignValue(-1);
        }
        NormalInverted.AssignValue(FALSE);
    }

    // Effective settings of the face, its fragment shader and texture resolved from holder (the
    // model the object's packed indices start from).
    void Cache(uint32_t face, ObjectCore *holder, FaceSettingsCache &out)
    {
        TDrawSettings<N>::Cache(face, out);
        out.cullMode = static_cast<int32_t>(CullMode[face].GetEffectiveValue());
        ObjectCore *shader = ResolvePackedIndex(holder, FragmentShader[face].GetEffectiveValue(), ModelList::Shaders);
        out.fragmentShader = shader && shader->GetTypeCodeValue() == TC_FRAGMENTSHADER ? shader : nullptr;
        out.texture = ResolvePackedIndex(holder, Texture[face].GetEffectiveValue(), ModelList::Textures);
    }

    // -1 while the normals are inverted, else +1.
    int32_t NormalSign() { return NormalInverted.GetEffectiveValue() ? -1 : 1; }

    void EnumIndexProperties(IndexVisitor &visitor)
    {
        for (uint32_t f = 0; f < N; ++f) {
            visitor.VisitProperty(IndexKind::Texture, Texture[f]);
            visitor.VisitProperty(IndexKind::FragmentShader, FragmentShader[f]);
        }
    }
};

} // namespace kavro
