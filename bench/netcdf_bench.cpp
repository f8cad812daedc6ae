// SPDX-License-Identifier: GPL-3.0-or-later
// The NetCDF output of the whole network: 223 synthetic stations of 45000
// days each (about 10 million station-days, 1900 to 2023), written as
// netCDF-4 (BM_NetcdfWrite/0) and netCDF-3 (BM_NetcdfWrite/1) from series
// already in memory; the counters give the file's size and its ratio to the
// station files'. BM_NetcdfRun is the whole meteotab-cli run with --netcdf
// (import, series and file, 2 workers), BM_ImportRun the same run without it.
// Everything goes to tmpfs where there is one, so that the disk is not timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/series.h"
#include "bench/generator.h"
#include "cli/cli.h"
#include "netcdf/netcdf.h"
#include "observations/import.h"
#include "stations/stations.h"

namespace meteotab::bench {
namespace {

constexpr int kRecords = 45000;

class Network {
 public:
  static const Network& instance() {
    static const Network network;
    return network;
  }
  const std::string& folder() const { return folder_; }
  const std::vector<netcdf::StationSeries>& stations() const { return stations_; }
  double stationBytes() const { return stationBytes_; }

 private:
  Network() {
    const std::filesystem::path base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "meteotab-netcdf-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + base.string());
    root_ = pattern;
    folder_ = pattern + "/";
    for (int n = 1; n <= kStationCount; ++n) {
      const std::string code(*lookupFileCode(n));
      const std::string text = generateObservations(kRecords, static_cast<std::uint64_t>(n),
                                                    std::stoi(code.substr(1, 5)));
      stationBytes_ += static_cast<double>(text.size());
      std::ofstream out(root_ / (code + ".m02"), std::ios::binary);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!out) throw std::runtime_error("cannot write the network");
      out.close();
      ObservationData data;
      importObservations(data, n, folder_);
      stations_.push_back(netcdf::stationSeries(n, analysis::buildDailySeries(data)));
    }
  }
  ~Network() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path root_;
  std::string folder_;
  std::vector<netcdf::StationSeries> stations_;
  double stationBytes_ = 0;
};

void BM_NetcdfWrite(benchmark::State& state) {
  const Network& network = Network::instance();
  const std::string path = network.folder() + "network.nc";
  const netcdf::WriteOptions options{state.range(0) != 0, "meteotab-bench", network.folder()};
  for (auto _ : state) netcdf::writeStations(systemFileSystem(), path, network.stations(), options);
  const auto size = static_cast<double>(std::filesystem::file_size(path));
  state.counters["MB"] = size / 1e6;
  state.counters["of_station_files"] = size / network.stationBytes();
  state.counters["station_days"] = kStationCount * static_cast<double>(kRecords);
}
BENCHMARK(BM_NetcdfWrite)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void runCli(benchmark::State& state, bool netcdf) {
  const Network& network = Network::instance();
  std::vector<std::string> args = {"meteotab-cli", "--folder", network.folder(), "--station", "all",
                                   "--jobs",       "2"};
  if (netcdf) {
    args.push_back("--netcdf");
    args.push_back(network.folder() + "run.nc");
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    std::ostringstream out, err;
    if (meteotab::runCli(static_cast<int>(args.size()), argv.data(), out, err, false).exitStatus !=
        kExitSuccess) {
      state.SkipWithError(("the run failed: " + err.str()).c_str());
      return;
    }
  }
}
void BM_NetcdfRun(benchmark::State& state) { runCli(state, true); }
void BM_ImportRun(benchmark::State& state) { runCli(state, false); }
BENCHMARK(BM_NetcdfRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace meteotab::bench

BENCHMARK_MAIN();
