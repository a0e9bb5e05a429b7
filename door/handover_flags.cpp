/*
 * Holds the one flags object that all callers share by reference.
 */
#include "door/handover_flags.h"

HandoverFlags& Handover() {
  static HandoverFlags flags;
  return flags;
}
