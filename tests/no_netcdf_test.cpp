// SPDX-License-Identifier: GPL-3.0-or-later
// meteotab-cli built without libnetcdf: --netcdf is refused with the reason,
// before anything is read or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/test_util.h"

namespace meteotab {
namespace {

TEST(NoNetcdfTest, TheOptionSaysThisBuildHasNone) {
  testing::TempDir dir;
  // A readable station file is in place, so the refusal cannot come from a missing input.
  testing::writeFile(dir.path() / "F20674V4.m02", "0 1990 1 1 0 -150 0 -120 0 -95 0 5 0 0\n");
  const std::string path = (dir.path() / "run.nc").string();
  std::vector<std::string> args{"meteotab-cli", "--folder", dir.folder(), "--station", "1",
                                "--netcdf",     path};
  std::vector<char*> argv;
  // argv points into the strings held by args, which must not grow or be destroyed before runCli
  // returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  std::ostringstream out, err;
  // The refusal has the usage exit status, the same as a malformed command line.
  EXPECT_EQ(runCli(static_cast<int>(argv.size()), argv.data(), out, err, false).exitStatus,
            kExitUsage);
  EXPECT_NE(err.str().find("this build of meteotab-cli has no NetCDF output"), std::string::npos)
      << err.str();
  EXPECT_EQ(out.str(), "");
  // The NetCDF path must not be created, not even as an empty file.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace meteotab
