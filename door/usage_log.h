#pragma once
#include <string>

// GTVDUSE.LOG, the sysop's record of every visit.
enum UsageLogKind { kStartLine = 1, kEvent = 2, kEndOfVisit = 3 };

// One open-append-close per line; the first line creates the file with its
// header. A file error ends the program with the I/O error number.
void WriteUsageLog(int kind, const std::string& text);
