#include "door/fault_handler.h"

#include <signal.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>

#include "platform/base/settings.h"
#include "platform/doorkit/door_kit.h"

namespace {

constexpr int kDivisionByZero = 200;
constexpr int kStackOverflow = 202;
constexpr int kHeapOverflow = 203;
constexpr int kBadPointer = 204;
constexpr int kFloatOverflow = 205;
constexpr int kFloatUnderflow = 206;
constexpr int kBadFloat = 207;
constexpr int kArithmeticOverflow = 215;
constexpr int kProtectionFault = 216;
constexpr int kUnhandledException = 217;

RunTimeError g_error;
volatile sig_atomic_t g_in_fault = 0;
volatile sig_atomic_t g_watchdog_code = 0;
int g_local_screen_fd = -1;

// The alternate stack on which a stack overflow is still handled; roomy
// enough for the rest of the exit chain that runs on it.
alignas(16) char g_signal_stack[512 * 1024];

void OnWatchdog(int) { _exit(g_watchdog_code); }

// Whatever the rest of the exit chain does after a fault, the program ends
// within a few seconds with the fault's code.
void ArmWatchdog(int code) {
  g_watchdog_code = code;
  struct sigaction action {};
  action.sa_handler = OnWatchdog;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(5);
}

void WriteToLocalScreenRaw(const char* text, size_t length) {
  if (g_local_screen_fd < 0) return;
  while (length > 0) {
    ssize_t n = ::write(g_local_screen_fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

uintptr_t InstructionPointer(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

uintptr_t StackPointer(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  return 0;
#endif
}

// A stack overflow faults just below the stack pointer, in the guard gap
// under the stack; any other bad access lies far from it.
bool IsStackOverflow(const siginfo_t* info, void* context) {
  uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  uintptr_t sp = StackPointer(context);
  constexpr uintptr_t kReach = 64 * 1024;
  return sp != 0 && address + kReach >= sp && address <= sp + kReach;
}

int FaultNumber(int signal_number, const siginfo_t* info, void* context) {
  switch (signal_number) {
    case SIGSEGV: return IsStackOverflow(info, context) ? kStackOverflow : kProtectionFault;
    case SIGBUS:
    case SIGABRT: return kBadPointer;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTOVF: return kArithmeticOverflow;
        case FPE_FLTOVF: return kFloatOverflow;
        case FPE_FLTUND: return kFloatUnderflow;
        case FPE_INTDIV:
        case FPE_FLTDIV: return kDivisionByZero;
        default: return kBadFloat;
      }
    default: return kProtectionFault;
  }
}

// Runs inside the signal: the record is written first with signal-safe code
// only, so that it exists whatever the rest of the exit chain (the kit's
// closing work, the hand-back of EXITINFO.BBS) manages to do afterwards.
void OnFaultSignal(int signal_number, siginfo_t* info, void* context) {
  int number = FaultNumber(signal_number, info, context);
  if (g_in_fault) _exit(g_watchdog_code != 0 ? g_watchdog_code : number);  // a fault while ending
  g_in_fault = 1;
  g_watchdog_code = number;
  g_error.active = true;
  g_error.number = number;
  g_error.where = LocationOf(InstructionPointer(context));
  FaultIdentity identity{doorkit::DoorDirectory().c_str(), doorkit::Node().c_str()};
  int failure =
      WriteFaultRecord(identity, number, g_error.where, SignalSafeNow(), WriteToLocalScreenRaw);
  g_error.recorded = true;
  int code = failure != 0 ? failure : number;
  ArmWatchdog(code);
  doorkit::EndProgram(code);
}

struct Frames {
  uintptr_t found = 0;
  bool left_program = false;  // passed the handler into the C++ runtime
};

// The first frame in the program's own code below the runtime's throw and
// terminate frames: where the escaping exception was thrown.
_Unwind_Reason_Code FindThrowSite(_Unwind_Context* context, void* arg) {
  auto* frames = static_cast<Frames*>(arg);
  uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_NO_REASON;
  bool own = InProgramCode(ip);
  if (!own) {
    frames->left_program = true;
  } else if (frames->left_program) {
    frames->found = ip - 1;  // the call instruction, not the return address
    return _URC_END_OF_STACK;
  }
  return _URC_NO_REASON;
}

[[noreturn]] void StartRunTimeError(int number, FaultLocation where) {
  g_error.active = true;
  g_error.number = number;
  g_error.where = where;
  g_error.recorded = false;
  doorkit::EndProgram(number);
}

void OnRunError(int number, uintptr_t code_address) {
  StartRunTimeError(number, LocationOf(code_address));
}

void OnTerminate() {
  int number = kUnhandledException;
  if (std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      number = kHeapOverflow;
    } catch (...) {}
  }
  Frames frames;
  _Unwind_Backtrace(FindThrowSite, &frames);
  StartRunTimeError(number, frames.found != 0 ? LocationOf(frames.found) : FaultLocation{});
}

void InstallSignal(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

volatile bool g_never = false;

[[gnu::noinline]] int RecurseForever(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (g_never) return frame[0];
  return RecurseForever(depth + 1) + frame[0];
}

}  // namespace

RunTimeError& PendingRunTimeError() { return g_error; }

void InstallFaultHandlers() {
  PrepareSignalSafeClock();
  g_local_screen_fd = doorkit::LocalScreenFd();

  stack_t alternate{};
  alternate.ss_sp = g_signal_stack;
  alternate.ss_size = sizeof g_signal_stack;
  sigaltstack(&alternate, nullptr);

  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
    InstallSignal(signal_number, OnFaultSignal);
  std::set_terminate(OnTerminate);
  doorkit::SetRunErrorHandler(OnRunError);
}

void NoteLocalScreen() { g_local_screen_fd = doorkit::LocalScreenFd(); }

// The faults are made on purpose for the door's own handlers to catch, so
// the undefined-behaviour sanitizer of a sanitizer build leaves them alone.
__attribute__((no_sanitize("undefined"))) void RaiseTestFault() {
  const std::string name = settings::TestFault();
  if (name == "segv") {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (name == "fpe") {
    volatile int one = 1;
    volatile int zero = 0;
    volatile int quotient = one / zero;
    (void)quotient;
  } else if (name == "stack") {
    RecurseForever(0);
  } else if (name == "alloc") {
    volatile size_t too_much = SIZE_MAX / 2;
    void* volatile memory = ::operator new(too_much);
    (void)memory;
  } else if (name == "throw") {
    throw std::runtime_error("test fault");
  } else if (name == "io101") {
    doorkit::RunError(101);
  } else if (name.starts_with("exit:")) {
    doorkit::EndProgram(static_cast<int>(*settings::WholeNumber(name.substr(5), 0, 255)));
  }
}
