#pragma once
#include "door/fault_record.h"

// Fatal faults, and the file errors that reach doorkit::RunError, become
// run-time errors that end the program through the exit
// chain, so Trapexit's fault branch records them in the fault log:
//   SIGSEGV 216 (general protection fault), or 202 when it is a stack overflow
//     (caught on an alternate signal stack); SIGBUS and SIGABRT (the C
//     library's verdict on a corrupted heap) 204; SIGFPE 200 for a division
//     by zero (205, 206, 207, 215 for the other arithmetic faults);
//   std::bad_alloc escaping 203, any other escaping exception 217.
// Ctrl-Break (SIGINT, 255) and a hang-up (SIGHUP, 1) are the kit's: it ends
// the door with them at its next wait.
void InstallFaultHandlers();

// The run-time error in progress: set when a fault starts the exit chain,
// cleared by Trapexit once it is recorded.
struct RunTimeError {
  bool active = false;
  int number = 0;
  FaultLocation where;
  bool recorded = false;  // a signal handler already wrote the record
};
RunTimeError& PendingRunTimeError();

// The local screen as the fault record's signal-safe writer reaches it,
// taken again once the caller's connection has chosen it.
void NoteLocalScreen();

// For tests: raises the fault named by the environment variable GTVD_FAULT
// (segv, fpe, stack, alloc, throw, io101), or with "exit:N" ends the program
// with exit code N as any part of the door may; nothing when it is unset.
void RaiseTestFault();
