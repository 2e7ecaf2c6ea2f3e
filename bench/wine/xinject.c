/* Presses a key through the X test extension, count times, into the window that has the focus, and writes
 * when each press left: "press <CLOCK_MONOTONIC ns> <CLOCK_MONOTONIC_RAW ns>", one line each. Presses are
 * held 30 ms and come 60-120 ms apart.
 *   xinject <count> <key name> <output file> */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long stamp(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static void pause_ms(long ms) {
    struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&span, NULL);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: xinject <count> <key name> <output file>\n");
        return 2;
    }
    int count = atoi(argv[1]);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        fprintf(stderr, "no X test extension\n");
        return 1;
    }
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
    FILE* out = fopen(argv[3], "w");
    if (code == 0 || out == NULL) {
        return 1;
    }
    srand(20261216);
    for (int i = 0; i < count; ++i) {
        /* The round trip makes sure that the server has taken everything before this press. */
        XSync(display, False);
        long long monotonic = stamp(CLOCK_MONOTONIC);
        long long raw = stamp(CLOCK_MONOTONIC_RAW);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XFlush(display);
        fprintf(out, "press %lld %lld\n", monotonic, raw);
        pause_ms(30);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        pause_ms(60 + rand() % 61);
    }
    fclose(out);
    XCloseDisplay(display);
    return 0;
}
