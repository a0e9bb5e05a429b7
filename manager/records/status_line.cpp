#include "manager/records/status_line.h"

#include <cstdio>
#include <string>

#include "manager/dbf/dbf.h"
#include "platform/base/cp437.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/screen.h"

namespace {

constexpr uint8_t kStatusAttr = toolkit::Attr(toolkit::kBlack, toolkit::kCyan);

std::string RightAligned3(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%3ld", n);
  return text;
}

}  // namespace

std::string ShortenedPath(const std::string& path, int width) {
  if (width <= 0) return "";
  const size_t room = static_cast<size_t>(width);
  if (path.size() <= room) return path;
  // The last directories that fit after "...", as many as can be shown.
  constexpr std::string_view kEllipsis = "...";
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (kEllipsis.size() + path.size() - slash <= room) {
      return std::string(kEllipsis) + path.substr(slash);
    }
  }
  // Then the file name alone, or as much of its end as fits.
  size_t last = path.rfind('/');
  std::string name = last == std::string::npos ? path : path.substr(last + 1);
  return name.size() <= room ? name : name.substr(name.size() - room);
}

void TellDatabaseEmpty() { toolkit::WaitBox("Database is empty."); }

void ClearStatusLine() { toolkit::ClearRow(1, kStatusAttr); }

void StatusLine() {
  using namespace toolkit;
  ClearStatusLine();
  // The path is shortened so that the date always fits on the row (the
  // "Creating" line and the error boxes show it whole).
  constexpr int kFrom = 21;
  const std::string head = "Record # " + RightAligned3(dbf::RecNo()) + "/" +
                           RightAligned3(dbf::RecCount()) + "   File: ";
  const std::string tail = "   Last Update: " + dbf::LUpdate();
  const int room = kScreenCols - kFrom + 1 - static_cast<int>(head.size() + tail.size());
  WriteAt(kFrom, 1, head + ShortenedPath(cp437::FromUtf8(dbf::DbfFileName()), room) + tail,
          kStatusAttr);
  bool flagged = dbf::RecCount() > 0 && !dbf::Eof() && dbf::Deleted();
  WriteAt(13, 1, flagged ? "DELETED" : "       ",
          flagged ? Attr(kLightGreen, kCyan, true) : kStatusAttr);
}
