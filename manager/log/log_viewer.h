#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/screen.h"

// The sysop's viewer of the door's usage log: the whole file in a framed
// window with a status line, scrolled in all directions, with go to line,
// find and find again, until Escape. It changes nothing on disk.

struct LogViewerSettings {
  // The window frame (screen columns and rows, frame included).
  int left = 3, top = 4, right = 78, bottom = 22;
  std::string title = "Password Door Log";
  uint8_t text_attr = toolkit::Attr(toolkit::kBlack, toolkit::kLightGray);  // text and input fields
  // Most the line store may take; the setting GTV_VIEWER_MEMORY (bytes)
  // changes it.
  size_t memory_limit = size_t{512} << 20;
};

// Sets the viewer's window, colours and memory limit; the manager calls it
// once at start-up, with the rest of its display settings.
void SetUpLogViewer();

// Shows a log file. `file_name` is trimmed and upper-cased (the file is
// still found whatever the case of its name on disk); what follows its first
// blank is options: " NOSTATUS " shows no status line (and turns off go to
// line and find). A missing file is told in an error box.
void ViewLog(std::string_view file_name);

// The last search text (upper-cased); it and the last line number typed
// last for the manager's run and are offered again by the next viewing.
const std::string& LogSearchText();
