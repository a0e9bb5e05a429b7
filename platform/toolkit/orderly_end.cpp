#include "platform/toolkit/orderly_end.h"

#include <cstdlib>

#include "platform/toolkit/error_handler.h"
#include "platform/toolkit/screen.h"

namespace toolkit {

void EndOrderly(int code) {
  RunClosingWork();
  StopScreen();
  std::exit(code);
}

}  // namespace toolkit
