// SPDX-License-Identifier: GPL-3.0-or-later
// A thin layer over the file system: the few operations the import and the
// exports make, each reporting its failure as an Error with the user's message.
// Tests replace the layer to make any single operation fail.
#pragma once

#include <cstddef>
#include <memory>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace meteotab {

class InputFile {
 public:
  virtual ~InputFile() = default;  // closes silently when close() was not called
  // Reads up to `size` bytes into `buffer`; returns 0 at the end of the file.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // The file's size when it was opened, for the size of a reader's buffer:
  // only a hint (the file may change), 0 when not known.
  virtual std::size_t sizeHint() const { return 0; }
  // Goes back to the start of the same open file: the next read gives its
  // first bytes again, even when the name now leads to another file.
  virtual void rewind() = 0;
  virtual void close() = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;  // closes silently when close() was not called
  // Writes all `size` bytes or throws.
  virtual void write(const char* data, std::size_t size) = 0;
  // Flushes the bytes written so far from the system's cache to the disk.
  virtual void sync() = 0;
  // Starts writing the bytes written so far to the disk and returns without
  // waiting; sync() still has to follow. Only a hint, which lets the flushes
  // of several files overlap: a file layer may do nothing here.
  virtual void startSync() noexcept {}
  // Returns the file's name. A file created without one (an anonymous
  // temporary file) is first given a short unused name in the folder of its
  // target. REQUIRES: the file is not closed.
  virtual std::string link() = 0;
  virtual void close() = 0;
};

// Every operation throws Error on failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a regular file for reading. A folder is refused with AccessDenied,
  // anything else that is not a regular file (a FIFO, a device, a socket,
  // also through a link) with NotRegularFile, before a byte is read; opening
  // never waits for a writer.
  virtual std::unique_ptr<InputFile> openRead(const std::string& name) = 0;
  // Creates a new, empty file beside `target`, with the permissions of an
  // existing `target`. Where the system allows it the file has no name, so a
  // process killed while writing it leaves nothing behind, and `tempName` is
  // set empty; otherwise it has a short unpredictable name of its own, stored
  // in `tempName`. A read-only target or a target that is a folder is refused
  // with AccessDenied; a missing folder with InvalidFilename.
  virtual std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) = 0;
  // Replaces `to` by `from`.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Flushes the folder that holds `name` to the disk, so that a rename in it
  // survives a power cut.
  virtual void syncFolder(const std::string& name) = 0;
  // Removes a file; failures are ignored (used only to clean up).
  virtual void remove(const std::string& name) noexcept = 0;
  // The names of the entries of folder `folder` (the working folder when
  // empty), without "." and "..", in no particular order. Throws Error:
  // FileNotFound or InvalidFilename when there is no such folder (also when
  // it is a file), AccessDenied, or an I/O error.
  virtual std::vector<std::string> listFolder(const std::string& folder) = 0;
  // Whether the folder that would hold file `name` exists as a folder (the
  // working folder for a name without one).
  virtual bool folderOfFileExists(const std::string& name) noexcept = 0;
};

// The real file system (POSIX calls).
FileSystem& systemFileSystem();

// Throws InvalidFilename when `name` cannot name a file: longer than 259
// characters (UTF-8 characters, not bytes) or holding a NUL byte.
void checkFileName(std::string_view name);

// Writes `data` as the whole content of file `name`: into a file beside it
// first, flushed to the disk and renamed over `name` only once it is
// completely written and closed; the folder is flushed after the rename. On a
// failure before the rename the temporary file is removed and an older `name`
// stays as it was; a failed flush of the folder leaves the new `name` in
// place, reported all the same, as it may not survive a power cut.
void writeFileReplacing(FileSystem& fs, const std::string& name, std::string_view data);

// Several files, each written as writeFileReplacing writes one, with their
// flushes made together: the data of every file is on its way to the disk
// before the first is waited for, and each folder is flushed once, after the
// last rename in it. Files finished before a failure stay complete; the one
// that failed and those after it keep their older content (or do not exist),
// and no temporary file is left.
class FileBatch {
 public:
  explicit FileBatch(FileSystem& fs) : fs_(fs) {}
  // Removes the temporary files of what was added and not committed.
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // Writes `data` whole into a new file beside `name`, which replaces `name`
  // at commit(). On a failure the files added before are committed first, as
  // far as they can be, and then the error of this one is thrown.
  void add(const std::string& name, std::string_view data);
  // Takes a file written by other means, made by createBeside(name, tempName)
  // of this batch's file system and not closed, to replace `name` at commit()
  // as the files added do; `tempName` is what createBeside stored. Only
  // std::bad_alloc is thrown, after removing the file.
  void adopt(const std::string& name, std::string tempName, std::unique_ptr<OutputFile> file);
  // Flushes each file added, renames it over its target, in the order added,
  // and then flushes each folder that received one. Throws at the first
  // failure, after flushing the folders of the files already renamed. A
  // failed flush of a folder leaves the new files in place, reported all the
  // same.
  void commit();
  // After a failure of a file not added: commits the files added before it,
  // as far as they can be, so that what was complete is kept as commit()
  // keeps it. What fails here is dropped (the failure being handled is the
  // one to report), and failedTarget() stays as it was. Never throws.
  void commitFinished() noexcept;

  // The target of the file whose failure add() or commit() threw last; empty
  // before any failure.
  const std::string& failedTarget() const { return failedTarget_; }
  // failedTarget() without its first `prefix` characters: the folder's text
  // that starts every name, left out where a failure names its file.
  std::string_view failedName(std::size_t prefix) const {
    return std::string_view(failedTarget_).substr(std::min(prefix, failedTarget_.size()));
  }

 private:
  struct Pending {
    std::string target;
    std::string tempName;
    std::unique_ptr<OutputFile> file;
  };
  void flushFolders(std::size_t renamed);

  FileSystem& fs_;
  std::vector<Pending> pending_;
  std::string failedTarget_;
};

// Removes the temporary files of writes still in progress. Only calls that are
// safe in a signal handler: meant for a handler of a signal that ends the
// program.
void removeTemporaryFiles() noexcept;

}  // namespace meteotab
