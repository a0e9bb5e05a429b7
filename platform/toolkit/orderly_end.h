#pragma once

// The end of a program on a signal it catches (SIGHUP, SIGTERM, SIGINT,
// SIGQUIT) or when its terminal has gone (end of input, a read error): the
// closing work (error_handler.h) runs, the screen is cleared and the
// terminal given back, and the program ends with 128 + the signal's number
// (129 for a terminal that has gone, as for a hang-up).
namespace toolkit {

constexpr int kTerminalGoneCode = 129;

[[noreturn]] void EndOrderly(int code);

}  // namespace toolkit
