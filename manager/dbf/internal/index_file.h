#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/dos_file.h"

// One index file: a search tree of fixed-size node records beside a table.
// Record 0 is the header, node n lies at n x (key length + 21). The nodes
// are also held in memory, in step with the file: every change is written
// to its node record at once, the header when the index is closed.
//
// The crash invariant: after a crash or a power cut at any moment,
//   1. an index file either opens and is right for the table as it then
//      stands (every record's key, in key order), or it is refused (and
//      the manager rebuilds it).
// A build replaces the file whole (dos::FileReplacement), after the table
// it describes is synced. Before its first change in a run the header gets
// a count no table has, synced before any node changes; at close the nodes
// are synced before the true count goes back, and the table before that.
namespace dbf {

constexpr uint16_t kIndexVersion = 0x5431;
constexpr int kIndexHeaderSize = 21;
constexpr int kMaxKeyLength = 100;

struct IndexNode {
  int32_t record = 0;
  int32_t self = 0;
  int32_t right = 0;   // keys greater or equal
  int32_t left = 0;    // keys less
  int32_t parent = 0;  // 0 for the root, node 1
};

// A key and the record it belongs to, for a build.
struct KeyedRecord {
  long record;
  size_t key_at;  // offset of its key in the build's key text
};

class IndexFile {
 public:
  // Writes a complete index file for `count` records whose keys lie back
  // to back in `keys` (record r's key at (r - 1) x key_length), in the
  // balanced form: equal keys in record-number order. Replaces the file at
  // `path` in one step. Reports its failures; `name` is used in messages.
  static bool Build(const std::string& path, int key_length, const std::string& keys, long count);

  // Checks of an open, in order; `table` names the table in messages.
  bool Open(const std::string& path, long table_count, const std::string& table);
  bool IsOpen() const { return file_.IsOpen(); }
  // Writes the header back when anything changed, and closes.
  bool Close();
  // Closes without writing anything: a changed index keeps its mark on
  // disk and is refused and rebuilt at the next open (after a failed
  // append was taken back from the table).
  void Abandon();

  const std::string& path() const { return path_; }
  int key_length() const { return key_length_; }
  long count() const { return count_; }
  int32_t first_record() const { return first_; }
  int32_t last_record() const { return last_; }
  int32_t pending_free() const { return pending_; }
  int32_t node_count() const { return static_cast<int32_t>(nodes_.size()) - 1; }
  const IndexNode& node(int32_t n) const { return nodes_[static_cast<size_t>(n)]; }
  std::string key(int32_t n) const {
    return keys_.substr(KeyAt(n), static_cast<size_t>(key_length_));
  }
  // The same without a copy, valid until the index changes.
  std::string_view key_view(int32_t n) const {
    return std::string_view(keys_).substr(KeyAt(n), static_cast<size_t>(key_length_));
  }

  // Before the first change of a run the header on disk gets a record
  // count no table can have, so that an index left behind by a run that
  // never closed it is refused at the next open and rebuilt; the true
  // header is written back at close.
  bool MarkChanging();

  // An insertion that lands deeper than 3 x log2(count) + 8 nodes writes
  // the whole index anew in the balanced form, keys in the same order.
  bool Insert(const std::string& key, long record);
  // Inserts `n` keys, back to back in `keys`, for the records from
  // `first_record` on: the same key order as n insertions. Many keys (about
  // the square root of the count and more) are merged with the others and
  // the file written anew in the balanced form of a build, so that keys
  // arriving in key order do not make a long branch.
  bool InsertMany(const std::string& keys, long first_record, long n);
  int32_t last_inserted() const { return last_inserted_; }
  bool Remove(const std::string& key, long record, const std::string& where);
  // Rewrites node 1 of a one-record index with a new key.
  bool RewriteSingle(const std::string& key, long record);

  // In-order neighbours, passing over nodes without a record; 0 at the ends.
  int32_t Next(int32_t n) const;
  int32_t Previous(int32_t n) const;
  int32_t FirstNode() const;
  int32_t LastNode() const;
  // The first node in key order whose key begins with `prefix`; 0 if none.
  int32_t FindPrefix(const std::string& prefix) const;
  // The node of `record` within the run of `key`; 0 with `key_missing` set
  // when no node has the key.
  int32_t FindRecord(const std::string& key, long record, bool& key_missing) const;

 private:
  size_t KeyAt(int32_t n) const {
    return static_cast<size_t>(n) * static_cast<size_t>(key_length_);
  }
  int Compare(int32_t n, const std::string& key, size_t length) const;
  bool WriteNode(int32_t n);
  // The in-memory nodes from `nodes` node records: held in `bytes`, or
  // read from the file's position on (0 or the DOS error number).
  void LoadNodes(const uint8_t* bytes, long nodes, std::vector<uint8_t>& length_ok);
  int ReadNodes(long nodes, std::vector<uint8_t>& length_ok);
  void StartNodes(long nodes, std::vector<uint8_t>& length_ok);
  void AddNodes(const uint8_t* bytes, size_t nodes, std::vector<uint8_t>& length_ok);
  bool WriteHeader(long stored_count);
  bool CheckTree(long table_count, const std::vector<uint8_t>& length_ok) const;
  void SetNodeKey(int32_t n, const std::string& key);
  // Replaces the link to `from` in its parent (or node 1's place) by `to`.
  void Relink(int32_t parent, int32_t from, int32_t to);
  bool DeleteError(const std::string& detail);
  // Writes the whole index anew in the balanced form of a build, every key
  // in its order; `key` and `record` were inserted last.
  bool Rebalance(const std::string& key, long record);

  dos::File file_;
  std::string path_;
  int key_length_ = 0;
  size_t node_size_ = 0;
  int32_t first_ = 0;
  int32_t last_ = 0;
  long count_ = 0;
  std::vector<IndexNode> nodes_;  // [0] unused: record 0 is the header
  std::string keys_;              // node n's key at n x key length
  int32_t pending_ = 0;
  int32_t last_inserted_ = 0;
  bool header_changed_ = false;
  bool marked_ = false;
};

}  // namespace dbf
