#pragma once
#include <string_view>

// Row 25, where the menus describe the command under the highlight: cleared,
// then the text from column 2.
void ShowHelpLine(std::string_view text);
