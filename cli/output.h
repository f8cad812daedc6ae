// SPDX-License-Identifier: GPL-3.0-or-later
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
// An Error as the CLI prints it: its place, when it has one, in front
// ("F21946V4.m02, line 500, field 6: '4O': Invalid numeric input."), and an
// I/O error gains the system's words for its number ("I/O error 28 (No space
// left on device)").
std::string failureText(const Error& error);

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
  // Opens them (none without reports). Throws Error, its message led by the
  // file's name ("network_qc.csv: File access denied").
  NetworkFiles(FileSystem& fs, std::string_view folder, const std::vector<const analysis::ReportKind*>& reports);
  // Appends a station's texts, one per file (an empty text adds nothing). A
  // file whose write fails is given up, not failing the station (see
  // analysis::NetworkCsv). Throws only std::bad_alloc.
  void append(int station, std::string_view code, const std::vector<std::string>& csv);
  // Replaces every target that holds every row and a station's rows, flushed
  // together and the folder once. Each file not replaced is named on `err`
  // with the reason ("network_qc.csv: not replaced: I/O error 28 (No space
  // left on device)"). Returns whether one failed (one without any station's
  // rows is kept, not failed).
  bool commit(FileSystem& fs, std::ostream& err);

 private:
  std::size_t folderSize_ = 0;
  std::vector<std::unique_ptr<analysis::NetworkCsv>> files_;
};

}  // namespace meteotab
