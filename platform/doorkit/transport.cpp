// The caller's connection: the local terminal, standard input and output,
// an inherited socket (telnet-aware), or a serial port with carrier on DCD.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/cp437.h"
#include "platform/base/secret_memory.h"
#include "platform/base/settings.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit::internal {

namespace {

TransportKind g_kind = TransportKind::kLocal;
int g_socket_handle = -1;
std::string g_switch_error;  // a transport switch that cannot be followed
int g_in = -1;
int g_out = -1;
int g_keyboard = -1;  // the sysop's keyboard beside a remote caller: a terminal on stdin
bool g_open = false;
bool g_gone = false;  // the caller went away during the exit chain

// What we changed and must put back, kept in plain variables so that the
// restore can run from a signal handler.
bool g_saved_tty = false;
int g_tty_fd = -1;
termios g_tty_saved{};
int g_flags_fd[2] = {-1, -1};
int g_flags_saved[2] = {0, 0};

bool g_serial = false;
bool g_modem_lines = false;  // the device reports DCD (a pty or null-modem stand-in does not)
termios g_serial_saved{};

// Telnet input state: IAC sequences are taken out of the caller's input.
enum class Telnet { kData, kIac, kOption, kSub, kSubIac };
Telnet g_telnet = Telnet::kData;

constexpr unsigned char kIac = 255;

void MakeNonBlocking(int slot, int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  g_flags_fd[slot] = fd;
  g_flags_saved[slot] = flags;
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Raw keys: no line editing, no echo, no output processing. Ctrl-C stays a
// signal only on the local keyboard (Ctrl-Break); other job-control keys
// are switched off so that a caller can never suspend the door.
void MakeRaw(int fd, bool keep_break) {
  if (!isatty(fd) || tcgetattr(fd, &g_tty_saved) != 0) return;
  termios raw = g_tty_saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  if (keep_break) {
    raw.c_lflag |= ISIG;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  } else {
    raw.c_lflag &= ~ISIG;
  }
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) == 0) {
    g_tty_fd = fd;
    g_saved_tty = true;
  }
}

speed_t SpeedFor(long baud) {
  struct Pair {
    long baud;
    speed_t speed;
  };
  static const Pair kSpeeds[] = {
      {300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
  };
  speed_t best = B38400;
  for (const Pair& p : kSpeeds) {
    if (p.baud <= baud) best = p.speed;
  }
  return best;
}

// COMn is /dev/ttyS(n-1) unless GTVD_COMn names another device.
std::string SerialDevice(int com_port) {
  if (std::string dev = settings::SerialDevice(com_port); !dev.empty()) return dev;
  return "/dev/ttyS" + std::to_string(com_port - 1);
}

bool OpenSerial(int com_port, long baud) {
  std::string device = SerialDevice(com_port);
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return false;
  }
  g_serial_saved = t;
  cfmakeraw(&t);
  t.c_cflag |= CREAD | CRTSCTS;
  t.c_cflag &= ~CLOCAL;  // carrier matters
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (baud > 0) {
    cfsetispeed(&t, SpeedFor(baud));
    cfsetospeed(&t, SpeedFor(baud));
  }
  tcsetattr(fd, TCSANOW, &t);
  int status = 0;
  g_modem_lines = ioctl(fd, TIOCMGET, &status) == 0;
  g_serial = true;
  g_in = g_out = fd;
  return true;
}

void FilterTelnet(const char* data, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    switch (g_telnet) {
      case Telnet::kData:
        if (c == kIac)
          g_telnet = Telnet::kIac;
        else
          out += static_cast<char>(c);
        break;
      case Telnet::kIac:
        if (c == kIac) {
          out += static_cast<char>(c);
          g_telnet = Telnet::kData;
        } else if (c >= 251 && c <= 254) {  // WILL, WONT, DO, DONT + option
          g_telnet = Telnet::kOption;
        } else if (c == 250) {  // SB ... IAC SE
          g_telnet = Telnet::kSub;
        } else {
          g_telnet = Telnet::kData;
        }
        break;
      case Telnet::kOption: g_telnet = Telnet::kData; break;
      case Telnet::kSub:
        if (c == kIac) g_telnet = Telnet::kSubIac;
        break;
      case Telnet::kSubIac: g_telnet = (c == 240) ? Telnet::kData : Telnet::kSub; break;
    }
  }
}

[[noreturn]] void CallerGone() { EndProgram(kCarrierLost); }

}  // namespace

TransportKind Transport() { return g_kind; }

const std::string& TransportSwitchError() { return g_switch_error; }

void ChooseTransportFromSwitches(int argc, char** argv) {
  g_kind = TransportKind::kLocal;
  g_socket_handle = -1;
  g_switch_error.clear();
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '/' || a[1] == '\0') continue;
    char letter = static_cast<char>(a[1] & ~0x20);
    if (letter == 'S') {
      g_kind = TransportKind::kStdio;
    } else if (letter == 'H') {
      // A malformed handle is an error, never a reason to try the serial port.
      g_kind = TransportKind::kSocket;
      g_socket_handle = -1;
      char* end = nullptr;
      errno = 0;
      long n = std::strtol(a + 2, &end, 10);
      if (end != a + 2 && *end == '\0' && errno == 0 && n >= 0 && n <= 65535) {
        g_socket_handle = static_cast<int>(n);
      } else {
        g_switch_error = std::string("Bad switch ") + a + ": no socket handle number";
      }
    }
  }
}

bool OpenTransport(bool local, int com_port, long baud) {
  if (g_open) return true;
  switch (g_kind) {
    case TransportKind::kStdio:
      g_in = 0;
      g_out = 1;
      MakeRaw(0, false);
      break;
    case TransportKind::kSocket:
      if (!g_switch_error.empty()) return false;
      if (fcntl(g_socket_handle, F_GETFD) < 0) {
        g_switch_error = "Bad switch /H" + std::to_string(g_socket_handle) + ": handle " +
                         std::to_string(g_socket_handle) + " is not open";
        return false;
      }
      g_in = g_out = g_socket_handle;
      break;
    case TransportKind::kLocal:
    case TransportKind::kSerial:
      if (local) {
        g_kind = TransportKind::kLocal;
        g_in = 0;
        g_out = 1;
        MakeRaw(0, true);
      } else {
        g_kind = TransportKind::kSerial;
        if (!OpenSerial(com_port, baud)) return false;
      }
      break;
  }
  // Beside a caller on a line or a socket the sysop may type for him, as
  // on the DOS console; Ctrl-C there is Ctrl-Break.
  if ((g_kind == TransportKind::kSerial || g_kind == TransportKind::kSocket) && isatty(0)) {
    MakeRaw(0, true);
    if (g_saved_tty) g_keyboard = 0;
  }
  MakeNonBlocking(0, g_in);
  if (g_out != g_in) MakeNonBlocking(1, g_out);
  g_open = true;
  return true;
}

bool TransportOpen() { return g_open; }

bool CarrierPresent() {
  if (!g_open || g_gone) return false;
  if (g_serial && g_modem_lines) {
    int status = 0;
    if (ioctl(g_in, TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CAR) != 0;
  }
  return true;
}

void TransportWrite(std::string_view bytes) {
  if (!g_open || g_gone || bytes.empty()) return;
  std::string doubled;
  if (g_kind == TransportKind::kSocket && bytes.find('\xff') != std::string_view::npos) {
    for (char c : bytes) {
      doubled += c;
      if (c == '\xff') doubled += c;
    }
    bytes = doubled;
  }
  const long limit_ms = settings::SendTimeoutSeconds() * 1000;
  long long blocked_since = -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(g_out, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      blocked_since = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      CheckPendingEnd();
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      long long now = NowMs();
      if (blocked_since < 0) blocked_since = now;
      if (now - blocked_since >= limit_ms) {
        // The line takes nothing: the closing texts of the exit would wait
        // as long again before the BBS got its node back.
        g_gone = true;
        if (!State().exiting) EndProgram(kTransmitTimeout);
        return;
      }
      pollfd p{g_out, POLLOUT, 0};
      poll(&p, 1, 200);
      CheckPendingEnd();
      if (g_serial && !CarrierPresent() && !State().exiting) CallerGone();
      continue;
    }
    // EPIPE, EIO, a closed socket: the caller is gone.
    g_gone = true;
    if (!State().exiting) CallerGone();
    return;
  }
}

bool TransportRead(std::string& out, int ms) {
  if (!g_open || g_gone) return false;
  if (g_serial && !CarrierPresent()) return false;
  pollfd p[2] = {{g_in, POLLIN, 0}, {g_keyboard, POLLIN, 0}};
  int r = poll(p, g_keyboard >= 0 ? 2 : 1, ms);
  if (r < 0) return true;  // interrupted: the caller checks for a pending end
  if (r == 0) return true;
  char buffer[512];
  if (g_keyboard >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    ssize_t k = ::read(g_keyboard, buffer, sizeof buffer);
    if (k > 0) {
      std::string keys(buffer, static_cast<size_t>(k));
      out += LocalIsUtf8() ? cp437::FromUtf8(keys) : keys;
      secret::Wipe(keys);
    } else if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
      g_keyboard = -1;  // no keyboard after all; the caller goes on
    }
  }
  if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
  ssize_t n = ::read(g_in, buffer, sizeof buffer);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (g_kind == TransportKind::kSocket) {
    FilterTelnet(buffer, static_cast<size_t>(n), out);
  } else {
    out.append(buffer, static_cast<size_t>(n));
  }
  // What a caller types includes his password.
  secret::Wipe(buffer, static_cast<size_t>(n));
  return true;
}

void CloseTransport() {
  if (g_serial && g_in >= 0) {
    if (State().release_port) {
      // Released: the line stays up for the BBS (no hang-up on close).
      termios t{};
      if (tcgetattr(g_in, &t) == 0) {
        t.c_cflag &= ~HUPCL;
        tcsetattr(g_in, TCSANOW, &t);
      }
    } else {
      g_serial_saved.c_cflag &= ~HUPCL;
      tcsetattr(g_in, TCSANOW, &g_serial_saved);
    }
    ::close(g_in);
    g_serial = false;
    g_in = g_out = -1;
    g_open = false;
  }
}

void RestoreTerminalState() {
  if (g_saved_tty) tcsetattr(g_tty_fd, TCSANOW, &g_tty_saved);
  // Last saved first: standard input and output may share one open file
  // (a terminal), whose flags the second save took already non-blocking.
  for (int i = 1; i >= 0; --i) {
    if (g_flags_fd[i] >= 0) fcntl(g_flags_fd[i], F_SETFL, g_flags_saved[i]);
  }
}

}  // namespace doorkit::internal
