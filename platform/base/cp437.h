#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Code page 437, the character set of every text the programs keep or send.
namespace cp437 {

// The Unicode character for a code page 437 byte. Bytes 0x01-0x1F and 0x7F
// give their glyphs (smileys, arrows, the house), never control codes;
// 0x00 and 0xFF give a blank and a no-break space.
char32_t ToUnicode(uint8_t byte);
// The code page 437 byte for a Unicode character, or -1 when it has none.
int FromUnicode(char32_t ch);

// Code page 437 text as UTF-8, for a local UTF-8 terminal. With
// `controls_as_glyphs` false, bytes below 0x20 pass through unchanged
// (CR, LF, BEL, ESC stay what they are for a terminal stream).
std::string ToUtf8(std::string_view text, bool controls_as_glyphs = false);

// UTF-8 text to code page 437; characters it lacks become '?'.
std::string FromUtf8(std::string_view text);

}  // namespace cp437
