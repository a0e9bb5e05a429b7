/*
 * Scans the arguments from left to right for the options a person types at a shell. The first one
 * it answers ends the program, so after --version a bad option is never reached. If none matches,
 * the function returns and start-up goes on.
 */
#include "door/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/identity.h"

namespace {

constexpr int kUsageError = 64;  // EX_USAGE of sysexits.h

constexpr const char* kUsage =
    "Usage: gtvd [/N<node>] [/D] [/F] [/I] [/S | /H<handle>]\n"
    "       gtvd --help | --version\n"
    "The Grandtusk Password Bank door: the BBS starts it for one caller, in the\n"
    "node's directory (DORINFO1.DEF, EXITINFO.BBS); the bank's files are in the\n"
    "program directory (GTV_HOME, else the directory of gtvd).\n"
    "\n"
    "  /N<node>        node number for the logs (default 01)\n"
    "  /D              the kit's debug log DEBUG<node>.JPD\n"
    "  /F              never change the caller's flag\n"
    "  /I              release the serial port on exit without hanging up\n"
    "  /S              the caller is on standard input and output\n"
    "  /H<handle>      the caller is on the inherited socket <handle>\n"
    "  -h, --help, /?  this text\n"
    "  -V, --version   the version\n"
    "\n"
    "See gtvd(1).\n";

}  // namespace

void AnswerShellOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help" || arg == "/?") {
      std::fputs(kUsage, stdout);
      // The text may still sit in the stdio buffer, so only the flush shows whether it was
      // written; a failure gives 1.
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    if (arg == "-V" || arg == "--version") {
      std::printf("%s\n", kProgramId);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    // The known long options have exited by now, so --help=x or a bare -- lands here.
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "gtvd: unknown option %s\n%s", argv[i], kUsage);
      std::exit(kUsageError);
    }
  }
}
