#pragma once
#include <string_view>

// The manager's built-in screen library: six named forms drawn cell for cell.
namespace toolkit {

// Draws the form `name` (Main, GvOpen, RecBar, DataWin, CmdKeys, PwdWin; any
// letter case). A name not in the library goes to the error handler with
// code 2: "ERROR: Screen <name> not found in linked screen library [PopLibMem]".
// Returns false when the handler is quiet and the form was not drawn.
bool PopLibMem(std::string_view name);
bool FormExists(std::string_view name);

}  // namespace toolkit
