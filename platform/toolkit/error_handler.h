#pragma once
#include <string>
#include <vector>

// The toolkit's one error handler. Every table, index and screen failure of
// the manager comes here as a code and a detail message that names the
// failing operation in brackets ("... [USE/OpenDbf]").
//
// Loud (the default): the handler shows the code's text, the detail message,
// "Error # " + code, "Program halted." and "Press any key to continue.",
// then ends the program with the code as its exit status.
// Quiet: nothing is shown and the program goes on; the code and message are
// kept as the last error and the failing operation returns its failure to
// the caller.
namespace toolkit {

// The text of a code: toolkit codes (210 "Not a dBASE data file" ...),
// DOS and run-time I/O codes (2 "File not found" ...); "Unknown error" else.
std::string ErrorCodeText(int code);

// Reports a failure. Returns only in quiet mode.
void ReportError(int code, const std::string& message);

void SetQuietErrors(bool quiet);
bool QuietErrors();

// The program's closing work (the manager closes its table and indexes as
// Quit does), run once: after a loud error's display, before the program
// ends with the code, and by an orderly end (orderly_end.h). Errors inside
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

}  // namespace toolkit
