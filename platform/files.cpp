// SPDX-License-Identifier: GPL-3.0-or-later
// The real file system through POSIX calls. The build takes this file on every system but
// Windows, which has files_windows.cpp instead; what both share is in
// replace.cpp.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/posix.h"
#include "platform/internal/temporary.h"

namespace meteotab {
namespace {

// The folder part of `name`: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : name.substr(0, slash);
}

// Temporary files (platform/internal/temporary.h) go into the folder of their
// target. The process that writes one holds an exclusive lock on it until it
// is renamed or removed; a file of that form that nobody holds locked is a
// leftover of a process that was killed, and a later run removes it.
std::string temporaryName(const std::string& folder) {
  TempRandomBytes random;
  if (::getrandom(random.data(), random.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(random.size()))
    random = weakRandomBytes(static_cast<std::uint64_t>(::getpid()));
  return folder + "/" + temporaryFileName(random);
}

PendingNames<char, 4096> gPending;

void rememberPending(const std::string& name) noexcept { gPending.remember(name); }
void forgetPending(const std::string& name) noexcept { gPending.forget(name); }

// Removes the leftover temporary files in `folder`: those that no process
// holds locked. Each folder is looked at once per process.
void removeLeftovers(const std::string& folder) {
  if (!firstSweepOf(folder)) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(std::string_view(entry->d_name))) continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // Holding the lock, and the name still being that file, it is nobody's:
    // its writer takes the lock before it writes, and checks after taking
    // it that the file still has its name.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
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
  void setSizeHint(std::size_t size) { size_ = size; }
  std::size_t sizeHint() const override { return size_; }
  std::size_t read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw ioError(errno);
    }
  }
  void rewind() override {
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) throw ioError(errno);
  }
  void close() override { fd_.close(); }

 private:
  Descriptor fd_;
  std::size_t size_ = 0;
};

class PosixOutputFile final : public OutputFile {
 public:
  // `name` is empty for an anonymous file, which link() names in `folder`.
  PosixOutputFile(int fd, std::string folder, std::string name)
      : fd_(fd), folder_(std::move(folder)), name_(std::move(name)) {}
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
  void sync() override {
    if (::fdatasync(fd_.get()) != 0) throw fileError(errno, {});
  }
  void startSync() noexcept override {
#if defined(__linux__)
    (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  std::string link() override {
    if (!name_.empty()) return name_;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0;; ++attempt) {
      std::string name = temporaryName(folder_);
      // Remembered first: a signal between the link and the remembering
      // would otherwise leave the name behind.
      rememberPending(name);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(name);
        return name_;
      }
      const int err = errno;
      forgetPending(name);
      if (err == EEXIST && attempt < 100) continue;
      throw fileError(err, name);
    }
  }
  void close() override { fd_.close(); }

 private:
  Descriptor fd_;
  std::string folder_;
  std::string name_;
};

// Whether anonymous files can be linked in: the link goes through the
// process's descriptor folder. The tests set METEOTAB_TEST_NAMED_TEMPORARY_FILES
// to 1 to take the named files of file systems without anonymous ones (none of
// ext4, tmpfs or ramfs lacks them), so that a crash test runs through them.
bool canLinkAnonymousFiles() {
  static const bool can = ::access("/proc/self/fd", F_OK) == 0;
  if (!can) return false;
  const char* forced = std::getenv("METEOTAB_TEST_NAMED_TEMPORARY_FILES");
  return forced == nullptr || std::string_view(forced) != "1";
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    // Without O_NONBLOCK the open of a FIFO would wait for a writer; what is
    // opened is then looked at before anything is read from it.
    int fd;
    do fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw fileError(errno, name);
    auto file = std::make_unique<PosixInputFile>(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) throw fileError(errno, name);
    if (S_ISDIR(st.st_mode)) throw Error(ErrorKind::AccessDenied);
    if (!S_ISREG(st.st_mode)) throw Error(ErrorKind::NotRegularFile);
    file->setSizeHint(static_cast<std::size_t>(st.st_size));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw ioError(errno);
    return file;
  }

  std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) override {
    struct stat st;
    bool targetExists = ::stat(target.c_str(), &st) == 0;
    // A file without write permission is read-only for everybody here, root
    // included: it is not replaced.
    if (targetExists && (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0))
      throw Error(ErrorKind::AccessDenied);
    const std::string folder = folderOf(target);
    removeLeftovers(folder);
    const mode_t mode = targetExists ? (st.st_mode & 07777) : 0666;
    tempName.clear();

    if (canLinkAnonymousFiles()) {
      int fd;
      do fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        // The replacement keeps the permissions of the file it replaces.
        if (targetExists) (void)::fchmod(fd, mode);
        (void)::flock(fd, LOCK_EX | LOCK_NB);  // nobody else can see it yet
        return std::make_unique<PosixOutputFile>(fd, folder, std::string());
      }
      // A file system or a kernel without anonymous files refuses them with
      // one of these; every other failure is that of the target.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw fileError(errno, target);
    }

    for (int attempt = 0;; ++attempt) {
      std::string name = temporaryName(folder);
      rememberPending(name);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int err = errno;
        forgetPending(name);
        if (err == EINTR || (err == EEXIST && attempt < 100)) continue;
        throw fileError(err, target);
      }
      // A later run removes such a file only when it can lock it: lost to
      // such a run between the open and the lock, the file has no name any
      // more (or is locked by it), and a fresh name is tried.
      struct stat held;
      if ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ||
          (::fstat(fd, &held) == 0 && held.st_nlink == 0)) {
        ::close(fd);
        forgetPending(name);
        if (attempt < 100) continue;
        throw fileError(EEXIST, target);
      }
      if (targetExists) (void)::fchmod(fd, mode);
      tempName = name;
      return std::make_unique<PosixOutputFile>(fd, folder, std::move(name));
    }
  }

  void rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throw fileError(errno, to);
    forgetPending(from);
  }

  void syncFolder(const std::string& name) override {
    int fd;
    do fd = ::open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw fileError(errno, name);
    Descriptor folder(fd);
    // A file system that cannot flush a folder says so with EINVAL: its
    // renames are as safe as they get there.
    if (::fsync(fd) != 0 && errno != EINVAL) throw fileError(errno, name);
    folder.close();
  }

  void remove(const std::string& name) noexcept override {
    if (name.empty()) return;
    ::unlink(name.c_str());
    forgetPending(name);
  }

  std::vector<std::string> listFolder(const std::string& folder) override {
    const std::string path = folder.empty() ? std::string(".") : folder;
    DIR* opened;
    do opened = ::opendir(path.c_str());
    while (opened == nullptr && errno == EINTR);
    if (opened == nullptr) throw fileError(errno, path);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) {
        if (errno != 0) throw ioError(errno);
        return names;
      }
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
    }
  }

  bool folderOfFileExists(const std::string& name) noexcept override { return folderExists(name); }
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

bool folderExists(const std::string& name) noexcept {
  try {
    struct stat st;
    return ::stat(folderOf(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (...) {
    return false;  // no memory for the folder's name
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

void removeTemporaryFiles() noexcept {
  gPending.forEachPublished([](const char* path) { ::unlink(path); });
}

}  // namespace meteotab
