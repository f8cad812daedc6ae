// SPDX-License-Identifier: GPL-3.0-or-later
// The import: the reading rules, what counts as a record, the failures and the
// state each import leaves.
#include "observations/import.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "observations/internal/line.h"
#include "observations/internal/number.h"
#include "tests/faulty_fs.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::FaultyFileSystem;
using testing::FileOp;
using testing::messageOf;
using testing::placeOf;
using testing::TempDir;
using testing::writeFile;

// Station 2 reads F20891V4.m02, station 3 F21946V4.m02.
constexpr int kStation = 2;
constexpr const char* kFile = "F20891V4.m02";

std::string line(int k, int year) { return testing::observationLine(k, year); }

// The record of line(k, year).
Record record(int k, int year) {
  Record r{};
  r[0] = k;
  r[1] = year;
  r[2] = 1;
  r[3] = 1;
  for (std::size_t c = 4; c < 14; ++c) r[c] = static_cast<double>(c * 10) + k % 7;
  return r;
}

class ImportTest : public ::testing::Test {
 protected:
  ImportResult importText(std::string_view text, int station = kStation) {
    writeFile(dir_.path() / kFile, text);
    return importObservations(data_, station, dir_.folder());
  }
  std::vector<Record> rows() const {
    return std::vector<Record>(data_.records.begin(), data_.records.begin() + data_.recordCount);
  }

  TempDir dir_;
  ObservationData data_;
};

TEST_F(ImportTest, ReadsOneRecordPerLineAndTheYearsOfTheSecondAndLastRecord) {
  ImportResult result = importText(line(0, 1966) + "\n" + line(1, 1967) + "\n" + line(2, 1990) + "\n");
  EXPECT_EQ(result.firstYear, "1967");
  EXPECT_EQ(result.lastYear, "1990");
  EXPECT_EQ(result.fileCode, "F20891V4");
  EXPECT_EQ(data_.fileCode, "F20891V4");
  EXPECT_EQ(rows(), (std::vector<Record>{record(0, 1966), record(1, 1967), record(2, 1990)}));
  EXPECT_EQ(data_.records.size(), static_cast<std::size_t>(kRecordCapacity));
}

// Each case: file text -> the records it gives.
TEST_F(ImportTest, CountsRecordsByTheReadingRules) {
  const std::string a = line(0, 1966), b = line(1, 1967), c = line(2, 1990);
  const std::vector<Record> abc = {record(0, 1966), record(1, 1967), record(2, 1990)};
  std::vector<Record> abcZero = abc;
  abcZero.push_back(Record{});
  std::string cr = a + "\r" + b + "\r" + c + "\r\n";
  static const char kNul = '\0';
  const struct {
    const char* what;
    std::string text;
    std::vector<Record> expected;
  } cases[] = {
      {"line feeds", a + "\n" + b + "\n" + c + "\n", abc},
      {"CR LF", a + "\r\n" + b + "\r\n" + c + "\r\n", abc},
      {"no line end after the last line", a + "\n" + b + "\n" + c, abc},
      {"empty and blank lines between", "\n \t\n" + a + "\n\n\n" + b + "\n  \r\n" + c + "\n", abc},
      {"byte 26 ends the file", a + "\n" + b + "\n" + c + "\n\x1A" + "junk 1,5\n9 9\n", abc},
      {"trailing empty lines add one record of zeros", a + "\n" + b + "\n" + c + "\n\n\n\n", abcZero},
      {"a trailing blank adds it too", a + "\n" + b + "\n" + c + "\n ", abcZero},
      {"control bytes and NUL are blanks", a + "\n" + b + "\x01\x1F" + std::string(1, kNul) + "\n" + c + "\n", abc},
      {"carriage returns alone end no line", cr, {record(0, 1966)}},
      {"a UTF-8 byte-order mark in front", "\xEF\xBB\xBF" + a + "\n" + b + "\n" + c + "\n", abc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    importText(c.text);
    EXPECT_EQ(rows(), c.expected);
  }
}

TEST_F(ImportTest, TrailingBlankRecordGivesLastYearZero) {
  ImportResult result = importText(line(0, 1966) + "\n" + line(1, 1967) + "\n\n");
  EXPECT_EQ(data_.recordCount, 3);
  EXPECT_EQ(result.lastYear, "0");
}

TEST_F(ImportTest, ReadsTheNumbersAsOneStreamFourteenToARecord) {
  // A line of 15 numbers pushes its last one into the next record; the last
  // number of the file is then not read.
  importText("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
             "21 22 23 24 25 26 27 28 29 30 31 32 33 34\n"
             "41 42 43 44 45 46 47 48 49 50 51 52 53 54\n");
  EXPECT_EQ(rows(), (std::vector<Record>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
                                         {15, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33},
                                         {34, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53}}));
  // A line of 13 takes the first number of the next; the last record runs out.
  importText("1 2 3 4 5 6 7 8 9 10 11 12 13\n"
             "21 22 23 24 25 26 27 28 29 30 31 32 33 34\n"
             "41 42 43 44 45 46 47 48 49 50 51 52 53 54\n");
  EXPECT_EQ(rows(), (std::vector<Record>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 21},
                                         {22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 41},
                                         {42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 0}}));
}

TEST_F(ImportTest, ChecksOnlyTheNumbersItReads) {
  // The value pass reads 14 numbers a record, so words after them are never
  // reached; the counting pass reads the first token of every line.
  importText("1 2 3 4 5 6 7 8 9 10 11 12 13 14 words\n");
  EXPECT_EQ(data_.recordCount, 1);
  EXPECT_THROW(importText("1 2 3 4 5 6 7 8 9 10 11 12 13 14\nwords\n"), Error);
  EXPECT_THROW(importText("1 2 3 4 5 6 7 8 9 10 11 12 13 14\n5 words\n"), Error);
}

TEST_F(ImportTest, ReadsSignedAndLongNumbersFromTheFile) {
  // Whole numbers of up to 15 digits take a shorter road than the others; both
  // must give the value of the number syntax.
  importText("+5 -0 123456789012345 1234567890123456 -999999999999999 12.5 1e2 7. .5 "
             "+0 00000000000000000001 -12 9999 -9999\n");
  ASSERT_EQ(data_.recordCount, 1);
  EXPECT_EQ(data_.records[0], (Record{5, 0, 123456789012345, 1234567890123456, -999999999999999,
                                      12.5, 100, 7, 0.5, 0, 1, -12, 9999, -9999}));
  EXPECT_TRUE(std::signbit(data_.records[0][1]));
  EXPECT_FALSE(std::signbit(data_.records[0][9]));
  EXPECT_THROW(importText("1 2 3 12a 5 6 7 8 9 10 11 12 13 14\n"), Error);
  EXPECT_THROW(importText("1 2 3 4- 5 6 7 8 9 10 11 12 13 14\n"), Error);
}

TEST_F(ImportTest, SplitsTokensAfterTheir64thByte) {
  // 64 digits make one number; the 65th byte begins the next one.
  std::string longToken(64, '1');
  importText(longToken + "2 3 4 5 6 7 8 9 10 11 12 13 14\n");
  ASSERT_EQ(data_.recordCount, 1);
  EXPECT_DOUBLE_EQ(data_.records[0][0], 1.1111111111111111e63);
  EXPECT_EQ(data_.records[0][1], 2);
  EXPECT_EQ(data_.records[0][13], 14);
}

TEST_F(ImportTest, ReadsTheFirst50000RecordsWithoutATableOfMore) {
  // Several read blocks long; column 0 numbers the lines, so a token torn at a
  // block boundary would show.
  std::string text;
  for (int i = 0; i < kRecordCapacity; ++i) text += line(i, 1900 + i / 366) + "\r\n";
  ImportResult result = importText(text);
  ASSERT_EQ(data_.recordCount, kRecordCapacity);
  EXPECT_EQ(data_.records.size(), static_cast<std::size_t>(kRecordCapacity));
  for (int i = 0; i < kRecordCapacity; ++i)
    ASSERT_EQ(data_.records[static_cast<std::size_t>(i)], record(i, 1900 + i / 366)) << i;
  EXPECT_EQ(result.firstYear, "1900");
  EXPECT_EQ(result.lastYear, std::to_string(1900 + (kRecordCapacity - 1) / 366));
}

TEST_F(ImportTest, RecordsBeyondTheBoundFailTheImportWithoutReadingTheRest) {
  // kMaxRecords lines import; one line more fails with its own message, and
  // the lines after it, not numbers at all, are never read. (Not among the
  // hostile cases: the table of the bound alone is above their memory budget.)
  std::string text;
  text.reserve(static_cast<std::size_t>(kMaxRecords) * 40);
  for (int i = 0; i < kMaxRecords; ++i) text += line(i, 1900 + i / 365) + "\n";
  writeFile(dir_.path() / kFile, text);
  const ImportResult result = importObservations(data_, 2, dir_.folder());
  ASSERT_EQ(data_.recordCount, kMaxRecords);
  EXPECT_EQ(data_.records[kMaxRecords - 1][0], kMaxRecords - 1);
  EXPECT_EQ(result.lastYear, std::to_string(1900 + (kMaxRecords - 1) / 365));

  text += line(kMaxRecords, 4000) + "\n";
  const std::size_t prefixBytes = text.size();
  for (int i = 0; i < 150000; ++i) text += "line that would fail the import\n";
  writeFile(dir_.path() / kFile, text);
  text = std::string();
  FaultyFileSystem fs;
  EXPECT_EQ(messageOf([&] { importObservations(data_, 2, dir_.folder(), fs); }),
            "More than 1000000 observation records in file");
  EXPECT_EQ(data_.recordCount, kMaxRecords);
  EXPECT_EQ(data_.records[kMaxRecords - 1][0], kMaxRecords - 1);
  EXPECT_LE(fs.bytesRead(), static_cast<long long>(prefixBytes + (1 << 18)));
}

// parseNumber, and the same syntax with the long tokens read by strtod, as
// parseNumber reads them where the library has no std::from_chars for doubles.
using NumberReader = NumberStatus (*)(const char*, const char*, double&);
const struct {
  const char* name;
  NumberReader read;
} kNumberReaders[] = {{"parseNumber", parseNumber}, {"parseNumberByStrtod", parseNumberByStrtod}};

TEST(NumberSyntaxTest, ReadsValidTokens) {
  // Beyond 15 digits, and the halfway and subnormal cases of the long path.
  const std::string longToken = "0." + std::string(300, '0') + "125e301";
  const struct {
    std::string token;
    double value;
  } cases[] = {
      {"+12", 12},  {"-3.5", -3.5}, {".5", 0.5},     {"7.", 7},       {"1e3", 1000},
      {"2.5E-1", 0.25}, {"0", 0},   {"9999", 9999},  {"-124", -124},  {".", 0},
      {"e5", 0},    {"-.e7", 0},    {"+E-2", 0},     {"1e-400", 0},   {"00012.50", 12.5},
      {"4.9e-324", 4.9e-324},       {"0.30000000000000004", 0.30000000000000004},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"0.000000000000000000000000001e330", 1e303},
      // 16 and 17 digits: a double holds neither exactly, and scaling the
      // rounded digits would round twice.
      {"95306241875672.89", 95306241875672.89},
      {"64708321.257442331", 64708321.25744233},
      {"9007199254740993", 9007199254740992.0},  // halfway: to the even neighbour
      {"9007199254740993.0000000000001", 9007199254740994.0},
      {"2.4703282292062328e-324", 4.9e-324},  // just above half the least subnormal
      {"2.4703282292062327e-324", 0},
      {"+1.00000000000000000000000000001e-310", 1e-310},
      {longToken, 1.25},
  };
  for (const auto& reader : kNumberReaders) {
    for (const auto& c : cases) {
      const std::string& t = c.token;
      double value = -1;
      ASSERT_EQ(reader.read(t.data(), t.data() + t.size(), value), NumberStatus::Ok)
          << reader.name << " " << t;
      EXPECT_EQ(value, c.value) << reader.name << " " << t;
    }
    double value = 1;
    for (std::string negativeZero : {"-0", "-1e-400"}) {
      reader.read(negativeZero.data(), negativeZero.data() + negativeZero.size(), value);
      EXPECT_TRUE(value == 0 && std::signbit(value)) << reader.name << " " << negativeZero;
    }
  }
}

TEST(NumberSyntaxTest, RejectsBadTokensAndOverflow) {
  static const struct {
    const char* token;
    NumberStatus status;
  } cases[] = {
      {"+", NumberStatus::Invalid},      {"-", NumberStatus::Invalid},
      {"1,5", NumberStatus::Invalid},    {"1.2.3", NumberStatus::Invalid},
      {"1e", NumberStatus::Invalid},     {"1e+", NumberStatus::Invalid},
      {"E", NumberStatus::Invalid},      {"12a", NumberStatus::Invalid},
      {"--1", NumberStatus::Invalid},    {"1-", NumberStatus::Invalid},
      {"0x10", NumberStatus::Invalid},   {"inf", NumberStatus::Invalid},
      {"1\xC0", NumberStatus::Invalid},  {"Год", NumberStatus::Invalid},
      {"1e309", NumberStatus::Overflow}, {"-1e400", NumberStatus::Overflow},
      {"2e99999999999999999999", NumberStatus::Overflow},
      {"1797693134862315800000000000000000000000000000000000000000000000e300", NumberStatus::Overflow},
  };
  for (const auto& reader : kNumberReaders) {
    for (const auto& c : cases) {
      std::string t = c.token;
      double value = 0;
      EXPECT_EQ(reader.read(t.data(), t.data() + t.size(), value), c.status)
          << reader.name << " " << t;
    }
  }
}

TEST(YearTextTest, RoundsHalvesToEven) {
  static const struct {
    double year;
    const char* text;
  } cases[] = {{1990, "1990"}, {2.5, "2"},     {3.5, "4"},    {-2.5, "-2"}, {-3.5, "-4"},
               {1966.49, "1966"}, {-0.4, "0"}, {-0.0, "0"},   {-5, "-5"},   {0.5, "0"},
               {1e20, "100000000000000000000"}, {4503599627370497.0, "4503599627370497"}};
  for (const auto& c : cases) EXPECT_EQ(yearText(c.year), c.text) << c.year;
}

TEST_F(ImportTest, ReportsEachFailureWithItsMessage) {
  const std::string good = line(0, 1966) + "\n" + line(1, 1967) + "\n";
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"comma as decimal separator", good + "1,5 1\n", "Invalid numeric input"},
      {"column heading", "station year month\n" + good, "Invalid numeric input"},
      {"lone sign in the value pass", "1 1966 - 1 4 5 6 7 8 9 10 11 12 13\n", "Invalid numeric input"},
      {"overflow", good + "1e999\n", "Floating point overflow"},
      {"empty file", "", "No observation records in file"},
      {"blanks only", " \r\n\n\t", "No observation records in file"},
      {"byte 26 first", "\x1A" + good, "No observation records in file"},
      // Bytes above 127 are no blanks: they end no token and fill no line.
      {"byte above 127 after a number", "0 1966\xA0 1 1 4 5 6 7 8 9 10 11 12 13\n" + good,
       "Invalid numeric input"},
      {"line of bytes above 127", "\xFF\xA0\n", "Invalid numeric input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(messageOf([&] { importText(c.text); }), c.message);
  }
}

TEST_F(ImportTest, ReportsMissingFilesAndFolders) {
  auto message = [&](int station, const std::string& folder) {
    return messageOf([&] { importObservations(data_, station, folder); });
  };
  EXPECT_EQ(message(kStation, dir_.folder()), "File not found");
  // The file looked for is named, its folder text as given.
  EXPECT_EQ(placeOf([&] { importObservations(data_, kStation, dir_.folder() + "x"); }),
            dir_.folder() + "x" + kFile);
  EXPECT_EQ(message(kStation, dir_.folder() + "missing/"), "Invalid filename");
  EXPECT_EQ(message(kStation, dir_.folder() + std::string(260, 'a')), "Invalid filename");
  EXPECT_EQ(message(kStation, dir_.folder() + "a" + std::string(1, '\0')), "Invalid filename");
  std::filesystem::create_directory(dir_.path() / kFile);
  EXPECT_EQ(message(kStation, dir_.folder()), "File access denied");
}

// Each in a child process with an alarm clock: before the check a FIFO
// without a writer blocked the open for good, and /dev/zero never ended.
TEST_F(ImportTest, RefusesWhatIsNotARegularFileWithoutReadingIt) {
#ifdef _WIN32
  // No FIFOs and no /dev there: a device name opens the device.
  EXPECT_EQ(messageOf([] { systemFileSystem().openRead("NUL"); }), "Not a regular file");
#else
  const std::filesystem::path path = dir_.path() / kFile;
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
      {"a link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    c.make();
    EXPECT_EXIT(
        {
          ::alarm(20);
          try {
            importObservations(data_, kStation, dir_.folder());
          } catch (const Error& e) {
            std::fputs(e.what(), stderr);
            std::_Exit(data_.recordCount == 0 ? 0 : 1);
          }
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "^Not a regular file$");
  }
#endif
}

// Serves a file's bytes a few at a time and, like a read that fails half
// way, changes the caller's buffer past the bytes it gives: a reader must not
// look there.
class ScribblingFileSystem final : public FileSystem {
 public:
  explicit ScribblingFileSystem(std::string text) : text_(std::move(text)) {}
  std::unique_ptr<InputFile> openRead(const std::string&) override {
    return std::make_unique<Input>(text_);
  }
  std::unique_ptr<OutputFile> createBeside(const std::string&, std::string&) override {
    throw Error(ErrorKind::AccessDenied);
  }
  void rename(const std::string&, const std::string&) override {}
  void syncFolder(const std::string&) override {}
  void remove(const std::string&) noexcept override {}
  std::vector<std::string> listFolder(const std::string&) override { return {}; }
  bool folderOfFileExists(const std::string&) noexcept override { return true; }

 private:
  class Input final : public InputFile {
   public:
    explicit Input(const std::string& text) : text_(text) {}
    std::size_t read(char* buffer, std::size_t size) override {
      const std::size_t n = std::min({size, text_.size() - at_, chunk_});
      std::memcpy(buffer, text_.data() + at_, n);
      std::memset(buffer + n, '7', size - n);
      at_ += n;
      chunk_ = 1 + chunk_ * 37 % 67;
      return n;
    }
    void rewind() override { at_ = 0; }
    void close() override {}

   private:
    const std::string& text_;
    std::size_t at_ = 0;
    std::size_t chunk_ = 1;
  };
  std::string text_;
};

// Found by fuzz_import: through a buffer smaller than the file, the read that
// found the end of the file wrote over the byte that ends the reader's scans,
// and the last token took the bytes after it.
TEST_F(ImportTest, FuzzRegression1) {
  const std::string text = "0 196 " + std::string(97, '\0') + " 1164  5 6 0 11 12 .5\n11 71" +
                           std::string(3, '\0') + "0";
  importText(text);
  const std::vector<Record> whole = rows();
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[0][10], 71.0);
  EXPECT_EQ(whole[0][11], 0.0);  // the file's last byte
  for (std::size_t bufferSize = 64; bufferSize <= 256; ++bufferSize) {
    SCOPED_TRACE(bufferSize);
    ScribblingFileSystem fs(text);
    ObservationData small;
    small.workspace.setReadBufferSize(bufferSize);
    importObservations(small, kStation, "", fs);
    EXPECT_EQ(std::vector<Record>(small.records.begin(), small.records.begin() + small.recordCount),
              whole);
  }
}

// The file is replaced under its name between the two passes, as a sync
// tool or an editor saving it would: the import still reads one file only.
TEST_F(ImportTest, ReadsBothPassesFromTheFileItOpened) {
  const std::string first = line(0, 1966) + "\n" + line(1, 1967) + "\n" + line(2, 1968) + "\n";
  const std::string second = line(7, 2001) + "\n" + line(8, 2002) + "\n";
  writeFile(dir_.path() / kFile, first);
  // A buffer smaller than the file, which is then read again from its start.
  data_.workspace.setReadBufferSize(64);
  FaultyFileSystem fs;
  fs.beforeSecondPass([&] {
    writeFile(dir_.path() / "replacement", second);
#ifdef _WIN32
    // Windows refuses to replace a file that is open; it is replaced after the import.
    std::error_code refused;
    std::filesystem::rename(dir_.path() / "replacement", dir_.path() / kFile, refused);
    EXPECT_TRUE(refused);
#else
    std::filesystem::rename(dir_.path() / "replacement", dir_.path() / kFile);
#endif
  });
  const ImportResult result = importObservations(data_, kStation, dir_.folder(), fs);
  EXPECT_EQ(fs.count(FileOp::OpenRead), 1);
  EXPECT_EQ(fs.count(FileOp::Rewind), 1);
  EXPECT_EQ(result.firstYear, "1967");
  EXPECT_EQ(result.lastYear, "1968");
  EXPECT_EQ(rows(), (std::vector<Record>{record(0, 1966), record(1, 1967), record(2, 1968)}));
  // The next import reads the new file.
#ifdef _WIN32
  std::filesystem::rename(dir_.path() / "replacement", dir_.path() / kFile);
#endif
  EXPECT_EQ(importObservations(data_, kStation, dir_.folder()).lastYear, "2002");
}

TEST_F(ImportTest, MapsSystemFailuresOfEveryFileOperation) {
  writeFile(dir_.path() / kFile, line(0, 1966) + "\n" + line(1, 1967) + "\n");
  const struct {
    FileOp op;
    int occurrence;
    int err;
    const char* message;
  } cases[] = {
      {FileOp::OpenRead, 1, EACCES, "File access denied"},
      {FileOp::OpenRead, 1, EMFILE, "Too many open files"},
      {FileOp::OpenRead, 1, ENFILE, "Too many open files"},
      {FileOp::Read, 1, EIO, "I/O error 5"},
      {FileOp::Read, 3, EIO, "I/O error 5"},  // in the value pass
      {FileOp::Rewind, 1, ESPIPE, "I/O error 29"},
      {FileOp::CloseRead, 1, EIO, "I/O error 5"},
      {FileOp::CloseRead, 1, ENOSPC, "I/O error 28"},
  };
  // A buffer smaller than the file: the value pass reads the file again.
  data_.workspace.setReadBufferSize(64);
  for (const auto& c : cases) {
    FaultyFileSystem fs(c.op, c.occurrence, c.err);
    EXPECT_EQ(messageOf([&] { importObservations(data_, kStation, dir_.folder(), fs); }),
              c.message);
    EXPECT_TRUE(fs.fired()) << c.message;
  }
}

TEST_F(ImportTest, FailedImportLeavesTheLastGoodImportWhole) {
  importText(line(0, 1966) + "\n" + line(1, 1967) + "\n" + line(2, 1990) + "\n");
  const std::vector<Record> before(data_.records.begin(), data_.records.end());
  // Station 3's file fails in the value pass, after good records were read.
  writeFile(dir_.path() / "F21946V4.m02", line(7, 2000) + "\n8 2001 1 1 4 x 6 7 8 9 10 11 12 13\n");
  EXPECT_THROW(importObservations(data_, 3, dir_.folder()), Error);
  EXPECT_EQ(data_.fileCode, "F20891V4");
  EXPECT_EQ(data_.recordCount, 3);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), data_.records.begin()));
  // A failure of the first import leaves nothing imported.
  ObservationData fresh;
  EXPECT_THROW(importObservations(fresh, 3, dir_.folder()), Error);
  EXPECT_EQ(fresh.recordCount, 0);
  EXPECT_EQ(fresh.fileCode, "");
  EXPECT_TRUE(fresh.records.empty());
}

TEST_F(ImportTest, ReusesTheRecordTableAndKeepsRowsAboveTheCount) {
  importText(line(0, 1966) + "\n" + line(1, 1967) + "\n" + line(2, 1990) + "\n");
  const double* table = data_.records.data()->data();
  // A one-record file takes its first year from the row an earlier import left.
  ImportResult result = importText(line(5, 2001) + "\n");
  EXPECT_EQ(result.firstYear, "1967");
  EXPECT_EQ(result.lastYear, "2001");
  EXPECT_EQ(data_.recordCount, 1);
  EXPECT_EQ(data_.records[0], record(5, 2001));
  EXPECT_EQ(data_.records[2], record(2, 1990));
  EXPECT_EQ(data_.records.data()->data(), table);
  // At the first import that row holds 0, as does every row from the count on.
  ObservationData fresh;
  writeFile(dir_.path() / kFile, line(5, 2001) + "\n");
  EXPECT_EQ(importObservations(fresh, kStation, dir_.folder()).firstYear, "0");
  ASSERT_EQ(fresh.records.size(), static_cast<std::size_t>(kRecordCapacity));
  const auto set = std::find_if(fresh.records.begin() + 1, fresh.records.end(),
                                [](const Record& r) { return r != Record{}; });
  EXPECT_EQ(set - fresh.records.begin(), kRecordCapacity);
}

TEST_F(ImportTest, NoStationChosenKeepsTheFileCodeInForce) {
  // Before any station was found the name is the folder and ".m02" alone.
  writeFile(dir_.path() / ".m02", line(3, 1950) + "\n" + line(4, 1951) + "\n");
  EXPECT_EQ(importObservations(data_, 0, dir_.folder()).fileCode, "");
  EXPECT_EQ(data_.records[0], record(3, 1950));
  importText(line(0, 1966) + "\n" + line(1, 1967) + "\n");
  for (int station : {0, 224, -1}) {
    ImportResult again = importObservations(data_, station, dir_.folder());
    EXPECT_EQ(again.fileCode, "F20891V4") << station;
    EXPECT_EQ(again.firstYear, "1967") << station;
  }
}

TEST_F(ImportTest, UsesTheFolderTextVerbatimAsAPrefix) {
  // No separator is added: "dir/pre" and station 2 name "dir/preF20891V4.m02".
  writeFile(dir_.path() / "preF20891V4.m02", line(0, 1966) + "\n" + line(1, 1967) + "\n");
  EXPECT_EQ(importObservations(data_, kStation, dir_.folder() + "pre").firstYear, "1967");
#ifdef _WIN32
  // A backslash separates folders as "/" does: the default "c:\mdata\" names a folder.
  std::filesystem::create_directory(dir_.path() / "mdata");
  writeFile(dir_.path() / "mdata" / "F20891V4.m02", line(0, 1970) + "\n" + line(1, 1971) + "\n");
  EXPECT_EQ(importObservations(data_, kStation, dir_.path().string() + "\\mdata\\").firstYear,
            "1971");
  EXPECT_EQ(importObservations(data_, kStation, dir_.path().string() + "/mdata\\").firstYear,
            "1971");
#else
  // A backslash is an ordinary character of a file name here.
  writeFile(dir_.path() / "c:\\mdata\\F20891V4.m02", line(0, 1970) + "\n" + line(1, 1971) + "\n");
  EXPECT_EQ(importObservations(data_, kStation, dir_.folder() + "c:\\mdata\\").firstYear, "1971");
#endif
}

// The fields of the fixed layout, each text right-aligned in its width; a
// text as wide as its field fills it.
constexpr std::array<std::size_t, 14> kFixedWidth = {6, 6, 4, 4, 4, 7, 4, 7, 4, 7, 4, 7, 4, 4};

std::string fixedLine(const std::array<std::string, 14>& fields, const std::string& end = "\r\n") {
  std::string text;
  for (std::size_t c = 0; c < fields.size(); ++c)
    text +=
        std::string(kFixedWidth[c] - std::min(kFixedWidth[c], fields[c].size()), ' ') + fields[c];
  return text + end;
}

// line(k, year) in the fixed layout: the same numbers, record(k, year).
std::string fixedLine(int k, int year) {
  std::array<std::string, 14> fields;
  const Record r = record(k, year);
  for (std::size_t c = 0; c < fields.size(); ++c)
    fields[c] = std::to_string(static_cast<long long>(r[c]));
  return fixedLine(fields);
}

TEST(FixedLineTest, ReadsLinesOfTheFixedLayoutAndNoOthers) {
  using Fields = std::array<std::string, 14>;
  const Fields usual = {"20674", "1900", "1",    "12", "0", "-253", "0",
                        "-212",  "9",    "9999", "9",  "0", "0",    "0"};
  const Record usualValues = {20674, 1900, 1, 12, 0, -253, 0, -212, 9, 9999, 9, 0, 0, 0};
  const auto with = [&](std::size_t field, const std::string& text) {
    Fields f = usual;
    f[field] = text;
    return fixedLine(f);
  };
  const auto withByte = [&](std::size_t at, char byte) {
    std::string text = fixedLine(usual);
    text[at] = byte;
    return text;
  };
  Record lowValues = usualValues;
  lowValues[0] = 123456;
  lowValues[5] = -0.0;
  lowValues[7] = 7;
  lowValues[9] = -99999;
  const struct {
    const char* what;
    std::string line;
    std::size_t length;  // 0: not of the fixed layout
    Record values;
  } cases[] = {
      {"CR LF", fixedLine(usual), 74, usualValues},
      {"line feed alone", fixedLine(usual, "\n"), 73, usualValues},
      {"full first field, -0, leading zeros, the widest negative",
       fixedLine({"123456", "1900", "1", "12", "0", "-0", "0", "0007", "9", "-99999", "9", "0", "0",
                  "0"}),
       74, lowValues},
      {"other blanks",
       withByte(0, '\t').replace(6, 1, 1, '\0').replace(12, 1, 1, '\r').replace(16, 1, 1, '\x1f'),
       74, usualValues},
      {"a field without a blank before it", with(5, "1234567"), 0, {}},
      {"an empty field", with(3, ""), 0, {}},
      {"two numbers in a field", with(5, "1 2"), 0, {}},
      {"a plus sign", with(5, "+253"), 0, {}},
      {"a point", with(5, "25.3"), 0, {}},
      {"a sign after the digits", with(5, "253-"), 0, {}},
      {"two signs", with(5, "--253"), 0, {}},
      {"a sign apart", with(5, "- 253"), 0, {}},
      {"a lone sign", with(5, "-"), 0, {}},
      {"a letter", with(5, "2e3"), 0, {}},
      {"a byte above 127", withByte(13, '\xE9'), 0, {}},
      {"a line feed among the blanks", withByte(13, '\n'), 0, {}},
      {"a carriage return alone at the end", withByte(73, 'x'), 0, {}},
      {"a line a byte short", fixedLine(usual).erase(12, 1), 0, {}},
      {"a line a byte long", fixedLine(usual).insert(12, 1, ' '), 0, {}},
  };
  using Reader = std::size_t (*)(const char*, double*);
  for (Reader read : {Reader{readFixedLine}, Reader{readFixedLineByBytes}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Digits after the line: a reader that takes them gives other numbers.
      std::string window = c.line + std::string(kFixedLineWindow, '7');
      Record row;
      row.fill(12345);
      const Record untouched = row;
      ASSERT_EQ(read(window.data(), row.data()), c.length);
      // Byte for byte: -0.0 and 0.0 differ here.
      const Record& expected = c.length ? c.values : untouched;
      EXPECT_EQ(std::memcmp(&row, &expected, sizeof row), 0);
    }
  }
}

TEST(TokenLineTest, ReadsLinesOfFourteenWholeNumbersAndNoOthers) {
  const std::string usual = "20674 1900 1 12 0 -253 0 -212 9 9999 9 0 0 0";
  const Record usualValues = {20674, 1900, 1, 12, 0, -253, 0, -212, 9, 9999, 9, 0, 0, 0};
  Record signs = usualValues;
  signs[0] = 123456789012345;
  signs[5] = -0.0;
  signs[7] = 212;
  std::string widest = "\t\t";
  for (int k = 0; k < 14; ++k) widest += std::string(6, ' ') + "1";
  widest += std::string(127 - widest.size(), ' ');
  Record ones;
  ones.fill(1);
  const std::string sixteenDigits = "1234567890123456";
  const struct {
    const char* what;
    std::string line;  // with its line end
    Record values;     // all zeros: not read
  } cases[] = {
      {"single blanks, line feed", usual + "\n", usualValues},
      {"tabs and CR LF, blanks around",
       "\t 20674\t1900\t1\t12\t0\t-253\t0\t-212\t9\t9999\t9\t0\t0\t0 \r\n", usualValues},
      {"wide columns", " 20674     1900        1       12        0     -253        0     -212"
                       "        9     9999        9        0        0        0\r\n",
       usualValues},
      {"15 digits, -0, a plus sign",
       "123456789012345 1900 1 12 0 -0 0 +212 9 9999 9 0 0 0\n", signs},
      {"the longest line", widest + "\n", ones},
      {"a line a byte too long", widest + " \n", {}},
      {"no line end", usual, {}},
      {"13 numbers", usual.substr(0, usual.size() - 2) + "\n", {}},
      {"15 numbers", usual + " 7\n", {}},
      {"16 digits", sixteenDigits + usual.substr(5) + "\n", {}},
      {"a point", "20674 1900 1 12 0 -25.3 0 -212 9 9999 9 0 0 0\n", {}},
      {"an exponent", "20674 1900 1 12 0 2e3 0 -212 9 9999 9 0 0 0\n", {}},
      {"a lone sign", "20674 1900 1 12 0 - 0 -212 9 9999 9 0 0 0\n", {}},
      {"a sign after digits", "20674 1900 1 12 0 253- 0 -212 9 9999 9 0 0 0\n", {}},
      {"two signs", "20674 1900 1 12 0 --253 0 -212 9 9999 9 0 0 0\n", {}},
      {"a byte above 127", "20674 1900 1 12 0 \xE9 0 -212 9 9999 9 0 0 0\n", {}},
      {"a line feed alone", "\n", {}},
  };
  using Reader = std::size_t (*)(const char*, double*);
  for (Reader read : {Reader{readTokenLine}, Reader{readTokenLineByBytes}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Numbers after the line: a reader that takes them gives more tokens;
      // digits before it, which it may load but must not take.
      std::string window = "99999999" + c.line + "7 7 7 7\n";
      window.resize(std::max(window.size(), 8 + kTokenLineWindow), '7');
      Record row;
      row.fill(12345);
      const Record untouched = row;
      const bool reads = c.values != Record{};
      ASSERT_EQ(read(window.data() + 8, row.data()), reads ? c.line.size() : 0);
      const Record& expected = reads ? c.values : untouched;
      EXPECT_EQ(std::memcmp(&row, &expected, sizeof row), 0);
    }
  }
}

// The records of a text by a plain reading of the rules for files of whole
// numbers only: every run of bytes above 32 a number, 14 to a record.
std::vector<Record> plainRecords(const std::string& text) {
  std::vector<Record> records;
  std::size_t k = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) <= 32) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > 32) ++end;
    if (k % 14 == 0) records.emplace_back();
    records.back()[k % 14] = std::strtod(text.substr(i, end - i).c_str(), nullptr);
    ++k;
    i = end;
  }
  return records;
}

// A generated station file written in the layouts of other programs, each
// read by the line readers, and by the general reader where a line does not
// suit them: the records are those of a plain reading of the numbers,
// wherever the read buffer ends.
TEST_F(ImportTest, ReadsTheSameNumbersInEveryLayout) {
  const std::string fixed = bench::generateObservations(2000, 5);
  std::vector<std::vector<std::string>> lines;
  for (std::size_t i = 0; i < fixed.size();) {
    const std::size_t end = fixed.find('\n', i);
    std::vector<std::string> fields;
    for (std::size_t j = i; j < end;) {
      if (static_cast<unsigned char>(fixed[j]) <= 32) {
        ++j;
        continue;
      }
      std::size_t e = j;
      while (static_cast<unsigned char>(fixed[e]) > 32) ++e;
      fields.push_back(fixed.substr(j, e - j));
      j = e;
    }
    lines.push_back(fields);
    i = end + 1;
  }
  const auto layout = [&](const std::string& separator, const std::string& end, std::size_t width,
                          int decimalAt = -1) {
    std::string text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      for (std::size_t f = 0; f < lines[n].size(); ++f) {
        const std::string& field = lines[n][f];
        if (f) text += separator;
        text += std::string(width > field.size() ? width - field.size() : 0, ' ') + field;
        if (static_cast<int>(n) == decimalAt && f == 13) text += ".0";
      }
      text += end;
    }
    return text;
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"fixed", fixed},
      {"single blanks, line feeds", layout(" ", "\n", 0)},
      {"tabs, CR LF", layout("\t", "\r\n", 0)},
      {"columns of 8", layout(" ", "\r\n", 8)},
      {"no line end after the last line", layout(" ", "\n", 0).substr(0, layout(" ", "\n", 0).size() - 1)},
      {"a number with a point in line 700", layout(" ", "\n", 6, 700)},
      {"fixed lines, then others", fixed.substr(0, 74 * 900) + layout("\t", "\n", 0).substr(30000)},
  };
  for (std::size_t bufferSize : {std::size_t{0}, std::size_t{200}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(bufferSize));
      ObservationData data;
      if (bufferSize) data.workspace.setReadBufferSize(bufferSize);
      writeFile(dir_.path() / kFile, c.text);
      importObservations(data, kStation, dir_.folder());
      const std::vector<Record> expected = plainRecords(c.text);
      ASSERT_EQ(data.recordCount, static_cast<int>(expected.size()));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.records.begin()));
    }
  }
}

// Lines of the fixed layout are read whole in the counting pass; the value
// pass goes on after them. Whatever the mix of lines and wherever the read
// buffer ends, the result is the reading rules'.
TEST_F(ImportTest, ReadsFixedLinesAmongOthersByTheReadingRules) {
  const std::string a = fixedLine(0, 1966), b = fixedLine(1, 1967), c = fixedLine(2, 1990),
                    d = fixedLine(3, 1991);
  const std::string fifteen = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\r\n";
  // The numbers of the records, in file order.
  std::vector<double> stream;
  const auto put = [&](const Record& r) { stream.insert(stream.end(), r.begin(), r.end()); };
  put(record(0, 1966));
  put(record(1, 1967));
  for (int n = 1; n <= 15; ++n) stream.push_back(n);
  put(record(2, 1990));
  put(record(3, 1991));
  std::vector<Record> shifted(5);
  for (std::size_t i = 0; i < shifted.size() * 14; ++i) shifted[i / 14][i % 14] = stream[i];
  const std::vector<Record> abcd = {record(0, 1966), record(1, 1967), record(2, 1990),
                                    record(3, 1991)};
  std::vector<Record> abcdZero = abcd;
  abcdZero.push_back(Record{});
  const struct {
    const char* what;
    std::string text;
    std::vector<Record> expected;
    const char* error;
  } cases[] = {
      {"all fixed", a + b + c + d, abcd, nullptr},
      {"a line of 15 numbers between", a + b + fifteen + c + d, shifted, nullptr},
      {"a byte-order mark, read again after a rewind", "\xEF\xBB\xBF" + a + b + fifteen + c + d, shifted, nullptr},
      {"empty lines after", a + b + c + d + "\r\n\r\n", abcdZero, nullptr},
      {"no line end after the last line", a + b + c + d.substr(0, 72), abcd, nullptr},
      {"byte 26 after a line", a + b + c + d + "\x1A" + fifteen + a, abcd, nullptr},
      {"a bad first token after fixed lines", a + b + c + "x" + d, {}, "Invalid numeric input"},
      {"a bad later token after fixed lines",
       a + b + c + d.substr(0, 20) + "x" + d.substr(21),
       {},
       "Invalid numeric input"},
  };
  for (std::size_t bufferSize : {std::size_t{0}, std::size_t{64}, std::size_t{100}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(bufferSize));
      ObservationData data;
      if (bufferSize) data.workspace.setReadBufferSize(bufferSize);
      writeFile(dir_.path() / kFile, c.text);
      if (c.error) {
        EXPECT_EQ(messageOf([&] { importObservations(data, kStation, dir_.folder()); }), c.error);
        continue;
      }
      importObservations(data, kStation, dir_.folder());
      EXPECT_EQ(std::vector<Record>(data.records.begin(), data.records.begin() + data.recordCount),
                c.expected);
    }
  }
}

// A bad token is named with its line and field, found however the line was
// read: the fixed layout, 14 whole numbers in any widths, or token by token;
// and also when the buffer no longer holds the start of the file.
TEST_F(ImportTest, NamesTheLineFieldAndTextOfABadToken) {
  const std::string a = fixedLine(0, 1966), b = fixedLine(1, 1967), c = fixedLine(2, 1990),
                    d = fixedLine(3, 1991);
  // Line 500 of a generated file with "4O" for its sixth number.
  std::string generated = bench::generateObservations(600, 5);
  std::size_t at = 0;
  for (int n = 1; n < 500; ++n) at = generated.find('\n', at) + 1;
  for (int field = 1; field < 6; ++field) {
    at = generated.find_first_not_of(' ', at);
    at = generated.find(' ', at);
  }
  at = generated.find_first_not_of(' ', at);
  generated.replace(at, generated.find(' ', at) - at, "4O");
  std::string tokenLines;
  for (int n = 0; n < 30; ++n) tokenLines += line(n, 1966 + n) + "\n";
  const struct {
    const char* what;
    std::string text;
    const char* place;
    const char* message;
  } cases[] = {
      {"token by token", "1 2 3\n\n 4\t5 4O 6\n", "line 3, field 3: '4O'", "Invalid numeric input"},
      {"first token of a line in the counting pass", "1 2\n3\n4O 5\n", "line 3, field 1: '4O'",
       "Invalid numeric input"},
      {"after fixed lines, at a line's start", a + b + c + "x" + d, "line 4, field 1: 'x'",
       "Invalid numeric input"},
      {"inside a fixed line", a + b + c + d.substr(0, 20) + "x" + d.substr(21), "line 4, field 4: '1x'",
       "Invalid numeric input"},
      {"after lines in any widths", tokenLines + "1 2 3 4 5 1e999 7\n", "line 31, field 6: '1e999'",
       "Floating point overflow"},
      {"after a byte-order mark", "\xEF\xBB\xBF" + a + "1 -\n", "line 2, field 2: '-'", "Invalid numeric input"},
      {"a run longer than a token is read as two", "1 " + std::string(64, '1') + "x2 3\n",
       "line 1, field 3: 'x2'", "Invalid numeric input"},
      {"a long token is cut short", "1 2 " + std::string(30, 'z') + "\n",
       "line 1, field 3: 'zzzzzzzzzzzzzzzzzzzzzzzz...'", "Invalid numeric input"},
      {"line 500 of a long file", generated, "line 500, field 6: '4O'", "Invalid numeric input"},
  };
  for (std::size_t bufferSize : {std::size_t{0}, std::size_t{64}, std::size_t{100}}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.what) + ", buffer " + std::to_string(bufferSize));
      ObservationData data;
      if (bufferSize) data.workspace.setReadBufferSize(bufferSize);
      writeFile(dir_.path() / kFile, k.text);
      const auto run = [&] { importObservations(data, kStation, dir_.folder()); };
      EXPECT_EQ(messageOf(run), k.message);
      EXPECT_EQ(placeOf(run), dir_.folder() + kFile + ", " + k.place);
    }
  }
}

// A generated station file, in the fixed layout, gives the records of the
// same numbers in lines of no fixed layout (a blank before each line end).
TEST_F(ImportTest, ReadsAGeneratedFileAsTheSameNumbersInOtherLines) {
  const std::string fixed = bench::generateObservations(3000, 11);
  std::string loose;
  for (char ch : fixed) {
    if (ch == '\r') loose += ' ';
    loose += ch;
  }
  importText(loose);
  const std::vector<Record> expected = rows();
  ASSERT_EQ(expected.size(), 3000u);
  for (std::size_t bufferSize : {std::size_t{0}, std::size_t{100}}) {
    ObservationData data;
    if (bufferSize) data.workspace.setReadBufferSize(bufferSize);
    writeFile(dir_.path() / kFile, fixed);
    importObservations(data, kStation, dir_.folder());
    EXPECT_EQ(std::vector<Record>(data.records.begin(), data.records.begin() + data.recordCount),
              expected)
        << bufferSize;
  }
}

// A file of more records than the table's first size is read whole, the
// table growing to hold them, whichever reader takes its lines: fixed lines
// only, other lines only, and fixed lines whose run ends past the first size.
TEST_F(ImportTest, ReadsFilesOfMoreRecordsThanTheTableWhole) {
  const auto fixed = [](int i) { return fixedLine(i, 1900 + i / 366); };
  const auto other = [](int i) { return line(i, 1900 + i / 366) + "\n"; };
  const struct {
    const char* name;
    int count;
    int fixedUntil;  // the lines before it are fixed ones
  } cases[] = {
      {"fixed", kRecordCapacity + 3, kRecordCapacity + 3},
      {"other", 2 * kRecordCapacity + 1, 0},
      {"fixed then other", 3 * kRecordCapacity, kRecordCapacity + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < c.count; ++i) text += i < c.fixedUntil ? fixed(i) : other(i);
    ObservationData data;
    writeFile(dir_.path() / kFile, text);
    const ImportResult result = importObservations(data, kStation, dir_.folder());
    ASSERT_EQ(data.recordCount, c.count);
    ASSERT_GE(data.records.size(), static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i)
      ASSERT_EQ(data.records[static_cast<std::size_t>(i)], record(i, 1900 + i / 366)) << i;
    // The rows past the count of a first import are zeros, as below the bound.
    EXPECT_TRUE(std::all_of(data.records.begin() + c.count, data.records.end(),
                            [](const Record& r) { return r == Record{}; }));
    EXPECT_EQ(result.lastYear, std::to_string(1900 + (c.count - 1) / 366));
  }
}

// Later imports: the published table grows for a longer file and never
// shrinks, a shorter file leaves the rows past its count as they were, and a
// long file that fails leaves everything as it was.
TEST_F(ImportTest, TableGrowsForALongerFileAndKeepsItsRows) {
  importText(line(0, 1966) + "\n" + line(1, 1967) + "\n");
  const int longCount = kRecordCapacity + 5;
  std::string text;
  for (int i = 0; i < longCount; ++i) text += line(i, 1900 + i / 366) + "\n";
  importText(text);
  ASSERT_EQ(data_.recordCount, longCount);
  ASSERT_GE(data_.records.size(), static_cast<std::size_t>(longCount));
  EXPECT_EQ(data_.records[longCount - 1], record(longCount - 1, 1900 + (longCount - 1) / 366));

  const std::size_t size = data_.records.size();
  EXPECT_THROW(importText(text + "1 x\n"), Error);
  EXPECT_EQ(data_.recordCount, longCount);
  EXPECT_EQ(data_.records.size(), size);

  importText(line(7, 2001) + "\n");
  EXPECT_EQ(data_.recordCount, 1);
  EXPECT_EQ(data_.records.size(), size);
  EXPECT_EQ(data_.records[0], record(7, 2001));
  EXPECT_EQ(data_.records[longCount - 1], record(longCount - 1, 1900 + (longCount - 1) / 366));
}

}  // namespace
}  // namespace meteotab
