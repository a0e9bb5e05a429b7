/*
 * Turns exit codes and run-time error numbers into words for the sysop's screen and the logs. The
 * two are separate number ranges with a table each: 2 is the time limit as an exit code but "File
 * not found" as a run-time error. Exit codes are looked up through FindReason, run-time errors
 * through FaultDescription. Both return null for a number that is not listed, and the functions
 * that build log text then fall back on the bare number.
 */
#include "door/termination_texts.h"

#include <cstdio>

namespace {

// Exit codes that end the visit, the lines the sysop sees for them and the
// text the error log keeps. 0, 10 and 255 are not logged.
const std::vector<TerminationReason>& Reasons() {
  // FindReason hands out pointers into this vector; they stay valid because it is built once and
  // not changed afterwards. A null last field means that there is no log text.
  static const std::vector<TerminationReason> reasons = {
      {0, {"Normal termination"}, nullptr},
      {1, {"Carrier lost", "Who cut the damn wire!?"}, "Carrier Lost"},
      {2, {"Time limit exceeded", "Just not enough hours in the day...."}, "Time Limit Exceeded"},
      {3, {"User inactivity timeout", "Did ya fall asleep?"}, "User Inactivity Timeout"},
      {4, {"Dorinfo1.Def file not found"}, "Cannot Find Dorinfo1.Def"},
      {5, {"Exitinfo.Bbs file not found", "Wot appened ????"}, "Cannot Find ExitInfo.Bbs"},
      {6,
       {"Directory read/change error", "Hope ya got Norton's Tools...."},
       "Directory Change/Read Error"},
      {7, {"Character Transmit Timeout", "Hmmmm modem's gettin tired??"}, "CTS Timeout"},
      {8,
       {"RAXIT Semaphore forced Exit", "Sorry, Big Boss says we gotta go..."},
       "Forced Exit via RAXIT Semaphore"},
      {9, {}, "File Lock Timeout"},
      {10, {}, nullptr},
      {11, {"Bad command line switch"}, "Bad Command Line Switch"},
      {21, {"\aThis DOOR for RA 2.xx versions only!"}, "Need RA 2.xx version for this Door"},
      {255, {}, nullptr},
  };
  return reasons;
}

struct FaultRow {
  int number;
  const char* description;
};

// DOS, I/O, critical and fatal run-time errors a sysop may meet.
constexpr FaultRow kFaults[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {21, "Incorrect version of RemoteAccess"},
    {100, "Disk read error, read past eof on Typed File"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown diskette unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown diskette type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow (Not enough memory to run)"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
};

}  // namespace

const TerminationReason* FindReason(int code) {
  for (const TerminationReason& reason : Reasons()) {
    if (reason.code == code) return &reason;
  }
  return nullptr;
}

// A code that is not listed and a listed one without log text both give the number itself: 12
// gives "12" and 10 gives "10".
std::string ReasonLogText(int code) {
  const TerminationReason* reason = FindReason(code);
  if (reason != nullptr && reason->log_text != nullptr) return reason->log_text;
  return std::to_string(code);
}

std::vector<std::string> ReasonScreenLines(int code) {
  // Only the low byte chooses the lines, so 257 shows those of code 1. An unlisted code gives an
  // empty list, just as the listed codes 9, 10 and 255 do.
  const TerminationReason* reason = FindReason(code & 0xFF);
  return reason != nullptr ? reason->screen_lines : std::vector<std::string>{};
}

// The range alone decides, whether or not the number has a description. Zero, negative numbers and
// those from 250 up are unknown.
const char* FaultPrefix(int number) {
  if (number >= 1 && number <= 99) return "DOS ERROR : ";
  if (number >= 100 && number <= 149) return "I/O ERROR : ";
  if (number >= 150 && number <= 199) return "CRITICAL ERROR : ";
  if (number >= 200 && number <= 249) return "FATAL ERROR : ";
  return "UNKNOWN ERROR : ";
}

// The table has gaps inside the ranges of FaultPrefix, so a caller must be ready for null. The
// text is a string literal and need not be copied or freed.
const char* FaultDescription(int number) {
  for (const FaultRow& row : kFaults) {
    if (row.number == number) return row.description;
  }
  return nullptr;
}

// 2 gives "DOS ERROR : File not found", while 7, which has no row, gives "DOS ERROR : 7".
std::string FaultText(int number) {
  const char* description = FaultDescription(number);
  return FaultPrefix(number) +
         (description != nullptr ? std::string(description) : std::to_string(number));
}

// Upper-case hex with leading zeros: 31 gives "001F". A 16-bit value has at most four digits, so
// it fits the buffer together with its end mark.
std::string Hex4(uint16_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(value));
  return buffer;
}
