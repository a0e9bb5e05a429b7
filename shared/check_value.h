#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The password check value that the BBS keeps as PasswordCRC and the
// manager keeps in GTV.CFG: case folded, then CRC-32 without the final
// inversion.

// A copy of the password with a-z and ä é ö ü made capital.
std::string FoldPassword(std::string_view password);

// CRC-32 (reflected polynomial EDB88320h) from FFFFFFFFh, without the final
// inversion, over the bytes exactly as given.
uint32_t RawCheckValue(std::string_view text);

// RawCheckValue of the folded password.
uint32_t CheckValue(std::string_view password);
