#pragma once
#include <cstddef>
#include <string>

#include "platform/base/dos_file.h"

// A file that takes another's place whole. Its new contents are written to
// a temporary beside the target; the temporary is synced, renamed over the
// target, and the directory synced. A crash or a power cut at any moment
// therefore leaves the old file or the new one, each complete, and once
// Install has returned the new one stays.
namespace dos {

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Discard(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary named by the last part of `temp_path`, upper-cased,
  // in the directory of `target_path` as resolved, for the new contents of
  // that file; 0 or the DOS error number. Install renames it over the
  // resolved target, so a lower-case copy is replaced under its own name.
  int Create(const std::string& target_path, const std::string& temp_path, Access access);
  // The temporary, open for writing until Finish.
  File& file() { return file_; }
  const std::string& temp_path() const { return temp_; }
  const std::string& target_path() const { return target_; }
  // Syncs and closes the temporary; 0 or the DOS error number.
  int Finish();
  // Renames the finished temporary over the target, then syncs the
  // directory; 0 or the DOS error number of the rename (after a failed
  // rename the temporary is still there for Discard).
  int Install();
  // Closes and deletes the temporary if it is still there.
  void Discard();

 private:
  File file_;
  std::string target_;
  std::string temp_;
};

// The whole new contents of `target_path` at once, through `temp_path`.
int ReplaceFile(const std::string& target_path, const std::string& temp_path, const void* data,
                size_t count, Access access);

// Syncs the directory that holds `path`, so that its creation, rename or
// removal survives a power cut. Best effort.
void SyncDirectoryOf(const std::string& path);

}  // namespace dos
