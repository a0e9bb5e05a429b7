#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doorkit/exit_chain.h"

// The door kit: drop files, the caller's connection, coloured output, input
// with time-outs and hot keys, the local status bar, the debug log, the user
// flag toggle, file display and the Hudson message base. The door's code
// calls only these operations.
namespace doorkit {

// Exit codes of the kit.
constexpr int kCarrierLost = 1;
constexpr int kTimeUsedUp = 2;
constexpr int kInactivity = 3;
constexpr int kNoDorinfo = 4;
constexpr int kNoExitInfo = 5;
constexpr int kTransmitTimeout = 7;
constexpr int kRaxitSemaphore = 8;
constexpr int kCtrlBreak = 255;

// PC text colours.
enum Colour : int {
  kBlack = 0,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// The caller's user record, read from EXITINFO.BBS (RemoteAccess 2.00).
struct UserRecord {
  std::string name;
  uint32_t password_crc = 0;
  std::string voice_phone;
  std::array<uint8_t, 4> flags{};
};

// What GetDorinfo learnt about the call.
struct CallerInfo {
  std::string full_name;  // proper-cased
  std::string first_name;
  std::string sysop_name;
  std::string bbs_name;  // upper case
  bool ansi = false;
  bool rip = false;
  bool local = false;  // DORINFO1.DEF names COM0
  int minutes_left = 0;
  UserRecord user;
};

// Kit state the door sets or reads. The kit starts in local mode, no ANSI,
// hot keys off.
void InitJPDoor();
// The same, also taking the transport switches /S (caller on standard input
// and output) and /H<n> (caller on the inherited socket handle n) from the
// command line; without them the drop file's COM port decides.
void InitJPDoor(int argc, char** argv);
void SetNode(const std::string& node);  // "01"
const std::string& Node();
void SetProgramId(const std::string& id);       // "GTVD 1.01", for the status bar
void SetDoorDirectory(const std::string& dir);  // ends in "/"
const std::string& DoorDirectory();
void SetReleasePortOnExit(bool release);  // switch /I

// Asks the kit to end the door with `code` at its next wait or output;
// safe to call from a signal handler. The kit's waits end the door through
// EndProgram, so the whole exit chain runs.
void RequestEnd(int code);

// Reads DORINFO1.DEF and EXITINFO.BBS from `path` (empty: the current
// directory); ends the program with 4 or 5 when one is missing. Clears the
// RA200 flag when the environment variable RA is empty (GetSysDir).
void GetDorinfo(const std::string& node, const std::string& path);
const CallerInfo& Caller();
// The RemoteAccess 2.00 flag, set by the conversion step before GetDorinfo.
void SetRa200(bool on);
bool Ra200();

bool FossilPresent();
// Why a transport switch (/H<n>) could not be followed: not a number, or
// no open handle of that number. Empty when the switches were sound; the
// caller is then not connected and nothing else is tried.
const std::string& SwitchError();

// Text the door did not compose (a name from DORINFO1.DEF or EXITINFO.BBS,
// a line read from a file) may hold control bytes that would drive a
// terminal: retitle it, write its clipboard, make it answer, reset it. On
// its way to a terminal such text goes through this one function:
// for the caller it stays code page 437 with each control byte (0-31, 127)
// as "?"; for the local screen it becomes UTF-8 with each control byte as
// its code page 437 glyph (ESC as the arrow the manager shows too).
enum class Viewer { kCaller, kLocalScreen };
std::string SafeForTerminal(std::string_view text, Viewer viewer);

// Marks text the door did not compose, for the output below.
struct Foreign {
  std::string_view text;
};

// Text for the output and prompts below: the door's own pieces go out as
// they are (its colours, bells, cursor moves and screens), Foreign pieces
// through SafeForTerminal. Plain strings convert to it.
class Text {
 public:
  struct Piece {
    std::string bytes;
    bool foreign = false;
  };
  Text() = default;
  Text(std::string_view own) { Add(own, false); }
  Text(const std::string& own) { Add(own, false); }
  Text(const char* own) { Add(own, false); }
  Text(Foreign foreign) { Add(foreign.text, true); }
  Text& operator+=(const Text& more);
  const std::vector<Piece>& pieces() const { return pieces_; }
  // What the caller receives.
  std::string ForCaller() const;
  // The bytes as they came, for the debug log (which writes control
  // characters as "^" and a letter).
  std::string Raw() const;
  // Screen columns the text takes (own control bytes take none).
  int Columns() const;

 private:
  void Add(std::string_view bytes, bool foreign);
  std::vector<Piece> pieces_;
};
Text operator+(Text first, const Text& second);

// Output to the caller and the local screen. Colours reach the caller only
// when he has ANSI.
void SendText(int background, int foreground, bool blink, const Text& text);
void SendLine(int background, int foreground, bool blink, const Text& text);
inline void SendText(int foreground, const Text& text) {
  SendText(kBlack, foreground, false, text);
}
inline void SendLine(int foreground, const Text& text) {
  SendLine(kBlack, foreground, false, text);
}
void NewLine();
void ClearScreen();
void EraseBack();
// Raw bytes to the caller only (cursor control for ANSI callers).
void SendRaw(std::string_view bytes);

// The local cursor, remembered so that an ANSI caller's cursor can be put
// back to the same place.
struct CursorPos {
  int column = 1;
  int row = 1;
};
CursorPos LocalCursor();
void PutCallerCursor(CursorPos pos);  // ANSI callers only

// Input. Every wait watches carrier, the time limit, inactivity, output
// blocked and the RAXIT semaphore, and runs hot-key handlers.
char AskYesNo(const Text& prompt, int foreground);  // 'Y' or 'N'
void PressAnyKey(const Text& prompt, int foreground);
// mask: '\0' echoes as typed. Control keys and codes above 127 are ignored.
// Behind a mask (a password) the kit wipes every copy of the input it read
// before it returns; keys typed ahead of the field's Enter are kept.
std::string InputText(char mask, bool upper_case, int max_length);
std::string InputPhone(bool international);
// The note editor's line: at most `max_length` characters, tabs to
// `tab_width`; a word that passes the end is returned in `carry` and starts
// the next line (pass it back in for that line).
std::string InputLine(int max_length, int tab_width, int foreground, std::string& carry);

using HotKeyHandler = void (*)();
void SetHotKey(int slot, char key, HotKeyHandler handler);  // slots 1 to 20
void HotKeysOn(bool on);

void StatusBar(bool on);
void RefreshStatusBar();

// The debug log: door directory + "DEBUG" + node + ".JPD".
void DebugLog(bool on);
bool DebugLogOn();
void DebugWrite(std::string_view text);

// Flips flag 1-32 (A1 to D8) of the caller's record in EXITINFO.BBS.
void ToggleUserFlag(int flag);

// Sends a sysop-made ANSI or RIPscrip screen (GTVOPEN.ANS, GTVOPEN.RIP) to
// the caller and the local screen as it is: its escape sequences are the
// point of it, and only the sysop writes the program directory's screens.
void ShowFile(const std::string& name, const std::string& directory);

// Waits, scaled by the environment variable GTVD_WAIT_SCALE (0: no waits).
void Delay(int milliseconds);

// The local console (the sysop's screen).
void LocalWrite(const Text& text);
void LocalColour(int foreground, int background = kBlack);
void LocalClear();
// The local screen's file descriptor, -1 when there is none: for the door's
// fault handler, which writes from inside a signal where the kit's own
// output cannot be used. Its texts are plain ASCII, so no translation.
int LocalScreenFd();

// A message for the Hudson message base.
struct MessageHeader {
  int board = 0;
  std::string who_to;
  std::string who_from;
  std::string subject;
  std::string post_date;  // MM-DD-YY
  std::string post_time;  // HH:MM
  uint8_t msg_attr = 0;
  uint8_t net_attr = 0;
};
// Appends one message; `lines` each end in CR. 0 when stored.
int PostMsg(const MessageHeader& header, const std::vector<std::string>& lines, int line_count,
            const std::string& directory);
// Why PostMsg did not store a message, in words; a DOS error number is
// given as "DOS error <n>".
std::string PostMsgErrorText(int code);

}  // namespace doorkit
