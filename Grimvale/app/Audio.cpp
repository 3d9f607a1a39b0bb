// Sound: the audio server's start on the configured device, the per-frame sound of the scene
// and the player, the sound buffers of a model tree, and the music buffer.
#include "App.h"
#include "WorldLink.h"

#include <AnsweringWaits.h>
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

namespace {

const char kSoundServerFailed[] =
    "Failed to initialize Sound Server.\nPlease, check whether OpenAL is properly installed.";

// The window thread waits for the sound system at most this long in all for one thing the player
// does (the start, the sound settings' apply, the end): a driver that never answers, or stops
// answering, leaves the game silent and closes the old device on its own, and never freezes it.
constexpr DWORD kSoundDriverWait = 5000;

// A start of the sound server: what it starts with, and what it answers.
struct SOUND_START
{
    char wanted[sizeof(SOUND_SETTINGS::DeviceName)] = "";   // the configured device
    float gain = 1.0f;
    IKavroEngineSoundServer *replaced = nullptr;            // released before the new one opens
    IKavroEngineSoundServer *server = nullptr;
    bool opened = false;
    char device[sizeof(SOUND_SETTINGS::DeviceName)] = "";   // the device opened
    std_string_list names;                                  // the devices listed
    LONG volatile listed = 0;                               // 1 once names is complete
};

// Releases the server that the start replaces (closing its device), then creates the new server
// and opens the configured device, or else the first other one that opens. Shows nothing and
// changes nothing outside the record, so it runs on any thread.
void RunSoundStart(SOUND_START &start)
{
    if (IKavroEngineSoundServer *replaced = start.replaced) {
        start.replaced = nullptr;
        replaced->Release();
    }
    if (FAILED(CreateSoundServer(IID_IKavroEngineSoundServer, reinterpret_cast<void **>(&start.server))) ||
        !start.server) {
        start.server = nullptr;
        return;
    }
    std_string_list &names = start.names;
    IStrings *devices = nullptr;
    if (SUCCEEDED(CreateStringCollection(&IID_IStrings, &CLSID_StringsA, reinterpret_cast<void **>(&devices)))) {
        start.server->EnumDevices(devices);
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
    InterlockedExchange(&start.listed, 1);
    int chosen = 0;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        if (strcmp(names[i]->c_str(), start.wanted) == 0)
            chosen = static_cast<int>(i);
    int opened = -1;
    if (SUCCEEDED(start.server->Initialize(chosen)))
        opened = chosen;
    for (int i = 0; opened < 0 && i < static_cast<int>(names.GetCount()); ++i)
        if (i != chosen && SUCCEEDED(start.server->Initialize(i)))
            opened = i;
    if (opened < 0)
        return;
    start.opened = true;
    start.server->SetParameter(SOUNDSERVER_PARAM_LISTENER_GAIN, &start.gain);
    if (static_cast<uint32_t>(opened) < names.GetCount())
        StringCopy(start.device, sizeof(start.device), names[opened]->c_str());
}

// What a start given up leaves once its driver answers (on the start's own thread): the server
// it made, whose device then closes, so that a late device never plays beside the game's server.
void DiscardSoundStart(SOUND_START *start)
{
    if (start->server)
        start->server->Release();
    delete start;
}

// The time left of the bound that began then.
DWORD TimeLeft(DWORD began)
{
    const DWORD spent = GetTickCount() - began;
    return spent < kSoundDriverWait ? kSoundDriverWait - spent : 0;
}

// Releases a server on a thread of its own, which closes its device: the wait for that ends when
// the bound that began then is over, and a close that has not ended by then goes on alone.
void CloseSoundServer(IKavroEngineSoundServer *server, DWORD began)
{
    if (!server)
        return;
    DetachableCall close([server] { server->Release(); });
    close.Wait(TimeLeft(began));
}

bool g_bSoundDeviceOpen = false;
// The devices that the last start listed, for the sound panel: the driver is not asked again.
std_string_list g_SoundDeviceNames;

void KeepDeviceNames(const SOUND_START &start)
{
    if (!start.listed)
        return;
    // Complete once listed: the start's thread only reads them afterwards.
    g_SoundDeviceNames.SetSize(0);
    for (uint32_t i = 0; i < start.names.GetCount(); ++i)
        g_SoundDeviceNames.Append(std_string(start.names[i]->c_str()));
}

// A start on a thread of its own until the window thread takes its answer: its record, its call,
// the settings the device opened goes into, and when its bound began.
struct PENDING_START
{
    SOUND_START *start = nullptr;
    DetachableCall *call = nullptr;
    SOUND_SETTINGS *settings = nullptr;
    DWORD began = 0;
};
PENDING_START g_PendingStart;

void BeginSoundStart(SOUND_SETTINGS &s, IKavroEngineSoundServer *replaced, DWORD began)
{
    auto *start = new SOUND_START;
    StringCopy(start->wanted, sizeof(start->wanted), s.DeviceName);
    start->gain = s.MasterVolume;
    start->replaced = replaced;
    g_PendingStart.start = start;
    g_PendingStart.settings = &s;
    g_PendingStart.began = began;
    g_PendingStart.call = new DetachableCall([start] { RunSoundStart(*start); });
}

// How a pending start ended for the window thread.
enum START_END
{
    START_NONE,         // there was none
    START_OPENED,       // it answered with a device open
    START_FAILED,       // it answered without a device
    START_GIVEN_UP      // it had not answered at the end of its bound
};

// Takes the answer of the pending start, waiting for it at most until its bound is over (no wait
// when `wait` is false). The pending start is taken off the books first: a box shown afterwards
// answers messages, and nothing from there waits for it a second time. A start that answers,
// even after the wait has ended, becomes the game's server (the device opened goes into the
// settings); a start that has not answered is given up, and cleans up after itself once its
// driver answers.
START_END EndPendingStart(bool wait)
{
    PENDING_START pending = g_PendingStart;
    g_PendingStart = PENDING_START();
    if (!pending.call)
        return START_NONE;
    SOUND_START *start = pending.start;
    pending.call->Wait(wait ? TimeLeft(pending.began) : 0);
    // The names are complete once listed and never change afterwards: they are read before the
    // start may go.
    KeepDeviceNames(*start);
    const bool givenUp = pending.call->GiveUp([start] { DiscardSoundStart(start); });
    delete pending.call;
    if (givenUp)
        return START_GIVEN_UP;
    g_pSoundServer = start->server;
    g_bSoundDeviceOpen = start->opened;
    if (start->opened && start->device[0])
        StringCopy(pending.settings->DeviceName, sizeof(pending.settings->DeviceName), start->device);
    delete start;
    return g_bSoundDeviceOpen ? START_OPENED : START_FAILED;
}

// Takes the answer of a start, and says a start that failed or was given up.
void WaitForSoundServer()
{
    const START_END end = EndPendingStart(true);
    if (end == START_FAILED || end == START_GIVEN_UP)
        ShowMessage("%s", kSoundServerFailed);
}

// Takes the game's server off the books, with a start still on its way (given up without a word
// when it has not answered).
IKavroEngineSoundServer *TakeSoundServer()
{
    EndPendingStart(false);
    IKavroEngineSoundServer *server = g_pSoundServer;
    g_pSoundServer = nullptr;
    g_bSoundDeviceOpen = false;
    return server;
}

} // namespace

void StartSoundServer(SOUND_SETTINGS &s)
{
    const DWORD began = GetTickCount();
    // A server already running closes on the new start's thread, before the new device opens: the
    // one wait for the new start covers both, whichever of them the driver keeps.
    BeginSoundStart(s, TakeSoundServer(), began);
}

int InitializeSoundServer(SOUND_SETTINGS &s)
{
    StartSoundServer(s);
    return SoundDeviceOpen() ? 1 : 0;
}

void ReleaseSoundServer()
{
    const DWORD began = GetTickCount();
    CloseSoundServer(TakeSoundServer(), began);
}

IKavroEngineSoundServer *SoundServer()
{
    WaitForSoundServer();
    return g_pSoundServer;
}

bool SoundDeviceOpen()
{
    WaitForSoundServer();
    return g_pSoundServer && g_bSoundDeviceOpen;
}

const std_string_list &SoundDeviceNames()
{
    WaitForSoundServer();
    return g_SoundDeviceNames;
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
