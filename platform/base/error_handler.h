#pragma once
#include <string>
#include <vector>

// The manager's one error handler. Every table, index, screen and file
// failure of the manager comes here as a code and a detail message that names the
// failing operation in brackets ("... [USE/OpenDbf]").
//
// Loud (the default): the handler shows the code's text, the detail message,
// "Error # " + code, "Program halted." and "Press any key to continue.",
// then ends the program with the code as its exit status.
// Quiet (while a QuietErrors object lives): nothing is shown and the program
// goes on; the code and message are kept as the last error and the failing
// operation returns its failure to the caller.
// The handler draws nothing itself: the screen toolkit installs a display.
namespace errors {

// The table layer's numbers (the DOS and run-time ones are in io_error.h).
constexpr int kRangeCheck = 201;
constexpr int kNotADbaseFile = 210;
constexpr int kBadFieldType = 211;
constexpr int kBeyondRange = 212;
constexpr int kUnexpectedEnd = 213;
constexpr int kFileInUse = 214;
constexpr int kNoDatabase = 215;
constexpr int kInvalidSize = 216;
constexpr int kOutOfMemory = 217;
constexpr int kCannotDuplicateHandle = 219;
constexpr int kInvalidParameter = 220;
constexpr int kIndexNotOpen = 221;
constexpr int kCorruptedIndex = 222;
constexpr int kIndexVersionMismatch = 223;
constexpr int kDbase4Memo = 229;
constexpr int kInternalError = 254;

// The text of a code: table and index codes (210 "Not a dBASE data file" ...),
// DOS and run-time I/O codes (2 "File not found" ...); "Unknown error" else.
std::string ErrorCodeText(int code);

// Reports a failure. Returns only in quiet mode.
void ReportError(int code, const std::string& message);

// The mode for as long as the object lives; the mode before comes back on
// every way out of the scope, an early return or an exception included.
class ErrorModeScope {
 public:
  ErrorModeScope(const ErrorModeScope&) = delete;
  ErrorModeScope& operator=(const ErrorModeScope&) = delete;

 protected:
  explicit ErrorModeScope(bool quiet);
  ~ErrorModeScope();

 private:
  bool was_quiet_;
};

// Failures are kept, not shown, while it lives: for work that takes back
// what it did before it reports.
class QuietErrors : public ErrorModeScope {
 public:
  QuietErrors() : ErrorModeScope(true) {}
};

// Failures end the program while it lives, whatever the caller chose: for
// the ways out that must end it.
class LoudErrors : public ErrorModeScope {
 public:
  LoudErrors() : ErrorModeScope(false) {}
};

// The program's closing work (the manager closes its table and indexes as
// Quit does), run once: after a loud error's display, before the program
// ends with the code, and by an orderly end on a caught signal. Errors inside
// it are quiet.
using ClosingWork = void (*)();
void SetClosingWork(ClosingWork work);
void RunClosingWork();
// True from a loud report until the program ends: its display waits for a
// key even when the terminal has gone.
bool ReportingError();

// The last error reported (quiet or not) since the last ClearLastError; 0
// and "" when none.
int LastError();
const std::string& LastErrorMessage();
void ClearLastError();

// How a loud error is shown. The screen layer installs its own (a message
// box on the 80 x 25 screen that waits for a key, then leaves the terminal
// as it found it, then writes ErrorSummaryLine on standard error, so the
// reason stays readable after the screen is gone). Without a display the
// handler writes the plain lines to standard error and, when standard input
// is a terminal, waits for Enter. The handler ends the program with the code
// after the display returns.
struct ErrorReport {
  int code;
  std::string code_text;  // ErrorCodeText(code)
  std::string message;    // the detail message as reported
};
using ErrorDisplay = void (*)(const ErrorReport& report);
void SetErrorDisplay(ErrorDisplay display);  // nullptr restores the plain fallback

// The plain lines a loud error shows, in order: code text, message (split
// at its LF CR / CR LF line breaks), "Error # " + code, "Program halted.",
// "Press any key to continue.". Displays may use it to lay out their box.
std::vector<std::string> FormatErrorLines(const ErrorReport& report);

// The error on one line, for standard error once the terminal is given
// back: "File access denied: " + the message's lines joined by blanks +
// " (error 5)". Written after the program's name and ": ".
std::string ErrorSummaryLine(const ErrorReport& report);

}  // namespace errors
