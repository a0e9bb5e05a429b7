// Shows one of the door's built-in opening screens through the real door
// kit, for the end-to-end tests: started like the door (drop files in the
// current directory, /S for a caller on pipes), it sends the screen named by
// its first argument (plain, ansi or rip) and ends.
#include <string>

#include "door/opening_screens.h"
#include "platform/base/program_dir.h"
#include "platform/doorkit/door_kit.h"

int main(int argc, char** argv) {
  doorkit::InitJPDoor(argc, argv);
  doorkit::SetDoorDirectory(ProgramDirectory());
  doorkit::GetDorinfo("1", "");
  std::string screen = argc > 1 ? argv[1] : "";
  if (screen == "plain") ShowPlainScreen();
  if (screen == "ansi") ShowAnsiScreen();
  if (screen == "rip") ShowRipScreen();
  doorkit::EndProgram(0);
}
