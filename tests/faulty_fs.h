// A file system that passes every operation to the real one, except the one
// chosen to fail, which fails as the real one reports the given errno.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace meteotab::testing {

enum class FileOp { OpenRead, Read, CloseRead, Create, Write, CloseWrite, Rename };

class FaultyFileSystem final : public FileSystem {
 public:
  // Fails the `occurrence`-th (from 1) operation of kind `op` with `err`.
  FaultyFileSystem(FileOp op, int occurrence, int err) : op_(op), occurrence_(occurrence), err_(err) {}

  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) override;
  void rename(const std::string& from, const std::string& to) override;
  void remove(const std::string& name) noexcept override { systemFileSystem().remove(name); }

  // Throws the chosen error when this call is the chosen one.
  void step(FileOp op, const std::string& name);
  bool fired() const { return fired_; }

 private:
  FileOp op_;
  int occurrence_;
  int err_;
  int seen_[7] = {};
  bool fired_ = false;
};

}  // namespace meteotab::testing
