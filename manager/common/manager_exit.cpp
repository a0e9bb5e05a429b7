/*
 * Ends the program on a file error or with a farewell, and registers the closing work for other
 * endings. The farewell stops the screen before it prints, so its text lands on the terminal that
 * was given back.
 */
#include "manager/common/manager_exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "manager/common/manager_state.h"
#include "manager/dbf/dbf.h"
#include "platform/base/error_handler.h"
#include "platform/base/secret_memory.h"
#include "platform/toolkit/screen.h"

[[noreturn]] void EndOnFileError(int code, const std::string& message) {
  // Loud whatever the moment: this way out always ends the program.
  errors::LoudErrors loud;
  errors::ReportError(code, message);
  toolkit::StopScreen();  // not reached: a loud report ends the program
  std::exit(code);
}

[[noreturn]] void EndWithFarewell(const std::string& line, int ansi_color,
                                  const std::string& note) {
  toolkit::StopScreen();
  // Colour codes and carriage returns go only to a terminal; redirected output gets plain lines.
  const bool terminal = isatty(STDOUT_FILENO);
  if (terminal) {
    std::printf("\x1b[0;37;40m\x1b[2J\x1b[H\x1b[%dm%s\x1b[0m\r\n", ansi_color, line.c_str());
  } else {
    std::printf("%s\n", line.c_str());
  }
  if (!note.empty()) std::printf("%s%s", note.c_str(), terminal ? "\r\n" : "\n");
  std::fflush(stdout);
  std::exit(0);
}

void CloseTableOnEveryEnd() {
  // The table is closed while the record variable is still intact; the wipe comes last.
  errors::SetClosingWork([] {
    dbf::CloseAllAtExit();
    WipeRecordVariable();
  });
}

void WipeRecordVariable() {
  TableRecord& record = Manager().record;
  secret::Wipe(record.data(), record.size());
}
