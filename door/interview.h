#pragma once

// The deposit interview. Does not return: every outcome ends in LeaveBank.
[[noreturn]] void RunInterview();
// Handler of hot key 1 (Ctrl-Q): the abort dialogue.
void ConfirmAbort();
