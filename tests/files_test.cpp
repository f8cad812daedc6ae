// The file layer's temporary files: nothing left behind by a kill or a
// signal, leftovers of killed runs removed only when nobody holds them, and
// target names as long as the folder takes.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "export/export.h"
#include "platform/signals.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// While a table is written its file has no name: a process killed then
// leaves nothing in the folder.
TEST(TemporaryFileTest, HasNoNameWhileItIsWritten) {
  TempDir dir;
  const std::string target = dir.folder() + "F20674V4_o.mon";
  writeFile(target, "older");
  std::string tempName = "unset";
  std::unique_ptr<OutputFile> file = systemFileSystem().createBeside(target, tempName);
  file->write("new table", 9);
  file->sync();
  EXPECT_EQ(tempName, "");
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"F20674V4_o.mon"});
  file.reset();  // as a kill would end it
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"F20674V4_o.mon"});
  EXPECT_EQ(readFile(target), "older");
}

// SIGINT and SIGTERM in the short time a temporary file has a name: the
// handler removes it, and the program still ends by the signal.
TEST(TemporaryFileTest, SignalRemovesTheNamedTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM}) {
    TempDir dir;
    const std::string target = dir.folder() + "F20674V4_o.mon";
    const pid_t pid = ::fork();
    if (pid == 0) {
      prepareSignals();
      std::string tempName;
      std::unique_ptr<OutputFile> file = systemFileSystem().createBeside(target, tempName);
      file->write("new table", 9);
      tempName = file->link();
      if (!std::filesystem::exists(tempName)) _exit(3);
      ::raise(sig);
      _exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "signal " << sig << ", status " << status;
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{}) << "signal " << sig;
  }
}

// Many threads, each holding a named temporary file, as the workers of a
// network run with the network files of every report do: the signal removes
// every one of them.
TEST(TemporaryFileTest, SignalRemovesTheNamedFilesOfEveryThread) {
  constexpr std::size_t kThreads = 24;
  TempDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    prepareSignals();
    std::vector<std::unique_ptr<OutputFile>> files(kThreads);
    std::vector<std::string> names(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::string tempName;
        files[t] = systemFileSystem().createBeside(dir.folder() + "F" + std::to_string(t) + ".mon",
                                                   tempName);
        files[t]->write("table", 5);
        names[t] = files[t]->link();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& name : names) {
      if (!std::filesystem::exists(name)) _exit(3);
    }
    ::raise(SIGTERM);
    _exit(4);  // not reached: the signal ends the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{});
}

// Leftovers of killed runs: a temporary file of this program's form that no
// process holds locked is removed by the next export into its folder; one
// that a running process holds stays, and so does every other name.
TEST(TemporaryFileTest, LeftoversAreRemovedOnlyWhenNobodyHoldsThem) {
  TempDir dir;
  const std::vector<std::string> kept = {
      ".meteotab-held0000.tmp",  // locked below, as a running export holds it
      ".meteotab-ABCDEFGH.tmp",  // not of the form: capital letters
      ".meteotab-abc.tmp",       // not of the form: too short
      "F20674V4_o.mon.tmp1234_0",
      "notes.txt",
  };
  for (const std::string& name : kept) writeFile(dir.path() / name, "kept");
  writeFile(dir.path() / ".meteotab-0a1b2c3d.tmp", "left by a killed run");
  writeFile(dir.path() / ".meteotab-zzzzzzzz.tmp", "");
  // A lock held by another open file of this process counts as another
  // process's: the locks belong to open files.
  const int held = ::open((dir.path() / kept[0]).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ObservationData data;
  data.records.assign(kRecordCapacity, Record{});
  data.records[0][kYearColumn] = data.records[1][kYearColumn] = 1990;
  data.recordCount = 2;
  data.fileCode = "F20674V4";
  ExportRequest request;
  request.flags = {1, 0, 0, 0};
  request.dataType = kYearly;
  request.folder = dir.folder();
  exportTables(data, request);
  ::close(held);

  std::vector<std::string> expected = kept;
  expected.push_back("F20674V4o.yar");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesIn(dir.path()), expected);
}

// The temporary name does not grow with the target's: names up to the
// folder's limit of 255 bytes are written (here 246 and 255 bytes, in
// two-byte letters, within the program's 259 characters).
TEST(TemporaryFileTest, LongTargetNamesAreWritten) {
  ObservationData data;
  data.records.assign(kRecordCapacity, Record{});
  data.records[0][kYearColumn] = data.records[1][kYearColumn] = 1990;
  data.recordCount = 2;
  data.fileCode = "F20674V4";
  for (std::size_t bytes : {246u, 255u}) {
    TempDir dir;
    std::string prefix;
    while (prefix.size() + 2 <= bytes - 14) prefix += "\xD0\xAF";  // "Я"
    prefix.append(bytes - 14 - prefix.size(), 'a');
    ExportRequest request;
    request.flags = {1, 0, 0, 0};
    request.dataType = kMonthly;
    request.folder = dir.folder() + prefix;
    ASSERT_EQ((prefix + "F20674V4_o.mon").size(), bytes);
    EXPECT_NO_THROW(exportTables(data, request)) << bytes;
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{prefix + "F20674V4_o.mon"}) << bytes;
  }
}

}  // namespace
}  // namespace meteotab
