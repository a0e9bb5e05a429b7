/*
 * Lets the user pick an item from a framed pop-up or from words already drawn on a screen row. The
 * pop-up splits its item string and draws in a pushed window, popped before it returns; the bar
 * reads its items back from the screen cells and recolours them in place, so the form must be
 * drawn first. Both run a key loop that moves the lit item and tells the help callback. The bar's
 * last item outlives the call in a file-wide variable, which a small stack saves around nested
 * menus.
 */
#include "platform/toolkit/menu.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/base/cp437_case.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/internal/box_drawing.h"
#include "platform/toolkit/screen.h"

namespace toolkit {
namespace {

int bar_item = 1;
std::vector<int> saved_bar_items;

struct PopupItem {
  std::string text;  // brackets taken out
  int hot = 0;       // index of the hot letter in text
};

// Only the first bracket pair counts: "E[x]it" has open 1 and close 3, which gives the text "Exit"
// and hot 1, as the letter moves into the place of the '['. Without a pair, or with "[]", the text
// stays as written and hot stays 0.
PopupItem ParsePopupItem(std::string_view raw) {
  PopupItem item;
  size_t open = raw.find('[');
  size_t close = raw.find(']', open == std::string_view::npos ? 0 : open);
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1) {
    item.text = std::string(raw.substr(0, open)) +
                std::string(raw.substr(open + 1, close - open - 1)) +
                std::string(raw.substr(close + 1));
    item.hot = static_cast<int>(open);
  } else {
    item.text = raw;
  }
  return item;
}

char HotLetter(const std::string& text, int index) {
  if (index < 0 || index >= static_cast<int>(text.size())) return ' ';
  return static_cast<char>(cp437::KeyUpper(static_cast<uint8_t>(text[index])));
}

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

// A word found on a bar: its cells and where the highlight covers.
struct BarWord {
  int first, last;          // the word's columns
  int lit_first, lit_last;  // with a blank either side where there is one
  char hot;
};

std::vector<BarWord> FindBarWords(int row, int from, int to) {
  std::vector<BarWord> words;
  int col = from;
  while (col <= to) {
    if (IsBlank(CellAt(col, row).ch)) {
      ++col;
      continue;
    }
    BarWord w{col, col, col, col, ' '};
    while (w.last + 1 <= to && !IsBlank(CellAt(w.last + 1, row).ch)) ++w.last;
    // The hot letter is the one drawn in a colour the rest of the word lacks.
    std::map<uint8_t, int> uses;
    for (int c = w.first; c <= w.last; ++c) ++uses[CellAt(c, row).attr];
    int hot_col = w.first;
    // A word in one colour keeps its first letter hot. Otherwise the first column whose colour
    // occurs just once in the word wins; if no colour does, the first letter stays.
    if (uses.size() > 1)
      for (int c = w.first; c <= w.last; ++c)
        if (uses[CellAt(c, row).attr] == 1) {
          hot_col = c;
          break;
        }
    w.hot = static_cast<char>(cp437::KeyUpper(CellAt(hot_col, row).ch));
    // The highlight takes in one blank on either side but stays within `from` and `to`: with
    // `from` 1, a word in columns 3 to 6 is lit from 2 to 7.
    if (w.first - 1 >= from && IsBlank(CellAt(w.first - 1, row).ch)) w.lit_first = w.first - 1;
    if (w.last + 1 <= to && IsBlank(CellAt(w.last + 1, row).ch)) w.lit_last = w.last + 1;
    words.push_back(w);
    col = w.last + 1;
  }
  return words;
}

}  // namespace

MenuChoice Menu(int col, int row, std::string_view items, const MenuHelp& help, int first_item) {
  std::vector<PopupItem> list;
  size_t start = 0;
  for (;;) {
    size_t at = items.find(';', start);
    list.push_back(
        ParsePopupItem(items.substr(start, at == std::string_view::npos ? at : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  int width = 0;
  for (const PopupItem& i : list) width = std::max(width, static_cast<int>(i.text.size()));
  const int left = col, top = row, right = col + width + 3;
  const int bottom = row + static_cast<int>(list.size()) + 1;
  const Colors& colors = CurrentColors();
  PushWindow(left, top, right, bottom);
  DrawFrame(left, top, right, bottom, colors.menu_frame, colors.menu_text);
  HideCursor();

  const int count = static_cast<int>(list.size());
  // The split above adds an entry even for an empty item string, so count is at least 1 and the
  // clamp has a valid range.
  int lit = std::clamp(first_item, 1, count);
  auto draw = [&] {
    for (int i = 1; i <= count; ++i) {
      const PopupItem& item = list[i - 1];
      uint8_t base = i == lit ? colors.menu_lit : colors.menu_text;
      FillRect(left + 1, top + i, right - 1, top + i, ' ', base);
      WriteAt(left + 2, top + i, item.text, base);
      if (i != lit && !item.text.empty())
        PutCell(left + 2 + item.hot, top + i, static_cast<uint8_t>(item.text[item.hot]),
                colors.menu_hot);
    }
  };
  draw();
  if (help) help(lit);
  MenuChoice choice;
  for (;;) {
    KeyPress k = ReadKey();
    int before = lit;
    if (k.key == Key::kEsc) {
      choice = MenuChoice{};
      break;
    }
    if (k.key == Key::kEnter || k.key == Key::kLeft || k.key == Key::kRight) {
      choice = {lit, HotLetter(list[lit - 1].text, list[lit - 1].hot), k.key};
      break;
    }
    // Wraps on numbers that start at 1: with 3 items, Down from 3 gives 3 % 3 + 1 = 1 and Up from
    // 1 gives (1 + 3 - 2) % 3 + 1 = 3.
    if (k.key == Key::kDown)
      lit = lit % count + 1;
    else if (k.key == Key::kUp)
      lit = (lit + count - 2) % count + 1;
    else if (k.key == Key::kHome || k.key == Key::kPgUp)
      lit = 1;
    else if (k.key == Key::kEnd || k.key == Key::kPgDn)
      lit = count;
    else if (k.key == Key::kChar) {
      char want = static_cast<char>(cp437::KeyUpper(k.ch));
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const PopupItem& i) { return HotLetter(i.text, i.hot) == want; });
      if (it != list.end()) {
        choice = {static_cast<int>(it - list.begin()) + 1, want, Key::kEnter};
        break;
      }
    }
    if (lit != before) {
      draw();
      if (help) help(lit);
    }
  }
  PopWindow();
  return choice;
}

MenuChoice BarMenu(int row, int from, int to, uint8_t lit_attr, const MenuHelp& help) {
  std::vector<BarWord> words = FindBarWords(row, from, to);
  if (words.empty()) return MenuChoice{};
  const int count = static_cast<int>(words.size());
  int lit = std::clamp(bar_item, 1, count);
  // The cells under the highlight of one word. Each light() refills it, so unlight() must run for
  // the old word before light() runs for the next; that order also keeps a blank shared by two
  // neighbours right.
  std::vector<Cell> under;
  auto light = [&](int item) {
    const BarWord& w = words[item - 1];
    under.clear();
    for (int c = w.lit_first; c <= w.lit_last; ++c) {
      under.push_back(CellAt(c, row));
      PutCell(c, row, CellAt(c, row).ch, lit_attr);
    }
  };
  auto unlight = [&](int item) {
    const BarWord& w = words[item - 1];
    for (int c = w.lit_first; c <= w.lit_last; ++c) {
      const Cell& cell = under[c - w.lit_first];
      PutCell(c, row, cell.ch, cell.attr);
    }
  };
  HideCursor();
  light(lit);
  if (help) help(lit);
  MenuChoice choice;
  for (;;) {
    KeyPress k = ReadKey();
    int next = lit;
    switch (k.key) {
      case Key::kEsc: choice = MenuChoice{}; break;
      case Key::kEnter:
      case Key::kUp:
      case Key::kDown:
      case Key::kPgUp:
      case Key::kPgDn:
      case Key::kHome:
      case Key::kEnd: choice = {lit, words[lit - 1].hot, k.key}; break;
      case Key::kRight: next = lit % count + 1; break;
      case Key::kLeft: next = (lit + count - 2) % count + 1; break;
      case Key::kChar: {
        char want = static_cast<char>(cp437::KeyUpper(k.ch));
        for (int i = 1; i <= count; ++i)
          if (words[i - 1].hot == want) {
            choice = {i, want, Key::kEnter};
            break;
          }
        break;
      }
      default: break;
    }
    // A break inside the switch leaves only the switch, so the loop's end is decided here. Escape
    // needs its own test, because its item 0 looks the same as no choice yet.
    if (choice.item != 0 || k.key == Key::kEsc) break;
    if (next != lit) {
      unlight(lit);
      lit = next;
      light(lit);
      if (help) help(lit);
    }
  }
  unlight(lit);
  // A hot letter can choose a word that was not lit, so the choice comes first; after Escape the
  // lit word is remembered.
  bar_item = choice.item != 0 ? choice.item : lit;
  return choice;
}

// Saves the item without resetting it, so a nested bar starts from the same number, clamped to its
// own word count.
void PushMenu() { saved_bar_items.push_back(bar_item); }
void PopMenu() {
  if (saved_bar_items.empty()) return;
  bar_item = saved_bar_items.back();
  saved_bar_items.pop_back();
}
int BarMenuItem() { return bar_item; }
void SetBarMenuItem(int item) { bar_item = item; }

}  // namespace toolkit
