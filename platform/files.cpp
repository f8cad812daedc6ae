// The real file system through POSIX calls, and the mapping of errno values
// onto the program's messages.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace meteotab {
namespace {

constexpr std::size_t kMaxNameChars = 259;

// Whether the folder part of `name` exists as a folder.
bool folderExists(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return true;  // the working folder
  std::string folder = slash == 0 ? std::string("/") : name.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Owns a descriptor; the destructor closes it silently unless close() ran.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw ioError(errno);
  }

 private:
  int fd_;
};

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  std::size_t read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw ioError(errno);
    }
  }
  void close() override { fd_.close(); }

 private:
  Descriptor fd_;
};

class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  void write(const char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(fd_.get(), data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw fileError(errno, {});
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void close() override { fd_.close(); }

 private:
  Descriptor fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    int fd;
    do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw fileError(errno, name);
    auto file = std::make_unique<PosixInputFile>(fd);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw Error(ErrorKind::AccessDenied);
    return file;
  }

  std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) override {
    struct stat st;
    bool targetExists = ::stat(target.c_str(), &st) == 0;
    // A file without write permission is read-only for everybody here, root
    // included: it is not replaced.
    if (targetExists && (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0))
      throw Error(ErrorKind::AccessDenied);
    static unsigned counter = 0;
    for (int attempt = 0;; ++attempt) {
      tempName = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
      int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        // The replacement keeps the permissions of the file it replaces.
        if (targetExists) (void)::fchmod(fd, st.st_mode & 07777);
        return std::make_unique<PosixOutputFile>(fd);
      }
      if (errno == EINTR || (errno == EEXIST && attempt < 100)) continue;
      throw fileError(errno, tempName);
    }
  }

  void rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throw fileError(errno, to);
  }

  void remove(const std::string& name) noexcept override { ::unlink(name.c_str()); }
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

void checkFileName(std::string_view name) {
  std::size_t chars = 0;
  for (char c : name) {
    if (c == '\0') throw Error(ErrorKind::InvalidFilename);
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;  // not a continuation byte
  }
  if (chars > kMaxNameChars) throw Error(ErrorKind::InvalidFilename);
}

Error fileError(int err, const std::string& name) {
  switch (err) {
    case ENOENT:
      return Error(folderExists(name) ? ErrorKind::FileNotFound : ErrorKind::InvalidFilename);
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

void adviseHugePages(void* data, std::size_t size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr int kCollapse = 25;  // MADV_COLLAPSE, Linux 6.1 on; older kernels refuse it
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(static_cast<std::uintptr_t>(page) - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0)
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, kCollapse);
#else
  (void)data;
  (void)size;
#endif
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
    file->close();
    fs.rename(tempName, name);
  } catch (...) {
    file.reset();
    fs.remove(tempName);
    throw;
  }
}

}  // namespace meteotab
