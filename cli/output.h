// What meteotab-cli prints: messages as single lines, the progress line of a
// run over several stations, and the network files that gather the stations'
// report rows.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/csv.h"
#include "analysis/report.h"
#include "platform/files.h"

namespace meteotab {

// A message as one line of text that a terminal shows as it is: control
// characters (C0, DEL, and C1 in UTF-8) are written as escapes, "\n", "\r",
// "\t" or "\x1b"; every other byte is kept.
std::string escapedLine(std::string_view message);

// The text of a failure as the CLI prints it: the error box's text on one line.
std::string failureText(std::string_view message);

// The text of the exception in flight, whatever its type. REQUIRES: called in
// a catch block.
std::string currentFailureText();

// The progress line of a run over several stations, kept on `err`: the step,
// shown before it starts, and its clearing before the step's result is printed.
void showStep(std::ostream& err, std::size_t step, std::size_t total, std::string_view what);
void clearStep(std::ostream& err);

// The network files of a run over several stations: one per file of each
// chosen report, in order, each gathering the rows of every station.
class NetworkFiles {
 public:
  // Opens them (none without reports). Throws Error.
  NetworkFiles(FileSystem& fs, std::string_view folder, const std::vector<const analysis::ReportKind*>& reports);
  // Appends a station's texts, one per file (an empty text adds nothing).
  // Throws Error at the first file that fails.
  void append(int station, std::string_view code, const std::vector<std::string>& csv);
  // Replaces every target, flushed together and the folder once. Throws Error.
  void commit(FileSystem& fs);

 private:
  std::vector<std::unique_ptr<analysis::NetworkCsv>> files_;
};

}  // namespace meteotab
