/*
 * Wraps the toolkit's boxes with the manager's beep and error colours. The colours and title are
 * toolkit-wide settings, so the error box sets them, waits for the key and puts them back.
 */
#include "manager/common/message_boxes.h"

#include "manager/common/manager_state.h"
#include "platform/toolkit/colors.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"

namespace {

void BeepUnlessSilent() {
  if (!Manager().silent) toolkit::Beep();
}

}  // namespace

void ErrorBox(std::string_view text) { ErrorBox(toolkit::BoxText(text)); }

void ErrorBox(const toolkit::BoxText& text) {
  using namespace toolkit;
  Colors& colors = CurrentColors();
  // A copy, whereas `colors` refers to the live settings; the two changed entries are restored
  // from it.
  Colors before = colors;
  colors.box_frame = Attr(kYellow, kRed);
  colors.box_text = Attr(kWhite, kRed);
  SetBoxTitle("ERROR");
  BeepUnlessSilent();
  WaitBox(text);
  SetBoxTitle("Information");
  colors.box_frame = before.box_frame;
  colors.box_text = before.box_text;
}

// Waits for no key, but holds the caller up until the box is gone.
void NoticeBox(std::string_view text) {
  BeepUnlessSilent();
  toolkit::ShowBox(text);
  toolkit::Delay(1500);
  toolkit::CloseBox();
}

void ResultBox(std::string_view text) {
  BeepUnlessSilent();
  toolkit::WaitBox(text);
}
