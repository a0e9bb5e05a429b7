#include "platform/toolkit/input_field.h"
#include "platform/base/secret_memory.h"

#include <algorithm>
#include <vector>

#include "platform/base/cp437_case.h"
#include "platform/base/date_order.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/screen.h"

namespace toolkit {
namespace {

constexpr uint8_t kMaskChar = 254;

struct Field {
  int col, row, width;
  std::string* variable;
  FieldType type;
  bool upper;
  std::string original;  // the text as placed, width cells
};

std::vector<Field> fields;
bool first_key_replaces = true;
DateOrder date_order;

std::string Fit(std::string_view text, int width) {
  std::string s(text.substr(0, std::min<size_t>(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

bool IsSeparator(const Field& f, int pos) {
  // Looks at the original text, not the buffer, so separators stay put whatever is typed. In
  // "12/31/99" they are cells 2 and 5.
  return f.type == FieldType::kDate && pos < static_cast<int>(f.original.size()) &&
         f.original[pos] != ' ' && (f.original[pos] < '0' || f.original[pos] > '9');
}

int LogicalLength(const std::string& buf) {
  size_t end = buf.find_last_not_of(' ');
  return end == std::string::npos ? 0 : static_cast<int>(end) + 1;
}

void Draw(const Field& f, const std::string& buf, uint8_t attr) {
  // The mask runs to the last non-blank, so "a b  " shows three marks: inner blanks are covered,
  // the padding is not.
  int shown = f.type == FieldType::kMasked ? LogicalLength(buf) : 0;
  for (int i = 0; i < f.width; ++i) {
    // Needs a buffer of at least `width` characters, which is why Fit pads and the deletions below
    // add a blank.
    uint8_t ch = static_cast<uint8_t>(buf[i]);
    if (f.type == FieldType::kMasked) ch = i < shown ? kMaskChar : ' ';
    PutCell(f.col + i, f.row, ch, attr);
  }
}

bool Accepts(const Field& f, uint8_t ch, int pos) {
  switch (f.type) {
    case FieldType::kDate: return ch >= '0' && ch <= '9';
    case FieldType::kNumber: return (ch >= '0' && ch <= '9') || (ch == '-' && pos == 0);
    default: return ch >= 0x20;
  }
}

enum class Leave { kNext, kPrevious, kAccept, kEscape };

// Edits one field until a key leaves it.
Leave EditField(const Field& f, std::string& buf) {
  const uint8_t attr = CurrentColors().field_edit;
  int pos = 0;
  while (IsSeparator(f, pos)) ++pos;
  bool fresh = first_key_replaces && f.type != FieldType::kDate;
  auto step = [&](int from, int dir) {
    int p = from + dir;
    while (p >= 0 && p < f.width && IsSeparator(f, p)) p += dir;
    return p;
  };
  for (;;) {
    Draw(f, buf, attr);
    GotoXY(f.col + std::min(pos, f.width - 1), f.row);
    KeyPress k = ReadKey();
    switch (k.key) {
      case Key::kEsc: return Leave::kEscape;
      case Key::kCtrlW:
      case Key::kPgDn:
      case Key::kEnter:
      case Key::kTab:
      case Key::kDown:
      case Key::kUp:
      case Key::kShiftTab:
        // The table keeps dates as digits, so no impossible date leaves the form.
        if (f.type == FieldType::kDate && !date_order.Valid(buf)) {
          Beep();
          break;
        }
        if (k.key == Key::kCtrlW || k.key == Key::kPgDn) return Leave::kAccept;
        if (k.key == Key::kUp || k.key == Key::kShiftTab) return Leave::kPrevious;
        return Leave::kNext;
      case Key::kLeft:
        if (int p = step(pos, -1); p >= 0) pos = p;
        break;
      case Key::kRight:
        if (int p = step(pos, 1); p < f.width) pos = p;
        break;
      case Key::kHome:
        pos = 0;
        while (IsSeparator(f, pos)) ++pos;
        break;
      case Key::kEnd: pos = std::min(LogicalLength(buf), f.width - 1); break;
      case Key::kCtrlU:
        buf = f.original;
        pos = 0;
        while (IsSeparator(f, pos)) ++pos;
        break;
      case Key::kBackspace:
        if (pos > 0) {
          int p = step(pos, -1);
          if (p < 0) break;
          pos = p;
          if (f.type == FieldType::kDate)
            buf[pos] = ' ';
          else
            buf = buf.substr(0, pos) + buf.substr(pos + 1) + " ";
        }
        break;
      case Key::kDel:
        if (f.type == FieldType::kDate)
          buf[pos] = ' ';
        else if (pos < f.width)
          buf = buf.substr(0, pos) + buf.substr(pos + 1) + " ";
        break;
      case Key::kChar: {
        uint8_t ch = f.upper ? cp437::KeyUpper(k.ch) : k.ch;
        if (fresh) {
          buf.assign(f.width, ' ');
          pos = 0;
        }
        if (!Accepts(f, ch, pos) || pos >= f.width) {
          Beep();
          break;
        }
        buf[pos] = static_cast<char>(ch);
        pos = std::min(step(pos, 1), f.width);
        break;
      }
      default: continue;  // keys without a meaning here leave the fresh state alone
    }
    fresh = false;
  }
}

std::string Result(const Field& f, const std::string& buf) {
  // Only numbers are trimmed, " 42 " to "42"; the other types come back padded to the field's
  // width.
  if (f.type != FieldType::kNumber) return buf;
  size_t b = buf.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return buf.substr(b, buf.find_last_not_of(' ') - b + 1);
}

}  // namespace

void SayGet(int col, int row, std::string_view prompt, std::string* variable, FieldType type,
            int width, std::string_view picture) {
  if (width <= 0 || variable == nullptr) return;
  WriteAt(col, row, prompt, CurrentColors().prompt);
  Field f{col + static_cast<int>(prompt.size()),
          row,
          width,
          variable,
          type,
          picture == "@!",
          Fit(*variable, width)};
  if (type == FieldType::kDate && LogicalLength(f.original) == 0)
    f.original = Fit(date_order.Blank(), width);
  Draw(f, f.original, CurrentColors().field);
  fields.push_back(std::move(f));
}

void SetFirstKeyReplaces(bool on) { first_key_replaces = on; }

void SetDateOrder(DateOrder order) { date_order = order; }

bool ReadGets() {
  std::vector<Field> list = std::move(fields);
  fields.clear();
  if (list.empty()) return true;
  std::vector<std::string> bufs;
  for (const Field& f : list) bufs.push_back(f.original);
  const int count = static_cast<int>(list.size());
  int at = 0;
  bool accepted = false;
  for (;;) {
    Leave how = EditField(list[at], bufs[at]);
    Draw(list[at], bufs[at], CurrentColors().field);
    if (how == Leave::kEscape) break;
    if (how == Leave::kAccept) {
      accepted = true;
      break;
    }
    if (how == Leave::kPrevious) {
      at = std::max(at - 1, 0);
    } else if (at + 1 < count) {
      ++at;
    } else {
      accepted = true;
      break;
    }
  }
  HideCursor();
  for (int i = 0; i < count; ++i) {
    if (accepted) *list[i].variable = Result(list[i], bufs[i]);
    Draw(list[i], accepted ? bufs[i] : list[i].original, CurrentColors().field);
    // An access password, a deposit's fields.
    secret::Wipe(bufs[i]);
    secret::Wipe(list[i].original);
  }
  return accepted;
}

void ClearGets() { fields.clear(); }

void ShowGets() {
  for (const Field& f : fields) Draw(f, f.original, CurrentColors().field);
  fields.clear();
}

}  // namespace toolkit
