// Text to the caller and the local screen. The caller gets code page 437
// bytes as they are, with colours only when he has ANSI; the local screen
// always shows the colours.
#include <string>

#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

namespace internal {

std::string AnsiColour(int background, int foreground, bool blink) {
  // PC colour order (blue 1, red 4) against ANSI order (red 1, blue 4).
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string s = "\x1b[0;";
  if (foreground & 8) s += "1;";
  if (blink) s += "5;";
  s += std::to_string(30 + kAnsi[foreground & 7]) + ";" +
       std::to_string(40 + kAnsi[background & 7]) + "m";
  return s;
}

}  // namespace internal

using internal::State;

namespace {

int Attribute(int background, int foreground, bool blink) {
  return (foreground & 15) | ((background & 7) << 4) | (blink ? 128 : 0);
}

void SetColour(int background, int foreground, bool blink) {
  auto& s = State();
  int attr = Attribute(background, foreground, blink);
  std::string seq = internal::AnsiColour(background, foreground, blink);
  if (internal::LocalIsCaller()) {
    if ((internal::LocalIsTerminal() || s.caller.ansi) && attr != s.caller_attr) {
      internal::TransportWrite(seq);
      s.caller_attr = s.local_attr = attr;
    }
    return;
  }
  if (s.caller.ansi && attr != s.caller_attr) {
    internal::TransportWrite(seq);
    s.caller_attr = attr;
  }
  if (internal::LocalIsTerminal() && attr != s.local_attr) {
    internal::LocalWriteRaw(seq);
    s.local_attr = attr;
  }
}

void Both(const Text& text) { internal::EchoText(text); }

}  // namespace

namespace internal {
void Echo(std::string_view text) {
  if (!LocalIsCaller()) TransportWrite(text);
  LocalText(text);
}

void EchoText(const Text& text) {
  if (!LocalIsCaller()) TransportWrite(text.ForCaller());
  LocalPieces(text);
}
}  // namespace internal

void SendText(int background, int foreground, bool blink, const Text& text) {
  internal::CheckPendingEnd();
  SetColour(background, foreground, blink);
  Both(text);
}

void SendLine(int background, int foreground, bool blink, const Text& text) {
  internal::Debug("SendLine: " + text.Raw());
  SendText(background, foreground, blink, text);
  Both(std::string_view("\r\n"));
}

void NewLine() {
  internal::CheckPendingEnd();
  Both(std::string_view("\r\n"));
}

void ClearScreen() {
  internal::CheckPendingEnd();
  auto& s = State();
  if (!internal::LocalIsCaller()) {
    // A form feed is only a line feed to xterm, PuTTY and VTE: a caller
    // with ANSI or RIP gets the clear and the cursor home spelt out.
    internal::TransportWrite(s.caller.ansi || s.caller.rip ? "\x1b[2J\x1b[H" : "\f");
    internal::ResetCursor();
  }
  LocalClear();
}

void EraseBack() {
  internal::CheckPendingEnd();
  Both(std::string_view("\b \b"));
}

void SendRaw(std::string_view bytes) {
  internal::CheckPendingEnd();
  if (internal::LocalIsCaller()) {
    internal::LocalText(bytes);
  } else {
    internal::TrackCursor(bytes);
    internal::TransportWrite(bytes);
  }
}

void PutCallerCursor(CursorPos pos) {
  if (!State().caller.ansi) return;
  SendRaw("\x1b[" + std::to_string(pos.row) + ";" + std::to_string(pos.column) + "H");
}

}  // namespace doorkit
