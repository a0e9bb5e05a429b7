#include "platform/base/file_replacement.h"

#include <cerrno>

#include "platform/base/ascii.h"
#include "platform/base/file_calls.h"
#include "platform/base/io_error.h"
#include "platform/base/memory_files.h"

namespace dos {

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void SyncDirectoryOf(const std::string& path) { SyncDirectoryCall(DirectoryOf(path)); }

// The one place a temporary is created. It lives beside the target as it
// was resolved, under the upper-case name, and is created exclusively: a
// stale one left by a run cut short (or a link planted in its place) is
// removed first, and whatever is there at the moment of creation makes it
// fail rather than be written through.
int FileReplacement::Create(const std::string& target_path, const std::string& temp_path,
                            Access access) {
  Discard();
  target_ = ResolvePath(target_path);
  size_t slash = temp_path.rfind('/');
  const std::string temp_name =
      ascii::Upper(slash == std::string::npos ? temp_path : temp_path.substr(slash + 1));
  const std::string temp = DirectoryOf(target_) + temp_name;
  if (RemoveName(temp) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  if (int err = file_.Open(temp, OpenMode::kCreateNew, access)) return err;
  temp_ = temp;
  return 0;
}

int FileReplacement::Finish() {
  if (!file_.IsOpen()) return kFileNotOpen;
  int err = file_.Sync();
  int close_err = file_.Close();
  return err != 0 ? err : close_err;
}

// A failed directory sync is not reported: the rename has been made and
// the caller goes on with the new file, which at worst a power cut in the
// next moments turns back into the old one.
int FileReplacement::Install() {
  if (temp_.empty()) return kFileNotOpen;
  if (file_.IsOpen()) {
    if (int err = Finish()) return err;
  }
  if (RenameName(temp_, target_) != 0) return ErrorFromErrno(errno);
  temp_.clear();
  if (ServedName(target_).empty()) SyncDirectoryOf(target_);
  return 0;
}

void FileReplacement::Discard() {
  if (file_.IsOpen()) file_.Close();
  if (!temp_.empty()) RemoveName(temp_);
  temp_.clear();
}

int ReplaceFile(const std::string& target_path, const std::string& temp_path, const void* data,
                size_t count, Access access) {
  FileReplacement replacement;
  if (int err = replacement.Create(target_path, temp_path, access)) return err;
  if (int err = replacement.file().WriteAll(data, count)) return err;
  if (int err = replacement.Finish()) return err;
  return replacement.Install();
}

}  // namespace dos
