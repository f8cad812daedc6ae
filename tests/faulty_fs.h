// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that passes every operation to the real one, except the one
// chosen to fail, which fails as the real one reports the given errno. It
// counts the operations and the files it has open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace meteotab::testing {

// Rewind is the return to the start of a file being read, Sync the flush of a
// written file, Link the naming of an anonymous one, SyncFolder the flush of
// the folder after the rename, List the listing of a folder.
enum class FileOp {
  OpenRead, Read, Rewind, CloseRead, Create, Write, Sync, Link, CloseWrite, Rename, SyncFolder, List
};
inline constexpr int kFileOpCount = 12;
// The operation as a test's message names it: "open", "read", ...
const char* fileOpName(FileOp op);

class FaultyFileSystem final : public FileSystem {
 public:
  // Fails the `occurrence`-th (from 1) operation of kind `op` with `err`;
  // occurrence 0 fails nothing.
  FaultyFileSystem(FileOp op, int occurrence, int err) : op_(op), occurrence_(occurrence), err_(err) {}
  FaultyFileSystem() : FaultyFileSystem(FileOp::OpenRead, 0, 0) {}

  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) override;
  void rename(const std::string& from, const std::string& to) override;
  void syncFolder(const std::string& name) override;
  void remove(const std::string& name) noexcept override { systemFileSystem().remove(name); }
  std::vector<std::string> listFolder(const std::string& folder) override;
  bool folderOfFileExists(const std::string& name) noexcept override {
    return systemFileSystem().folderOfFileExists(name);
  }

  // Runs `action` where a reader starts over: before every rewind, and before
  // every open for reading but the first. A test replaces the file there, as
  // another program might between two passes over it.
  void beforeSecondPass(std::function<void()> action) { beforeSecondPass_ = std::move(action); }
  void startingOver() {
    if (beforeSecondPass_) beforeSecondPass_();
  }

  // Throws the chosen error when this call is the chosen one.
  void step(FileOp op, const std::string& name);
  bool fired() const { return fired_; }

  // Operations of kind `op` tried so far, the failing one included.
  int count(FileOp op) const { return seen_[static_cast<int>(op)]; }
  // Files opened or created and not yet released: 0 once a command has ended.
  int openFiles() const { return openFiles_; }
  void opened() { ++openFiles_; }
  void released() { --openFiles_; }
  // Bytes handed out by reads so far.
  long long bytesRead() const { return bytesRead_; }
  void addBytesRead(std::size_t n) { bytesRead_ += static_cast<long long>(n); }

 private:
  FileOp op_;
  int occurrence_;
  int err_;
  int seen_[kFileOpCount] = {};
  bool fired_ = false;
  int openFiles_ = 0;
  long long bytesRead_ = 0;
  std::function<void()> beforeSecondPass_;
};

}  // namespace meteotab::testing
