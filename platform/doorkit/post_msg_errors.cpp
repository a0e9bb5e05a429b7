// What a PostMsg result other than 0 means, for the door's log.
#include <string>

#include "platform/doorkit/internal/hudson_base.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

std::string PostMsgErrorText(int code) {
  switch (code) {
    case 0: return "";
    case hudson::kLockViolation: return "another writer held the message base locked";
    case hudson::kBadBoard: return "the board is not one of 1 to 200";
    case hudson::kBaseFull: return "the message base is full";
    case hudson::kDamagedBase: return "the message base files are damaged or do not agree";
    default: return "DOS error " + std::to_string(code);
  }
}

}  // namespace doorkit
