/*
 * Lower-cases the whole text, then raises the first character and each one after a separator, so
 * "ANNE-MARIE" becomes "Anne-Marie".
 */
#include "manager/deposits/capitalize_name.h"

#include "platform/base/cp437_case.h"

namespace {

bool IsSeparator(char c) {
  constexpr std::string_view kSeparators = " \"$()*,-./:[\\]";
  return kSeparators.find(c) != std::string_view::npos;
}

}  // namespace

std::string CapitalizeName(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(cp437::NameLower(static_cast<uint8_t>(c)));
  for (size_t i = 0; i < out.size(); ++i) {
    // The i == 0 test comes first, so out[-1] is not read.
    if (i == 0 || IsSeparator(out[i - 1])) {
      out[i] = static_cast<char>(cp437::KeyUpper(static_cast<uint8_t>(out[i])));
    }
  }
  return out;
}
