/*
 * Clears the whole row before writing, so a short text leaves no tail of a longer one.
 */
#include "manager/common/help_line.h"

#include "platform/toolkit/screen.h"

void ShowHelpLine(std::string_view text) {
  constexpr uint8_t kHelpAttr = toolkit::Attr(toolkit::kBlack, toolkit::kLightGray);
  toolkit::ClearRow(25, kHelpAttr);
  toolkit::WriteAt(2, 25, text, kHelpAttr);
}
