#pragma once
#include <cstdint>

// Keys as the manager sees them, whatever the terminal sends.
namespace toolkit {

enum class Key {
  kNone,
  kChar,  // a printable code page 437 character, in KeyPress::ch
  kUp,
  kDown,
  kLeft,
  kRight,
  kPgUp,
  kPgDn,
  kHome,
  kEnd,
  kTab,
  kShiftTab,
  kCtrlLeft,
  kCtrlRight,
  kEsc,
  kEnter,
  kBackspace,
  kDel,
  kIns,
  kCtrlW,
  kCtrlU,
  kF10,
  kAlt,    // Alt with a printable key (in KeyPress::ch); ReadKey drops it
  kOther,  // anything else (ignored by every routine)
};

struct KeyPress {
  Key key = Key::kNone;
  uint8_t ch = 0;  // for Key::kChar
  bool operator==(const KeyPress&) const = default;
};

inline KeyPress CharKey(uint8_t ch) { return {Key::kChar, ch}; }

}  // namespace toolkit
