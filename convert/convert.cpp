// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of station files from the current layout: the field syntax,
// the tenths line writer, and the streaming conversion of one file.
#include "convert/convert.h"

#include <algorithm>
#include <cstring>

#include "observations/import.h"
#include "stations/stations.h"

namespace meteotab {
namespace {

// Whole-number fields may hold at most 9 significant digits; leading zeros do not count, so
// "000020674" passes as 20674.
constexpr std::size_t kMaxWholeDigits = 9;
// 14 digits and a decimal make at most 15 digits of tenths, exact in a double,
// which is how the import reads them.
constexpr std::size_t kMaxValueDigits = 14;
// The limit covers the pending start of a line plus the bytes up to its LF, so pending_ never
// grows past 1024 bytes, even in a file without any LF.
constexpr std::size_t kMaxLineLength = 1024;
constexpr std::size_t kReadBlock = std::size_t{1} << 16;
// lineMessage quotes at most this many bytes of a faulty field.
constexpr std::size_t kMaxQuoted = 24;


// LF is not a blank, as feed splits lines at LF before any line reaches the parser.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The archive's three ways of writing a missing value: 999.9, -999.9, 9999.
bool isMissing(std::int64_t tenths) { return tenths == 9999 || tenths == -9999 || tenths == 99990; }

// The syntax is checked before the length: "1234567890x" is not a number.
LineFault parseWhole(std::string_view text, std::int64_t& value) {
  value = 0;
  std::size_t significant = 0;
  for (char c : text) {
    if (!isDigit(c)) return LineFault::NotAWholeNumber;
    // A digit counts once a non-zero digit has been seen, so leading zeros never add to the
    // length.
    if (significant > 0 || c != '0') ++significant;
    // Digits past the ninth are not added, so value cannot overflow; the loop goes on only to
    // check the syntax of the rest.
    if (significant <= kMaxWholeDigits) value = value * 10 + (c - '0');
  }
  return significant > kMaxWholeDigits ? LineFault::TooLong : LineFault::None;
}

// Collects the lines of a file read in blocks, and converts each.
class Converter {
 public:
  // `index`: the WMO index every line must hold; -1 for any.
  explicit Converter(std::int64_t index) : index_(index) {}

  // A line may span two blocks: its start waits in pending_ until a later block brings its LF.
  void feed(const char* data, std::size_t size) {
    // A UTF-8 byte-order mark in front, as editors add it, is not data.
    if (atStart_ && size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
      data += 3;
      size -= 3;
    }
    atStart_ = false;
    const char* const end = data + size;
    while (data < end) {
      const char* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
      const char* stop = lf ? lf : end;
      // Checked before appending, so a line that is too long is refused as soon as its length
      // passes the limit, whether or not its LF has come.
      if (pending_.size() + static_cast<std::size_t>(stop - data) > kMaxLineLength) tooLong();
      if (!lf) {
        pending_.append(data, end);
        return;
      }
      // A line wholly inside the block is parsed in place, without a copy.
      if (pending_.empty()) {
        line({data, static_cast<std::size_t>(lf - data)});
      } else {
        pending_.append(data, lf);
        line(pending_);
        pending_.clear();
      }
      // When the LF is the block's last byte, data reaches end and pending_ stays empty.
      data = lf + 1;
    }
  }

  // Converts the last line when it has no LF; returns the whole output.
  std::string finish() {
    // After a final LF pending_ is empty, so no extra empty line is counted.
    if (!pending_.empty()) line(pending_);
    // An empty file, or one of blank lines only, ends here.
    if (records_ == 0) throw Error(ErrorKind::NoRecords);
    return std::move(out_);
  }

  int records() const { return records_; }

 private:
  void line(std::string_view text) {
    // Blank lines are counted too, so the numbers in messages match the file's lines.
    ++lineNumber_;
    TenthsRecord record;
    LineCheck check = parseCurrentLine(text, record);
    // A zero field count means the line held only blanks, a lone CR for instance.
    if (check.fault == LineFault::FieldCount && check.field == 0) return;  // blanks only
    if (check.fault != LineFault::None) throw badRecord(lineMessage(lineNumber_, check));
    if (index_ >= 0 && record[0] != index_) {
      throw badRecord("Line " + std::to_string(lineNumber_) + ": WMO index " + std::to_string(record[0]) +
                      " differs from " + indexText(index_) + " of the file's name");
    }
    // Tested before the count grows, so the 1000001st record is refused and named by its own line.
    if (records_ == kMaxRecords) {
      throw badRecord("Line " + std::to_string(lineNumber_) + ": more than " +
                      std::to_string(kMaxRecords) + " records");
    }
    ++records_;
    appendTenthsLine(out_, record);
  }

  [[noreturn]] void tooLong() {
    // The line being collected has not yet been counted by line(), hence the + 1.
    throw badRecord("Line " + std::to_string(lineNumber_ + 1) + ": longer than " +
                    std::to_string(kMaxLineLength) + " bytes");
  }

  // An index as the archive names its files: five digits.
  static std::string indexText(std::int64_t index) {
    std::string text = std::to_string(index);
    // Padding with zeros gives the archive's form: 674 becomes "00674".
    if (text.size() < 5) text.insert(0, 5 - text.size(), '0');
    return text;
  }

  std::int64_t index_;
  bool atStart_ = true;
  std::string pending_;  // the start of a line whose LF has not been read yet
  std::string out_;
  long long lineNumber_ = 0;
  int records_ = 0;
};

}  // namespace

// Example "-12.3": negative, whole 12, one decimal 3, tenths 123, then -123. "7." gives 70, ".5"
// gives 5; "-" or "." alone has no digits and is NotANumber.
DecimalStatus tenthsFromDecimal(std::string_view text, std::int64_t& tenths) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  const bool negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
  std::int64_t whole = 0;
  std::size_t digits = 0;
  std::size_t significant = 0;
  for (; i < n && isDigit(text[i]); ++i, ++digits) {
    if (significant > 0 || text[i] != '0') ++significant;
    // Beyond 14 significant digits nothing is added, so whole * 10 + tenth stays within int64.
    if (significant <= kMaxValueDigits) whole = whole * 10 + (text[i] - '0');
  }
  std::size_t decimals = 0;
  std::int64_t tenth = 0;
  if (i < n && text[i] == '.') {
    for (++i; i < n && isDigit(text[i]); ++i, ++decimals) {
      // Only the first decimal digit is kept; the others are only counted, so "1.20" is
      // TooManyDecimals.
      if (decimals == 0) tenth = text[i] - '0';
    }
  }
  // Syntax comes before the decimal count, which comes before the length.
  if (i != n || digits + decimals == 0) return DecimalStatus::NotANumber;
  if (decimals > 1) return DecimalStatus::TooManyDecimals;
  if (significant > kMaxValueDigits) return DecimalStatus::TooLong;
  tenths = whole * 10 + tenth;
  if (negative) tenths = -tenths;
  return DecimalStatus::Ok;
}

LineCheck parseCurrentLine(std::string_view line, TenthsRecord& record) {
  std::array<std::string_view, kFieldCount> fields;
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (isBlank(line[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    // Fields past the fourteenth are only counted, not stored, so that the message can give their
    // number.
    if (count < kFieldCount) fields[count] = line.substr(start, i - start);
    ++count;
  }
  // The count is capped so that it fits the int field of LineCheck.
  if (count != kFieldCount) return {LineFault::FieldCount, static_cast<int>(std::min<std::size_t>(count, 1000000)), {}};

  for (std::size_t f = 0; f < kFieldCount; ++f) {
    LineFault fault = LineFault::None;
    if (!isValueColumn(f)) {
      fault = parseWhole(fields[f], record[f]);
    } else {
      std::int64_t tenths = 0;
      switch (tenthsFromDecimal(fields[f], tenths)) {
        case DecimalStatus::Ok: break;
        case DecimalStatus::NotANumber: fault = LineFault::NotANumber; break;
        case DecimalStatus::TooManyDecimals: fault = LineFault::TooManyDecimals; break;
        case DecimalStatus::TooLong: fault = LineFault::TooLong; break;
      }
      // The test is on the value in tenths: "+999.9" gives 9999 and "9999.0" gives 99990, both
      // missing.
      record[f] = isMissing(tenths) ? kMissingTenths : tenths;
    }
    // The field number is counted from 1, as lineMessage expects.
    if (fault != LineFault::None) return {fault, static_cast<int>(f) + 1, fields[f]};
  }
  return {};
}

void appendTenthsLine(std::string& out, const TenthsRecord& record) {
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    char digits[24];
    int n = 0;
    const std::int64_t value = record[f];
    // The magnitude as unsigned, so that no value overflows when negated.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits come out least significant first and are written back in reverse below.
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    // Padding is the width less the text length, at least one blank: -123 (4 characters) in a
    // field of 7 gets 3 blanks.
    out.append(static_cast<std::size_t>(std::max(static_cast<int>(kColumnWidth[f]) - n, 1)), ' ');
    while (n > 0) out += digits[--n];
  }
  out += "\r\n";
}

std::string lineMessage(long long line, const LineCheck& check) {
  std::string message = "Line " + std::to_string(line);
  if (check.fault == LineFault::FieldCount) {
    return message + ": " + std::to_string(check.field) + " fields instead of " +
           std::to_string(kFieldCount);
  }
  std::string quoted;
  for (char c : check.text.substr(0, kMaxQuoted)) quoted += c >= ' ' && c <= '~' ? c : '?';
  if (check.text.size() > kMaxQuoted) quoted += "...";
  // check.field counts from 1; the column names are indexed from 0.
  message += ", field " + std::to_string(check.field) + " (" + std::string(kColumnName[static_cast<std::size_t>(check.field - 1)]) +
             "): '" + quoted + "' ";
  switch (check.fault) {
    case LineFault::NotAWholeNumber: return message + "is not a whole number";
    case LineFault::NotANumber: return message + "is not a number";
    case LineFault::TooManyDecimals: return message + "has more than one decimal";
    case LineFault::TooLong: return message + "has too many digits";
    case LineFault::FieldCount:
    case LineFault::None: break;
  }
  return message + "does not fit";
}

int convertFile(const std::string& source, const std::string& target, FileSystem& fs, std::int64_t index) {
  checkFileName(source);
  checkFileName(target);
  Converter converter(index);
  try {
    std::unique_ptr<InputFile> file = fs.openRead(source);
    std::vector<char> buffer(kReadBlock);
    while (std::size_t n = file->read(buffer.data(), buffer.size())) converter.feed(buffer.data(), n);
    file->close();
  } catch (const Error& e) {
    // A line that does not fit names its line; the file layer's errors name the file.
    if (e.kind() == ErrorKind::BadRecord) throw;
    throw atPlace(source, e);
  }
  // finish stays outside the try, so NoRecords and a fault in an unterminated last line do not get
  // the source as their place.
  std::string out = converter.finish();
  try {
    // The target is written only once the whole source has converted.
    writeFileReplacing(fs, target, out);
  } catch (const Error& e) {
    throw atPlace(target, e);
  }
  return converter.records();
}

std::vector<StationFile> findStationFiles(const std::string& folder, FileSystem& fs) {
  std::vector<std::string> names;
  try {
    names = fs.listFolder(folder);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::FileNotFound || e.kind() == ErrorKind::InvalidFilename)
      throw badRecord("Folder '" + folder + "' not found");
    // An empty folder means the working folder, named "." in the error.
    throw atPlace(folder.empty() ? std::string_view(".") : std::string_view(folder), e);
  }
  std::vector<StationFile> files;
  for (const std::string& name : names) {
    // The name must be exactly five digits and ".dat"; "20674.DAT" is left out.
    if (name.size() != 9 || name.substr(5) != ".dat" ||
        !std::all_of(name.begin(), name.begin() + 5, isDigit)) {
      continue;
    }
    StationFile file;
    file.path = folder.empty() ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
    file.index = name.substr(0, 5);
    // An index of no station gets 0; convertStationFile refuses such files.
    file.station = stationByWmoIndex(file.index).value_or(0);
    files.push_back(std::move(file));
  }
  // All indexes are five digits, so text order equals numeric order.
  std::sort(files.begin(), files.end(),
            [](const StationFile& a, const StationFile& b) { return a.index < b.index; });
  return files;
}

int convertStationFile(const StationFile& file, const std::string& folder, FileSystem& fs) {
  const std::optional<std::string_view> code = lookupFileCode(file.station);
  if (!code) throw badRecord("No station has the WMO index " + file.index);
  // The five-digit index cannot make stoll fail; passing it makes convertFile refuse lines of
  // another station.
  return convertFile(file.path, folder + std::string(*code) + ".m02", fs, std::stoll(file.index));
}

}  // namespace meteotab
