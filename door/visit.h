#pragma once

// The door's main program: start-up in its order, then the interview.
[[noreturn]] void RunDoor(int argc, char** argv);
// The common exit of every outcome: flag change, note offer, goodbye, exit 0.
[[noreturn]] void LeaveBank();
// The flag-change switch: the FLIPFLAG setting unless /F was given.
bool FlagChangeOn();
