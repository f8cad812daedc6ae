// SPDX-License-Identifier: GPL-3.0-or-later
// The CLI's lines and network files.
#include "cli/output.h"

#include <algorithm>

#include "cli/terminal.h"

#include <exception>

#include "platform/error.h"

namespace meteotab {

// Each byte is handled on its own. LF, CR and TAB get their named escapes, and other control bytes
// get a two-digit hex escape taken from kHex. For example, ESC 0x1B gives 0x1B >> 4 = 1 and 0x1B &
// 15 = 11, so it comes out as "\x1b".
std::string escapedLine(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  // Escapes only lengthen the text, so the result is at least as long as the message.
  line.reserve(message.size());
  auto escape = [&line](unsigned char c) {
    line += "\\x";
    line += kHex[c >> 4];
    line += kHex[c & 15];
  };
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < message.size() && static_cast<unsigned char>(message[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(message[i + 1]) <= 0x9F) {
      escape(c);  // U+0080 to U+009F, such as the one-character CSI
      // The ++i takes in the continuation byte, so the loop never sees it on its own; C2 9B
      // becomes "\xc2\x9b". A C2 followed by 0xA0 or above is a printable character and is kept.
      escape(static_cast<unsigned char>(message[++i]));
    } else {
      // Multi-byte UTF-8 sequences and bytes that are not valid UTF-8 are copied unchanged.
      line += static_cast<char>(c);
    }
  }
  return line;
}

// The escaping runs after boxText, so any line break in the box's text comes out as "\n" and the
// failure stays on one line.
std::string failureText(std::string_view message) { return escapedLine(boxText(message)); }

std::string failureText(const Error& error) {
  std::string message;
  if (!error.place().empty()) message = error.place() + ": ";
  message += error.what();
  // A system error number of 0 means the error has no system cause, and no parenthesis is added.
  if (error.systemErrorNumber() != 0) message += " (" + systemErrorText(error.systemErrorNumber()) + ")";
  return failureText(message);
}

std::string currentFailureText() {
  try {
    return failureText(currentError());
  } catch (...) {  // neither Error nor std::bad_alloc: a fault of the program, or of a library
    // This is reached when currentError itself throws; the text then comes from
    // currentFailureMessage instead.
    return failureText(std::string_view(currentFailureMessage()));
  }
}

namespace {
// CR moves back to the first column and ESC [K erases to the end of the line, so each new progress
// line overwrites the last.
constexpr std::string_view kClearLine = "\r\x1b[K";
}  // namespace

void showStep(std::ostream& err, std::size_t step, std::size_t total, std::string_view what) {
  // The line has no newline, so the flush is what makes it appear at once.
  err << kClearLine << '[' << step << '/' << total << "] " << what << std::flush;
}

void clearStep(std::ostream& err) { err << kClearLine << std::flush; }

// Files are created report by report, then file by file in each report, which is the order the
// station texts passed to append must follow. folderSize_ lets commit strip the folder text from
// each target's name.
NetworkFiles::NetworkFiles(FileSystem& fs, std::string_view folder,
                           const std::vector<const analysis::ReportKind*>& reports)
    : folderSize_(folder.size()) {
  for (const analysis::ReportKind* kind : reports) {
    for (const analysis::ReportFileKind& file : kind->files) {
      const std::string name = "network_" + std::string(file.name) + ".csv";
      try {
        files_.push_back(std::make_unique<analysis::NetworkCsv>(fs, std::string(folder) + name, file.header));
      } catch (const Error& e) {
        throw inContext(name, e);
      }
    }
  }
}

// csv[file] goes to files_[file]; csv must be in that order and no longer than files_.
void NetworkFiles::append(int station, std::string_view code, const std::vector<std::string>& csv) {
  for (std::size_t file = 0; file < csv.size(); ++file) {
    if (!csv[file].empty()) files_[file]->append(station, code, csv[file]);
  }
}

// Each file is handed to one shared batch, and a file that fails is reported without stopping the
// others. The batch is committed once at the end.
bool NetworkFiles::commit(FileSystem& fs, std::ostream& err) {
  bool failed = false;
  FileBatch batch(fs);
  for (auto& file : files_) {
    const std::string name = file->target().substr(folderSize_);
    try {
      switch (file->finish(batch)) {
        case analysis::NetworkCsv::Outcome::Handed:
          break;
        case analysis::NetworkCsv::Outcome::NoRows:
          err << name << ": not replaced: no station's rows to write\n";
          break;
        case analysis::NetworkCsv::Outcome::Failed:
          err << failureText(inContext(name + ": not replaced", *file->failure())) << '\n';
          failed = true;
          break;
      }
    } catch (const Error& e) {
      err << failureText(inContext(name + ": not replaced", e)) << '\n';
      failed = true;
    }
  }
  try {
    batch.commit();
  } catch (const Error& e) {
    // failedName, given the folder length, names the file whose replacement failed, without the
    // folder text.
    const std::string name(batch.failedName(folderSize_));
    err << failureText(inContext(name + ": not replaced", e)) << '\n';
    failed = true;
  }
  return failed;
}

}  // namespace meteotab
