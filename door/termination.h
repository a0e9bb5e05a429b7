#pragma once

// The run-time error side: InstallFaultHandlers, RunError, RaiseTestFault.
#include "door/fault_handler.h"

// Trapexit: the door's one exit handler, run by the kit's end processing
// (after the kit's own closing work) with the exit code. Hands a converted
// EXITINFO.BBS back, records run-time errors in the fault log and abnormal
// ends in the error log, and shows the termination notice on the local
// screen. Exit code 10 ends the program from here with 0.
void Trapexit(int code);
