#pragma once
#include <cstdint>
#include <string>

// GTVD.CFG, read once at start-up.
struct DoorConfig {
  bool flip_flag = false;
  char flag_set = ' ';      // 'A' to 'D'
  uint8_t flag_number = 0;  // 1 to 8
  uint8_t board = 1;        // Hudson board of the note to the sysop; 0 posts nothing
  std::string message_path;
};

// Reads door directory + "GTVD.CFG"; when it is missing, tells the local
// screen and ends the program with exit code 2.
void ReadDoorConfig();
const DoorConfig& Config();

// Inverts the configured flag of the caller (when the flag-change switch is on).
void ChangeUserFlag();
