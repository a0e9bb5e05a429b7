#pragma once
#include <string>

#include "door/exitinfo_mapping.h"
#include "door/handover_flags.h"

// The conversion of EXITINFO.BBS itself, apart from the door kit, so that it
// can run on any directory: detection and forward conversion at start-up,
// the hand-back at the end.

struct ConversionSettings {
  // Hand-over directory prefix put in front of every file name; empty for
  // the current directory. A "/" is added when it lacks one.
  std::string directory;
  // The debug log file for the trace lines; empty while the debug log is off.
  std::string trace_path;
};

// With flags.converted false: detects the layout of EXITINFO.BBS, sets the
// flags and converts a foreign file (keeping the SuperBBS password in
// `memory`). With it true: hands the file back in the layout found at
// start-up. Returns 0, 5 for the failures the door reports as a missing
// EXITINFO.BBS, or the DOS error number of a failed write.
//
// EXITINFO.BBS is never absent: every new file is written under a
// temporary name, flushed and renamed over the old one, and the backup is
// removed only after the foreign file is back in place.
int RunExitInfoConversion(const ConversionSettings& settings, HandoverFlags& flags,
                          exitinfo::MappingMemory& memory);
