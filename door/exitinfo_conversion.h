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
// What a crash or a power cut at any moment leaves (the crash invariants):
//   1. EXITINFO.BBS is always there: the BBS's own record, or the converted
//      one with the BBS's record kept whole in its backup.
//   2. Once a direction has returned, what it reported is on disk.
// Every new file replaces the old one whole (dos::FileReplacement: written
// under a temporary name, synced, renamed over it, the directory synced),
// and the backup is removed only after the foreign file is back in place.
int RunExitInfoConversion(const ConversionSettings& settings, HandoverFlags& flags,
                          exitinfo::MappingMemory& memory);
