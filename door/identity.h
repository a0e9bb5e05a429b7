#pragma once

// Who the door is: the name and version on the status bar and in the error
// logs' header, and the prefix of its per-node log file names.
inline constexpr const char* kProgramId = "GTVD 1.01";
inline constexpr const char* kErrorLogPrefix = "GTVD";

// The door's own exit code for a command-line switch it cannot follow.
inline constexpr int kBadSwitch = 11;
