// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/test_util.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace meteotab::testing {

// Tries up to 100 random eight-character names; create_directory returns false for an existing
// name, so the loop tries again, and path_ is set only on success.
TempDir::TempDir() {
  // A random name made here, as Windows has no mkdtemp; create_directory
  // fails on an existing name, so no two tests share a folder.
  static std::random_device source;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "meteotab-test-";
    for (int i = 0; i < 8; ++i) name += "0123456789abcdefghijklmnopqrstuvwxyz"[source() % 36];
    if (std::filesystem::create_directory(base / name)) {
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state covers both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
  // A missing file leaves the stream failed, so both iterators are equal at once and the result is
  // empty.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

std::string utf8Name(const std::filesystem::path& path) {
  // u8string yields UTF-8 whatever the platform's native path encoding; its char8_t units are
  // copied byte for byte.
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::vector<std::string> fileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(utf8Name(entry.path()));
  // directory_iterator gives no set order, so sorting keeps the result stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    contents[utf8Name(entry.path())] = readFile(entry.path());
  return contents;
}

std::string observationLine(int k, int year, int month, int day) {
  std::string s = std::to_string(k) + ' ' + std::to_string(year) + ' ' + std::to_string(month) +
                  ' ' + std::to_string(day);
  // Ten numbers, c from 4 to 13: for k = 8, "8 2000 1 1 41 51 … 131".
  for (int c = 4; c < 14; ++c) s += ' ' + std::to_string(c * 10 + k % 7);
  return s;
}

std::vector<std::string> markerDays(int year, int fields) {
  static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // With this rule 2000 gives 366 rows and 1999 gives 365.
  const bool leap = year >= 1800 && year <= 2096 && year % 4 == 0;
  std::vector<std::string> rows;
  for (int m = 1; m <= 12; ++m) {
    for (int d = 1; d <= kLength[m - 1] + (m == 2 && leap); ++d) {
      char row[32];
      // Month and day are each right-aligned in nine characters, and each marker cell adds nine
      // more.
      std::snprintf(row, sizeof row, "%9d%9d", m, d);
      std::string line = row;
      for (int k = 0; k < fields; ++k) line += "   9999.0";
      rows.push_back(line);
    }
  }
  return rows;
}

std::string tableText(const std::string& header, const std::vector<std::string>& rows) {
  std::string text = header + "\r\n\r\n";
  for (const auto& row : rows) text += row + "\r\n";
  return text;
}

}  // namespace meteotab::testing
