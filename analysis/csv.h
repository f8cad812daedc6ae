// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the analysis reports: comma-separated values, one header line,
// LF line ends, numbers as their fewest digits (appendNumber) and NA for a
// missing value. Files are replaced atomically.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/files.h"

namespace meteotab::analysis {

// Appends `value` with the fewest significant digits whose text reads back
// within 1e-12 of it, relative: the binary noise of a computed decimal is
// left out (0.1 + 0.2 gives "0.3", 803.6999999999999 "803.7"). That is at
// most 12 digits, or 13 for a value no 12 digits hold that closely
// (123456789012.5; 13 always do). The digits are the value's correct
// rounding, written as std::to_chars writes the shortest text of a double:
// plain notation unless the exponent form is shorter ("20", "0.025",
// "2.5e-07", "1e+300"), no ".0" on a whole number.
// "NA" for NaN and for the infinities (an overflowed sum of absurd values),
// "0" for either zero.
void appendNumber(std::string& out, double value);
std::string numberText(double value);
// The shortest text that reads back as `value` itself, bit for bit
// ("0.30000000000000004"), NA and zero as appendNumber: for a file that is
// read back as input.
std::string exactNumberText(double value);

// Builds a report's text row by row. Fields are separated by commas; a text
// field must hold no comma, quote or line end (the reports' own words only).
class CsvWriter {
 public:
  // `header`: the column names, comma separated, without the line end.
  explicit CsvWriter(std::string_view header);

  CsvWriter& number(double value);          // as appendNumber
  CsvWriter& exactNumber(double value);     // as exactNumberText
  CsvWriter& integer(long long value);
  CsvWriter& text(std::string_view value);
  void endRow();

  std::string_view str() const { return {text_.data(), used_}; }
  std::string take();

 private:
  // The first of at least `n` free bytes after the text; the caller adds what
  // it writes there to used_.
  char* room(std::size_t n);
  // Room for a separator and `n` bytes: the separator is written.
  char* field(std::size_t n);

  std::string text_;  // the text in its first used_ bytes, then room to write in
  std::size_t used_ = 0;
  bool rowStart_ = true;
};

// A report file of many stations (a network file): the header of the station
// files led by "station,code,", then the rows of each station appended in
// turn, each led by the station's number and file code. The rows go to a
// temporary file beside `target`, which replaces `target` only when the batch
// it is finished into commits, and only when it holds every row appended and
// at least one station: a write that failed, or a run whose every station
// failed, leaves the older file in place. A file not handed to a batch is
// removed.
class NetworkCsv {
 public:
  // Throws Error when the temporary file cannot be made.
  NetworkCsv(FileSystem& fs, std::string target, std::string_view header);
  ~NetworkCsv();
  NetworkCsv(const NetworkCsv&) = delete;
  NetworkCsv& operator=(const NetworkCsv&) = delete;

  // `csv`: a station's whole report text, header line included (dropped here).
  // A failed write gives the file up (failure() says why) and is not retried:
  // what reached the disk cannot be told apart, so nothing more is written
  // and the target is kept. Throws only std::bad_alloc, which adds nothing.
  void append(int station, std::string_view code, std::string_view csv);

  // What finish() does with the target.
  enum class Outcome {
    Handed,   // the file goes to the batch, which replaces the target
    NoRows,   // no station was appended: the target is kept
    Failed,   // a write failed (failure()): the target is kept
  };
  // Writes the rows still held and hands the file to `files`. Throws Error
  // when that last write fails: then the file is removed and, as
  // FileBatch::add does, the files handed over before are committed first.
  // Nothing may be appended after.
  Outcome finish(FileBatch& files);

  const std::string& target() const { return target_; }
  // The Error of the failed write; nullptr while every write succeeded.
  const Error* failure() const { return failure_ ? &*failure_ : nullptr; }

 private:
  void giveUp();

  FileSystem& fs_;
  std::string target_;
  std::string tempName_;
  std::unique_ptr<OutputFile> file_;
  std::string buffer_;
  int stations_ = 0;
  std::optional<Error> failure_;
};

}  // namespace meteotab::analysis
