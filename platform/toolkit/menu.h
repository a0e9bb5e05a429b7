#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/toolkit/keys.h"

// Pop-up menus and bar menus.
namespace toolkit {

// The item chosen: its number from 1 and its hot letter (upper case), or
// item 0 and ' ' on Escape. `end_key` is the key that ended the menu
// (Key::kEnter for Enter or a hot letter; Key::kLeft or Key::kRight when
// they chose in a pop-up; for a bar menu Up, Down, PgUp, PgDn, Home or End,
// which choose the lit item; Key::kEsc with item 0).
struct MenuChoice {
  int item = 0;
  char letter = ' ';
  Key end_key = Key::kEsc;
};

// Runs whenever the lit item changes (and once at the start), with the item
// number; the manager writes its help line there.
using MenuHelp = std::function<void(int item)>;

// A framed pop-up whose top-left corner is at (col, row). Items are split at
// ';'; the letter in brackets ("[R]ebuild") is the hot key and is shown
// without its brackets in the hot colour. Up/Down move (wrapping), Enter,
// Left, Right or a hot letter choose; Escape gives item 0. The screen under
// the menu is restored before it returns.
MenuChoice Menu(int col, int row, std::string_view items, const MenuHelp& help = {},
                int first_item = 1);

// A bar menu over a form already drawn: the items are the words found on
// `row` between columns `from` and `to` (blank-separated; a 0xFF byte joins
// two words into one item). Each word's hot letter is the one drawn in a
// colour different from the rest of the word, else its first letter. The lit
// word is drawn in `lit_attr`. Left/Right move and wrap; Enter or a hot
// letter choose; Up, Down, PgUp, PgDn, Home and End end the menu with the
// lit word chosen; Escape gives item 0. The lit item starts where the last
// bar menu ended (the menu state, see PushMenu).
MenuChoice BarMenu(int row, int from, int to, uint8_t lit_attr, const MenuHelp& help = {});

// The menu state (the bar menu's last lit item): saved and restored.
void PushMenu();
void PopMenu();
int BarMenuItem();
void SetBarMenuItem(int item);

}  // namespace toolkit
