// Helpers that build engine models through the engine's exported API.
#include "ModelKit.h"

#include "Art.h"

#include <Fluvia32.h>

namespace content {

namespace {

// QueryInterface adds a reference and this drops it at once, so the pointer returned is borrowed
// and stays usable only while something else holds the object. When the interface is not
// supported, out stays nullptr and nothing is released.
template <class I>
I *Query(IUnknown *object, const IID &iid)
{
    I *out = nullptr;
    object->QueryInterface(iid, reinterpret_cast<void **>(&out));
    if (out)
        out->Release();   // the model holds the object
    return out;
}

// Appends a child of the type code and answers its interface, without a reference.
template <class I>
I *AddChildAs(IModel *model, TYPECODE typeCode, const IID &iid, const std::string &name)
{
    IRenderObject *object = nullptr;
    if (FAILED(model->AddChild(typeCode, &object)) || !object)
        return nullptr;
    I *out = Query<I>(object, iid);
    // Drops the reference AddChild handed out, so both the object and the interface returned are
    // borrowed from the model. SetName then does nothing if the query found no interface.
    object->Release();
    SetName(out, name);
    return out;
}

} // namespace

Engine::Engine()
{
    // On failure m_pFactory stays nullptr and Ok() reports false. NewModel and NewScene call
    // through the factory without checking it, so check Ok() before using them.
    CreateKavroEngineFactory(&IID_IKavroEngineFactory, &m_pFactory);
}

Engine::~Engine()
{
    if (m_pFactory)
        m_pFactory->Release();
}

// The created object carries one reference. The query adds a second and the Release drops the
// first, so the caller owns exactly one reference to the model.
IModel *Engine::NewModel(const char *name)
{
    IRenderObject *object = nullptr;
    if (FAILED(m_pFactory->CreateRenderObject(&IID_IModel, nullptr, &object)) || !object)
        return nullptr;
    IModel *model = nullptr;
    object->QueryInterface(IID_IModel, reinterpret_cast<void **>(&model));
    object->Release();
    SetName(model, name);
    return model;
}

// The scene comes straight back as the requested interface, so its single reference passes to the
// caller.
IScene *Engine::NewScene(const char *name)
{
    IScene *scene = nullptr;
    if (FAILED(m_pFactory->CreateScene(&IID_IScene, &scene)) || !scene)
        return nullptr;
    SetName(scene, name);
    return scene;
}

// Does nothing for a null object or one without the engine-object interface. The temporary
// interface reference is released after naming.
void SetName(IUnknown *object, const std::string &name)
{
    IKavroEngineObject *engineObject = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(IID_IKavroEngineObject, reinterpret_cast<void **>(&engineObject)))) {
        engineObject->SetName(name.c_str(), FALSE);
        engineObject->Release();
    }
}

// The buffer starts empty, so a null object or one without the engine-object interface yields an
// empty string. The name read is bounded by the 1024-byte buffer.
std::string GetName(IUnknown *object)
{
    IKavroEngineObject *engineObject = nullptr;
    char buffer[1024] = "";
    if (object && SUCCEEDED(object->QueryInterface(IID_IKavroEngineObject, reinterpret_cast<void **>(&engineObject)))) {
        engineObject->GetName(buffer, sizeof(buffer), FALSE);
        engineObject->Release();
    }
    return buffer;
}

// Appends a child model, then sets its centre and uniform scale through property objects. Those
// properties are borrowed and never released.
IModel *AddModel(IModel *parent, const std::string &name, VERTEX3D centre, double scale)
{
    IModel *model = AddChildAs<IModel>(parent, TC_MODEL, IID_IModel, name);
    IVERTEX3DProperty *c = nullptr;
    model->GetCentre(&c);
    c->SetValue(&centre);
    SetScale(model, scale);
    return model;
}

// Writes the same factor to all three axes, so the model is scaled uniformly.
void SetScale(IModel *model, double scale)
{
    IVECTOR3DProperty *scales = nullptr;
    model->GetScales(&scales);
    VECTOR3D s(scale, scale, scale);
    scales->SetValue(&s);
}

// With alpha the pixels are image.rgba, 4 bytes each, for an RGBA32 texture; otherwise Rgb() gives
// 3 bytes each for RGB24. Returns -1 when the engine refuses the texture, which the Add functions
// treat as untextured.
int AddTexture(IModel *model, const Image &image, bool alpha, const std::string &name)
{
    std::vector<uint8_t> pixels = alpha ? image.rgba : image.Rgb();
    IKavroEngineTexture *texture = nullptr;
    if (FAILED(model->AddTexture(alpha ? TC_TEXTURE_RGBA32 : TC_TEXTURE_RGB24, static_cast<UINT>(image.width),
                                 static_cast<UINT>(image.height), pixels.data(), TEXTURESOURCE_RAW, &texture)))
        return -1;
    SetName(texture, name);
    texture->Release();
    // The index is the count minus one, taking the new texture as the last in the list. With two
    // textures already present the count becomes 3 and this returns 2.
    int count = 0;
    model->GetTextureCount(&count);
    return count - 1;
}

// Only angle 0 is set, to the given value.
IBox *AddBox(IModel *model, const std::string &name, VERTEX3D centre, VECTOR3D size, uint32_t colour, int texture,
             double angle)
{
    IBox *box = AddChildAs<IBox>(model, TC_BOX, IID_IBox, name);
    IVERTEX3DProperty *c = nullptr;
    box->GetCentre(&c);
    c->SetValue(&centre);
    IVECTOR3DProperty *d = nullptr;
    box->GetDimensions(&d);
    d->SetValue(&size);
    IDOUBLEProperty *a = nullptr;
    box->GetAngle(0, &a);
    a->SetValue(angle);
    // Every corner has a colour per axis, 24 properties in all. Each is set to white when
    // textured, otherwise to the colour.
    for (DWORD corner = 0; corner < 8; ++corner)
        for (DWORD axis = 0; axis < 3; ++axis) {
            ICOLORREFProperty *col = nullptr;
            box->GetColor(corner, axis, &col);
            col->SetValue(texture >= 0 ? 0xFFFFFFFF : colour);
        }
    // Each of the six faces gets render state 4 and the index when textured, or state 3 with
    // texture -1 when filled.
    for (DWORD face = 0; face < 6; ++face) {
        IDWORDProperty *state = nullptr;
        box->GetRenderState(face, &state);
        state->SetValue(texture >= 0 ? 4 : 3);
        IINTProperty *t = nullptr;
        box->GetTexture(face, &t);
        t->SetValue(texture);
    }
    return box;
}

// All three radii get the same value, so the sphere is round. The corner count is fixed at 12.
ISphere *AddSphere(IModel *model, const std::string &name, VERTEX3D centre, double radius, uint32_t colour,
                   int texture)
{
    ISphere *sphere = AddChildAs<ISphere>(model, TC_SPHERE, IID_ISphere, name);
    IVERTEX3DProperty *c = nullptr;
    sphere->GetCentre(&c);
    c->SetValue(&centre);
    for (DWORD i = 0; i < 3; ++i) {
        IDOUBLEProperty *r = nullptr;
        sphere->GetRadius(i, &r);
        r->SetValue(radius);
    }
    ICOLORREFProperty *col = nullptr;
    sphere->GetColor(&col);
    col->SetValue(texture >= 0 ? 0xFFFFFFFF : colour);
    IDWORDProperty *state = nullptr;
    sphere->GetRenderState(&state);
    state->SetValue(texture >= 0 ? 4 : 3);
    IINTProperty *t = nullptr;
    sphere->GetTexture(&t);
    t->SetValue(texture);
    IDWORDProperty *corners = nullptr;
    sphere->GetCornerCount(&corners);
    corners->SetValue(12);
    return sphere;
}

ICylindricSolid *AddCylinder(IModel *model, const std::string &name, VERTEX3D centre, double radius, double height,
                             uint32_t colour, int texture, TYPECODE kind, double topRadius)
{
    ICylindricSolid *solid = AddChildAs<ICylindricSolid>(model, kind, IID_ICylindricSolid, name);
    IVERTEX3DProperty *c = nullptr;
    solid->GetCentre(&c);
    c->SetValue(&centre);
    IDOUBLEProperty *h = nullptr;
    solid->GetHeight(&h);
    h->SetValue(height);
    // A negative topRadius means a straight cylinder. The four radius slots are radius, 0.8 of it,
    // top, and 0.8 of top. For radius 2 and topRadius -1 they are {2, 1.6, 2, 1.6}; for a cone
    // with topRadius 0 they are {2, 1.6, 0, 0}.
    double top = topRadius >= 0 ? topRadius : radius;
    const double radii[4] = {radius, radius * 0.8, top, top * 0.8};
    for (DWORD i = 0; i < 4; ++i) {
        IDOUBLEProperty *r = nullptr;
        solid->GetRadius(i, &r);
        r->SetValue(radii[i]);
    }
    IDWORDProperty *corners = nullptr;
    solid->GetCornerCount(&corners);
    corners->SetValue(12);
    // Colour lookups are checked because not every one of the five face indices has to exist for
    // every cylindric kind.
    for (DWORD face = 0; face < 5; ++face) {
        ICOLORREFProperty *col = nullptr;
        if (SUCCEEDED(solid->GetColor(face, &col)) && col)
            col->SetValue(texture >= 0 ? 0xFFFFFFFF : colour);
    }
    // Face 3 always gets render state 0, whatever the texture. Faces 0 to 2 follow the usual rule:
    // 4 when textured, 3 when filled.
    for (DWORD face = 0; face < 4; ++face) {
        IDWORDProperty *state = nullptr;
        solid->GetRenderState(face, &state);
        state->SetValue(face == 3 ? 0 : (texture >= 0 ? 4 : 3));
        IINTProperty *t = nullptr;
        solid->GetTexture(face, &t);
        t->SetValue(texture);
    }
    return solid;
}

IQuad *AddQuad(IModel *model, const std::string &name, const VERTEX3D corners[4], uint32_t colour, int texture,
               double repeat)
{
    IQuad *quad = AddChildAs<IQuad>(model, TC_QUAD, IID_IQuad, name);
    // Corner i gets these coordinates in order, so corners[0] maps to (0,0) and corners[2] to
    // (repeat, repeat). With repeat 3 the texture coordinates run from 0 to 3 along both edges.
    const double uv[4][2] = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
    for (DWORD i = 0; i < 4; ++i) {
        IVERTEX3DCTProperty *v = nullptr;
        quad->GetVertex(i, &v);
        VERTEX3DCT p(corners[i].x, corners[i].y, corners[i].z, texture >= 0 ? 0xFFFFFFFF : colour, uv[i][0],
                     uv[i][1]);
        v->SetValue(&p);
    }
    IDWORDProperty *state = nullptr;
    quad->GetRenderState(&state);
    state->SetValue(texture >= 0 ? 4 : 3);
    IINTProperty *t = nullptr;
    quad->GetTexture(&t);
    t->SetValue(texture);
    return quad;
}

// The vertex count is set first so that vertex indices 0..n-1 exist before GetVertex. Polygons are
// never textured: texture coordinates are 0 and render state is always 3.
IPolygon *AddPolygon(IModel *model, const std::string &name, const std::vector<VERTEX3D> &points, uint32_t colour)
{
    IPolygon *polygon = AddChildAs<IPolygon>(model, TC_POLYGON, IID_IPolygon, name);
    IDWORDProperty *count = nullptr;
    polygon->GetVertexCount(&count);
    count->SetValue(static_cast<DWORD>(points.size()));
    for (DWORD i = 0; i < points.size(); ++i) {
        IVERTEX3DCTProperty *v = nullptr;
        polygon->GetVertex(i, &v);
        VERTEX3DCT p(points[i].x, points[i].y, points[i].z, colour, 0, 0);
        v->SetValue(&p);
    }
    IDWORDProperty *state = nullptr;
    polygon->GetRenderState(&state);
    state->SetValue(3);
    return polygon;
}

// Every property lookup is checked, so a field or corner the grid does not provide is skipped.
// cols and rows are accepted but unused.
void SetupGridField(IGrid *grid, int c, int r, int cols, int rows, uint32_t colour, int texture)
{
    DWORD col = static_cast<DWORD>(c), row = static_cast<DWORD>(r);
    IDWORDProperty *state = nullptr;
    if (SUCCEEDED(grid->GetRenderState(col, row, &state)) && state)
        state->SetValue(texture >= 0 ? 4 : 3);
    IINTProperty *t = nullptr;
    if (SUCCEEDED(grid->GetTexture(col, row, &t)) && t)
        t->SetValue(texture);
    // Each field maps the full unit square, so every field shows the whole texture once.
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (DWORD corner = 0; corner < 4; ++corner) {
        ICOLORREFProperty *colourProperty = nullptr;
        if (SUCCEEDED(grid->GetColor(col, row, corner, &colourProperty)) && colourProperty)
            colourProperty->SetValue(texture >= 0 ? 0xFFFFFFFF : colour);
        ITEXCOORDProperty *tc = nullptr;
        if (SUCCEEDED(grid->GetTexCoord(col, row, corner, &tc)) && tc) {
            TEXCOORD value(uv[corner][0], uv[corner][1]);
            tc->SetValue(&value);
        }
    }
    // Only the call for field (0,0) also sets render state and texture on the GRID_WHOLE entry.
    // This happens once per grid, because AddGrid visits every field.
    if (c == 0 && r == 0) {
        if (SUCCEEDED(grid->GetRenderState(GRID_WHOLE, 0, &state)) && state)
            state->SetValue(texture >= 0 ? 4 : 3);
        if (SUCCEEDED(grid->GetTexture(GRID_WHOLE, 0, &t)) && t)
            t->SetValue(texture);
    }
    (void)cols;
    (void)rows;
}

// Tries box, sphere and cylinder in that order and hides every face of the first that matches. Any
// other object type is left unchanged.
void HideSolid(IRenderObject *object)
{
    IBox *box = nullptr;
    ISphere *sphere = nullptr;
    ICylindricSolid *cylinder = nullptr;
    IDWORDProperty *state = nullptr;
    if ((box = Query<IBox>(object, IID_IBox))) {
        for (DWORD f = 0; f < 6; ++f)
            if (SUCCEEDED(box->GetRenderState(f, &state)))
                state->SetValue(0);
    } else if ((sphere = Query<ISphere>(object, IID_ISphere))) {
        if (SUCCEEDED(sphere->GetRenderState(&state)))
            state->SetValue(0);
    } else if ((cylinder = Query<ICylindricSolid>(object, IID_ICylindricSolid))) {
        for (DWORD f = 0; f < 4; ++f)
            if (SUCCEEDED(cylinder->GetRenderState(f, &state)))
                state->SetValue(0);
    }
}

// The buffer's reference is dropped right away, so the pointer returned is borrowed from the
// model. The wave bytes are passed as pointer and size, followed by the loop flag and the play
// value.
IKavroEngineSoundBuffer *AddSound(IModel *model, const std::string &name, const Bytes &wave, bool loop, double play)
{
    IKavroEngineSoundBuffer *buffer = nullptr;
    if (FAILED(AddSoundBuffer(model, &buffer)) || !buffer)
        return nullptr;
    buffer->Release();
    SetName(buffer, name);
    buffer->SetData(wave.data(), static_cast<UINT>(wave.size()));
    IBOOLProperty *l = nullptr;
    buffer->GetLoop(&l);
    l->SetValue(loop ? TRUE : FALSE);
    IDOUBLEProperty *p = nullptr;
    buffer->GetPlay(&p);
    p->SetValue(play);
    return buffer;
}

// Returns the link's child index in the model, which Bind and the controller functions take.
// Returns -1 if the link cannot be added. The default value is applied only when one is given.
int AddLink(IModel *model, TYPECODE typeCode, const std::string &name, const void *defaultValue)
{
    IPropertyLink *link = nullptr;
    if (FAILED(model->AddPropertyLink(typeCode, &link)) || !link)
        return -1;
    SetName(link, name);
    if (defaultValue) {
        link->SetDefaultValue(defaultValue);
        link->SetValue(nullptr);
    }
    // The index is read before the Release, since only the index is kept afterwards.
    int index = -1;
    model->GetChildIndex(link, &index);
    link->Release();
    return index;
}

void Bind(IProperty *property, int link) { property->SetLink(link); }

// Borrowed like the other Add results; the total time is set once here.
ILinkController *AddController(IModel *model, const std::string &name, double totalTime)
{
    ILinkController *controller = nullptr;
    if (FAILED(model->AddController(&controller)) || !controller)
        return nullptr;
    controller->Release();
    SetName(controller, name);
    controller->SetTotalTime(totalTime);
    return controller;
}

// Returns nullptr for an index the model rejects; otherwise a borrowed pointer.
ILinkController *Controller(IModel *model, int index)
{
    ILinkController *controller = nullptr;
    if (FAILED(model->GetController(static_cast<UINT>(index), &controller)) || !controller)
        return nullptr;
    controller->Release();
    return controller;
}

// Returns 0 when the engine leaves the count unwritten.
int ControllerCount(IModel *model)
{
    int count = 0;
    model->GetControllerCount(&count);
    return count;
}

// Quietly does nothing when the controller has no control for this link and component. Sets the
// start value, then selects constant mode.
void Constant(ILinkController *controller, int link, int component, ControlValue value)
{
    IPropertyControl *control = nullptr;
    if (FAILED(controller->GetPropertyControl(static_cast<UINT>(link), static_cast<UINT>(component), &control)))
        return;
    control->SetStartValue(&value);
    control->SetMethod(CM_CONSTANT);
}

// The knot count is set before the knots so that indices 0..n-1 exist. For knots {{0.5, D(1)}} a
// single knot is written at index 0, then the end value and linear mode.
void Linear(ILinkController *controller, int link, int component, ControlValue start,
            const std::vector<std::pair<double, ControlValue>> &knots, ControlValue end)
{
    IPropertyControl *control = nullptr;
    if (FAILED(controller->GetPropertyControl(static_cast<UINT>(link), static_cast<UINT>(component), &control)))
        return;
    control->SetStartValue(&start);
    control->SetKnotCount(static_cast<UINT>(knots.size()));
    for (UINT i = 0; i < knots.size(); ++i) {
        ControlKnot knot = {knots[i].first, knots[i].second};
        control->SetKnot(i, &knot);
    }
    control->SetEndValue(&end);
    control->SetMethod(CM_LINEAR);
}

namespace {

// Creates a memory stream and lets save write into it. It then reads the stream's whole size back
// from position 0. The empty result when the stream cannot be created or save fails is what
// WriteBytes reports as nothing to save.
template <class F>
Bytes SaveThrough(F save)
{
    IStdStream *memory = nullptr;
    CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, nullptr, 0, reinterpret_cast<void **>(&memory));
    Bytes out;
    if (!memory)
        return out;
    LONG size = 0;
    if (SUCCEEDED(save(memory, &size))) {
        LONG total = 0;
        memory->GetSize(&total);
        out.resize(static_cast<size_t>(total));
        memory->SetPosition(0);
        LONG done = 0;
        if (total > 0)
            memory->Read(out.data(), total, &done);
    }
    memory->Release();
    return out;
}

// Sets error and returns false for empty bytes or a failed write; otherwise returns true and
// leaves error untouched.
bool WriteBytes(const Bytes &bytes, const std::string &path, std::string &error)
{
    if (bytes.empty()) {
        error = "nothing to save for " + path;
        return false;
    }
    if (!WriteFileBytes(path, bytes)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

// Empty when the memory stream cannot be created or SaveModel fails.
Bytes SaveModelBytes(IModel *model)
{
    return SaveThrough([&](IStdStream *stream, LONG *size) { return model->SaveModel(stream, size); });
}

Bytes SaveSceneBytes(IScene *scene)
{
    return SaveThrough([&](IStdStream *stream, LONG *size) { return scene->SaveScene(stream, size); });
}

// A failed save and an empty file both end up as the "nothing to save" error.
bool WriteModel(IModel *model, const std::string &path, std::string &error)
{
    return WriteBytes(SaveModelBytes(model), path, error);
}

bool WriteScene(IScene *scene, const std::string &path, std::string &error)
{
    return WriteBytes(SaveSceneBytes(scene), path, error);
}

} // namespace content
