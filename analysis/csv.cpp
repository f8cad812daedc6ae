// Report text: std::to_chars gives the shortest round-trip form of a double.
#include "analysis/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace meteotab::analysis {

namespace {

// Writes the text of appendNumber at `out`, which has room for 32 bytes, and
// returns its end.
char* writeNumber(char* out, double value) {
  // An infinity is a sum or a ratio of absurd values that overflowed (the
  // quality control flags those values): no number to give.
  if (!std::isfinite(value)) return std::copy_n("NA", 2, out);
  if (value == 0) value = 0;  // no "-0"
  return std::to_chars(out, out + 32, value).ptr;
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
