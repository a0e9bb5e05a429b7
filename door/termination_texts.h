#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The texts of the door's termination handling, each a function of the exit
// code or error number alone.

// What the termination notice and the error log say for one exit code.
struct TerminationReason {
  int code;
  std::vector<std::string> screen_lines;  // after "GTVD 1.01 - Terminate - "
  const char* log_text;                   // nullptr: no log is written
};

// The row for `code`, or nullptr for a code without an entry.
const TerminationReason* FindReason(int code);

// The error-log text for an exit code: the table's text, or the code in
// decimal for a code without one.
std::string ReasonLogText(int code);
// The notice's reason lines for the low 8 bits of an exit code.
std::vector<std::string> ReasonScreenLines(int code);

// A run-time error's text: category prefix plus description, e.g. 101 gives
// "I/O ERROR : Disk write error", 216 gives "FATAL ERROR : 216".
std::string FaultText(int number);
const char* FaultPrefix(int number);
// The description alone, nullptr for a number without one.
const char* FaultDescription(int number);

// Exactly four upper-case hexadecimal digits.
std::string Hex4(uint16_t value);
