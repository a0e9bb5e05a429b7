#pragma once
#include <cstdint>

#include "platform/toolkit/cell.h"

// The colour settings every box, menu and field draws with. The manager sets
// them at start-up; PushColors/PopColors save and restore them whole.
namespace toolkit {

struct Colors {
  uint8_t text = Attr(kLightGray, kBlack);              // plain writes (TextAttr)
  uint8_t box_frame = Attr(kYellow, kMagenta);          // message box frame and title
  uint8_t box_text = Attr(kWhite, kMagenta);            // message box text and buttons
  uint8_t box_button_lit = Attr(kMagenta, kLightGray);  // the chosen button
  uint8_t menu_frame = Attr(kYellow, kMagenta);         // pop-up menu frame
  uint8_t menu_text = Attr(kWhite, kMagenta);           // pop-up menu items
  uint8_t menu_hot = Attr(kYellow, kMagenta);           // their hot letters
  uint8_t menu_lit = Attr(kMagenta, kLightGray);        // the lit item
  uint8_t prompt = Attr(kLightGray, kBlack);            // SayGet prompts
  uint8_t field = Attr(kCyan, kBlue);                   // input fields at rest
  uint8_t field_edit = Attr(kWhite, kBlack);            // the field being edited
  uint8_t browse_header = Attr(kYellow, kBlue);         // table view: field names
  uint8_t browse_text = Attr(kLightGray, kBlue);        // table view: cells
  uint8_t browse_lit = Attr(kBlack, kCyan);             // table view: the current cell
};

// The current settings; change them in place.
Colors& CurrentColors();
// The scheme for a colour or a monochrome display (black on light grey).
Colors ColorScheme();
Colors MonochromeScheme();

void PushColors();
void PopColors();

}  // namespace toolkit
