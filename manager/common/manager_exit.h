#pragma once
#include <string>

// The manager's ways out. Each gives the terminal back before it ends the
// program.

// A failed plain file operation (GTV.CFG, the usage log, UPW.DAT): the
// program ends at once with the DOS error number as exit status.
[[noreturn]] void EndOnFileError(int code);

// The screen is cleared in light grey on black, `line` is written in the
// colour `ansi_color` (an SGR number) on its own line, the terminal's own
// colours come back, and the program ends with exit code 0.
[[noreturn]] void EndWithFarewell(const std::string& line, int ansi_color);
