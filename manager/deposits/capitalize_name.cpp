#include "manager/deposits/capitalize_name.h"

#include <array>

#include "platform/base/cp437_case.h"

namespace {

// Looked up per character: the import capitalises every name.
constexpr std::array<bool, 256> MakeSeparators() {
  std::array<bool, 256> is{};
  for (char c : std::string_view(" \"$()*,-./:[\\]")) is[static_cast<uint8_t>(c)] = true;
  return is;
}
constexpr std::array<bool, 256> kIsSeparator = MakeSeparators();

bool IsSeparator(uint8_t c) { return kIsSeparator[c]; }

}  // namespace

std::string CapitalizeName(std::string_view text) {
  std::string out(text);
  CapitalizeNameInPlace(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

void CapitalizeNameInPlace(uint8_t* text, size_t count) {
  cp437::NameLowerInPlace(text, count);
  // A capital at the start and after each separator.
  for (size_t i = 0; i < count; ++i) {
    if (i == 0 || IsSeparator(text[i - 1])) text[i] = cp437::KeyUpper(text[i]);
  }
}
