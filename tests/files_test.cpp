// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's temporary files: nothing left behind by a kill or a
// signal, leftovers of killed runs removed only when nobody holds them, and
// target names as long as the folder takes.
#include "platform/files.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "export/export.h"
#include "platform/internal/posix.h"
#include "platform/internal/temporary.h"
#include "platform/signals.h"
#include "tests/faulty_fs.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

using testing::fileNames;
using testing::messageOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Holds `path` open as a running export holds its temporary file: locked on
// POSIX systems, opened without sharing on Windows.
class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& path) {
#ifdef _WIN32
    handle_ = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(path.c_str(), O_RDONLY);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
#endif
  }
  ~HeldFile() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return held_; }

 private:
#ifdef _WIN32
  HANDLE handle_;
#else
  int fd_;
#endif
  bool held_;
};

// While a table is written its file has no name: a process killed then
// leaves nothing in the folder.
TEST(TemporaryFileTest, HasNoNameWhileItIsWritten) {
#ifdef _WIN32
  GTEST_SKIP()
      << "Windows has no files without a name; a killed export's file goes with the next export";
#endif
  TempDir dir;
  const std::string target = dir.folder() + "F20674V4_o.mon";
  writeFile(target, "older");
  std::string tempName = "unset";
  std::unique_ptr<OutputFile> file = systemFileSystem().createBeside(target, tempName);
  file->write("new table", 9);
  file->sync();
  EXPECT_EQ(tempName, "");
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"F20674V4_o.mon"});
  file.reset();  // as a kill would end it
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"F20674V4_o.mon"});
  EXPECT_EQ(readFile(target), "older");
}

// SIGINT and SIGTERM in the short time a temporary file has a name: the
// handler removes it, and the program still ends by the signal.
TEST(TemporaryFileTest, SignalRemovesTheNamedTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no fork and no SIGTERM";
#else
  // A file named when it is linked in, and one named from the start, as on
  // a file system without anonymous files.
  for (bool named : {false, true})
  for (int sig : {SIGINT, SIGTERM}) {
    TempDir dir;
    const std::string target = dir.folder() + "F20674V4_o.mon";
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (named) ::setenv("METEOTAB_TEST_NAMED_TEMPORARY_FILES", "1", 1);
      prepareSignals();
      std::string tempName;
      std::unique_ptr<OutputFile> file = systemFileSystem().createBeside(target, tempName);
      if (tempName.empty() == named) _exit(5);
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
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{}) << "signal " << sig;
  }
#endif
}

#ifndef _WIN32
// The setting that makes the file layer take named temporary files, as on a
// file system without anonymous ones; set in a child process only.
constexpr const char* kNamedSetting = "METEOTAB_TEST_NAMED_TEMPORARY_FILES";

// A process killed (SIGKILL: no handler runs) while it writes a table, with
// anonymous and with named temporary files: the older table stays whole; a
// named file is left, of the form the next export recognises, and that
// export removes it.
TEST(TemporaryFileTest, KillWhileWritingLeavesTheOlderTableAndNoLastingFile) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "anonymous temporary files");
    TempDir dir;
    const std::string target = dir.folder() + "F20674V4_o.mon";
    writeFile(target, "older");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (named) ::setenv(kNamedSetting, "1", 1);
      std::string tempName;
      std::unique_ptr<OutputFile> file = systemFileSystem().createBeside(target, tempName);
      if (tempName.empty() == named) _exit(3);
      file->write("half a tab", 10);
      (void)!::write(ready[1], "x", 1);
      ::pause();
      _exit(4);  // not reached: killed
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not make its file";
    ::close(ready[0]);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    EXPECT_EQ(readFile(target), "older");
    std::vector<std::string> names = fileNames(dir.path());
    ASSERT_EQ(names.size(), named ? 2u : 1u);
    if (named) {
      EXPECT_TRUE(isTemporaryName(std::string_view(names[0]))) << names[0];
    }

    // The next export into the folder finds the leftover nobody holds.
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
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"F20674V4_o.mon", "F20674V4o.yar"}));
  }
}
#endif

// Many threads, each holding a named temporary file, as the workers of a
// network run with the network files of every report do: the signal removes
// every one of them.
TEST(TemporaryFileTest, SignalRemovesTheNamedFilesOfEveryThread) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no fork and no SIGTERM";
#else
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
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{});
#endif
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
      "F20674V4_o.mon.tmp1234_0", "notes.txt",
  };
  for (const std::string& name : kept) writeFile(dir.path() / name, "kept");
  writeFile(dir.path() / ".meteotab-0a1b2c3d.tmp", "left by a killed run");
  writeFile(dir.path() / ".meteotab-zzzzzzzz.tmp", "");
  // A lock held by another open file of this process counts as another
  // process's: the locks belong to open files (on Windows, the sharing).
  auto held = std::make_unique<HeldFile>(dir.path() / kept[0]);
  ASSERT_TRUE(held->held());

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
  held.reset();

  std::vector<std::string> expected = kept;
  expected.push_back("F20674V4o.yar");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fileNames(dir.path()), expected);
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
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{prefix + "F20674V4_o.mon"}) << bytes;
  }
}

// A name is measured in characters, not bytes: up to 259 of them, whatever
// their UTF-8 length; a NUL byte makes any name unusable.
TEST(FileNameTest, TakesUpTo259Characters) {
  const std::string letter = "\xD0\xAF";  // "Я", two bytes
  auto repeated = [](const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
  };
  static const struct {
    const char* what;
    int count;
    bool twoBytes;
    bool valid;
  } cases[] = {
      {"259 one-byte letters", 259, false, true},
      {"260 one-byte letters", 260, false, false},
      {"259 two-byte letters", 259, true, true},
      {"260 two-byte letters", 260, true, false},
  };
  for (const auto& c : cases) {
    const std::string name = repeated(c.twoBytes ? letter : "a", c.count);
    EXPECT_EQ(messageOf([&] { checkFileName(name); }), c.valid ? "no error" : "Invalid filename")
        << c.what;
  }
  EXPECT_EQ(messageOf([] { checkFileName(std::string("a\0b", 3)); }), "Invalid filename");
}

// The error box's text: a full stop after a last byte above ".", and only there.
TEST(BoxTextTest, AddsAFullStopAfterALastByteAboveThePoint) {
  static const struct {
    const char* message;
    const char* text;
  } cases[] = {
      {"File not found", "File not found."},
      {"'1990.' is not a valid integer value", "'1990.' is not a valid integer value."},
      {"ends in a point.", "ends in a point."},
      {"ends in a dash -", "ends in a dash -"},
      {"ends in a slash /", "ends in a slash /."},
      {"ends in 9", "ends in 9."},
      {"'год'", "'год'"},  // a quote is below "."
      {"год", "год."},     // the last byte of "д" is above 127
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(boxText(c.message), c.text) << c.message;
}

// A place is added from the inside out and leaves the message, the kind and
// the number as they were; the box shows it on a line of its own.
TEST(ErrorPlaceTest, PlacesChainAndShowOnTheBoxsSecondLine) {
  const Error inner = atPlace("line 500, field 6: '4O'", Error(ErrorKind::InvalidNumericInput));
  const Error outer = atPlace("F21946V4.m02", inner);
  EXPECT_STREQ(outer.what(), "Invalid numeric input");
  EXPECT_EQ(outer.kind(), ErrorKind::InvalidNumericInput);
  EXPECT_EQ(outer.place(), "F21946V4.m02, line 500, field 6: '4O'");
  EXPECT_EQ(boxText(outer), "Invalid numeric input.\nF21946V4.m02, line 500, field 6: '4O'");
  EXPECT_EQ(boxText(Error(ErrorKind::FileNotFound)), "File not found.");
  const Error io = atPlace("F20674V4o.yar", ioError(28));
  EXPECT_EQ(io.systemErrorNumber(), 28);
  EXPECT_EQ(inContext("export", io).place(), "F20674V4o.yar");
}

// The system's error numbers as the user sees them.
TEST(FileErrorTest, MapsErrorNumbersToMessages) {
  TempDir dir;
  static const struct {
    int err;
    const char* message;
  } cases[] = {
      {ENOTDIR, "Invalid filename"},   {ENAMETOOLONG, "Invalid filename"},
      {EACCES, "File access denied"},  {EPERM, "File access denied"},
      {EISDIR, "File access denied"},  {EROFS, "File access denied"},
      {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
      {EFBIG, "File too large"},       {EIO, "I/O error 5"},
      {ENOSPC, "I/O error 28"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(fileError(c.err, dir.folder() + "F20674V4o.yar").what(), c.message) << c.err;
  // A missing file: not found where its folder exists, an invalid name where not.
  EXPECT_STREQ(fileError(ENOENT, dir.folder() + "F20674V4o.yar").what(), "File not found");
  EXPECT_STREQ(fileError(ENOENT, dir.folder() + "none/F20674V4o.yar").what(), "Invalid filename");
}

// The listing behind --convert, and the check of a data folder.
TEST(ListFolderTest, ListsTheEntriesOrSaysWhyNot) {
  TempDir dir;
  writeFile(dir.path() / "20674.dat", "x");
  std::filesystem::create_directory(dir.path() / "sub");
  FileSystem& fs = systemFileSystem();
  std::vector<std::string> names = fs.listFolder(dir.folder());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"20674.dat", "sub"}));
  EXPECT_EQ(fs.listFolder((dir.path() / "sub").string()), std::vector<std::string>{});
  EXPECT_EQ(messageOf([&] { fs.listFolder(dir.folder() + "none"); }), "File not found");
  EXPECT_EQ(messageOf([&] { fs.listFolder(dir.folder() + "none/deeper"); }), "Invalid filename");
  EXPECT_EQ(messageOf([&] { fs.listFolder(dir.folder() + "20674.dat"); }), "Invalid filename");

  EXPECT_TRUE(fs.folderOfFileExists(dir.folder() + "F20674V4.m02"));
  EXPECT_TRUE(fs.folderOfFileExists("F20674V4.m02"));  // the working folder
  EXPECT_FALSE(fs.folderOfFileExists(dir.folder() + "none/F20674V4.m02"));
  EXPECT_FALSE(fs.folderOfFileExists(dir.folder() + "20674.dat/F20674V4.m02"));
}

// A replaced table keeps the permissions its owner gave it.
TEST(ReplaceFileTest, KeepsThePermissionsOfTheReplacedFile) {
  TempDir dir;
  const std::string target = dir.folder() + "F20674V4o.yar";
#ifdef _WIN32
  // No permission bits there: the attributes its owner set stay.
  writeFile(target, "older");
  const std::wstring name = std::filesystem::path(target).wstring();
  ASSERT_TRUE(::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
  writeFileReplacing(systemFileSystem(), target, "newer");
  EXPECT_NE(::GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(readFile(target), "newer");
#else
  for (mode_t mode : {0600u, 0640u, 0664u}) {
    writeFile(target, "older");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    writeFileReplacing(systemFileSystem(), target, "newer");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(readFile(target), "newer");
  }
#endif
}

// A file of a batch that cannot be written keeps the ones added before it:
// they are put in place, and the failing one leaves nothing.
TEST(FileBatchTest, AFailingFileKeepsTheFilesBeforeIt) {
  TempDir dir;
  testing::FaultyFileSystem fs(testing::FileOp::Create, 2, EACCES);
  FileBatch batch(fs);
  batch.add(dir.folder() + "F20674V4_o.mon", "first");
  EXPECT_EQ(messageOf([&] { batch.add(dir.folder() + "F20674V4_n.mon", "second"); }),
            "File access denied");
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"F20674V4_o.mon"});
  EXPECT_EQ(readFile(dir.path() / "F20674V4_o.mon"), "first");
}

}  // namespace
}  // namespace meteotab
