// The door's decoder of the caller's input: 1, 2, 4 and 8 MB of an escape
// sequence that never ends (ESC [ and digits, in reads of 512 bytes as the
// kit takes them), beside as many bytes of plain keys. Linear cost shows as
// a time that doubles with the size and a ratio that stays put.
#include <string>

#include "bench/bench_table.h"
#include "platform/doorkit/internal/key_decoder.h"

namespace bench {

namespace {

constexpr size_t kRead = 512;

long DecodeAll(const std::string& bytes) {
  doorkit::internal::KeyDecoder decoder;
  long keys = 0;
  for (size_t at = 0; at < bytes.size(); at += kRead) {
    decoder.Feed(std::string_view(bytes).substr(at, kRead));
    while (decoder.Next(false) >= 0) ++keys;
  }
  return keys;
}

}  // namespace

void DoorInputMeasures(const Options& options, std::vector<Row>& rows) {
  for (int megabytes : {1, 2, 4, 8}) {
    const size_t size = static_cast<size_t>(megabytes) << (options.smoke ? 10 : 20);
    const std::string unfinished = "\x1b[" + std::string(size - 2, '7');
    const std::string plain(size, 'k');
    volatile long sink = 0;
    Row row;
    row.measure = "door input: " + std::to_string(megabytes) + (options.smoke ? " KB" : " MB") +
                  " of an unfinished escape sequence";
    row.ours = Best(options.runs, [&] { sink = DecodeAll(unfinished); });
    row.reference = "as many bytes of plain keys";
    row.theirs = Best(options.runs, [&] { sink = DecodeAll(plain); });
    row.goal_ratio = 2;
    rows.push_back(row);
  }
}

}  // namespace bench
