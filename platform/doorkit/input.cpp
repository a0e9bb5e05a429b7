// The kit's input routines: questions, prompts, text and phone fields, the
// note editor's line. Echo goes out in the colour already set.
#include <algorithm>
#include <string>

#include "platform/base/ascii.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

using internal::Echo;
using internal::WaitKey;

namespace {

constexpr int kEnter = '\r';
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kSoftCr = 0x8D;

void EraseColumns(int n) {
  std::string s;
  // Step back, overwrite with a space, step back again: a bare backspace would move the cursor and
  // leave the character standing.
  for (int i = 0; i < n; ++i) s += "\b \b";
  Echo(s);
}

void Bell() { Echo("\a"); }

}  // namespace

char AskYesNo(const Text& prompt, int foreground) {
  SendText(foreground, prompt);
  for (;;) {
    char key = ascii::Upper(static_cast<char>(WaitKey()));
    if (key == 'Y' || key == 'N') {
      Echo(std::string(1, key));
      EraseColumns(prompt.Columns() + 1);
      internal::Debug(std::string("AskYesNo: ") + key);
      return key;
    }
  }
}

void PressAnyKey(const Text& prompt, int foreground) {
  SendText(foreground, prompt);
  WaitKey();
  EraseColumns(prompt.Columns());
}

std::string InputText(char mask, bool upper_case, int max_length) {
  std::string text;
  // One buffer from the start: growing would leave copies of a password
  // behind in freed memory.
  text.reserve(static_cast<size_t>(max_length));
  for (;;) {
    int key = WaitKey();
    if (key == kEnter) break;
    if (key == kBackspace || key == kDelete) {
      if (!text.empty()) {
        text.pop_back();
        EraseColumns(1);
      }
      continue;
    }
    if (key < 32 || key > 127) continue;
    if (static_cast<int>(text.size()) >= max_length) {
      Bell();
      continue;
    }
    char c = upper_case ? ascii::Upper(static_cast<char>(key)) : static_cast<char>(key);
    text += c;
    Echo(std::string(1, mask != '\0' ? mask : c));
  }
  Echo("\r\n");
  // What the caller types behind a mask never reaches the debug log, and
  // stays nowhere in the kit's input once the field is read.
  if (mask != '\0') internal::ForgetKeysRead();
  internal::Debug(mask != '\0' ? "InputText: (masked)" : "InputText: " + text);
  return text;
}

namespace {

// How the domestic number looks while it is typed: (NNN)NNN-NNNN.
std::string PhoneDisplay(const std::string& digits) {
  // A bracket or dash appears together with the digit before it: "12" shows as "(12" and "123" as
  // "(123)". Input compares the lengths before and after a key to know what to draw or erase.
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i == 0) s += '(';
    s += digits[i];
    if (i == 2) s += ')';
    if (i == 5) s += '-';
  }
  return s;
}

}  // namespace

std::string InputPhone(bool international) {
  std::string text;
  if (international) {
    text.push_back('+');
    Echo(text);
    // The "+" counts towards the 18, so 17 more characters fit, and the field then ends without
    // Enter. Backspace stops at the "+", and Enter alone returns just "+".
    while (text.size() < 18) {
      int key = WaitKey();
      if (key == kEnter) break;
      if (key == kBackspace || key == kDelete) {
        if (text.size() > 1) {
          text.pop_back();
          EraseColumns(1);
        }
        continue;
      }
      if ((key >= '0' && key <= '9') || key == '-') {
        text += static_cast<char>(key);
        Echo(std::string(1, static_cast<char>(key)));
      }
    }
  } else {
    std::string digits;
    for (;;) {
      int key = WaitKey();
      if (key == kEnter) break;
      if (key == kBackspace || key == kDelete) {
        if (!digits.empty()) {
          size_t before = PhoneDisplay(digits).size();
          digits.pop_back();
          // Going from "(123)" to "(12" erases two columns, since the bracket goes with its digit.
          EraseColumns(static_cast<int>(before - PhoneDisplay(digits).size()));
        }
        continue;
      }
      if (key < '0' || key > '9') continue;
      if (digits.size() >= 10) {
        Bell();
        continue;
      }
      size_t before = PhoneDisplay(digits).size();
      digits += static_cast<char>(key);
      Echo(PhoneDisplay(digits).substr(before));
    }
    // The returned form differs from the one on screen: ten digits give "123-456-7890". A dash is
    // added only when a digit follows, so "123" stays as it is.
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i == 3 || i == 6) text += '-';
      text += digits[i];
    }
  }
  Echo("\r\n");
  internal::Debug("InputPhone: " + text);
  return text;
}

std::string InputLine(int max_length, int tab_width, int foreground, std::string& carry) {
  std::string line = carry.substr(0, static_cast<size_t>(max_length));
  carry.clear();
  SendText(foreground, line);
  for (;;) {
    int key = WaitKey();
    if (key == kEnter) break;
    if (key == kBackspace || key == kDelete) {
      if (!line.empty()) {
        line.pop_back();
        EraseColumns(1);
      }
      continue;
    }
    if (key == '\t' && tab_width > 0) {
      int len = static_cast<int>(line.size());
      if (len >= max_length) break;
      int spaces = std::min(tab_width - len % tab_width, max_length - len);
      line.append(static_cast<size_t>(spaces), ' ');
      Echo(std::string(static_cast<size_t>(spaces), ' '));
      continue;
    }
    if (key < 32 || key == kDelete || key > 255) continue;  // a cursor or function key
    // 0x8D (small i grave) is the soft CR of the Hudson base's text, which
    // every reader skips: the note takes the letter without its accent, as
    // proper-casing does.
    if (key == kSoftCr) key = 'i';
    char c = static_cast<char>(key);
    if (static_cast<int>(line.size()) < max_length) {
      line += c;
      Echo(std::string(1, c));
      continue;
    }
    // Past the end: a space ends the line; a word moves to the next one.
    if (c != ' ') {
      size_t space = line.rfind(' ');
      if (space != std::string::npos) {
        std::string word = line.substr(space + 1);
        EraseColumns(static_cast<int>(word.size()));
        line.erase(space);
        carry = word;
      }
      carry += c;
    }
    break;
  }
  Echo("\r\n");
  internal::Debug("InputLine: " + line);
  return line;
}

}  // namespace doorkit
