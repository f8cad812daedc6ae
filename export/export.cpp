// SPDX-License-Identifier: GPL-3.0-or-later
// The export frame: the period of the records, the calendar tables, the
// shared rules, and the dispatch on the data type.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "export/internal/frame.h"
#include "export/internal/labels.h"
#include "observations/internal/number.h"

namespace meteotab {

LegacyCalendar::LegacyCalendar() {
  leapYears[0] = 1800;
  for (std::size_t k = 1; k < leapYears.size(); ++k) leapYears[k] = leapYears[k - 1] + 4;
}

bool LegacyCalendar::isLeap(double year) const {
  for (int leap : leapYears) {
    if (year == leap) return true;
  }
  return false;
}

int ExportFrame::checkedYearCount() const {
  const double count = yearCountValue;
  if (!(count >= 0 && count <= std::numeric_limits<std::int32_t>::max()))
    throw Error(ErrorKind::RangeCheck);
  if (count > kMaxYearCount) throw Error(ErrorKind::OutOfMemory);
  return static_cast<int>(count);
}

std::string flagString(const ExportRequest& request) {
  std::string flags;
  for (std::size_t v : kVariables) {
    if (request.isOn(v)) flags += kFlagLetter[v];
  }
  return flags;
}

void appendHeader(std::string& text, std::string_view head, const ExportRequest& request) {
  text += head;
  for (std::size_t v : kVariables) {
    if (request.isOn(v)) text += labels::kDailyYearly[v];
  }
  endLine(text);
  endLine(text);
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where the digits of a hexadecimal year text begin, when a prefix ("$", "x", "X",
// "0x", "0X") stands at `i`; npos for a decimal text.
std::size_t hexDigitsStart(const std::string& text, std::size_t i) {
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) return i + 1;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    return i + 2;
  return std::string::npos;
}

// The hexadecimal digits from `start` to the end as 32 bits; nothing when there are
// none, when a byte is not one, or when the value needs more than 32 bits.
std::optional<std::uint32_t> hexBits(const std::string& text, std::size_t start) {
  if (start == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t j = start; j < text.size(); ++j) {
    const int digit = hexValue(text[j]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The decimal digits from `start` to the end; nothing when there are none, when a
// byte is not one, or when the value is above 2^31 (the magnitude of the lowest
// 32-bit number).
std::optional<std::int64_t> decimalMagnitude(const std::string& text, std::size_t start) {
  if (start == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t j = start; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
    value = value * 10 + (text[j] - '0');
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  return value;
}

}  // namespace

int parseYearText(const std::string& text) {
  std::size_t i = std::min(text.find_first_not_of(' '), text.size());
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  if (const std::size_t hexStart = hexDigitsStart(text, i); hexStart != std::string::npos) {
    const std::optional<std::uint32_t> bits = hexBits(text, hexStart);
    if (!bits) throw invalidInteger(text);
    // The 32 bits are a signed number; the sign negates it in 32 bits.
    return static_cast<std::int32_t>(negative ? 0u - *bits : *bits);
  }
  const std::optional<std::int64_t> magnitude = decimalMagnitude(text, i);
  if (!magnitude) throw invalidInteger(text);
  const std::int64_t value = negative ? -*magnitude : *magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) throw invalidInteger(text);
  return static_cast<int>(value);
}

YearIndex::YearIndex(const std::vector<double>& years) {
  rowSlot_.reserve(years.size());
  for (double year : years) {
    if (distinct_.empty() || distinct_.back() != year) distinct_.push_back(year);
    rowSlot_.push_back(distinct_.size() - 1);
  }
  if (distinct_.empty()) return;
  // Whole years close together, as in every real file, are found by offset.
  const double first = distinct_.front(), last = distinct_.back();
  bool whole = std::fabs(first) < 0x1p52 && std::fabs(last) < 0x1p52 &&
               last - first < 4.0 * static_cast<double>(distinct_.size()) + 16;
  for (double year : distinct_) whole = whole && year == std::floor(year);
  if (!whole) return;
  direct_.assign(static_cast<std::size_t>(last - first) + 1, -1);
  for (std::size_t slot = 0; slot < distinct_.size(); ++slot)
    direct_[static_cast<std::size_t>(distinct_[slot] - first)] = static_cast<int>(slot);
}

int YearIndex::find(double year) const {
  if (distinct_.empty() || !(year >= distinct_.front() && year <= distinct_.back())) return -1;
  if (!direct_.empty()) {
    // The offset from a whole first year below 2^52 is exact, so it is whole
    // exactly when the year is; the cast tests that without a call to floor.
    const double offset = year - distinct_.front();
    const auto slot = static_cast<std::size_t>(offset);
    if (static_cast<double>(slot) != offset) return -1;
    return direct_[slot];
  }
  auto it = std::lower_bound(distinct_.begin(), distinct_.end(), year);
  return it != distinct_.end() && *it == year ? static_cast<int>(it - distinct_.begin()) : -1;
}

void exportTables(const ObservationData& data, const ExportRequest& request, FileSystem& fs) {
  if (request.dataType != kDaily && request.dataType != kMonthly && request.dataType != kYearly)
    return;
  if (data.recordCount < 1 || data.records.size() < 2) throw Error(ErrorKind::NoData);

  FileBatch files(fs);
  ExportFrame frame{data, request, files, 0, 0, LegacyCalendar{}};
  frame.firstYear = data.records[1][kYearColumn];
  const double lastYear = data.records[static_cast<std::size_t>(data.recordCount) - 1][kYearColumn];
  frame.yearCountValue = roundHalfEven(lastYear - frame.firstYear + 1);

  // The tables finished before a failure are kept, as the files are
  // committed together only at the end. A file that fails is named, without
  // the folder text, which starts every name.
  const auto named = [&files, &request](const Error& e) {
    if (files.failedTarget().empty()) return e;
    return atPlace(files.failedName(request.folder.size()), e);
  };
  try {
    switch (request.dataType) {
      case kDaily: exportDaily(frame); break;
      case kMonthly: exportMonthly(frame); break;
      case kYearly: exportYearly(frame); break;
    }
  } catch (const Error& e) {
    files.commitFinished();
    throw named(e);
  } catch (...) {
    files.commitFinished();
    throw;
  }
  try {
    files.commit();
  } catch (const Error& e) {
    throw named(e);
  }
}

}  // namespace meteotab
