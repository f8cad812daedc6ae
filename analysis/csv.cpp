// SPDX-License-Identifier: GPL-3.0-or-later
// Report text. A number starts as std::to_chars's shortest round-trip text;
// when that holds more than 12 significant digits (binary noise, or a value
// with no short decimal form), its digits are rounded in integer arithmetic
// to the fewest that stay within the tolerance, and written in the form
// to_chars would give the rounded value. Up to 12 digits the shortest text
// is the answer: one digit less moves it by 1e-12 or more.
#include "analysis/csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace meteotab::analysis {

namespace {

constexpr double kTolerance = 1e-12;
// The shortest text with no more digits is written as it is.
constexpr int kShortDigits = 12;
// Rounded to these, any value is within the tolerance (5e-13 at most).
constexpr int kMaxDigits = 13;

constexpr std::array<std::uint64_t, 20> kPowersOf10 = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// A finite nonzero decimal: digits × 10^(exponent - count + 1), where
// `digits` has `count` digits and no trailing zero (exponent: the power of
// ten of the first digit); `beyond`: nonzero digits follow, left out.
struct Decimal {
  std::uint64_t digits = 0;
  int count = 0;
  int exponent = 0;
  bool beyond = false;
};

// More than a double needs to be told apart (17), and what 64 bits hold.
constexpr int kKeptDigits = 18;

// The decimal of a text of std::to_chars (plain or exponent form, shortest
// or of a precision; no sign).
// The plain form of a large whole number gives all its digits (up to 22:
// "1234567890123456774144"); those past kKeptDigits are only noted.
Decimal parseShortest(const char* at, const char* end) {
  Decimal d;
  const char* const mantissaEnd = std::find(at, end, 'e');
  const char* const point = std::find(at, mantissaEnd, '.');
  const char* first = at;  // the first digit that is not 0
  while (first != mantissaEnd && (*first == '0' || *first == '.')) ++first;
  for (const char* c = first; c != mantissaEnd; ++c) {
    if (*c == '.') continue;
    const auto digit = static_cast<unsigned>(*c - '0');
    if (d.count < kKeptDigits) {
      d.digits = d.digits * 10 + digit;
      ++d.count;
    } else if (digit != 0) {
      d.beyond = true;
    }
  }
  while (d.digits % 10 == 0) {  // a whole number's zeros ("1200")
    d.digits /= 10;
    --d.count;
  }
  int power = 0;
  if (mantissaEnd != end) {  // "e+NN" or "e-NN"
    const bool negative = mantissaEnd[1] == '-';
    for (const char* c = mantissaEnd + 2; c != end; ++c) power = power * 10 + (*c - '0');
    if (negative) power = -power;
  }
  // The power of ten of the first digit: from its place against the point.
  const auto place = first < point ? point - first - 1 : -(first - point);
  d.exponent = static_cast<int>(place) + power;
  return d;
}

// The distance from the digits of `d` to their rounding at `keep` digits
// (the digits left out add less than one).
std::uint64_t roundingError(const Decimal& d, int keep) {
  const std::uint64_t unit = kPowersOf10[static_cast<std::size_t>(d.count - keep)];
  const std::uint64_t rest = d.digits % unit;
  return std::min(rest, unit - rest);
}

// `value`, whose shortest text gave `d`, rounded to the fewest digits
// within the tolerance. The tolerance is less than one unit of the 12th
// digit, so fewer than 12 digits can do only where the digits up to the
// 12th end in a run of zeros (rounding down) or nines (up); over such a run
// the error is the same whichever digit it starts at, and it only shrinks
// as digits are kept. That leaves three candidates to weigh (the digits
// before the run, 12, 13: always within), each a division.
Decimal roundToFewest(Decimal d, double value) {
  if (d.count < kMaxDigits) {  // zeros up to 13 digits, the same value
    d.digits *= kPowersOf10[static_cast<std::size_t>(kMaxDigits - d.count)];
    d.count = kMaxDigits;
  }
  const double tolerance = kTolerance * static_cast<double>(d.digits);
  const auto within = [&](int keep) { return static_cast<double>(roundingError(d, keep)) <= tolerance; };
  // The first 12 digits; their last run is read off by divisions by 10.
  std::uint64_t lead = d.digits / kPowersOf10[static_cast<std::size_t>(d.count - kShortDigits)];
  const auto twelfth = lead % 10;
  int keep = kMaxDigits;
  int run = kShortDigits;  // the digits before the run of zeros or nines
  if (twelfth == 0 || twelfth == 9) {
    while (run > 0 && lead % 10 == twelfth) {
      lead /= 10;
      --run;
    }
    run = std::max(run, 1);  // twelve nines round up to one digit
  }
  if (run < kShortDigits && within(run)) {
    keep = run;
  } else if (within(kShortDigits)) {
    keep = kShortDigits;
  }
  const std::uint64_t unit = kPowersOf10[static_cast<std::size_t>(d.count - keep)];
  std::uint64_t head = d.digits / unit;
  const std::uint64_t rest = d.digits % unit;
  if (rest == unit - rest && !d.beyond) {
    // A half in the shortest digits (a last digit 5, one past those kept)
    // need not be one in the double, which lies a little either side of
    // them: std::to_chars rounds the double itself.
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, std::abs(value), std::chars_format::scientific, keep - 1).ptr;
    return parseShortest(text, end);
  }
  if (rest > unit - rest || (rest == unit - rest && d.beyond)) ++head;
  Decimal r{head, keep, d.exponent, false};
  if (head == kPowersOf10[static_cast<std::size_t>(keep)]) {  // 9.99... carried to 10
    r = {1, 1, d.exponent + 1, false};
  }
  while (r.count > 1 && r.digits % 10 == 0) {
    r.digits /= 10;
    --r.count;
  }
  return r;
}

// Writes `d` at `out` as std::to_chars writes the shortest text of a double:
// the shorter of the plain and the exponent forms, the plain one on a tie.
char* writeDecimal(char* out, const Decimal& d) {
  char digits[20];
  std::to_chars(digits, digits + sizeof digits, d.digits);  // d.count of them
  const int e = d.exponent;
  // "0.00ddd", "ddd00" or "dd.ddd"; "d.ddde+NN", with at least two exponent digits.
  const int plainLength = e < 0 ? d.count + 1 - e : d.count <= e + 1 ? e + 1 : d.count + 1;
  const int exponentLength = d.count + (d.count > 1 ? 1 : 0) + 2 + (std::abs(e) >= 100 ? 3 : 2);
  if (plainLength <= exponentLength) {
    if (e < 0) {
      *out++ = '0';
      *out++ = '.';
      out = std::fill_n(out, -e - 1, '0');
      return std::copy_n(digits, d.count, out);
    }
    if (d.count <= e + 1) return std::fill_n(std::copy_n(digits, d.count, out), e + 1 - d.count, '0');
    out = std::copy_n(digits, e + 1, out);
    *out++ = '.';
    return std::copy(digits + e + 1, digits + d.count, out);
  }
  *out++ = digits[0];
  if (d.count > 1) {
    *out++ = '.';
    out = std::copy(digits + 1, digits + d.count, out);
  }
  *out++ = 'e';
  *out++ = e < 0 ? '-' : '+';
  const int magnitude = std::abs(e);
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// Writes the text of appendNumber, or with `exact` of exactNumberText, at
// `out`, which has room for 32 bytes, and returns its end.
char* writeNumber(char* out, double value, bool exact = false) {
  // An infinity is a sum or a ratio of absurd values that overflowed (the
  // quality control flags those values): no number to give.
  if (!std::isfinite(value)) return std::copy_n("NA", 2, out);
  if (value == 0) {  // no "-0"
    *out = '0';
    return out + 1;
  }
  // Whole numbers and whole tenths under 1e5 (counts, days, values read in
  // tenths): the double nearest k / 10 has the plain decimal of k / 10 for
  // its shortest text, as every other text as short lies 0.1 or more away.
  const double tenths = value * 10;
  if (std::fabs(tenths) < 1e6) {
    const double k = std::nearbyint(tenths);
    if (k / 10 == value) {
      const auto whole = static_cast<long>(std::fabs(k));
      if (value < 0) *out++ = '-';
      out = std::to_chars(out, out + 8, whole / 10).ptr;
      if (whole % 10 != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + whole % 10);
      }
      return out;
    }
  }
  char* const end = std::to_chars(out, out + 32, value).ptr;
  if (exact) return end;
  char* const unsignedStart = out + (value < 0 ? 1 : 0);
  // Up to 12 characters hold up to 12 digits, and so do 13 with a point or
  // an exponent: most values (counts, tenths) need no closer look.
  const auto length = end - unsignedStart;
  if (length <= kShortDigits ||
      (length == kShortDigits + 1 && std::find_if(unsignedStart, end, [](char c) { return c == '.' || c == 'e'; }) != end)) {
    return end;
  }
  const Decimal shortest = parseShortest(unsignedStart, end);
  if (shortest.count <= kShortDigits && !shortest.beyond) return end;
  return writeDecimal(unsignedStart, roundToFewest(shortest, value));
}

}  // namespace

void appendNumber(std::string& out, double value) {
  char buffer[32];
  out.append(buffer, writeNumber(buffer, value));
}

std::string numberText(double value) {
  std::string text;
  appendNumber(text, value);
  return text;
}

std::string exactNumberText(double value) {
  char buffer[32];
  const char* const end = writeNumber(buffer, value, true);
  return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

CsvWriter::CsvWriter(std::string_view header) {
  // Written in place, not appended: the room grows by doubling and is cut to
  // the text at take().
  text_.resize(std::max<std::size_t>(1 << 16, 2 * header.size() + 64));
  char* at = std::copy(header.begin(), header.end(), text_.data());
  *at++ = '\n';
  used_ = static_cast<std::size_t>(at - text_.data());
}

char* CsvWriter::room(std::size_t n) {
  if (text_.size() - used_ < n) text_.resize(std::max(2 * text_.size(), used_ + n));
  return text_.data() + used_;
}

char* CsvWriter::field(std::size_t n) {
  char* at = room(n + 1);
  if (!rowStart_) {
    *at++ = ',';
    ++used_;
  }
  rowStart_ = false;
  return at;
}

std::string CsvWriter::take() {
  text_.resize(used_);
  used_ = 0;
  return std::move(text_);
}

CsvWriter& CsvWriter::number(double value) {
  char* at = field(32);
  used_ += static_cast<std::size_t>(writeNumber(at, value) - at);
  return *this;
}

CsvWriter& CsvWriter::exactNumber(double value) {
  char* at = field(32);
  used_ += static_cast<std::size_t>(writeNumber(at, value, true) - at);
  return *this;
}

CsvWriter& CsvWriter::integer(long long value) {
  char* at = field(24);
  used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
  return *this;
}

CsvWriter& CsvWriter::text(std::string_view value) {
  char* at = field(value.size());
  std::copy(value.begin(), value.end(), at);
  used_ += value.size();
  return *this;
}

void CsvWriter::endRow() {
  *room(1) = '\n';
  ++used_;
  rowStart_ = true;
}

NetworkCsv::NetworkCsv(FileSystem& fs, std::string target, std::string_view header)
    : fs_(fs), target_(std::move(target)) {
  checkFileName(target_);
  file_ = fs_.createBeside(target_, tempName_);
  buffer_ = "station,code,";
  buffer_ += header;
  buffer_ += '\n';
}

NetworkCsv::~NetworkCsv() {
  if (file_) {
    file_.reset();
    fs_.remove(tempName_);
  }
}

void NetworkCsv::giveUp() {
  file_.reset();
  fs_.remove(tempName_);
  tempName_.clear();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void NetworkCsv::append(int station, std::string_view code, std::string_view csv) {
  if (failure_) return;
  const std::size_t before = buffer_.size();
  try {
    std::string lead = std::to_string(station);
    lead += ',';
    lead += code;
    lead += ',';
    std::size_t at = csv.find('\n');
    at = at == std::string_view::npos ? csv.size() : at + 1;
    while (at < csv.size()) {
      std::size_t end = csv.find('\n', at);
      end = end == std::string_view::npos ? csv.size() : end + 1;
      buffer_ += lead;
      buffer_.append(csv.data() + at, end - at);
      if (buffer_.back() != '\n') buffer_ += '\n';
      at = end;
    }
  } catch (...) {
    buffer_.resize(before);  // none of the station's rows
    throw;
  }
  ++stations_;
  // Written in blocks, so that a run over many stations holds little.
  if (buffer_.size() >= (1u << 20)) {
    try {
      file_->write(buffer_.data(), buffer_.size());
      buffer_.clear();
    } catch (const Error& e) {
      failure_ = e;
      giveUp();
    }
  }
}

NetworkCsv::Outcome NetworkCsv::finish(FileBatch& files) {
  if (failure_) return Outcome::Failed;
  if (stations_ == 0) {
    giveUp();
    return Outcome::NoRows;
  }
  try {
    if (!buffer_.empty()) file_->write(buffer_.data(), buffer_.size());
    buffer_.clear();
  } catch (...) {
    giveUp();
    files.commitFinished();
    throw;
  }
  files.adopt(target_, std::move(tempName_), std::move(file_));
  return Outcome::Handed;
}

}  // namespace meteotab::analysis
