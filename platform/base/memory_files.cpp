/*
 * Holds the process's one registry of files kept in memory. ServedName turns a path into the
 * upper-case key that the other lookups expect. A writer calls NoteServedChange after altering an
 * image, and PersistServed then has the host save the kept images.
 */
#include "platform/base/memory_files.h"

#include <strings.h>

namespace dos {

namespace {

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

MemoryFiles& ServedFiles() {
  static MemoryFiles files;
  return files;
}

void StopServingFromMemory() {
  MemoryFiles& files = ServedFiles();
  files.images.clear();  // each image wiped as its pages are freed
  files.kept.clear();
  files.temporary.clear();
  files.directory.clear();
  files.host = nullptr;
  files.changed = false;
}

std::string ServedName(const std::string& path) {
  const MemoryFiles& files = ServedFiles();
  if (files.directory.empty()) return "";
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // The directory must match byte for byte; only the name after the last slash ignores case.
  if (dir != files.directory) return "";
  const std::string name = UpperAscii(path.substr(slash == std::string::npos ? 0 : slash + 1));
  return files.kept.count(name) != 0 || files.temporary.count(name) != 0 ? name : "";
}

SecretBuffer* ServedImage(const std::string& name) {
  auto found = ServedFiles().images.find(name);
  return found == ServedFiles().images.end() ? nullptr : &found->second;
}

void NoteServedChange(const std::string& name) {
  if (ServedFiles().kept.count(name) != 0) ServedFiles().changed = true;
}

int PersistServed(const std::string& name) {
  MemoryFiles& files = ServedFiles();
  // Temporary names end here with success, as does a call when no kept image has changed.
  if (files.kept.count(name) == 0 || !files.changed || files.host == nullptr) return 0;
  // A failed save leaves the flag set, so the next sync tries again.
  if (int err = files.host->Persist()) return err;
  files.changed = false;
  return 0;
}

}  // namespace dos
