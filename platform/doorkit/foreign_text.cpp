// Text the door did not compose, made safe for the terminal it goes to.
#include <string>

#include "platform/base/cp437.h"
#include "platform/doorkit/door_kit.h"

namespace doorkit {

namespace {

// The unsigned parameter matters: as a signed char, bytes from 0x80 up would be negative and pass
// for controls.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string SafeForTerminal(std::string_view text, Viewer viewer) {
  if (viewer == Viewer::kLocalScreen) return cp437::ToUtf8(text, /*controls_as_glyphs=*/true);
  std::string out(text);
  for (char& c : out) {
    // One byte replaces one byte, so the length that Columns counts for foreign text stays true.
    if (IsControl(static_cast<unsigned char>(c))) c = '?';
  }
  return out;
}

// Neighbouring pieces always differ in origin, and none is empty.
void Text::Add(std::string_view bytes, bool foreign) {
  if (bytes.empty()) return;
  if (!pieces_.empty() && pieces_.back().foreign == foreign) {
    pieces_.back().bytes += bytes;
  } else {
    pieces_.push_back(Piece{std::string(bytes), foreign});
  }
}

Text& Text::operator+=(const Text& more) {
  for (const Piece& piece : more.pieces_) Add(piece.bytes, piece.foreign);
  return *this;
}

Text operator+(Text first, const Text& second) {
  first += second;
  return first;
}

std::string Text::ForCaller() const {
  std::string out;
  for (const Piece& piece : pieces_) {
    // Only foreign pieces are filtered; the door's own control bytes must reach the caller intact.
    out += piece.foreign ? SafeForTerminal(piece.bytes, Viewer::kCaller) : piece.bytes;
  }
  return out;
}

std::string Text::Raw() const {
  std::string out;
  for (const Piece& piece : pieces_) out += piece.bytes;
  return out;
}

int Text::Columns() const {
  int n = 0;
  for (const Piece& piece : pieces_) {
    for (char c : piece.bytes) {
      // Foreign controls count because they show as '?': own "\r\nHi" plus a foreign ESC gives 3,
      // the width prompts erase.
      if (piece.foreign || static_cast<unsigned char>(c) >= 0x20) ++n;
    }
  }
  return n;
}

}  // namespace doorkit
