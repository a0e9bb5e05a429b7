#pragma once
// A power-cut simulator. While an operation runs, a recorder hooked under
// the programs' file calls (platform/base/file_calls.h) logs every change
// made in one directory: creations, writes, truncations, syncs, renames,
// links, unlinks and directory syncs. Replaying the log up to any point
// gives what a power cut there could leave on disk, in six ways:
//   - kAllUnsynced: file data not synced and names (creations, renames,
//     unlinks) not made durable by a directory sync are both lost;
//   - kUnsyncedData: the names all reached the disk, unsynced data did not
//     (a journal that commits a rename before the data it names);
//   - kUnsyncedNames: every write reached the disk, names not made durable
//     did not;
//   - kNewestWriteOnly: of each file's writes since its last sync only the
//     newest reached the disk (a disk that reorders writes between syncs:
//     a header written after its data may land without it);
//   - kOldestWriteLost: each file's writes since its last sync reached the
//     disk except the oldest (a mark written first may be lost under the
//     changes it guards);
//   - kSizeWithoutData: each file has the size its unsynced writes gave it,
//     but what they wrote did not arrive: new room, and whatever lies past
//     a truncation, reads as zeros (a file system that logs the size before
//     the data, as SQLite's crash-test file layer can pretend).
// The last three keep every name, so the files they damage are there to be
// opened. Truncations since the last sync are kept by the two ways that
// keep some writes, in their place among them. Each picture is written to
// a fresh directory, where the caller's invariant checks open it with the
// programs' own code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/base/file_calls.h"
#include "tests/unit/support/temp_dir.h"

namespace power_cut {

enum class Loss {
  kAllUnsynced,
  kUnsyncedData,
  kUnsyncedNames,
  kNewestWriteOnly,
  kOldestWriteLost,
  kSizeWithoutData
};
inline const char* LossName(Loss loss) {
  switch (loss) {
    case Loss::kAllUnsynced: return "unsynced data and names lost";
    case Loss::kUnsyncedData: return "unsynced data lost, names kept";
    case Loss::kUnsyncedNames: return "unsynced names lost, data kept";
    case Loss::kNewestWriteOnly: return "of each file's unsynced writes only the newest kept";
    case Loss::kOldestWriteLost: return "of each file's unsynced writes all but the oldest kept";
    case Loss::kSizeWithoutData: return "each file's new size kept, its unsynced data lost";
  }
  return "";
}
constexpr Loss kLosses[] = {Loss::kAllUnsynced,     Loss::kUnsyncedData,    Loss::kUnsyncedNames,
                            Loss::kNewestWriteOnly, Loss::kOldestWriteLost, Loss::kSizeWithoutData};
constexpr size_t kWays = std::size(kLosses);

class Recorder : public dos::FileCallWatcher {
 public:
  // Everything now in `dir` counts as on disk.
  explicit Recorder(const std::string& dir) : dir_(Normal(dir)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (!entry.is_regular_file()) continue;
      struct stat st;
      if (stat(entry.path().c_str(), &st) != 0) continue;
      int id = next_id_++;
      ids_[st.st_ino] = id;
      std::ifstream in(entry.path(), std::ios::binary);
      start_files_[id] = std::string(std::istreambuf_iterator<char>(in), {});
      start_names_[entry.path().filename().string()] = id;
    }
    dos::SetFileCallWatcher(this);
  }
  ~Recorder() override { Stop(); }
  void Stop() { dos::SetFileCallWatcher(nullptr); }

  size_t events() const { return events_.size(); }
  std::string Describe(size_t i) const {
    const Event& e = events_[i];
    switch (e.kind) {
      case Kind::kCreate: return "create " + e.name;
      case Kind::kWrite:
        return "write " + NameOf(e.id) + " @" + std::to_string(e.offset) + " (" +
               std::to_string(e.bytes.size()) + " bytes)";
      case Kind::kTruncate: return "truncate " + NameOf(e.id) + " to " + std::to_string(e.offset);
      case Kind::kSync: return "sync " + NameOf(e.id);
      case Kind::kRename: return "rename " + e.name + " -> " + e.to;
      case Kind::kLink: return "link " + e.name + " -> " + e.to;
      case Kind::kUnlink: return "unlink " + e.name;
      case Kind::kDirSync: return "sync the directory";
    }
    return "";
  }
  // The directory's files after a power cut that follows the first `k`
  // events: name -> bytes.
  std::map<std::string, std::string> CutAfter(size_t k, Loss loss) const {
    struct Inode {
      std::string durable;
      std::vector<const Event*> unsynced;  // writes and truncations since the last sync
    };
    std::map<int, Inode> inodes;
    for (const auto& [id, bytes] : start_files_) inodes[id] = {bytes, {}};
    std::map<std::string, int> names = start_names_, durable_names = start_names_;
    for (size_t i = 0; i < k && i < events_.size(); ++i) {
      const Event& e = events_[i];
      switch (e.kind) {
        case Kind::kCreate:
          inodes[e.id] = {};
          names[e.name] = e.id;
          break;
        case Kind::kWrite:
        case Kind::kTruncate: inodes[e.id].unsynced.push_back(&e); break;
        case Kind::kSync: {
          Inode& inode = inodes[e.id];
          inode.durable = Replayed(inode.durable, inode.unsynced, Keep::kAll);
          inode.unsynced.clear();
          break;
        }
        case Kind::kRename:
          if (names.count(e.name)) names[e.to] = names[e.name];
          names.erase(e.name);
          break;
        case Kind::kLink:
          if (names.count(e.name)) names[e.to] = names[e.name];
          break;
        case Kind::kUnlink: names.erase(e.name); break;
        case Kind::kDirSync: durable_names = names; break;
      }
    }
    const bool names_lost = loss == Loss::kAllUnsynced || loss == Loss::kUnsyncedNames;
    std::map<std::string, std::string> files;
    for (const auto& [name, id] : names_lost ? durable_names : names) {
      const Inode& inode = inodes[id];
      std::string& data = files[name];
      switch (loss) {
        case Loss::kAllUnsynced:
        case Loss::kUnsyncedData: data = inode.durable; break;
        case Loss::kUnsyncedNames:
          data = Replayed(inode.durable, inode.unsynced, Keep::kAll);
          break;
        case Loss::kNewestWriteOnly:
          data = Replayed(inode.durable, inode.unsynced, Keep::kNewestWrite);
          break;
        case Loss::kOldestWriteLost:
          data = Replayed(inode.durable, inode.unsynced, Keep::kAllButOldestWrite);
          break;
        case Loss::kSizeWithoutData: {
          // The old bytes stay up to the lowest point the file was cut to.
          size_t kept = inode.durable.size();
          for (const Event* e : inode.unsynced)
            if (e->kind == Kind::kTruncate) kept = std::min(kept, e->offset);
          data = inode.durable.substr(0, kept);
          data.resize(Replayed(inode.durable, inode.unsynced, Keep::kAll).size(), '\0');
          break;
        }
      }
    }
    return files;
  }

  // FileCallWatcher
  void Opened(int fd, const std::string& path, bool created, bool truncated) override {
    if (!InDir(path)) return;
    if (created) {
      struct stat st;
      if (fstat(fd, &st) != 0) return;
      int id = next_id_++;
      ids_[st.st_ino] = id;
      Add({Kind::kCreate, id, 0, "", BaseName(path), ""});
    } else if (truncated) {
      int id = IdOf(fd);
      if (id >= 0) Add({Kind::kTruncate, id, 0, "", "", ""});
    }
  }
  void Wrote(int fd, long long offset, const void* data, size_t count) override {
    int id = IdOf(fd);
    if (id < 0) return;
    Add({Kind::kWrite, id, static_cast<size_t>(offset),
         std::string(static_cast<const char*>(data), count), "", ""});
  }
  void Truncated(int fd, long long size) override {
    int id = IdOf(fd);
    if (id >= 0) Add({Kind::kTruncate, id, static_cast<size_t>(size), "", "", ""});
  }
  void Synced(int fd) override {
    int id = IdOf(fd);
    if (id >= 0) Add({Kind::kSync, id, 0, "", "", ""});
  }
  void Renamed(const std::string& from, const std::string& to) override {
    if (InDir(from) && InDir(to)) Add({Kind::kRename, -1, 0, "", BaseName(from), BaseName(to)});
  }
  void Linked(const std::string& from, const std::string& to) override {
    if (InDir(from) && InDir(to)) Add({Kind::kLink, -1, 0, "", BaseName(from), BaseName(to)});
  }
  void Unlinked(const std::string& path) override {
    if (InDir(path)) Add({Kind::kUnlink, -1, 0, "", BaseName(path), ""});
  }
  void DirectorySynced(const std::string& dir) override {
    if (Normal(dir) == dir_) Add({Kind::kDirSync, -1, 0, "", "", ""});
  }

 private:
  enum class Kind { kCreate, kWrite, kTruncate, kSync, kRename, kLink, kUnlink, kDirSync };
  struct Event {
    Kind kind;
    int id;
    size_t offset;  // a write's offset, a truncation's size
    std::string bytes;
    std::string name, to;
  };

  enum class Keep { kAll, kNewestWrite, kAllButOldestWrite };
  // `durable` with the unsynced changes applied in order, the writes among
  // them only as `keep` says.
  static std::string Replayed(std::string data, const std::vector<const Event*>& unsynced,
                              Keep keep) {
    const Event* oldest = nullptr;
    const Event* newest = nullptr;
    for (const Event* e : unsynced) {
      if (e->kind != Kind::kWrite) continue;
      if (oldest == nullptr) oldest = e;
      newest = e;
    }
    for (const Event* e : unsynced) {
      if (e->kind == Kind::kTruncate) {
        data.resize(e->offset, '\0');
        continue;
      }
      if (keep == Keep::kNewestWrite && e != newest) continue;
      if (keep == Keep::kAllButOldestWrite && e == oldest) continue;
      if (data.size() < e->offset + e->bytes.size()) data.resize(e->offset + e->bytes.size(), '\0');
      data.replace(e->offset, e->bytes.size(), e->bytes);
    }
    return data;
  }

  static std::string Normal(const std::string& path) {
    std::string p = std::filesystem::absolute(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  }
  static std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
  }
  bool InDir(const std::string& path) const {
    return Normal(std::filesystem::path(Normal(path)).parent_path().string()) == dir_;
  }
  int IdOf(int fd) const {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    auto it = ids_.find(st.st_ino);
    return it == ids_.end() ? -1 : it->second;
  }
  std::string NameOf(int id) const {
    std::string name = "#" + std::to_string(id);
    for (const auto& [n, i] : start_names_)
      if (i == id) name = n;
    for (const Event& e : events_)
      if (e.kind == Kind::kCreate && e.id == id) name = e.name;
    return name;
  }
  void Add(Event e) { events_.push_back(std::move(e)); }

  std::string dir_;
  int next_id_ = 0;
  std::map<ino_t, int> ids_;
  std::map<int, std::string> start_files_;
  std::map<std::string, int> start_names_;
  std::vector<Event> events_;
};

// What a sweep tried, for the report.
struct Sweep {
  size_t cut_points = 0;
  size_t pictures = 0;
};

// Runs `operation` on the files of `dir` under a recorder, then for every
// cut point (before the first change up to after the last) and every way
// of losing what was not synced, writes the picture to a fresh directory
// and calls `check(picture_dir, completed)`: `completed` is true only for
// the cut after the operation returned, when the user has been told it is
// done. Failures carry the cut point in their trace. Prints one report line.
inline Sweep SweepPowerCuts(const std::string& label, const TempDir& dir,
                            const std::function<void()>& operation,
                            const std::function<void(const std::string&, bool)>& check) {
  Recorder recorder(dir.path());
  operation();
  recorder.Stop();
  if (std::getenv("GTV_POWER_CUT_LOG") != nullptr) {
    for (size_t i = 0; i < recorder.events(); ++i)
      std::printf("  %s %zu: %s\n", label.c_str(), i + 1, recorder.Describe(i).c_str());
  }
  Sweep sweep;
  sweep.cut_points = recorder.events() + 1;
  int failures_before =
      ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  for (size_t k = 0; k <= recorder.events(); ++k) {
    for (Loss loss : kLosses) {
      TempDir picture;
      for (const auto& [name, bytes] : recorder.CutAfter(k, loss)) picture.Write(name, bytes);
      std::string where = label + ": power cut after " + std::to_string(k) + " of " +
                          std::to_string(recorder.events()) + " changes" +
                          (k > 0 ? " (last: " + recorder.Describe(k - 1) + ")" : "") + ", " +
                          LossName(loss);
      SCOPED_TRACE(where);
      check(picture.path(), k == recorder.events());
      ++sweep.pictures;
    }
  }
  int failures_after =
      ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  std::printf("[power cut] %s: %zu cut points x %zu ways = %zu pictures, invariants %s\n",
              label.c_str(), sweep.cut_points, kWays, sweep.pictures,
              failures_after == failures_before ? "held at every one" : "BROKEN");
  return sweep;
}

}  // namespace power_cut
