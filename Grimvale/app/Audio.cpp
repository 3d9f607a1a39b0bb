// Sound: the audio server's start on the configured device, the per-frame sound of the scene
// and the player, the sound buffers of a model tree, and the music buffer.
#include "App.h"
#include "WorldLink.h"

#include <Common.h>
#include <Helpers.h>
#include <KavroEngine/KavroAudio.h>
#include <Tabulon32.h>

#include <cstring>

IKavroEngineSoundServer *g_pSoundServer = nullptr;

namespace {

// While a level runs, the factory frees a texture's pixels and a sound buffer's samples once they
// are uploaded. The sound samples are kept: a sound server started again during the level (new
// sound settings) must be able to upload them once more, and OpenAL gives no data back. Every
// call that may upload a buffer runs with the release switched off, textures keep theirs.
class KeepSoundSamples
{
public:
    KeepSoundSamples()
    {
        if (g_pFactory && SUCCEEDED(g_pFactory->GetSetting(SETTING_RELEASECLIENTDATA, &m_saved)) && m_saved)
            g_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, 0);
    }
    ~KeepSoundSamples()
    {
        if (g_pFactory && m_saved)
            g_pFactory->SetSetting(SETTING_RELEASECLIENTDATA, m_saved);
    }
    KeepSoundSamples(const KeepSoundSamples &) = delete;
    KeepSoundSamples &operator=(const KeepSoundSamples &) = delete;

private:
    int m_saved = 0;
};

} // namespace

int InitializeSoundServer(SOUND_SETTINGS &s)
{
    if (FAILED(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&g_pSoundServer))) ||
        !g_pSoundServer) {
        g_pSoundServer = nullptr;
        ShowMessage("Failed to initialize Sound Server.\nPlease, check whether OpenAL is properly installed.");
        return 0;
    }
    std_string_list names;
    IStrings *devices = nullptr;
    if (SUCCEEDED(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&devices)))) {
        g_pSoundServer->EnumDevices(devices);
        UINT count = 0;
        devices->GetCount(&count);
        for (UINT i = 0; i < count; ++i) {
            UINT length = 0;
            devices->GetLength(i, &length);
            std_vector<char> name(length + 1);
            devices->Get(i, name.GetData(), length + 1, FALSE);
            names.Append(std_string(name.GetData()));
        }
        devices->Release();
    }
    int chosen = 0;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        if (strcmp(names[i]->c_str(), s.DeviceName) == 0)
            chosen = static_cast<int>(i);
    int opened = -1;
    if (SUCCEEDED(g_pSoundServer->Initialize(chosen)))
        opened = chosen;
    for (int i = 0; opened < 0 && i < static_cast<int>(names.GetCount()); ++i)
        if (i != chosen && SUCCEEDED(g_pSoundServer->Initialize(i)))
            opened = i;
    if (opened < 0) {
        ShowMessage("Failed to initialize Sound Server.\nPlease, check whether OpenAL is properly installed.");
        return 0;
    }
    float gain = s.MasterVolume;
    g_pSoundServer->SetParameter(SOUNDSERVER_PARAM_LISTENER_GAIN, &gain);
    if (static_cast<uint32_t>(opened) < names.GetCount())
        StringCopy(s.DeviceName, sizeof(s.DeviceName), names[opened]->c_str());
    return 1;
}

namespace {

// The start on a thread of its own: the thread, and the settings it starts with.
HANDLE g_hSoundServerStart = nullptr;
SOUND_SETTINGS *g_pStartSettings = nullptr;

DWORD WINAPI SoundServerStartThread(void *)
{
    InitializeSoundServer(*g_pStartSettings);
    return 0;
}

// Waits for a start on its thread; nothing to wait for once it is done.
void WaitForSoundServer()
{
    if (!g_hSoundServerStart)
        return;
    WaitForSingleObject(g_hSoundServerStart, INFINITE);
    CloseHandle(g_hSoundServerStart);
    g_hSoundServerStart = nullptr;
    g_pStartSettings = nullptr;
}

} // namespace

void StartSoundServer(SOUND_SETTINGS &s)
{
    WaitForSoundServer();
    g_pStartSettings = &s;
    g_hSoundServerStart = CreateThread(nullptr, 0, SoundServerStartThread, nullptr, 0, nullptr);
    if (!g_hSoundServerStart)
        InitializeSoundServer(s);
}

void ReleaseSoundServer()
{
    WaitForSoundServer();
    if (g_pSoundServer)
        g_pSoundServer->Release();
    g_pSoundServer = nullptr;
}

IKavroEngineSoundServer *SoundServer()
{
    WaitForSoundServer();
    return g_pSoundServer;
}

void UpdateSounds()
{
    IKavroEngineSoundServer *server = SoundServer();
    if (!server)
        return;
    KeepSoundSamples keep;
    switch (g_nFlowState) {
    case FLOW_LOGO:
        if (g_pRootModel)
            PlayKavroEngineObject(server, g_pRootModel, -1.0);
        break;
    case FLOW_MENU:
        if (g_pScene)
            PlayKavroEngineObject(server, g_pScene, -1.0);
        break;
    case FLOW_PLAYING:
        if (g_nMenuStage == STAGE_PLAYING)
            WorldPlaySounds(server);
        break;
    default:
        break;
    }
}

int ServeSoundStart(IKavroEngineSoundBuffer *buffer)
{
    IKavroEngineSoundServer *server = SoundServer();
    BOOL playing = FALSE;
    if (!server || !buffer)
        return 1;
    server->IsPlaying(buffer, &playing);
    if (playing)
        return 1;
    SOUNDPLAYREQUEST request = {SOUNDPLAY_START, {0, 0, 0}, 1.0f, 1.0f};
    return SUCCEEDED(server->Play(buffer, &request)) ? 1 : 0;
}

int ServeSoundStop(IKavroEngineSoundBuffer *buffer)
{
    IKavroEngineSoundServer *server = SoundServer();
    BOOL playing = FALSE;
    if (!server || !buffer)
        return 1;
    server->IsPlaying(buffer, &playing);
    if (!playing)
        return 1;
    SOUNDPLAYREQUEST request = {SOUNDPLAY_STOP, {0, 0, 0}, 1.0f, 1.0f};
    return SUCCEEDED(server->Play(buffer, &request)) ? 1 : 0;
}

void LoadSoundBuffers(IModel *model, int pass)
{
    IKavroEngineSoundServer *server = SoundServer();
    if (!model || !server)
        return;
    KeepSoundSamples keep;
    int count = 0;
    GetSoundBufferCount(model, &count);
    for (int i = 0; i < count; ++i) {
        IKavroEngineSoundBuffer *buffer = nullptr;
        if (FAILED(GetSoundBuffer(model, static_cast<UINT>(i), &buffer)) || !buffer)
            continue;
        IINTProperty *source = nullptr;
        if (SUCCEEDED(buffer->GetSource(&source)) && source && get_link(source) < 0) {
            const int value = get_int(source);
            if ((pass == 0 && value >= 0) || (pass == 1 && value < 0))
                server->LoadBuffer(buffer);
        }
        buffer->Release();
    }
    int children = 0;
    model->GetChildCount(&children);
    for (int i = 0; i < children; ++i) {
        IRenderObject *child = nullptr;
        if (FAILED(model->GetChild(static_cast<UINT>(i), &child)) || !child)
            continue;
        TYPECODE type = 0;
        child->GetTypeCode(&type);
        IModel *sub = nullptr;
        if (type == TC_MODEL && SUCCEEDED(child->QueryInterface(IID_IModel, reinterpret_cast<void **>(&sub))) && sub) {
            LoadSoundBuffers(sub, pass);
            sub->Release();
        }
        child->Release();
    }
}

IDOUBLEProperty *FindMusicBuffer()
{
    if (!g_pRootModel)
        return nullptr;
    int count = 0;
    GetSoundBufferCount(g_pRootModel, &count);
    IDOUBLEProperty *gain = nullptr;
    for (int i = 0; i < count && !gain; ++i) {
        IKavroEngineSoundBuffer *buffer = nullptr;
        if (FAILED(GetSoundBuffer(g_pRootModel, static_cast<UINT>(i), &buffer)) || !buffer)
            continue;
        char name[128] = "";
        buffer->GetName(name, sizeof(name), FALSE);
        if (strstr(name, "Grimvale"))
            buffer->GetGain(&gain);
        buffer->Release();
    }
    return gain;
}
