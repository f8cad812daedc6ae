// SPDX-License-Identifier: GPL-3.0-or-later
// The failing file system of the tests.
#include "tests/faulty_fs.h"

#include "platform/internal/posix.h"

namespace meteotab::testing {
namespace {

// Each read, rewind and close passes through the owning file system's step, so the chosen
// operation can throw there; the wrapper counts as one open file from its construction to its
// destruction, whether or not a step threw.
class FaultyInput final : public InputFile {
 public:
  FaultyInput(std::unique_ptr<InputFile> real, FaultyFileSystem& fs, std::string name)
      : real_(std::move(real)), fs_(fs), name_(std::move(name)) {
    fs_.opened();
  }
  ~FaultyInput() override { fs_.released(); }
  std::size_t read(char* buffer, std::size_t size) override {
    fs_.step(FileOp::Read, name_);
    const std::size_t n = real_->read(buffer, size);
    // Bytes are counted only after the real read returns, so a read that step makes fail adds
    // nothing.
    fs_.addBytesRead(n);
    return n;
  }
  std::size_t sizeHint() const override { return real_->sizeHint(); }
  void rewind() override {
    // The second-pass action runs before the step, so it runs even when this rewind is the one
    // made to fail.
    fs_.startingOver();
    fs_.step(FileOp::Rewind, name_);
    real_->rewind();
  }
  void close() override {
    // The real file is closed before the step, so a close that fails still leaves it closed.
    real_->close();
    fs_.step(FileOp::CloseRead, name_);
  }

 private:
  std::unique_ptr<InputFile> real_;
  FaultyFileSystem& fs_;
  std::string name_;
};

class FaultyOutput final : public OutputFile {
 public:
  FaultyOutput(std::unique_ptr<OutputFile> real, FaultyFileSystem& fs, std::string name)
      : real_(std::move(real)), fs_(fs), name_(std::move(name)) {
    fs_.opened();
  }
  ~FaultyOutput() override { fs_.released(); }
  void write(const char* data, std::size_t size) override {
    // A failing write may have put part of its bytes on the disk already.
    try {
      fs_.step(FileOp::Write, name_);
    } catch (...) {
      // Half the bytes, rounded down (9 gives 4), reach the real file before the same exception is
      // rethrown.
      real_->write(data, size / 2);
      throw;
    }
    real_->write(data, size);
  }
  void sync() override {
    fs_.step(FileOp::Sync, name_);
    real_->sync();
  }
  std::string link() override {
    fs_.step(FileOp::Link, name_);
    return real_->link();
  }
  void close() override {
    real_->close();
    fs_.step(FileOp::CloseWrite, name_);
  }

 private:
  std::unique_ptr<OutputFile> real_;
  FaultyFileSystem& fs_;
  std::string name_;
};

}  // namespace

const char* fileOpName(FileOp op) {
  switch (op) {
    case FileOp::OpenRead: return "open";
    case FileOp::Read: return "read";
    case FileOp::Rewind: return "rewind";
    case FileOp::CloseRead: return "close after reading";
    case FileOp::Create: return "create";
    case FileOp::Write: return "write";
    case FileOp::Sync: return "flush";
    case FileOp::Link: return "link";
    case FileOp::SyncFolder: return "flush of the folder";
    case FileOp::CloseWrite: return "close after writing";
    case FileOp::Rename: return "rename";
    case FileOp::List: return "listing";
  }
  return "?";
}

void FaultyFileSystem::step(FileOp op, const std::string& name) {
  // Every call counts toward its kind, the failing one included, and only the call whose count
  // equals occurrence throws, while later calls count past it. So at most one fault fires, and
  // occurrence 0 never matches because counts start at 1. With (Create, 2, EACCES), the first
  // create passes and the second throws.
  if (++seen_[static_cast<int>(op)] == occurrence_ && op == op_) {
    fired_ = true;
    throw fileError(err_, name);
  }
}

std::unique_ptr<InputFile> FaultyFileSystem::openRead(const std::string& name) {
  // The count is read before step adds this open, so the first open runs no second-pass action and
  // every later open does.
  if (count(FileOp::OpenRead) > 0) startingOver();
  step(FileOp::OpenRead, name);
  // The step comes before the real open, so an open that fails opens nothing and leaves the
  // open-file count unchanged.
  return std::make_unique<FaultyInput>(systemFileSystem().openRead(name), *this, name);
}

std::unique_ptr<OutputFile> FaultyFileSystem::createBeside(const std::string& target,
                                                           std::string& tempName) {
  step(FileOp::Create, target);
  return std::make_unique<FaultyOutput>(systemFileSystem().createBeside(target, tempName), *this,
                                        target);
}

void FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  step(FileOp::Rename, to);
  systemFileSystem().rename(from, to);
}

std::vector<std::string> FaultyFileSystem::listFolder(const std::string& folder) {
  step(FileOp::List, folder);
  return systemFileSystem().listFolder(folder);
}

void FaultyFileSystem::syncFolder(const std::string& name) {
  step(FileOp::SyncFolder, name);
  systemFileSystem().syncFolder(name);
}

}  // namespace meteotab::testing
