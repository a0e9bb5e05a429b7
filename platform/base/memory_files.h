#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/secret_buffer.h"

// Files of the system served from memory instead of the disk. While the
// manager has the sealed vault open, GTV.DBF and its index files exist only
// as images in memory that is neither swapped nor dumped; the table and
// index code runs on them unchanged through dos::File, dos::Exists,
// dos::Remove and dos::FileReplacement, which look here first. Whenever the
// code makes a change durable (a sync, the close of a changed file, a
// replacement installed) the host seals the images to disk as a whole.
namespace dos {

class MemoryFileHost {
 public:
  virtual ~MemoryFileHost() = default;
  // Makes the images of the kept names durable; 0 or the DOS error number.
  virtual int Persist() = 0;
};

struct MemoryFiles {
  std::string directory;            // ends in "/"; empty: nothing is served
  std::set<std::string> kept;       // upper-case names the host seals ("GTV.DBF" ...)
  std::set<std::string> temporary;  // upper-case names that live in memory but are not sealed
  std::map<std::string, SecretBuffer> images;  // the files that exist, by upper-case name
  MemoryFileHost* host = nullptr;
  bool changed = false;  // a kept image changed since the host last persisted
};

// The one set of served files of the process.
MemoryFiles& ServedFiles();
void StopServingFromMemory();  // the images wiped and dropped

// The upper-case name `path` has among the served files (its directory the
// served one, its name a kept or temporary one, case ignored), or empty.
std::string ServedName(const std::string& path);
// The image of a served name, nullptr when that file does not exist now.
SecretBuffer* ServedImage(const std::string& name);
// A change to a served file; the host is asked to persist at the next sync.
void NoteServedChange(const std::string& name);
// Persists when a kept image changed (the sync or close of `name`); 0 or
// the DOS error number.
int PersistServed(const std::string& name);

}  // namespace dos
