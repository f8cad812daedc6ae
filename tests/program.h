// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a built program of the project as a user would, in a process of its
// own, and catches its exit code and output (POSIX only).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace meteotab::testing {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit by itself (a signal)
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::filesystem::path cwd;  // the folder it runs in; the test's own when empty
  bool terminalErr = false;   // its standard error a terminal, read back into `err`
  std::string outPath;        // its standard output goes to this file (`out` stays empty)
  std::optional<std::uint64_t> fileSizeLimit;  // its limit on the size of a file it writes
  // Called in the new process just before the program starts; a result other
  // than 0 ends that process with it as the exit code.
  std::function<int()> beforeStart;
};

// Exit codes of the new process when it fails before the program starts.
constexpr int kSetupFailed = 126;
constexpr int kNotStarted = 127;

// Runs `program` with `args` and waits for it to end. Its standard output and
// error go to files, read back once it has ended.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramOptions& options = {});

// The dynamic section of `program` as `readelf -d` prints it; empty when
// readelf cannot be run.
std::string dynamicSection(const std::string& program);

}  // namespace meteotab::testing
