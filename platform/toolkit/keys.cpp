/*
 * Hands out keys one at a time, pushed-back ones first and then those of the running backend, and
 * turns key scripts into keys and keys into names through one table. KeyWaiting can only tell a
 * dropped key from a real one by reading it, so it pushes the real one back for the next ReadKey.
 */
#include "platform/toolkit/keys.h"

#include <array>
#include <cstdio>

#include "platform/base/cp437.h"
#include "platform/toolkit/internal/backend.h"
#include "platform/toolkit/screen.h"

namespace toolkit {
namespace {

struct KeyNameEntry {
  std::string_view name;
  Key key;
};
constexpr std::array<KeyNameEntry, 22> kKeyNames{{
    {"Up", Key::kUp},
    {"Down", Key::kDown},
    {"Left", Key::kLeft},
    {"Right", Key::kRight},
    {"PgUp", Key::kPgUp},
    {"PgDn", Key::kPgDn},
    {"Home", Key::kHome},
    {"End", Key::kEnd},
    {"Tab", Key::kTab},
    {"ShiftTab", Key::kShiftTab},
    {"CtrlLeft", Key::kCtrlLeft},
    {"CtrlRight", Key::kCtrlRight},
    {"Esc", Key::kEsc},
    {"Enter", Key::kEnter},
    {"Bs", Key::kBackspace},
    {"Del", Key::kDel},
    {"Ins", Key::kIns},
    {"CtrlW", Key::kCtrlW},
    {"CtrlU", Key::kCtrlU},
    {"F10", Key::kF10},
    {"Alt", Key::kAlt},
    {"Other", Key::kOther},
}};

// Used as a stack: of several keys pushed back, the last comes out first. It is separate from the
// backend, so its keys stay until read or forgotten.
std::vector<KeyPress> pushed_back;

// No key of the manager is bound to Alt: an Alt key is dropped rather than
// taken as the Escape a terminal sends it with; so is a key sequence no key
// stands for (kNone).
bool Dropped(const KeyPress& k) { return k.key == Key::kAlt || k.key == Key::kNone; }

}  // namespace

void PushBackKey(const KeyPress& key) { pushed_back.push_back(key); }
void ForgetPushedBackKeys() { pushed_back.clear(); }

std::vector<KeyPress> ParseKeyScript(std::string_view script) {
  std::vector<KeyPress> keys;
  size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '<') {
      size_t close = script.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view name = script.substr(i + 1, close - i - 1);
        if (name == "lt") {
          keys.push_back(CharKey('<'));
          i = close + 1;
          continue;
        }
        bool known = false;
        for (const auto& e : kKeyNames)
          if (e.name == name) {
            keys.push_back({e.key, 0});
            known = true;
          }
        // An unknown name, like a '<' with no '>' after it, falls through as plain text: "<Foo>"
        // gives the five keys '<', 'F', 'o', 'o' and '>'.
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    // One UTF-8 character, taken as code page 437.
    size_t len = 1;
    // The lead byte alone sets the length: 0xC3 takes two bytes, 0xE2 three. A character cut off
    // by the script's end is harmless, as substr stops there and the loop ends.
    unsigned char lead = static_cast<unsigned char>(script[i]);
    if (lead >= 0xF0)
      len = 4;
    else if (lead >= 0xE0)
      len = 3;
    else if (lead >= 0xC0)
      len = 2;
    std::string one = cp437::FromUtf8(script.substr(i, len));
    for (char c : one) keys.push_back(CharKey(static_cast<uint8_t>(c)));
    i += len;
  }
  return keys;
}

KeyPress ReadKey() {
  Backend* b = CurrentBackend();
  // A pushed-back key is returned without a Refresh, and even when no backend runs.
  if (!pushed_back.empty()) {
    KeyPress k = pushed_back.back();
    pushed_back.pop_back();
    return k;
  }
  // With no backend there is nothing to wait for; Escape lets a caller that leaves on it finish.
  if (!b) return {Key::kEsc, 0};
  Refresh();
  for (;;) {
    KeyPress k = b->ReadKey();
    if (!Dropped(k)) return k;
  }
}

bool KeyWaiting() {
  if (!pushed_back.empty()) return true;
  Backend* b = CurrentBackend();
  while (b && b->KeyWaiting()) {
    KeyPress k = b->ReadKey();  // one is there: this does not wait
    if (Dropped(k)) continue;
    PushBackKey(k);
    return true;
  }
  return false;
}

// Keys not listed here count as special, kAlt and kOther included, and so would a newly added Key.
bool IsSpecialKey(const KeyPress& k) {
  switch (k.key) {
    case Key::kChar:
    case Key::kTab:
    case Key::kEsc:
    case Key::kEnter:
    case Key::kBackspace:
    case Key::kCtrlW:
    case Key::kCtrlU:
    case Key::kNone: return false;
    default: return true;
  }
}

void AddKeys(std::string_view script) {
  if (Backend* b = CurrentBackend()) b->AddKeys(script);
}

std::string KeyName(const KeyPress& k) {
  if (k.key == Key::kChar) {
    char buf[16];
    if (k.ch >= 0x20 && k.ch < 0x7F) return std::string(1, static_cast<char>(k.ch));
    std::snprintf(buf, sizeof buf, "char 0x%02X", k.ch);
    return buf;
  }
  // kNone has no entry in the table and gets the fallback name.
  for (const auto& e : kKeyNames)
    if (e.key == k.key) return "<" + std::string(e.name) + ">";
  return "<None>";
}

}  // namespace toolkit
