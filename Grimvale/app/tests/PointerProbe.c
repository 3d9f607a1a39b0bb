/* The pointer as the X display shows it, for the tests that run the game under Wine: a Unix
 * program, started from a Windows test through start.exe /unix.
 *
 *   PointerProbe OUT [move DX DY | moveto X Y]...
 *
 * Makes the moves given, in order, as a mouse makes them (through the XTEST extension, so that
 * pointer grabs and confinement apply and raw motion is reported), then writes one line into OUT:
 *
 *   <x> <y> <opaque> <width> <height>
 *
 * the pointer's position on the root window, and the number of opaque pixels (alpha at least half)
 * of the pointer's picture with its size: a hidden or blank pointer has no opaque pixel. OUT is
 * written whole or not at all (a temporary file renamed), so that a reader that finds it finds
 * the whole line. Exit code 0, or 1 with a message on stderr. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Fail(const char *what)
{
    fprintf(stderr, "PointerProbe: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return Fail("usage: PointerProbe OUT [move DX DY | moveto X Y]...");
    Display *display = XOpenDisplay(NULL);
    if (!display)
        return Fail("cannot open the display");
    int event, error, major, minor;
    if (!XFixesQueryExtension(display, &event, &error))
        return Fail("the display has no XFIXES extension");
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return Fail("the display has no XTEST extension");

    for (int i = 2; i < argc; i += 3) {
        if (i + 2 >= argc)
            return Fail("a move needs two numbers");
        const int a = atoi(argv[i + 1]), b = atoi(argv[i + 2]);
        if (strcmp(argv[i], "move") == 0)
            XTestFakeRelativeMotionEvent(display, a, b, CurrentTime);
        else if (strcmp(argv[i], "moveto") == 0)
            XTestFakeMotionEvent(display, -1, a, b, CurrentTime);
        else
            return Fail("unknown command");
        XSync(display, False);
    }

    Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned int mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image)
        return Fail("the display gives no pointer image");
    long opaque = 0;
    for (long i = 0, n = (long)image->width * image->height; i < n; ++i)
        opaque += ((image->pixels[i] >> 24) & 0xFF) >= 128;

    const size_t length = strlen(argv[1]);
    char *temporary = malloc(length + 5);
    if (!temporary)
        return Fail("out of memory");
    memcpy(temporary, argv[1], length);
    memcpy(temporary + length, ".tmp", 5);
    FILE *out = fopen(temporary, "w");
    if (!out)
        return Fail("cannot write the answer");
    fprintf(out, "%d %d %ld %d %d\n", x, y, opaque, image->width, image->height);
    if (fclose(out) != 0 || rename(temporary, argv[1]) != 0) {
        remove(temporary);
        return Fail("cannot write the answer");
    }
    XFree(image);
    free(temporary);
    XCloseDisplay(display);
    return 0;
}
