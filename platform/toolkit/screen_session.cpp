/*
 * Both kinds of screen start through one routine, which attaches the new backend and then resets
 * the state that toolkit modules keep between screens.
 */
#include "platform/toolkit/screen_session.h"

#include <memory>
#include <utility>

#include "platform/toolkit/colors.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/internal/backend.h"
#include "platform/toolkit/menu.h"
#include "platform/toolkit/message_box.h"

namespace toolkit {
namespace {

void Start(std::unique_ptr<Backend> b) {
  ForgetPushedBackKeys();
  // Asked before the move below, which leaves b empty.
  bool colours = b->HasColors();
  AttachBackend(std::move(b));
  CurrentColors() = colours ? ColorScheme() : MonochromeScheme();
  // A new screen starts from the toolkit's defaults.
  SetBoxTitle("Information");
  SetBoxCentredVertically(true);
  ClearGets();
  SetFirstKeyReplaces(true);
  SetBarMenuItem(1);
  // Must follow AttachBackend, whose StopScreen removes the error display if a screen was up.
  InstallScreenErrorDisplay();
}

}  // namespace

void StartTerminalScreen() { Start(MakeTerminalBackend()); }
void StartHeadlessScreen(std::string_view key_script, bool colours) {
  Start(MakeHeadlessBackend(key_script, colours));
}

}  // namespace toolkit
