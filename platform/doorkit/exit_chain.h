#pragma once

// The door's one way out. EndProgram runs, in this order, the kit's own exit
// work, the door's exit handler, then the rest (the terminal restored), and
// ends the process with the code. Calling EndProgram again from inside the
// handler skips the rest of the handler and ends with the new code.
namespace doorkit {

using ExitStep = void (*)(int code);

void SetKitExitWork(ExitStep step);
void SetExitHook(ExitStep handler);
void AddFinalExitStep(ExitStep step);  // "the rest": runs after the handler

[[noreturn]] void EndProgram(int code);

}  // namespace doorkit
