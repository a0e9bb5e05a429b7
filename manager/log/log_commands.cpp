#include "manager/log/log_commands.h"

#include <string>

#include "manager/common/manager_exit.h"
#include "manager/common/manager_state.h"
#include "manager/common/message_boxes.h"
#include "platform/base/ascii.h"
#include "platform/base/dos_file.h"
#include "platform/base/text_file.h"
#include "platform/toolkit/input_field.h"
#include "platform/toolkit/screen.h"

namespace {

constexpr int kCommentWidth = 60;

std::string LogPath() { return ManagerFile("GTVDUSE.LOG"); }

}  // namespace

void LogComment() {
  if (!dos::Exists(LogPath())) {
    ErrorBox("No Log File Found!");
    return;
  }
  toolkit::ClearRow(25);
  std::string comment;
  toolkit::SayGet(1, 25, "Comment? : ", &comment, toolkit::FieldType::kText, kCommentWidth);
  if (!toolkit::ReadGets()) return;
  // The field comes back blank-padded to its width; the note keeps only
  // what was typed.
  std::string lines = dos::CrLfLines({"*NOTE* " + ascii::TrimRight(comment), " "});
  if (int err = dos::AppendText(LogPath(), lines)) {
    EndOnFileError(err, "Cannot append to " + LogPath() + " [LogComment]");
  }
}

void EraseLog() {
  if (!dos::Exists(LogPath())) {
    ErrorBox("No Log File Found!");
    return;
  }
  if (int err = dos::Remove(LogPath()))
    EndOnFileError(err, "Cannot erase " + LogPath() + " [EraseLog]");
  NoticeBox("GTVD Usage Log erased!");
}
