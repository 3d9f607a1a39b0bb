// The program's timeline for benchmarks: when the environment variable GRIMVALE_TIMELINE names a
// file, every mark appends one line "<milliseconds> <event>" to it, the milliseconds read from the
// performance counter (the same clock in every process of the machine, so a driving program can
// compare its own readings with them). Without the variable a mark costs one flag test.
#pragma once

// Appends the event (a short text without line breaks) with the current time.
void MarkTimeline(const char *event);
// The same with a formatted event.
void MarkTimelineF(const char *format, ...) __attribute__((format(printf, 1, 2)));
// True when a timeline file is being written.
bool TimelineActive();
// The performance counter in milliseconds, the clock of the marks.
double TimelineNow();
