// The import: a counting pass over the lines, then a value pass over the
// numbers, both over large blocks of the file.
#include "observations/import.h"

#include <cmath>
#include <cstring>
#include <charconv>
#include <new>

#include "observations/number.h"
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

  // Consumes bytes up to and including the next line feed, or to the end.
  void skipLine() {
    for (;;) {
      const void* lf = std::memchr(buf_ + pos_, '\n', end_ - pos_);
      if (lf) {
        pos_ = static_cast<const char*>(lf) - buf_ + 1;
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
      n = static_cast<const char*>(stop) - (buf_ + end_);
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

}  // namespace

std::string yearText(double year) {
  double rounded = roundHalfEven(year);
  if (rounded == 0) rounded = 0;  // no "-0"
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 0);
  return std::string(text, result.ptr);
}

ImportResult importObservations(ObservationData& data, int station, const std::string& folder,
                                FileSystem& fs) {
  std::string fileCode = data.fileCode;
  if (auto code = lookupFileCode(station)) fileCode = *code;
  const std::string name = folder + fileCode + ".m02";
  checkFileName(name);

  try {
    if (data.scratch.empty()) data.scratch.assign(kRecordCapacity, Record{});
    if (data.readBuffer.empty()) data.readBuffer.assign(kBlockSize, 0);
  } catch (const std::bad_alloc&) {
    throw Error(ErrorKind::OutOfMemory);
  }

  // Counting pass: every line that holds a token is a record; so are blanks
  // after the last line end, once.
  int count = 0;
  int linesWithToken = 0;
  {
    std::unique_ptr<InputFile> file = fs.openRead(name);
    Reader reader(*file, data.readBuffer);
    while (count < kRecordCapacity && !reader.atEnd()) {
      if (reader.skipBlanks()) {
        reader.readNumber();
        reader.skipLine();
        ++linesWithToken;
      }
      ++count;
    }
    file->close();
  }
  if (linesWithToken == 0) throw Error(ErrorKind::NoRecords);

  // Value pass: the file is one stream of numbers, 14 to a record, whatever
  // the lines; numbers past the end of the file read as 0.
  {
    std::unique_ptr<InputFile> file = fs.openRead(name);
    Reader reader(*file, data.readBuffer);
    for (int i = 0; i < count; ++i) {
      Record& record = data.scratch[i];
      for (double& value : record) value = reader.readNumber();
    }
    file->close();
  }

  // Only a whole successful import replaces the state: rows from the record
  // count on keep what earlier imports left.
  try {
    if (data.records.empty()) data.records.assign(kRecordCapacity, Record{});
  } catch (const std::bad_alloc&) {
    throw Error(ErrorKind::OutOfMemory);
  }
  std::copy(data.scratch.begin(), data.scratch.begin() + count, data.records.begin());
  data.recordCount = count;
  data.fileCode = fileCode;

  return ImportResult{yearText(data.records[1][kYearColumn]),
                      yearText(data.records[count - 1][kYearColumn]), fileCode};
}

}  // namespace meteotab
