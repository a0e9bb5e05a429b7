#include "manager/records/status_line.h"

#include <cstdio>
#include <string>

#include "manager/dbf/dbf.h"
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

void TellDatabaseEmpty() { toolkit::WaitBox("Database is empty."); }

void ClearStatusLine() { toolkit::ClearRow(1, kStatusAttr); }

void StatusLine() {
  using namespace toolkit;
  ClearStatusLine();
  std::string text = "Record # " + RightAligned3(dbf::RecNo()) + "/" +
                     RightAligned3(dbf::RecCount()) + "   File: " + dbf::DbfFileName() +
                     "   Last Update: " + dbf::LUpdate();
  WriteAt(21, 1, text, kStatusAttr);
  bool flagged = dbf::RecCount() > 0 && !dbf::Eof() && dbf::Deleted();
  WriteAt(13, 1, flagged ? "DELETED" : "       ",
          flagged ? Attr(kLightGreen, kCyan, true) : kStatusAttr);
}
