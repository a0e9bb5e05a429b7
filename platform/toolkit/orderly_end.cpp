/*
 * Ends the program: closing work runs while the screen still stands, then exit handlers.
 */
#include "platform/toolkit/orderly_end.h"

#include <cstdlib>

#include "platform/base/error_handler.h"
#include "platform/toolkit/screen.h"

namespace toolkit {

void EndOrderly(int code) {
  errors::RunClosingWork();
  StopScreen();
  std::exit(code);
}

}  // namespace toolkit
