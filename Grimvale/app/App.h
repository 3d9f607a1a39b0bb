// The shell's own declarations, shared by its source files (the world uses Game.h).
#pragma once

#include "Game.h"

#include <GLTexture.h>
#include <StdString.h>

#include <cstdint>
#include <initializer_list>

constexpr double GAME_PI = 3.14159265358979323846;

// ---- Streams ----------------------------------------------------------------------------------

// The whole block written or read, or false.
inline bool WriteExactly(IStdStream *stream, const void *data, LONG size)
{
    LONG done = 0;
    return SUCCEEDED(stream->Write(data, size, &done)) && done == size;
}
inline bool ReadExactly(IStdStream *stream, void *data, LONG size)
{
    LONG done = 0;
    return SUCCEEDED(stream->Read(data, size, &done)) && done == size;
}
// Completes a compressing stream (a file one moves its data into place only now); false when
// any of it failed.
inline bool FinishCompression(IStdStream *stream)
{
    IStdCompressionStream *finisher = nullptr;
    if (FAILED(stream->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&finisher))) || !finisher)
        return false;
    const bool ok = SUCCEEDED(finisher->Finish());
    finisher->Release();
    return ok;
}

// Ends a compressing stream: completes it when everything was written, and otherwise abandons it,
// so that a file target keeps what it held. True only when the stream was completed.
inline bool EndCompression(IStdStream *stream, bool complete)
{
    IStdCompressionStream *z = nullptr;
    if (FAILED(stream->QueryInterface(IID_IStdCompressionStream, reinterpret_cast<void **>(&z))) || !z)
        return false;
    const bool ok = complete ? SUCCEEDED(z->Finish()) : (z->Abandon(), false);
    z->Release();
    return ok;
}

// ---- Program entry ----------------------------------------------------------------------------

void ParseCommandLine(const char *commandLine);
void InitializeEngine();
void ReleaseGame();
const char *GetExceptionName(DWORD code);
LONG WINAPI CrashReportFilter(EXCEPTION_POINTERS *exception);
// The whole program: start-up, main loop, shutdown; answers the exit code.
int RunGame(HINSTANCE instance, const char *commandLine);

// The program's own file name and folder (ending in a separator).
void GetProgramPath(char *path, size_t size);
void GetProgramFolder(char *folder, size_t size);

// The message box of the game with the caption "Grimvale" (never blocking when unattended).
int ShowGameMessage(const char *text, UINT type);
// GRIMVALE_UNATTENDED is set: nobody watches, and nothing may change the installation.
bool IsUnattendedRun();

// ---- Settings ---------------------------------------------------------------------------------

// Reads and clamps the applied records and copies them into the working ones.
void LoadSettingsFrom(const char *path);
// Writes the applied records through a temporary file; false leaves the old file untouched.
bool SaveSettingsTo(const char *path);
void LoadSettings();
// Writes Grimvale.ini beside the program; when it cannot, a box names the file and the reason, and
// the answer is false (the old file is kept).
bool SaveSettings();
// Puts every value into its sane range (a value outside gets the default).
void ClampVideoSettings(VIDEO_SETTINGS &s);
void ClampSoundSettings(SOUND_SETTINGS &s);
void ClampControlsSettings(CONTROLS_SETTINGS &s);
void SetDefaultControls(CONTROLS_SETTINGS &s);

bool operator==(const VIDEO_SETTINGS &a, const VIDEO_SETTINGS &b);
bool operator==(const SOUND_SETTINGS &a, const SOUND_SETTINGS &b);
bool operator==(const CONTROLS_SETTINGS &a, const CONTROLS_SETTINGS &b);
inline bool operator!=(const VIDEO_SETTINGS &a, const VIDEO_SETTINGS &b) { return !(a == b); }
inline bool operator!=(const SOUND_SETTINGS &a, const SOUND_SETTINGS &b) { return !(a == b); }
inline bool operator!=(const CONTROLS_SETTINGS &a, const CONTROLS_SETTINGS &b) { return !(a == b); }

extern const char *const g_ActionNames[GAME_ACTION_COUNT];

// ---- Input ------------------------------------------------------------------------------------

struct KEY_NAME
{
    char name[33];
    char symbol[3];
};
extern char g_MouseInputNames[8][33];
extern KEY_NAME g_KeyNames[256];

uint8_t GetInputCode(const char *name);
const char *GetInputName(uint8_t code);
void SetActionState(uint8_t code, int state);
int CaptureBinding(uint8_t code);
extern uint8_t *g_pCaptureTarget;
extern int g_nMouseX, g_nMouseY;

int OnKeyDown(WPARAM wParam, LPARAM lParam);
int OnKeyUp(WPARAM wParam, LPARAM lParam);
int OnLButtonDown(WPARAM wParam, LPARAM lParam);
int OnLButtonUp(WPARAM wParam, LPARAM lParam);
int OnRButtonDown(WPARAM wParam, LPARAM lParam);
int OnRButtonUp(WPARAM wParam, LPARAM lParam);
int OnMButtonDown(WPARAM wParam, LPARAM lParam);
int OnMButtonUp(WPARAM wParam, LPARAM lParam);
int OnXButtonDown(WPARAM wParam, LPARAM lParam);
int OnXButtonUp(WPARAM wParam, LPARAM lParam);
int OnMouseWheel(WPARAM wParam, LPARAM lParam);
int OnMouseMove(WPARAM wParam, LPARAM lParam);
// Lets go of every held input and one-shot action of the player: the window lost the keyboard
// and mouse (to a message box, another window, a mode change), so their releases will not come.
void ReleaseHeldInput();
// Mouse look measures the next move from where the pointer is now.
void ResetMouseLook();
// A level became playable: nothing held, mouse look from the pointer, and keys typed while it
// loaded are dropped.
void BeginLevelInput();

// ---- Window, display and OpenGL ---------------------------------------------------------------

enum RENDERER_MODE : int
{
    RENDERER_DIRECT3D = 1,
    RENDERER_OPENGL = 2,
};

extern HGLRC g_hGLRC;
extern BOOL(WINAPI *g_pfnSwapBuffers)(HDC);
extern GLTEXTURE *g_pCursorTexture;
extern DEVMODEA g_DesktopMode;
extern std_vector<DEVMODEA> g_DisplayModes;

// The game window and its GUI; 0 when either could not be made (what could not be made and the
// system's reason are kept for ShowWindowFailure).
int CreateWindowAndGUI();
int CreateGameWindow();
// Says in a box, under the heading, what of the window, its GUI or its context could not be made
// and the system's reason.
void ShowWindowFailure(const char *heading);
void DestroyGameWindow();
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void EnumerateDisplayModes();
int SetDisplayMode(const VIDEO_SETTINGS *settings, int allowFallback, int restore);
void ReplaceFilterKeys();
void RestoreFilterKeys();
// Whether the game's FilterKeys setting is in force (replaced and not yet restored).
bool IsFilterKeysReplaced();
// The desktop's display mode and the user's FilterKeys back, on every way out of the process.
void RestoreDesktop();
// At start-up, on the window thread: the game's FilterKeys setting (given back by RestoreDesktop
// also when the process ends for want of memory), and the hooks that put every box over the game
// window and let go of the held input around it.
void PrepareDesktop();
// A box of the game is open (on any thread): the main loop draws no frames meanwhile.
bool IsMessageBoxOpen();
// The game's window is the one in front, shown and not minimised: the player's input is the game's.
bool IsGameWindowInFront();
// While a level is played, with the game's window in front and no box open, the system's pointer
// is held inside the client area (mouse look never loses it, in a window as in full screen);
// otherwise it is let go. On the window thread, on every pass of the main loop and whenever the
// window moves or changes its size.
void UpdatePointerHold();
// Lets the pointer go at once, from any thread (a box opens, the window goes to the background,
// the level's view goes, the game ends); UpdatePointerHold takes it again when play goes on.
void ReleasePointer();
int InitializeOpenGL(int createContext);
void ReleaseWindowDC();
void DestroyOpenGL();
int IsDirect3DRenderer();
// Whether the OpenGL module found at modulePath is the Direct3D 9 renderer: a module under
// another name than the platform's opengl32.dll (the renderer linked by its own name), or an
// opengl32.dll in the program's folder (placed there by the renderer switch).
bool IsDirect3DRendererModule(const char *modulePath, const char *programFolder);
[[noreturn]] void ShowRendererFailure(HWND owner, const char *extraArguments);
// Builds the launcher's command line; false when it does not fit.
bool BuildSwitchCommandLine(int mode, const char *extraArguments, const char *programPath, char *out,
                            size_t size);
// Starts the launcher that switches the renderer and starts the game again; true when it started.
// It does not end the game: a caller whose launcher started does. What kept a renderer's launcher
// from starting (none there, an over-long command line, an unattended run) is said in a box; a
// mode that names no renderer starts nothing and says nothing.
bool SwitchRenderer(int mode, const char *extraArguments);

// ---- Menus ------------------------------------------------------------------------------------

// Loads the tree from a compressed layout in memory (the program's "GUI.dat" resource).
HRESULT LoadGUIFromBytes(const void *bytes, uint32_t size);
HRESULT LoadGUI();
void ReleaseGUI();
HRESULT LoadRCDataStream(HMODULE module, const char *name, IStdStream **out);
void AdjustGUIFonts(IOpenGLControl *control);
void BindGUICallbacks();
void ShowPanels(int mainMenu, int newGame, int difficulty, int loadGame, int loading, int game, int escMenu,
                int video, int sound, int controls, int credits);
void ShowNewGamePanel(int show);
void ShowDifficultyPanel(int show);
void ShowVideoSettings(int show);
void ShowSoundSettings(int show);
void ShowControls(int show);
void ShowLoadGamePanel(int show);
// Every name the shell binds a callback to, with its message (for tests).
struct GUI_BINDING
{
    const char *control;
    uint32_t message;
    OpenGLMessageCallback callback;
};
const GUI_BINDING *GetGUIBindings(size_t *count);

// A named control of the loaded tree (NULL when the layout lacks it).
IOpenGLControl *FindGUIControl(const char *name);
template <class T> T *FindGUI(const char *name) { return reinterpret_cast<T *>(FindGUIControl(name)); }
void SetCaption(const char *control, const char *text);
void SetEnabled(const char *control, int enabled);
void SetVisible(const char *control, int visible);

extern int g_bMenuCursor;

// ---- Settings panels --------------------------------------------------------------------------

void FillVideoSettingsPanel();
void FillSoundSettingsPanel();
void FillControlsPanel();
const char *QualityText(int value);
const char *AntialiasingText(int value);
int NextTextureQuality(int value);
int NextDetailLevel(int value);
int NextAntialiasing(int value);
// The frequency the frequency static steps to.
int NextFrequency(const std_vector<DEVMODEA> &modes, int width, int height, int frequency);
// The mode the mode static steps to (index into the list).
int NextModeIndex(const std_vector<DEVMODEA> &modes, int width, int height);

// ---- Game flow, frame and audio ---------------------------------------------------------------

void UpdateGameFlow();
// Lets the scene of the menu's rehearsal during the logo go (before the engine goes).
void EndMenuRehearsal();
// Draws a frame of the flow state into the back buffer without presenting it: answers whether the
// frame is to be saved.
bool DrawFrame(int flow);
// The level's part of a frame; answers whether the frame is to be saved once drawn.
bool RenderLevelView();
// Multiplies a perspective frustum for the level onto the current matrix; answers the aspect
// factor min(W, H) / max(W, H).
double SetProjection(double nearPlane);
extern int g_nSniperZoom;
extern double g_dFieldOfView;
extern IModel *g_pLogoModel;
extern ICamera *g_pMenuCamera;
extern int g_nFrameCount;
// The window thread waits for the sound system at most 5 s in all for each of the start, the
// sound settings' apply and the end, whatever of it does not answer (a driver that never answers
// or stops answering); the game then goes on silently.
//
// InitializeSoundServer on a thread of its own, so that the window thread goes on meanwhile (the
// device search and opening take a while); the settings must stay until it is done. A server
// already running is released first on that thread. Its answer is taken, and a failure said, on
// the window thread at the first use of the server; a start that has not answered 5 s after it
// began is given up, said as a failure, and the game goes on without sound. A start given up
// closes what it opens once its driver answers; one that answers after the wait but before it is
// given up is taken as it is.
void StartSoundServer(SOUND_SETTINGS &settings);
// StartSoundServer, its answer taken at once within the same bound (a failure is said in a box):
// also the sound settings' apply, which closes the old server and opens the new one within that
// one bound. 1 when a device is open.
int InitializeSoundServer(SOUND_SETTINGS &settings);
// The sound server once a start on its thread is done (waited for); none when it could not start.
// Every use of the server goes through this.
IKavroEngineSoundServer *SoundServer();
// Whether the server has a device open (the game has sound).
bool SoundDeviceOpen();
// The devices that the last start listed (the sound panel steps through them).
const std_string_list &SoundDeviceNames();
// Releases the server, waiting at most 5 s for its device to close (a close still running then
// ends on its own); a start still on its way is given up without a word.
void ReleaseSoundServer();
void UpdateSounds();
IDOUBLEProperty *FindMusicBuffer();
// 1 when the slot may be emptied.
int ServeSoundStart(IKavroEngineSoundBuffer *buffer);
int ServeSoundStop(IKavroEngineSoundBuffer *buffer);

// ---- Saves ------------------------------------------------------------------------------------

constexpr int SAVE_PREVIEW_SIZE = 512;

// The global state of a save, after its preview.
struct SAVE_HEADER
{
    uint32_t difficulty;
    double levelTime;
    uint32_t timeWarpLeft;
    double timeFactor;
};
// Writes a whole save (preview of 512 x 512 x 3 bytes, header, the world's objects) through a
// temporary file; anything but SAVE_WRITTEN keeps the previous file.
SAVE_RESULT WriteSaveFile(const char *path, const uint8_t *preview, const SAVE_HEADER &header);

// Serves g_nSaveRequest: 1 saved, 0 failed or nothing to do.
int SaveGame();
// Reads the frame being drawn (before it is presented) as the preview of the next SaveGame.
void CaptureSavePreview();
void GetSaveFolder(char *folder, size_t size);
// The list label of a save file's path.
void MakeSaveLabel(const char *path, char *label, size_t size);
extern std_string_list g_SaveFiles;
// Set by a successful save; the next frame announces it.
extern int g_bGameSaved;

// ---- Asset build ------------------------------------------------------------------------------

// Moves every plain primitive of the environment that lies wholly inside one cell of an
// n x n x n grid over the world cube into a model made for that cell ("OptModel(n) x , y , z",
// centred on the cell, scaled 1 / n); answers how many objects moved.
unsigned OptimizeEnvironment(IModel *environment, unsigned n);
// Adds the baked shading of the environment for the light at g_pLightPosition: "#name SHADOW"
// copies after the shaded objects, the main ground grid's texture and the grass darkened.
void GenerateShadows(IModel *environment);

// 1 built, 0 up to date, -1 the twin could not be written (the previous one stays); path then
// names the twin, or is empty when the twin's path (or the compiled scene's) would not fit in
// the file functions' path length. A source file is only ever read.
int CompileAsset(char *path, size_t size);
// What the compile opens a source with: the file stream (a test may put one whose reads come up
// short or fail part way).
extern HRESULT (*g_pfnOpenAssetSource)(const char *path, IStdStream **stream);
// Compiles the build list; the report lists each built path and each failure ("FAILED: " and
// the path), one a line. Answers the number of failures.
int BuildAllAssets(std_string &report);
// Missing game files are said once each. Between these two calls (a level loading) they are
// gathered and said together in one box at the end.
void BeginMissingFileReport();
void EndMissingFileReport();
// While one lives, the reports of game files (missing, damaged, twins that cannot be built) are
// left unsaid, and a file left unsaid is not taken as said: for work done ahead of time that is
// done again later, where they are said. Every other box (a crash, no memory) is shown. Work kept
// instead of done again must have left nothing unsaid (LeftUnsaid), or its reports would be lost.
class QuietFileReports
{
public:
    QuietFileReports();
    ~QuietFileReports();
    QuietFileReports(const QuietFileReports &) = delete;
    QuietFileReports &operator=(const QuietFileReports &) = delete;
    // Whether a report was left unsaid since this one began.
    bool LeftUnsaid() const;

private:
    int m_nUnsaidBefore;
};
bool FileReportsQuiet();
// ShowMessage for a report of a game file, unless reports are quiet.
void ShowFileReport(const char *format, ...) __attribute__((format(printf, 1, 2)));
extern const char *const g_BuildList[53];
