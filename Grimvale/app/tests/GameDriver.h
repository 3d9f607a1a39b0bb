// Drives a copy of Grimvale.exe: a folder of its own below the build, its settings file, the
// process with unattended message boxes, posted mouse and key input at the layout's control
// rectangles, and screenshots of the window's client area.
#pragma once

#include <windows.h>

#include <Timeline.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The program's timeline, written when GRIMVALE_TIMELINE names a file: one mark a line,
// "<milliseconds> <event>", on the clock of TimelineNow.
struct TimelineMark
{
    double time;
    std::string event;
};
// The whole lines of the file (a line still being written is left out).
std::vector<TimelineMark> ReadTimeline(const std::string &path);
// The time of the first mark with the event at or after the given time, or a negative value.
double FindMark(const std::vector<TimelineMark> &marks, const char *event, double after = 0);
// How often the text holds what is asked for.
size_t Occurrences(const std::string &text, const std::string &what);
// The bytes of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string &path);
// Copies a folder with everything below it; a file whose name the filter refuses is left out.
bool CopyFolder(const std::string &from, const std::string &to, bool (*keep)(const std::string &name) = nullptr);
// The program folders prepared since the last call (GameDriver::Prepare), oldest first: what a
// failed test keeps.
std::vector<std::string> TakePreparedFolders();

// A start the system refused before the started program ran a line of its own (now and then, on
// a busy machine, Wine does) is made once more, never one whose program ran and failed. The start
// made again is said on stderr and added to the test run's list of starts made again (the file
// GRIMVALE_RESTARTS names), which the test script prints at the end of the run. `start` answers
// whether the program began, and why not.
bool StartWithOneMoreTry(const std::string &what, const std::function<bool(std::string &why)> &start,
                         std::string &error);

// The system's pointer on the display: where it is on the screen, and the opaque pixels of the
// picture shown for it (none when the pointer is hidden).
struct DisplayPointer
{
    POINT at = {-1, -1};
    int opaque = -1;
};

class GameDriver
{
public:
    ~GameDriver();
    // Copies the program into <build>/programtest/<name>/Bin (the assets are found in the build
    // folder, three levels up) and loads the layout. With a program folder, every module of that
    // folder is copied (a copy of the game with libraries of its own); without one, the program
    // alone, which then finds its libraries in the build's bin folder.
    bool Prepare(const char *name, const char *programFolder = nullptr);
    void WriteSettings(const std::string &text);
    std::string ReadSettings() const;
    std::string Folder() const { return m_root; }
    // The next start shows its message boxes as windows (they are captured all the same); a
    // test answers them with AnswerBox.
    void UseRealMessageBoxes(bool real) { m_realBoxes = real; }
    // The next start is a player's: without GRIMVALE_UNATTENDED, so its boxes open as windows
    // and are not captured (BoxText reads them), no fault is taken, and a renderer switch goes
    // as far as starting the launcher. The launcher is the program one folder above its own,
    // which Prepare leaves empty: the start is refused if one stands there, so nothing an
    // attended start does can change an installation.
    void UseAttendedRun(bool attended) { m_attended = attended; }
    // The next start is asked for a fault at the place named (GRIMVALE_TEST_FAULT); none when
    // empty.
    void RequestFault(const std::string &place) { m_fault = place; }
    // Starts the program and waits for its window. Every start writes the program's timeline
    // (Timeline()) afresh.
    bool Start(const char *arguments);
    std::string Timeline() const { return m_root + "\\timeline.txt"; }
    // The clock of the timeline's marks, for the time after which a mark is looked for.
    static double Now() { return TimelineNow(); }
    // Two kinds of wait. The waits for what the machine does (the start to the menu or a level, a
    // load, an autosave, a box that follows a start or a load, a new window after a display-mode
    // change, the end, a crash report) are Await..., Start, WaitUntilPlaying, WaitUntilText and
    // WaitForExit: they go on while the program makes progress (WaitWhileProgressing) and take a
    // quiet bound. The waits for the program's answer to a click or a key (a panel opening, no box
    // coming) are WaitUntilShown, WaitUntilHidden and WaitForBox: short and fixed, in milliseconds.
    //
    // Waits until the level is played, with the time of its first frame drawn in play (on the
    // timeline's clock; the first one after the time given): the load is over and the game takes
    // the player's input from then on. A negative value when no level was played (Error() says
    // why).
    double WaitUntilPlaying(DWORD quiet = kQuiet, double after = 0);
    // Starts the program and waits for no window (build mode); the message capture is emptied.
    bool StartWithoutWindow(const char *arguments);
    // Progress is what a stuck program does not make: its own marks (its timeline, its messages,
    // its crash dumps and its saves grow) and the processor time of its window thread (the thread
    // that draws and loads; before there is a window, the main thread, which makes it), with none
    // of its boxes open (a box waits for its answer). The processor time of its other threads is
    // not: a sound thread waiting on its driver, or a crash report's thread, runs on beside a window
    // thread that stands still. A wait gives up after `quiet` milliseconds without progress (kQuiet
    // unless given), so that a miss means the program stood still, not that the machine was slow,
    // or after kPatience in all (a program that runs on without reaching the state: five times
    // the longest start or level load seen on a busy machine). A program given up on while it runs
    // is dumped with all its threads into "given up.mdmp" in the folder, its threads' stacks are
    // printed (the window thread's also in Error()), a screenshot "given up" is taken, and it is
    // ended. False then, with Error() saying what was waited for, how long, and why it stopped.
    // `reached` is asked again `pause` milliseconds after each answer.
    static constexpr DWORD kQuiet = 60000, kPatience = 300000;
    bool WaitWhileProgressing(const char *what, const std::function<bool()> &reached, DWORD quiet = kQuiet,
                              DWORD pause = 50);
    // The exit code, or -1 when the program did not end (Error() says why, and the text of a box
    // it had open).
    int WaitForExit(DWORD quiet = kQuiet);
    // Takes the program's visible window again, after the program made a new one (a display-mode
    // change).
    bool AwaitNewWindow(DWORD quiet = kQuiet);
    // The control shown after something the machine does (the menu after a start or a return
    // from a level).
    bool AwaitShown(const char *control, DWORD quiet = kQuiet);
    // A file below the game's folder (the folder above the program's), wildcards allowed: a save
    // the program writes.
    bool AwaitFile(const char *relative, DWORD quiet = kQuiet);
    // The time of the event on the timeline (the first one at or after the time given); negative
    // when it was not marked (Error() says why).
    double AwaitMark(const char *event, double after = 0, DWORD quiet = kQuiet);
    void Close();
    void Click(const char *control);
    // A click at a point of the control, given as fractions of its width and height.
    void ClickAt(const char *control, double fx, double fy);
    void Key(WPARAM key);
    // Holds a key down for the time given, then lets it go.
    void HoldKey(WPARAM key, DWORD milliseconds);
    // A left click at the centre of the window (the attack button while playing).
    void ClickCentre();
    // The left button pressed or released at the centre of the window, without waiting.
    void PressCentre(bool down);
    // A mouse move by (dx, dy) pixels from where the pointer is: while playing, the game turns
    // the view by the move and puts the pointer back in the middle of its window.
    void MoveMouseBy(int dx, int dy);
    // A control shows its caption: bright caption pixels inside its rectangle.
    bool Shows(const char *control);
    // The program's answer to input: the control shown, or hidden, within the time given.
    bool WaitUntilShown(const char *control, DWORD milliseconds);
    bool WaitUntilHidden(const char *control, DWORD milliseconds);
    // Light grey to white text inside the control's rectangle (the heads-up display's captions).
    bool ShowsLightText(const char *control);
    // Waits for the text while the program makes progress (the heads-up display after a level's
    // load), up to `quiet` milliseconds without any.
    bool WaitUntilText(const char *control, DWORD quiet = kQuiet);
    // A message box of the program open on the screen, or NULL when none came within the time
    // given (the program's answer to input).
    HWND WaitForBox(DWORD milliseconds);
    // A box the program is to open after something the machine does (its start, a level load, a
    // crash report): waited for while the program makes progress, up to `quiet` milliseconds
    // without any; NULL when none came (Error() says why).
    HWND AwaitBox(DWORD quiet = kQuiet);
    // The box's message: the texts of its static controls, one a line.
    std::string BoxText(HWND box) const;
    // Presses the box's OK button with posted input.
    void AnswerBox(HWND box);
    // Answers the box as a player with the keyboard does: Enter, which presses its default button.
    void AnswerBoxByKey(HWND box);
    // The box is seen on the display as the X server stacks the windows, within the time given:
    // its client area light with dark text, not covered by the game nor a black rectangle. Says
    // what it last found in detail; where the display cannot be read (no X tools), Wine's own
    // picture of the screen is used.
    bool BoxSeen(HWND box, DWORD milliseconds, std::string &detail);
    // Posts a key's press or release to a window of the program (a box takes a key-up).
    void PostKey(HWND window, WPARAM key, bool down);
    HWND Window() const { return m_window; }
    HANDLE Process() const { return m_process.hProcess; }
    // The client area, 3 bytes a pixel (blue, green, red), top row first.
    bool Screenshot(std::vector<uint8_t> &pixels, int &width, int &height);
    // The display as the X server shows it (what a player sees: windows stacked as X stacks them),
    // taken with xwd through Wine; false where that cannot run (no X tools, not under Wine).
    bool DisplayShot(std::vector<uint8_t> &pixels, int &width, int &height);
    // The system's pointer as the display shows it, read through the pointer probe (a Unix
    // program, started through Wine at the first reading) after the moves given, each made as
    // a mouse makes them: "move DX DY" by a distance, "moveto X Y" to a point of the screen.
    // False where the probe cannot run.
    bool ReadPointer(DisplayPointer &pointer, const std::string &moves = "");
    // Reads the pointer (after the moves, made once) until the condition holds, within the time
    // given; the pointer last read is left in `pointer`.
    bool WaitForPointer(DisplayPointer &pointer, const std::function<bool(const DisplayPointer &)> &holds,
                        DWORD milliseconds, const std::string &moves = "");
    // The window's client area on the screen.
    RECT ClientOnScreen() const;
    // The menu's drawn pointer (its yellow arrow) stands in the client area's screenshot with its
    // tip at the point given (client pixels).
    bool DrawnPointerAt(POINT tip);
    // Writes the screenshot as <folder>\\name.bmp, for a person to look at.
    bool SaveScreenshot(const char *name);
    std::string Messages() const;
    std::string Error() const { return m_error; }
    // A control's rectangle in client pixels, from the layout.
    bool ControlRect(const char *control, RECT &rect);

private:
    bool WaitForWindow(const char *arguments);
    // What the program has done so far: the bytes of its timeline, messages, crash dumps and
    // saves, and the processor time of its window thread.
    std::pair<uint64_t, uint64_t> Progress() const;
    // The thread that owns the game window; the main thread before there is one.
    DWORD WindowThread() const;
    // A program given up on while it runs: its screenshot, a dump of all its threads and their
    // stacks, then its end. Says what was kept.
    std::string GiveUp();
    bool BoxSeenNow(HWND box, std::string &detail);
    bool WritePointerProbeRequest(const std::string &request);
    void StopPointerProbe();
    POINT ControlPoint(const char *control, double fx, double fy);
    // Pixels of the screenshot that match, on the control's rows, from left to right (offsets
    // from its left edge), outside the menu pointer; -1 without a screenshot.
    int CountPixels(const char *control, int left, int right, bool (*match)(const uint8_t *bgr));

    std::string m_root, m_bin, m_capture, m_error, m_layout;
    PROCESS_INFORMATION m_process = {};
    HWND m_window = nullptr;
    // Where the last posted mouse move put the menu pointer (client pixels), if anywhere.
    POINT m_pointer = {-1, -1};
    // The pointer probe serving this driver, and its last request's number.
    bool m_probeRunning = false;
    int m_probeRequest = 0;
    bool m_realBoxes = false;
    bool m_attended = false;
    std::string m_fault;
};
