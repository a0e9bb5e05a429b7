#pragma once
#include <cstddef>
#include <string>

#include "platform/doorkit/door_kit.h"

// The Hudson message base: five files in one directory. MSGIDX.BBS,
// MSGTOIDX.BBS and MSGHDR.BBS are parallel (record n of each describes the
// same message); MSGTXT.BBS holds the text in 256-byte blocks; MSGINFO.BBS
// holds the counters. Offsets are 0-based, fields little-endian.
//
// MSGINFO.BBS is the commit record of a post: the text, header and index
// records are synced before it is rewritten and synced. What a crash or a
// power cut at any moment leaves (the crash invariants):
//   1. Every message MSGINFO.BBS counted before the post is there, as it was.
//   2. A post reported stored is in the base, counted by MSGINFO.BBS.
//   3. The next post stores its message under a number no other has, and
//      leaves a base whose files are in step with MSGINFO.BBS: it first cuts
//      back the torn tail of a post that never reached MSGINFO.BBS.
namespace hudson {

inline constexpr const char* kInfoName = "MSGINFO.BBS";
inline constexpr const char* kIndexName = "MSGIDX.BBS";
inline constexpr const char* kToIndexName = "MSGTOIDX.BBS";
inline constexpr const char* kHeaderName = "MSGHDR.BBS";
inline constexpr const char* kTextName = "MSGTXT.BBS";

// MSGINFO.BBS, one 406-byte record.
inline constexpr size_t kInfoSize = 406;
inline constexpr size_t kInfoLowMsg = 0;
inline constexpr size_t kInfoHighMsg = 2;
inline constexpr size_t kInfoTotalMsgs = 4;
inline constexpr size_t kInfoBoardCounts = 6;  // Word per board 1..200
inline constexpr int kBoards = 200;
inline constexpr size_t BoardCountOffset(int board) { return kInfoBoardCounts + 2 * (board - 1); }

// MSGIDX.BBS, 3 bytes per message.
inline constexpr size_t kIndexSize = 3;
inline constexpr size_t kIndexMsgNum = 0;
inline constexpr size_t kIndexBoard = 2;

// MSGTOIDX.BBS, the recipient's name as a String[35].
inline constexpr size_t kToIndexSize = 36;
inline constexpr size_t kNameLength = 35;

// MSGHDR.BBS, 187 bytes per message.
inline constexpr size_t kHeaderSize = 187;
inline constexpr size_t kHdrMsgNum = 0;
inline constexpr size_t kHdrPrevReply = 2;
inline constexpr size_t kHdrNextReply = 4;
inline constexpr size_t kHdrTimesRead = 6;
inline constexpr size_t kHdrStartBlock = 8;
inline constexpr size_t kHdrNumBlocks = 10;
inline constexpr size_t kHdrDestNet = 12;
inline constexpr size_t kHdrDestNode = 14;
inline constexpr size_t kHdrOrigNet = 16;
inline constexpr size_t kHdrOrigNode = 18;
inline constexpr size_t kHdrDestZone = 20;
inline constexpr size_t kHdrOrigZone = 21;
inline constexpr size_t kHdrCost = 22;
inline constexpr size_t kHdrMsgAttr = 24;
inline constexpr size_t kHdrNetAttr = 25;
inline constexpr size_t kHdrBoard = 26;
inline constexpr size_t kHdrPostTime = 27;  // String[5]
inline constexpr size_t kHdrPostDate = 33;  // String[8]
inline constexpr size_t kHdrWhoTo = 42;     // String[35]
inline constexpr size_t kHdrWhoFrom = 78;   // String[35]
inline constexpr size_t kHdrSubject = 114;  // String[72]
inline constexpr size_t kTimeLength = 5;
inline constexpr size_t kDateLength = 8;
inline constexpr size_t kSubjectLength = 72;

// MSGTXT.BBS, a String[255] per block.
inline constexpr size_t kBlockSize = 256;
inline constexpr size_t kBlockText = 255;
// Other writers refuse to add text once the file holds more blocks than this
// (the first block of a message is a 16-bit record number).
inline constexpr long long kMaxTextBlocks = 0xFF00;
// MSGIDX.BBS and MSGHDR.BBS hold the number as an Integer.
inline constexpr uint16_t kHighestMessageNumber = 0x7FFF;

// MsgAttr bits.
inline constexpr uint8_t kAttrPrivate = 0x08;
inline constexpr uint8_t kAttrLocal = 0x40;

// Writers lock this one byte of MSGINFO.BBS (past its end, which is allowed)
// for the whole append. Some software locks 406 instead; 407 is the rule
// RemoteAccess itself follows.
inline constexpr long long kLockOffset = 407;
// The lock is tried this many times, kLockRetryMs apart, before giving up.
inline constexpr int kLockAttempts = 100;
inline constexpr int kLockRetryMs = 50;

// Errors of AppendMessage besides the DOS numbers of failed file operations.
inline constexpr int kLockViolation = 33;  // another writer held the lock throughout
inline constexpr int kBadBoard = 87;       // board outside 1..200
inline constexpr int kDamagedBase = 100;   // files of different record counts, part records
inline constexpr int kBaseFull = 99;       // no more text blocks or message numbers

// Appends one message to the base whose file names are `prefix` + name ("\"
// in the prefix stands for "/"). The text is `text` cut into blocks as it is.
// Returns 0 when stored; otherwise a non-zero error (a DOS error number where
// one applies) and the base is as it was.
int AppendMessage(const std::string& prefix, const doorkit::MessageHeader& header,
                  const std::string& text, int lock_attempts = kLockAttempts);

}  // namespace hudson
