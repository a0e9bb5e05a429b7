// Search: a text within one field of any record, letter case ignored. The
// table is read in blocks and each block scanned at once for the text;
// only where it occurs is it checked against the field bounds.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/record_variable.h"
#include "manager/dbf/internal/work_area.h"
#include "platform/base/cp437_case.h"
#include "platform/base/error_handler.h"

namespace dbf {

namespace {

constexpr long kBlockRecords = 4096;

// A search for a text already upper-cased that compares the records
// characters upper-cased on the fly, so the records need no folded copy.
// Sixteen positions at a time are tried for the first and the last
// character (each matched by its capital and its small letter); only
// where both agree is the whole text compared.
class FoldedSearcher {
 public:
  explicit FoldedSearcher(const std::string& folded) : wanted_(folded) {
    for (int c = 0; c < 256; ++c)
      fold_[static_cast<size_t>(c)] = cp437::KeyUpper(static_cast<uint8_t>(c));
    wide_ = Spellings(static_cast<uint8_t>(wanted_.front()), first_) &&
            Spellings(static_cast<uint8_t>(wanted_.back()), last_);
  }

  // The first position at or after `from` where the text starts; `size`
  // when there is none.
  size_t Find(const uint8_t* bytes, size_t size, size_t from) const {
    const size_t m = wanted_.size();
    if (m > size) return size;
    size_t at = from;
#if defined(__SSE2__)
    if (wide_) {
      const __m128i f1 = _mm_set1_epi8(static_cast<char>(first_[0]));
      const __m128i f2 = _mm_set1_epi8(static_cast<char>(first_[1]));
      const __m128i l1 = _mm_set1_epi8(static_cast<char>(last_[0]));
      const __m128i l2 = _mm_set1_epi8(static_cast<char>(last_[1]));
      for (; at + m - 1 + 16 <= size; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + m - 1));
        const __m128i firsts = _mm_or_si128(_mm_cmpeq_epi8(a, f1), _mm_cmpeq_epi8(a, f2));
        const __m128i lasts = _mm_or_si128(_mm_cmpeq_epi8(b, l1), _mm_cmpeq_epi8(b, l2));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(firsts, lasts)));
             mask != 0; mask &= mask - 1) {
          const size_t candidate = at + static_cast<size_t>(__builtin_ctz(mask));
          if (Equal(bytes + candidate, m)) return candidate;
        }
      }
    }
#endif
    for (; at + m <= size; ++at) {
      if (Equal(bytes + at, m)) return at;
    }
    return size;
  }

  // The text within `text` (not yet folded).
  bool In(const std::string& text) const {
    return Find(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0) != text.size();
  }

 private:
  // The codes that upper-case to `c`, when there are one or two (the
  // capital itself, its small letter): both slots are filled.
  bool Spellings(uint8_t c, std::array<uint8_t, 2>& codes) const {
    int found = 0;
    for (int code = 0; code < 256; ++code) {
      if (fold_[static_cast<size_t>(code)] != c) continue;
      if (found == 2) return false;
      codes[static_cast<size_t>(found++)] = static_cast<uint8_t>(code);
    }
    if (found == 0) return false;
    if (found == 1) codes[1] = codes[0];
    return true;
  }

  bool Equal(const uint8_t* bytes, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
      if (fold_[bytes[i]] != static_cast<uint8_t>(wanted_[i])) return false;
    }
    return true;
  }

  std::string wanted_;
  std::array<uint8_t, 256> fold_;
  std::array<uint8_t, 2> first_{}, last_{};
  bool wide_ = false;
};

// Whether a date text (digits, separators, blanks) can hold the text.
bool CouldBeInDate(const std::string& folded) {
  return folded.find_first_not_of("0123456789/-. ") == std::string::npos;
}

// The records of one block that hold the text within one field. Fields
// stored as they are shown are found by one scan of the block; date fields,
// shown in the date order, are converted only when the text could be in one.
std::vector<long> MatchesInBlock(const std::vector<Field>& fields, const uint8_t* block,
                                 long records, size_t length, const FoldedSearcher& searcher,
                                 size_t text_length, const std::vector<int>& field_at, bool dates) {
  std::vector<long> matches;
  const size_t size = static_cast<size_t>(records) * length;
  long last = -1;
  for (size_t at = searcher.Find(block, size, 0); at < size;
       at = searcher.Find(block, size, at + 1)) {
    const long record = static_cast<long>(at / length);
    if (record == last) continue;
    const size_t offset = at % length;
    const size_t end = offset + text_length - 1;
    if (end >= length) continue;
    const int field = field_at[offset];
    if (field < 0 || field != field_at[end] || fields[static_cast<size_t>(field)].type == 'D')
      continue;
    matches.push_back(record);
    last = record;
  }
  if (dates) {
    std::vector<char> matched(static_cast<size_t>(records), 0);
    for (long r : matches) matched[static_cast<size_t>(r)] = 1;
    for (long r = 0; r < records; ++r) {
      if (matched[static_cast<size_t>(r)]) continue;
      for (const Field& f : fields) {
        const bool inside = static_cast<size_t>(f.offset + f.length) <= length;
        if (f.type == 'D' && inside &&
            searcher.In(FieldText(f, block + static_cast<size_t>(r) * length))) {
          matches.push_back(r);
          break;
        }
      }
    }
    std::sort(matches.begin(), matches.end());
  }
  return matches;
}

}  // namespace

SearchEnd Search(const std::string& text, const MatchRoutine& on_match, const EscapeCheck& escape) {
  WorkArea& area = CurrentWorkArea();
  if (!area.table.IsOpen()) {
    errors::ReportError(errors::kNoDatabase, "No database open in current work area [Search]");
    return SearchEnd::kFinished;
  }
  if (text.empty()) return SearchEnd::kFinished;
  const EscapeCheck& pressed = escape ? escape : EscapeCheckInUse();
  const std::string wanted = cp437::KeyUpper(text);
  const FoldedSearcher searcher(wanted);
  const std::vector<Field>& fields = area.table.fields();
  const size_t length = area.table.record_length();
  // The field each byte of a record belongs to; -1 for the deletion flag.
  std::vector<int> field_at(length, -1);
  bool has_dates = false;
  // A damaged header may give fields that reach past the record length;
  // only the bytes inside the record are searched.
  for (size_t i = 0; i < fields.size(); ++i) {
    for (int b = 0; b < fields[i].length && static_cast<size_t>(fields[i].offset + b) < length;
         ++b) {
      field_at[static_cast<size_t>(fields[i].offset + b)] = static_cast<int>(i);
    }
    has_dates = has_dates || fields[i].type == 'D';
  }
  const bool dates = has_dates && CouldBeInDate(wanted);
  const long saved = area.eof ? 0 : area.table.current();
  SearchEnd end = SearchEnd::kFinished;
  std::vector<uint8_t> block;
  long r = 1;
  while (end == SearchEnd::kFinished && r <= area.table.count()) {
    const long n = std::min(kBlockRecords, area.table.count() - r + 1);
    if (!area.table.ReadRecords(r, n, block)) return SearchEnd::kFinished;
    const std::vector<long> matches =
        MatchesInBlock(fields, block.data(), n, length, searcher, wanted.size(), field_at, dates);
    size_t next_match = 0;
    long i = 0;
    for (; i < n; ++i) {
      // Escape is asked before each record, as when reading them one by one.
      if (pressed && pressed()) {
        end = SearchEnd::kEscaped;
        break;
      }
      if (next_match == matches.size() || matches[next_match] != i) continue;
      ++next_match;
      if (!GO(r + i)) return SearchEnd::kFinished;
      bool stop = false;
      on_match(stop);
      if (stop) return SearchEnd::kStopped;
      // The match routine may have changed the table: read on afresh.
      ++i;
      break;
    }
    r += i;
  }
  if (saved == 0) {
    GO(area.table.count() + 1);
  } else {
    GO(saved);
  }
  return end;
}

}  // namespace dbf
