#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A deposited user name as the table keeps it: everything small, then a
// capital at the start and after each separator (blank, double quote, $ ( )
// * , - . / : [ \ ]). The apostrophe is no separator: "O'NEIL" gives
// "O'neil". Code page 437 letters follow the index keys' upper-casing.
std::string CapitalizeName(std::string_view text);
// The same over `count` bytes in place.
void CapitalizeNameInPlace(uint8_t* text, size_t count);
