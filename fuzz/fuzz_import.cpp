// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the observation import on arbitrary file bytes, checked against
// a slow reading of the same rules, against other read sizes and against the
// same bytes cut at their first byte 26; and the fixed-line reader's two byte
// scans against each other at every line start.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "observations/import.h"
#include "observations/internal/line.h"
#include "observations/internal/number.h"

namespace meteotab {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_import: %s\n", what);
  std::abort();
}

// Serves fixed bytes, `chunk` at most per read (0: as many as asked). After
// the bytes it served, it scribbles digits into the rest of the caller's
// buffer: a reader that looks past what it was given reads other numbers.
class MemoryInput final : public InputFile {
 public:
  MemoryInput(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  std::size_t read(char* buffer, std::size_t size) override {
    if (closed_) fail("read after close");
    std::size_t n = std::min(size, bytes_.size() - at_);
    if (chunk_ != 0) {
      n = std::min(n, chunk_);
      chunk_ = 1 + (chunk_ * 37) % 67;  // 1 to 67 bytes, on either side of a token's 64
    }
    if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
    std::memset(buffer + n, '7', std::min<std::size_t>(size - n, 80));
    at_ += n;
    return n;
  }
  void rewind() override {
    if (closed_) fail("rewind after close");
    at_ = 0;
  }
  void close() override { closed_ = true; }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
  bool closed_ = false;
};

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    if (name != "F20891V4.m02") fail("unexpected file name");
    return std::make_unique<MemoryInput>(bytes_, chunk_);
  }
  std::unique_ptr<OutputFile> createBeside(const std::string&, std::string&) override {
    fail("the import wrote a file");
  }
  void rename(const std::string&, const std::string&) override {
    fail("the import renamed a file");
  }
  void syncFolder(const std::string&) override { fail("the import flushed a folder"); }
  void remove(const std::string&) noexcept override { fail("the import removed a file"); }
  std::vector<std::string> listFolder(const std::string&) override { fail("the import listed a folder"); }
  bool folderOfFileExists(const std::string&) noexcept override { return true; }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
};

struct Outcome {
  std::string error;  // empty on success
  std::vector<Record> rows;
};

// The reading rules spelled out plainly over the whole text.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : text_(text) {}
  bool atEnd() const { return at_ == text_.size(); }
  double number() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    if (at_ == text_.size()) return 0;
    const std::size_t start = at_;
    while (at_ < text_.size() && !isBlank(text_[at_]) && at_ - start < 64) ++at_;
    double value = 0;
    switch (parseNumber(text_.data() + start, text_.data() + at_, value)) {
      case NumberStatus::Ok: return value;
      case NumberStatus::Invalid: throw std::string("Invalid numeric input");
      case NumberStatus::Overflow: throw std::string("Floating point overflow");
    }
    return value;
  }
  void skipLine() {
    const std::size_t lf = text_.find('\n', at_);
    at_ = lf == std::string_view::npos ? text_.size() : lf + 1;
  }
  static bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

Outcome plainImport(std::string_view bytes) {
  std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  // A leading UTF-8 byte-order mark is not data.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool anyToken = false;
  for (char c : text) anyToken = anyToken || !PlainReader::isBlank(c);
  if (!anyToken) return {"No observation records in file", {}};
  try {
    PlainReader counting(text);
    int count = 0;
    while (!counting.atEnd()) {
      if (count == kMaxRecords) return {"More than 1000000 observation records in file", {}};
      counting.number();
      counting.skipLine();
      ++count;
    }
    Outcome out;
    out.rows.resize(static_cast<std::size_t>(count));
    PlainReader values(text);
    for (Record& row : out.rows)
      for (double& v : row) v = values.number();
    return out;
  } catch (const std::string& message) {
    return {message, {}};
  }
}

std::string plainYearText(double year) {
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", year);  // glibc: exact, a tie to even
  return std::string(text) == "-0" ? "0" : text;
}

std::uint64_t hashRows(const ObservationData& data) {
  std::uint64_t h = 1469598103934665603u;
  const auto* p = reinterpret_cast<const unsigned char*>(data.records.data());
  for (std::size_t i = 0; i < static_cast<std::size_t>(data.recordCount) * sizeof(Record); ++i)
    h = (h ^ p[i]) * 1099511628211u;
  return h;
}

// The rows of `data` from the record count on: a first import leaves zeros
// there, a later one what earlier imports left. `kept` holds the rows the
// imports into `data` have written so far, each as the last one left it; every
// row after them must still be zero. The rows past kept.size() + 1 are looked at
// only at the first import, when a forgotten zero would show at once.
void checkRowsAboveTheCount(const ObservationData& data, std::vector<Record>& kept, bool first,
                            const std::vector<Record>& rows) {
  if (data.records.size() < std::max<std::size_t>(kRecordCapacity, rows.size()))
    fail("table size");
  if (kept.size() < rows.size()) kept.resize(rows.size(), Record{});
  std::copy(rows.begin(), rows.end(), kept.begin());
  const std::size_t end =
      first ? data.records.size() : std::min(data.records.size(), kept.size() + 1);
  for (std::size_t i = rows.size(); i < end; ++i) {
    const Record& want = i < kept.size() ? kept[i] : Record{};
    if (std::memcmp(&data.records[i], &want, sizeof(Record)) != 0) {
      std::fprintf(stderr, "row %zu above the count\n", i);
      fail("rows above the record count changed");
    }
  }
}

// Imports `bytes` into `data` and checks what every import must leave;
// `kept` follows the rows written into `data` (see checkRowsAboveTheCount).
Outcome runImport(ObservationData& data, std::vector<Record>& kept, std::string_view bytes,
                  std::size_t chunk) {
  const bool first = data.records.empty();
  const int countBefore = data.recordCount;
  const std::string codeBefore = data.fileCode;
  const std::uint64_t hashBefore = hashRows(data);
  MemoryFileSystem fs(bytes, chunk);
  try {
    const ImportResult result = importObservations(data, 2, "", fs);
    if (data.recordCount < 1 || data.recordCount > kMaxRecords)
      fail("record count out of range");
    if (result.fileCode != "F20891V4" || data.fileCode != "F20891V4") fail("file code");
    if (result.firstYear != plainYearText(data.records[1][kYearColumn])) fail("first-year text");
    const auto last = static_cast<std::size_t>(data.recordCount - 1);
    if (result.lastYear != plainYearText(data.records[last][kYearColumn])) fail("last-year text");
    Outcome out{"",
                std::vector<Record>(data.records.begin(), data.records.begin() + data.recordCount)};
    checkRowsAboveTheCount(data, kept, first, out.rows);
    return out;
  } catch (const Error& e) {
    const std::string message = e.what();
    if (message != "Invalid numeric input" && message != "Floating point overflow" &&
        message != "No observation records in file" &&
        message != "More than 1000000 observation records in file")
      fail(("unexpected message: " + message).c_str());
    if (data.recordCount != countBefore || data.fileCode != codeBefore ||
        hashRows(data) != hashBefore)
      fail("a failed import changed the last good import");
    return {message, {}};
  }
}

void expectSame(const Outcome& got, const Outcome& want, const char* what) {
  if (got.error != want.error) {
    std::fprintf(stderr, "got \"%s\", expected \"%s\"\n", got.error.c_str(), want.error.c_str());
    fail(what);
  }
  if (got.rows.size() != want.rows.size()) {
    std::fprintf(stderr, "got %zu records, expected %zu\n", got.rows.size(), want.rows.size());
    fail(what);
  }
  for (std::size_t i = 0; i < got.rows.size(); ++i) {
    // Byte for byte: -0.0 and 0.0 differ here.
    if (std::memcmp(&got.rows[i], &want.rows[i], sizeof(Record)) != 0) {
      std::fprintf(stderr, "record %zu differs\n", i);
      fail(what);
    }
  }
}

// The fixed-line reader gives the same length and values whichever scan
// tells the bytes apart, wherever a line starts.
void checkFixedLineScans(std::string_view bytes) {
  for (std::size_t at = 0; at + kFixedLineWindow <= bytes.size();) {
    Record vector, scalar;
    vector.fill(1);
    scalar.fill(1);
    const std::size_t length = readFixedLine(bytes.data() + at, vector.data());
    if (readFixedLineByBytes(bytes.data() + at, scalar.data()) != length ||
        std::memcmp(&vector, &scalar, sizeof(Record)) != 0)
      fail("the fixed-line reader's byte scans differ");
    const std::size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
}

}  // namespace
}  // namespace meteotab

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meteotab;
  // Kept from one input to the next, as the program keeps its state between
  // imports: a failed import must leave the previous good one whole.
  static ObservationData state;
  static ObservationData other;
  static std::vector<Record> stateRows;
  static std::vector<Record> otherRows;

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkFixedLineScans(bytes);
  const Outcome want = plainImport(bytes);
  expectSame(runImport(state, stateRows, bytes, 0), want,
             "whole reads differ from the reading rules");
  // A read buffer of 64 to 127 bytes, the least the reader works with, meets
  // its end as often as the real one of 256 KiB does in a file of megabytes.
  other.workspace.setReadBufferSize(64 + size % 64);
  expectSame(runImport(other, otherRows, bytes, 1 + size % 67), want,
             "short reads differ from the reading rules");
  const std::size_t eof = bytes.find('\x1A');
  if (eof != std::string_view::npos)
    expectSame(runImport(other, otherRows, bytes.substr(0, eof), 0), want,
               "bytes after byte 26 changed the result");
  return 0;
}
