/*
 * Input goes byte by byte through a state machine whose position outlives the call, so pieces must
 * be fed in arrival order; output is doubled without any state.
 */
#include "platform/doorkit/internal/telnet_filter.h"

namespace doorkit::internal {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251, kDont = 254;  // WILL, WONT, DO, DONT: 251 to 254

}  // namespace

void TelnetFilter::Filter(std::string_view in, std::string& out) {
  for (char byte : in) {
    const unsigned char c = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::kData:
        if (c == kIac) {
          state_ = State::kIac;
        } else {
          out += byte;
        }
        break;
      case State::kIac:
        if (c == kIac) {
          out += byte;
          state_ = State::kData;
        } else if (c >= kWill && c <= kDont) {
          state_ = State::kOption;
        } else if (c == kSb) {
          state_ = State::kSub;
        } else {
          state_ = State::kData;
        }
        break;
      // The option byte is dropped whatever its value, even 255.
      case State::kOption: state_ = State::kData; break;
      case State::kSub:
        if (c == kIac) state_ = State::kSubIac;
        break;
      // Only SE right after IAC ends the block: 255 255 240 returns to kSub at the second 255, so
      // the 240 is dropped as content.
      case State::kSubIac: state_ = c == kSe ? State::kData : State::kSub; break;
    }
  }
}

std::string DoubleIac(std::string_view bytes) {
  std::string doubled;
  doubled.reserve(bytes.size());
  for (char c : bytes) {
    doubled += c;
    // The cast matters where char is signed: byte 255 would compare as -1.
    if (static_cast<unsigned char>(c) == kIac) doubled += c;
  }
  return doubled;
}

}  // namespace doorkit::internal
