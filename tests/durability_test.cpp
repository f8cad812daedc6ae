// SPDX-License-Identifier: GPL-3.0-or-later
// A power cut right after an export: a real file system on a loop device is
// shut down without writing its log, as a power cut leaves it, and mounted
// again. Every table of an export that reported success must then hold its
// new content: not an empty file, not the older content. Needs root and a
// loop device; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "export/export.h"
#include "observations/import.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The shutdown request of XFS, taken over by ext4 under the same number, and
// its flag for "do not write the log": what is not on the disk yet is lost.
constexpr unsigned long kShutdown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t kNoLogFlush = 2;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const std::filesystem::path& path) {
  std::string text = path.string();
  text.insert(text.begin(), '\'');
  text.push_back('\'');
  return text;
}

// Six years of daily records, enough for every table to have a body.
ObservationData sixYears() {
  ObservationData data;
  data.records.assign(kRecordCapacity, Record{});
  data.fileCode = "F20674V4";
  int i = 0;
  for (int year = 2001; year <= 2006; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 28; ++day, ++i) {
        Record& r = data.records[static_cast<std::size_t>(i)];
        r[kYearColumn] = year;
        r[kMonthColumn] = month;
        r[kDayColumn] = day;
        r[kPrecipitationColumn] = i % 17;
        r[kMinTemperatureColumn] = -50 + i % 31;
        r[kMeanTemperatureColumn] = i % 29;
        r[kMaxTemperatureColumn] = 60 + i % 23;
      }
    }
  }
  data.recordCount = i;
  return data;
}

const char* const kTables[] = {"F20674V4_o.mon", "F20674V4_n.mon", "F20674V4_s.mon",
                               "F20674V4_x.mon", "F20674V4onsx.yar", "F20674V4_2004onsx.day"};

void exportAll(const ObservationData& data, const std::string& folder) {
  ExportRequest request;
  request.flags = {1, 1, 1, 1};
  request.folder = folder;
  request.yearText = "2004";
  for (int type : {kMonthly, kYearly, kDaily}) {
    request.dataType = type;
    exportTables(data, request);
  }
}

TEST(DurabilityTest, TablesOfASuccessfulExportSurviveAPowerCut) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system on a loop device needs root";
  static const struct {
    const char* name;
    const char* mkfs;
    const char* options;
  } systems[] = {
      {"xfs", "mkfs.xfs -q -f", "loop"},
      // Without its heuristic that flushes a file replaced by a rename.
      {"ext4", "mkfs.ext4 -q -F", "loop,noauto_da_alloc"},
  };
  const ObservationData data = sixYears();
  TempDir reference;
  exportAll(data, reference.folder());

  constexpr int kRounds = 3;
  int tried = 0;
  for (const auto& system : systems) {
    SCOPED_TRACE(system.name);
    TempDir dir;
    const auto image = dir.path() / "disk.img", mount = dir.path() / "mnt";
    std::filesystem::create_directory(mount);
    if (!run("truncate -s 320M " + quoted(image)) ||
        !run(std::string(system.mkfs) + " " + quoted(image))) {
      std::cout << "[  SKIPPED ] " << system.name << ": cannot make the file system ("
                << system.mkfs << ")\n";
      continue;
    }
    const std::string mountCommand =
        std::string("mount -o ") + system.options + " " + quoted(image) + " " + quoted(mount);
    int complete = 0, empty = 0, older = 0, other = 0;
    // Odd rounds through named temporary files, as on a file system without
    // anonymous ones.
    for (int round = 0; round < 2 * kRounds; ++round) {
      const bool named = round % 2 == 1;
      SCOPED_TRACE(named ? "named temporary files" : "anonymous temporary files");
      if (!run(mountCommand)) {
        std::cout << "[  SKIPPED ] " << system.name << ": cannot mount a loop device\n";
        break;
      }
      ++tried;
      for (const char* name : kTables) writeFile(mount / name, "older " + std::string(name));
      ::sync();  // the older tables are on the disk

      if (named) ::setenv("METEOTAB_TEST_NAMED_TEMPORARY_FILES", "1", 1);
      exportAll(data, mount.string() + "/");
      ::unsetenv("METEOTAB_TEST_NAMED_TEMPORARY_FILES");
      // Other work on the disk flushes the file system's log, renames
      // included, but not the data of files that nobody flushed.
      {
        const int other = ::open((mount / "other").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::write(other, "x", 1), 1);
        ASSERT_EQ(::fsync(other), 0);
        ::close(other);
      }
      const int fd = ::open(mount.c_str(), O_RDONLY | O_DIRECTORY);
      std::uint32_t flags = kNoLogFlush;
      const bool cut = fd >= 0 && ::ioctl(fd, kShutdown, &flags) == 0;
      if (fd >= 0) ::close(fd);
      ASSERT_TRUE(run("umount " + quoted(mount)));
      ASSERT_TRUE(cut) << "the shutdown request was refused";
      ASSERT_TRUE(run(mountCommand)) << "mounting again after the power cut";

      for (const char* name : kTables) {
        const std::string content = readFile(mount / name);
        if (content == readFile(reference.path() / name)) {
          ++complete;
        } else {
          ADD_FAILURE() << name << " after the power cut: " << content.size() << " bytes";
          ++(content.empty() ? empty : content == "older " + std::string(name) ? older : other);
        }
      }
      for (const auto& entry : std::filesystem::directory_iterator(mount)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "lost+found" || name == "other" || std::find(std::begin(kTables), std::end(kTables), name) !=
                                                std::end(kTables))
            << "left behind: " << name;
        std::filesystem::remove_all(entry.path());
      }
      ASSERT_TRUE(run("umount " + quoted(mount)));
    }
    std::cout << system.name << ": " << complete << " of " << complete + empty + older + other
              << " tables complete after the power cut, " << empty << " empty, " << older
              << " older, " << other << " other\n";
  }
  if (tried == 0) GTEST_SKIP() << "no file system could be made and mounted on a loop device";
}

}  // namespace
}  // namespace meteotab
