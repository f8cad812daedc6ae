// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal handling on POSIX systems and on Windows.
#include "cli/terminal.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <string_view>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace meteotab {

#ifdef _WIN32
namespace {

// The first call, with the length given as -1, returns the size needed including the terminating
// NUL, so L"ab" gives 3. A size of 1 or less means an empty text or a failure, and both give "".
std::string utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string result(static_cast<std::size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}

HANDLE handleOf(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// GetConsoleMode succeeds only on a console, so a redirect to a file or a pipe counts as no
// console.
bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

// Clears the console line from the cursor to its end; the cursor stays.
void clearToEndOfLine(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(console, &info)) return;
  // The cells cleared are those from the cursor to the end of the buffer row: a width of 120 with
  // the cursor at 30 clears 90. The Fill calls do not move the cursor.
  const SHORT left = static_cast<SHORT>(info.dwSize.X - info.dwCursorPosition.X);
  if (left <= 0) return;
  DWORD written = 0;
  ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(left), info.dwCursorPosition,
                                &written);
  ::FillConsoleOutputAttribute(console, info.wAttributes, static_cast<DWORD>(left),
                               info.dwCursorPosition, &written);
}

// WriteConsoleW takes UTF-16, so the UTF-8 text is converted first. The result is 0 on success or
// the Windows error number.
int writeConsoleText(HANDLE console, std::string_view text) {
  if (text.empty()) return 0;
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return static_cast<int>(::GetLastError());
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  DWORD written = 0;
  if (!::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
    return static_cast<int>(::GetLastError());
  return 0;
}

// A console does not take the "\x1b[K" escape as text, so the text is split at each one and
// clearToEndOfLine runs in its place. For example, "\r\x1b[K[2/5] x" writes "\r", clears the line,
// then writes "[2/5] x".
int writeConsole(HANDLE console, std::string_view text) {
  constexpr std::string_view kClearToEnd = "\x1b[K";
  for (;;) {
    const std::size_t at = text.find(kClearToEnd);
    if (int error = writeConsoleText(console, text.substr(0, at)); error != 0) return error;
    if (at == std::string_view::npos) return 0;
    clearToEndOfLine(console);
    text.remove_prefix(at + kClearToEnd.size());
  }
}

}  // namespace

// The arguments are taken from the wide command line so that they arrive as UTF-8. If parsing
// fails or the count differs from argc, argv is used as it is, keeping the two lists aligned.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) ::LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

bool standardErrorIsTerminal() { return isConsole(handleOf(StandardStream::Error)); }

int writeStandard(StandardStream stream, const char* data, std::size_t size) {
  HANDLE handle = handleOf(stream);
  if (isConsole(handle)) return writeConsole(handle, std::string_view(data, size));
  while (size > 0) {
    DWORD written = 0;
    // WriteFile takes a DWORD length, so writes go in pieces of at most 2^30 bytes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    if (!::WriteFile(handle, data, chunk, &written, nullptr))
      return static_cast<int>(::GetLastError());
    // A write that reports 0 bytes would loop forever, so it is reported as a write fault.
    if (written == 0) return static_cast<int>(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return 0;
}

std::string systemErrorText(int error) {
  char* text = nullptr;
  const DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // FormatMessageA allocates the text itself. An unknown number gives "error N", and the trailing
  // CR, LF and period are removed so the text fits inside parentheses.
  std::string result = size > 0 ? std::string(text, size) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!result.empty() &&
         (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
    result.pop_back();
  return result;
}

void prepareStandardStreams() {
  // Whatever else writes to them (the C library's stderr) writes bytes, as
  // on other systems, not text with CR LF line ends.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

#else

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// Partial writes continue from where they stopped, and a write interrupted by a signal (EINTR) is
// retried.
int writeStandard(StandardStream stream, const char* data, std::size_t size) {
  const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // A write of 0 bytes is turned into EIO, so the loop cannot spin.
      return n == 0 ? EIO : errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::string systemErrorText(int error) { return std::strerror(error); }

void prepareStandardStreams() {}

#endif

}  // namespace meteotab
