// Waiting for the caller's next key. While it waits the kit watches the
// carrier, the time limit, inactivity and the RAXIT semaphore, and runs
// the hot-key handlers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/cp437.h"
#include "platform/base/dos_file.h"
#include "platform/base/settings.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit::internal {

namespace {

std::string g_pending;  // bytes read but not yet made into keys
bool g_after_cr = false;

long long IdleLimitMs() { return static_cast<long long>(settings::IdleTimeoutSeconds()) * 1000; }

// RemoteAccess asks the door on node n to end with the semaphore RAXIT.nnn,
// in its system directory (environment variable RA) or the node's directory.
bool RaxitPresent() {
  std::string node = State().node;
  char* end = nullptr;
  long n = std::strtol(node.c_str(), &end, 10);
  std::string ext = node;
  if (end != node.c_str() && *end == '\0' && n >= 0 && n <= 999) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03ld", n);
    ext = buf;
  }
  std::string name = "RAXIT." + ext;
  if (dos::Exists(name)) return true;
  if (std::string dir = settings::RemoteAccessDirectory(); !dir.empty()) {
    for (char& c : dir) {
      if (c == '\\') c = '/';
    }
    if (dir.back() != '/') dir += '/';
    if (dos::Exists(dir + name)) return true;
  }
  return false;
}

bool Utf8Keys() { return LocalIsCaller() && LocalIsUtf8(); }

// Takes one key out of the pending bytes: -1 when none is complete yet.
// `quiet` says no more bytes came for a while (a lone ESC is then a key).
int DecodeKey(bool quiet) {
  while (!g_pending.empty()) {
    unsigned char c = static_cast<unsigned char>(g_pending[0]);
    if (c == 27) {
      if (g_pending.size() == 1) {
        if (!quiet) return -1;
        g_pending.erase(0, 1);
        return 27;
      }
      char next = g_pending[1];
      if (next != '[' && next != 'O') {
        g_pending.erase(0, 1);
        return 27;
      }
      // A terminal's cursor or function key: swallowed whole.
      size_t i = 2;
      while (i < g_pending.size() && !(g_pending[i] >= 0x40 && g_pending[i] <= 0x7E)) ++i;
      if (i >= g_pending.size()) {
        if (!quiet) return -1;
        g_pending.clear();
        continue;
      }
      g_pending.erase(0, i + 1);
      g_after_cr = false;
      continue;
    }
    if (c >= 0xC0 && Utf8Keys()) {
      size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (g_pending.size() < need && !quiet) return -1;
      size_t take = std::min(need, g_pending.size());
      std::string ch = cp437::FromUtf8(g_pending.substr(0, take));
      g_pending.erase(0, take);
      g_after_cr = false;
      if (ch.empty()) continue;
      return static_cast<unsigned char>(ch[0]);
    }
    g_pending.erase(0, 1);
    // Enter arrives as CR, CR LF, CR NUL or LF alone: each is one CR.
    if ((c == '\n' || c == 0) && g_after_cr) {
      g_after_cr = false;
      continue;
    }
    g_after_cr = (c == '\r');
    if (c == '\n') return '\r';
    return c;
  }
  return -1;
}

}  // namespace

// The next key from the caller (code page 437), hot keys already handled.
int WaitKey() {
  auto& s = State();
  const long long wait_start = NowMs();
  long long last_raxit_check = 0;
  bool quiet = false;
  for (;;) {
    CheckPendingEnd();
    int key = DecodeKey(quiet);
    if (key >= 0) {
      s.last_key_ms = NowMs();
      if (s.hot_keys_on) {
        bool handled = false;
        for (int slot = 1; slot <= 20; ++slot) {
          const HotKey& hk = s.hot_keys[slot];
          if (hk.handler != nullptr && static_cast<unsigned char>(hk.key) == key) {
            Debug("Hot key " + std::to_string(slot));
            hk.handler();
            handled = true;
            break;
          }
        }
        if (handled) continue;
      }
      return key;
    }
    long long now = NowMs();
    if (s.time_limited &&
        now - s.start_ms >= static_cast<long long>(s.caller.minutes_left) * 60000) {
      EndProgram(kTimeUsedUp);
    }
    long long idle_from = std::max(s.last_key_ms, wait_start);
    if (now - idle_from >= IdleLimitMs()) EndProgram(kInactivity);
    if (now - last_raxit_check >= 1000) {
      last_raxit_check = now;
      if (RaxitPresent()) EndProgram(kRaxitSemaphore);
      static long long shown_minute = 0;
      long long minute = (now - s.start_ms) / 60000;
      if (s.status_bar && minute != shown_minute) RefreshStatusBar();  // the minutes left
      shown_minute = minute;
    }
    size_t before = g_pending.size();
    if (!TransportRead(g_pending, quiet || g_pending.empty() ? 200 : 50)) {
      CheckPendingEnd();
      EndProgram(kCarrierLost);
    }
    quiet = g_pending.size() == before;
  }
}

}  // namespace doorkit::internal
