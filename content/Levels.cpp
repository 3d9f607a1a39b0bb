// The five campaign levels. Each is a scene whose root model names its size ("<size=200>") and
// holds the environment (one "<regular>" ground grid over the whole world, colliders, liquids,
// trees, grass and the "<map_end>" cylinder), the creatures (the players group with the start
// marker, monster groups with their guards) and the items (groups by kind, secrets among them).
// World coordinates run from -1 to 1; a game unit is 2 / size.
#include "Art.h"
#include "Assets.h"
#include "Content.h"
#include "ModelKit.h"
#include "Sounds.h"

#include <cmath>
#include <functional>
#include <map>

namespace content {

namespace {

const double kPi = 3.14159265358979323846;

// Clamps (x - a) / (b - a) to 0 to 1 and applies the Hermite curve 3t² - 2t³; a must differ from
// b. For example, SmoothStep(0.2, 0.4, 0.3) gives t = 0.5 and the result 0.5; anything at or below
// a gives 0, at or above b gives 1.
double SmoothStep(double a, double b, double x)
{
    double t = std::max(0.0, std::min(1.0, (x - a) / (b - a)));
    return t * t * (3 - 2 * t);
}

// Builds one scene. The constructor creates the named root with its environment, creatures and
// items groups, and each method adds to one of them. Ground must come before anything placed by
// ground height, because GroundAt calls the stored function. Save writes the scene, and the
// destructor releases the root and the scene.
class Level
{
public:
    // m_Unit is 2 / size: a size of 200 gives 0.01 world units per game unit.
    Level(Engine &engine, const std::string &name, double size, bool eyeLight, uint32_t seed)
        : m_Random(seed), m_Unit(2 / size)
    {
        m_pScene = engine.NewScene(name.c_str());
        m_pScene->GetRootModel(&m_pRoot);
        char title[256];
        // The tags ride in the root's name. For example, "name <size=200> <eye_light_pos>" is
        // produced when eyeLight is set; snprintf cuts the title at 255 characters.
        snprintf(title, sizeof(title), "%s <size=%g>%s", name.c_str(), size, eyeLight ? " <eye_light_pos>" : "");
        SetName(m_pRoot, title);
        m_pEnvironment = AddModel(m_pRoot, "<environment>");
        m_pCreatures = AddModel(m_pRoot, "<creatures>");
        m_pItems = AddModel(m_pRoot, "<items>");
        m_pTrees = nullptr;
        // The root gets one controller, "Level", made active before the ambience sound is
        // attached.
        AddController(m_pRoot, "Level", 5.0);
        m_pRoot->SetActiveController(0);
        // The ambience is picked by seed % 5: the seeds 1 to 5 used below give 1, 2, 3, 4 and 0.
        // The wind plays at gain 0.4.
        IKavroEngineSoundBuffer *wind = AddSound(m_pRoot, "ambience", Ambience(static_cast<int>(seed % 5)), true, 0);
        IDOUBLEProperty *gain = nullptr;
        wind->GetGain(&gain);
        gain->SetValue(0.4);
    }
    ~Level()
    {
        m_pRoot->Release();
        m_pScene->Release();
    }

    double Unit() const { return m_Unit; }
    Random &Rand() { return m_Random; }
    IModel *Environment() { return m_pEnvironment; }

    // A texture of the environment model.
    int Texture(TextureKind kind, uint32_t tint = 0xFFFFFFFF, bool alpha = false)
    {
        // Textures are cached by kind and tint, so repeated requests share one environment
        // texture. The alpha flag is not part of the key, so the first request for a pair decides
        // it. The new name counts up from "texture 0".
        auto key = std::make_pair(static_cast<int>(kind), tint);
        auto found = m_Textures.find(key);
        if (found != m_Textures.end())
            return found->second;
        int index = AddTexture(m_pEnvironment, MakeTexture(kind, tint), alpha, "texture " + std::to_string(m_Textures.size()));
        m_Textures[key] = index;
        return index;
    }

    void Preview(TextureKind ground, uint32_t sky)
    {
        // 128 by 128. A gradient from the sky colour fills the image, then rows 72 to 127 are
        // overwritten with the ground texture tiled every 64 pixels. Its first three bytes are
        // packed high to low with 0xFF last.
        Image image(128, 128);
        FillGradient(image, sky, 0x000000FF);
        Image floor = MakeTexture(ground);
        for (int y = 72; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint8_t *p = floor.At(x % 64, y % 64);
                image.Set(x, y, static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | 0xFF);
            }
        AddTexture(m_pRoot, image, false, "<preview>");
    }

    // The main ground grid over the whole world, and the height function creatures and items
    // are placed with.
    void Ground(int fields, const std::function<double(double, double)> &height, int texture)
    {
        // Stored for GroundAt. m_GroundIndex is the child count before AddGrid, the index the grid
        // takes, which Grass later attaches to.
        m_Height = height;
        double step = 2.0 / fields;
        m_GroundIndex = ChildCount(m_pEnvironment);
        // step is 2 / fields. For example, 25 fields give 0.08, and column c samples x = -1 +
        // 0.08c, so c = 25 reaches 1.
        AddGrid(m_pEnvironment, "<regular> ground", fields, fields, -1, -1, step, step,
                [&](int c, int r) { return height(-1 + c * step, -1 + r * step); }, 0xFFFFFFFF, texture);
    }
    double GroundAt(double x, double z) const { return m_Height(x, z); }

    // Whether nothing placed so far (markers, the map end) stands within r of (x, z): scenery
    // scattered at random keeps clear of them.
    bool Free(double x, double z, double r) const
    {
        for (const auto &p : m_Occupied)
            if (std::hypot(x - p.first, z - p.second) < r)
                return false;
        return true;
    }

    // Invisible walls along the world's edges.
    void Bounds()
    {
        // Each wall is 0.02 thick with its outer face on the world edge (centre at 0.99), 2 high
        // and 2 long.
        const double t = 0.02;
        HideAsOutline(AddBox(m_pEnvironment, "bound north", VERTEX3D(0, 0, 1 - t / 2), VECTOR3D(2, 2, t), 0xFF000000));
        HideAsOutline(AddBox(m_pEnvironment, "bound south", VERTEX3D(0, 0, -1 + t / 2), VECTOR3D(2, 2, t), 0xFF000000));
        HideAsOutline(AddBox(m_pEnvironment, "bound east", VERTEX3D(1 - t / 2, 0, 0), VECTOR3D(t, 2, 2), 0xFF000000));
        HideAsOutline(AddBox(m_pEnvironment, "bound west", VERTEX3D(-1 + t / 2, 0, 0), VECTOR3D(t, 2, 2), 0xFF000000));
    }

    // A box standing on the ground at (x, z), h high, sunk a little so it meets uneven ground.
    IBox *Block(const std::string &name, double x, double z, double w, double h, double d, int texture,
                double angle = 0, double base = NAN)
    {
        // A NaN base means stand on the ground at the centre, sunk 0.01. An explicit base sets the
        // bottom exactly: the bridge deck with base -0.3075 and h 0.008 has its centre at -0.3035
        // and its top at -0.2995.
        double y0 = std::isnan(base) ? GroundAt(x, z) - 0.01 : base;
        return AddBox(m_pEnvironment, name, VERTEX3D(x, y0 + h / 2, z), VECTOR3D(w, h, d), 0xFFFFFFFF, texture, angle);
    }

    void Pillar(double x, double z, double r, double h, int texture, TYPECODE kind = TC_CYLINDRICSOLID_CYLINDER)
    {
        // Sunk 0.01 like Block. Cones also get a top radius of 0.15 r; cylinders pass -1.
        double y0 = GroundAt(x, z) - 0.01;
        AddCylinder(m_pEnvironment, "pillar", VERTEX3D(x, y0 + h / 2, z), r, h, 0xFFFFFFFF, texture, kind,
                    kind == TC_CYLINDRICSOLID_CONE ? r * 0.15 : -1);
    }

    void Ceiling(double y, int texture)
    {
        // A slab 0.04 thick, centred at y + 0.02, so its underside is exactly at y.
        AddBox(m_pEnvironment, "ceiling", VERTEX3D(0, y + 0.02, 0), VECTOR3D(2, 0.04, 2), 0xFFFFFFFF, texture);
    }

    // Rock walls along the world's edges from below the ground up into the ceiling, so that a
    // cave is closed all round: without them the view along the floor ends in the empty
    // background between the far floor and the ceiling.
    void CaveWalls(double bottom, double top, int texture)
    {
        // In the lava cave, bottom -0.45 and top -0.27 give h 0.18 centred at -0.36. The walls run
        // into the ceiling slab that starts at -0.28.
        const double t = 0.02, h = top - bottom, y = (bottom + top) / 2, e = 1 - t / 2;
        AddBox(m_pEnvironment, "cave wall north", VERTEX3D(0, y, e), VECTOR3D(2, h, t), 0xFFFFFFFF, texture);
        AddBox(m_pEnvironment, "cave wall south", VERTEX3D(0, y, -e), VECTOR3D(2, h, t), 0xFFFFFFFF, texture);
        AddBox(m_pEnvironment, "cave wall east", VERTEX3D(e, y, 0), VECTOR3D(t, h, 2), 0xFFFFFFFF, texture);
        AddBox(m_pEnvironment, "cave wall west", VERTEX3D(-e, y, 0), VECTOR3D(t, h, 2), 0xFFFFFFFF, texture);
    }

    // A liquid surface over a rectangle; acid and lava get their region outline next.
    void Liquid(const char *tag, double x0, double z0, double x1, double z1, double y, int texture)
    {
        const VERTEX3D corners[4] = {VERTEX3D(x0, y, z0), VERTEX3D(x1, y, z0), VERTEX3D(x1, y, z1), VERTEX3D(x0, y, z1)};
        std::string kind = tag;
        // The last argument grows with width, 10 per world unit and never below 1.
        AddQuad(m_pEnvironment, kind + " surface", corners, 0xFFFFFFFF, texture, std::max(1.0, (x1 - x0) * 10));
        if (kind != "<water>") {
            // The pool's outline, an octagon inside the rectangle.
            std::vector<VERTEX3D> outline;
            // Vertices at 22.5° plus multiples of 45°, pushed out by 1 / cos(22.5°), so the
            // octagon's flat edges face the axes at 95% of the half-sizes. Corners that overshoot
            // are clamped into the rectangle. For example, the acid pit's 0.32 width gives rx =
            // 0.152.
            double cx = (x0 + x1) / 2, cz = (z0 + z1) / 2, rx = (x1 - x0) / 2 * 0.95, rz = (z1 - z0) / 2 * 0.95;
            for (int i = 0; i < 8; ++i) {
                double a = i * kPi / 4 + kPi / 8;
                outline.push_back(VERTEX3D(cx + rx * std::cos(a) / std::cos(kPi / 8),
                                           y, cz + rz * std::sin(a) / std::cos(kPi / 8)));
                outline.back().x = std::max(x0, std::min(x1, outline.back().x));
                outline.back().z = std::max(z0, std::min(z1, outline.back().z));
            }
            std::string region = kind.substr(1, kind.size() - 2);
            AddPolygon(m_pEnvironment, region + " region>", outline, 0xFF000000);
        }
    }

    // The map end: a glowing ring the player walks into once every guard is dead.
    void MapEnd(double x, double z)
    {
        // The spot goes into m_Occupied so scattered scenery keeps clear of it.
        m_Occupied.push_back({x, z});
        double y = GroundAt(x, z);
        // At size 200: radius 0.06, height 0.06, centre 2 units above ground (bottom 1 unit up).
        // The border width is radius minus 2.5 units, i.e. 3.5 units.
        double radius = 6 * m_Unit;
        ICylindricSolid *ring = AddCylinder(m_pEnvironment, "<map_end>", VERTEX3D(x, y + 2 * m_Unit, z), radius,
                                            6 * m_Unit, Rgb(255, 200, 60, 80));
        IDOUBLEProperty *border = nullptr;
        ring->GetBorderWidth(&border);
        border->SetValue(radius - 2.5 * m_Unit);
        // Alpha blending is switched on for each of the four faces that hands back a property.
        for (DWORD face = 0; face < 4; ++face) {
            IBOOLProperty *blend = nullptr;
            if (SUCCEEDED(ring->GetAlphaBlend(face, &blend)) && blend)
                blend->SetValue(TRUE);
        }
        IRenderObject *object = nullptr;
        AddAdvancedObject(m_pEnvironment, TC_GLARE, &object);
        IGlare *glare = nullptr;
        // The glare sits 3 units above ground in an 8-unit cube and is released after its three
        // properties are set. The object is released separately below.
        if (object && SUCCEEDED(object->QueryInterface(IID_IGlare, reinterpret_cast<void **>(&glare)))) {
            IVERTEX3DProperty *centre = nullptr;
            glare->GetCentre(&centre);
            VERTEX3D at(x, y + 3 * m_Unit, z);
            centre->SetValue(&at);
            ICOLORREFProperty *colour = nullptr;
            glare->GetColor(&colour);
            colour->SetValue(Rgb(255, 210, 80, 160));
            IVECTOR3DProperty *dims = nullptr;
            glare->GetDimensions(&dims);
            VECTOR3D size(8 * m_Unit, 8 * m_Unit, 8 * m_Unit);
            dims->SetValue(&size);
            glare->Release();
        }
        if (object)
            object->Release();
    }

    // A tree of the named kind (0 broadleaved, 1 coniferous, 2 dead coniferous).
    void Tree(int kind, double x, double z, double scale = 1)
    {
        // The "<trees>" group is created only when the first tree is added.
        if (!m_pTrees)
            m_pTrees = AddModel(m_pEnvironment, "<trees>");
        // The model is looked up by name from Trees(), set 0.2 units into the ground, scaled to
        // game units and turned to a random angle.
        IModel *tree = AddModel(m_pTrees, Trees()[static_cast<size_t>(kind)].first,
                                VERTEX3D(x, GroundAt(x, z) - 0.2 * m_Unit, z), m_Unit * scale);
        IDOUBLEProperty *angle = nullptr;
        tree->GetAngles(0, &angle);
        angle->SetValue(m_Random.Range(0, 360));
    }

    // Scatters trees in the rectangle, keeping clear of the given points.
    void Forest(int kinds, int count, double x0, double z0, double x1, double z1,
                const std::vector<std::pair<double, double>> &clear = {}, double clearance = 0.12)
    {
        // Makes at most count * 20 attempts, so fewer trees than count can result. A candidate is
        // rejected when it lies within clearance of any clear point. A kinds value below 0 picks a
        // kind at random per tree. In the castle garden, clearance 0.8 around the centre leaves
        // only the outer band.
        for (int i = 0, placed = 0; placed < count && i < count * 20; ++i) {
            double x = m_Random.Range(x0, x1), z = m_Random.Range(z0, z1);
            bool free = true;
            for (const auto &p : clear)
                free = free && std::hypot(x - p.first, z - p.second) > clearance;
            if (!free)
                continue;
            int kind = kinds >= 0 ? kinds : static_cast<int>(m_Random.Next() % 3);
            Tree(kind, x, z, m_Random.Range(0.8, 1.3));
            ++placed;
        }
    }

    // Grass over the main ground grid inside a polygon of (x, z) points.
    void Grass(const std::vector<VERTEX2D> &region, DWORD density)
    {
        // The blade texture is requested with alpha.
        int blades = Texture(TEX_GRASS_BLADES, 0xFFFFFFFF, true);
        IRenderObject *object = nullptr;
        AddAdvancedObject(m_pEnvironment, TC_GRASS, &object);
        IGrass *grass = nullptr;
        if (object && SUCCEEDED(object->QueryInterface(IID_IGrass, reinterpret_cast<void **>(&grass)))) {
            SetName(grass, "grass");
            grass->AddAssociatedObject(m_GroundIndex);
            // Every region the new object already has is removed, so the polygon added next is
            // region 0.
            while (true) {
                UINT count = 0;
                grass->GetRegionCount(&count);
                if (count == 0)
                    break;
                grass->RemoveRegion(0);
            }
            grass->AddRegion(REGION_POLYGON);
            grass->SetRegionInclusion(0, 1);
            IRegion *r = nullptr;
            grass->GetRegion(0, &r);
            IPolygonRegion *polygon = nullptr;
            if (r && SUCCEEDED(r->QueryInterface(IID_IPolygonRegion, reinterpret_cast<void **>(&polygon)))) {
                // The first three points overwrite the new polygon's existing points, and the rest
                // are appended, so region needs at least three points.
                for (size_t i = 0; i < region.size(); ++i) {
                    if (i < 3)
                        polygon->SetPoint(static_cast<UINT>(i), &region[i]);
                    else
                        polygon->AddPoint(&region[i]);
                }
                polygon->Release();
            }
            if (r)
                r->Release();
            grass->SetDensity(density);
            grass->SetFullAlphaDistance(0.1);
            grass->SetZeroAlphaDistance(0.2);
            // Sward sizes are given in game units, so grass scales with the level's size like the
            // markers do.
            SWARDTYPE sward = {Packed(blades), 100, 0.3 * m_Unit, 0.4 * m_Unit, 0.35 * m_Unit, 0.4 * m_Unit};
            UINT swards = 0;
            grass->GetSwardTypeCount(&swards);
            if (swards)
                grass->SetSwardType(0, &sward);
            else
                grass->AddSwardType(&sward);
            grass->Release();
        }
        if (object)
            object->Release();
    }

    void Player(double x, double z, double headingDegrees)
    {
        // A new "<players>" group with one start marker 1.7 units above the ground; each level
        // calls this once.
        IModel *group = AddModel(m_pCreatures, "<players>");
        Marker(group, "player start", x, GroundAt(x, z) + 1.7 * m_Unit, z, headingDegrees);
    }

    // A monster group of the kind with its markers; guard markers carry "/guard".
    void Monsters(size_t kind, const std::vector<std::pair<double, double>> &at, int guards = 0, double lift = 0)
    {
        // kind indexes Monsters(), so the Kind enum must list the same creatures in the same
        // order.
        const MonsterSpec &spec = content::Monsters()[kind];
        IModel *group = GroupFor(spec.tag);
        for (size_t i = 0; i < at.size(); ++i) {
            double x = at[i].first, z = at[i].second;
            // The marker height is half the creature's height, plus 0.2, plus 3 for flyers, plus
            // lift, all in units above the ground. For example, the lionfish pass lift 1.
            double y = GroundAt(x, z) + (spec.height * 0.5 + 0.2 + (spec.form == FORM_FLYER ? 3 : 0) + lift) * m_Unit;
            // m_Counter is shared with Items, so each marker number in a level is unique, e.g.
            // "<name> 7".
            std::string name = std::string(spec.name) + " " + std::to_string(m_Counter++);
            // The last guards entries are guards. For example, 5 positions with guards 2 mark i =
            // 3 and 4.
            if (static_cast<int>(i) >= static_cast<int>(at.size()) - guards)
                name += "/guard";
            Marker(group, name, x, y, z, m_Random.Range(-180, 180));
        }
    }

    // Items of a group tag; the last `secrets` of them are secret.
    void Items(const char *tag, const std::vector<std::pair<double, double>> &at, int secrets = 0)
    {
        IModel *group = nullptr;
        auto found = m_ItemGroups.find(tag);
        if (found != m_ItemGroups.end()) {
            group = found->second;
        } else {
            group = AddModel(m_pItems, tag);
            m_ItemGroups[tag] = group;
        }
        for (size_t i = 0; i < at.size(); ++i) {
            double x = at[i].first, z = at[i].second;
            // The tag minus its angle brackets plus the counter, e.g. "<pistols>" becomes "pistols
            // 12". Markers sit 1 unit above the ground at heading 0.
            std::string name = std::string(tag).substr(1, std::string(tag).size() - 2) + " " + std::to_string(m_Counter++);
            if (static_cast<int>(i) >= static_cast<int>(at.size()) - secrets)
                name += "/secret";
            Marker(group, name, x, GroundAt(x, z) + 1.0 * m_Unit, z, 0);
        }
    }

    void Fog(uint32_t rgb, double start, double end)
    {
        // rgb is 0xRRGGBB split into bytes, with alpha 255. For example, 0x1A2233 gives 0x1A, 0x22
        // and 0x33; linear fog runs from start to end.
        FogSettings fog = {FOG_OPENGL, FOG_LINEAR,
                           {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255},
                           start, end, 1.0};
        m_pScene->SetFogSettings(&fog);
    }

    bool Save(const std::string &output, const std::string &name, std::string &error)
    {
        return WriteScene(m_pScene, output + "\\" + LevelPath(name), error);
    }

private:
    static int ChildCount(IModel *model)
    {
        // Returns 0 when GetChildCount leaves count untouched.
        int count = 0;
        model->GetChildCount(&count);
        return count;
    }

    static void HideAsOutline(IBox *box)
    {
        for (DWORD f = 0; f < 6; ++f) {
            IDWORDProperty *state = nullptr;
            box->GetRenderState(f, &state);
            state->SetValue(2);   // outline: collides, and the level loader stops drawing it
        }
    }

    IModel *GroupFor(const char *tag)
    {
        // One creature group per tag, shared by every call with that tag in this level.
        auto found = m_CreatureGroups.find(tag);
        if (found != m_CreatureGroups.end())
            return found->second;
        IModel *group = AddModel(m_pCreatures, tag);
        m_CreatureGroups[tag] = group;
        return group;
    }

    void Marker(IModel *group, const std::string &name, double x, double y, double z, double heading)
    {
        // Every marker's spot is recorded for Free. For example, heading 0 becomes an angle of
        // -180.
        m_Occupied.push_back({x, z});
        IModel *marker = AddModel(group, name, VERTEX3D(x, y, z), m_Unit);
        IDOUBLEProperty *angle = nullptr;
        marker->GetAngles(0, &angle);
        // The game turns a model by its heading - 180 degrees.
        angle->SetValue(heading - 180);
    }

    Random m_Random;
    double m_Unit;
    IScene *m_pScene = nullptr;
    IModel *m_pRoot = nullptr;
    IModel *m_pEnvironment = nullptr;
    IModel *m_pCreatures = nullptr;
    IModel *m_pItems = nullptr;
    IModel *m_pTrees = nullptr;
    std::function<double(double, double)> m_Height;
    int m_GroundIndex = 0;
    int m_Counter = 1;
    std::map<std::pair<int, uint32_t>, int> m_Textures;
    std::map<std::string, IModel *> m_CreatureGroups;
    std::map<std::string, IModel *> m_ItemGroups;
    std::vector<std::pair<double, double>> m_Occupied;   // where markers and the map end stand
};

// Used as indexes into Monsters(), so this order has to match that list's order.
enum Kind { BAT, BONE_DRAGON, CROW, CROSSBOWMAN, DEATH_KNIGHT, DEMON, GHOST, HYDRA, KERBEROS, LIONFISH,
            PHORUSRHACOS, SCORPION, SKELETON, TARANTULA, VESPID };

// 1: a river crossing a meadow, a bridge, woods on both banks.
bool CrossingRiver(Engine &engine, const std::string &out, std::string &error)
{
    const std::string name = Levels()[0];
    Level level(engine, name, 200, false, 1);
    level.Preview(TEX_GRASS, 0x30406AFF);
    // The ground sits at -0.3. Hills are scaled by bank, which is 0 for |z| ≤ 0.2, and a parabolic
    // bed under |z| < 0.12 drops 0.05 at z = 0. For example, z = 0.06 gives -0.3375; at |z| = 0.12
    // the ground is -0.3, above the water at -0.31.
    auto height = [](double x, double z) {
        double bank = SmoothStep(0.2, 0.4, std::fabs(z));
        double hills = 0.02 * std::sin(3 * x + 1) * std::cos(2.5 * z) * bank;
        double bed = std::fabs(z) < 0.12 ? -0.05 * (1 - (z / 0.12) * (z / 0.12)) : 0.0;
        return -0.3 + hills + bed;
    };
    level.Ground(25, height, level.Texture(TEX_GRASS));
    level.Bounds();
    level.Liquid("<water>", -1, -0.12, 1, 0.12, -0.31, level.Texture(TEX_WATER));
    int wood = level.Texture(TEX_WOOD);
    // The explicit base keeps the deck flat across the river instead of standing on the bed. It
    // spans z -0.19 to 0.19, past both banks at ±0.12.
    level.Block("bridge deck", 0.3, 0, 0.07, 0.008, 0.38, wood, 0, -0.3075);
    for (double z : {-0.08, 0.0, 0.08})
        level.Pillar(0.3, z, 0.008, 0.06, wood);
    int stone = level.Texture(TEX_STONE);
    level.Block("standing stone", -0.45, 0.45, 0.05, 0.08, 0.03, stone, 20);
    level.Block("standing stone", -0.35, 0.55, 0.04, 0.06, 0.03, stone, -35);
    level.Block("boulder", 0.65, -0.4, 0.08, 0.05, 0.06, stone, 10);
    // Forest runs before any marker, so it keeps clear of these listed points: the start, the
    // bridge's ends, the map end and one more spot, with clearance 0.14.
    level.Forest(0, 16, -0.95, -0.95, 0.95, 0.95, {{0, -0.85}, {0.3, -0.2}, {0.3, 0.2}, {0, 0.85}, {0.15, 0.5}}, 0.14);
    // A row of coniferous trees along the north edge at z 0.97, with x stepping 0.19 from -0.95.
    for (double x = -0.95; x < 1; x += 0.19)
        level.Tree(1, x, 0.97, 1.2);
    level.Grass({{-0.6, -0.95}, {0.6, -0.95}, {0.6, -0.5}, {-0.6, -0.5}}, 4000);
    level.Player(0, -0.85, 0);
    level.MapEnd(0, 0.85);
    // The last two skeletons, near the map end, are guards.
    level.Monsters(SKELETON, {{-0.2, 0.35}, {0.35, 0.4}, {0.5, 0.6}, {-0.1, 0.75}, {0.12, 0.78}}, 2);
    level.Monsters(BAT, {{-0.5, -0.3}, {0.6, 0.2}, {0.1, 0.55}});
    level.Monsters(CROW, {{-0.3, -0.5}, {0.4, -0.6}, {0.7, 0.3}});
    // Lift 1 raises the lionfish one more unit above the ground at their spots in the river.
    level.Monsters(LIONFISH, {{-0.3, 0.0}, {0.6, 0.02}}, 0, 1);
    level.Items("<pistols>", {{0.05, -0.7}});
    level.Items("<pistol_clips>", {{-0.05, -0.6}, {0.3, -0.25}, {0.25, 0.3}});
    level.Items("<small_health>", {{0.35, -0.25}, {-0.15, 0.45}, {0.4, 0.65}});
    level.Items("<light_armors>", {{0.2, 0.2}});
    level.Items("<shells>", {{-0.85, 0.6}});
    // The one shotgun here is a secret.
    level.Items("<shotguns>", {{-0.88, 0.7}}, 1);
    level.Fog(0x1A2233, 0.3, 1.6);
    return level.Save(out, name, error);
}

// 2: a walled castle garden with hedges, a fountain and towers.
bool CastleGarden(Engine &engine, const std::string &out, std::string &error)
{
    const std::string name = Levels()[1];
    Level level(engine, name, 200, false, 2);
    level.Preview(TEX_BRICK, 0x403A5AFF);
    auto height = [](double x, double z) {
        double r = std::hypot(x, z);
        // A gentle ripple at -0.3, with a dip of up to 0.02 under the fountain (r < 0.11). The
        // fountain's water lies at -0.305.
        return -0.3 + 0.004 * std::sin(7 * x) * std::sin(5 * z) - (r < 0.11 ? 0.02 * (1 - r / 0.11) : 0.0);
    };
    level.Ground(25, height, level.Texture(TEX_GRASS, 0xD0FFD0FF));
    level.Bounds();
    int brick = level.Texture(TEX_BRICK);
    int hedge = level.Texture(TEX_LEAVES);
    int stone = level.Texture(TEX_STONE);
    const double wallH = 0.07, wallT = 0.03;
    // The walls, with a gate in the south and in the north.
    for (double side : {-1.0, 1.0}) {
        // The east and west walls run the full 1.43. The north and south walls are two 0.56
        // segments centred at ±0.42, spanning 0.14 to 0.70 and leaving a gate from -0.14 to 0.14
        // with stone pillars at ±0.14.
        level.Block("wall", side * 0.7, 0, wallT, wallH, 1.43, brick);
        level.Block("wall", -0.42, side * 0.7, 0.56, wallH, wallT, brick);
        level.Block("wall", 0.42, side * 0.7, 0.56, wallH, wallT, brick);
        level.Pillar(side * 0.7, 0.7, 0.05, 0.11, brick);
        level.Pillar(side * 0.7, -0.7, 0.05, 0.11, brick);
        level.Pillar(side * 0.14, 0.7, 0.025, 0.09, stone);
        level.Pillar(side * 0.14, -0.7, 0.025, 0.09, stone);
    }
    // Hedges around the fountain's square and along the paths.
    for (double side : {-1.0, 1.0}) {
        level.Block("hedge", side * 0.3, -0.3, 0.25, 0.025, 0.03, hedge);
        level.Block("hedge", side * 0.3, 0.3, 0.25, 0.025, 0.03, hedge);
        level.Block("hedge", side * 0.45, -0.05, 0.03, 0.025, 0.35, hedge);
    }
    level.Liquid("<water>", -0.1, -0.1, 0.1, 0.1, -0.305, level.Texture(TEX_WATER));
    for (double side : {-1.0, 1.0}) {
        level.Block("fountain rim", side * 0.11, 0, 0.015, 0.012, 0.235, stone);
        level.Block("fountain rim", 0, side * 0.11, 0.205, 0.012, 0.015, stone);
    }
    level.Pillar(0, 0, 0.012, 0.05, stone);
    // Trees of random kinds inside the walls, kept 0.18 from the fountain, the gates and the paths
    // between them.
    level.Forest(-1, 10, -0.65, -0.65, 0.65, 0.65, {{0, 0}, {0, -0.75}, {0, 0.75}, {0, -0.4}, {0, 0.4}}, 0.18);
    level.Forest(1, 12, -0.98, -0.98, 0.98, 0.98, {{0, -0.9}, {0, 0.9}, {0, 0}}, 0.8);
    level.Grass({{-0.65, -0.65}, {0.65, -0.65}, {0.65, 0.65}, {-0.65, 0.65}}, 6000);
    level.Player(0, -0.9, 0);
    level.MapEnd(0, 0.9);
    level.Monsters(CROSSBOWMAN, {{-0.5, -0.5}, {0.5, -0.45}, {-0.55, 0.5}, {0.5, 0.55}});
    // The second death knight, near the map end, is the guard.
    level.Monsters(DEATH_KNIGHT, {{-0.2, 0.5}, {0.05, 0.8}}, 1);
    level.Monsters(CROW, {{-0.3, -0.1}, {0.3, 0.1}, {0.6, -0.8}, {-0.6, 0.85}});
    level.Monsters(VESPID, {{0.2, 0.2}, {-0.2, 0.25}, {0.0, 0.5}});
    level.Items("<shotguns>", {{0.08, -0.6}});
    level.Items("<shells>", {{-0.1, -0.45}, {0.35, -0.15}, {-0.35, 0.15}});
    level.Items("<snipers>", {{0.55, 0.0}});
    level.Items("<sniper_bullets>", {{0.6, 0.1}, {-0.6, -0.1}});
    level.Items("<large_health>", {{-0.2, -0.2}, {0.2, 0.45}});
    level.Items("<medium_armors>", {{0.0, 0.2}});
    level.Items("<pistol_clips>", {{-0.08, -0.85}});
    // The mega-health here is secret.
    level.Items("<mega-health>", {{-0.6, 0.62}}, 1);
    level.Fog(0x201C30, 0.3, 1.8);
    return level.Save(out, name, error);
}

// 3: catacombs under a stone vault: corridors of walls, pillared halls and an acid pit.
bool Catacombs(Engine &engine, const std::string &out, std::string &error)
{
    const std::string name = Levels()[2];
    Level level(engine, name, 200, true, 3);
    level.Preview(TEX_STONE, 0x101010FF);
    // A flat floor at -0.5, with the acid pit 0.03 deeper; the acid surface at -0.515 lies between
    // the two.
    auto height = [](double x, double z) {
        bool pit = x > 0.42 && x < 0.78 && z > -0.2 && z < 0.2;
        return -0.5 - (pit ? 0.03 : 0.0);
    };
    int stone = level.Texture(TEX_STONE, 0xB0A890FF);
    int brick = level.Texture(TEX_BRICK, 0x908070FF);
    level.Ground(25, height, stone);
    level.Bounds();
    level.Ceiling(-0.43, stone);
    // Walls are sunk 0.01, so on the -0.5 floor they run from -0.51 to -0.435, just under the
    // ceiling at -0.43.
    const double wallH = 0.075, t = 0.03;
    // Corridors: a spine from south to north with side halls, walls along a 5 x 5 plan.
    struct Wall { double x, z, w, d; };
    // Each entry is a centre (x, z) and its x and z extents. For example, {-0.2, -0.775, t, 0.45}
    // spans z -1.0 to -0.55 and {-0.2, -0.325, t, 0.25} spans -0.45 to -0.2, leaving a door from
    // -0.55 to -0.45.
    const Wall walls[] = {
        // The corridors' walls, each with a door into the room beside it.
        {-0.2, -0.775, t, 0.45}, {0.2, -0.775, t, 0.45}, {-0.2, -0.325, t, 0.25}, {0.2, -0.325, t, 0.25},
        {-0.2, 0.775, t, 0.45},  {0.2, 0.775, t, 0.45},   {-0.2, 0.325, t, 0.25},  {0.2, 0.325, t, 0.25},
        {-0.6, -0.2, 0.8, t},    {0.6, -0.2, 0.35, t},    {-0.6, 0.2, 0.8, t},     {0.6, 0.2, 0.35, t},
        {-0.6, -0.6, t, 0.5},  {0.6, -0.6, t, 0.5},    {-0.6, 0.6, t, 0.5},  {0.6, 0.6, t, 0.5},
        {-0.8, 0.0, 0.4, t},   {0.9, 0.0, 0.2, t},
    };
    for (const Wall &w : walls)
        level.Block("wall", w.x, w.z, w.w, wallH, w.d, brick);
    for (double x : {-0.1, 0.1})
        for (double z : {-0.1, 0.1})
            level.Pillar(x, z, 0.02, wallH, stone);
    for (double z : {-0.8, -0.5, 0.5, 0.8})
        level.Pillar(-0.8, z, 0.018, wallH, stone);
    level.Block("sarcophagus", -0.45, 0.45, 0.05, 0.02, 0.1, stone);
    level.Block("sarcophagus", -0.45, -0.45, 0.05, 0.02, 0.1, stone);
    level.Block("crate", 0.45, 0.5, 0.04, 0.04, 0.04, level.Texture(TEX_WOOD), 15);
    level.Liquid("<acid>", 0.44, -0.18, 0.76, 0.18, -0.515, level.Texture(TEX_ACID));
    level.Player(0, -0.9, 0);
    level.MapEnd(0, 0.9);
    // One skeleton and one tarantula, the last of each list, guard the way to the map end.
    level.Monsters(SKELETON, {{0, -0.45}, {-0.45, 0.0}, {0.0, 0.3}, {-0.75, 0.8}, {0.05, 0.75}}, 1);
    level.Monsters(GHOST, {{-0.45, -0.75}, {0.45, 0.8}});
    level.Monsters(TARANTULA, {{0.75, -0.45}, {-0.7, 0.4}, {-0.06, 0.62}}, 1);
    level.Monsters(SCORPION, {{0.35, -0.8}, {-0.35, 0.1}, {0.8, 0.4}});
    level.Items("<miniguns>", {{-0.75, -0.68}});
    level.Items("<bullet_belts>", {{-0.68, -0.8}, {0.1, 0.0}, {0.7, 0.7}});
    level.Items("<small_health>", {{0.0, -0.7}, {-0.5, 0.1}, {0.3, 0.45}});
    level.Items("<pistol_clips>", {{0.05, -0.3}});
    level.Items("<invisibilities>", {{0.85, -0.85}});
    level.Items("<heavy_armors>", {{-0.9, 0.9}}, 1);
    level.Fog(0x080806, 0.15, 0.9);
    return level.Save(out, name, error);
}

// 4: a cave of rough rock under a low roof, with lava pools and stone causeways.
bool LavaCave(Engine &engine, const std::string &out, std::string &error)
{
    const std::string name = Levels()[3];
    Level level(engine, name, 200, true, 4);
    level.Preview(TEX_LAVA, 0x200800FF);
    struct Pool { double x0, z0, x1, z1; };
    // Static, so the height lambda can read it without capturing. The same rectangles give both
    // the lower ground and the lava surfaces.
    static const Pool pools[] = {{-0.6, -0.4, -0.15, -0.1}, {0.15, 0.05, 0.65, 0.35}, {-0.55, 0.45, -0.1, 0.7}};
    auto height = [](double x, double z) {
        // A ripple around -0.4 that rises by 0.05 as |x| goes from 0.75 to 1, and drops 0.03
        // inside each pool. The lava at -0.415 covers those dips.
        double h = -0.4 + 0.01 * std::sin(9 * x + 2) * std::cos(7 * z) + 0.05 * SmoothStep(0.75, 1.0, std::fabs(x));
        for (const Pool &p : pools)
            if (x > p.x0 && x < p.x1 && z > p.z0 && z < p.z1)
                h -= 0.03;
        return h;
    };
    int rock = level.Texture(TEX_ROCK, 0xA08070FF);
    level.Ground(30, height, rock);
    level.Bounds();
    level.Ceiling(-0.28, rock);
    level.CaveWalls(-0.45, -0.27, rock);
    int lava = level.Texture(TEX_LAVA);
    for (const Pool &p : pools)
        level.Liquid("<lava>", p.x0, p.z0, p.x1, p.z1, -0.415, lava);
    // Causeways over the pools and stalagmites around the cave.
    level.Block("causeway", -0.38, -0.25, 0.05, 0.03, 0.34, rock, 0, -0.44);
    level.Block("causeway", 0.4, 0.2, 0.54, 0.03, 0.05, rock, 0, -0.44);
    level.Player(0, -0.9, 0);
    level.MapEnd(0, 0.88);
    level.Monsters(BAT, {{-0.3, -0.6}, {0.3, -0.5}, {0.5, 0.5}, {-0.6, 0.2}});
    level.Monsters(KERBEROS, {{0.5, -0.5}, {-0.7, 0.0}});
    level.Monsters(PHORUSRHACOS, {{0.75, 0.6}, {0.2, 0.8}}, 1);
    level.Monsters(SCORPION, {{-0.2, 0.3}, {0.1, -0.3}});
    level.Monsters(DEMON, {{-0.15, 0.8}}, 1);
    level.Items("<rocket_launchers>", {{0.1, -0.75}});
    level.Items("<rockets>", {{-0.1, -0.7}, {0.8, -0.1}, {-0.8, 0.4}});
    level.Items("<hazard_shields>", {{0.0, -0.5}});
    level.Items("<large_health>", {{0.6, -0.8}, {-0.4, 0.85}});
    level.Items("<medium_armors>", {{0.85, 0.85}});
    level.Items("<shells>", {{-0.85, -0.8}});
    level.Items("<ultra-damages>", {{0.0, 0.55}});
    level.Items("<plasma_guns>", {{-0.9, -0.9}}, 1);
    // Stalagmites around the cave, clear of the path, the pools and whatever stands there.
    Random &random = level.Rand();
    for (int i = 0; i < 24; ++i) {
        double x = random.Range(-0.95, 0.95), z = random.Range(-0.95, 0.95);
        // Skipped within 0.12 of the x = 0 walkway, over a pool, or within 0.07 of a marker or the
        // map end. This loop must stay after the creatures and items so that Free sees them. A
        // skipped attempt uses only two random draws.
        if (std::fabs(x) < 0.12 || height(x, z) < -0.415 || !level.Free(x, z, 0.07))
            continue;
        level.Pillar(x, z, random.Range(0.015, 0.035), random.Range(0.03, 0.1), rock, TC_CYLINDRICSOLID_CONE);
    }
    level.Fog(0x200804, 0.2, 1.2);
    return level.Save(out, name, error);
}

// 5: a winding canyon between cliffs, dead trees, a pool, the bone dragon at its end.
bool DarkCanyon(Engine &engine, const std::string &out, std::string &error)
{
    const std::string name = Levels()[4];
    Level level(engine, name, 200, false, 5);
    level.Preview(TEX_ROCK, 0x1A1028FF);
    // The canyon floor follows x = 0.3 sin(2.2 z). For example, path(0.9) ≈ 0.275 and path(-0.9) ≈
    // -0.275, the map end's and the start's x.
    auto path = [](double z) { return 0.3 * std::sin(2.2 * z); };
    auto height = [path](double x, double z) {
        double off = std::fabs(x - path(z));
        // The floor at -0.6 lies within 0.18 of the path; the cliffs rise up to 0.35 between 0.18
        // and 0.3 off it. The pool dips 0.025 within 0.1 of path(0.1) for z 0 to 0.2, under water
        // at -0.61.
        double cliff = 0.35 * SmoothStep(0.18, 0.3, off);
        bool pool = std::fabs(x - path(0.1)) < 0.1 && z > 0.0 && z < 0.2;
        return -0.6 + cliff + 0.01 * std::sin(6 * z) - (pool ? 0.025 : 0.0);
    };
    int rock = level.Texture(TEX_ROCK, 0x9080A0FF);
    level.Ground(32, height, rock);
    level.Bounds();
    double px = path(0.1);
    level.Liquid("<water>", px - 0.1, 0.0, px + 0.1, 0.2, -0.61, level.Texture(TEX_WATER, 0x8090C0FF));
    Random &random = level.Rand();
    // Fourteen dead trees alternate sides, 0.12 to 0.16 off the path, at z -0.9 + 0.13i, the last
    // at 0.79.
    for (int i = 0; i < 14; ++i) {
        double z = -0.9 + i * 0.13;
        double side = i % 2 ? 1 : -1;
        level.Tree(2, path(z) + side * random.Range(0.12, 0.16), z, random.Range(0.8, 1.2));
    }
    double endX = path(0.9), startX = path(-0.9);
    level.Player(startX, -0.9, 0);
    level.MapEnd(endX, 0.9);
    level.Monsters(VESPID, {{path(-0.5), -0.5}, {path(-0.2), -0.2}, {path(0.3), 0.3}, {path(0.5), 0.5}});
    level.Monsters(CROSSBOWMAN, {{path(-0.6) + 0.05, -0.6}, {path(0.35) - 0.05, 0.35}});
    level.Monsters(PHORUSRHACOS, {{path(-0.3), -0.3}, {path(0.45), 0.45}});
    level.Monsters(HYDRA, {{path(0.62), 0.62}}, 1);
    // The bone dragon stands just before the map end as its guard.
    level.Monsters(BONE_DRAGON, {{endX, 0.76}}, 1);
    level.Items("<annihilators>", {{path(-0.7), -0.7}});
    level.Items("<energy_balls>", {{path(-0.65) + 0.04, -0.65}, {path(0.2) + 0.08, 0.2}});
    level.Items("<plasma_guns>", {{path(-0.4), -0.4}});
    level.Items("<plasma_cells>", {{path(-0.35) + 0.05, -0.35}, {path(0.4), 0.4}});
    level.Items("<mega-health>", {{path(0.55), 0.55}});
    level.Items("<heavy_armors>", {{path(0.0) - 0.05, 0.0}});
    level.Items("<invulnerabilities>", {{path(0.7), 0.7}});
    level.Items("<time-warps>", {{path(-0.1), -0.1}});
    level.Items("<frantic_monsters>", {{path(0.25) - 0.1, 0.25}}, 1);
    // Boulders on the canyon floor, clear of the pool and of whatever stands there.
    for (int i = 0; i < 10; ++i) {
        double z = random.Range(-0.8, 0.8), x = path(z) + random.Range(-0.1, 0.1);
        // Candidates lie within 0.1 of the path and are skipped in the pool or near a marker.
        // Placing them after creatures and items keeps the walkway's markers clear.
        if (height(x, z) < -0.61 || !level.Free(x, z, 0.07))
            continue;
        level.Block("boulder", x, z, random.Range(0.02, 0.04), random.Range(0.015, 0.03), random.Range(0.02, 0.04),
                    rock, random.Range(0, 90));
    }
    level.Fog(0x120A1A, 0.25, 1.4);
    return level.Save(out, name, error);
}

} // namespace

bool GenerateLevels(const std::string &output, std::string &error)
{
    // One engine serves all five levels. If it cannot start, error is set and nothing is written.
    Engine engine;
    if (!engine.Ok()) {
        error = "no engine factory";
        return false;
    }
    // The && chain stops at the first level that fails to save; its error stays in error, and
    // earlier levels remain written.
    return CrossingRiver(engine, output, error) && CastleGarden(engine, output, error) &&
           Catacombs(engine, output, error) && LavaCave(engine, output, error) && DarkCanyon(engine, output, error);
}

} // namespace content
