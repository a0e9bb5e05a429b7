// The sysop's local screen. In local mode it is the caller's terminal too;
// for a remote caller it is standard error when that is a terminal. A
// terminal gets the code page 437 text translated to UTF-8, whatever the
// locale says, as the manager's screen does.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/base/cp437.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit::internal {

namespace {

int g_local_fd = -1;
bool g_local_tty = false;
bool g_utf8 = false;
CursorPos g_cursor;
// Cursor tracking of escape sequences in the text: 0 none, 1 after ESC, 2 in CSI.
int g_esc_state = 0;
std::string g_csi;
CursorPos g_saved_cursor;

int ChooseLocalFd() {
  switch (Transport()) {
    case TransportKind::kLocal: return 1;
    case TransportKind::kStdio: {
      // Standard error as the sysop's view, unless it is the caller's own terminal.
      struct stat out {
      }, err{};
      if (!isatty(2)) return -1;
      if (fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_rdev == err.st_rdev &&
          out.st_dev == err.st_dev) {
        return -1;
      }
      return 2;
    }
    // Beside a caller on a socket or a line, standard output may be the
    // BBS's own log: the sysop's view is standard error, as under /S.
    default: return isatty(2) ? 2 : -1;
  }
}

void WriteFd(int fd, std::string_view bytes) {
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN) && ++stalls < 300) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    return;  // the local screen is best effort
  }
}

void ApplyCsi(char final) {
  int args[2] = {0, 0};
  int count = 0;
  for (char c : g_csi) {
    if (c == ';') {
      if (count < 1) ++count;
    } else if (c >= '0' && c <= '9') {
      // Bounded: the text shown may come from a damaged file.
      args[count] = std::min(9999, args[count] * 10 + (c - '0'));
    }
  }
  switch (final) {
    case 'H':
    case 'f':
      g_cursor.row = std::max(1, args[0]);
      g_cursor.column = std::max(1, args[1]);
      break;
    case 'J':
      if (args[0] == 2) g_cursor = CursorPos{};
      break;
    case 'A': g_cursor.row = std::max(1, g_cursor.row - std::max(1, args[0])); break;
    case 'B': g_cursor.row += std::max(1, args[0]); break;
    case 'C': g_cursor.column = std::min(80, g_cursor.column + std::max(1, args[0])); break;
    case 'D': g_cursor.column = std::max(1, g_cursor.column - std::max(1, args[0])); break;
    case 's': g_saved_cursor = g_cursor; break;
    case 'u': g_cursor = g_saved_cursor; break;
    default: break;
  }
}

}  // namespace

void OpenLocalScreen() {
  g_local_fd = ChooseLocalFd();
  g_local_tty = g_local_fd >= 0 && isatty(g_local_fd);
  g_utf8 = g_local_tty;
  g_cursor = CursorPos{};
}

bool LocalScreenPresent() {
  int fd = ChooseLocalFd();
  if (fd != g_local_fd) OpenLocalScreen();
  return g_local_fd >= 0;
}

bool LocalIsCaller() { return Transport() == TransportKind::kLocal && TransportOpen(); }

bool LocalIsUtf8() { return LocalScreenPresent() && g_utf8; }

bool LocalIsTerminal() { return LocalScreenPresent() && g_local_tty; }

void LocalWriteRaw(std::string_view bytes) {
  if (!LocalScreenPresent()) return;
  if (LocalIsCaller()) {
    TransportWrite(bytes);
  } else {
    WriteFd(g_local_fd, bytes);
  }
}

void LocalText(std::string_view cp437_text) {
  // The door's screens are laid out for 80 columns; a wider terminal is
  // made to wrap where an 80-column one would.
  const bool wide = LocalScreenPresent() && g_local_tty && LocalColumns() > 80;
  const std::string text = TrackCursor(cp437_text, wide);
  if (!LocalScreenPresent()) return;
  if (g_utf8) {
    LocalWriteRaw(cp437::ToUtf8(text));
  } else {
    LocalWriteRaw(text);
  }
}

void LocalForeignText(std::string_view cp437_text) {
  const bool wide = LocalScreenPresent() && g_local_tty && LocalColumns() > 80;
  // One column per byte, as the glyphs take; no control byte left in it, so
  // a CR or LF in what TrackCursor gives back is a wrap it put in.
  const std::string laid = TrackCursor(SafeForTerminal(cp437_text, Viewer::kCaller), wide);
  if (!LocalScreenPresent()) return;
  if (!g_utf8) {
    LocalWriteRaw(laid);
    return;
  }
  std::string out;
  size_t next = 0;
  for (char c : laid) {
    if (c == '\r' || c == '\n') {
      out += c;
    } else {
      out += SafeForTerminal(cp437_text.substr(next++, 1), Viewer::kLocalScreen);
    }
  }
  LocalWriteRaw(out);
}

void LocalPieces(const Text& text) {
  for (const Text::Piece& piece : text.pieces()) {
    if (piece.foreign) {
      LocalForeignText(piece.bytes);
    } else {
      LocalText(std::string_view(piece.bytes));
    }
  }
}

std::string LocalTranslate(std::string_view cp437_text) {
  return g_utf8 ? cp437::ToUtf8(cp437_text) : std::string(cp437_text);
}

int LocalRows() {
  winsize ws{};
  if (g_local_fd >= 0 && ioctl(g_local_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= 5)
    return ws.ws_row;
  return 25;
}

int LocalColumns() {
  winsize ws{};
  if (g_local_fd >= 0 && ioctl(g_local_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::string TrackCursor(std::string_view text, bool wrap_at_80) {
  const int rows = State().status_bar ? 23 : 25;
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    out += ch;
    unsigned char c = static_cast<unsigned char>(ch);
    if (g_esc_state == 1) {
      if (c == '[') {
        g_esc_state = 2;
        g_csi.clear();
      } else {
        if (c == '7') g_saved_cursor = g_cursor;
        if (c == '8') g_cursor = g_saved_cursor;
        g_esc_state = 0;
      }
      continue;
    }
    if (g_esc_state == 2) {
      if (c >= 0x40 && c <= 0x7E) {
        ApplyCsi(static_cast<char>(c));
        g_esc_state = 0;
      } else {
        g_csi += static_cast<char>(c);
      }
      continue;
    }
    switch (c) {
      case 27: g_esc_state = 1; break;
      case '\r': g_cursor.column = 1; break;
      case '\n':
        if (g_cursor.row < rows) ++g_cursor.row;
        g_cursor.column = std::min(g_cursor.column, 80);
        break;
      case '\b':
        if (g_cursor.column > 80) {
          g_cursor.column = 79;
        } else if (g_cursor.column > 1) {
          --g_cursor.column;
        }
        break;
      case '\f': g_cursor = CursorPos{}; break;
      case 7: break;
      default:
        if (c < 32) break;
        // A terminal keeps the cursor on the last column after writing
        // there (column 81 here) and wraps only with the next character,
        // so a CR LF right after a full line moves down one row, not two.
        if (g_cursor.column > 80) {
          if (wrap_at_80) out.insert(out.size() - 1, "\r\n");
          g_cursor.column = 1;
          if (g_cursor.row < rows) ++g_cursor.row;
        }
        ++g_cursor.column;
        break;
    }
  }
  return out;
}

void ResetCursor() { g_cursor = CursorPos{}; }

}  // namespace doorkit::internal

namespace doorkit {

CursorPos LocalCursor() { return internal::g_cursor; }

void LocalWrite(const Text& text) { internal::LocalPieces(text); }

void LocalColour(int foreground, int background) {
  if (!internal::LocalIsTerminal()) return;
  internal::LocalWriteRaw(internal::AnsiColour(background, foreground, false));
}

int LocalScreenFd() { return internal::LocalScreenPresent() ? internal::g_local_fd : -1; }

void LocalClear() {
  internal::ResetCursor();
  if (!internal::LocalIsTerminal()) return;
  internal::LocalWriteRaw("\x1b[2J\x1b[H");
  if (internal::State().status_bar) RefreshStatusBar();
}

}  // namespace doorkit
