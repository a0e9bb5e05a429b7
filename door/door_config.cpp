#include "door/door_config.h"

namespace {
DoorConfig g_config;
}

void ReadDoorConfig() {}
const DoorConfig& Config() { return g_config; }
void ChangeUserFlag() {}
