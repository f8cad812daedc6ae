// SPDX-License-Identifier: GPL-3.0-or-later
// The real file system through the Windows API, and the mapping of its error
// codes onto the program's messages (errno values are mapped in replace.cpp). Names are UTF-8 in
// the program and UTF-16 for the system; "\" and "/" both separate folders.
// The build takes this file on Windows in place of files.cpp.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/internal/posix.h"
#include "platform/internal/temporary.h"

namespace meteotab {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The folder part of `name`, as a name the system takes: "." for a bare name,
// "c:" for "c:name", the root itself ("c:\", "\") for a name in a root.
std::string folderOf(const std::string& name) {
  std::size_t cut = name.find_last_of("\\/");
  if (cut == std::string::npos) {
    if (name.size() >= 2 && name[1] == ':') return name.substr(0, 2);
    return ".";
  }
  const bool root = cut == 0 || (cut == 2 && name[1] == ':');
  return name.substr(0, root ? cut + 1 : cut);
}

// UTF-8 to UTF-16. Text that is not UTF-8 names no file: InvalidFilename.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) throw Error(ErrorKind::InvalidFilename);
  std::wstring result(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, result.data(), n);
  return result;
}

// UTF-16 to UTF-8, as the program names files.
std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) throw Error(ErrorKind::InvalidFilename);
  std::string result(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), n, nullptr, nullptr);
  return result;
}

// The error for a failed call with Windows error code `code` on file `name`,
// with the same messages as on other systems; a code without a message of its
// own is "I/O error <code>", as programs on Windows have always shown it.
Error systemError(DWORD code, const std::string& name) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return folderExists(name) ? Error(ErrorKind::FileNotFound)
                                : Error(ErrorKind::InvalidFilename);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return Error(ErrorKind::InvalidFilename);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return Error(ErrorKind::AccessDenied);
    case ERROR_TOO_MANY_OPEN_FILES: return Error(ErrorKind::TooManyOpenFiles);
    case ERROR_FILE_TOO_LARGE: return Error(ErrorKind::FileTooLarge);
    default: return ioError(static_cast<int>(code));
  }
}

Error lastError(const std::string& name) { return systemError(::GetLastError(), name); }

// `folder` joined with `name` by one separator.
std::string joined(const std::string& folder, std::string_view name) {
  if (!folder.empty() && (isSeparator(folder.back()) || folder.back() == ':'))
    return folder + std::string(name);
  return folder + "\\" + std::string(name);
}

// Temporary files (platform/internal/temporary.h) go into the folder of their
// target, as on other systems. The process that writes one keeps it open
// without letting anybody else open it; a file of that form that can be
// opened alone is a leftover of a process that was killed, and a later run
// removes it.
std::string temporaryName(const std::string& folder) {
  TempRandomBytes random;
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    random = weakRandomBytes(::GetCurrentProcessId());
  return joined(folder, temporaryFileName(random));
}

// The names of the temporary files that exist now, for the console's control
// handler to remove.
PendingNames<wchar_t, 1024> gPending;

void rememberPending(const std::wstring& name) noexcept { gPending.remember(name); }
void forgetPending(const std::wstring& name) noexcept { gPending.forget(name); }

// Removes the leftover temporary files in `folder`: those that nobody holds
// open. Each folder is looked at once per process.
void removeLeftovers(const std::string& folder) {
  if (!firstSweepOf(folder)) return;
  const std::wstring pattern =
      wide(joined(folder, std::string(kTempPrefix) + "*" + std::string(kTempSuffix)));
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !isTemporaryName(std::wstring_view(entry.cFileName)))
      continue;
    const std::wstring path = wide(joined(folder, {})) + entry.cFileName;
    // Opened alone (its writer lets nobody else open it) and removed when
    // closed.
    HANDLE file = ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
}

// Owns a handle; the destructor closes it silently unless close() ran.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  void close() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) throw ioError(static_cast<int>(::GetLastError()));
  }

 private:
  HANDLE handle_;
};

// The most one ReadFile or WriteFile call is given.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle) : handle_(handle) {}
  std::size_t read(char* buffer, std::size_t size) override {
    DWORD n = 0;
    if (!::ReadFile(handle_.get(), buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n,
                    nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
      throw systemError(code, {});
    }
    return n;
  }
  void rewind() override {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN))
      throw ioError(static_cast<int>(::GetLastError()));
  }
  void close() override { handle_.close(); }

 private:
  Handle handle_;
};

class WindowsOutputFile final : public OutputFile {
 public:
  WindowsOutputFile(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  void write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD n = 0;
      if (!::WriteFile(handle_.get(), data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n,
                       nullptr))
        throw lastError({});
      if (n == 0) throw ioError(ERROR_WRITE_FAULT);
      data += n;
      size -= n;
    }
  }
  void sync() override {
    if (!::FlushFileBuffers(handle_.get())) throw lastError({});
  }
  std::string link() override { return name_; }
  void close() override { handle_.close(); }

 private:
  Handle handle_;
  std::string name_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    // A folder cannot be opened this way: AccessDenied, as on other systems.
    HANDLE handle = ::CreateFileW(
        wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw lastError(name);
    auto file = std::make_unique<WindowsInputFile>(handle);
    // A device ("NUL", "CON", "COM1") or a pipe is no file to import.
    if (::GetFileType(handle) != FILE_TYPE_DISK) throw Error(ErrorKind::NotRegularFile);
    return file;
  }

  std::unique_ptr<OutputFile> createBeside(const std::string& target,
                                           std::string& tempName) override {
    const DWORD attributes = ::GetFileAttributesW(wide(target).c_str());
    const bool targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (targetExists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
      throw Error(ErrorKind::AccessDenied);
    // The replacement keeps the attributes of the file it replaces (hidden,
    // archive, ...).
    DWORD keep = FILE_ATTRIBUTE_NORMAL;
    if (targetExists) {
      keep = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (keep == 0) keep = FILE_ATTRIBUTE_NORMAL;
    }
    const std::string folder = folderOf(target);
    removeLeftovers(folder);
    tempName.clear();
    for (int attempt = 0;; ++attempt) {
      std::string name = temporaryName(folder);
      const std::wstring wideName = wide(name);
      rememberPending(wideName);
      // Nobody else opens it while it is written; the control handler may
      // still remove it, which the system does once the process has ended.
      HANDLE handle = ::CreateFileW(wideName.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, keep, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        forgetPending(wideName);
        if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
        throw systemError(code, target);
      }
      tempName = name;
      return std::make_unique<WindowsOutputFile>(handle, std::move(name));
    }
  }

  void rename(const std::string& from, const std::string& to) override {
    // Replaces `to` in one step, and returns only once the change is on the
    // disk.
    const std::wstring wideFrom = wide(from);
    if (!::MoveFileExW(wideFrom.c_str(), wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw lastError(to);
    forgetPending(wideFrom);
  }

  // The rename is already written through (MOVEFILE_WRITE_THROUGH): there is
  // nothing left to flush, and Windows offers no flush of a folder to a
  // program without administrator rights.
  void syncFolder(const std::string&) override {}

  void remove(const std::string& name) noexcept override {
    if (name.empty()) return;
    try {
      const std::wstring wideName = wide(name);
      ::DeleteFileW(wideName.c_str());
      forgetPending(wideName);
    } catch (...) {
    }
  }

  std::vector<std::string> listFolder(const std::string& folder) override {
    const std::string path = folder.empty() ? std::string(".") : folder;
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW(wide(joined(path, "*")).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      // A folder missing from a folder that exists is a file not found, as on
      // POSIX, whichever of the two codes Windows gives; a missing folder on
      // the way to it stays an invalid name.
      std::string bare = path;
      while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
      const bool missing = code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND;
      if (missing && ::GetFileAttributesW(wide(bare).c_str()) == INVALID_FILE_ATTRIBUTES && folderExists(bare))
        throw Error(ErrorKind::FileNotFound);
      throw systemError(code, joined(path, "*"));
    }
    std::vector<std::string> names;
    try {
      do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") names.push_back(narrow(name));
      } while (::FindNextFileW(find, &entry));
      const DWORD code = ::GetLastError();
      if (code != ERROR_NO_MORE_FILES) throw systemError(code, path);
    } catch (...) {
      ::FindClose(find);
      throw;
    }
    ::FindClose(find);
    return names;
  }

  bool folderOfFileExists(const std::string& name) noexcept override { return folderExists(name); }
};

}  // namespace

FileSystem& systemFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

bool folderExists(const std::string& name) noexcept {
  try {
    const DWORD attributes = ::GetFileAttributesW(wide(folderOf(name)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } catch (...) {
    return false;
  }
}

void adviseHugePages(void*, std::size_t) noexcept {}

void removeTemporaryFiles() noexcept {
  gPending.forEachPublished([](const wchar_t* path) { ::DeleteFileW(path); });
}

}  // namespace meteotab
