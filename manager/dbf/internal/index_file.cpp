#include "manager/dbf/internal/index_file.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "manager/dbf/internal/table_file.h"
#include "platform/base/error_handler.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/little_endian.h"

namespace dbf {

namespace {

constexpr uint32_t kUnclosedCount = 0xFFFFFFFF;  // no table has this many records

void PutHeader(uint8_t* rec, int key_length, int32_t first, int32_t last, uint32_t count) {
  le::PutU16(rec, 0, kIndexVersion);
  le::PutU32(rec, 2, static_cast<uint32_t>(first));
  le::PutU32(rec, 6, static_cast<uint32_t>(last));
  rec[10] = static_cast<uint8_t>(key_length);
  le::PutU32(rec, 13, count);
}

void PutNode(uint8_t* rec, const IndexNode& node, int key_length, const char* key) {
  le::PutU32(rec, 0, static_cast<uint32_t>(node.record));
  le::PutU32(rec, 4, static_cast<uint32_t>(node.self));
  le::PutU32(rec, 8, static_cast<uint32_t>(node.right));
  le::PutU32(rec, 12, static_cast<uint32_t>(node.left));
  le::PutU32(rec, 16, static_cast<uint32_t>(node.parent));
  rec[20] = static_cast<uint8_t>(key_length);
  std::memcpy(rec + 21, key, static_cast<size_t>(key_length));
}

struct SortedKey {
  const char* key;
  int32_t record;
};

// The whole file for keys already in key order: the balanced tree of the
// build, its header holding `stored_count`.
std::vector<uint8_t> TreeBytes(int key_length, const std::vector<SortedKey>& s,
                               uint32_t stored_count, int32_t& first, int32_t& last) {
  const size_t n_size = static_cast<size_t>(key_length) + kIndexHeaderSize;
  const long count = static_cast<long>(s.size());
  const long nodes = std::max<long>(count, 1);
  std::vector<uint8_t> bytes((static_cast<size_t>(nodes) + 1) * n_size, 0);
  first = last = 0;
  if (count == 0) {
    IndexNode empty{0, 1, 0, 0, 0};
    std::string zeros(static_cast<size_t>(key_length), '\0');
    PutNode(bytes.data() + n_size, empty, key_length, zeros.data());
  } else {
    // Where each run of equal keys starts, so that a subtree's root is the
    // first of its run without scanning back.
    std::vector<int32_t> run_start(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
      bool same =
          i > 0 && std::memcmp(s[i - 1].key, s[i].key, static_cast<size_t>(key_length)) == 0;
      run_start[i] = same ? run_start[i - 1] : static_cast<int32_t>(i);
    }
    // The balanced build: a subtree's root is its middle element moved back
    // to the first of its run of equal keys; a node's children get the next
    // two free numbers when the node is written, left before right. An
    // explicit stack keeps long runs of equal keys from deepening the call
    // stack.
    struct Task {
      long lo, hi;
      int32_t node, parent;
    };
    std::vector<Task> stack{{0, count - 1, 1, 0}};
    int32_t counter = 1;
    while (!stack.empty()) {
      Task t = stack.back();
      stack.pop_back();
      if (t.lo > t.hi) continue;
      long m = std::max<long>(t.lo, run_start[static_cast<size_t>((t.lo + t.hi) / 2)]);
      int32_t left = m - 1 < t.lo ? 0 : ++counter;
      int32_t right = m + 1 > t.hi ? 0 : ++counter;
      IndexNode node{s[m].record, t.node, right, left, t.parent};
      PutNode(bytes.data() + static_cast<size_t>(t.node) * n_size, node, key_length, s[m].key);
      stack.push_back({m + 1, t.hi, right, t.node});
      stack.push_back({t.lo, m - 1, left, t.node});
    }
    // First and last: along the left and the right links from node 1.
    auto link = [&](int32_t n, size_t off) {
      return static_cast<int32_t>(le::U32(bytes.data() + static_cast<size_t>(n) * n_size, off));
    };
    int32_t n = 1;
    while (link(n, 12) != 0) n = link(n, 12);
    first = link(n, 0);
    n = 1;
    while (link(n, 8) != 0) n = link(n, 8);
    last = link(n, 0);
  }
  PutHeader(bytes.data(), key_length, first, last, stored_count);
  return bytes;
}

// Eight bytes of a key from `at` (zeros past its end) as one number that
// orders as the bytes do.
uint64_t KeyWord(const char* key, int key_length, int at) {
  uint64_t word = 0;
  for (int i = at; i < at + 8; ++i)
    word = word << 8 | (i < key_length ? static_cast<uint8_t>(key[i]) : 0);
  return word;
}

// Keys back to back (record r's at (r - 1) x key length), sorted once;
// equal keys keep record-number order. The sort compares the first 24
// bytes of each key as three numbers held beside it, and reads a key
// itself only when those are equal: most comparisons then touch no key.
// Many keys are first placed by their first two bytes (one counting pass
// and one placing pass), so that each comparison sort has only the keys
// that share them.
std::vector<SortedKey> SortKeys(int key_length, const char* keys, long count, long first_record) {
  struct Sortable {
    uint64_t head[3];
    int32_t record;
  };
  const size_t length = static_cast<size_t>(key_length);
  auto key_of = [keys, length, first_record](int32_t record) {
    return keys + static_cast<size_t>(record - first_record) * length;
  };
  std::vector<Sortable> order(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    const char* key = keys + static_cast<size_t>(i) * length;
    order[static_cast<size_t>(i)] = {
        {KeyWord(key, key_length, 0), KeyWord(key, key_length, 8), KeyWord(key, key_length, 16)},
        static_cast<int32_t>(first_record + i)};
  }
  const size_t rest = length > 24 ? length - 24 : 0;
  // Record numbers settle equal keys, so a plain sort gives the stable order.
  auto less = [rest, &key_of](const Sortable& a, const Sortable& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (a.head[2] != b.head[2]) return a.head[2] < b.head[2];
    const int c = rest > 0 ? std::memcmp(key_of(a.record) + 24, key_of(b.record) + 24, rest) : 0;
    return c < 0 || (c == 0 && a.record < b.record);
  };
  constexpr long kPlacedFrom = 4096;
  if (count < kPlacedFrom) {
    std::sort(order.begin(), order.end(), less);
  } else {
    auto bucket = [](const Sortable& s) { return static_cast<size_t>(s.head[0] >> 48); };
    std::vector<uint32_t> start(65537, 0);
    for (const Sortable& s : order) ++start[bucket(s) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::vector<Sortable> placed(order.size());
    for (const Sortable& s : order) placed[start[bucket(s)]++] = s;
    // Each start now holds its bucket's end.
    size_t begin = 0;
    for (size_t b = 0; b + 1 < start.size(); ++b) {
      const size_t end = start[b];
      if (end - begin > 1)
        std::sort(placed.begin() + static_cast<long>(begin),
                  placed.begin() + static_cast<long>(end), less);
      begin = end;
    }
    order.swap(placed);
  }
  std::vector<SortedKey> sorted(static_cast<size_t>(count));
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = {key_of(order[i].record), order[i].record};
  return sorted;
}

}  // namespace

bool IndexFile::Build(const std::string& path, int key_length, const std::string& keys,
                      long count) {
  int32_t first = 0, last = 0;
  std::vector<uint8_t> bytes = TreeBytes(key_length, SortKeys(key_length, keys.data(), count, 1),
                                         static_cast<uint32_t>(count), first, last);

  dos::FileReplacement built;
  int err = built.Create(path, WithExtension(path, "$IX"), dos::Access::kPrivate);
  if (err != 0) {
    errors::ReportError(err, "Error creating index file: " + path);
    return false;
  }
  err = built.file().WriteAll(bytes.data(), bytes.size());
  if (err == 0) err = built.Finish();
  if (err == 0) err = built.Install();
  if (err != 0) {
    built.Discard();
    errors::ReportError(err, "Error writing index file: " + path);
    return false;
  }
  return true;
}

bool IndexFile::Open(const std::string& path, long table_count, const std::string& table) {
  path_ = path;
  pending_ = 0;
  header_changed_ = false;
  marked_ = false;
  int err = file_.Open(path, dos::OpenMode::kReadWrite);
  if (err != 0) {
    errors::ReportError(err, "Unable to open index: " + path);
    return false;
  }
  auto fail = [&](int code, const std::string& message) {
    file_.Close();
    nodes_.clear();
    keys_.clear();
    errors::ReportError(code, message);
    return false;
  };
  uint8_t head[kIndexHeaderSize];
  if (file_.ReadExact(head, sizeof head) != 0 || head[10] == 0 || head[10] > kMaxKeyLength) {
    return fail(errors::kCorruptedIndex, "Index file corrupted. " + path + " (Invalid node size).");
  }
  key_length_ = head[10];
  node_size_ = static_cast<size_t>(key_length_) + kIndexHeaderSize;
  long long size = file_.Size();
  if (size < static_cast<long long>(node_size_)) {
    return fail(dos::kDiskReadError, "Error reading index file: " + path);
  }
  if (le::U16(head, 0) != kIndexVersion) {
    return fail(errors::kIndexVersionMismatch, "Index file version mismatch: " + path);
  }
  uint32_t stored = le::U32(head, 13);
  if (stored == kUnclosedCount || static_cast<long>(stored) != table_count) {
    return fail(
        errors::kCorruptedIndex,
        "Index file corrupted. \r\nRecord count mismatch between " + path + " and " + table);
  }
  count_ = table_count;
  first_ = le::S32(head, 2);
  last_ = le::S32(head, 6);

  // All nodes at once, into the in-memory copy.
  long nodes = static_cast<long>(size / static_cast<long long>(node_size_)) - 1;
  // One node per record (node 1 alone when empty); a file far longer than
  // that is not an index of this table and is not read into memory.
  if (nodes > 2 * table_count + 16) {
    return fail(errors::kCorruptedIndex,
                "Index file corrupted. " + path + " (Invalid node links).");
  }
  std::vector<uint8_t> length_ok;
  err = file_.Seek(static_cast<long long>(node_size_));
  if (err == 0) err = ReadNodes(nodes, length_ok);
  if (err != 0) return fail(err, "Error reading index file: " + path);
  // A damaged tree would send a walk astray or round in circles: it is
  // refused like any other corrupt index, and the manager rebuilds it.
  if (!CheckTree(table_count, length_ok)) {
    return fail(errors::kCorruptedIndex,
                "Index file corrupted. " + path + " (Invalid node links).");
  }
  return true;
}

void IndexFile::StartNodes(long nodes, std::vector<uint8_t>& length_ok) {
  // Room for all at once; each node is then made once from its record.
  const size_t count = static_cast<size_t>(nodes) + 1;
  nodes_.clear();
  nodes_.reserve(count);
  nodes_.push_back(IndexNode{});
  keys_.clear();
  keys_.reserve(count * static_cast<size_t>(key_length_));
  keys_.append(static_cast<size_t>(key_length_), '\0');
  length_ok.clear();
  length_ok.reserve(count);
  length_ok.push_back(1);
}

void IndexFile::AddNodes(const uint8_t* bytes, size_t nodes, std::vector<uint8_t>& length_ok) {
  for (size_t i = 0; i < nodes; ++i) {
    const uint8_t* rec = bytes + i * node_size_;
    IndexNode node;
    node.record = le::S32(rec, 0);
    node.self = le::S32(rec, 4);
    node.right = le::S32(rec, 8);
    node.left = le::S32(rec, 12);
    node.parent = le::S32(rec, 16);
    nodes_.push_back(node);
    length_ok.push_back(rec[20] == key_length_);
    keys_.append(reinterpret_cast<const char*>(rec + 21), static_cast<size_t>(key_length_));
  }
}

void IndexFile::LoadNodes(const uint8_t* bytes, long nodes, std::vector<uint8_t>& length_ok) {
  StartNodes(nodes, length_ok);
  AddNodes(bytes, static_cast<size_t>(nodes), length_ok);
}

int IndexFile::ReadNodes(long nodes, std::vector<uint8_t>& length_ok) {
  StartNodes(nodes, length_ok);
  // A batch at a time, not a copy of the whole file.
  constexpr size_t kBatchBytes = size_t{64} << 10;
  const size_t per_batch = std::max<size_t>(1, kBatchBytes / node_size_);
  const size_t total = static_cast<size_t>(nodes);
  std::vector<uint8_t> batch(std::min(per_batch, total) * node_size_);
  for (size_t done = 0; done < total;) {
    const size_t n = std::min(per_batch, total - done);
    if (int err = file_.ReadExact(batch.data(), n * node_size_)) return err;
    AddNodes(batch.data(), n, length_ok);
    done += n;
  }
  return 0;
}

// Every record reached exactly once from node 1 along consistent links,
// keys in order, the header's first and last right.
bool IndexFile::CheckTree(long table_count, const std::vector<uint8_t>& length_ok) const {
  const int32_t nodes = node_count();
  if (table_count == 0) return first_ == 0 && last_ == 0;
  if (nodes < table_count || nodes < 1 || nodes_[1].parent != 0) return false;
  std::vector<uint8_t> seen(static_cast<size_t>(nodes) + 1, 0);
  long reached = 0;
  // In-order walk with an explicit stack.
  std::vector<int32_t> stack;
  int32_t n = 1;
  int32_t previous = 0;
  int32_t first_node = 0;
  while (n != 0 || !stack.empty()) {
    while (n != 0) {
      if (n < 0 || n > nodes || seen[static_cast<size_t>(n)]) return false;
      const IndexNode& node = nodes_[static_cast<size_t>(n)];
      if (node.self != n || node.record < 1 || node.record > table_count) return false;
      if (!length_ok[static_cast<size_t>(n)]) return false;
      if (node.left != 0 && (node.left < 0 || node.left > nodes ||
                             nodes_[static_cast<size_t>(node.left)].parent != n))
        return false;
      if (node.right != 0 && (node.right < 0 || node.right > nodes ||
                              nodes_[static_cast<size_t>(node.right)].parent != n))
        return false;
      seen[static_cast<size_t>(n)] = 1;
      stack.push_back(n);
      n = node.left;
    }
    n = stack.back();
    stack.pop_back();
    if (previous != 0 && std::memcmp(keys_.data() + KeyAt(previous), keys_.data() + KeyAt(n),
                                     static_cast<size_t>(key_length_)) > 0) {
      return false;
    }
    if (first_node == 0) first_node = n;
    previous = n;
    ++reached;
    n = nodes_[static_cast<size_t>(n)].right;
  }
  return reached == table_count && nodes_[static_cast<size_t>(first_node)].record == first_ &&
         nodes_[static_cast<size_t>(previous)].record == last_;
}

bool IndexFile::WriteHeader(long stored_count) {
  std::vector<uint8_t> rec(node_size_, 0);
  PutHeader(rec.data(), key_length_, first_, last_, static_cast<uint32_t>(stored_count));
  int err = file_.Seek(0);
  if (err == 0) err = file_.WriteAll(rec.data(), rec.size());
  if (err != 0) {
    errors::ReportError(err, "Error writing index file: " + path_);
    return false;
  }
  return true;
}

// The mark is on disk before any node changes, and so before the table's
// own change can be: a power cut then leaves an index that is refused. (An
// index in memory is sealed whole with the table at their next sync, the
// mark already in it.)
bool IndexFile::MarkChanging() {
  if (marked_) return true;
  if (!WriteHeader(kUnclosedCount)) return false;
  if (int err = file_.InMemory() ? 0 : file_.Sync()) {
    errors::ReportError(err, "Error writing index file: " + path_);
    return false;
  }
  marked_ = true;
  header_changed_ = true;
  return true;
}

bool IndexFile::Close() {
  if (!file_.IsOpen()) return true;
  bool ok = true;
  // The nodes are on disk before the header that vouches for them (in
  // memory both are sealed at once).
  if (header_changed_)
    ok = (file_.InMemory() || file_.Sync() == 0) && WriteHeader(count_) && file_.Sync() == 0;
  int err = file_.Close();
  if (ok && err != 0) {
    errors::ReportError(err, "Error closing index file: " + path_);
    ok = false;
  }
  nodes_.clear();
  keys_.clear();
  pending_ = 0;
  header_changed_ = false;
  marked_ = false;
  return ok;
}

void IndexFile::Abandon() {
  if (file_.IsOpen()) file_.Close();
  nodes_.clear();
  keys_.clear();
  pending_ = 0;
  header_changed_ = false;
  marked_ = false;
}

bool IndexFile::WriteNode(int32_t n) {
  if (!MarkChanging()) return false;
  header_changed_ = true;
  std::vector<uint8_t> rec(node_size_);
  PutNode(rec.data(), nodes_[static_cast<size_t>(n)], key_length_, keys_.data() + KeyAt(n));
  int err = file_.Seek(static_cast<long long>(n) * static_cast<long long>(node_size_));
  if (err == 0) err = file_.WriteAll(rec.data(), rec.size());
  if (err != 0) {
    errors::ReportError(err, "Error writing index file: " + path_);
    return false;
  }
  return true;
}

void IndexFile::SetNodeKey(int32_t n, const std::string& key) {
  std::memcpy(keys_.data() + KeyAt(n), key.data(), static_cast<size_t>(key_length_));
}

int IndexFile::Compare(int32_t n, const std::string& key, size_t length) const {
  return std::memcmp(keys_.data() + KeyAt(n), key.data(), length);
}

bool IndexFile::RewriteSingle(const std::string& key, long record) {
  IndexNode& node = nodes_[1];
  node = IndexNode{static_cast<int32_t>(record), 1, 0, 0, 0};
  SetNodeKey(1, key);
  first_ = last_ = static_cast<int32_t>(record);
  return WriteNode(1);
}

bool IndexFile::Insert(const std::string& key, long record) {
  ++count_;
  header_changed_ = true;
  if (count_ == 1) {
    if (nodes_.size() < 2) {
      nodes_.resize(2);
      keys_.resize(2 * static_cast<size_t>(key_length_), '\0');
    }
    pending_ = 0;
    last_inserted_ = 1;
    return RewriteSingle(key, record);
  }
  int32_t parent = 1;
  bool go_left = false;
  long depth = 1;  // of the new node
  for (;;) {
    go_left = Compare(parent, key, static_cast<size_t>(key_length_)) > 0;
    int32_t child = go_left ? nodes_[static_cast<size_t>(parent)].left
                            : nodes_[static_cast<size_t>(parent)].right;
    ++depth;
    if (child == 0) break;
    parent = child;
  }
  int32_t n = pending_;
  pending_ = 0;
  if (n == 0) {
    n = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(IndexNode{});
    keys_.resize(keys_.size() + static_cast<size_t>(key_length_), '\0');
  }
  IndexNode& p = nodes_[static_cast<size_t>(parent)];
  (go_left ? p.left : p.right) = n;
  if (!WriteNode(parent)) return false;
  nodes_[static_cast<size_t>(n)] = IndexNode{static_cast<int32_t>(record), n, 0, 0, parent};
  SetNodeKey(n, key);
  if (!WriteNode(n)) return false;
  last_inserted_ = n;
  const int32_t parent_record = nodes_[static_cast<size_t>(parent)].record;
  if (!go_left && parent_record == last_) last_ = static_cast<int32_t>(record);
  if (go_left && parent_record == first_) first_ = static_cast<int32_t>(record);
  // Keys arriving in key order would grow one long branch, each insertion
  // then costing a walk down all of it: past a few times the depth of a
  // balanced tree the whole index is written anew in the balanced form.
  if (depth > 3 * static_cast<long>(std::bit_width(static_cast<unsigned long>(count_))) + 8)
    return Rebalance(key, record);
  return true;
}

bool IndexFile::Rebalance(const std::string& key, long record) {
  if (!MarkChanging()) return false;
  std::vector<SortedKey> in_order;
  in_order.reserve(static_cast<size_t>(count_));
  for (int32_t node = FirstNode(); node != 0; node = Next(node))
    in_order.push_back({keys_.data() + KeyAt(node), nodes_[static_cast<size_t>(node)].record});
  int32_t first = 0, last = 0;
  // The header keeps the mark of a run in progress; the true one is
  // written at close.
  std::vector<uint8_t> bytes = TreeBytes(key_length_, in_order, kUnclosedCount, first, last);
  const long count = static_cast<long>(in_order.size());
  in_order.clear();
  int err = file_.Seek(0);
  if (err == 0) err = file_.WriteAll(bytes.data(), bytes.size());
  if (err == 0) err = file_.Truncate(static_cast<long long>(bytes.size()));
  if (err != 0) {
    errors::ReportError(err, "Error writing index file: " + path_);
    return false;
  }
  std::vector<uint8_t> length_ok;
  LoadNodes(bytes.data() + node_size_, std::max<long>(count, 1), length_ok);
  first_ = first;
  last_ = last;
  pending_ = 0;
  header_changed_ = true;
  bool key_missing = false;
  last_inserted_ = FindRecord(key, record, key_missing);
  return true;
}

bool IndexFile::InsertMany(const std::string& keys, long first_record, long n) {
  if (n <= 0) return true;
  const size_t length = static_cast<size_t>(key_length_);
  const long total = count_ + n;
  // Inserting costs a descent per key, and keys that arrive in key order
  // all descend the same growing branch: about n x n / 2 steps. Up to about
  // the cost of rewriting the file the keys go in one by one; beyond it the
  // file is written anew with every key.
  if (n * n <= 16 * total) {
    for (long i = 0; i < n; ++i) {
      if (!Insert(keys.substr(static_cast<size_t>(i) * length, length), first_record + i))
        return false;
    }
    return true;
  }
  if (!MarkChanging()) return false;
  // The keys in the order the insertions would give them: those already
  // there in key order, then the new ones sorted, each new key after every
  // equal key before it (as an insertion goes right of equal keys).
  std::vector<SortedKey> merged;
  merged.reserve(static_cast<size_t>(total));
  for (int32_t node = FirstNode(); node != 0; node = Next(node)) {
    merged.push_back({keys_.data() + KeyAt(node), nodes_[static_cast<size_t>(node)].record});
  }
  const size_t old_count = merged.size();
  std::vector<SortedKey> added = SortKeys(key_length_, keys.data(), n, first_record);
  merged.insert(merged.end(), added.begin(), added.end());
  std::inplace_merge(merged.begin(), merged.begin() + static_cast<long>(old_count), merged.end(),
                     [length](const SortedKey& a, const SortedKey& b) {
                       return std::memcmp(a.key, b.key, length) < 0;
                     });
  int32_t first = 0, last = 0;
  // The header keeps the mark of a run in progress; the true one is
  // written at close.
  std::vector<uint8_t> bytes = TreeBytes(key_length_, merged, kUnclosedCount, first, last);
  merged.clear();
  int err = file_.Seek(0);
  if (err == 0) err = file_.WriteAll(bytes.data(), bytes.size());
  if (err == 0) err = file_.Truncate(static_cast<long long>(bytes.size()));
  if (err != 0) {
    errors::ReportError(err, "Error writing index file: " + path_);
    return false;
  }
  std::vector<uint8_t> length_ok;
  LoadNodes(bytes.data() + node_size_, total, length_ok);
  count_ = total;
  first_ = first;
  last_ = last;
  pending_ = 0;
  header_changed_ = true;
  bool key_missing = false;
  last_inserted_ = FindRecord(keys.substr(static_cast<size_t>(n - 1) * length, length),
                              first_record + n - 1, key_missing);
  return true;
}

bool IndexFile::DeleteError(const std::string& detail) {
  errors::ReportError(errors::kInternalError, "Error deleting node:  L:" + detail + " " + path_);
  return false;
}

void IndexFile::Relink(int32_t parent, int32_t from, int32_t to) {
  IndexNode& p = nodes_[static_cast<size_t>(parent)];
  if (p.left == from) {
    p.left = to;
  } else {
    p.right = to;
  }
}

bool IndexFile::Remove(const std::string& key, long record, const std::string& where) {
  bool key_missing = false;
  int32_t n = FindRecord(key, record, key_missing);
  if (n == 0) {
    std::string shown = key;
    errors::ReportError(errors::kInternalError,
                        "Stored Key " + shown + " not found. " + path_ + " " + where);
    return false;
  }
  if (pending_ != 0) {
    return DeleteError(std::to_string(n) + " P:" + std::to_string(pending_) +
                       " (a free node is pending)");
  }
  IndexNode node = nodes_[static_cast<size_t>(n)];
  if (node.record == first_) {
    int32_t next = Next(n);
    first_ = next == 0 ? 0 : nodes_[static_cast<size_t>(next)].record;
  }
  if (node.record == last_) {
    int32_t prev = Previous(n);
    last_ = prev == 0 ? 0 : nodes_[static_cast<size_t>(prev)].record;
  }
  --count_;
  header_changed_ = true;
  int32_t freed = n;
  if (node.left != 0 && node.right != 0) {
    // Two children: the in-order successor's record and key move here, and
    // the successor, which has no left child, is unlinked in its place.
    int32_t s = node.right;
    while (nodes_[static_cast<size_t>(s)].left != 0) s = nodes_[static_cast<size_t>(s)].left;
    IndexNode succ = nodes_[static_cast<size_t>(s)];
    if (succ.parent == 0 || succ.left != 0)
      return DeleteError(std::to_string(n) + " S:" + std::to_string(s));
    nodes_[static_cast<size_t>(n)].record = succ.record;
    SetNodeKey(n, this->key(s));
    Relink(succ.parent, s, succ.right);
    if (succ.right != 0) nodes_[static_cast<size_t>(succ.right)].parent = succ.parent;
    if (!WriteNode(n)) return false;
    if (succ.parent != n && !WriteNode(succ.parent)) return false;
    if (succ.right != 0 && !WriteNode(succ.right)) return false;
    freed = s;
  } else if (node.left != 0 || node.right != 0) {
    int32_t child = node.left != 0 ? node.left : node.right;
    if (node.parent == 0) {
      // The root stays node 1: its only child's contents move up into it.
      IndexNode c = nodes_[static_cast<size_t>(child)];
      nodes_[1] = IndexNode{c.record, 1, c.right, c.left, 0};
      SetNodeKey(1, this->key(child));
      if (c.left != 0) nodes_[static_cast<size_t>(c.left)].parent = 1;
      if (c.right != 0) nodes_[static_cast<size_t>(c.right)].parent = 1;
      if (!WriteNode(1)) return false;
      if (c.left != 0 && !WriteNode(c.left)) return false;
      if (c.right != 0 && !WriteNode(c.right)) return false;
      freed = child;
    } else {
      Relink(node.parent, n, child);
      nodes_[static_cast<size_t>(child)].parent = node.parent;
      if (!WriteNode(node.parent)) return false;
      if (!WriteNode(child)) return false;
    }
  } else {
    if (node.parent == 0) return DeleteError(std::to_string(n) + " R:0 (the root has no children)");
    Relink(node.parent, n, 0);
    if (!WriteNode(node.parent)) return false;
  }
  pending_ = freed;
  return true;
}

int32_t IndexFile::Next(int32_t n) const {
  do {
    const IndexNode& node = nodes_[static_cast<size_t>(n)];
    if (node.right != 0) {
      n = node.right;
      while (nodes_[static_cast<size_t>(n)].left != 0) n = nodes_[static_cast<size_t>(n)].left;
    } else {
      int32_t child = n;
      n = node.parent;
      while (n != 0 && nodes_[static_cast<size_t>(n)].right == child) {
        child = n;
        n = nodes_[static_cast<size_t>(n)].parent;
      }
    }
  } while (n != 0 && nodes_[static_cast<size_t>(n)].record == 0);
  return n;
}

int32_t IndexFile::Previous(int32_t n) const {
  do {
    const IndexNode& node = nodes_[static_cast<size_t>(n)];
    if (node.left != 0) {
      n = node.left;
      while (nodes_[static_cast<size_t>(n)].right != 0) n = nodes_[static_cast<size_t>(n)].right;
    } else {
      int32_t child = n;
      n = node.parent;
      while (n != 0 && nodes_[static_cast<size_t>(n)].left == child) {
        child = n;
        n = nodes_[static_cast<size_t>(n)].parent;
      }
    }
  } while (n != 0 && nodes_[static_cast<size_t>(n)].record == 0);
  return n;
}

int32_t IndexFile::FirstNode() const {
  if (count_ == 0 || nodes_.size() < 2) return 0;
  int32_t n = 1;
  while (nodes_[static_cast<size_t>(n)].left != 0) n = nodes_[static_cast<size_t>(n)].left;
  return nodes_[static_cast<size_t>(n)].record == 0 ? Next(n) : n;
}

int32_t IndexFile::LastNode() const {
  if (count_ == 0 || nodes_.size() < 2) return 0;
  int32_t n = 1;
  while (nodes_[static_cast<size_t>(n)].right != 0) n = nodes_[static_cast<size_t>(n)].right;
  return nodes_[static_cast<size_t>(n)].record == 0 ? Previous(n) : n;
}

// Lower bound on the key's first `prefix` characters: the result is the
// first matching node in key order, found in one descent.
int32_t IndexFile::FindPrefix(const std::string& prefix) const {
  if (count_ == 0 || nodes_.size() < 2 || prefix.empty()) return 0;
  const size_t length = std::min(prefix.size(), static_cast<size_t>(key_length_));
  int32_t n = 1;
  int32_t found = 0;
  while (n != 0) {
    int c = Compare(n, prefix, length);
    if (c >= 0) {
      if (c == 0 && nodes_[static_cast<size_t>(n)].record != 0) found = n;
      n = nodes_[static_cast<size_t>(n)].left;
    } else {
      n = nodes_[static_cast<size_t>(n)].right;
    }
  }
  return found;
}

int32_t IndexFile::FindRecord(const std::string& key, long record, bool& key_missing) const {
  key_missing = false;
  std::string full = key;
  full.resize(static_cast<size_t>(key_length_), '\0');
  int32_t n = FindPrefix(full);
  if (n == 0) {
    key_missing = true;
    return 0;
  }
  while (n != 0 && Compare(n, full, static_cast<size_t>(key_length_)) == 0) {
    if (nodes_[static_cast<size_t>(n)].record == record) return n;
    n = Next(n);
  }
  return 0;
}

}  // namespace dbf
