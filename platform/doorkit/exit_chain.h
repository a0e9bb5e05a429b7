#pragma once
#include <cstdint>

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

// A file error nobody handles on the spot ends the program as a run-time
// error with its DOS error number, so that the door's exit handler records
// it in the fault log (the number, where it happened, its text) instead of
// reading the number as an ordinary exit code. The door sets the handler;
// it starts the exit chain. Without one RunError is EndProgram(number).
using RunErrorHandler = void (*)(int number, uintptr_t code_address);
void SetRunErrorHandler(RunErrorHandler handler);
[[noreturn]] void RunError(int number);

}  // namespace doorkit
