// A thin layer over the file system: the few operations the import and the
// exports make, each reporting its failure as an Error with the user's message.
// Tests replace the layer to make any single operation fail.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace meteotab {

class InputFile {
 public:
  virtual ~InputFile() = default;  // closes silently when close() was not called
  // Reads up to `size` bytes into `buffer`; returns 0 at the end of the file.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  virtual void close() = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;  // closes silently when close() was not called
  // Writes all `size` bytes or throws.
  virtual void write(const char* data, std::size_t size) = 0;
  virtual void close() = 0;
};

// Every operation throws Error on failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<InputFile> openRead(const std::string& name) = 0;
  // Creates a new, empty file beside `target` under a name of its own, which is
  // stored in `tempName`. A read-only target or a target that is a folder is
  // refused with AccessDenied; a missing folder with InvalidFilename.
  virtual std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) = 0;
  // Replaces `to` by `from`.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Removes a file; failures are ignored (used only to clean up).
  virtual void remove(const std::string& name) noexcept = 0;
};

// The real file system (POSIX calls).
FileSystem& systemFileSystem();

// Throws InvalidFilename when `name` cannot name a file: longer than 259
// characters (UTF-8 characters, not bytes) or holding a NUL byte.
void checkFileName(std::string_view name);

// Writes `data` as the whole content of file `name`: into a file beside it
// first, renamed over `name` only once it is completely written and closed.
// On failure the temporary file is removed and an older `name` stays as it was.
void writeFileReplacing(FileSystem& fs, const std::string& name, std::string_view data);

// Asks the system to back the memory [data, data + size) with huge pages, to
// save the cost of many small page faults when it is first written. Only a
// hint: nothing changes when it is refused.
void adviseHugePages(void* data, std::size_t size) noexcept;

// The error for a failed call with errno `err` on file `name`.
Error fileError(int err, const std::string& name);

}  // namespace meteotab
