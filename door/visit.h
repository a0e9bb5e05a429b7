#pragma once

// Identity of the door, for the kit's status bar and the error logs.
inline constexpr const char* kProgramId = "GTVD 1.01";
inline constexpr const char* kErrorLogPrefix = "GTVD";

// The door's main program: start-up in its order, then the interview.
[[noreturn]] void RunDoor(int argc, char** argv);
// The common exit of every outcome: flag change, note offer, goodbye, exit 0.
[[noreturn]] void LeaveBank();
// The flag-change switch: the FLIPFLAG setting unless /F was given.
bool FlagChangeOn();
