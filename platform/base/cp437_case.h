#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The letter-case mappings of code page 437 text. Each serves one purpose
// and they differ in which accented letters they touch, so they are not
// interchangeable.
namespace cp437 {

// The door kit's proper-casing of names: capitals take the accented letters
// that have a capital of their own and strip the accent from the others.
uint8_t ProperCapital(uint8_t c);
uint8_t ProperSmall(uint8_t c);
// First character and every character after a blank or "-" capital, all
// others small.
std::string ProperCase(std::string_view text);

// Password folding before the check value: a-z and only ä é ö ü.
uint8_t FoldPasswordChar(uint8_t c);

// The manager's upper-casing of index keys, maiden names and passwords:
// a-z and ü é ä å ç æ ö ñ.
uint8_t KeyUpper(uint8_t c);
std::string KeyUpper(std::string_view text);
void KeyUpperInPlace(uint8_t* text, size_t count);

// The inverse of KeyUpper, used when the manager capitalises names:
// A-Z and Ä Ö Ü Ñ É Å Ç Æ become small.
uint8_t NameLower(uint8_t c);
void NameLowerInPlace(uint8_t* text, size_t count);

}  // namespace cp437
