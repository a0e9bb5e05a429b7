#include "door/door_config.h"

#include <string>

#include "door/usage_log.h"
#include "platform/base/ascii.h"
#include "platform/base/dos_file.h"
#include "platform/base/text_file.h"
#include "platform/doorkit/door_kit.h"

namespace {

DoorConfig g_config;

constexpr size_t kMaxLine = 255;

// BOARD: the three characters after "=", leading blanks skipped, the rest a
// decimal number or the board is 0; kept in one byte.
uint8_t ParseBoard(const std::string& value) {
  std::string three = value.substr(0, 3);
  size_t start = three.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  unsigned number = 0;
  for (size_t i = start; i < three.size(); ++i) {
    if (three[i] < '0' || three[i] > '9') return 0;
    number = number * 10 + static_cast<unsigned>(three[i] - '0');
  }
  return static_cast<uint8_t>(number & 0xFF);
}

// `whole` is the line as it stands in the file; all but MSGPATH's value see
// only its first 255 characters, as the door has always read them.
void ApplyLine(const std::string& whole, DoorConfig& config) {
  const std::string line = whole.substr(0, kMaxLine);
  if (line.empty() || line[0] == ';') return;
  size_t eq = line.find('=');
  // Keys count in the part before the "=", so that a value (a path holding
  // "board", a comment naming another key) never sets a second key.
  const std::string keys = ascii::Upper(line.substr(0, eq));
  const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
  if (keys.find("FLIPFLAG") != std::string::npos) config.flip_flag = true;
  if (keys.find("SETFLAG") != std::string::npos) {
    config.flag_set = value.empty() ? ' ' : ascii::Upper(value[0]);
    config.flag_number = (value.size() >= 2 && value[1] >= '0' && value[1] <= '9')
                             ? static_cast<uint8_t>(value[1] - '0')
                             : 0;
  }
  if (keys.find("BOARD") != std::string::npos) config.board = ParseBoard(value);
  if (keys.find("MSGPATH") != std::string::npos) {
    // The whole rest of the line: a Linux path outgrows the 79 characters
    // of a DOS one, and a long one even the 255 of a line.
    std::string path = eq == std::string::npos ? std::string() : whole.substr(eq + 1);
    path = ascii::TrimRight(path);
    for (char& c : path) {
      if (c == '\\') c = '/';  // a DOS-style prefix names the same directory here
    }
    config.message_path = path;
  }
}

}  // namespace

void ReadDoorConfig() {
  const std::string path = doorkit::DoorDirectory() + "GTVD.CFG";
  if (!dos::Exists(path)) {
    doorkit::LocalWrite("\aGTVD.CFG not found! Aborting......\r\n");
    doorkit::EndProgram(2);
  }
  g_config = DoorConfig{};
  dos::TextReader reader;
  if (int err = reader.Open(path); err != 0) doorkit::RunError(err);
  std::string line;
  while (reader.ReadLine(line)) ApplyLine(line, g_config);
  if (int err = reader.error(); err != 0) doorkit::RunError(err);
  reader.Close();
}

const DoorConfig& Config() { return g_config; }

void ChangeUserFlag() {
  doorkit::SendText(doorkit::kLightMagenta, "Changing Flag....");
  doorkit::SendLine(doorkit::kLightGrey, " \"so you won't be bothered again\"");
  WriteUsageLog(kEvent, "User flag reset");
  const char set = g_config.flag_set;
  const int number = g_config.flag_number;
  if (set >= 'A' && set <= 'D' && number >= 1 && number <= 8) {
    doorkit::ToggleUserFlag((set - 'A') * 8 + number);
  }
}
