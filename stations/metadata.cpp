// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the archive's metadata files. Each field is cut from its
// columns, trimmed of blanks and checked on its own, so that a message can
// name the column where the fault starts.
#include "stations/metadata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <tuple>

#include "stations/stations.h"

namespace meteotab {
namespace {

// A file beyond this is no metadata file of the archive (its inventory takes
// some 22 kB): reading stops there rather than filling the memory.
constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;
// The most characters of a field that a message quotes.
constexpr std::size_t kMaxQuoted = 24;

// A field's columns, both ends included.
struct Column {
  int first;  // counted from 1
  int last;
};

// The layouts' columns.
constexpr Column kWmo{1, 5};
// The inventory's columns; columns 1-5 (kWmo) are shared with the history file.
constexpr Column kName{7, 31};
constexpr Column kLatitude{33, 37};
constexpr Column kLongitude{39, 45};
constexpr Column kElevation{47, 52};
// One block for each variable in the order of kVariableWords: a first year and then a percent
// missing, each block 10 columns after the one before.
constexpr std::array<Column, 4> kFirstYear{{{54, 57}, {64, 67}, {74, 77}, {84, 87}}};
constexpr std::array<Column, 4> kMissing{{{59, 62}, {69, 72}, {79, 82}, {89, 92}}};
constexpr Column kLastYear{94, 97};
constexpr std::array<std::string_view, 4> kVariableWords{"minimum temperature", "mean temperature",
                                                         "maximum temperature", "precipitation"};

// The history file's columns, after the WMO index.
constexpr Column kType{7, 10};
constexpr Column kYear{12, 15};
constexpr Column kMonth{17, 18};
constexpr Column kDay{20, 21};
constexpr Column kDistance{23, 24};
constexpr Column kDirection{26, 28};

constexpr std::array<std::string_view, 16> kCompassPoints{"N",  "NNE", "NE", "ENE", "E",  "ESE",
                                                          "SE", "SSE", "S",  "SSW", "SW", "WSW",
                                                          "W",  "WNW", "NW", "NNW"};

// Only the space is a blank, so a tab counts as text and fails the gap checks.
bool isBlank(char c) { return c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string quoted(std::string_view text) {
  std::string out = "'";
  // Bytes outside printable ASCII become '?', and text beyond 24 characters is cut and marked
  // "...", so a message stays one line of plain text.
  for (char c : text.substr(0, kMaxQuoted)) out += c >= ' ' && c <= '~' ? c : '?';
  if (text.size() > kMaxQuoted) out += "...";
  return out + "'";
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must lie in 1..12; February has 29 days in leap years.
  return month == 2 && isLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// The shortest text of a number that reads back as it ("12", "0.5").
std::string shortText(double value) {
  std::array<char, 32> buffer{};
  // to_chars without a format gives the shortest text that reads back to the same double.
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc() ? std::string(buffer.data(), end) : std::string("?");
}

// A fault found in a line: the column where it starts and what it is.
struct Fault {
  // Counted from 1, like Column.
  int column = 0;
  std::string reason;
};

// One line of a file, cut into fields by column.
class FixedLine {
 public:
  // Holds only a view, so the line's text must outlive the object.
  explicit FixedLine(std::string_view text) : text_(text) {}

  // The field's text with its blanks around removed; empty when the line
  // stops before it or it is blank.
  std::string_view field(Column c) const {
    const auto first = static_cast<std::size_t>(c.first - 1);
    // A line that ends before the field gives an empty field; substr clips a field that the line
    // cuts short.
    if (first >= text_.size()) return {};
    std::string_view raw = text_.substr(first, static_cast<std::size_t>(c.last - c.first + 1));
    while (!raw.empty() && isBlank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && isBlank(raw.back())) raw.remove_suffix(1);
    return raw;
  }

  // The column where the field's text starts, for messages.
  int start(Column c) const {
    const auto first = static_cast<std::size_t>(c.first - 1);
    std::size_t at = first;
    while (at < text_.size() && isBlank(text_[at])) ++at;
    // When the field is blank or lies past the line's end, the field's first column is reported.
    return at < text_.size() && at <= static_cast<std::size_t>(c.last - 1)
               ? static_cast<int>(at + 1)
               : c.first;
  }

  // The first column outside every field that is not blank, with the fault
  // to report for it. `fields` are in column order.
  template <std::size_t N>
  std::optional<Fault> checkGaps(const std::array<Column, N>& fields) const {
    // Every column between two consecutive fields must be blank; in the inventory that includes
    // column 6, between the index and the name.
    int next = 1;  // the first column after the previous field
    for (const Column& c : fields) {
      if (auto fault = checkBlank(next, c.first - 1)) return fault;
      next = c.last + 1;
    }
    // Anything after the last field is a fault; the message names the last field's end, column 97
    // in the inventory.
    for (std::size_t i = static_cast<std::size_t>(next - 1); i < text_.size(); ++i) {
      if (!isBlank(text_[i])) {
        return Fault{static_cast<int>(i + 1), "text after the last field (column " +
                                                  std::to_string(next - 1) +
                                                  "): " + quoted(text_.substr(i))};
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<Fault> checkBlank(int first, int last) const {
    for (int column = first; column <= last; ++column) {
      const auto i = static_cast<std::size_t>(column - 1);
      // A line that ends inside a gap is no fault.
      if (i >= text_.size()) break;
      if (!isBlank(text_[i])) {
        return Fault{column, "a blank expected between fields, found " +
                                 quoted(text_.substr(i, 1)) +
                                 " (the fields may be out of their columns)"};
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
};

// A decimal number: an optional sign, digits, optionally a point and digits
// (at least one digit in all). Nothing else: no exponent, no "inf".
std::optional<double> decimal(std::string_view text) {
  // Accepts "12", "-0.5", ".5" and "5."; refuses "", "+", "1e3" and "1.2.3".
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  // from_chars takes no leading '+', so the sign is removed once the text has passed the check.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value from_chars cannot give as a finite double is refused as not a number.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A whole number of decimal digits only.
std::optional<int> whole(std::string_view text) {
  // At most nine digits keep the value below 10^9, inside an int, so the result of from_chars
  // needs no check.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), isDigit))
    return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Reads checked fields from one line and keeps only the first fault in the order of the calls;
// after a fault every call returns nothing, so the fields after it are not checked.
class LineReader {
 public:
  explicit LineReader(const FixedLine& line) : line_(line) {}

  const std::optional<Fault>& fault() const { return fault_; }

  // A decimal field within [min, max]; none when blank (a fault when
  // `required`).
  std::optional<double> number(Column c, std::string_view what, double min, double max,
                               bool required) {
    if (fault_) return std::nullopt;
    const std::string_view text = line_.field(c);
    if (text.empty()) {
      // A missing required field is reported at its first column.
      if (required) fail(c.first, "no " + std::string(what) + " (columns " + span(c) + ")");
      return std::nullopt;
    }
    const std::optional<double> value = decimal(text);
    if (!value) {
      fail(line_.start(c), "the " + std::string(what) + " " + quoted(text) + " is not a number");
    } else if (*value < min || *value > max) {
      fail(line_.start(c), "the " + std::string(what) + " " + std::string(text) + " is outside " +
                               shortText(min) + ".." + shortText(max));
    } else {
      return value;
    }
    return std::nullopt;
  }

  // A whole field within [min, max]; none when blank (a fault when
  // `required`).
  std::optional<int> integer(Column c, std::string_view what, int min, int max, bool required) {
    if (fault_) return std::nullopt;
    const std::string_view text = line_.field(c);
    if (text.empty()) {
      if (required) fail(c.first, "no " + std::string(what) + " (columns " + span(c) + ")");
      return std::nullopt;
    }
    const std::optional<int> value = whole(text);
    if (!value) {
      fail(line_.start(c),
           "the " + std::string(what) + " " + quoted(text) + " is not a whole number");
    } else if (*value < min || *value > max) {
      fail(line_.start(c), "the " + std::string(what) + " " + std::string(text) + " is outside " +
                               std::to_string(min) + ".." + std::to_string(max));
    } else {
      return value;
    }
    return std::nullopt;
  }

  // The five digits of the WMO index in columns 1-5.
  std::string wmo() {
    if (fault_) return {};
    const std::string_view text = line_.field(kWmo);
    // The index must fill all five columns with digits; it is kept as text, leading zeros
    // included.
    if (text.size() != 5 || !std::all_of(text.begin(), text.end(), isDigit)) {
      fail(1, text.empty()
                  ? std::string("no WMO index (columns 1-5)")
                  : "the WMO index " + quoted(text) + " is not five digits in columns 1-5");
      return {};
    }
    return std::string(text);
  }

  void fail(int column, std::string reason) {
    // A later fault never replaces the first.
    if (!fault_) fault_ = Fault{column, std::move(reason)};
  }

 private:
  static std::string span(Column c) {
    return std::to_string(c.first) + "-" + std::to_string(c.last);
  }

  const FixedLine& line_;
  std::optional<Fault> fault_;
};

// Calls `each(lineNumber, line)` for every line of `text` that holds more than
// blanks, without its LF and a CR before it.
template <typename Each>
void forEachLine(std::string_view text, Each&& each) {
  // Blank lines are counted too, so the numbers in messages match the file's lines.
  long long number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without an LF is still read.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Empty lines and lines of spaces only are skipped.
    if (std::all_of(line.begin(), line.end(), isBlank)) continue;
    each(number, line);
  }
}

// Gathers the stations by WMO index from both files and collects every message in load_; finish
// then sorts each station's events and moves the result out, once, on an rvalue.
class Loader {
 public:
  void inventory(std::string_view text, std::string_view fileName) {
    forEachLine(text, [&](long long number, std::string_view raw) {
      const FixedLine line(raw);
      LineReader reader(line);
      StationMetadata m;
      // The index is read before the gaps are checked, so a bad index is what gets reported.
      m.wmo = reader.wmo();
      if (auto gap = line.checkGaps(
              std::array<Column, 14>{kWmo, kName, kLatitude, kLongitude, kElevation, kFirstYear[0],
                                     kMissing[0], kFirstYear[1], kMissing[1], kFirstYear[2],
                                     kMissing[2], kFirstYear[3], kMissing[3], kLastYear})) {
        // Passed through fail, so it counts only when no earlier fault exists.
        reader.fail(gap->column, gap->reason);
      }
      // The name is taken as it stands, without a check; it may be empty.
      m.name = std::string(line.field(kName));
      m.latitude = reader.number(kLatitude, "latitude", -90, 90, true);
      m.longitude = reader.number(kLongitude, "longitude", -180, 180, true);
      const std::optional<double> elevation =
          reader.number(kElevation, "elevation", -500, 9000, false);
      // An elevation read as exactly 999.9 is stored as no elevation.
      const bool missingElevation = elevation && *elevation == 999.9;
      if (!missingElevation) m.elevation = elevation;
      for (std::size_t v = 0; v < 4; ++v) {
        const std::string word(kVariableWords[v]);
        m.coverage[v].firstYear =
            reader.integer(kFirstYear[v], "first year of " + word, 1000, 9999, false);
        m.coverage[v].percentMissing =
            reader.number(kMissing[v], "% missing of " + word, 0, 100, false);
      }
      m.lastYear = reader.integer(kLastYear, "last year", 1000, 9999, false);
      // A line with any fault is reported and left out entirely.
      if (reader.fault()) return report(fileName, number, *reader.fault());
      StationMetadata& entry = station(m.wmo);
      // For a repeated index the first line is kept, and the repeat is reported together with the
      // first line's number.
      if (entry.inInventory) {
        return report(
            fileName, number,
            Fault{1, "a second line of station " + m.wmo + " (the first on line " +
                         std::to_string(inventoryLine_[m.wmo]) + "); this one is left out"});
      }
      inventoryLine_[m.wmo] = number;
      m.inInventory = true;
      // Events already attached to this index are carried into the new entry before it replaces
      // the old one.
      m.events = std::move(entry.events);
      entry = std::move(m);
    });
  }

  void history(std::string_view text, std::string_view fileName) {
    forEachLine(text, [&](long long number, std::string_view raw) {
      const FixedLine line(raw);
      LineReader reader(line);
      StationEvent event;
      const std::string wmo = reader.wmo();
      if (auto gap = line.checkGaps(
              std::array<Column, 7>{kWmo, kType, kYear, kMonth, kDay, kDistance, kDirection})) {
        reader.fail(gap->column, gap->reason);
      }
      const std::string_view type = line.field(kType);
      // The type is checked only when no fault has been found, so a gap fault is not hidden by a
      // type message.
      if (!reader.fault()) {
        if (type == "MOVE") {
          event.type = StationEventType::Move;
        } else if (type == "RAIN") {
          event.type = StationEventType::Rain;
        } else {
          reader.fail(line.start(kType), type.empty() ? std::string("no event type (columns 7-10)")
                                                      : "the event type " + quoted(type) +
                                                            " is neither MOVE nor RAIN");
        }
      }
      // The year is required; month and day are optional, and 0 stands for their absence.
      event.year = reader.integer(kYear, "year", 1000, 9999, true).value_or(0);
      event.month = reader.integer(kMonth, "month", 1, 12, false).value_or(0);
      if (!reader.fault()) {
        // The day's range depends on the month and year, so 29 February passes only in leap years;
        // with no month any day is refused just below.
        const int lastDay = event.month == 0 ? 31 : daysInMonth(event.year, event.month);
        event.day = reader.integer(kDay, "day", 1, lastDay, false).value_or(0);
        if (event.day != 0 && event.month == 0)
          reader.fail(line.start(kDay), "a day without a month");
      }
      event.distanceKm = reader.number(kDistance, "distance", 0, 99, false);
      const std::string_view direction = line.field(kDirection);
      if (!reader.fault() && !direction.empty()) {
        if (std::find(kCompassPoints.begin(), kCompassPoints.end(), direction) ==
            kCompassPoints.end()) {
          reader.fail(line.start(kDirection), "the direction " + quoted(direction) +
                                                  " is not a compass point (N, NNE, ... NNW)");
        }
        event.direction = std::string(direction);
      }
      // RAIN lines must leave distance and direction blank.
      if (!reader.fault() && event.type == StationEventType::Rain &&
          (event.distanceKm || !event.direction.empty())) {
        reader.fail(event.distanceKm ? line.start(kDistance) : line.start(kDirection),
                    "a RAIN event has no distance or direction");
      }
      if (reader.fault()) return report(fileName, number, *reader.fault());
      if (event.type == StationEventType::Rain) {
        // Only one RAIN event is allowed per station; emplace keeps the line number of the first
        // one.
        auto [it, first] = rainLine_.emplace(wmo, number);
        if (!first) {
          return report(fileName, number,
                        Fault{7, "a second RAIN event of station " + wmo + " (the first on line " +
                                     std::to_string(it->second) + "); this one is left out"});
        }
      }
      // station() creates the entry when it is absent, so a station found only in the history gets
      // an entry with inInventory false.
      station(wmo).events.push_back(std::move(event));
    });
  }

  MetadataLoad finish() && {
    for (auto& [wmo, m] : stations_) {
      // Sorted by year, month and day, with month or day 0 coming before the dated events of the
      // same year; the stable sort keeps file order for equal dates.
      std::stable_sort(m.events.begin(), m.events.end(),
                       [](const StationEvent& a, const StationEvent& b) {
                         return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
                       });
      // stations_ is an ordered map, so load_.stations comes out sorted by index, which
      // MetadataLoad::find relies on.
      load_.stations.push_back(std::move(m));
    }
    return std::move(load_);
  }

  void report(std::string_view fileName, long long line, Fault fault) {
    load_.messages.push_back(
        MetadataMessage{std::string(fileName), line, fault.column, std::move(fault.reason)});
  }

  MetadataLoad& load() { return load_; }

 private:
  // Creates the entry on first use and sets its index, so an entry made from the history alone
  // still carries its WMO index.
  StationMetadata& station(const std::string& wmo) {
    StationMetadata& m = stations_[wmo];
    m.wmo = wmo;
    return m;
  }

  // Keyed by the index as text.
  std::map<std::string, StationMetadata> stations_;  // ordered by index
  // The line of each index's inventory entry, quoted when a repeat is reported.
  std::map<std::string, long long> inventoryLine_;
  // The line of each station's first RAIN event.
  std::map<std::string, long long> rainLine_;
  MetadataLoad load_;
};

// The whole text of `name`; nothing when the file is not there. A file that
// cannot be read gives a message.
std::optional<std::string> readText(FileSystem& fs, const std::string& name, Loader& loader) {
  try {
    // A name refused here ends like a missing file: no text and no message.
    checkFileName(name);
    std::unique_ptr<InputFile> file = fs.openRead(name);
    std::string text;
    std::array<char, 1 << 16> block{};
    // The loop ends when read returns 0.
    while (std::size_t n = file->read(block.data(), block.size())) {
      // Checked before appending, so the text never grows beyond kMaxFileSize.
      if (text.size() + n > kMaxFileSize) {
        loader.load().messages.push_back(MetadataMessage{
            name, 0, 0, "larger than " + std::to_string(kMaxFileSize >> 20) + " MiB"});
        return std::nullopt;
      }
      text.append(block.data(), n);
    }
    file->close();
    return text;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::FileNotFound && e.kind() != ErrorKind::InvalidFilename) {
      loader.load().messages.push_back(MetadataMessage{name, 0, 0, e.what()});
    }
    return std::nullopt;
  }
}

}  // namespace

// The event's place within its year, at the middle of what is known: year + 0.5 with no month, the
// middle of the month with no day, else the middle of the day. 1990-03 with no day gives 1990 +
// (59 + 15.5) / 365 ≈ 1990.204.
double StationEvent::decimalYear() const {
  const double length = isLeapYear(year) ? 366 : 365;
  if (month == 0) return year + 0.5;
  double before = 0;
  for (int m = 1; m < month; ++m) before += daysInMonth(year, m);
  // A day of 0 means no day was given.
  const double within = day == 0 ? daysInMonth(year, month) / 2.0 : day - 0.5;
  return year + (before + within) / length;
}

std::string StationEvent::label() const {
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  std::string out = type == StationEventType::Move ? "MOVE " : "RAIN ";
  out += std::to_string(year);
  if (month != 0) out += "-" + two(month);
  // Month and day are written with two digits: "MOVE 1990-03 5 km NE".
  if (day != 0) out += "-" + two(day);
  if (distanceKm) out += " " + shortText(*distanceKm) + " km";
  if (!direction.empty()) out += " " + direction;
  return out;
}

int StationMetadata::moveCount() const {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [](const StationEvent& e) {
    return e.type == StationEventType::Move;
  }));
}

// Events are sorted by date in finish, so this is the year of the earliest RAIN event.
std::optional<int> StationMetadata::rainGaugeYear() const {
  for (const StationEvent& e : events) {
    if (e.type == StationEventType::Rain) return e.year;
  }
  return std::nullopt;
}

std::string MetadataMessage::text() const {
  if (line == 0) return file + ": " + reason;
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
}

const StationMetadata* MetadataLoad::find(std::string_view wmo) const {
  // A binary search, valid because finish leaves stations sorted by index.
  auto it =
      std::lower_bound(stations.begin(), stations.end(), wmo,
                       [](const StationMetadata& m, std::string_view key) { return m.wmo < key; });
  return it != stations.end() && it->wmo == wmo ? &*it : nullptr;
}

const StationMetadata* MetadataLoad::forFileCode(std::string_view fileCode) const {
  if (fileCode.size() < 6) return nullptr;
  // The five characters after the first must all be digits, and they are looked up as the WMO
  // index.
  const std::string_view index = fileCode.substr(1, 5);
  if (!std::all_of(index.begin(), index.end(), isDigit)) return nullptr;
  return find(index);
}

const StationMetadata* MetadataLoad::forStation(int listNumber) const {
  // Numbers outside 1..kStationCount give null; the others are looked up through wmoIndex.
  if (listNumber < 1 || listNumber > kStationCount) return nullptr;
  return find(wmoIndex(listNumber));
}

MetadataLoad parseMetadata(std::string_view inventoryText, std::string_view historyText,
                           std::string_view inventoryName, std::string_view historyName) {
  Loader loader;
  // The inventory is read first; events from the history attach to its entries or create new ones.
  loader.inventory(inventoryText, inventoryName);
  loader.history(historyText, historyName);
  // finish is callable only on an rvalue, hence the move.
  return std::move(loader).finish();
}

MetadataLoad loadMetadata(const std::string& folder, FileSystem& fs) {
  Loader loader;
  const std::string inventoryName = folder + std::string(kInventoryFileName);
  const std::string historyName = folder + std::string(kHistoryFileName);
  // inventoryRead is set only when the file could be read; a missing file leaves it false and adds
  // no message.
  if (std::optional<std::string> text = readText(fs, inventoryName, loader)) {
    loader.load().inventoryRead = true;
    loader.inventory(*text, inventoryName);
  }
  if (std::optional<std::string> text = readText(fs, historyName, loader)) {
    loader.load().historyRead = true;
    loader.history(*text, historyName);
  }
  // Either file alone still gives a result; a station absent from both files does not appear.
  return std::move(loader).finish();
}

}  // namespace meteotab
