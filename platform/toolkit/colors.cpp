/*
 * Keeps the one set of drawing attributes in force and a stack of saved copies, restored last in,
 * first out, so nested screens can each change the set and give it back.
 */
#include "platform/toolkit/colors.h"

#include <vector>

namespace toolkit {
namespace {
Colors current;
std::vector<Colors> saved;
}  // namespace

Colors& CurrentColors() { return current; }

Colors ColorScheme() { return Colors{}; }

Colors MonochromeScheme() {
  const uint8_t plain = Attr(kLightGray, kBlack);
  const uint8_t inverse = Attr(kBlack, kLightGray);
  const uint8_t bright = Attr(kWhite, kBlack);
  // Starts from the colour defaults, so a member added to Colors needs its own line here.
  Colors c;
  c.text = plain;
  c.box_frame = inverse;
  c.box_text = inverse;
  c.box_button_lit = bright;
  c.menu_frame = inverse;
  c.menu_text = inverse;
  c.menu_hot = Attr(kWhite, kLightGray);
  c.menu_lit = bright;
  c.prompt = plain;
  c.field = inverse;
  c.field_edit = bright;
  c.browse_header = bright;
  c.browse_text = plain;
  c.browse_lit = inverse;
  return c;
}

void PushColors() { saved.push_back(current); }
void PopColors() {
  // back() on an empty vector is undefined; an extra pop changes nothing.
  if (saved.empty()) return;
  current = saved.back();
  saved.pop_back();
}

}  // namespace toolkit
