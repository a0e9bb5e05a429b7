// The caller's connection: one interface, four kinds behind it (the local
// terminal, standard input and output, an inherited telnet socket, a serial
// port with carrier on DCD). Reading, writing and the watch on blocked
// output are written once, over the connection's descriptors; each kind
// says only how it opens, what carrier means, what its bytes look like on
// the wire and how it closes.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/secret_memory.h"
#include "platform/base/settings.h"
#include "platform/doorkit/internal/kit_internal.h"
#include "platform/doorkit/internal/telnet_filter.h"

namespace doorkit::internal {

namespace {

// What the door changed and must put back, in plain variables so that the
// restore can run from a signal handler.
struct SavedState {
  bool tty_saved = false;
  int tty_fd = -1;
  termios tty{};
  int flags_fd[2] = {-1, -1};
  int flags[2] = {0, 0};
};
SavedState g_saved;

void MakeNonBlocking(int slot, int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  g_saved.flags_fd[slot] = fd;
  g_saved.flags[slot] = flags;
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Raw keys: no line editing, no echo, no output processing. Ctrl-C stays a
// signal only on the local keyboard (Ctrl-Break); other job-control keys
// are switched off so that a caller can never suspend the door.
void MakeRaw(int fd, bool keep_break) {
  if (!isatty(fd) || tcgetattr(fd, &g_saved.tty) != 0) return;
  termios raw = g_saved.tty;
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
    g_saved.tty_fd = fd;
    g_saved.tty_saved = true;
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

// The caller's connection.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual TransportKind kind() const = 0;
  // False when it cannot be opened.
  virtual bool Open() = 0;
  // Whether the caller is still there.
  virtual bool Carrier() const { return true; }
  // The bytes as they go out on the wire (`buffer` holds them when they
  // differ from `bytes`).
  virtual std::string_view Wire(std::string_view bytes, std::string& /*buffer*/) const {
    return bytes;
  }
  // The caller's data in what arrived.
  virtual void Received(std::string_view bytes, std::string& data) { data.append(bytes); }
  // Gives the line back; false when there is nothing to give back.
  virtual bool Close() { return false; }
  // Whether the sysop may type for the caller on a terminal beside it.
  virtual bool KeyboardBeside() const { return false; }

  int in = -1;
  int out = -1;
};

// Local test mode: the caller is the terminal the door runs in.
class LocalTerminal : public Connection {
 public:
  TransportKind kind() const override { return TransportKind::kLocal; }
  bool Open() override {
    in = 0;
    out = 1;
    MakeRaw(0, true);
    return true;
  }
};

// /S: the caller on standard input and output.
class StandardStreams : public Connection {
 public:
  TransportKind kind() const override { return TransportKind::kStdio; }
  bool Open() override {
    in = 0;
    out = 1;
    MakeRaw(0, false);
    return true;
  }
};

// /H<n>: the BBS's telnet socket, inherited as descriptor n.
class InheritedSocket : public Connection {
 public:
  explicit InheritedSocket(int handle) : handle_(handle) {}
  TransportKind kind() const override { return TransportKind::kSocket; }
  bool Open() override {
    if (fcntl(handle_, F_GETFD) < 0) return false;
    in = out = handle_;
    return true;
  }
  std::string_view Wire(std::string_view bytes, std::string& buffer) const override {
    if (bytes.find('\xff') == std::string_view::npos) return bytes;
    buffer = DoubleIac(bytes);
    return buffer;
  }
  void Received(std::string_view bytes, std::string& data) override { telnet_.Filter(bytes, data); }
  bool KeyboardBeside() const override { return true; }

 private:
  int handle_;
  TelnetFilter telnet_;
};

// A serial port, raw, with RTS/CTS; carrier from DCD.
class SerialLine : public Connection {
 public:
  SerialLine(int com_port, long baud) : com_port_(com_port), baud_(baud) {}
  TransportKind kind() const override { return TransportKind::kSerial; }
  bool Open() override {
    std::string device = SerialDevice(com_port_);
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
      ::close(fd);
      return false;
    }
    saved_ = t;
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CRTSCTS;
    t.c_cflag &= ~CLOCAL;  // carrier matters
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (baud_ > 0) {
      cfsetispeed(&t, SpeedFor(baud_));
      cfsetospeed(&t, SpeedFor(baud_));
    }
    tcsetattr(fd, TCSANOW, &t);
    int status = 0;
    modem_lines_ = ioctl(fd, TIOCMGET, &status) == 0;
    in = out = fd;
    return true;
  }
  // A device without modem lines (a pty or null-modem stand-in) has no
  // DCD: only its closing counts as carrier loss.
  bool Carrier() const override {
    if (!modem_lines_) return true;
    int status = 0;
    if (ioctl(in, TIOCMGET, &status) != 0) return false;
    return (status & TIOCM_CAR) != 0;
  }
  bool Close() override {
    if (in < 0) return false;
    if (State().release_port) {
      // Released: the line stays up for the BBS (no hang-up on close).
      termios t{};
      if (tcgetattr(in, &t) == 0) {
        t.c_cflag &= ~HUPCL;
        tcsetattr(in, TCSANOW, &t);
      }
    } else {
      saved_.c_cflag &= ~HUPCL;
      tcsetattr(in, TCSANOW, &saved_);
    }
    ::close(in);
    in = out = -1;
    return true;
  }
  bool KeyboardBeside() const override { return true; }

 private:
  int com_port_;
  long baud_;
  bool modem_lines_ = false;
  termios saved_{};
};

TransportKind g_chosen = TransportKind::kLocal;  // by the switches, then by the opening
int g_socket_handle = -1;
std::string g_switch_error;                // a transport switch that cannot be followed
std::unique_ptr<Connection> g_connection;  // set once open
int g_keyboard = -1;  // the sysop's keyboard beside a remote caller: a terminal on stdin
bool g_gone = false;  // the caller went away during the exit chain

[[noreturn]] void CallerGone() { EndProgram(kCarrierLost); }

}  // namespace

TransportKind Transport() { return g_connection ? g_connection->kind() : g_chosen; }

const std::string& TransportSwitchError() { return g_switch_error; }

void ChooseTransportFromSwitches(int argc, char** argv) {
  g_chosen = TransportKind::kLocal;
  g_socket_handle = -1;
  g_switch_error.clear();
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '/' || a[1] == '\0') continue;
    char letter = static_cast<char>(a[1] & ~0x20);
    if (letter == 'S') {
      g_chosen = TransportKind::kStdio;
    } else if (letter == 'H') {
      // A malformed handle is an error, never a reason to try the serial port.
      g_chosen = TransportKind::kSocket;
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
  if (g_connection) return true;
  std::unique_ptr<Connection> connection;
  switch (g_chosen) {
    case TransportKind::kStdio: connection = std::make_unique<StandardStreams>(); break;
    case TransportKind::kSocket:
      if (!g_switch_error.empty()) return false;
      connection = std::make_unique<InheritedSocket>(g_socket_handle);
      break;
    case TransportKind::kLocal:
    case TransportKind::kSerial:
      if (local) {
        connection = std::make_unique<LocalTerminal>();
      } else {
        connection = std::make_unique<SerialLine>(com_port, baud);
      }
      break;
  }
  g_chosen = connection->kind();
  if (!connection->Open()) {
    if (g_chosen == TransportKind::kSocket) {
      g_switch_error = "Bad switch /H" + std::to_string(g_socket_handle) + ": handle " +
                       std::to_string(g_socket_handle) + " is not open";
    }
    return false;
  }
  // Beside a caller on a line or a socket the sysop may type for him, as
  // on the DOS console; Ctrl-C there is Ctrl-Break.
  if (connection->KeyboardBeside() && isatty(0)) {
    MakeRaw(0, true);
    if (g_saved.tty_saved) g_keyboard = 0;
  }
  MakeNonBlocking(0, connection->in);
  if (connection->out != connection->in) MakeNonBlocking(1, connection->out);
  g_connection = std::move(connection);
  return true;
}

bool TransportOpen() { return g_connection != nullptr; }

bool CarrierPresent() { return g_connection && !g_gone && g_connection->Carrier(); }

void TransportWrite(std::string_view text) {
  if (!g_connection || g_gone || text.empty()) return;
  std::string buffer;
  const std::string_view bytes = g_connection->Wire(text, buffer);
  const int out = g_connection->out;
  const long limit_ms = settings::SendTimeoutSeconds() * 1000;
  long long blocked_since = -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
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
      pollfd p{out, POLLOUT, 0};
      poll(&p, 1, 200);
      CheckPendingEnd();
      if (!CarrierPresent() && !State().exiting) CallerGone();
      continue;
    }
    // EPIPE, EIO, a closed socket: the caller is gone.
    g_gone = true;
    if (!State().exiting) CallerGone();
    return;
  }
}

bool TransportRead(std::string& caller, std::string& keyboard, int ms) {
  if (!CarrierPresent()) return false;
  const int in = g_connection->in;
  pollfd p[2] = {{in, POLLIN, 0}, {g_keyboard, POLLIN, 0}};
  int r = poll(p, g_keyboard >= 0 ? 2 : 1, ms);
  if (r < 0) return true;  // interrupted: the caller checks for a pending end
  if (r == 0) return true;
  char buffer[kReadSize];
  if (g_keyboard >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    ssize_t k = ::read(g_keyboard, buffer, sizeof buffer);
    if (k > 0) {
      keyboard.append(buffer, static_cast<size_t>(k));
      secret::Wipe(buffer, static_cast<size_t>(k));
    } else if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
      g_keyboard = -1;  // no keyboard after all; the caller goes on
    }
  }
  if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
  ssize_t n = ::read(in, buffer, sizeof buffer);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  g_connection->Received(std::string_view(buffer, static_cast<size_t>(n)), caller);
  // What a caller types includes his password.
  secret::Wipe(buffer, static_cast<size_t>(n));
  return true;
}

void CloseTransport() {
  if (g_connection && g_connection->Close()) g_connection.reset();
}

void RestoreTerminalState() {
  if (g_saved.tty_saved) tcsetattr(g_saved.tty_fd, TCSANOW, &g_saved.tty);
  // Last saved first: standard input and output may share one open file
  // (a terminal), whose flags the second save took already non-blocking.
  for (int i = 1; i >= 0; --i) {
    if (g_saved.flags_fd[i] >= 0) fcntl(g_saved.flags_fd[i], F_SETFL, g_saved.flags[i]);
  }
}

}  // namespace doorkit::internal
