// Waiting for the caller's next key. While it waits the kit watches the
// carrier, the time limit, inactivity and the RAXIT semaphore, and runs
// the hot-key handlers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/dos_file.h"
#include "platform/base/secret_memory.h"
#include "platform/base/settings.h"
#include "platform/doorkit/internal/key_decoder.h"
#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit::internal {

namespace {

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

// The caller's keys, and the sysop's typed beside a remote caller: two
// streams, each decoded whole (an escape sequence or a UTF-8 character
// split across two reads is one key). Keys of a UTF-8 terminal (the local
// caller's, the sysop's) are its characters in code page 437; a remote
// caller's bytes are code page 437 already.
KeyDecoder& CallerDecoder() {
  static KeyDecoder decoder;
  return decoder;
}
KeyDecoder& KeyboardDecoder() {
  static KeyDecoder decoder;
  return decoder;
}

// The sysop's key first, as he types over the caller.
int DecodeKey(bool quiet) {
  KeyboardDecoder().SetUtf8(LocalIsUtf8());
  if (int key = KeyboardDecoder().Next(quiet); key >= 0) return key;
  CallerDecoder().SetUtf8(LocalIsCaller() && LocalIsUtf8());
  return CallerDecoder().Next(quiet);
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
    // Room for a whole read from the start: a string that grows leaves
    // the bytes it had behind, and they may be a password.
    std::string from_caller, from_keyboard;
    from_caller.reserve(kReadSize);
    from_keyboard.reserve(kReadSize);
    const bool nothing_waiting = CallerDecoder().Empty() && KeyboardDecoder().Empty();
    if (!TransportRead(from_caller, from_keyboard, quiet || nothing_waiting ? 200 : 50)) {
      CheckPendingEnd();
      EndProgram(kCarrierLost);
    }
    CallerDecoder().Feed(from_caller);
    KeyboardDecoder().Feed(from_keyboard);
    quiet = from_caller.empty() && from_keyboard.empty();
    // What a caller types includes his password.
    secret::Wipe(from_caller);
    secret::Wipe(from_keyboard);
  }
}

void ForgetKeysRead() {
  CallerDecoder().ForgetDecoded();
  KeyboardDecoder().ForgetDecoded();
}

}  // namespace doorkit::internal
