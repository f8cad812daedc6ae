// Report text: std::to_chars gives the shortest round-trip form of a double.
#include "analysis/csv.h"

#include <charconv>
#include <cmath>

namespace meteotab::analysis {

void appendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NA";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Inf" : "Inf";
    return;
  }
  if (value == 0) value = 0;  // no "-0"
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string numberText(double value) {
  std::string text;
  appendNumber(text, value);
  return text;
}

CsvWriter::CsvWriter(std::string_view header) {
  text_.reserve(1 << 16);
  text_ += header;
  text_ += '\n';
}

void CsvWriter::separate() {
  if (!rowStart_) text_ += ',';
  rowStart_ = false;
}

CsvWriter& CsvWriter::number(double value) {
  separate();
  appendNumber(text_, value);
  return *this;
}

CsvWriter& CsvWriter::integer(long long value) {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
  return *this;
}

CsvWriter& CsvWriter::text(std::string_view value) {
  separate();
  text_ += value;
  return *this;
}

void CsvWriter::endRow() {
  text_ += '\n';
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

void NetworkCsv::append(int station, std::string_view code, std::string_view csv) {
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
  // Written in blocks, so that a run over many stations holds little.
  if (buffer_.size() >= (1u << 20)) {
    file_->write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
}

void NetworkCsv::finish(FileBatch& files) {
  try {
    if (!buffer_.empty()) file_->write(buffer_.data(), buffer_.size());
    buffer_.clear();
  } catch (...) {
    file_.reset();
    fs_.remove(tempName_);
    try {
      files.commit();
    } catch (...) {
    }
    throw;
  }
  files.adopt(target_, std::move(tempName_), std::move(file_));
}

}  // namespace meteotab::analysis
