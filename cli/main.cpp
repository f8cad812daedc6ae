// Entry point of meteotab-cli. The plots need Qt, which this program does not
// link: with --plots it hands the run over to meteotab-plots, installed beside
// it, which takes the same arguments.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "cli/cli.h"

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

// Runs meteotab-plots with this run's arguments in place of this process;
// returns only when that fails.
int runPlots(char** argv) {
  const std::string folder = ownFolder(argv[0]);
#ifdef _WIN32
  const std::string program = folder + "meteotab-plots.exe";
  argv[0] = const_cast<char*>(program.c_str());
  const intptr_t code = _spawnv(_P_WAIT, program.c_str(), argv);
  if (code >= 0) return static_cast<int>(code);
#else
  // Found beside this program; without a folder (started through the PATH
  // on a system without /proc), through the PATH as well.
  const std::string program = folder + "meteotab-plots";
  argv[0] = const_cast<char*>(program.c_str());
  if (folder.empty()) {
    ::execvp(program.c_str(), argv);
  } else {
    ::execv(program.c_str(), argv);
  }
#endif
  std::cerr << "meteotab-cli: cannot run " << program << " for --plots: " << std::strerror(errno) << '\n';
  return meteotab::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  const meteotab::CliOutcome outcome = meteotab::runCliProgram(argc, argv);
  return outcome.handOverToPlots ? runPlots(argv) : outcome.exitStatus;
}
