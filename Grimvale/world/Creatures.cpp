// Creature and strike loading, brightness tags and model files from streams.
#include <KavroEngine/KavroOperations.h>
#include "ModelUtil.h"
#include "World.h"

#include <Common.h>
#include <Helpers.h>
#include <KavroEngine/KavroResources.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The number of sound buffers LoadPlayer adds to the player's marker.
constexpr int kPlayerSoundCount = PLAYER_SOUND_COUNT;

// Which creatures get a splash set, and the size of its models; the set index is per load.
struct SplashRow
{
    // Flag bits tested against the creature's m_nFlags with a bitwise AND; any shared bit counts.
    int32_t mask;
    // Compared for equality with the creature's m_nKind, for the player row as well.
    int32_t kind;
    double scale;
    // Index into g_vSplashSets of the set shared by every creature this row matches; -1 until the
    // first such creature gets one, and reset to -1 at each load.
    int32_t set;
};

// CreateSplashSets takes the first row that matches a creature, so a creature whose flags and kind
// fit several rows gets the earliest row's set and scale.
SplashRow s_SplashTable[] = {
    {GOF_PLAYER, 0, 0.1, -1},   {GOF_MONSTER, 0, 0.25, -1}, {GOF_MONSTER, 1, 0.5, -1},  {GOF_MONSTER, 2, 0.25, -1},
    {GOF_MONSTER, 3, 0.25, -1}, {GOF_MONSTER, 4, 0.3, -1},  {GOF_MONSTER, 5, 0.5, -1},  {GOF_MONSTER, 6, 1.0, -1},
    {GOF_MONSTER, 7, 0.4, -1},  {GOF_MONSTER, 8, 0.5, -1},  {GOF_MONSTER, 9, 0.7, -1},  {GOF_MONSTER, 10, 0.4, -1},
    {GOF_MONSTER, 11, 0.3, -1}, {GOF_MONSTER, 12, 0.25, -1}, {GOF_MONSTER, 13, 0.25, -1}, {GOF_MONSTER, 14, 0.3, -1},
};

// Hands back a new memory stream whose reference the caller releases, or nullptr when the stream
// cannot be created.
IStdStream *NewMemoryStream()
{
    IStdStream *stream = nullptr;
    if (FAILED(CreateStreamA(&IID_IStdStream, &CLSID_StdMemoryStream, NULL, 0, reinterpret_cast<void **>(&stream))))
        return nullptr;
    return stream;
}

// An asset read into memory: its compiled twin is decompressed once, however many models are
// then read from it (each reading rewinds the stream). When the copy fails, the twin's own
// stream is handed back.
IStdStream *OpenAssetInMemory(const char *path)
{
    IStdStream *file = nullptr;
    if (FAILED(CreateKavroEngineObjectStream(path, &file, nullptr)) || !file)
        return nullptr;
    LONG size = 0, done = 0;
    IStdStream *memory = NewMemoryStream();
    // The file is replaced by the copy only when its whole size was copied; after a partial copy
    // the memory stream is dropped and the file stream itself is returned.
    if (memory && SUCCEEDED(file->GetSize(&size)) && size >= 0 && SUCCEEDED(memory->CopyFrom(file, size, &done)) &&
        done == size) {
        file->Release();
        return memory;
    }
    if (memory)
        memory->Release();
    file->SetPosition(0);
    return file;
}

// Loads an asset into a model (keeping the model's own sections when keep is set).
bool LoadAsset(IModel *model, const char *path, int keep)
{
    // Opens a fresh stream for each call and releases it after loading; keep is passed on
    // unchanged to LoadModelFromStream.
    IStdStream *stream = nullptr;
    if (FAILED(CreateKavroEngineObjectStream(path, &stream, nullptr)) || !stream)
        return false;
    HRESULT hr = LoadModelFromStream(model, stream, keep);
    stream->Release();
    return SUCCEEDED(hr);
}

void ReadLowerName(IKavroEngineObject *object, char (&name)[1024])
{
    // Cleared first so a failing GetName leaves an empty name; because the result is lowercased,
    // tags compared against it must themselves be lowercase to match.
    name[0] = 0;
    object->GetName(name, sizeof(name), FALSE);
    StringToLower(name, sizeof(name));
}

// The player of a "<players>" group: the marker takes the player's model and leaves the scene.
// Answers whether the group holds the start marker. A marker whose model file is missing or
// damaged makes no player: the asset streams say which file it was.
bool LoadPlayer(IModel *group, IModel *&playersGroup)
{
    IRenderObject *first = nullptr;
    if (FAILED(group->GetChild(0, &first)) || !first)
        return false;
    IModel *marker = QueryBorrowed<IModel>(first, IID_IModel);
    if (!marker || !LoadAsset(marker, "Models/PLAYER This Player/This Player.model", 1)) {
        first->Release();
        // A marker that exists but whose model failed still answers true, so LoadGameObjects
        // reports no missing start; only a first child that is no model answers false.
        return marker != nullptr;
    }
    // The creature and its work copy are appended together so that index i names the same creature
    // in g_vCreatures and g_vWorkCreatures.
    CPlayer *player = new CPlayer(marker);
    g_pPlayer = player;
    g_vCreatures.Append(player);
    g_vWorkCreatures.Append(new CPlayer(nullptr));
    // The extra reference, owned by g_vDetachedModels, keeps the marker alive once RemoveChild
    // takes it out of the group.
    marker->AddRef();
    g_vDetachedModels.Append(marker);
    first->Release();
    group->RemoveChild(0);
    // Set only when a player was made; CreateSplashSets uses it as the parent for the player's
    // splash models.
    playersGroup = group;
    player->m_nDefaultController = 0;
    marker->SetActiveController(0);

    // The resource model only supplies sound contents: when it fails to load, the player still
    // gets its buffers, left without copied sound.
    IModel *resource = CreateEmptyModel(g_pFactory);
    bool loaded = resource && LoadAsset(resource, "Models/RESOURCE Player/Player.model", 0);
    for (int i = 0; i < kPlayerSoundCount; ++i) {
        IKavroEngineSoundBuffer *sound = nullptr;
        if (FAILED(AddSoundBuffer(marker, &sound)) || !sound)
            continue;
        IKavroEngineSoundBuffer *source = nullptr;
        if (loaded && SUCCEEDED(GetSoundBuffer(resource, i, &source)) && source) {
            sound->CopyFrom(source);
            source->Release();
        }
        player->m_pSounds[i] = sound;   // the model holds it
        sound->Release();
    }
    if (resource)
        resource->Release();
    return true;
}

void LoadMonsters(IModel *group, int kind, double crowSpeed)
{
    const MONSTER_TABLE_ROW &row = g_MonsterTable[kind];
    // One in-memory stream per kind serves every marker of the group, since LoadModelFromStream
    // rewinds it before each load.
    IStdStream *stream = OpenAssetInMemory(row.modelPath);
    if (!stream)
        return;
    ForEachChildModel(group, [&](IModel *marker) {
        // A marker whose load fails is skipped and gets neither a creature nor a work copy, so
        // both vectors stay paired.
        if (FAILED(LoadModelFromStream(marker, stream, 1)))
            return;
        CMonster *monster = new CMonster(marker);
        monster->m_nKind = kind;
        for (int s = 0; s < ANIM_COUNT; ++s) {
            monster->m_nAnimSlots[s] = row.animSlots[s];
            int controller = row.animSlots[s];
            // Only valid controller indices with a time scale other than 1.0 are written; the
            // others keep the CMonster's own value.
            if (controller >= 0 && controller < MAX_OBJECT_CONTROLLERS && row.animTimeScales[s] != 1.0)
                monster->m_dControllerTimeScale[controller] = row.animTimeScales[s];
        }
        monster->m_bAltAnimSlots = row.altAnimSlots;
        monster->m_nDamage = row.damage;
        // Kind 2 takes the crow speed drawn once per load. The speed is then scaled by g_dUnit and
        // the tick length: a speed of 5 with g_dUnit 2 and g_nTickLength 10 gives 5 * 2 / 1000 *
        // 10 = 0.1.
        double speed = kind == 2 ? crowSpeed : row.speed;
        monster->m_dSpeed = speed * g_dUnit / 1000 * g_nTickLength;
        monster->m_nMaxHealth = row.maxHealth;
        monster->m_nHealth = row.health;
        monster->m_dStrikeRelease = row.strikeRelease;
        monster->m_pStrikePool = row.strikePool >= 0 ? g_vStrikePools[row.strikePool] : nullptr;
        char name[128] = "";
        marker->GetName(name, sizeof(name), FALSE);
        // The match is on the raw, case-sensitive name; a guard is still appended to g_vCreatures
        // below.
        if (strstr(name, "/guard"))
            g_vGuards.Append(monster);
        g_vCreatures.Append(monster);
        g_vWorkCreatures.Append(new CMonster(nullptr));
    });
    stream->Release();
}

// The first child model named "splashing", exported into a stream; NULL when there is none.
IStdStream *ExportSplashing(IModel *model)
{
    // Only the first child named "splashing" in any letter case is exported; later matches are
    // skipped because stream is already set.
    IStdStream *stream = nullptr;
    ForEachChildModel(model, [&stream](IModel *child) {
        char name[1024];
        ReadLowerName(child, name);
        if (stream || strcmp(name, "splashing") != 0)
            return;
        stream = NewMemoryStream();
        if (stream && FAILED(ExportModel(child, stream))) {
            stream->Release();
            stream = nullptr;
        }
    });
    return stream;
}

SPLASH_SET *CreateSplashSet(IStdStream *stream, IModel *holder, double scale)
{
    // Adds SPLASH_COPIES children to holder, all loaded from the same exported stream; a slot
    // whose child cannot be added or is no model stays empty.
    SPLASH_SET *set = new SPLASH_SET();
    for (int k = 0; k < SPLASH_COPIES; ++k) {
        IRenderObject *object = nullptr;
        if (FAILED(holder->AddChild(TC_MODEL, &object)) || !object)
            continue;
        IModel *model = QueryBorrowed<IModel>(object, IID_IModel);
        if (model) {
            LoadModelFromStream(model, stream, 0);
            model->SetTimeSync(0);
            model->SetActiveController(-1);
            IVECTOR3DProperty *vector = nullptr;
            model->GetScales(&vector);
            // Uniform scale: a row scale of 0.25 with g_dUnit 4 gives 1 on each axis.
            VECTOR3D scales(g_dUnit * scale, g_dUnit * scale, g_dUnit * scale);
            set_vector3d(vector, &scales);
            model->GetVectors(0, &vector);
            VECTOR3D up(0, 1, 0);
            set_vector3d(vector, &up);
            IDOUBLEProperty *angle = nullptr;
            model->GetAngles(0, &angle);
            // Each copy gets its own turn: 138, 276 and 414 for k = 0, 1 and 2.
            set_double(angle, 138.0 * (k + 1));
            set->models[k] = model;
            model->GetCentre(&set->centres[k]);
            ILinkController *controller = nullptr;
            if (SUCCEEDED(model->GetController(0, &controller)) && controller) {
                set->controllers[k] = controller;   // borrowed from the model
                // The duration comes from the first copy only, as every copy was loaded from the
                // same stream.
                if (k == 0)
                    controller->GetTotalTime(&set->duration);
                controller->Release();
            }
        }
        object->Release();
    }
    return set;
}

void CreateSplashSets(IModel *playersGroup)
{
    // Set indices refer to this load's g_vSplashSets, so any left from an earlier load are
    // dropped.
    for (SplashRow &row : s_SplashTable)
        row.set = -1;
    for (CCreature *creature : g_vCreatures) {
        SplashRow *row = nullptr;
        for (SplashRow &r : s_SplashTable)
            if ((r.mask & creature->m_nFlags) && r.kind == creature->m_nKind) {
                row = &r;
                break;
            }
        if (!row)
            continue;
        // A creature matching a row that already has a set shares it instead of creating another.
        if (row->set >= 0) {
            creature->m_pSplashSet = g_vSplashSets[row->set];
            continue;
        }
        IStdStream *stream = ExportSplashing(creature->m_pModel);
        if (!stream)
            continue;
        // The player's splash models go into the players group, since its marker was removed from
        // it; a monster's go into its model's parent. The added reference lets the single Release
        // below balance both cases.
        IModel *holder = (creature->m_nFlags & GOF_PLAYER) ? playersGroup : ParentModel(creature->m_pModel);
        if (holder && holder == playersGroup)
            holder->AddRef();
        if (holder) {
            g_vSplashSets.Append(CreateSplashSet(stream, holder, row->scale));
            row->set = static_cast<int32_t>(g_vSplashSets.GetCount() - 1);
            creature->m_pSplashSet = g_vSplashSets.Last();
            holder->Release();
        }
        stream->Release();
    }
}

} // namespace

// With keep set, the model's own state is written to a memory stream before loading and read back
// afterwards. The asset is always loaded from position 0 for its full size, so one stream can feed
// many loads; the result is LoadModel's alone.
HRESULT LoadModelFromStream(IModel *model, IStdStream *stream, int keep)
{
    if (!model || !stream)
        return E_POINTER;
    IStdStream *own = nullptr;
    LONG ownSize = 0;
    if (keep) {
        own = NewMemoryStream();
        if (own)
            model->WriteToStream(own, &ownSize);
    }
    stream->SetPosition(0);
    LONG size = 0;
    stream->GetSize(&size);
    HRESULT hr = model->LoadModel(stream, size, nullptr);
    if (own) {
        own->SetPosition(0);
        model->ReadFromStream(own, ownSize, nullptr);
        own->Release();
    }
    return hr;
}

void LoadGameObjects(IModel *group)
{
    // A null group counts as no groups, which only empties the creature lists.
    LoadGameObjects(&group, group ? 1 : 0);
}

void LoadGameObjects(IModel *const *groups, uint32_t groupCount)
{
    g_pPlayer = nullptr;
    g_vCreatures.Clear();
    g_vWorkCreatures.Clear();
    g_vGuards.Clear();
    if (groupCount == 0)
        return;
    // Close to 5, e.g. 5 + 0.7 - 0.2 = 5.5; every crow of this load gets the same value.
    double crowSpeed = 5 + RandomFraction() - RandomFraction();
    IModel *playersGroup = nullptr;
    bool startFound = false;
    for (uint32_t g = 0; g < groupCount; ++g)
        ForEachChildModel(groups[g], [&](IModel *child) {
            char name[1024];
            ReadLowerName(child, name);
            if (strcmp(name, "<players>") == 0) {
                // LoadPlayer sits before the ||, so every "<players>" group is loaded even after a
                // start was found.
                startFound = LoadPlayer(child, playersGroup) || startFound;
                return;
            }
            for (int kind = 0; kind < MONSTER_KIND_COUNT; ++kind)
                if (strcmp(name, g_MonsterTable[kind].tag) == 0) {
                    LoadMonsters(child, kind, crowSpeed);
                    return;
                }
        });
    CreateSplashSets(playersGroup);
    for (uint32_t g = 0; g < groupCount; ++g)
        ApplyBrightness(groups[g], 1.0);
    if (!startFound)
        ShowMessage("Player start position not found");
    // On a mismatch only the paired prefix is copied, so neither vector is read past its end.
    if (g_vCreatures.GetCount() != g_vWorkCreatures.GetCount())
        ShowMessage("LoadGameObjects() error: g_vCreatures.size() != g_vWorkCreatures.size()");
    uint32_t count = g_vCreatures.GetCount() < g_vWorkCreatures.GetCount() ? g_vCreatures.GetCount()
                                                                          : g_vWorkCreatures.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        g_vWorkCreatures[i]->CopyFrom(g_vCreatures[i], 1);
}

void LoadStrikes()
{
    // The pools live under a "<strikes>" model added to the scene root; without a scene or root
    // nothing is loaded.
    IModel *root = nullptr;
    if (!g_pScene || FAILED(g_pScene->GetRootModel(&root)) || !root)
        return;
    IRenderObject *object = nullptr;
    IModel *strikes = nullptr;
    if (SUCCEEDED(root->AddChild(TC_MODEL, &object)) && object) {
        object->SetName("<strikes>", FALSE);
        strikes = QueryBorrowed<IModel>(object, IID_IModel);
    }
    for (int kind = 0; strikes && kind < STRIKE_KIND_COUNT; ++kind) {
        const STRIKE_TABLE_ROW &row = g_StrikeTable[kind];
        IStdStream *stream = OpenAssetInMemory(row.modelPath);
        if (!stream)
            continue;
        STRIKE_POOL &pool = *g_vStrikePools[kind];
        for (uint32_t i = 0; i < row.poolSize; ++i) {
            IRenderObject *child = nullptr;
            if (FAILED(strikes->AddChild(TC_MODEL, &child)) || !child)
                continue;
            IModel *model = QueryBorrowed<IModel>(child, IID_IModel);
            // A child whose load fails stays in the group but adds no strike to the pool.
            if (model && SUCCEEDED(LoadModelFromStream(model, stream, 0))) {
                CStrike *strike = new CStrike(model);
                strike->m_dSpeed = row.speed;
                strike->m_nDamage = row.damage;
                strike->m_nKind = row.code;
                // Only the blast radius is scaled by g_dUnit; the speed is stored as the table
                // gives it.
                strike->m_dBlastRadius = row.blastRadius * g_dUnit;
                pool.Append(strike);
            }
            child->Release();
        }
        stream->Release();
    }
    if (object)
        object->Release();
    root->Release();
}

void ApplyBrightness(IModel *model, double factor)
{
    if (!model)
        return;
    char name[128] = "";
    model->GetName(name, sizeof(name), FALSE);
    // A tag replaces the inherited factor for this model and all its descendants:
    // "<brightness=1.5>" gives 1.5, and a pixel byte of 200 becomes 300, saturated to 255. Text
    // that strtod cannot read gives 0.
    if (const char *tag = strstr(name, "<brightness=")) {
        char number[128];
        CopyStringA(number, tag + strlen("<brightness="), sizeof(number));
        if (char *end = strchr(number, '>'))
            *end = 0;
        factor = strtod(number, nullptr);
    }
    ForEachChildModel(model, [factor](IModel *child) { ApplyBrightness(child, factor); });
    // Children are visited first; a factor of 1.0 leaves this model's own textures untouched.
    if (factor == 1.0)
        return;
    int count = 0;
    model->GetTextureCount(&count);
    for (int t = 0; t < count; ++t) {
        IKavroEngineTexture *texture = nullptr;
        if (FAILED(model->GetTexture(t, &texture)) || !texture)
            continue;
        const UINT size = HeldPixelBytes(texture);
        TYPECODE type = 0;
        texture->GetTypeCode(&type);
        std::vector<uint8_t> pixels(size);
        if (size && SUCCEEDED(texture->GetPixels(pixels.data(), size))) {
            bool rgba = type == TC_TEXTURE_RGBA32;
            for (UINT i = 0; i < size; ++i) {
                // The alpha byte of each RGBA32 pixel is skipped so transparency is kept; other
                // texture types scale every byte.
                if (rgba && i % 4 == 3)
                    continue;
                // Saturates: a brightened colour stays at full intensity instead of wrapping.
                double value = factor * pixels[i];
                pixels[i] = value >= 255 ? 255 : value <= 0 ? 0 : static_cast<uint8_t>(value);
            }
            texture->SetPixels(pixels.data(), size);
        }
        texture->Release();
    }
}
