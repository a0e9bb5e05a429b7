// gtv: the sysop's password bank manager.
#include <csignal>
#include <exception>
#include <new>

#include "manager/command_line.h"
#include "platform/base/error_handler.h"
#include "platform/base/secret_memory.h"

namespace {

// An allocation that fails anywhere ends the manager through its error
// handler (the terminal given back, the reason shown), never as an
// uncaught exception.
[[noreturn]] void OnTerminate() {
  bool out_of_memory = false;
  if (std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (...) {}
  }
  errors::LoudErrors loud;
  errors::ReportError(errors::kOutOfMemory, out_of_memory ? "No memory left for the work in hand."
                                                          : "An unexpected failure.");
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // The manager holds the access password and shows plain deposits: no
  // core file, no reading of its memory by others of the sysop's user.
  secret::ForbidDumps();
  // A file grown past the size limit (ulimit -f) is a write error the
  // manager reports and takes back, not a signal that kills it mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  std::set_terminate(OnTerminate);
  return RunManagerCommandLine(argc, argv);
}
