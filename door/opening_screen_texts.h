#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The contents of the built-in opening screens.

// What each screen sends, one entry per SendLine (code page 437 bytes).
const std::vector<std::string>& PlainScreenLines();
// The ANSI screen cut into pieces of at most kMaxAnsiPiece characters; the
// drawing is positioned absolutely and each piece saves the cursor before
// the CR LF that follows it, so the CR LF never moves the drawing.
const std::vector<std::string>& AnsiScreenPieces();
const std::vector<std::string>& RipScreenLines();

inline constexpr size_t kMaxAnsiPiece = 77;
