#pragma once
#include <string>

// The manager's ways out. Each gives the terminal back before it ends the
// program.

// A failed plain file operation (GTV.CFG, the usage log, UPW.DAT): the
// program ends at once with the DOS error number as exit status. The
// sysop is told why through the one error handler: its box while the
// screen is up, then one line on standard error. `message` names the file
// and the operation ("Cannot append to /bbs/gtv/GTVDUSE.LOG [LogComment]");
// it is UTF-8, as the system names files.
[[noreturn]] void EndOnFileError(int code, const std::string& message);

// The screen is cleared in light grey on black, `line` is written in the
// colour `ansi_color` (an SGR number) on its own line, the terminal's own
// colours come back, and the program ends with exit code 0. A `note`
// follows on a line of its own in the terminal's colours.
[[noreturn]] void EndWithFarewell(const std::string& line, int ansi_color,
                                  const std::string& note = "");

// From now on every way out that is not Quit nor a crash (a halt on an
// error, a caught signal, a terminal that has gone) closes the table and its
// indexes as Quit does, so the next start or `gtv --check` finds nothing to
// mend.
void CloseTableOnEveryEnd();

// The deposit last read or typed, gone from memory once the table is closed.
void WipeRecordVariable();
