// SPDX-License-Identifier: GPL-3.0-or-later
// Injected file failures: every file operation of the import and of the three
// exports fails in turn, and each failure must give its message and leave the
// last good import, the finished files and the older targets whole.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export.h"
#include "observations/import.h"
#include "tests/faulty_fs.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::FaultyFileSystem;
using testing::fileNames;
using testing::FileOp;
using testing::messageOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

struct Cause {
  int err;
  const char* message;
};

// One observation line with its CR LF.
std::string line(int k, int year, int month = 1, int day = 1) {
  return testing::observationLine(k, year, month, day) + "\r\n";
}

class ImportFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Station 3's small file is the last good import; station 2's file is the
    // one that fails, several read blocks long in each pass.
    writeFile(dir_.path() / "F21946V4.m02", line(0, 1950) + line(1, 1951) + line(2, 1952));
    writeBig("");
    importObservations(good_, 3, dir_.folder());
  }
  // Station 2's file; `suffix` follows each line's last number (".0" makes
  // lines that only the general reader takes).
  void writeBig(const std::string& suffix) {
    std::string big;
    for (int i = 0; i < 30000; ++i) {
      const std::string text = line(i, 1900 + i / 365, 1 + i % 12, 1 + i % 28);
      big += text.substr(0, text.size() - 2) + suffix + "\r\n";
    }
    writeFile(dir_.path() / "F20891V4.m02", big);
  }

  TempDir dir_;
  ObservationData good_;
};

// Failing every operation of an import over a read buffer of `bufferSize`
// bytes (0: the import's own), which holds the whole file or only a window of
// it; `rewinds` is how often the file is read again from its start.
void failEveryImportOperation(const TempDir& dir, const ObservationData& good,
                              std::size_t bufferSize, int rewinds) {
  auto withBuffer = [&](ObservationData data) {
    if (bufferSize) data.workspace.setReadBufferSize(bufferSize);
    return data;
  };
  FaultyFileSystem clean;
  ObservationData data = withBuffer(good);
  importObservations(data, 2, dir.folder(), clean);
  ASSERT_EQ(data.recordCount, 30000);
  // One open file for both passes.
  ASSERT_EQ(clean.count(FileOp::OpenRead), 1);
  ASSERT_EQ(clean.count(FileOp::Rewind), rewinds);
  ASSERT_EQ(clean.count(FileOp::CloseRead), 1);
  ASSERT_GE(clean.count(FileOp::Read), 4) << "the file should take several reads";
  EXPECT_EQ(clean.openFiles(), 0);

  const struct {
    FileOp op;
    std::vector<Cause> causes;
  } cases[] = {
      {FileOp::OpenRead,
       {{ENOENT, "File not found"}, {EACCES, "File access denied"}, {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"}, {EIO, "I/O error 5"}}},
      {FileOp::Read, {{EIO, "I/O error 5"}, {EISDIR, "File access denied"}}},
      {FileOp::Rewind, {{ESPIPE, "I/O error 29"}, {EIO, "I/O error 5"}}},
      {FileOp::CloseRead, {{EIO, "I/O error 5"}, {EINTR, "I/O error 4"}}},
  };
  for (const auto& c : cases) {
    for (int k = 1; k <= clean.count(c.op); ++k) {
      for (const Cause& cause : c.causes) {
        SCOPED_TRACE(std::string(fileOpName(c.op)) + " #" + std::to_string(k) + ": " +
                     cause.message);
        FaultyFileSystem fs(c.op, k, cause.err);
        ObservationData failing = withBuffer(good);
        EXPECT_EQ(messageOf([&] { importObservations(failing, 2, dir.folder(), fs); }),
                  cause.message);
        EXPECT_TRUE(fs.fired());
        EXPECT_EQ(fs.openFiles(), 0) << "the file was left open";
        EXPECT_EQ(failing.recordCount, good.recordCount);
        EXPECT_EQ(failing.fileCode, good.fileCode);
        EXPECT_TRUE(failing.records == good.records) << "record table changed";

        // Failing as the very first import leaves nothing imported.
        FaultyFileSystem again(c.op, k, cause.err);
        ObservationData fresh = withBuffer(ObservationData());
        EXPECT_EQ(messageOf([&] { importObservations(fresh, 2, dir.folder(), again); }),
                  cause.message);
        EXPECT_EQ(fresh.recordCount, 0);
        EXPECT_EQ(fresh.fileCode, "");
        EXPECT_TRUE(fresh.records.empty());
      }
    }
  }
}

// The file, about 1.4 MB of lines the line readers take, streams through the
// import's buffer once.
TEST_F(ImportFaultTest, EveryFileOperationFailsCleanlyWhenTheFileIsReadOnce) {
  failEveryImportOperation(dir_, good_, 0, 0);
}

// Lines only the general reader takes: through a 64 KiB window the file is
// read again from its start.
TEST_F(ImportFaultTest, EveryFileOperationFailsCleanlyWhenTheFileIsReadTwice) {
  writeBig(".0");
  failEveryImportOperation(dir_, good_, 64 * 1024, 1);
}

// A record table of `years` whole years from year 1: the monthly and yearly
// tables then have `years` rows.
ObservationData periodOf(int years) {
  ObservationData data;
  data.records.assign(kRecordCapacity, Record{});
  data.recordCount = 3;
  data.fileCode = "F20674V4";
  for (int i = 0; i < 3; ++i) {
    Record& r = data.records[static_cast<std::size_t>(i)];
    r[kYearColumn] = i < 2 ? 1 : years;
    r[kMonthColumn] = 1;
    r[kDayColumn] = 1 + i;
    for (int column : {5, 7, 9, 11}) r[static_cast<std::size_t>(column)] = 10 * i + column;
  }
  return data;
}

ExportRequest requestOf(int dataType, const std::string& folder) {
  ExportRequest request;
  request.flags = {1, 1, 1, 1};
  request.dataType = dataType;
  request.yearText = "1";
  request.folder = folder;
  return request;
}

// Fails each create, write, flush, link, close, rename and flush of the folder
// of one export in turn, over older
// targets and over none. `targets` are the files in the order they are written.
void failEveryExportOperation(const ObservationData& data, int dataType,
                              std::vector<std::string> targets) {
  TempDir dir;
  const ExportRequest request = requestOf(dataType, dir.folder());
  const int files = static_cast<int>(targets.size());
  FaultyFileSystem clean;
  exportTables(data, request, clean);
  std::vector<std::string> sortedTargets = targets;
  std::sort(sortedTargets.begin(), sortedTargets.end());
  ASSERT_EQ(fileNames(dir.path()), sortedTargets);
  std::vector<std::string> fresh;
  for (const auto& name : targets) fresh.push_back(readFile(dir.path() / name));
  for (FileOp op : {FileOp::Create, FileOp::Sync, FileOp::Link, FileOp::CloseWrite, FileOp::Rename})
    ASSERT_EQ(clean.count(op), files) << fileOpName(op);
  // The files of one export share one flush of their folder.
  ASSERT_EQ(clean.count(FileOp::SyncFolder), 1);
  const int writesPerFile = clean.count(FileOp::Write) / files;
  ASSERT_EQ(clean.count(FileOp::Write), writesPerFile * files);
  if (dataType != kDaily) {
    ASSERT_GE(writesPerFile, 2) << "the table should take several writes";
  }

  const struct {
    FileOp op;
    std::vector<Cause> causes;
  } operations[] = {
      {FileOp::Create,
       {{EACCES, "File access denied"}, {EMFILE, "Too many open files"}, {ENOSPC, "I/O error 28"}}},
      {FileOp::Write, {{ENOSPC, "I/O error 28"}, {EIO, "I/O error 5"}, {EFBIG, "File too large"}}},
      {FileOp::Sync, {{EIO, "I/O error 5"}, {ENOSPC, "I/O error 28"}, {EDQUOT, "I/O error 122"}}},
      {FileOp::Link, {{ENOSPC, "I/O error 28"}, {EMLINK, "I/O error 31"}, {EACCES, "File access denied"}}},
      {FileOp::CloseWrite, {{EIO, "I/O error 5"}, {EDQUOT, "I/O error 122"}}},
      {FileOp::Rename,
       {{EACCES, "File access denied"}, {EXDEV, "I/O error 18"}, {EBUSY, "I/O error 16"}}},
      {FileOp::SyncFolder, {{EIO, "I/O error 5"}, {EACCES, "File access denied"}}},
  };
  for (const auto& o : operations) {
    for (int k = 1; k <= clean.count(o.op); ++k) {
      for (bool older : {true, false}) {
        const Cause& cause = o.causes[static_cast<std::size_t>(k + older) % o.causes.size()];
        SCOPED_TRACE(std::string(fileOpName(o.op)) + " #" + std::to_string(k) + ": " +
                     cause.message + (older ? ", over older files" : ", no older files"));
        for (const auto& name : targets) {
          std::filesystem::remove(dir.path() / name);
          if (older) writeFile(dir.path() / name, "older " + name);
        }
        FaultyFileSystem fs(o.op, k, cause.err);
        EXPECT_EQ(messageOf([&] { exportTables(data, request, fs); }), cause.message);
        EXPECT_TRUE(fs.fired());
        EXPECT_EQ(fs.openFiles(), 0) << "a file was left open";

        // Files finished before the failing one are complete; the failing one
        // and those after it keep their older content or do not exist. A
        // failed flush of the folder comes after every rename: all the files
        // are complete then.
        const int failing = o.op == FileOp::Write        ? (k - 1) / writesPerFile
                            : o.op == FileOp::SyncFolder ? files
                                                         : k - 1;
        std::vector<std::string> expected;
        for (int i = 0; i < files; ++i) {
          const std::string& name = targets[static_cast<std::size_t>(i)];
          if (i < failing) {
            EXPECT_EQ(readFile(dir.path() / name), fresh[static_cast<std::size_t>(i)]) << name;
          } else if (older) {
            EXPECT_EQ(readFile(dir.path() / name), "older " + name) << name;
          } else {
            EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
          }
          if (i < failing || older) expected.push_back(name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(fileNames(dir.path()), expected) << "a temporary file was left behind";
      }
    }
  }
}

TEST(ExportFaultTest, EveryFileOperationOfTheDailyExportFailsCleanly) {
  failEveryExportOperation(periodOf(2), kDaily, {"F20674V4_1onsx.day"});
}

// 9000 rows of a monthly table are more than one write block.
TEST(ExportFaultTest, EveryFileOperationOfTheMonthlyExportFailsCleanly) {
  failEveryExportOperation(periodOf(9000), kMonthly,
                           {"F20674V4_o.mon", "F20674V4_n.mon", "F20674V4_s.mon",
                            "F20674V4_x.mon"});
}

TEST(ExportFaultTest, EveryFileOperationOfTheYearlyExportFailsCleanly) {
  failEveryExportOperation(periodOf(22400), kYearly, {"F20674V4onsx.yar"});
}

// Mounts a small tmpfs over a folder for as long as it lives.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string error_;
};

TEST(DiskFullTest, ExportThatDoesNotFitLeavesTheOlderTargetAndNoTemporaryFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a 64 KiB tmpfs for a full disk needs root";
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "disk");
  SmallDisk disk(dir.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here: " << disk.error();
  const std::string folder = (dir.path() / "disk").string() + "/";

  // Each monthly file is about 40 KB: the first fits, the second does not.
  const ObservationData data = periodOf(336);
  const char* names[] = {"F20674V4_o.mon", "F20674V4_n.mon", "F20674V4_s.mon", "F20674V4_x.mon"};
  exportTables(data, requestOf(kMonthly, dir.folder()));  // the same tables on a roomy disk
  for (const char* name : names)
    writeFile(dir.path() / "disk" / name, std::string("older ") + name);

  EXPECT_EQ(messageOf([&] { exportTables(data, requestOf(kMonthly, folder)); }), "I/O error 28");
  EXPECT_EQ(readFile(dir.path() / "disk" / names[0]), readFile(dir.path() / names[0]));
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(readFile(dir.path() / "disk" / names[i]), std::string("older ") + names[i]);
  EXPECT_EQ(fileNames(dir.path() / "disk"),
            (std::vector<std::string>{"F20674V4_n.mon", "F20674V4_o.mon", "F20674V4_s.mon",
                                      "F20674V4_x.mon"}));

  // A yearly table that does not fit at all keeps its older file too.
  const ExportRequest yearly = requestOf(kYearly, folder);
  writeFile(dir.path() / "disk" / "F20674V4onsx.yar", "older yearly");
  EXPECT_EQ(messageOf([&] { exportTables(periodOf(5000), yearly); }), "I/O error 28");
  EXPECT_EQ(readFile(dir.path() / "disk" / "F20674V4onsx.yar"), "older yearly");
  EXPECT_EQ(fileNames(dir.path() / "disk").size(), 5u) << "a temporary file was left behind";
}

}  // namespace
}  // namespace meteotab
