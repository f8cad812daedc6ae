// SPDX-License-Identifier: GPL-3.0-or-later
// The import: a counting pass over the lines, then a value pass over the
// numbers. A file of a usual size is read once into one buffer, which both
// passes go through; a larger one is read again from its start for the value
// pass, through a window of that buffer. The lines at the start of a file
// that a line reader takes whole (the usual fixed layout, or 14 whole numbers
// in any widths) are read in the counting pass, their numbers with them, and
// the value pass goes on after them.
#include "observations/import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "observations/internal/line.h"
#include "observations/internal/number.h"
#include "platform/internal/posix.h"
#include "stations/stations.h"

namespace meteotab {
namespace {

// The buffer is small and reused: a station's file streams through it, so
// that no run pays for fresh pages the size of the file (zeroed by the
// system only to be overwritten by the read). A file of lines the line
// readers take is read once all the same; only one with other lines is read
// twice, the second time from the page cache.
constexpr std::size_t kBlockSize = std::size_t{1} << 17;  // the most one read asks for
constexpr std::size_t kKeepLimit = std::size_t{1} << 19;  // the buffer's largest size
constexpr std::size_t kMaxTokenLength = 64;
static_assert(kMaxRecords == 1000000, "the TooManyRecords message names the bound");
static_assert(ReadBuffer::kTail >= kTokenLineWindow && ReadBuffer::kTail >= kFixedLineWindow);
static_assert(ReadBuffer::kPadding >= 8, "the token line reader loads 8 bytes before a number");
constexpr char kEndOfFileByte = 26;
// Stored after the last byte in the buffer. Neither a blank nor a digit, it
// ends a scan over blanks or digits without a test of the buffer's end.
constexpr char kSentinel = '!';

inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Reads one observation file by the reading rules. The data ends at the end of
// the file or at the first byte 26, whichever comes first; nothing after it is
// looked at. The buffer keeps every byte read from the start of the file while
// it fits the keep limit, so that restart() needs no second read; past the
// limit it becomes a window that keeps only the bytes not yet consumed.
class Reader {
 public:
  Reader(InputFile& file, ReadBuffer& buffer, std::size_t keepLimit)
      : file_(file), buffer_(buffer), keepLimit_(keepLimit) {
    const std::size_t hint = file.sizeHint();
    // The whole file and the read that finds its end, when the hint is right.
    const std::size_t wanted = std::min(keepLimit_, std::max(kBlockSize, hint + 1));
    if (buffer_.size() < wanted || buffer_.size() > keepLimit_) buffer_.allocate(wanted, 0);
    buf_ = buffer_.data();
    cap_ = buffer_.size();
    buf_[0] = kSentinel;
  }

  // Whether no byte at all, blank or not, remains before the end.
  bool atEnd() {
    while (pos_ == end_) {
      if (!fill()) return true;
    }
    return false;
  }

  // Passes over blanks, line ends included; false when that reaches the end.
  bool skipBlanks() {
    for (;;) {
      const char* p = buf_ + pos_;
      while (isBlank(*p)) ++p;
      pos_ = static_cast<std::size_t>(p - buf_);
      if (pos_ < end_) return true;
      if (!fill()) return false;
    }
  }

  // Reads a number: 0 when only blanks remain, else the next token's value.
  double readNumber() {
    if (!skipBlanks()) return 0.0;
    if (double value; readShortInteger(value)) return value;
    return readToken();
  }

  // Consumes bytes up to and including the next line feed, or to the end.
  void skipLine() {
    for (;;) {
      if (const void* lf = std::memchr(buf_ + pos_, '\n', end_ - pos_)) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - buf_) + 1;
        return;
      }
      pos_ = end_;
      if (!fill()) return;
    }
  }

  // Reads the line at pos_, the start of a line, into `row` when a line
  // reader takes it whole (observations/internal/line.h): the fixed layout's,
  // or the one of 14 whole numbers in any widths. Consumes it. False, with
  // nothing consumed, for any other line, and when the bytes the line
  // readers look at are not all data, as near the end of the file. The
  // reader that took the last line is tried first.
  bool readWholeLine(double* row) {
    // Filled only while the buffer has room for them, which one too small to
    // hold them never has. Once the data has ended, the window may reach past
    // it, into the buffer's tail: the sentinel at the end then lies inside
    // any line that is not all data, and neither reader takes that line.
    while (end_ - pos_ < kTokenLineWindow && end_ - pos_ < cap_ && fill()) {
    }
    const std::size_t available = finished_ ? kTokenLineWindow : end_ - pos_;
    const char* const line = buf_ + pos_;
    std::size_t length = 0;
    if (tokenLines_) {
      if (available >= kTokenLineWindow) length = readTokenLine(line, row);
      if (length == 0 && available >= kFixedLineWindow) {
        length = meteotab::readFixedLine(line, row);
        tokenLines_ = length == 0;
      }
    } else {
      if (available >= kFixedLineWindow) length = meteotab::readFixedLine(line, row);
      if (length == 0 && available >= kTokenLineWindow) {
        length = readTokenLine(line, row);
        tokenLines_ = length != 0;
      }
    }
    pos_ += length;
    return length != 0;
  }

  // The place in the file of the next byte to look at.
  std::size_t offset() const { return start_ + pos_; }

  // Goes back to byte `offset` of the file when the buffer still holds every
  // byte read (true); else to the file's first byte, reading the file again
  // from its start (false).
  bool restartAt(std::size_t offset) {
    if (start_ == 0) {
      pos_ = offset;
      return true;
    }
    file_.rewind();
    start_ = end_ = pos_ = 0;
    finished_ = false;
    buf_[0] = kSentinel;
    return false;
  }

 private:
  // The usual token, a sign and 1 to 15 digits followed by a blank or by the
  // end of the data, in one scan: the value parseNumber gives (such a number
  // is exact in a double). False, with nothing consumed, for any other token.
  // REQUIRES: a token starts at pos_.
  bool readShortInteger(double& value) {
    const char* p = buf_ + pos_;
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    const char* const digits = p;
    std::uint64_t mantissa = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - 0x30u) < 10 && p - digits < 16; ++p)
      mantissa = mantissa * 10 + d;
    const auto length = p - digits;
    if (length == 0 || length > 15) return false;
    // A blank ends the token; at the buffer's end (the sentinel) it may go
    // on in bytes not read yet, unless the data has ended.
    const auto at = static_cast<std::size_t>(p - buf_);
    if (at < end_ ? !isBlank(*p) : !finished_) return false;
    const double m = static_cast<double>(mantissa);
    value = negative ? -m : m;
    pos_ = at;
    return true;
  }

  // Any other token: at most kMaxTokenLength bytes up to the next blank, by
  // the number syntax.
  double readToken() {
    while (end_ - pos_ < kMaxTokenLength && fill()) {
    }
    const std::size_t limit = std::min(end_ - pos_, kMaxTokenLength);
    std::size_t length = 0;
    while (length < limit && !isBlank(buf_[pos_ + length])) ++length;
    double value = 0;
    const NumberStatus status = parseNumber(buf_ + pos_, buf_ + pos_ + length, value);
    if (status == NumberStatus::Invalid) failAtToken(length, ErrorKind::InvalidNumericInput);
    if (status == NumberStatus::Overflow) failAtToken(length, ErrorKind::FloatingPointOverflow);
    pos_ += length;
    return value;
  }

  [[noreturn]] void failAtToken(std::size_t length, FixedErrorKind kind);

  // Appends the next block of the file; false when no byte came.
  bool fill() {
    if (finished_) return false;
    if (end_ == cap_) makeRoom();
    std::size_t n = file_.read(buf_ + end_, std::min(kBlockSize, cap_ - end_));
    // A UTF-8 byte-order mark, which editors put in front, is not data: the
    // first read of the file drops it (read again after a rewind, it is
    // dropped again, so offsets stay those of the bytes kept).
    // A short first read is completed to the mark's three bytes first, so that
    // the mark is told apart however the system splits the reads.
    if (start_ == 0 && end_ == 0) {
      while (n > 0 && n < 3) {
        const std::size_t more = file_.read(buf_ + n, std::min(kBlockSize, cap_) - n);
        if (more == 0) break;
        n += more;
      }
    }
    if (start_ == 0 && end_ == 0 && n >= 3 && std::memcmp(buf_, "\xEF\xBB\xBF", 3) == 0) {
      std::memmove(buf_, buf_ + 3, n - 3);
      n -= 3;
      if (n == 0) n = file_.read(buf_, std::min(kBlockSize, cap_));
    }
    if (const void* stop = std::memchr(buf_ + end_, kEndOfFileByte, n)) {
      n = static_cast<std::size_t>(static_cast<const char*>(stop) - (buf_ + end_));
      finished_ = true;
    }
    if (n == 0) finished_ = true;
    end_ += n;
    // Written after every read, also one that gave nothing: a read may have
    // changed the buffer past the bytes it gave.
    buf_[end_] = kSentinel;
    return n > 0;
  }

  // Room for another block: a larger buffer up to the keep limit, then the
  // consumed bytes dropped, which gives up the restart without a new read.
  void makeRoom() {
    if (cap_ < keepLimit_) {
      buffer_.allocate(std::min(keepLimit_, std::max(2 * cap_, cap_ + kBlockSize)), end_);
      buf_ = buffer_.data();
      cap_ = buffer_.size();
      buf_[end_] = kSentinel;
      return;
    }
    std::memmove(buf_, buf_ + pos_, end_ - pos_);
    start_ += pos_;
    end_ -= pos_;
    pos_ = 0;
    buf_[end_] = kSentinel;  // also when no byte comes after
  }

  InputFile& file_;
  ReadBuffer& buffer_;
  std::size_t keepLimit_;
  char* buf_ = nullptr;
  std::size_t cap_ = 0;    // bytes the buffer holds, less the sentinel's place
  std::size_t pos_ = 0;    // the next byte to look at
  std::size_t end_ = 0;    // the end of the bytes read, where the sentinel is
  std::size_t start_ = 0;  // the place in the file of the buffer's first byte
  bool finished_ = false;  // no byte remains to be read
  bool tokenLines_ = false;  // the last line read whole was not a fixed one
};

// The text of a token as an error quotes it: the first kMaxQuoted bytes,
// ended before a UTF-8 character that would be cut, and "..." when it goes on.
std::string quotedToken(std::string_view token) {
  constexpr std::size_t kMaxQuoted = 24;
  if (token.size() <= kMaxQuoted) return "'" + std::string(token) + "'";
  std::size_t end = kMaxQuoted;
  while (end > 0 && (static_cast<unsigned char>(token[end]) & 0xC0) == 0x80) --end;
  return "'" + std::string(token.substr(0, end)) + "...'";
}

// The place of a bad token is found only once the token has failed, so that
// the reading itself counts neither lines nor fields: the file is gone
// through again from its start (read again when the buffer no longer holds
// it) up to the token, telling the fields apart as the reading does (blanks
// between them; a run of more than kMaxTokenLength bytes is read as several).
void Reader::failAtToken(std::size_t length, FixedErrorKind kind) {
  const std::string token(buf_ + pos_, length);
  const std::size_t target = offset();
  if (start_ == 0) {
    pos_ = 0;
  } else {
    file_.rewind();
    start_ = end_ = pos_ = 0;
    finished_ = false;
    buf_[0] = kSentinel;
  }
  long long line = 1;
  long long field = 0;
  std::size_t run = 0;  // bytes of the current field so far
  while (offset() <= target) {
    if (pos_ == end_ && !fill()) break;  // the file has changed meanwhile
    const char c = buf_[pos_++];
    if (c == '\n') {
      ++line;
      field = 0;
      run = 0;
    } else if (isBlank(c)) {
      run = 0;
    } else {
      if (run == 0 || run == kMaxTokenLength) {
        ++field;
        run = 0;
      }
      ++run;
    }
  }
  throw atPlace("line " + std::to_string(line) + ", field " + std::to_string(field) + ": " + quotedToken(token),
                Error(kind));
}

// A fresh 4 KB page can cost as much as 10 us on a virtual machine, and a
// record table takes 1370 of them: more than the whole parse of a full file.
// So the table is made in whole 2 MB units, less a few bytes for the
// allocator's header (the allocator maps such a block on its own, on a 2 MB
// boundary), and offered to the system for huge pages before it is touched.
constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr std::size_t kAllocatorHeader = 64;

// `bytes` rounded up to fill whole 2 MB units with the allocator's header.
constexpr std::size_t inWholeHugePages(std::size_t bytes) {
  return (bytes + kAllocatorHeader + kHugePage - 1) / kHugePage * kHugePage - kAllocatorHeader;
}

// Makes `table` kRecordCapacity rows long, the rows not set: the import
// writes each row it uses, and zeroes the rest of a fresh table itself.
void allocateRecordTable(RecordTable& table) {
  constexpr std::size_t kRows = inWholeHugePages(kRecordCapacity * sizeof(Record)) / sizeof(Record);
  static_assert(kRows >= kRecordCapacity);
  table.reserve(kRows);
  adviseHugePages(table.data(), kRows * sizeof(Record));
  table.resize(kRecordCapacity);
}

// The name of the observation file: the folder text, the file code, ".m02".
std::string observationFileName(const std::string& folder, const std::string& fileCode) {
  std::string name = folder + fileCode + ".m02";
  checkFileName(name);
  return name;
}

}  // namespace

void ReadBuffer::allocate(std::size_t size, std::size_t keep) {
  std::unique_ptr<char[]> bytes(new char[kPadding + size + 1 + kTail]);
  std::memset(bytes.get(), 0, kPadding);
  std::memset(bytes.get() + kPadding + size + 1, 0, kTail);
  if (keep > 0) std::memcpy(bytes.get() + kPadding, data(), keep);
  bytes_ = std::move(bytes);
  size_ = size;
}

std::string yearText(double year) {
  double rounded = roundHalfEven(year);
  if (rounded == 0) rounded = 0;  // no "-0"
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 0);
  return std::string(text, result.ptr);
}

// The steps of one import, over the work space the data keeps.
class Importer {
 public:
  Importer(ObservationData& data, InputFile& file)
      : data_(data),
        reader_(file, data.workspace.readBuffer_,
                data.workspace.keepLimit_ ? data.workspace.keepLimit_ : kKeepLimit) {}

  // The counting pass: every line that holds a token is a record; so are
  // blanks after the last line end, once. Throws NoRecords when no line holds
  // a token, TooManyRecords at a record beyond kMaxRecords.
  int countRecords() {
    int count = readWholeLines();
    valuesRead_ = count;
    valuesFrom_ = reader_.offset();
    bool anyToken = count > 0;
    while (!reader_.atEnd()) {
      if (count == kMaxRecords) throw Error(ErrorKind::TooManyRecords);
      if (reader_.skipBlanks()) {
        reader_.readNumber();
        reader_.skipLine();
        anyToken = true;
      }
      ++count;
    }
    if (!anyToken) throw Error(ErrorKind::NoRecords);
    return count;
  }

  // The value pass: the file is one stream of numbers, 14 to a record,
  // whatever the lines; numbers past the end of the file read as 0. It goes
  // on after the lines the counting pass read whole, or from the start of the
  // file when the buffer no longer holds them. Fills rows 0 to count - 1 of a
  // table that is not yet the published one; in a table made for this
  // import, the rows from `count` on become zeros, as a first import leaves
  // them.
  void readValues(int count) {
    RecordTable& table = targetTable();
    if (table.size() < static_cast<std::size_t>(count)) table.resize(static_cast<std::size_t>(count));
    int from = valuesRead_;
    if (from < count) {
      if (!reader_.restartAt(valuesFrom_)) from = 0;
      for (int i = from; i < count; ++i) {
        for (double& value : table[static_cast<std::size_t>(i)]) value = reader_.readNumber();
      }
    }
    if (&table == &firstTable_) std::fill(table.begin() + count, table.end(), Record{});
  }

  // Makes room in the published table for `count` rows, its rows and size
  // unchanged: publish() then cannot fail. Throws std::bad_alloc.
  void reserve(int count) {
    if (!data_.records.empty()) data_.records.reserve(static_cast<std::size_t>(count));
  }

  // Makes the table read the published one, grown to `count` rows when it
  // had fewer. Rows from `count` on keep what earlier imports left (zeros at
  // the first). Never throws. REQUIRES: reserve(count) called.
  void publish(int count, const std::string& fileCode) noexcept {
    if (data_.records.empty()) {
      data_.records.swap(firstTable_);
    } else {
      if (data_.records.size() < static_cast<std::size_t>(count))
        data_.records.resize(static_cast<std::size_t>(count));
      std::copy(data_.workspace.table_.begin(), data_.workspace.table_.begin() + count,
                data_.records.begin());
    }
    data_.recordCount = count;
    data_.fileCode = fileCode;
  }

 private:
  // The lines read whole from the start of the file on (the fixed layout's
  // and other lines of 14 whole numbers), read into the table, which grows
  // when they fill it: as each holds 14 numbers, they
  // are the first records of the value pass too. Returns how many; the first
  // other line, or the bound, ends them.
  int readWholeLines() {
    Record row;
    if (!reader_.readWholeLine(row.data())) return 0;
    RecordTable& table = targetTable();
    table[0] = row;
    int count = 1;
    for (;;) {
      const int limit = std::min(static_cast<int>(table.size()), kMaxRecords);
      while (count < limit && reader_.readWholeLine(table[static_cast<std::size_t>(count)].data()))
        ++count;
      if (count < limit || count == kMaxRecords) return count;
      if (!reader_.readWholeLine(row.data())) return count;
      // Twice as long, up to the bound, the new rows not set: a long file
      // costs a few copies of the table, not one a record.
      table.resize(std::min(2 * table.size(), static_cast<std::size_t>(kMaxRecords)));
      table[static_cast<std::size_t>(count)] = row;
      ++count;
    }
  }

  // Only a file with a record has a table made for it. The first import reads
  // into the table that it then keeps; later ones into the work space's
  // second table, so that a failure leaves the last import whole. A process
  // that imports once thus touches one table, not two.
  RecordTable& targetTable() {
    if (data_.records.empty()) {
      if (firstTable_.empty()) allocateRecordTable(firstTable_);
      return firstTable_;
    }
    if (data_.workspace.table_.empty()) allocateRecordTable(data_.workspace.table_);
    return data_.workspace.table_;
  }

  ObservationData& data_;
  Reader reader_;
  RecordTable firstTable_;
  int valuesRead_ = 0;          // records the counting pass read whole
  std::size_t valuesFrom_ = 0;  // where the value pass goes on after them
};

ImportResult importObservations(ObservationData& data, int station, const std::string& folder,
                                FileSystem& fs) {
  std::string fileCode = data.fileCode;
  if (auto code = lookupFileCode(station)) fileCode = *code;
  const std::string name = observationFileName(folder, fileCode);

  // Both passes read the one open file: a file replaced under its name
  // meanwhile cannot give records of two files.
  int count = 0;
  try {
    std::unique_ptr<InputFile> file = fs.openRead(name);
    Importer importer(data, *file);
    count = importer.countRecords();
    importer.readValues(count);
    file->close();
    importer.reserve(count);
    importer.publish(count, fileCode);
  } catch (const Error& e) {
    throw atPlace(name, e);
  }

  const auto last = static_cast<std::size_t>(count - 1);
  return ImportResult{yearText(data.records[1][kYearColumn]),
                      yearText(data.records[last][kYearColumn]), fileCode};
}

}  // namespace meteotab
