#pragma once
#include <string>
#include <vector>

#include "platform/base/clock.h"

// The door's per-node logs beside its program file: the error log
// (GTVD + node + ".ERR") for abnormal ends and the fault log (".LOG") for
// run-time errors. Plain text, CR LF line ends.

// One dated record: " ! 06-15-94  14:03:22   Carrier Lost".
std::string LogLine(const LocalTime& when, const std::string& text);
// The two lines that start a new log, each with its CR LF.
std::string LogHeader(const std::string& program_id, const std::string& node);

std::string ErrorLogPath(const std::string& door_directory, const std::string& node);
std::string FaultLogPath(const std::string& door_directory, const std::string& node);

// Appends the lines (each gets CR LF) in one write, creating the log with its
// header first when it does not exist. 0 or the DOS error number.
int AppendLog(const std::string& path, const std::vector<std::string>& lines,
              const std::string& program_id, const std::string& node);
