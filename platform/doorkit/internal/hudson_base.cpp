#include "platform/doorkit/internal/hudson_base.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/base/dos_file.h"
#include "platform/base/io_error.h"
#include "platform/base/little_endian.h"

namespace hudson {
namespace {

// The writer's lock on MSGINFO.BBS, held from before MSGINFO is read until
// after it is written back.
class InfoLock {
 public:
  explicit InfoLock(int fd) : fd_(fd) {}
  ~InfoLock() {
    if (held_) Set(F_UNLCK);
  }
  InfoLock(const InfoLock&) = delete;
  InfoLock& operator=(const InfoLock&) = delete;

  int Acquire(int attempts) {
    for (int i = 0; i < attempts; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
      if (Set(F_WRLCK) == 0) {
        held_ = true;
        return 0;
      }
      if (errno != EAGAIN && errno != EACCES) return dos::ErrorFromErrno(errno);
    }
    return kLockViolation;
  }

 private:
  int Set(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockOffset;
    lock.l_len = 1;
    int rc;
    do {
      rc = fcntl(fd_, F_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc;
  }

  int fd_;
  bool held_ = false;
};

// One of the four files a message is appended to, with its length before.
struct AppendFile {
  const char* name;
  size_t record_size;
  dos::File file;
  long long old_size = 0;
};
// The four appended files, in the order a post writes them.
enum AppendedFile { kText, kHeader, kIndex, kToIndex };

std::vector<uint8_t> TextBlocks(const std::string& text) {
  size_t blocks = (text.size() + kBlockText - 1) / kBlockText;
  std::vector<uint8_t> out(blocks * kBlockSize, 0);
  for (size_t b = 0; b < blocks; ++b) {
    std::string_view part = std::string_view(text).substr(b * kBlockText, kBlockText);
    le::PutShortString(out.data(), b * kBlockSize, kBlockText, part);
  }
  return out;
}

std::array<uint8_t, kHeaderSize> HeaderRecord(const doorkit::MessageHeader& h, uint16_t msg_num,
                                              uint16_t start_block, uint16_t num_blocks) {
  std::array<uint8_t, kHeaderSize> r{};  // replies, net addresses, cost: 0
  le::PutU16(r.data(), kHdrMsgNum, msg_num);
  le::PutU16(r.data(), kHdrStartBlock, start_block);
  le::PutU16(r.data(), kHdrNumBlocks, num_blocks);
  le::PutU8(r.data(), kHdrMsgAttr, h.msg_attr);
  le::PutU8(r.data(), kHdrNetAttr, h.net_attr);
  le::PutU8(r.data(), kHdrBoard, static_cast<uint8_t>(h.board));
  le::PutShortString(r.data(), kHdrPostTime, kTimeLength, h.post_time);
  le::PutShortString(r.data(), kHdrPostDate, kDateLength, h.post_date);
  le::PutShortString(r.data(), kHdrWhoTo, kNameLength, h.who_to);
  le::PutShortString(r.data(), kHdrWhoFrom, kNameLength, h.who_from);
  le::PutShortString(r.data(), kHdrSubject, kSubjectLength, h.subject);
  return r;
}

int WriteAt(dos::File& file, long long offset, const uint8_t* data, size_t count) {
  if (int rc = file.Seek(offset)) return rc;
  return file.WriteAll(data, count);
}

// The torn tail of an earlier post that never reached its MSGINFO.BBS
// update is cut back: part records at the ends of the files, headers and
// index entries numbered above HighMsg (or 0, zeros a power cut left), MSGTOIDX.BBS entries beyond
// the headers that remain, and text blocks behind every remaining header's text. What MSGINFO.BBS
// counts is never touched: when the counted part of the files is out of step the base is refused as
// damaged and nothing is cut. Sets each file's old_size to the size kept.
int CutTornTail(std::array<AppendFile, 4>& files, uint16_t high, uint16_t total) {
  std::array<long long, 4> size{};
  for (size_t i = 0; i < files.size(); ++i) {
    size[i] = files[i].file.Size();
    if (size[i] < 0) return static_cast<int>(-size[i]);
    const long long record = static_cast<long long>(files[i].record_size);
    files[i].old_size = size[i] / record * record;
  }
  auto number_at = [](AppendFile& f, long long record, uint16_t& number) {
    uint8_t bytes[2];
    if (int rc = f.file.Seek(record * static_cast<long long>(f.record_size))) return rc;
    if (int rc = f.file.ReadExact(bytes, sizeof bytes)) return rc;
    number = le::U16(bytes, 0);
    return 0;
  };
  // One post leaves at most one record in each: a longer run numbered
  // above HighMsg is not a torn post, and neither is a cut below the
  // messages MSGINFO.BBS counts.
  for (int i : {kHeader, kIndex}) {
    AppendFile& f = files[i];
    if (f.old_size == 0) continue;
    uint16_t number = 0;
    if (int rc = number_at(f, f.old_size / static_cast<long long>(f.record_size) - 1, number))
      return rc;
    // 0xFFFF is a deleted message; 0 is no message's number, only what a
    // power cut leaves where a record's data never reached the disk.
    auto torn = [high](uint16_t n) { return n == 0 || (n > high && n != 0xFFFF); };
    if (!torn(number)) continue;
    f.old_size -= static_cast<long long>(f.record_size);
    if (f.old_size == 0) continue;
    if (int rc = number_at(f, f.old_size / static_cast<long long>(f.record_size) - 1, number))
      return rc;
    if (torn(number)) return kDamagedBase;
  }
  const long long headers = files[kHeader].old_size / static_cast<long long>(kHeaderSize);
  if (headers < total) return kDamagedBase;
  const long long index_entries = files[kIndex].old_size / static_cast<long long>(kIndexSize);
  const long long to_entries = files[kToIndex].old_size / static_cast<long long>(kToIndexSize);
  if (index_entries != headers || to_entries < headers) return kDamagedBase;
  files[kToIndex].old_size = headers * static_cast<long long>(kToIndexSize);

  // The text behind the end of every remaining header's text; text that a
  // header counts and the file lacks is damage.
  if (headers > 0) {
    std::vector<uint8_t> all(static_cast<size_t>(files[kHeader].old_size));
    if (int rc = files[kHeader].file.Seek(0)) return rc;
    if (int rc = files[kHeader].file.ReadExact(all.data(), all.size())) return rc;
    long long text_end = 0;
    for (size_t h = 0; h < static_cast<size_t>(headers); ++h) {
      const uint8_t* r = all.data() + h * kHeaderSize;
      text_end = std::max<long long>(
          text_end, static_cast<long long>(le::U16(r, kHdrStartBlock)) + le::U16(r, kHdrNumBlocks));
    }
    const long long text_bytes = text_end * static_cast<long long>(kBlockSize);
    if (text_bytes > files[kText].old_size) return kDamagedBase;
    files[kText].old_size = text_bytes;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (size[i] == files[i].old_size) continue;
    if (int rc = files[i].file.Truncate(files[i].old_size)) return rc;
  }
  return 0;
}

}  // namespace

int AppendMessage(const std::string& prefix, const doorkit::MessageHeader& header,
                  const std::string& text, int lock_attempts) {
  if (header.board < 1 || header.board > kBoards) return kBadBoard;
  std::string dir = prefix;
  std::replace(dir.begin(), dir.end(), '\\', '/');

  // All five files must be there before anything is touched.
  dos::File info;
  if (int rc = info.Open(dir + kInfoName, dos::OpenMode::kReadWrite)) return rc;
  std::array<AppendFile, 4> files{{{kTextName, kBlockSize, {}},
                                   {kHeaderName, kHeaderSize, {}},
                                   {kIndexName, kIndexSize, {}},
                                   {kToIndexName, kToIndexSize, {}}}};
  for (AppendFile& f : files) {
    if (int rc = f.file.Open(dir + f.name, dos::OpenMode::kReadWrite)) return rc;
  }

  InfoLock lock(info.fd());
  if (int rc = lock.Acquire(lock_attempts)) return rc;

  // Another writer may have appended while we waited: read everything anew.
  std::array<uint8_t, kInfoSize> old_info{};
  if (int rc = info.Seek(0)) return rc;
  if (int rc = info.ReadExact(old_info.data(), old_info.size())) return rc;
  if (int rc = CutTornTail(files, le::U16(old_info.data(), kInfoHighMsg),
                           le::U16(old_info.data(), kInfoTotalMsgs)))
    return rc;
  long long messages = files[kHeader].old_size / static_cast<long long>(kHeaderSize);
  for (int i : {kIndex, kToIndex}) {
    if (files[i].old_size / static_cast<long long>(files[i].record_size) != messages)
      return kDamagedBase;
  }

  std::vector<uint8_t> blocks = TextBlocks(text);
  long long start_block = files[kText].old_size / static_cast<long long>(kBlockSize);
  long long num_blocks = static_cast<long long>(blocks.size() / kBlockSize);
  uint16_t high = le::U16(old_info.data(), kInfoHighMsg);
  uint16_t total = le::U16(old_info.data(), kInfoTotalMsgs);
  uint16_t on_board = le::U16(old_info.data(), BoardCountOffset(header.board));
  // Readers hold a message number as a signed 16-bit Integer (and 0xFFFF
  // marks a deleted one in MSGIDX.BBS): a base at 32767 is full.
  if (start_block > kMaxTextBlocks || start_block + num_blocks > 0xFFFF ||
      high >= kHighestMessageNumber || total == 0xFFFF || on_board == 0xFFFF) {
    return kBaseFull;
  }
  uint16_t msg_num = static_cast<uint16_t>(high + 1);

  std::array<uint8_t, kInfoSize> new_info = old_info;
  le::PutU16(new_info.data(), kInfoHighMsg, msg_num);
  le::PutU16(new_info.data(), kInfoTotalMsgs, static_cast<uint16_t>(total + 1));
  le::PutU16(new_info.data(), BoardCountOffset(header.board), static_cast<uint16_t>(on_board + 1));

  std::array<uint8_t, kHeaderSize> hdr = HeaderRecord(
      header, msg_num, static_cast<uint16_t>(start_block), static_cast<uint16_t>(num_blocks));
  std::array<uint8_t, kIndexSize> idx{};
  le::PutU16(idx.data(), kIndexMsgNum, msg_num);
  le::PutU8(idx.data(), kIndexBoard, static_cast<uint8_t>(header.board));
  std::array<uint8_t, kToIndexSize> to{};
  le::PutShortString(to.data(), 0, kNameLength, header.who_to);

  // Text, header and index records first, on disk before the counters that
  // make them count; a failure on the way takes every file back.
  auto write_all = [&]() -> int {
    if (int rc = WriteAt(files[kText].file, files[kText].old_size, blocks.data(), blocks.size()))
      return rc;
    if (int rc = WriteAt(files[kHeader].file, files[kHeader].old_size, hdr.data(), hdr.size()))
      return rc;
    if (int rc = WriteAt(files[kIndex].file, files[kIndex].old_size, idx.data(), idx.size()))
      return rc;
    if (int rc = WriteAt(files[kToIndex].file, files[kToIndex].old_size, to.data(), to.size()))
      return rc;
    for (AppendFile& f : files) {
      if (int rc = f.file.Sync()) return rc;
    }
    if (int rc = WriteAt(info, 0, new_info.data(), new_info.size())) return rc;
    return info.Sync();
  };
  int rc = write_all();
  if (rc != 0) {
    WriteAt(info, 0, old_info.data(), old_info.size());
    info.Sync();
    for (AppendFile& f : files) {
      f.file.Truncate(f.old_size);
      f.file.Sync();
    }
  }
  return rc;
}

}  // namespace hudson

namespace doorkit {

int PostMsg(const MessageHeader& header, const std::vector<std::string>& lines, int line_count,
            const std::string& directory) {
  std::string text;
  size_t count = std::min(lines.size(), static_cast<size_t>(std::max(line_count, 0)));
  for (size_t i = 0; i < count; ++i) text += lines[i];
  return hudson::AppendMessage(directory, header, text);
}

}  // namespace doorkit
