#pragma once

// The common exit of every outcome: flag change, note offer, goodbye, exit 0.
[[noreturn]] void LeaveBank();

// The flag-change switch: the FLIPFLAG setting unless /F was given. Start-up
// sets it; LeaveBank reads it.
void SetFlagChange(bool on);
