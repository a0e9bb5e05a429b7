// The BBS's drop files: DORINFO1.DEF (text) and the RemoteAccess 2.00
// EXITINFO.BBS (2363 bytes) from the node's directory.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/ascii.h"
#include "platform/base/cp437_case.h"
#include "platform/base/dos_file.h"
#include "platform/base/little_endian.h"
#include "platform/base/settings.h"
#include "platform/base/text_file.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

using internal::State;

namespace {

// EXITINFO.BBS, RemoteAccess 2.00: the fields the door uses.
constexpr size_t kExitInfoSize = 2363;
// Offsets count from 0 at the start of the record. A String field begins with its length byte, so
// the name takes bytes 241 to 276.
constexpr size_t kUserName = 241;     // String[35]
constexpr size_t kPasswordCrc = 624;  // LongInt
constexpr size_t kVoicePhone = 644;   // String[15]
constexpr size_t kFlags = 677;        // Byte[4]
constexpr size_t kRipMode = 2276;     // Boolean

// Set by ReadExitInfo and handed out by ExitInfoPath, so other kit code can find the same file
// again.
std::string g_exitinfo_path;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A number at the start of the text, or `fallback` when there is none.
long LeadingNumber(const std::string& text, long fallback) {
  // "38400 BAUD" gives 38400. With "abc" strtol does not move `end`, which tells a missing number
  // from a real 0.
  std::string t = Trim(text);
  char* end = nullptr;
  long n = std::strtol(t.c_str(), &end, 10);
  return end == t.c_str() ? fallback : n;
}

// Never returns, and the readers below count on that: they go on as if the line or size just
// checked were good.
[[noreturn]] void Damaged(const std::string& what, int code) {
  LocalColour(kLightRed);
  LocalWrite("\a" + what + "\r\n");
  EndProgram(code);
}

}  // namespace

namespace internal {

void ReadDorinfo(const std::string& path) {
  // A missing file has its own exit code; one that is there but cannot be read ends through
  // RunError instead.
  if (!dos::Exists(path)) EndProgram(kNoDorinfo);
  std::vector<std::string> lines;
  if (int err = dos::ReadAllLines(path, lines); err != 0) RunError(err);
  // The caller's name (lines 7 and 8) is the least a usable file holds.
  if (lines.size() < 8)
    Damaged("DORINFO1.DEF is incomplete (" + std::to_string(lines.size()) + " lines)", kNoDorinfo);
  auto line = [&](size_t n) { return n <= lines.size() ? Trim(lines[n - 1]) : std::string(); };

  CallerInfo& c = State().caller;
  c.bbs_name = ascii::Upper(line(1));
  std::string sysop_last = line(3);
  c.sysop_name = line(2) + (sysop_last.empty() ? "" : " " + sysop_last);
  std::string port = ascii::Upper(line(4));
  // The length test comes first because substr and the number need something after "COM". The
  // fallback -1 refuses "COMX", while "COM0" gives 0 and passes.
  if (port.size() < 4 || port.compare(0, 3, "COM") != 0 || LeadingNumber(port.substr(3), -1) < 0) {
    // The line is shown, not obeyed: control characters in it would steer the screen.
    std::string shown = line(4);
    for (char& ch : shown) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    }
    Damaged("DORINFO1.DEF names no COM port (line 4: \"" + shown + "\")", kNoDorinfo);
  }
  State().com_port = static_cast<int>(LeadingNumber(port.substr(3), 0));
  State().baud = LeadingNumber(line(5), 0);
  // Provisional: GetDorinfo sets it again from the transport really opened.
  c.local = State().com_port == 0;
  c.first_name = line(7);
  std::string last = line(8);
  c.full_name = cp437::ProperCase(c.first_name + (last.empty() ? "" : " " + last));
  std::string graphics = line(10);
  // Anything but "0" turns colours on; an empty or missing line leaves them off.
  c.ansi = !graphics.empty() && graphics != "0";
  // Without a number of minutes only inactivity limits the visit.
  long minutes = LeadingNumber(line(12), LONG_MIN);
  // LONG_MIN marks "no number", so a written 0 still counts as a limit of no minutes. The clamp
  // turns -5 into 0 and 200000 into 100000, which also keeps the cast within int.
  State().time_limited = minutes != LONG_MIN;
  c.minutes_left = State().time_limited ? static_cast<int>(std::clamp(minutes, 0L, 100000L)) : 0;
}

void ReadExitInfo(const std::string& path) {
  g_exitinfo_path = path;
  if (!dos::Exists(path)) EndProgram(kNoExitInfo);
  dos::File f;
  if (int err = f.Open(path, dos::OpenMode::kRead); err != 0) RunError(err);
  long long size = f.Size();
  // The RIP flag is the furthest field used, so 2277 bytes are enough. A negative size from a
  // failed call ends here too and is shown as 0.
  if (size < static_cast<long long>(kRipMode + 1)) {
    Damaged("EXITINFO.BBS is too short for RemoteAccess 2.00 (" +
                std::to_string(size < 0 ? 0 : size) + " bytes)",
            kNoExitInfo);
  }
  // Zero-filled to full length: a file of 2300 bytes leaves the last 63 at zero, and of a longer
  // one only the first 2363 are read.
  std::vector<uint8_t> rec(kExitInfoSize, 0);
  size_t want =
      size < static_cast<long long>(kExitInfoSize) ? static_cast<size_t>(size) : kExitInfoSize;
  if (int err = f.ReadExact(rec.data(), want); err != 0) RunError(err);
  f.Close();
  UserRecord& u = State().caller.user;
  u.name = le::ShortString(rec.data(), kUserName, 35);
  u.password_crc = le::U32(rec.data(), kPasswordCrc);
  u.voice_phone = le::ShortString(rec.data(), kVoicePhone, 15);
  for (size_t i = 0; i < 4; ++i) u.flags[i] = rec[kFlags + i];
  State().caller.rip = rec[kRipMode] != 0;
}

const std::string& ExitInfoPath() { return g_exitinfo_path; }

}  // namespace internal

// The order matters: the transport needs the port and speed from DORINFO, and the debug line at
// the end needs everything before it.
void GetDorinfo(const std::string& node, const std::string& path) {
  // Used as a plain prefix, so a path that is not empty must end in a slash or backslash.
  std::string prefix = path;
  for (char& c : prefix) {
    if (c == '\\') c = '/';
  }
  internal::ReadDorinfo(prefix + "DORINFO" + node + ".DEF");
  internal::ReadExitInfo(prefix + "EXITINFO.BBS");
  // GetSysDir: without the RemoteAccess system directory there is no RA 2.00.
  if (settings::RemoteAccessDirectory().empty()) State().ra200 = false;

  auto& s = State();
  s.transport_open = internal::OpenTransport(s.caller.local, s.com_port, s.baud);
  // The transport in use has the last word over the COM number in the drop file, since a
  // command-line switch may have chosen it.
  s.caller.local = internal::Transport() == internal::TransportKind::kLocal;
  internal::OpenLocalScreen();
  // Both clocks start at the same moment, after the files are read and the connection and screen
  // are opened.
  s.start_ms = s.last_key_ms = internal::NowMs();
  s.dorinfo_read = true;
  internal::Debug("GetDorinfo: " + s.caller.full_name + ", COM" + std::to_string(s.com_port) +
                  (s.caller.ansi ? ", ANSI" : "") + (s.caller.rip ? ", RIP" : "") +
                  (s.caller.local ? ", local" : "") + ", " + std::to_string(s.caller.minutes_left) +
                  " minutes");
}

const std::string& SwitchError() { return internal::TransportSwitchError(); }

// A local caller needs no port, so he counts as present even when no transport was opened.
bool FossilPresent() { return State().caller.local || State().transport_open; }

}  // namespace doorkit
