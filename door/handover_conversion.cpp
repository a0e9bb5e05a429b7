#include "door/handover_conversion.h"

#include "door/exitinfo_conversion.h"
#include "door/fault_handler.h"
#include "platform/doorkit/door_kit.h"

namespace {

// The SuperBBS password lives here, in memory only, from the forward
// conversion to the hand-back.
exitinfo::MappingMemory& Memory() {
  static exitinfo::MappingMemory memory;
  return memory;
}

}  // namespace

void ConvertExitInfo() {
  ConversionSettings settings;  // the door passes no directory: the current one
  if (doorkit::DebugLogOn()) {
    settings.trace_path = doorkit::DoorDirectory() + "DEBUG" + doorkit::Node() + ".JPD";
  }
  HandoverFlags& flags = Handover();
  bool hand_back = flags.converted;
  if (hand_back) flags.ra200 = doorkit::Ra200();  // the kit may have cleared it
  int code = RunExitInfoConversion(settings, flags, Memory());
  if (!hand_back) doorkit::SetRa200(flags.ra200);
  if (code == 5) doorkit::EndProgram(code);
  if (code != 0) doorkit::RunError(code);  // a failed write: a fatal I/O error
}
