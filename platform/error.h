// The one error type of the program: a failure ends the whole command and
// carries the message the user sees.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace meteotab {

enum class ErrorKind {
  FileNotFound,           // "File not found"
  InvalidFilename,        // "Invalid filename": a folder in the name does not exist, or the name is unusable
  AccessDenied,           // "File access denied"
  TooManyOpenFiles,       // "Too many open files"
  InvalidNumericInput,    // "Invalid numeric input"
  FloatingPointOverflow,  // "Floating point overflow"
  FileTooLarge,           // "File too large": beyond the file-size limit of the process or the file system
  IoError,                // "I/O error %d" with the system's error number
  InvalidInteger,         // "'%s' is not a valid integer value"
  RangeCheck,             // "Range check error"
  OutOfMemory,            // "Out of memory"
  NoRecords,              // "No observation records in file"
  NoData,                 // "No observation file imported"
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  explicit Error(ErrorKind kind);  // the fixed message of kinds that have one
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

// "I/O error %d".
Error ioError(int systemErrorNumber);

// The text the error box shows: the message with a full stop appended when its
// last byte is above "." ("File not found" -> "File not found."). A message
// ending in a UTF-8 letter gets the full stop too, as its last byte is above 127.
std::string boxText(std::string_view message);

}  // namespace meteotab
