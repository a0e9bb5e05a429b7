/*
 * Holds the registered exit steps and runs them in a fixed order before ending the process. Each
 * single slot is emptied before its step is called, and a depth count sends a nested end straight
 * to the final steps.
 */
#include "platform/doorkit/exit_chain.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace doorkit {

namespace {

ExitStep g_kit_work = nullptr;
ExitStep g_handler = nullptr;
std::vector<ExitStep>& FinalSteps() {
  static std::vector<ExitStep> steps;
  return steps;
}
int g_depth = 0;
RunErrorHandler g_run_error = nullptr;

[[noreturn]] void RunFinalStepsAndExit(int code) {
  for (ExitStep step : FinalSteps()) step(code);
  std::fflush(nullptr);
  // _Exit runs no atexit functions or static destructors, so the streams are flushed by hand
  // first.
  std::_Exit(code);
}

}  // namespace

void SetKitExitWork(ExitStep step) { g_kit_work = step; }
void SetExitHook(ExitStep handler) { g_handler = handler; }
void AddFinalExitStep(ExitStep step) { FinalSteps().push_back(step); }

void SetRunErrorHandler(RunErrorHandler handler) { g_run_error = handler; }

// Not inlined, so that the return address is the caller's code.
[[gnu::noinline]] void RunError(int number) {
  uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  // A return address lies just behind the call; one less falls inside it.
  if (RunErrorHandler handler = g_run_error) handler(number, caller - 1);
  EndProgram(number);
}

void EndProgram(int code) {
  if (++g_depth > 1) RunFinalStepsAndExit(code);  // ended from inside the chain
  if (ExitStep step = g_kit_work) {
    g_kit_work = nullptr;
    step(code);
  }
  if (ExitStep handler = g_handler) {
    g_handler = nullptr;
    handler(code);
  }
  RunFinalStepsAndExit(code);
}

}  // namespace doorkit
