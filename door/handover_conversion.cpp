#include "door/handover_conversion.h"

HandoverFlags& Handover() {
  static HandoverFlags flags;
  return flags;
}

void ConvertExitInfo() {}
