// Exported functions of the shader registry: shaders are created by class identifier, kept in
// models' shader lists and referred to by packed indices held in the render objects' vertex-
// and fragment-shader properties.
#define KAVROENGINE_BUILD
#include <KavroEngine/KavroGrids.h>
#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroResources.h>

#include "Factory.h"
#include "Model.h"
#include "Shader.h"
#include "ShaderBinding.h"

using namespace kavro;

namespace {

// Collects an object's fragment-shader properties in the order the object shows them.
class FragmentShaderCollector : public IndexVisitor
{
public:
    // Only fragment-shader properties are kept; their order of arrival is the position
    // FragmentShaderPosition counts in.
    void VisitProperty(IndexKind kind, CINTProperty &property) override
    {
        if (kind == IndexKind::FragmentShader)
            m_Properties.Append(&property);
    }
    // Plain index values carry no property and are ignored.
    void VisitValue(IndexKind, int32_t &) override {}

    std_vector<CINTProperty *, 2> m_Properties;
};

// How a class numbers its fragment-shader properties.
enum class FaceRule { None, Faces, Single, Grid };

FaceRule RuleOf(TYPECODE code, uint32_t &faces)
{
    // Cleared first, so every rule but Faces leaves it 0.
    faces = 0;
    switch (code) {
    case TC_BOX:
    case TC_HEXAHEDRON:
        faces = 6;
        return FaceRule::Faces;
    case TC_CYLINDRICSOLID_CYLINDER:
    case TC_CYLINDRICSOLID_CONE:
    case TC_CYLINDRICSOLID_FREE:
        faces = 4;
        return FaceRule::Faces;
    case TC_TRIANGLE:
    case TC_QUAD:
    case TC_POLYGON:
    case TC_CIRCLE:
    case TC_SPHERE:
    case TC_TORUS:
    case TC_SPIRAL:
    case TC_PIPELINE:
    case TC_LATHE:
    case TC_MESH:
        return FaceRule::Single;
    case TC_GRID:
        return FaceRule::Grid;
    default:
        // Other classes have no fragment-shader property, which callers turn into E_NOTIMPL.
        return FaceRule::None;
    }
}

// The position of the wanted property among the object's fragment-shader properties, or
// E_INVALIDARG / E_NOTIMPL.
HRESULT FragmentShaderPosition(IRenderObject *object, ObjectCore &core, DWORD face, DWORD row, uint32_t &position)
{
    uint32_t faces = 0;
    switch (RuleOf(core.GetTypeCodeValue(), faces)) {
    case FaceRule::None:
        return E_NOTIMPL;
    case FaceRule::Single:
        position = 0;
        return S_OK;
    case FaceRule::Faces:
        // A box's faces 0 to 5 map to positions 0 to 5; face 6 is invalid.
        if (face >= faces)
            return E_INVALIDARG;
        position = face;
        return S_OK;
    case FaceRule::Grid: {
        // The grid's own property first, then one per field, row by row.
        if (face == GRID_WHOLE) {
            position = 0;
            return S_OK;
        }
        IGrid *grid = nullptr;
        // An object without the grid interface gives E_NOTIMPL.
        if (FAILED(object->QueryInterface(IID_IGrid, reinterpret_cast<void **>(&grid))) || !grid)
            return E_NOTIMPL;
        DWORD cols = 0, rows = 0;
        grid->GetDimensions(&cols, &rows);
        // The grid reference is released as soon as the dimensions are read.
        grid->Release();
        if (face >= cols || row >= rows)
            return E_INVALIDARG;
        // Example: 3 columns, face 2 and row 1 give 1 + 2 + 1 * 3 = 6.
        position = 1 + face + row * cols;
        return S_OK;
    }
    }
    return E_NOTIMPL;
}

} // namespace

extern "C" {

HRESULT WINAPI CreateShader(IKavroEngineFactory *factory, const GUID *riid, const GUID *classId,
                            IKavroEngineShader **out)
{
    // All four pointers are required.
    if (!factory || !riid || !classId || !out)
        return E_POINTER;
    if (!IsEqualGUID(*riid, IID_IKavroEngineShader))
        return E_NOINTERFACE;
    CKavroEngineFactory *own = FactoryOf(factory);
    // Only the vertex and fragment shader classes may be created here; *out is cleared on refusal.
    if (!own || (!IsEqualGUID(*classId, CLSID_VertexShader) && !IsEqualGUID(*classId, CLSID_FragmentShader))) {
        *out = NULL;
        return E_NOTIMPL;
    }
    HRESULT hr = own->CreateByClass(CreateRoute::Shader, riid, classId, reinterpret_cast<void **>(out));
    // A missing interface from the factory is reported as E_NOTIMPL.
    return hr == E_NOINTERFACE ? E_NOTIMPL : hr;
}

HRESULT WINAPI GetShader(IModel *model, UINT index, IKavroEngineShader **out)
{
    if (!model || !out)
        return E_POINTER;
    CModel *own = ModelOfInterface(model);
    // An index past the list's end gives E_INVALIDARG.
    if (!own || index >= own->List(ModelList::Shaders).GetCount())
        return E_INVALIDARG;
    // QueryInterface gives the caller a reference of its own.
    return own->List(ModelList::Shaders)[index]->GetObjectInterface()->QueryInterface(
        IID_IKavroEngineShader, reinterpret_cast<void **>(out));
}

HRESULT WINAPI AddShader(IModel *model, TYPECODE typeCode, IKavroEngineShader **out)
{
    if (!model)
        return E_POINTER;
    // Only the two shader type codes map to a class; any other gives E_INVALIDARG.
    const GUID *classId = typeCode == TC_VERTEXSHADER     ? &CLSID_VertexShader
                          : typeCode == TC_FRAGMENTSHADER ? &CLSID_FragmentShader
                                                          : nullptr;
    CModel *own = ModelOfInterface(model);
    if (!classId || !own)
        return E_INVALIDARG;
    IKavroEngineShader *shader = NULL;
    // The new shader comes from the model's own factory.
    HRESULT hr = CreateShader(FactoryInterface(own->GetFactoryObject()), &IID_IKavroEngineShader, classId, &shader);
    // A success with no shader counts as E_FAIL; out, when given, is cleared.
    if (FAILED(hr) || !shader) {
        if (out)
            *out = NULL;
        return FAILED(hr) ? hr : E_FAIL;
    }
    own->Append(ModelList::Shaders, CoreOf(shader));
    // out is optional; when it is given, an extra reference is added for the caller.
    if (out) {
        shader->AddRef();
        *out = shader;
    }
    return S_OK;
}

HRESULT WINAPI RemoveShader(IModel *model, UINT index)
{
    return RemoveFromModelList(model, ModelList::Shaders, index);
}

HRESULT WINAPI GetShaderCount(IModel *model, int *out)
{
    return CountModelList(model, ModelList::Shaders, out);
}

HRESULT WINAPI GetVertexShader(IRenderObject *object, IINTProperty **out)
{
    if (!object || !out)
        return E_POINTER;
    // Every render object registers its vertex-shader property first.
    IProperty *property = NULL;
    // Property 0 is taken as the vertex-shader property; a failed lookup gives E_INVALIDARG.
    if (FAILED(object->GetProperty(0, &property)) || !property)
        return E_INVALIDARG;
    *out = static_cast<IINTProperty *>(property);
    return S_OK;
}

HRESULT WINAPI GetFragmentShader(IRenderObject *object, DWORD face, DWORD row, IINTProperty **out)
{
    if (!object || !out)
        return E_POINTER;
    *out = NULL;
    ObjectCore *core = CoreOf(object);
    if (!core)
        return E_INVALIDARG;
    uint32_t position = 0;
    // An unsupported class gives E_NOTIMPL and an out-of-range face or row gives E_INVALIDARG.
    HRESULT hr = FragmentShaderPosition(object, *core, face, row, position);
    if (FAILED(hr))
        return hr;
    FragmentShaderCollector collector;
    core->EnumIndexProperties(collector);
    // A position past the collected properties gives E_NOTIMPL, with *out left NULL.
    if (position >= collector.m_Properties.GetCount())
        return E_NOTIMPL;
    *out = collector.m_Properties[position];
    return S_OK;
}

HRESULT WINAPI GetValidShader(TYPECODE typeCode, IKavroEngineObject *object, int packedIndex, IKavroEngineShader **out)
{
    if (!object || !out)
        return E_POINTER;
    // An unresolved index or a shader of the wrong type gives E_FAIL with *out NULL.
    ObjectCore *shader = FindShader(CoreOf(object), packedIndex, typeCode);
    *out = NULL;
    if (!shader)
        return E_FAIL;
    return shader->GetObjectInterface()->QueryInterface(IID_IKavroEngineShader, reinterpret_cast<void **>(out));
}

int WINAPI ShadersProgramEquals(IKavroEngineShader *a, IKavroEngineShader *b)
{
    CShader *first = ShaderOf(CoreOf(a)), *second = ShaderOf(CoreOf(b));
    // Shaders of different types never count as equal.
    if (!first || !second || first->GetTypeCodeValue() != second->GetTypeCodeValue())
        return 0;
    // Whitespace is ignored, so "a = b;" and "a=b;" give 1.
    return first->ProgramWithoutBlanks() == second->ProgramWithoutBlanks() ? 1 : 0;
}

} // extern "C"
