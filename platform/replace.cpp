// What every file layer shares: the check of a file name and the writing of a
// whole file beside its target, renamed over it once complete.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace meteotab {
namespace {

constexpr std::size_t kMaxNameChars = 259;

}  // namespace

void checkFileName(std::string_view name) {
  std::size_t chars = 0;
  for (char c : name) {
    if (c == '\0') throw Error(ErrorKind::InvalidFilename);
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;  // not a continuation byte
  }
  if (chars > kMaxNameChars) throw Error(ErrorKind::InvalidFilename);
}

void commitFile(FileSystem& fs, OutputFile& file, std::string& tempName,
                const std::string& target) {
  // The bytes reach the disk before the rename: a power cut after the rename
  // must find the new content, not an empty file in place of both.
  file.sync();
  tempName = file.link();
  file.close();
  fs.rename(tempName, target);
  tempName.clear();
  fs.syncFolder(target);
}

void writeFileReplacing(FileSystem& fs, const std::string& name, std::string_view data) {
  checkFileName(name);
  std::string tempName;
  std::unique_ptr<OutputFile> file = fs.createBeside(name, tempName);
  try {
    // Large blocks keep the system calls few; each is checked on its own.
    constexpr std::size_t kBlock = 1 << 20;
    for (std::size_t at = 0; at < data.size(); at += kBlock)
      file->write(data.data() + at, std::min(kBlock, data.size() - at));
    commitFile(fs, *file, tempName, name);
  } catch (...) {
    file.reset();
    fs.remove(tempName);
    throw;
  }
}
}  // namespace meteotab
