#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base/clock.h"

// The record a run-time error leaves: two dated lines on the local screen and
// three lines in the fault log GTVD + node + ".LOG" beside the door. It is
// written from inside signal handlers, so everything here works in fixed
// buffers with plain system calls: no allocation, no stdio, no locks.

// Where a run-time error happened: the code address relative to the
// program's load address, as two 16-bit halves.
struct FaultLocation {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
FaultLocation LocationOf(uintptr_t code_address);
// True when the address lies in the program's own code.
bool InProgramCode(uintptr_t code_address);

// Where the record's screen lines go.
using ScreenSink = void (*)(const char* text, size_t length);

struct FaultIdentity {
  const char* door_directory;  // ends in "/"
  const char* node;            // "01"
};

// Writes the record for error `number` at `where`, dated `when`: the screen
// lines first, then the log lines in one append (the log is created with its
// header when missing). 0 or the DOS error number of a failed log write.
int WriteFaultRecord(const FaultIdentity& identity, int number, FaultLocation where,
                     const LocalTime& when, ScreenSink screen);

// Remembers the local clock's offset from UTC (and a clock fixed for tests)
// so that SignalSafeNow can do without the C library's time zone code.
void PrepareSignalSafeClock();
LocalTime SignalSafeNow();
