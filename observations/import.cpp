// The import: a counting pass over the lines, then a value pass over the
// numbers, both over large blocks of the file.
#include "observations/import.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "observations/internal/number.h"
#include "platform/internal/posix.h"
#include "stations/stations.h"

namespace meteotab {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 18;
constexpr std::size_t kMaxTokenLength = 64;
constexpr char kEndOfFileByte = 26;

inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Reads one observation file by the reading rules. The data ends at the end of
// the file or at the first byte 26, whichever comes first; nothing after it is
// looked at.
class Reader {
 public:
  Reader(InputFile& file, std::vector<char>& buffer) : file_(file), buf_(buffer.data()), cap_(buffer.size()) {}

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
      while (pos_ < end_ && isBlank(buf_[pos_])) ++pos_;
      if (pos_ < end_) return true;
      if (!fill()) return false;
    }
  }

  // Reads a number: 0 when only blanks remain, else the next token's value.
  double readNumber() {
    if (!skipBlanks()) return 0.0;
    while (end_ - pos_ < kMaxTokenLength && fill()) {
    }
    if (double value; readShortInteger(value)) return value;
    std::size_t limit = std::min(end_ - pos_, kMaxTokenLength);
    std::size_t length = 0;
    while (length < limit && !isBlank(buf_[pos_ + length])) ++length;
    double value = 0;
    NumberStatus status = parseNumber(buf_ + pos_, buf_ + pos_ + length, value);
    pos_ += length;
    if (status == NumberStatus::Invalid) throw Error(ErrorKind::InvalidNumericInput);
    if (status == NumberStatus::Overflow) throw Error(ErrorKind::FloatingPointOverflow);
    return value;
  }

  // The usual token, a sign and at most 15 digits, in one scan: the value
  // parseNumber gives (such a number is exact in a double). False, with
  // nothing consumed, for any other token.
  // REQUIRES: a token starts at pos_, and at least kMaxTokenLength bytes are
  // buffered or the buffer holds the rest of the data.
  bool readShortInteger(double& value) {
    const char* p = buf_ + pos_;
    const char* const end = buf_ + end_;
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    const char* const digits = p;
    const char* const stop = std::min(end, digits + 16);
    std::uint64_t mantissa = 0;
    for (unsigned d; p < stop && (d = static_cast<unsigned char>(*p) - '0') < 10; ++p)
      mantissa = mantissa * 10 + d;
    if (p == digits || p - digits > 15 || (p < end && !isBlank(*p))) return false;
    const double m = static_cast<double>(mantissa);
    value = negative ? -m : m;
    pos_ = static_cast<std::size_t>(p - buf_);
    return true;
  }

  // Consumes bytes up to and including the next line feed, or to the end.
  void skipLine() {
    for (;;) {
      const void* lf = std::memchr(buf_ + pos_, '\n', end_ - pos_);
      if (lf) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - buf_) + 1;
        return;
      }
      pos_ = end_;
      if (!fill()) return;
    }
  }

 private:
  // Keeps the unread bytes, appends the next block; false when no byte came.
  bool fill() {
    if (finished_) return false;
    std::memmove(buf_, buf_ + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    std::size_t n = file_.read(buf_ + end_, cap_ - end_);
    if (n == 0) {
      finished_ = true;
      return false;
    }
    if (const void* stop = std::memchr(buf_ + end_, kEndOfFileByte, n)) {
      n = static_cast<std::size_t>(static_cast<const char*>(stop) - (buf_ + end_));
      finished_ = true;
    }
    end_ += n;
    return n > 0;
  }

  InputFile& file_;
  char* buf_;
  std::size_t cap_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool finished_ = false;
};

// Fills `table` with kRecordCapacity rows of zeros. A fresh 4 KB page can cost
// as much as 10 us on a virtual machine, and a table takes 1370 of them: more
// than the whole parse of a full file. So the capacity is rounded up to whole
// 2 MB units, less a few bytes for the allocator's header (the allocator maps
// such a block on its own, on a 2 MB boundary), and offered to the system for
// huge pages before it is filled.
void allocateRecordTable(std::vector<Record>& table) {
  constexpr std::size_t kHugePage = std::size_t{1} << 21;
  constexpr std::size_t kUnits = (kRecordCapacity * sizeof(Record) + kHugePage - 1) / kHugePage;
  constexpr std::size_t kRows = (kUnits * kHugePage - 64) / sizeof(Record);
  table.reserve(kRows);
  adviseHugePages(table.data(), kRows * sizeof(Record));
  table.assign(kRecordCapacity, Record{});
}

}  // namespace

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
  Importer(ObservationData& data, FileSystem& fs) : data_(data), fs_(fs) {}

  // The counting pass: every line that holds a token is a record; so are
  // blanks after the last line end, once. At most kRecordCapacity records.
  // Throws NoRecords when no line holds a token.
  int countRecords(InputFile& file) {
    std::vector<char>& buffer = data_.workspace.readBuffer_;
    if (buffer.empty()) buffer.assign(kBlockSize, 0);
    int count = 0;
    int linesWithToken = 0;
    Reader reader(file, buffer);
    while (count < kRecordCapacity && !reader.atEnd()) {
      if (reader.skipBlanks()) {
        reader.readNumber();
        reader.skipLine();
        ++linesWithToken;
      }
      ++count;
    }
    if (linesWithToken == 0) throw Error(ErrorKind::NoRecords);
    return count;
  }

  // The value pass, from the start of the file again: the file is one stream
  // of numbers, 14 to a record, whatever the lines; numbers past the end of
  // the file read as 0. Fills rows 0 to count - 1 of a table that is not yet
  // the published one.
  void readValues(InputFile& file, int count) {
    std::vector<Record>& table = targetTable();
    file.rewind();
    Reader reader(file, data_.workspace.readBuffer_);
    for (int i = 0; i < count; ++i) {
      for (double& value : table[static_cast<std::size_t>(i)]) value = reader.readNumber();
    }
  }

  // Makes the table read the published one. Rows from `count` on keep what
  // earlier imports left (zeros at the first). Never throws.
  void publish(int count, const std::string& fileCode) noexcept {
    if (data_.records.empty())
      data_.records.swap(firstTable_);
    else
      std::copy(data_.workspace.table_.begin(), data_.workspace.table_.begin() + count,
                data_.records.begin());
    data_.recordCount = count;
    data_.fileCode = fileCode;
  }

 private:
  // Only a file that counted has a table made for it. The first import reads
  // into the table that it then keeps; later ones into the work space's
  // second table, so that a failure leaves the last import whole. A process
  // that imports once thus touches one table, not two.
  std::vector<Record>& targetTable() {
    if (data_.records.empty()) {
      allocateRecordTable(firstTable_);
      return firstTable_;
    }
    if (data_.workspace.table_.empty()) allocateRecordTable(data_.workspace.table_);
    return data_.workspace.table_;
  }

  ObservationData& data_;
  FileSystem& fs_;
  std::vector<Record> firstTable_;
};

ImportResult importObservations(ObservationData& data, int station, const std::string& folder,
                                FileSystem& fs) {
  std::string fileCode = data.fileCode;
  if (auto code = lookupFileCode(station)) fileCode = *code;
  const std::string name = folder + fileCode + ".m02";
  checkFileName(name);

  // Both passes read the one open file: a file replaced under its name
  // meanwhile cannot give records of two files.
  Importer importer(data, fs);
  std::unique_ptr<InputFile> file = fs.openRead(name);
  const int count = importer.countRecords(*file);
  importer.readValues(*file, count);
  file->close();
  importer.publish(count, fileCode);
  const auto last = static_cast<std::size_t>(count - 1);
  return ImportResult{yearText(data.records[1][kYearColumn]),
                      yearText(data.records[last][kYearColumn]), fileCode};
}

}  // namespace meteotab
