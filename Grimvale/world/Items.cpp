// Item loading: the item models, their colours, ground placement, animation and pick-up sound.
#include <KavroEngine/KavroOperations.h>
#include "ModelUtil.h"
#include "World.h"

#include <Common.h>
#include <Helpers.h>
#include <KavroEngine/KavroEffects.h>
#include <KavroEngine/KavroOperations.h>
#include <KavroEngine/KavroResources.h>
#include <KavroEngine/KavroSolids.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Row indices of the recoloured variants.
enum {
    // These values index g_ItemTable. LoadItemGroup compares its row index against them: rows 1
    // and 2 are recoloured and enlarged, and rows 4 and 5 get their texture bytes exchanged.
    ROW_LARGE_HEALTH = 1,
    ROW_MEGA_HEALTH = 2,
    ROW_MEDIUM_ARMOUR = 4,
    ROW_HEAVY_ARMOUR = 5,
};

// Steps of the ground search before it gives up (a marker that finds no surface keeps its place).
constexpr int kMaxPlacementSteps = 100000;

// A COLORREF holds red in byte 0, green in byte 1 and blue in byte 2. A nonzero redGreen exchanges
// bytes 0 and 1, so 0x00112233 becomes 0x00113322. Zero exchanges bytes 0 and 2, so 0x00112233
// becomes 0x00332211. The bytes not exchanged are kept as they are.
COLORREF SwapChannels(COLORREF c, int redGreen)
{
    if (redGreen)
        return (c & 0xFFFF0000) | ((c << 8) & 0xFF00) | ((c >> 8) & 0xFF);
    return (c & 0xFF00FF00) | ((c << 16) & 0xFF0000) | ((c >> 16) & 0xFF);
}

// Every box and hexahedron child that ForEachChild visits gets the channel exchange. The glare
// colour is then exchanged in the same way, so the whole model shifts hue together.
void Recolour(IModel *item, int redGreen)
{
    ForEachChild(item, [redGreen](IRenderObject *child, TYPECODE code) {
        if (code == TC_BOX)
            SwapColorChannels(child, IID_IBox, redGreen);
        else if (code == TC_HEXAHEDRON)
            SwapColorChannels(child, IID_IHexahedron, redGreen);
    });
    IRenderObject *glare = nullptr;
    // The reference from GetAdvancedObject is released whether or not the object turns out to be a
    // glare.
    if (SUCCEEDED(GetAdvancedObject(item, 0, &glare)) && glare) {
        if (IGlare *g = QueryBorrowed<IGlare>(glare, IID_IGlare)) {
            ICOLORREFProperty *color = nullptr;
            g->GetColor(&color);
            if (color)
                set_color(color, SwapChannels(get_color(color), redGreen));
        }
        glare->Release();
    }
}

// Each axis is multiplied by the same factor. Scales of (2, 1, 1) with a factor of 1.25 become
// (2.5, 1.25, 1.25).
void ScaleBy(IModel *model, double factor)
{
    IVECTOR3DProperty *scales = nullptr;
    model->GetScales(&scales);
    VECTOR3D s = get_vector3d(scales);
    s = VECTOR3D(s.x * factor, s.y * factor, s.z * factor);
    set_vector3d(scales, &s);
}

// Exchanges byte 0 with byte `with` in every pixel of texture 0 (3 bytes a pixel).
void SwapTextureBytes(IModel *item, int with)
{
    IKavroEngineTexture *texture = nullptr;
    if (FAILED(item->GetTexture(0, &texture)) || !texture)
        return;
    // The loop runs while a full 3-byte pixel remains. For a size of 7, pixels at 0 and 3 are
    // changed and the trailing byte at 6 is left alone. Callers pass `with` as 1 or 2, so i + with
    // always stays below size.
    const UINT size = HeldPixelBytes(texture);
    std::vector<uint8_t> pixels(size);
    if (size && SUCCEEDED(texture->GetPixels(pixels.data(), size))) {
        for (UINT i = 0; i + 2 < size; i += 3) {
            uint8_t b = pixels[i];
            pixels[i] = pixels[i + with];
            pixels[i + with] = b;
        }
        texture->SetPixels(pixels.data(), size);
    }
    texture->Release();
}

// Limits a coordinate to [-1, 1]. Level loading sets g_dUnit to 2 / size, which makes the world
// span this cube.
double Clamp(double v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

// Half a unit above the first surface found below (or above) the point. The search starts in
// the world cube (outside it everything counts as solid) and is bounded, so a marker outside the
// world, or one in a solid that reaches the top of the world, ends it too.
VERTEX3D PlaceOnGround(VERTEX3D p)
{
    // Clamping first makes the search start inside the world cube.
    p = VERTEX3D(Clamp(p.x), Clamp(p.y), Clamp(p.z));
    bool inside = IsPointInsideSolid(p) != nullptr;
    // This is a bisection. Inside a solid the point rises; outside it falls. Each crossing of a
    // surface reverses the direction and halves the step. After ten crossings the step is 0.1/1024
    // of a unit, and the loop stops.
    double step = 0.1 * g_dUnit;
    int flips = 0;
    for (int i = 0; i < kMaxPlacementSteps && flips < 10; ++i) {
        p.y += inside ? step : -step;
        bool now = IsPointInsideSolid(p) != nullptr;
        if (now != inside) {
            step /= 2;
            ++flips;
            inside = now;
        }
    }
    // With a surface found at y = 0.3, the centre ends at 0.3 + 0.5 * g_dUnit. It is clamped again
    // in case the search ran past the cube.
    p.y = Clamp(p.y) + 0.5 * g_dUnit;
    return p;
}

// The link a property is bound to, or a new link of the type and name bound to it (added set);
// -1 on failure.
int LinkOf(IModel *item, IProperty *property, TYPECODE type, const char *name, IPropertyLink **out,
           bool *added = nullptr)
{
    *out = nullptr;
    if (added)
        *added = false;
    // If a link is already bound to the property, it is returned through `out` and nothing is
    // added. The caller must release `out` in both cases. `added` lets the caller set defaults
    // only on a new link.
    int index = get_link(property);
    if (index >= 0) {
        item->GetPropertyLink(static_cast<UINT>(index), out);
        return index;
    }
    if (FAILED(item->AddPropertyLink(type, out)) || !*out)
        return -1;
    (*out)->SetName(name, FALSE);
    if (added)
        *added = true;
    item->GetChildIndex(*out, &index);
    set_link(property, index);
    return index;
}

// A negative link yields null, so callers can skip steps for links that could not be made.
// `component` chooses which part of the property is driven: 1 is the y of a vertex, 0 is a scalar.
IPropertyControl *Control(ILinkController *controller, int link, UINT component)
{
    IPropertyControl *control = nullptr;
    if (link >= 0)
        controller->GetPropertyControl(static_cast<UINT>(link), component, &control);
    return control;
}

ControlValue DoubleValue(double v)
{
    ControlValue value;
    value.Double = v;
    return value;
}

// Double is zeroed before Int is written, so neither field is left unset.
ControlValue IntValue(int32_t v)
{
    ControlValue value;
    value.Double = 0;
    value.Int = v;
    return value;
}

// The hover-and-spin animation, the pick-up controller and the pick-up sound of an item.
void Animate(IModel *item, const ITEM_TABLE_ROW &row, const VERTEX3D &p, IModel *resource)
{
    // Removal counts down from the last controller to 1. This keeps the indices of the controllers
    // still to be removed valid, and it keeps controller 0 for reuse, so reloading an item does
    // not pile up controllers.
    int count = 0;
    item->GetControllerCount(&count);
    for (int i = count - 1; i >= 1; --i)
        item->RemoveController(static_cast<UINT>(i));
    ILinkController *rotating = nullptr;
    if (FAILED(item->GetController(0, &rotating)) || !rotating)
        item->AddController(&rotating);
    if (!rotating)
        return;
    rotating->SetName("Rotating Controller", FALSE);
    rotating->SetTotalTime(row.period);

    IPropertyLink *link = nullptr;
    IDWORDProperty *renderState = nullptr;
    item->GetRenderState(&renderState);
    bool added = false;
    // A newly added render-state link defaults to 0. While controller 0 runs, it holds the
    // constant 1.
    int renderLink = LinkOf(item, renderState, TC_DWORD, "render state", &link, &added);
    if (link) {
        if (added) {
            DWORD hidden = 0;
            link->SetDefaultValue(&hidden);
        }
        link->Release();
    }
    if (IPropertyControl *c = Control(rotating, renderLink, 0)) {
        c->SetMethod(CM_CONSTANT);
        ControlValue shown = IntValue(1);
        c->SetStartValue(&shown);
    }

    IVERTEX3DProperty *centre = nullptr;
    item->GetCentre(&centre);
    // The centre link's default becomes the placed point. Only y is animated. With a period of 4,
    // y drops 0.05 unit at t = 1, rises 0.05 unit above at t = 3, and returns to its start at t =
    // 4.
    int centreLink = LinkOf(item, centre, TC_VERTEX3D, "centre", &link);
    if (link) {
        link->SetDefaultValue(&p);
        link->Release();
    }
    if (IPropertyControl *c = Control(rotating, centreLink, 1)) {
        c->SetKnotCount(2);
        ControlValue start = DoubleValue(p.y);
        c->SetStartValue(&start);
        ControlKnot low = {row.period / 4, DoubleValue(p.y - 0.05 * g_dUnit)};
        ControlKnot high = {3 * row.period / 4, DoubleValue(p.y + 0.05 * g_dUnit)};
        c->SetKnot(0, &low);
        c->SetKnot(1, &high);
        c->SetEndValue(&start);
        c->SetMethod(CM_LINEAR);
    }

    IVECTOR3DProperty *axis = nullptr;
    item->GetVectors(0, &axis);
    // Axis 0 points up, so the animated angle turns the item about the vertical axis.
    VECTOR3D up(0, 1, 0);
    set_vector3d(axis, &up);
    IDOUBLEProperty *angle = nullptr;
    item->GetAngles(0, &angle);
    int angleLink = LinkOf(item, angle, TC_DOUBLE, "axe y angle", &link);
    if (link)
        link->Release();
    if (IPropertyControl *c = Control(rotating, angleLink, 0)) {
        // The end angle is a whole number of turns, so the loop wraps without a jump. A period of
        // 4 or 5 gives 720 degrees. A period of 1 gives trunc(0.5) = 0, so the item does not spin.
        ControlValue start = DoubleValue(0), end = DoubleValue(std::trunc(row.period * 0.5) * 360);
        c->SetStartValue(&start);
        c->SetEndValue(&end);
        c->SetMethod(CM_LINEAR);
    }

    IPropertyLink *soundLink = nullptr;
    int soundIndex = -1;
    // The play property of the item's sound buffer is bound to this link. Under controller 0 the
    // link keeps its default of -1 through CM_DEFAULT; the pick-up controller drives it to 0.
    if (SUCCEEDED(item->AddPropertyLink(TC_DOUBLE, &soundLink)) && soundLink) {
        soundLink->SetName("sound_buffer play", FALSE);
        double silent = -1;
        soundLink->SetDefaultValue(&silent);
        soundLink->SetValue(&silent);
        item->GetChildIndex(soundLink, &soundIndex);
        soundLink->Release();
    }
    IKavroEngineSoundBuffer *source = nullptr;
    // The sound is looked up by row.category in the resource model. If it is missing, only a
    // message is shown. The pick-up controller is still added, but it has no buffer to drive.
    if (!resource || FAILED(GetSoundBuffer(resource, static_cast<UINT>(row.category), &source)) || !source) {
        ShowMessage("SoundBuffer with index %i for item group %s not found", row.category, row.tag);
    } else {
        IKavroEngineSoundBuffer *sound = nullptr;
        if (SUCCEEDED(AddSoundBuffer(item, &sound)) && sound) {
            sound->CopyFrom(source);
            IDOUBLEProperty *play = nullptr;
            sound->GetPlay(&play);
            if (play) {
                set_double(play, -1);
                if (soundIndex >= 0)
                    set_link(play, soundIndex);
            }
            sound->Release();
        }
        source->Release();
    }
    if (IPropertyControl *c = Control(rotating, soundIndex, 0))
        c->SetMethod(CM_DEFAULT);
    rotating->Release();

    ILinkController *pickup = nullptr;
    if (SUCCEEDED(item->AddController(&pickup)) && pickup) {
        pickup->SetName("Play Pickup Sound Controller", FALSE);
        if (IPropertyControl *c = Control(pickup, soundIndex, 0)) {
            ControlValue now = DoubleValue(0);
            c->SetStartValue(&now);
            c->SetMethod(CM_CONSTANT);
        }
        pickup->Release();
    }
    // The item ends up running controller 0, the hover-and-spin animation, from time 0.
    item->SetTimeSync(0);
    item->SetActiveController(0);
}

// Moves a weapon model, made for the hand, along z onto the item's centre.
void ShiftAlongZ(IModel *item, double shift)
{
    // Axis 2 is z. For a child model whose centre is bound to a link, the link's default value is
    // moved as well; otherwise the link would still hold the old z.
    ForEachChild(item, [shift](IRenderObject *child, TYPECODE) {
        TranslateRenderObject(child, 2, shift);
        IModel *model = QueryBorrowed<IModel>(child, IID_IModel);
        if (!model)
            return;
        IVERTEX3DProperty *centre = nullptr;
        model->GetCentre(&centre);
        int link = centre ? get_link(centre) : -1;
        IPropertyLink *centreLink = nullptr;
        if (link >= 0 && SUCCEEDED(model->GetPropertyLink(static_cast<UINT>(link), &centreLink)) && centreLink) {
            VERTEX3D v;
            if (SUCCEEDED(centreLink->GetDefaultValue(&v))) {
                v.z += shift;
                centreLink->SetDefaultValue(&v);
            }
            centreLink->Release();
        }
    });
    // Advanced objects such as glares are moved by the same amount.
    ForEachAdvancedObject(item, [shift](IRenderObject *object) { TranslateRenderObject(object, 2, shift); });
}

// The stream of the row's model: a model file, or the weapon part of the player's model
// exported (with the product of the scales from the part up to the model's root).
IStdStream *OpenItemModel(const ITEM_TABLE_ROW &row, VECTOR3D &scale)
{
    // A name containing '/' is opened as a file and keeps a scale of (1, 1, 1). Any other name is
    // looked up as a part of the player's model.
    scale = VECTOR3D(1, 1, 1);
    IStdStream *stream = nullptr;
    if (strchr(row.model, '/')) {
        if (FAILED(CreateKavroEngineObjectStream(row.model, &stream, nullptr)))
            return nullptr;
        return stream;
    }
    if (!g_pPlayer)
        return nullptr;     // no player, no weapon parts: the group is skipped
    IModel *weapon = RecurseGetWeaponModel(g_pPlayer->m_pModel, row.model);
    if (!weapon) {
        ShowMessage("Fatal Error: RecurseGetWeaponModel(..., %s) returned NULL", row.model);
        return nullptr;
    }
    // The weapon gets an extra reference because the loop releases every model it visits,
    // including the first. A part with scale (0.5, 0.5, 0.5) under a root with (2, 1, 1) gives (1,
    // 0.5, 0.5).
    IModel *model = weapon;
    model->AddRef();
    while (model) {
        IVECTOR3DProperty *scales = nullptr;
        model->GetScales(&scales);
        VECTOR3D s = get_vector3d(scales);
        scale = VECTOR3D(scale.x * s.x, scale.y * s.y, scale.z * s.z);
        IModel *parent = ParentModel(model);
        model->Release();
        model = parent;
    }
    // The weapon part is exported into a memory stream, so its items load the same way as items
    // from a file.
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&stream))))
        return nullptr;
    if (FAILED(ExportModel(weapon, stream))) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

// A single stream is opened for the row, and every child of the group is loaded from it.
void LoadItemGroup(IModel *group, int rowIndex, IModel *resource)
{
    const ITEM_TABLE_ROW &row = g_ItemTable[rowIndex];
    VECTOR3D scale;
    IStdStream *stream = OpenItemModel(row, scale);
    if (!stream)
        return;
    ForEachChildModel(group, [&](IModel *item) {
        char name[128] = "";
        // The name is read before the load, and it is this name that decides m_bSecret below.
        item->GetName(name, sizeof(name), FALSE);
        if (FAILED(LoadModelFromStream(item, stream, 1)))
            return;
        if (rowIndex == ROW_LARGE_HEALTH || rowIndex == ROW_MEGA_HEALTH) {
            // Large health exchanges red and green and grows to 1.25 times its size. Mega health
            // exchanges red and blue and grows to 1.5 times.
            Recolour(item, rowIndex == ROW_LARGE_HEALTH);
            ScaleBy(item, rowIndex == ROW_LARGE_HEALTH ? 1.25 : 1.5);
        }
        if (rowIndex == ROW_MEDIUM_ARMOUR || rowIndex == ROW_HEAVY_ARMOUR)
            SwapTextureBytes(item, rowIndex == ROW_MEDIUM_ARMOUR ? 1 : 2);
        // Only the x component is tested. Models loaded from files carry (1, 1, 1), so this
        // applies only to weapon parts that are scaled down.
        if (scale.x < 1) {
            IVECTOR3DProperty *scales = nullptr;
            item->GetScales(&scales);
            set_vector3d(scales, &scale);
        }
        IVERTEX3DProperty *centre = nullptr;
        item->GetCentre(&centre);
        // Placement follows recolouring and scaling. Animate then uses the placed point as the
        // centre default and the base of the hover.
        VERTEX3D p = PlaceOnGround(get_vertex3d(centre));
        set_vertex3d(centre, &p);
        Animate(item, row, p, resource);
        CItem *object = new CItem(item);
        // The kind follows the table row. The item is secret only if its pre-load name contains
        // "/secret".
        object->m_nKind = ITEM_KIND_FIRST + rowIndex;
        object->m_bSecret = strstr(name, "/secret") ? 1 : 0;
        g_vItems.Append(object);
        // The shift comes after Animate. It moves the item's children and advanced objects, not
        // the item's own centre.
        if (row.shift != 0)
            ShiftAlongZ(item, row.shift);
    });
    stream->Release();
}

} // namespace

// The search is depth-first, and the first name match in pre-order wins. No reference is added to
// the model returned.
IModel *RecurseGetWeaponModel(IModel *model, const char *name)
{
    if (!model)
        return nullptr;
    char own[128] = "";
    model->GetName(own, sizeof(own), FALSE);
    if (strcmp(own, name) == 0)
        return model;
    IModel *found = nullptr;
    ForEachChildModel(model, [&found, name](IModel *child) {
        if (!found)
            found = RecurseGetWeaponModel(child, name);
    });
    return found;
}

// Each shape has 8 corners with 3 colours each, so 24 properties are exchanged. An iid other than
// box or hexahedron changes nothing.
void SwapColorChannels(IRenderObject *object, const GUID &iid, int redGreen)
{
    auto swapAll = [redGreen](auto *shape) {
        for (DWORD corner = 0; corner < 8; ++corner)
            for (DWORD axis = 0; axis < 3; ++axis) {
                ICOLORREFProperty *color = nullptr;
                if (SUCCEEDED(shape->GetColor(corner, axis, &color)) && color)
                    set_color(color, SwapChannels(get_color(color), redGreen));
            }
    };
    if (IsEqualGUID(iid, IID_IBox)) {
        if (IBox *box = QueryBorrowed<IBox>(object, IID_IBox))
            swapAll(box);
    } else if (IsEqualGUID(iid, IID_IHexahedron)) {
        if (IHexahedron *hexahedron = QueryBorrowed<IHexahedron>(object, IID_IHexahedron))
            swapAll(hexahedron);
    }
}

void LoadItems(IModel *group)
{
    // A null group gives a count of 0, which only clears g_vItems.
    LoadItems(&group, group ? 1 : 0);
}

void LoadItems(IModel *const *groups, uint32_t count)
{
    // The list is cleared before the count check, so an empty call still drops the items of the
    // previous level.
    g_vItems.Clear();
    if (count == 0)
        return;
    // The resource model supplies pick-up sounds by category. If it fails to load, it stays empty
    // and every item reports a missing sound.
    IModel *resource = CreateEmptyModel(g_pFactory);
    IStdStream *stream = nullptr;
    if (resource && SUCCEEDED(CreateKavroEngineObjectStream("Models/RESOURCE Items/Items.model", &stream, nullptr)) &&
        stream) {
        LoadModelFromStream(resource, stream, 0);
        stream->Release();
    }
    for (uint32_t g = 0; g < count; ++g)
        ForEachChildModel(groups[g], [resource](IModel *child) {
            char name[128] = "";
            child->GetName(name, sizeof(name), FALSE);
            // Group names must match a row tag exactly, including case. The first match loads that
            // group; a name with no match is reported and skipped.
            for (int row = 0; row < ITEM_KIND_COUNT; ++row)
                if (strcmp(name, g_ItemTable[row].tag) == 0) {
                    LoadItemGroup(child, row, resource);
                    return;
                }
            ShowMessage("LoadItems() group %s not found", name);
        });
    if (resource)
        resource->Release();
}
