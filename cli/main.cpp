// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of meteotab-cli, and of meteotab-netcdf, the same program with
// the NetCDF output. The plots need Qt and the NetCDF output libnetcdf, which
// meteotab-cli does not link (so that it starts without the dynamic loader):
// with --plots it hands the run over to meteotab-plots, with --netcdf alone to
// meteotab-netcdf, each installed beside it and taking the same arguments.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/cli.h"
#include "platform/error.h"

namespace {

// The folder of this program's file, with its closing separator, or empty
// when it cannot be told.
std::string ownFolder(const char* argv0) {
  std::string path;
#ifdef __linux__
  std::string link(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", link.data(), link.size());
  if (n > 0 && static_cast<std::size_t>(n) < link.size()) path.assign(link.data(), static_cast<std::size_t>(n));
#endif
  if (path.empty() && argv0 != nullptr) path = argv0;
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

#ifndef _WIN32
// What drawing needs of the process that the limits it inherits can deny:
// Qt loads its platform plugin, fonts and libraries through many files and a
// large address space. Empty when the limits allow it, else the reason.
std::string plotsLimitProblem() {
  constexpr rlim_t kFiles = 64;
  constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kFiles) {
    return "drawing needs at least " + std::to_string(kFiles) + " open files, the limit is " +
           std::to_string(limit.rlim_cur) + " (ulimit -n)";
  }
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kAddressSpace) {
    return "drawing needs at least " + std::to_string(kAddressSpace >> 20) + " MB of address space, the limit is " +
           std::to_string(limit.rlim_cur >> 20) + " MB (ulimit -v)";
  }
  return {};
}
#endif

// A program that takes a run over from this one, and what is told when it
// does not finish.
struct HandOver {
  const char* program;   // its name, without the folder
  const char* option;    // the option it is run for
  const char* unfinished;  // what a bad exit status leaves undone (Windows)
  const char* before;      // what an abnormal end came before (POSIX)
};

constexpr HandOver kPlots{"meteotab-plots", "--plots", "the plots were not all drawn", "before its plots were drawn"};
constexpr HandOver kNetcdf{"meteotab-netcdf", "--netcdf", "the NetCDF file was not written",
                           "before its NetCDF file was written"};

// Runs the hand-over's program with this run's arguments and returns its exit
// status: 0, 1 or 2 as it gives them; any other end (a signal, a library that
// cannot be loaded) is told on standard error and gives 1, the files written
// until then staying.
int runHandOver(const HandOver& to, char** argv) {
  const std::string folder = ownFolder(argv[0]);
#ifdef _WIN32
  const std::string program = folder + to.program + ".exe";
  argv[0] = const_cast<char*>(program.c_str());
  const intptr_t code = _spawnv(_P_WAIT, program.c_str(), argv);
  if (code >= 0 && code <= 2) return static_cast<int>(code);
  if (code > 2) {
    std::cerr << "meteotab-cli: " << program << " ended with status " << code << "; " << to.unfinished << '\n';
    return meteotab::kExitFailure;
  }
#else
  // Found beside this program; without a folder (started through the PATH
  // on a system without /proc), through the PATH as well.
  const std::string program = folder + to.program;
  argv[0] = const_cast<char*>(program.c_str());
  // The child tells a failed exec through this pipe, closed by a good one.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    std::cerr << "meteotab-cli: cannot run " << program << " for " << to.option << ": " << std::strerror(errno)
              << '\n';
    return meteotab::kExitFailure;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    if (folder.empty()) {
      ::execvp(program.c_str(), argv);
    } else {
      ::execv(program.c_str(), argv);
    }
    const int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int execError = 0;
  ssize_t n;
  do n = ::read(report[0], &execError, sizeof execError);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (pid < 0) execError = errno;
  int status = 0;
  if (pid > 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pid > 0 && n != static_cast<ssize_t>(sizeof execError)) {
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 2) return WEXITSTATUS(status);
    std::cerr << "meteotab-cli: " << program << " ended "
              << (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                            std::string(::strsignal(WTERMSIG(status))) + ")"
                                      : "with status " + std::to_string(WEXITSTATUS(status)))
              << ' ' << to.before << "; the files written before stay\n";
    return meteotab::kExitFailure;
  }
  errno = execError;
#endif
  std::cerr << "meteotab-cli: cannot run " << program << " for " << to.option << ": " << std::strerror(errno) << '\n';
  return meteotab::kExitFailure;
}

}  // namespace

#ifndef METEOTAB_PROGRAM_NAME
#define METEOTAB_PROGRAM_NAME "meteotab-cli"
#endif

int main(int argc, char** argv) {
  const meteotab::CliOutcome outcome = meteotab::runCliProgram(argc, argv, {}, {}, METEOTAB_PROGRAM_NAME);
  if (outcome.handOverToNetcdf) return runHandOver(kNetcdf, argv);
  if (!outcome.handOverToPlots) return outcome.exitStatus;
#ifndef _WIN32
  // Limits that would keep the plot program from starting or drawing: the
  // run is made here, every station's plots failing with the reason.
  if (const std::string problem = plotsLimitProblem(); !problem.empty()) {
    const meteotab::PlotWriter refuse = [&problem](meteotab::analysis::StationAnalysis&,
                                                   const meteotab::PlotRequest&, meteotab::FileSystem&) -> int {
      throw meteotab::badRecord("cannot draw: " + problem);
    };
    return meteotab::runCliProgram(argc, argv, refuse).exitStatus;
  }
#endif
  return runHandOver(kPlots, argv);
}
