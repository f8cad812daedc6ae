// SPDX-License-Identifier: GPL-3.0-or-later
// What every file layer shares: the errors of errno values, the check of a
// file name and the writing of a whole file beside its target, renamed over
// it once complete.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/internal/posix.h"

namespace meteotab {
namespace {

constexpr std::size_t kMaxNameChars = 259;

}  // namespace

Error fileError(int err, const std::string& name) {
  switch (err) {
    case ENOENT:
      return folderExists(name) ? Error(ErrorKind::FileNotFound) : Error(ErrorKind::InvalidFilename);
    case ENOTDIR:
    case ENAMETOOLONG:
      return Error(ErrorKind::InvalidFilename);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return Error(ErrorKind::AccessDenied);
    case EMFILE:
    case ENFILE:
      return Error(ErrorKind::TooManyOpenFiles);
    case EFBIG:
      return Error(ErrorKind::FileTooLarge);
    default:
      return ioError(err);
  }
}

void checkFileName(std::string_view name) {
  std::size_t chars = 0;
  for (char c : name) {
    if (c == '\0') throw Error(ErrorKind::InvalidFilename);
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;  // not a continuation byte
  }
  if (chars > kMaxNameChars) throw Error(ErrorKind::InvalidFilename);
}

void writeFileReplacing(FileSystem& fs, const std::string& name, std::string_view data) {
  FileBatch batch(fs);
  batch.add(name, data);
  batch.commit();
}

FileBatch::~FileBatch() {
  for (Pending& p : pending_) {
    p.file.reset();
    fs_.remove(p.tempName);
  }
}

void FileBatch::add(const std::string& name, std::string_view data) {
  bool added = false;
  try {
    checkFileName(name);
    Pending p{name, {}, nullptr};
    p.file = fs_.createBeside(name, p.tempName);
    pending_.push_back(std::move(p));
    added = true;
    OutputFile& file = *pending_.back().file;
    // Large blocks keep the system calls few; each is checked on its own.
    constexpr std::size_t kBlock = 1 << 20;
    for (std::size_t at = 0; at < data.size(); at += kBlock)
      file.write(data.data() + at, std::min(kBlock, data.size() - at));
    file.startSync();
  } catch (...) {
    // The failed file goes; the complete ones before it are kept as they
    // would have been had each been committed on its own.
    if (added) {
      pending_.back().file.reset();
      fs_.remove(pending_.back().tempName);
      pending_.pop_back();
    }
    commitFinished();
    failedTarget_ = name;
    throw;
  }
}

void FileBatch::adopt(const std::string& name, std::string tempName, std::unique_ptr<OutputFile> file) {
  try {
    // What may fail comes before anything is moved.
    std::string target = name;
    pending_.reserve(pending_.size() + 1);
    pending_.push_back({std::move(target), std::move(tempName), std::move(file)});
  } catch (...) {
    file.reset();
    fs_.remove(tempName);
    throw;
  }
  pending_.back().file->startSync();
}

void FileBatch::commit() {
  std::size_t renamed = 0;
  try {
    for (Pending& p : pending_) {
      // The bytes reach the disk before the rename: a power cut after the
      // rename must find the new content, not an empty file in place of both.
      p.file->sync();
      p.tempName = p.file->link();
      p.file->close();
      fs_.rename(p.tempName, p.target);
      p.tempName.clear();
      p.file.reset();
      ++renamed;
    }
  } catch (...) {
    failedTarget_ = pending_[renamed].target;
    try {
      flushFolders(renamed);
    } catch (...) {
    }
    throw;  // the destructor removes the temporary files left
  }
  flushFolders(renamed);
}

void FileBatch::commitFinished() noexcept {
  const std::string failed = std::move(failedTarget_);
  try {
    commit();
  } catch (...) {
  }
  failedTarget_ = std::move(failed);
}

// Flushes the folders of the first `renamed` files, each once, and forgets
// those files. Names are told apart by what comes before their last "/" or
// backslash: two names with the same part are in one folder on every system (a
// folder met twice under two spellings is only flushed twice).
void FileBatch::flushFolders(std::size_t renamed) {
  const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(renamed);
  std::vector<std::string> targets;
  for (auto p = pending_.begin(); p != end; ++p) targets.push_back(std::move(p->target));
  pending_.erase(pending_.begin(), end);
  std::vector<std::string> flushed;
  for (const std::string& target : targets) {
    const std::size_t slash = target.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash);
    if (std::find(flushed.begin(), flushed.end(), folder) != flushed.end()) continue;
    flushed.push_back(std::move(folder));
    fs_.syncFolder(target);
  }
}

}  // namespace meteotab
