#pragma once
#include <string>
#include <vector>

// The built-in screens that explain the bank at the start of the interview:
// one for RIPscrip callers, one for ANSI callers, one in plain text. Each
// starts with the kit's ClearScreen and sends its lines with SendLine.
void ShowPlainScreen();
void ShowAnsiScreen();
void ShowRipScreen();

// What each screen sends, one entry per SendLine (code page 437 bytes).
const std::vector<std::string>& PlainScreenLines();
// The ANSI screen cut into pieces of at most kMaxAnsiPiece characters; the
// drawing is positioned absolutely and each piece saves the cursor before
// the CR LF that follows it, so the CR LF never moves the drawing.
const std::vector<std::string>& AnsiScreenPieces();
const std::vector<std::string>& RipScreenLines();

inline constexpr size_t kMaxAnsiPiece = 77;
