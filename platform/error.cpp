// Messages of the error kinds.
#include "platform/error.h"

namespace meteotab {
namespace {

const char* fixedMessage(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FileNotFound: return "File not found";
    case ErrorKind::InvalidFilename: return "Invalid filename";
    case ErrorKind::AccessDenied: return "File access denied";
    case ErrorKind::TooManyOpenFiles: return "Too many open files";
    case ErrorKind::FileTooLarge: return "File too large";
    case ErrorKind::InvalidNumericInput: return "Invalid numeric input";
    case ErrorKind::FloatingPointOverflow: return "Floating point overflow";
    case ErrorKind::RangeCheck: return "Range check error";
    case ErrorKind::OutOfMemory: return "Out of memory";
    case ErrorKind::NoRecords: return "No observation records in file";
    case ErrorKind::NoData: return "No observation file imported";
    case ErrorKind::IoError:
    case ErrorKind::InvalidInteger: break;  // these carry a number or a text
  }
  return "Unknown error";
}

}  // namespace

Error::Error(ErrorKind kind) : std::runtime_error(fixedMessage(kind)), kind_(kind) {}

Error ioError(int systemErrorNumber) {
  return Error(ErrorKind::IoError, "I/O error " + std::to_string(systemErrorNumber));
}

std::string boxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace meteotab
