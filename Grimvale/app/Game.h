// The game program's shared state and the services the shell offers to the game world: the
// flow state and menu stage, the engine objects, the settings records, the loading screen, the
// heads-up display tables, the asset streams, saves and the per-frame audio.
//
// Everything here lives on the window thread unless a comment says otherwise. The game thread
// reads g_nFlowState, g_nMenuStage, g_nOpenBoxes and g_bLevelShown and writes g_nFlowState = FLOW_PLAYING
// after each tick.
//
// Owned by the world (declared in its own headers): the level arrays and the player (g_pPlayer,
// g_vCreatures ...), g_MapEnd, g_dTimeFactor, g_nTimeWarpLeft, g_dUnit, g_dMotionScale,
// g_bEyeLight, g_bSecretCollected, LoadLevel and UnloadLevel, LoadModelFromStream, PreCacheModels and PreCacheTextures.
#pragma once

#include <Fluvia32.h>
#include <KavroEngine/KavroEngine.h>
#include <KavroEngine/KavroModel.h>
#include <KavroEngine/KavroScene.h>
#include <KavroEngine/KavroSound.h>
#include <OpenGLControls.h>

#include <windows.h>

#include <atomic>
#include <cstdint>

// ---- Flow state and menu stage ---------------------------------------------------------------

enum GAME_FLOW_STATE : int
{
    FLOW_START_LOGO = 0,
    FLOW_LOGO = 1,
    FLOW_MENU = 2,
    FLOW_LOADING = 3,
    FLOW_PLAYING = 4,
};

enum MENU_STAGE : int
{
    STAGE_NONE = 0,
    STAGE_MAIN_MENU = 1,
    STAGE_NEW_GAME = 2,
    STAGE_DIFFICULTY = 3,
    STAGE_LOAD_GAME = 4,
    STAGE_LOADING = 5,
    STAGE_PLAYING = 6,
    STAGE_ESC_MENU = 7,
    STAGE_VIDEO_SETTINGS = 8,
    STAGE_SOUND_SETTINGS = 9,
    STAGE_CONTROLS = 10,
    STAGE_CREDITS = 11,
};

enum DIFFICULTY : int
{
    DIFFICULTY_EASY = 1,
    DIFFICULTY_MEDIUM = 2,
    DIFFICULTY_HARD = 3,
};

enum SAVE_REQUEST : int
{
    SAVE_NONE = 0,
    SAVE_GAME = 1,
    SAVE_AUTO = 2,
    SAVE_QUICK = 3,
};

// What became of a save. Only a written save replaces the file of its name; the others leave
// that file as it was.
enum SAVE_RESULT : int
{
    SAVE_WRITTEN = 0,
    SAVE_FAILED = 1,          // the file could not be written
    SAVE_PLAYER_DEAD = 2,     // refused: the player died before the records were taken (a save of a
                              // dead player would never load)
};

// Written by the window thread and the game thread, read by both without a lock: every read and
// write is atomic.
extern std::atomic<int> g_nFlowState;
extern std::atomic<int> g_nMenuStage;

// True while a level is played: flow FLOW_PLAYING with the game panel up.
inline bool IsPlaying() { return g_nFlowState == FLOW_PLAYING && g_nMenuStage == STAGE_PLAYING; }

// The message boxes open as windows, of any thread (counted by the window's box hooks; atomic).
extern std::atomic<int> g_nOpenBoxes;

// The level loaded last has been shown: a frame of play was presented since its load (cleared by
// the load, set by the window thread; read by the game thread).
extern std::atomic<bool> g_bLevelShown;

// The level's time stands still while a menu is shown over the game or a box is open: the player
// cannot act then, and nothing acts on him. A level just loaded makes its first tick (which puts
// it into play) and then waits for its first frame to be presented: that frame may take long (its
// shaders and textures go to the driver), and the player has not seen the level before it.
inline bool LevelTimeStopped()
{
    return g_nMenuStage != STAGE_PLAYING || g_nOpenBoxes > 0 || (g_nFlowState == FLOW_PLAYING && !g_bLevelShown);
}

// ---- Program and engine ----------------------------------------------------------------------

constexpr int GAME_PATH_CHARS = 260;

extern HINSTANCE g_hInstance;
extern HWND g_hWnd;
extern HDC g_hDC;
extern char g_szCommandLine[GAME_PATH_CHARS];
// The level or save path to load next (command line, difficulty buttons, campaign, load panel).
extern char g_szLevelPath[GAME_PATH_CHARS];
extern int g_bBuildMode;
extern int g_bDiagnostics;
extern int g_bAfterRendererReset;

extern IKavroEngineFactory *g_pFactory;
extern IScene *g_pScene;
extern IModel *g_pRootModel;
extern IVERTEX3DProperty *g_pLightPosition;   // no own reference
// Field of view (degrees), aspect, near, far.
extern double g_Perspective[4];
extern int g_nDifficulty;

// The campaign in order, with '/' separators.
constexpr int CAMPAIGN_LEVEL_COUNT = 5;
extern char g_CampaignLevels[CAMPAIGN_LEVEL_COUNT][GAME_PATH_CHARS];

// The active time controller (the logo's, then the level's; no own reference) and the player's
// distance to the map end's centre (written by the game thread).
extern ITimeController *g_pTimeController;
extern double g_dMapEndDistance;

// ---- Settings (applied copy and working copy of each) ----------------------------------------

enum GAME_ACTION : int
{
    GA_FORWARD,
    GA_BACKWARD,
    GA_STRAFE_LEFT,
    GA_STRAFE_RIGHT,
    GA_JUMP,
    GA_CROUCH,
    GA_TURN_LEFT,
    GA_TURN_RIGHT,
    GA_LOOK_UP,
    GA_LOOK_DOWN,
    GA_ATTACK,
    GA_AIMING,
    GA_PREV_WEAPON,
    GA_NEXT_WEAPON,
    GA_RELOAD_WEAPON,
    GA_KNIFE,
    GA_PISTOL,
    GA_SHOTGUN,
    GA_SNIPER,
    GA_MINIGUN,
    GA_ROCKET_LAUNCHER,
    GA_PLASMA_GUN,
    GA_ANNIHILATOR,
    GA_QUICK_SAVE,
    GAME_ACTION_COUNT,
};

// The movement actions (0 to 9) drive the player's 10 movement flags; 10 to 23 its 14 action
// flags, in this order.
constexpr int MOVEMENT_ACTION_COUNT = 10;

// Input codes: 0 to 6 mouse inputs, 7 to 254 virtual-key codes, 255 unbound.
constexpr uint8_t INPUT_UNBOUND = 255;

struct VIDEO_SETTINGS
{
    char DeviceName[1024];
    int32_t DeviceWidth;
    int32_t DeviceHeight;
    int32_t DisplayFrequency;
    int32_t Fullscreen;
    int32_t TextureQuality;
    int32_t PolygonCount;
    int32_t DistanceRenderModel;
    int32_t DynamicShadows;
    int32_t Antialiasing;
};

struct SOUND_SETTINGS
{
    char DeviceName[1024];
    float MasterVolume;
    float MusicVolume;
};

struct CONTROLS_SETTINGS
{
    double MouseSensitivity;
    int32_t InvertMouse;
    int32_t Crosshair;
    uint8_t Keys[GAME_ACTION_COUNT];
};

extern VIDEO_SETTINGS g_VideoSettings, g_WorkVideoSettings;
extern SOUND_SETTINGS g_SoundSettings, g_WorkSoundSettings;
extern CONTROLS_SETTINGS g_ControlsSettings, g_WorkControlsSettings;

// ---- GUI, loading screen and frames ----------------------------------------------------------

extern IOpenGLControl *g_pGUIRoot;

void ShowMainMenu(int show);
void ShowLoadingPanel(int show);
void ShowGamePanel(int show);
void ShowEscMenu(int show);
void ShowCredits(int show);

// One step of a level load: caption of "LoadingStatic", value of "LoadingProgress", then a
// loading frame when one is due. Either control may be missing.
void ShowLoadingStep(const char *caption, double progress);
// Draws a frame of the loading screen when it is due (the first of a load, the full bar, else at
// most one every 100 ms); ResetLoadingFrames starts the count of a new load.
void DrawLoadingFrame();
void ResetLoadingFrames();

// Draws and presents one frame.
void RenderFrame();

// ---- Heads-up display -----------------------------------------------------------------------

// Prepares the display for a new level: the overlay meshes for the window's size, the field of
// view, the zoom state, the remembered values (so the first frame writes every caption), the
// maximum ammunition and the number texts; empties both top-info lines.
void PrepareHeadsUpDisplay();
// Draws the level's scene from the player's eyes without presenting it, so that the renderer
// prepares what the first frame draws.
void PreDrawLevelView();

// Maximum ammunition per weapon (0 Knife .. 7 Annihilator).
extern int g_nMaxAmmo[8];
// Decimal text of n clamped to -400..400.
const char *GetNumberText(int n);

// Pending save request (SAVE_NONE ... SAVE_QUICK), served after the next frame of play.
extern int g_nSaveRequest;

// ---- Asset streams ---------------------------------------------------------------------------

// Opens the compiled twin of an asset (path relative to the program folder or one of its three
// ancestors, or absolute), compiling it first when it is missing or older than the source, and
// again when it does not decompress whole or no longer holds what it was made from (a damaged
// twin, another file's twin). compiled (optional) receives 1 when the twin was built by this
// call, 0 when it was current, -1 when compiling failed (a previous twin, if any and readable, is
// then opened) or no twin could be opened. A path whose twin or compiled scene would not fit in
// the file functions' path length is never compiled.
HRESULT CreateKavroEngineObjectStream(const char *path, IStdStream **out, int *compiled);

// ---- Saves and sound -------------------------------------------------------------------------

// Reads a save. With preview and size: only the preview (512 x 512 x 3 bytes, blue-green-red,
// bottom row first) and its size. Without them: applies the saved state to the loaded level;
// the save is checked completely before anything is applied. 1 on success.
int LoadGame(const char *path, uint8_t *preview, int *size);

extern IKavroEngineSoundServer *g_pSoundServer;
// Hands the model tree's sound buffers to the server: pass 0 those that play another buffer's
// data, pass 1 the others.
void LoadSoundBuffers(IModel *model, int pass);
