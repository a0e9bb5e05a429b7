#pragma once
#include <string>
#include <string_view>

// Plain ASCII text helpers for file names, switches, keywords and typed
// fields: no locale and no code page (cp437_case.h has the letter cases of
// code page 437 text).
namespace ascii {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// a-z to A-Z; every other byte as it is.
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string Upper(std::string_view text);

// Equal once a-z are read as A-Z.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The text without its trailing blanks (spaces only).
std::string TrimRight(std::string_view text);

}  // namespace ascii
