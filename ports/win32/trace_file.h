// The trace in a file, for whoever studies a run of the program: the file that the environment variable
// KEYSTRAND_TRACE names gets one line per event, "<microseconds> <event>", the microseconds those of the
// performance counter (under Wine the host's raw monotonic clock, which the key logger stamps its keys
// with). Any thread may trace, the hook thread too, and none ever waits for it: a line goes into a ring of
// slots, and a thread of the trace's own writes the ring out. A line that finds the ring full is lost; the
// file ends with how many were.
#pragma once

#include <cstdint>

namespace win32port {

// Once, at the start, before any other thread runs: opens the file that KEYSTRAND_TRACE names, if it names
// one, and starts the thread that writes it. False when the trace stays off.
bool openTraceFile();
// At the exit: writes out what is queued and closes the file.
void closeTraceFile();
bool tracing();

// The performance counter in microseconds.
std::uint64_t traceMicros();
// One line stamped now, or with a moment read before (traceMicros); a line break in the text ends it.
void traceLine(const char* text);
void traceLineAt(std::uint64_t micros, const char* text);

} // namespace win32port
