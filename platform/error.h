// SPDX-License-Identifier: GPL-3.0-or-later
// The one error type of the program: a failure ends the whole command and
// carries the message the user sees.
//
// How to fail: the core throws Error, made by the constructor of its kind
// (Error(ErrorKind::X) for a kind with a fixed message, ioError and
// invalidInteger for the two that carry a number or a text), and lets
// std::bad_alloc pass. Each command's edge (a window handler, one station of
// the command line) catches everything once and turns it into what the user
// sees with currentError() and boxText(). An error may carry its place (the
// file, the line, the field): atPlace() adds it, and what() stays the bare
// message, so that a box shows the place on a line of its own and the command
// line puts it in front (failureText of cli/output.h).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace meteotab {

enum class ErrorKind {
  FileNotFound,           // "File not found"
  InvalidFilename,        // "Invalid filename": a folder in the name does not exist, or the name is
                          // unusable
  AccessDenied,           // "File access denied"
  NotRegularFile,         // "Not a regular file": a FIFO, a device or a socket where a file is read
  TooManyOpenFiles,       // "Too many open files"
  InvalidNumericInput,    // "Invalid numeric input"
  FloatingPointOverflow,  // "Floating point overflow"
  FileTooLarge,           // "File too large": beyond the file-size limit of the process or the
                          // file system
  IoError,                // "I/O error %d" with the system's error number: ioError()
  InvalidInteger,         // "'%s' is not a valid integer value": invalidInteger()
  RangeCheck,             // "Range check error"
  OutOfMemory,            // "Out of memory"
  NoRecords,              // "No observation records in file"
  TooManyRecords,         // "More than 1000000 observation records in file"
  NoData,                 // "No observation file imported"
  BadRecord,              // a line of a station file that does not fit its layout; the message names the line
};

// The message of a kind with a fixed one; nullptr for the kinds that carry a
// number or a text.
constexpr const char* fixedMessage(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FileNotFound: return "File not found";
    case ErrorKind::InvalidFilename: return "Invalid filename";
    case ErrorKind::AccessDenied: return "File access denied";
    case ErrorKind::NotRegularFile: return "Not a regular file";
    case ErrorKind::TooManyOpenFiles: return "Too many open files";
    case ErrorKind::InvalidNumericInput: return "Invalid numeric input";
    case ErrorKind::FloatingPointOverflow: return "Floating point overflow";
    case ErrorKind::FileTooLarge: return "File too large";
    case ErrorKind::RangeCheck: return "Range check error";
    case ErrorKind::OutOfMemory: return "Out of memory";
    case ErrorKind::NoRecords: return "No observation records in file";
    case ErrorKind::TooManyRecords: return "More than 1000000 observation records in file";
    case ErrorKind::NoData: return "No observation file imported";
    case ErrorKind::IoError:
    case ErrorKind::InvalidInteger:
    case ErrorKind::BadRecord: return nullptr;
  }
  return nullptr;
}

// A kind named in the code that has a fixed message. The check runs at
// compile time: Error(ErrorKind::IoError) does not compile.
class FixedErrorKind {
 public:
  consteval FixedErrorKind(ErrorKind kind) : kind_(kind) {  // NOLINT: converts on purpose
    if (fixedMessage(kind) == nullptr) throw "this kind carries a number or a text";
  }
  constexpr ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

class Error : public std::runtime_error {
 public:
  explicit Error(FixedErrorKind kind) : Error(kind.kind(), fixedMessage(kind.kind())) {}
  ErrorKind kind() const noexcept { return kind_; }
  // The system's error number of an I/O error (ioError); 0 for the others.
  int systemErrorNumber() const noexcept { return systemErrorNumber_; }
  // Where the error happened ("data/F21946V4.m02, line 500, field 6: '4O'"); empty
  // when it has no place.
  const std::string& place() const noexcept { return place_; }

 private:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  friend Error ioError(int systemErrorNumber);
  friend Error invalidInteger(std::string_view text);
  friend Error badRecord(std::string_view message);
  friend Error inContext(std::string_view context, const Error& error);
  friend Error atPlace(std::string_view place, const Error& error);

  ErrorKind kind_;
  int systemErrorNumber_ = 0;
  std::string place_;
};

// "I/O error %d".
Error ioError(int systemErrorNumber);

// "'<text>' is not a valid integer value".
Error invalidInteger(std::string_view text);

// The same error, kind and number, with "<context>: " before its message
// ("network_qc.csv: I/O error 28"), for a command line that names the file.
Error inContext(std::string_view context, const Error& error);

// The same error, its message unchanged, with `place` in front of the place
// it had: atPlace("F21946V4.m02", e) of an error at "line 500, field 6: '4O'"
// is at "F21946V4.m02, line 500, field 6: '4O'".
Error atPlace(std::string_view place, const Error& error);

// A station file that cannot be converted: the message names the line, the
// folder or the index (kind BadRecord).
Error badRecord(std::string_view message);

// The Error a command ends with, for the exception being handled: an Error as
// it is, std::bad_alloc as OutOfMemory. Call it only inside a catch block at a
// command's edge. Any other exception, which the program never throws, is
// thrown on.
Error currentError();

// The message of the exception being handled, for the user: currentError()'s,
// the what() of any other std::exception (a fault of a library), or "Unknown
// error". Call it only inside a catch block. Never throws but for
// std::bad_alloc.
std::string currentFailureMessage();

// The text the error box shows: the message with a full stop appended when its
// last byte is above "." ("File not found" -> "File not found."). A message
// ending in a UTF-8 letter gets the full stop too, as its last byte is above 127.
std::string boxText(std::string_view message);

// The text the error box shows for an Error: boxText() of its message and,
// when it has a place, the place as a second line
// ("Invalid numeric input.\nF21946V4.m02, line 500, field 6: '4O'").
std::string boxText(const Error& error);

// boxText() of the exception being handled: an Error's with its place,
// otherwise that of currentFailureMessage(). Call it only inside a catch
// block. Never throws but for std::bad_alloc.
std::string currentBoxText();

}  // namespace meteotab
