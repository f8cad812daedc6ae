// SPDX-License-Identifier: GPL-3.0-or-later
// The constructors of the kinds that carry a value, and the one translation of
// a command's failure.
#include "platform/error.h"

#include <exception>
#include <new>

namespace meteotab {

// Builds the Errors whose kinds carry a number or a text, and copies of an Error with a context or
// place added. Inside a catch block, currentError rethrows the exception in flight and sorts it by
// type, and boxText and currentBoxText turn the result into the text an error box shows.
Error ioError(int systemErrorNumber) {
  Error error(ErrorKind::IoError, "I/O error " + std::to_string(systemErrorNumber));
  error.systemErrorNumber_ = systemErrorNumber;
  return error;
}

Error inContext(std::string_view context, const Error& error) {
  std::string message(context);
  message += ": ";
  message += error.what();
  Error result(error.kind(), message);
  // The private constructor sets only kind and message, so the number and place are copied here or
  // lost.
  result.systemErrorNumber_ = error.systemErrorNumber_;
  result.place_ = error.place_;
  return result;
}

Error atPlace(std::string_view place, const Error& error) {
  Error result = error;
  std::string text(place);
  if (!error.place_.empty()) {
    text += ", ";
    text += error.place_;
  }
  result.place_ = std::move(text);
  return result;
}

Error badRecord(std::string_view message) {
  return Error(ErrorKind::BadRecord, std::string(message));
}

Error invalidInteger(std::string_view text) {
  std::string message = "'";
  message += text;
  message += "' is not a valid integer value";
  return Error(ErrorKind::InvalidInteger, message);
}

Error currentError() {
  try {
    throw;
  } catch (const Error& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory);
  }
}

std::string currentFailureMessage() {
  try {
    return currentError().what();
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return "Unknown error";
  }
}

std::string boxText(std::string_view message) {
  std::string text(message);
  // The cast makes bytes 128 to 255 count as above '.'; "I/O error 28" gets a full stop, and text
  // ending in '.' or ')' does not.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string boxText(const Error& error) {
  std::string text = boxText(std::string_view(error.what()));
  if (!error.place().empty()) {
    text += '\n';
    text += error.place();
  }
  return text;
}

std::string currentBoxText() {
  try {
    return boxText(currentError());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return boxText(std::string_view(currentFailureMessage()));
  }
}

}  // namespace meteotab
