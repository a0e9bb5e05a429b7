#pragma once
#include <string>
#include <string_view>

// Progress and error lines of the hand-over conversion, written into the
// door kit's debug log file one open-append-close per line, so that a line
// is on disk even when the program ends right after it. Never give it a
// password.
//
// A line: " * " + MM-DD-YY + two blanks + HH:MM:SS.hh + three blanks + text.
std::string TraceLineText(std::string_view text);

// Appends the line to `path`; does nothing when `path` is empty (the debug
// log is off). A debug log that cannot be written is not worth ending the
// door for, so failures are ignored.
void TraceLine(const std::string& path, std::string_view text);
