// The door's outside files: the drop files the BBS leaves (DORINFO1.DEF and
// EXITINFO.BBS in any of its layouts), GTVD.CFG and the Hudson message base.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/exitinfo_conversion.h"
#include "platform/base/little_endian.h"
#include "platform/doorkit/door_kit.h"
#include "platform/doorkit/internal/kit_internal.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// The layouts a fuzz input may ask for with its first byte, so that most
// inputs reach a conversion rather than a size nobody reads; "as is" keeps
// the length the input has.
struct ExitInfoShape {
  size_t size;              // 0: as is
  const char* environment;  // QUICK or SBBS set for the 644-byte layouts
};
const ExitInfoShape kShapes[] = {
    {0, nullptr},   {644, "QUICK"},  {644, "SBBS"},   {702, nullptr},
    {903, nullptr}, {1493, nullptr}, {2363, nullptr}, {0, nullptr},
};

// The backup a forward conversion leaves for a file of that size.
std::string BackupName(size_t size, const char* environment) {
  const std::string variable = environment == nullptr ? "" : environment;
  switch (size) {
    case 644: return variable == "QUICK" ? "EXITINFO.275" : "EXITINFO.117";
    case 702: return "EXITINFO.276";
    case 903: return "EXITINFO.280";
    case 1493: return "EXITINFO.110";
    default: return "";
  }
}

constexpr size_t kRa200Size = 2363;
constexpr size_t kRa200Least = 2277;  // the kit reads up to the RIP flag at 2276

void SetOnly(const char* variable) {
  unsetenv("QUICK");
  unsetenv("SBBS");
  if (variable != nullptr) setenv(variable, "1", 1);
}

std::set<std::string> Without(std::set<std::string> names, const std::string& name) {
  names.erase(name);
  return names;
}

}  // namespace

void FuzzDorinfo(const uint8_t* data, size_t size) {
  const std::string dir = FreshFuzzDir("dorinfo");
  WriteFuzzFile(dir + "DORINFO1.DEF", std::vector<uint8_t>(data, data + size));
  int code = RunUntilEndProgram([&] { doorkit::internal::ReadDorinfo(dir + "DORINFO1.DEF"); });
  FuzzCheck(code == -1 || code == doorkit::kNoDorinfo,
            "DORINFO1.DEF ends the door with " + std::to_string(code));
  if (code == -1) {
    const doorkit::CallerInfo& caller = doorkit::Caller();
    FuzzCheck(caller.minutes_left >= 0 && caller.minutes_left <= 100000,
              "minutes left out of range");
  }
}

// Detection and forward conversion, the kit's RA 2.00 reader and flag
// toggle on what the door then sees, and the hand-back.
void FuzzExitInfo(const uint8_t* data, size_t size) {
  const ExitInfoShape& shape = kShapes[size > 0 ? data[0] % 8 : 0];
  std::vector<uint8_t> original(size > 0 ? data + 1 : data, data + size);
  if (shape.size != 0) original.resize(shape.size, 0);
  SetOnly(shape.environment);

  const std::string dir = FreshFuzzDir("exitinfo");
  const std::string exitinfo = dir + "EXITINFO.BBS";
  const std::string trace = "DEBUG01.JPD";
  WriteFuzzFile(exitinfo, original);
  ConversionSettings settings{dir, dir + trace};
  HandoverFlags flags;
  exitinfo::MappingMemory memory;
  int rc = RunExitInfoConversion(settings, flags, memory);
  FuzzCheck(rc == 0, "forward conversion returned " + std::to_string(rc));
  std::set<std::string> names = Without(FuzzDirNames(dir), trace);
  if (flags.converted) {
    const std::string backup = BackupName(original.size(), shape.environment);
    FuzzCheck(names == std::set<std::string>{"EXITINFO.BBS", backup}, "files after the conversion");
    FuzzCheck(ReadFuzzFile(dir + backup) == original, "the backup is not the foreign record");
    FuzzCheck(ReadFuzzFile(exitinfo).size() == kRa200Size,
              "converted EXITINFO.BBS is not 2363 bytes");
  } else {
    FuzzCheck(names == std::set<std::string>{"EXITINFO.BBS"}, "an unconverted file gained company");
    FuzzCheck(ReadFuzzFile(exitinfo) == original, "an unconverted file was changed");
  }

  const size_t seen = ReadFuzzFile(exitinfo).size();
  int code = RunUntilEndProgram([&] { doorkit::internal::ReadExitInfo(exitinfo); });
  FuzzCheck(code == (seen >= kRa200Least ? -1 : doorkit::kNoExitInfo),
            "the kit's reader ends with " + std::to_string(code) + " for " + std::to_string(seen) +
                " bytes");
  if (code == -1) {
    int flag = 1 + (size > 1 ? data[1] % 32 : 0);
    code = RunUntilEndProgram([&] { doorkit::ToggleUserFlag(flag); });
    FuzzCheck(code == -1, "toggling a flag ends with " + std::to_string(code));
  }

  if (flags.converted) {
    rc = RunExitInfoConversion(settings, flags, memory);
    FuzzCheck(rc == 0, "hand-back returned " + std::to_string(rc));
    FuzzCheck(Without(FuzzDirNames(dir), trace) == std::set<std::string>{"EXITINFO.BBS"},
              "files after the hand-back");
    FuzzCheck(ReadFuzzFile(exitinfo).size() == original.size(),
              "hand-back changed the record size");
  }
  SetOnly(nullptr);
}

void FuzzDoorConfig(const uint8_t* data, size_t size) {
  const std::string dir = FreshFuzzDir("door");
  WriteFuzzFile(dir + "GTVD.CFG", std::vector<uint8_t>(data, data + size));
  doorkit::SetDoorDirectory(dir);
  int code = RunUntilEndProgram(ReadDoorConfig);
  FuzzCheck(code == -1, "GTVD.CFG ends the door with " + std::to_string(code));
  FuzzCheck(Config().flag_number <= 9, "flag number not a digit");
}

// The input holds the base: MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS and
// MSGHDR.BBS each as a 16-bit length (0xFFFF: the file is missing) and its
// bytes, then MSGTXT.BBS to the end. Before them a board byte and a text
// length byte. A post either lands whole or leaves every file as it was,
// less the torn tail of an earlier post it may cut back first.
void FuzzHudsonBase(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS",
                                       "MSGTXT.BBS"};
  if (size < 2) return;
  const int board = 1 + data[0] % 200;
  const size_t text_length = size_t{data[1]} * 8;
  size_t at = 2;
  const std::string dir = FreshFuzzDir("hudson");
  std::vector<std::vector<uint8_t>> before(5);
  std::vector<bool> present(5, true);
  for (int i = 0; i < 5; ++i) {
    size_t length = size - at;
    if (i < 4) {
      if (size - at < 2) return;
      length = le::U16(data, at);
      at += 2;
      if (length == 0xFFFF) {
        present[static_cast<size_t>(i)] = false;
        continue;
      }
      if (length > size - at) length = size - at;
    }
    before[static_cast<size_t>(i)].assign(data + at, data + at + length);
    at += length;
    WriteFuzzFile(dir + kNames[i], before[static_cast<size_t>(i)]);
  }
  const std::set<std::string> names = FuzzDirNames(dir);

  doorkit::MessageHeader header;
  header.board = board;
  header.who_to = "Sysop";
  header.who_from = "GTVD";
  header.subject = "A note";
  header.post_date = "12-22-26";
  header.post_time = "14:55";
  std::vector<std::string> lines;
  for (size_t done = 0; done < text_length; done += 64)
    lines.push_back(std::string(63, 'x') + "\r");
  int rc = doorkit::PostMsg(header, lines, static_cast<int>(lines.size()), dir);

  FuzzCheck(FuzzDirNames(dir) == names, "posting changed the set of files");
  // A post may first cut back the torn tail of an earlier one: what is left
  // of each file is the start of what was there, MSGINFO.BBS aside.
  auto kept_start = [&](int i, size_t added) {
    const std::vector<uint8_t> now = ReadFuzzFile(dir + kNames[i]);
    const std::vector<uint8_t>& old = before[static_cast<size_t>(i)];
    if (now.size() < added || now.size() - added > old.size()) return false;
    return std::equal(now.begin(), now.end() - static_cast<long>(added), old.begin());
  };
  if (rc != 0) {
    if (present[0])
      FuzzCheck(ReadFuzzFile(dir + kNames[0]) == before[0], "a refused post changed MSGINFO.BBS");
    for (int i = 1; i < 5; ++i) {
      if (!present[static_cast<size_t>(i)]) continue;
      FuzzCheck(kept_start(i, 0), std::string("a refused post changed ") + kNames[i]);
    }
    return;
  }
  FuzzCheck(ReadFuzzFile(dir + kNames[0]).size() == before[0].size(),
            "a post changed the size of MSGINFO.BBS");
  const size_t growth[] = {0, 3, 36, 187};
  for (int i = 1; i < 4; ++i) {
    FuzzCheck(kept_start(i, growth[i]), std::string("a post grew ") + kNames[i] + " wrongly");
  }
  FuzzCheck(ReadFuzzFile(dir + kNames[4]).size() % 256 == 0,
            "MSGTXT.BBS not whole blocks after a post");
}
