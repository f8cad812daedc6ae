// Entry point of meteotab-cli.
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  return meteotab::runCli(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
