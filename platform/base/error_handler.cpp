/*
 * Takes each failure as a code and a message, records it, and then either returns to the caller or
 * ends the program, depending on the quiet flag. ReportError drives the loud path in a fixed
 * order: display, closing work, exit. The flag, last error, display and closing work sit in the
 * one HandlerState that State() returns, and ErrorModeScope objects switch the flag and put it
 * back. FormatErrorLines and ErrorSummaryLine turn the same report into a list of lines or a
 * single one, both by way of SplitLines.
 */
#include "platform/base/error_handler.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/io_error.h"

namespace errors {

namespace {

struct CodeText {
  int code;
  const char* text;
};

// Table and index codes, then the DOS and run-time I/O codes the platform layer
// reports (platform/base/io_error.cpp).
constexpr CodeText kCodeTexts[] = {
    {dos::kDiskReadError, "Disk read error"},
    {dos::kDiskWriteError, "Disk write error (probable cause: Disk Full)."},
    {dos::kFileNotAssigned, "File not assigned"},
    {dos::kFileNotOpen, "File not open"},
    {dos::kFileNotOpenForInput, "File not open for input"},
    {dos::kFileNotOpenForOutput, "File not open for output"},
    {dos::kInvalidNumericFormat, "Invalid numeric format"},
    {kRangeCheck, "Range check error"},
    {kNotADbaseFile, "Not a dBASE data file"},
    {kBadFieldType, "Invalid database field type encountered"},
    {kBeyondRange, "Request beyond range"},
    {kUnexpectedEnd, "End of file found unexpectedly"},
    {kFileInUse, "File already in use"},
    {kNoDatabase, "No database in use"},
    {kInvalidSize, "Invalid size"},
    {kOutOfMemory, "Insufficient memory"},
    {kCannotDuplicateHandle, "Cannot duplicate file handle"},
    {kInvalidParameter, "Invalid parameter"},
    {kIndexNotOpen, "Index file not open"},
    {kCorruptedIndex, "Corrupted index file"},
    {kIndexVersionMismatch, "Index version mismatch"},
    {kDbase4Memo, "dBASE IV memo files not supported"},
    {kInternalError, "Topaz internal error"},
    {dos::kFileNotFound, "File not found"},
    {dos::kPathNotFound, "Path not found"},
    {dos::kTooManyOpenFiles, "Too many open files"},
    {dos::kAccessDenied, "File access denied"},
    {dos::kBadHandle, "Invalid file handle"},
    {dos::kInsufficientMemory, "Insufficient memory"},
    {dos::kInvalidDrive, "Invalid drive number"},
    {dos::kSeekError, "Seek error"},
    {dos::kSharingViolation, "Sharing violation"},
    {dos::kFileExists, "File exists"},
    {dos::kInvalidParameter, "Invalid parameter"},
    {dos::kDeviceFault, "Device read/write fault"},
    {dos::kLockNotGranted, "Lock not granted"},
    {dos::kInterrupted, "Interrupted system call"},
    {dos::kSystemError, "System error"},
};

struct HandlerState {
  bool quiet = false;
  int last_code = 0;
  std::string last_message;
  ErrorDisplay display = nullptr;
  ClosingWork closing = nullptr;
  bool reporting = false;
};

// Built on first use, so it is ready even for a call made while other globals are still being set
// up.
HandlerState& State() {
  static HandlerState state;
  return state;
}

// "a\r\n\r\nb" gives "a", "" and "b", while "\n\n" counts as two breaks. The last line is added
// even when empty, so an empty text gives one empty line.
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
  // With input from a file or pipe there is nobody to press a key, so the program goes on at once.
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
    // Empty lines are dropped so that no double blanks appear: code 5 with "Open
    // failed\r\n\r\n[USE]" gives "File access denied: Open failed [USE] (error 5)".
    if (line.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  return report.code_text + ": " + joined + " (error " + std::to_string(report.code) + ")";
}

void ReportError(int code, const std::string& message) {
  HandlerState& state = State();
  // Recorded before the quiet test, since a quiet caller learns of the failure through LastError.
  state.last_code = code;
  state.last_message = message;
  if (state.quiet) return;
  // Set before the display runs, so that the display can already ask ReportingError; nothing sets
  // it back.
  state.reporting = true;
  ErrorReport report{code, ErrorCodeText(code), message};
  if (state.display != nullptr) {
    state.display(report);
  } else {
    ShowPlain(report);
  }
  RunClosingWork();
  // exit does not unwind the stack, so destructors of the callers' local objects do not run; what
  // must be closed belongs in the closing work. The parent process sees only the low eight bits of
  // the code, enough for the table codes up to 254.
  std::exit(code);
}

// Saving the earlier mode lets scopes nest: a LoudErrors inside a QuietErrors gives quiet back
// when it ends.
ErrorModeScope::ErrorModeScope(bool quiet) : was_quiet_(State().quiet) { State().quiet = quiet; }
ErrorModeScope::~ErrorModeScope() { State().quiet = was_quiet_; }

void SetClosingWork(ClosingWork work) { State().closing = work; }

void RunClosingWork() {
  HandlerState& state = State();
  ClosingWork work = state.closing;
  state.closing = nullptr;  // once, even should it end the program itself
  if (work == nullptr) return;
  // A failure reported inside the work is then recorded and returned from, instead of starting a
  // second display and exit.
  QuietErrors quiet;
  work();
}

bool ReportingError() { return State().reporting; }

int LastError() { return State().last_code; }
// A reference to the stored text: the next report or ClearLastError changes it, so copy it to keep
// it.
const std::string& LastErrorMessage() { return State().last_message; }

void ClearLastError() {
  State().last_code = 0;
  State().last_message.clear();
}

void SetErrorDisplay(ErrorDisplay display) { State().display = display; }

}  // namespace errors
