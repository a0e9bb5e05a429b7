#pragma once
#include "door/handover_flags.h"

// At start-up: detects the layout of EXITINFO.BBS in the current directory
// and rewrites a foreign one in the RemoteAccess 2.00 layout; tells the kit
// whether the file was RemoteAccess 2.00 (doorkit::SetRa200). At the end
// (converted set): hands the file back in its own layout. Trace lines go to
// the kit's debug log while it is on. Ends the program with exit code 5 on
// failure; a failed write is a fatal I/O error (run-time error with its DOS
// number).
void ConvertExitInfo();
