#pragma once
#include <string_view>

#include "platform/toolkit/message_box.h"

// The manager's three message boxes; their lines are split at ";" (a
// toolkit::BoxText holds text that must not be, such as a path). Each
// beeps first unless silent mode is on.

// Title "ERROR" in yellow and white on red until a key is pressed.
void ErrorBox(std::string_view text);
void ErrorBox(const toolkit::BoxText& text);
// Removes itself after 1.5 seconds.
void NoticeBox(std::string_view text);
// Stays until a key is pressed.
void ResultBox(std::string_view text);
