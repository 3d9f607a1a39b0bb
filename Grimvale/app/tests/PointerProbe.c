/* The pointer as the X display shows it, for the tests that run the game under Wine: a Unix
 * program, started once by a Windows test through start.exe /unix, that then answers the test's
 * requests through files in a folder of the test's:
 *
 *   PointerProbe FOLDER
 *
 * A request is the file FOLDER/request, one line (taken once its line has ended):
 *
 *   <number> [move DX DY | moveto X Y]...
 *
 * The probe takes it away, makes the moves given, in order, as a mouse makes them (through the
 * XTEST extension, so that pointer grabs and confinement apply and raw motion is reported), then
 * writes the answer FOLDER/answer, whole (a temporary file renamed into place):
 *
 *   <number> <x> <y> <opaque> <width> <height>
 *
 * the request's number, the pointer's position on the root window, and the number of opaque pixels
 * (alpha at least half) of the pointer's picture with its size: a hidden or blank pointer has no
 * opaque pixel. A request it cannot carry out is answered "<number> error <why>".
 *
 * Serving from one process matters on a busy machine: there, while a game plays, starting a
 * program through Wine can take most of a minute, and a probe started for each reading missed
 * the test's waits. The probe ends on the request "<number> quit", when the folder goes, when
 * the display ends, or after ten minutes with no request. Exit code 0, or 1 with a message on
 * stderr. */
#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

enum { kPollMilliseconds = 5, kIdleSeconds = 600 };

static int Fail(const char *what)
{
    fprintf(stderr, "PointerProbe: %s\n", what);
    return 1;
}

/* Writes the text as the file, whole or not at all: through the temporary file, renamed. */
static int WriteWhole(const char *path, const char *temporary, const char *text)
{
    FILE *out = fopen(temporary, "w");
    if (!out)
        return 0;
    const int written = fputs(text, out) >= 0;
    if (fclose(out) != 0 || !written || rename(temporary, path) != 0) {
        remove(temporary);
        return 0;
    }
    return 1;
}

/* Makes the moves of a request (the words after its number) and reads the pointer into the
 * answer; on a request it cannot carry out, the answer says why. */
static void Answer(Display *display, const char *number, char *words, char *answer, size_t size)
{
    const char *separators = " \t\r\n";
    for (char *command = strtok(words, separators); command; command = strtok(NULL, separators)) {
        const char *a = strtok(NULL, separators), *b = a ? strtok(NULL, separators) : NULL;
        if (!b) {
            snprintf(answer, size, "%s error a move needs two numbers\n", number);
            return;
        }
        if (strcmp(command, "move") == 0)
            XTestFakeRelativeMotionEvent(display, atoi(a), atoi(b), CurrentTime);
        else if (strcmp(command, "moveto") == 0)
            XTestFakeMotionEvent(display, -1, atoi(a), atoi(b), CurrentTime);
        else {
            snprintf(answer, size, "%s error unknown command %s\n", number, command);
            return;
        }
        XSync(display, False);
    }

    Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned int mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image) {
        snprintf(answer, size, "%s error the display gives no pointer image\n", number);
        return;
    }
    long opaque = 0;
    for (long i = 0, n = (long)image->width * image->height; i < n; ++i)
        opaque += ((image->pixels[i] >> 24) & 0xFF) >= 128;
    snprintf(answer, size, "%s %d %d %ld %d %d\n", number, x, y, opaque, image->width, image->height);
    XFree(image);
}

/* Takes the request away once it is whole (its line ended): its text, or none. */
static int TakeRequest(const char *path, char *text, size_t size)
{
    FILE *in = fopen(path, "r");
    if (!in)
        return 0;
    const size_t length = fread(text, 1, size - 1, in);
    fclose(in);
    text[length] = '\0';
    if (length == 0 || text[length - 1] != '\n')
        return 0;
    remove(path);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return Fail("usage: PointerProbe FOLDER");
    const char *folder = argv[1];
    char requestPath[4096], answerPath[4096], answerTemporary[4096];
    const size_t room = sizeof(requestPath);
    if ((size_t)snprintf(requestPath, room, "%s/request", folder) >= room ||
        (size_t)snprintf(answerPath, room, "%s/answer", folder) >= room ||
        (size_t)snprintf(answerTemporary, room, "%s/answer.tmp", folder) >= room)
        return Fail("the folder's path is too long");
    Display *display = XOpenDisplay(NULL);
    if (!display)
        return Fail("cannot open the display");
    int event, error, major, minor;
    if (!XFixesQueryExtension(display, &event, &error))
        return Fail("the display has no XFIXES extension");
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return Fail("the display has no XTEST extension");

    const struct timespec poll = {0, kPollMilliseconds * 1000000L};
    time_t lastRequest = time(NULL), lastCheck = 0;
    for (;;) {
        char request[4096], answer[256], number[32] = "";
        if (!TakeRequest(requestPath, request, sizeof(request))) {
            const time_t now = time(NULL);
            if (now != lastCheck) {
                lastCheck = now;
                struct stat info;
                if (stat(folder, &info) != 0 || now - lastRequest > kIdleSeconds)
                    break;
                /* A display that has ended ends the probe here (Xlib's error exit). */
                XSync(display, False);
            }
            nanosleep(&poll, NULL);
            continue;
        }
        lastRequest = time(NULL);
        int used = 0;
        if (sscanf(request, "%31s %n", number, &used) != 1)
            continue;
        if (strncmp(request + used, "quit", 4) == 0)
            break;
        Answer(display, number, request + used, answer, sizeof(answer));
        if (!WriteWhole(answerPath, answerTemporary, answer))
            return Fail("cannot write the answer");
    }
    XCloseDisplay(display);
    return 0;
}
