// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/test_util.h"

namespace meteotab::testing {

// Forks a child that redirects its standard output and error and then execs the program; the
// parent drains a terminal's output, waits, and reads the files back. A failed setup step shows as
// exit code kSetupFailed, and a failed execv as kNotStarted.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
  TempDir io;
  const std::string outPath =
      options.outPath.empty() ? (io.path() / "stdout").string() : options.outPath;
  const std::string errPath = (io.path() / "stderr").string();
  int master = -1;
  int slave = -1;
  // When openpty fails, the run is a default ProgramRun with exitCode -1 and no output.
  if (options.terminalErr && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return {};
  }
  // Everything the new process needs is made here: after fork it only makes
  // system calls.
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The argv pointers point into the buffers of `strings`, so `strings` must stay unchanged and
  // alive until execv.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The limit is applied only when fileSizeLimit is set.
  const rlim_t sizeLimit = options.fileSizeLimit ? *options.fileSizeLimit : RLIM_INFINITY;

  const pid_t pid = fork();
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(kSetupFailed);
    const rlimit limit{sizeLimit, sizeLimit};
    if (options.fileSizeLimit && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kSetupFailed);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        options.terminalErr ? slave : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
      _exit(kSetupFailed);
    // The program gets no copy of the terminal's master end.
    if (options.terminalErr) close(master);
    if (options.beforeStart) {
      if (const int code = options.beforeStart(); code != 0) _exit(code);
    }
    execv(argv[0], argv.data());
    _exit(kNotStarted);
  }
  ProgramRun run;
  if (options.terminalErr) {
    // The parent drops its slave copy; otherwise an open slave would keep read from ever failing.
    close(slave);
    // Reading ends with an error once the program has closed the terminal.
    char buffer[4096];
    ssize_t n;
    // Draining before waitpid keeps a program that writes more than the terminal buffers from
    // blocking forever.
    while ((n = read(master, buffer, sizeof buffer)) > 0)
      run.err.append(buffer, static_cast<std::size_t>(n));
    close(master);
  }
  int status = 0;
  // A negative pid means fork failed, so there is no child to wait for.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run " << program;
    return run;
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // With a caller-given outPath, the output stays in that file and `out` stays empty.
  if (options.outPath.empty()) run.out = readFile(outPath);
  if (!options.terminalErr) run.err = readFile(errPath);
  return run;
}

std::string dynamicSection(const std::string& program) {
  std::string text;
  // Single quotes pass the path to the shell as one word; readelf's standard error is not
  // captured.
  FILE* pipe = popen(("readelf -d '" + program + "'").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  pclose(pipe);
  return text;
}

}  // namespace meteotab::testing
