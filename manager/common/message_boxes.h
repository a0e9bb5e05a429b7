#pragma once
#include <string_view>

// The manager's three message boxes; their lines are split at ";". Each
// beeps first unless silent mode is on.

// Title "ERROR" in yellow and white on red until a key is pressed.
void ErrorBox(std::string_view text);
// Removes itself after 1.5 seconds.
void NoticeBox(std::string_view text);
// Stays until a key is pressed.
void ResultBox(std::string_view text);
