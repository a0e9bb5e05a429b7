#pragma once

// Who the door is: the name in its log file names and the name and version
// on the status bar and in the error logs' header.
inline constexpr const char* kProgramName = "GTVD";
inline constexpr const char* kProgramId = "GTVD 1.01";
