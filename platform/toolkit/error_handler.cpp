#include "platform/toolkit/error_handler.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace toolkit {

namespace {

struct CodeText {
  int code;
  const char* text;
};

// Toolkit codes, then the DOS and run-time I/O codes the platform layer
// reports (platform/base/io_error.cpp).
constexpr CodeText kCodeTexts[] = {
    {100, "Disk read error"},
    {101, "Disk write error (probable cause: Disk Full)."},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {201, "Range check error"},
    {210, "Not a dBASE data file"},
    {211, "Invalid database field type encountered"},
    {212, "Request beyond range"},
    {213, "End of file found unexpectedly"},
    {214, "File already in use"},
    {215, "No database in use"},
    {216, "Invalid size"},
    {217, "Insufficient memory"},
    {219, "Cannot duplicate file handle"},
    {220, "Invalid parameter"},
    {221, "Index file not open"},
    {222, "Corrupted index file"},
    {223, "Index version mismatch"},
    {229, "dBASE IV memo files not supported"},
    {254, "Topaz internal error"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Insufficient memory"},
    {15, "Invalid drive number"},
    {25, "Seek error"},
    {32, "Sharing violation"},
    {80, "File exists"},
    {87, "Invalid parameter"},
    {161, "Device read/write fault"},
    {162, "Lock not granted"},
    {163, "Interrupted system call"},
    {164, "System error"},
};

struct HandlerState {
  bool quiet = false;
  int last_code = 0;
  std::string last_message;
  ErrorDisplay display = nullptr;
  ClosingWork closing = nullptr;
  bool reporting = false;
};

// Built on the first call, so an error reported while other files' globals are still being
// initialised finds a ready state.
HandlerState& State() {
  static HandlerState state;
  return state;
}

// Appends without clearing `lines`, which lets FormatErrorLines put the code text first. Empty
// text gives one empty line, and a trailing break adds one. Two equal characters are two breaks:
// "a\n\nb" gives "a", "" and "b".
void SplitLines(const std::string& text, std::vector<std::string>& lines) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      // LF CR and CR LF are one break each.
      if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != c) {
        ++i;
      }
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
}

void ShowPlain(const ErrorReport& report) {
  for (const std::string& line : FormatErrorLines(report)) {
    std::fprintf(stderr, "%s\r\n", line.c_str());
  }
  std::fflush(stderr);
  // Waits only on a terminal, so a run with piped input neither blocks here nor loses a byte of
  // its data.
  if (isatty(STDIN_FILENO)) {
    char c;
    (void)!read(STDIN_FILENO, &c, 1);
  }
}

}  // namespace

std::string ErrorCodeText(int code) {
  for (const CodeText& row : kCodeTexts) {
    if (row.code == code) return row.text;
  }
  return "Unknown error";
}

std::vector<std::string> FormatErrorLines(const ErrorReport& report) {
  std::vector<std::string> lines{report.code_text};
  SplitLines(report.message, lines);
  lines.push_back("Error # " + std::to_string(report.code));
  lines.push_back("Program halted.");
  lines.push_back("Press any key to continue.");
  return lines;
}

std::string ErrorSummaryLine(const ErrorReport& report) {
  std::vector<std::string> lines;
  SplitLines(report.message, lines);
  std::string joined;
  for (const std::string& line : lines) {
    // Empty lines are dropped so that doubled or trailing breaks leave no extra blanks in the
    // summary.
    if (line.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  return report.code_text + ": " + joined + " (error " + std::to_string(report.code) + ")";
}

void ReportError(int code, const std::string& message) {
  HandlerState& state = State();
  state.last_code = code;
  state.last_message = message;
  if (state.quiet) return;
  state.reporting = true;
  ErrorReport report{code, ErrorCodeText(code), message};
  if (state.display != nullptr) {
    state.display(report);
  } else {
    ShowPlain(report);
  }
  RunClosingWork();
  std::exit(code);
}

void SetClosingWork(ClosingWork work) { State().closing = work; }

void RunClosingWork() {
  HandlerState& state = State();
  ClosingWork work = state.closing;
  state.closing = nullptr;  // once, even should it end the program itself
  if (work == nullptr) return;
  const bool was_quiet = state.quiet;
  state.quiet = true;
  work();
  state.quiet = was_quiet;
}

bool ReportingError() { return State().reporting; }

void SetQuietErrors(bool quiet) { State().quiet = quiet; }
bool QuietErrors() { return State().quiet; }
int LastError() { return State().last_code; }
const std::string& LastErrorMessage() { return State().last_message; }

void ClearLastError() {
  State().last_code = 0;
  State().last_message.clear();
}

void SetErrorDisplay(ErrorDisplay display) { State().display = display; }

}  // namespace toolkit
