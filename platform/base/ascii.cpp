/*
 * Each helper works byte by byte with no locale, so bytes above 127 are compared and copied
 * unchanged.
 */
#include "platform/base/ascii.h"

namespace ascii {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

std::string TrimRight(std::string_view text) {
  // A text that is empty or all blanks gives npos here.
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace ascii
