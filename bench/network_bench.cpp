// SPDX-License-Identifier: GPL-3.0-or-later
// A run over a network of stations as meteotab-cli makes it, in process: the
// monthly tables of all four variables (BM_NetworkMonthly) and every analysis
// report with its network files (BM_NetworkReports), each with 1, 2 and 4
// workers (--jobs), so that the speed-up from more workers is read off
// side by side. The stations are generated once into a scratch folder on
// tmpfs where there is one, so that the run times the program rather than
// the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "cli/cli.h"
#include "stations/stations.h"

namespace meteotab::bench {
namespace {

constexpr int kStations = 32;
constexpr int kRecords = 20000;  // 1900 to 1954

class Network {
 public:
  static const Network& instance() {
    static const Network network;
    return network;
  }
  const std::string& folder() const { return folder_; }

 private:
  Network() {
    const std::filesystem::path base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "meteotab-network-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + base.string());
    root_ = pattern;
    folder_ = pattern + "/";
    for (int n = 1; n <= kStations; ++n) {
      const std::string code(*lookupFileCode(n));
      const std::string text =
          generateObservations(kRecords, static_cast<std::uint64_t>(n), std::stoi(code.substr(1, 5)));
      std::ofstream out(root_ / (code + ".m02"), std::ios::binary);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!out) throw std::runtime_error("cannot write the network");
    }
  }
  ~Network() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path root_;
  std::string folder_;
};

void runNetwork(benchmark::State& state, std::vector<std::string> what) {
  const Network& network = Network::instance();
  std::vector<std::string> args = {"meteotab-cli", "--folder", network.folder(), "--station",
                                   "all", "--jobs", std::to_string(state.range(0))};
  args.insert(args.end(), what.begin(), what.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    std::ostringstream out, err;
    if (runCli(static_cast<int>(args.size()), argv.data(), out, err, false).exitStatus != kExitSuccess) {
      state.SkipWithError(("the run failed: " + err.str()).c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kStations);
}

void BM_NetworkMonthly(benchmark::State& state) {
  runNetwork(state, {"--type", "monthly", "--vars", "onsx"});
}

// The normals and the base period within the generated years.
void BM_NetworkReports(benchmark::State& state) {
  runNetwork(state, {"--report", "all", "--normals", "1921-1950", "--base", "1921-1950"});
}

BENCHMARK(BM_NetworkMonthly)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkReports)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meteotab::bench

BENCHMARK_MAIN();
