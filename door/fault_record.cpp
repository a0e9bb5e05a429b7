#include "door/fault_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "door/identity.h"
#include "door/termination_texts.h"
#include "platform/base/ascii.h"
#include "platform/base/io_error.h"
#include "platform/base/settings.h"

// Only the addresses of these two linker symbols are used; their char type means nothing.
extern "C" char __executable_start;  // the load address, from the linker
extern "C" char etext;               // the end of the program's code

namespace {

// A fixed-size text under construction; what does not fit is cut off.
template <size_t kCapacity>
class FixedText {
 public:
  void Add(const char* text) {
    while (*text != '\0') AddChar(*text++);
  }
  void Add(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) AddChar(text[i]);
  }
  void AddChar(char c) {
    // One byte stays reserved for the terminator, so a 1024-byte text holds at most 1023
    // characters and data() is a valid C string after every step.
    if (length_ + 1 < sizeof text_) text_[length_++] = c;
    text_[length_] = '\0';
  }
  void AddNumber(long value) {
    if (value < 0) {
      AddChar('-');
      value = -value;
    }
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are added in reverse; testing at the end makes 0 print as
    // "0".
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) AddChar(digits[--count]);
  }
  // Keeps the last two decimal digits with a leading zero: 7 gives "07", 123 gives "23".
  void AddTwoDigits(int value) {
    AddChar(static_cast<char>('0' + value / 10 % 10));
    AddChar(static_cast<char>('0' + value % 10));
  }
  void AddHex4(uint16_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) AddChar(kDigits[(value >> shift) & 0xF]);
  }
  void AddCrLf() { Add("\r\n"); }
  const char* data() const { return text_; }
  size_t size() const { return length_; }

 private:
  char text_[kCapacity] = {};
  size_t length_ = 0;
};

using LineText = FixedText<1024>;
using PathText = FixedText<PATH_MAX>;

void AddLogLineStart(LineText& line, const LocalTime& when) {
  line.Add(" ! ");
  line.AddTwoDigits(when.month);
  line.AddChar('-');
  line.AddTwoDigits(when.day);
  line.AddChar('-');
  line.AddTwoDigits(when.year % 100);
  line.Add("  ");
  line.AddTwoDigits(when.hour);
  line.AddChar(':');
  line.AddTwoDigits(when.minute);
  line.AddChar(':');
  line.AddTwoDigits(when.second);
  line.Add("   ");
}

void AddFaultText(LineText& line, int number) {
  line.Add(FaultPrefix(number));
  if (const char* description = FaultDescription(number)) {
    line.Add(description);
  } else {
    line.AddNumber(number);
  }
}

void AddErrorAt(LineText& line, int number, FaultLocation where, const char* open,
                const char* close) {
  line.Add("Error : ");
  line.AddNumber(number);
  line.Add(open);
  line.AddHex4(where.segment);
  line.AddChar(':');
  line.AddHex4(where.offset);
  line.Add(close);
}

// The log's name as it exists in the directory (the upper-case `name`
// itself first, then any case), else the upper-case name a new file gets.
// Reads the directory with getdents64, which, unlike opendir, does not
// allocate.
void ResolveLogPath(PathText& path, const char* directory, const char* name) {
  path.Add(directory);
  const char* found = name;
  char chosen[256] = {};
  PathText exact;
  exact.Add(directory);
  exact.Add(name);
  struct stat st;
  int fd = lstat(exact.data(), &st) == 0
               ? -1
               : ::open(directory[0] != '\0' ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    ssize_t n;
    while (found == name && (n = getdents64(fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        auto* entry = reinterpret_cast<dirent64*>(buffer + at);
        if (ascii::EqualIgnoringCase(entry->d_name, name) &&
            std::strlen(entry->d_name) < sizeof chosen) {
          std::memcpy(chosen, entry->d_name, std::strlen(entry->d_name) + 1);
          found = chosen;
          break;
        }
        at += entry->d_reclen;
      }
    }
    ::close(fd);
  }
  path.Add(found);
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    // An interrupted write is retried; a short one continues with the remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dos::ErrorFromErrno(errno);
    if (n == 0) return dos::kDiskWriteError;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// The existing log as dos::OpenExisting opens a file (a link only when it
// is the door's own user's, an ordinary file only, never waiting on a FIFO),
// without allocating.
int OpenExistingLog(const char* path) {
  struct stat before;
  const bool named = lstat(path, &before) == 0;
  // A missing file passes this test, so that open sets the ENOENT on which AppendSafely decides to
  // create the log.
  if (named && !S_ISLNK(before.st_mode) && !S_ISREG(before.st_mode)) {
    errno = EACCES;
    return -1;
  }
  const bool own_link = named && S_ISLNK(before.st_mode) && before.st_uid == geteuid();
  int fd = ::open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | (own_link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) errno = EACCES;
    return -1;
  }
  struct stat st;
  // Checks the opened file itself, since the name may have changed after lstat or may be a link to
  // something else.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Appends in one write; a new file gets the header in front.
int AppendSafely(const char* path, const LineText& header, const LineText& text) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = OpenExistingLog(path);
    bool is_new = false;
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
      // Another process created the log in between, so the next round opens it as existing and
      // adds no second header.
      if (fd < 0 && errno == EEXIST) continue;
      is_new = true;
    }
    if (fd < 0) return dos::ErrorFromErrno(errno);
    // Header and text hold at most 1023 characters each, and their 2046 fit here uncut.
    FixedText<2048> all;
    if (is_new) all.Add(header.data(), header.size());
    all.Add(text.data(), text.size());
    int result = WriteAll(fd, all.data(), all.size());
    // A close error counts only if the write succeeded; the first error wins.
    if (::close(fd) != 0 && result == 0) result = dos::ErrorFromErrno(errno);
    return result;
  }
  return dos::kAccessDenied;
}

bool g_clock_fixed = false;
LocalTime g_fixed_time;
long g_utc_offset_seconds = 0;

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void CivilFromDays(long days, int& year, int& month, int& day) {
  // Moves day 0 to 1 March of year 0, so a leap day falls at the end of its counted year. For
  // 1970-01-01, days becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives
  // day 1, month 1 and year 369 + 1600 + 1 = 1970.
  days += 719468;
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long doe = days - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

FaultLocation LocationOf(uintptr_t code_address) {
  uintptr_t relative = code_address - reinterpret_cast<uintptr_t>(&__executable_start);
  // An address 0x12345 past the load address becomes 0001:2345; bits above the low 32 are dropped.
  return {static_cast<uint16_t>(relative >> 16), static_cast<uint16_t>(relative)};
}

bool InProgramCode(uintptr_t code_address) {
  return code_address >= reinterpret_cast<uintptr_t>(&__executable_start) &&
         code_address < reinterpret_cast<uintptr_t>(&etext);
}

int WriteFaultRecord(const FaultIdentity& identity, int number, FaultLocation where,
                     const LocalTime& when, ScreenSink screen) {
  LineText screen_lines;
  AddLogLineStart(screen_lines, when);
  AddErrorAt(screen_lines, number, where, " @ ", "");
  screen_lines.AddCrLf();
  AddLogLineStart(screen_lines, when);
  AddFaultText(screen_lines, number);
  screen_lines.AddCrLf();
  // The screen gets its lines before any file work, so a failing log cannot suppress them.
  if (screen != nullptr) screen(screen_lines.data(), screen_lines.size());

  LineText log_lines;
  AddLogLineStart(log_lines, when);
  AddErrorAt(log_lines, number, where, " (", ")");
  log_lines.AddCrLf();
  AddLogLineStart(log_lines, when);
  AddFaultText(log_lines, number);
  log_lines.AddCrLf();
  // The second line end leaves a blank line between records.
  log_lines.AddCrLf();

  LineText header;
  header.Add("Error Log Generated by ");
  header.Add(kProgramId);
  header.Add(" On Node ");
  header.Add(identity.node);
  header.AddCrLf();
  header.Add(" \r\n");

  LineText name;
  name.Add(kErrorLogPrefix);
  name.Add(identity.node);
  name.Add(".LOG");
  PathText path;
  ResolveLogPath(path, identity.door_directory, name.data());
  return AppendSafely(path.data(), header, log_lines);
}

void PrepareSignalSafeClock() {
  g_clock_fixed = settings::FixedClock().has_value();
  if (g_clock_fixed) g_fixed_time = Now();
  // localtime_r may take locks and allocate, so it runs here and only the offset is kept; a later
  // daylight-saving change is not followed.
  time_t now = std::time(nullptr);
  tm parts;
  localtime_r(&now, &parts);
  g_utc_offset_seconds = parts.tm_gmtoff;
}

LocalTime SignalSafeNow() {
  if (g_clock_fixed) return g_fixed_time;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long local = static_cast<long>(ts.tv_sec) + g_utc_offset_seconds;
  long days = local / 86400;
  long seconds = local % 86400;
  // Remainders keep the sign of the dividend: local -1 gives seconds -1 on day 0, corrected to
  // 86399 on day -1, which is 23:59:59.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  LocalTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}
