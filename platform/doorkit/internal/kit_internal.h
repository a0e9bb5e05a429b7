#pragma once
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/doorkit/door_kit.h"

// State and helpers shared by the kit's own files; the door sees door_kit.h only.
namespace doorkit::internal {

struct HotKey {
  char key = 0;
  HotKeyHandler handler = nullptr;
};

struct KitState {
  std::string node = "01";
  std::string program_id;
  std::string door_directory;
  bool release_port = false;
  bool ra200 = false;
  bool hot_keys_on = false;
  HotKey hot_keys[21];
  bool status_bar = false;
  bool debug_log = false;
  bool exiting =
      false;  // inside the exit chain: the caller may be gone, nothing more ends the door
  CallerInfo caller;
  bool dorinfo_read = false;
  long long start_ms = 0;  // when the drop files were read, for the time limit
  long long last_key_ms = 0;
  bool time_limited = false;
  int com_port = 0;
  long baud = 0;
  bool transport_open = false;
  int caller_attr = -1;  // last colour sent to the caller, -1 none yet
  int local_attr = -1;   // last colour sent to the local screen
};
KitState& State();

// Milliseconds of a steady clock.
long long NowMs();

// The caller's connection.
enum class TransportKind { kLocal, kStdio, kSocket, kSerial };
TransportKind Transport();
// Chooses /S or /H<n> from the command line (before the drop files say more).
void ChooseTransportFromSwitches(int argc, char** argv);
// Opens the connection once the drop file has named the port; false when
// it could not be opened.
bool OpenTransport(bool local, int com_port, long baud);
bool TransportOpen();
const std::string& TransportSwitchError();
// Sends bytes to the caller; ends the door with 7 when output stays
// blocked for the send time-out, with 1 when the caller is gone.
void TransportWrite(std::string_view bytes);
// Waits up to `ms` for input; appends what arrived from the caller (telnet
// commands taken out) to `caller`, and what the sysop typed on his terminal
// beside a remote caller, as typed, to `keyboard`. Returns false on end of
// input or carrier loss.
bool TransportRead(std::string& caller, std::string& keyboard, int ms);
bool CarrierPresent();
void CloseTransport();
// Puts the terminal and the line back as they were; async-signal-safe.
void RestoreTerminalState();

// The local screen (the sysop's view): UTF-8 when it is a UTF-8 terminal.
void OpenLocalScreen();
bool LocalScreenPresent();
// True when the caller and the local screen are the same stream (local mode).
bool LocalIsCaller();
bool LocalIsTerminal();
bool LocalIsUtf8();
std::string LocalTranslate(std::string_view cp437_text);
void LocalWriteRaw(std::string_view bytes);   // already translated, no cursor tracking
void LocalText(std::string_view cp437_text);  // translated, cursor tracked
// Text the door did not compose: glyphs for its control bytes, cursor tracked.
void LocalForeignText(std::string_view cp437_text);
// A Text's pieces, each its own way.
void LocalPieces(const Text& text);
int LocalRows();
int LocalColumns();
// Follows the local cursor through the text; returns the text, with CR LF
// put in where an 80-column terminal would wrap when wrap_at_80 is set.
std::string TrackCursor(std::string_view text, bool wrap_at_80 = false);
void ResetCursor();

// ANSI colour sequence for a PC attribute.
std::string AnsiColour(int background, int foreground, bool blink);

// Ends the door with a code raised by a signal, if one is pending.
void CheckPendingEnd();
// Scaled waiting that still notices signals.
void SleepMs(long long ms);

void Debug(std::string_view text);

// The two drop files, read into the kit's state; a missing or unusable
// file ends the program (4, 5 or the DOS error number).
void ReadDorinfo(const std::string& path);
void ReadExitInfo(const std::string& path);
// Where GetDorinfo found EXITINFO.BBS.
const std::string& ExitInfoPath();

// The caller's next key (code page 437), hot keys handled.
int WaitKey();
// Wipes every byte of input the kit has read and decoded (both streams),
// keeping the keys typed ahead: called once a masked field is read, so
// that the password in it stays nowhere in the kit.
void ForgetKeysRead();
// The most one TransportRead takes from each stream.
constexpr size_t kReadSize = 512;
// Bytes to both the caller and the local screen, in the current colour.
void Echo(std::string_view text);
void EchoText(const Text& text);

}  // namespace doorkit::internal
