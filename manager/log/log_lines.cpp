#include "manager/log/log_lines.h"

#include <algorithm>

#include "platform/base/dos_file.h"
#include "platform/base/text_file.h"

std::string ExpandTabs(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kLogLineMax));
  std::string text;
  text.reserve(line.size() + 64);
  size_t from = 0;
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', from)) {
    text.append(line.substr(from, tab - from));
    const size_t column = text.size() + 1;  // where the tab stands, from 1
    text.append(8 - column % 8, ' ');
    from = tab + 1;
  }
  text.append(line.substr(from));
  if (text.size() > kLogLineMax) text.resize(kLogLineMax);
  return text;
}

uint32_t FilledLineCount(uint32_t lines) {
  const uint32_t step = kLogRows - 1;
  if (lines <= step + 1) return step + 1;
  uint32_t k = (lines - 1 + step - 1) / step;  // smallest k with step * k + 1 >= lines
  return step * k + 1;
}

LogLoad LoadLogLines(const std::string& path, toolkit::LineStore& store,
                     const std::function<void()>& on_full) {
  LogLoad load;
  dos::TextReader reader;
  if ((load.error = reader.Open(path)) != 0) return load;
  store.Reserve(static_cast<size_t>(dos::FileSize(path)));
  std::string expanded;
  std::string_view text;
  while (reader.ReadLine(text)) {
    text = text.substr(0, std::min(text.size(), kLogLineMax));
    if (text.find('\t') != std::string_view::npos) text = expanded = ExpandTabs(text);
    if (text.size() > load.longest) load.longest = text.size();
    if (!store.Append(text)) {
      if (on_full) on_full();
      break;
    }
    ++load.lines_read;
  }
  load.error = reader.error();
  reader.Close();
  return load;
}

void AddFillerLines(toolkit::LineStore& store) {
  const uint32_t target = FilledLineCount(store.Count());
  while (store.Count() < target && store.Append("")) {}
}
