// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the core on synthetic station files: the import at three
// sizes, from the file system and from memory, each export with all four
// variables, and the whole cycle of an import and the three exports.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/generator.h"
#include "export/export.h"
#include "observations/import.h"

namespace meteotab::bench {
namespace {

constexpr int kStation = 1;  // file code F20674V4
constexpr const char* kFileName = "F20674V4.m02";
constexpr std::uint64_t kSeed = 7;

// Generated station files, one folder per size, in a scratch folder on tmpfs
// where there is one, so that the exports time the program rather than the
// disk. Everything is removed at exit.
class Workspace {
 public:
  static Workspace& instance() {
    static Workspace workspace;
    return workspace;
  }

  struct Station {
    std::string folder;  // a data folder text, with its closing "/"
    std::string text;    // the file's bytes
  };

  const Station& station(int records) {
    auto it = stations_.find(records);
    if (it != stations_.end()) return it->second;
    Station station;
    std::string name = "n";
    name += std::to_string(records);
    const std::filesystem::path folder = root_ / name;
    std::filesystem::create_directory(folder);
    station.folder = folder.string() + "/";
    station.text = generateObservations(records, kSeed);
    std::ofstream out(folder / kFileName, std::ios::binary);
    out.write(station.text.data(), static_cast<std::streamsize>(station.text.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + (folder / kFileName).string());
    return stations_.emplace(records, std::move(station)).first->second;
  }

 private:
  Workspace() {
    const std::filesystem::path base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "meteotab-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + base.string());
    root_ = pattern;
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path root_;
  std::map<int, Station> stations_;
};

// Serves one file's bytes from memory, so that the import is timed without
// the system calls; it writes nothing.
class MemoryFileSystem final : public FileSystem {
 public:
  explicit MemoryFileSystem(const std::string& text) : text_(text) {}

  std::unique_ptr<InputFile> openRead(const std::string&) override {
    return std::make_unique<MemoryFile>(text_);
  }
  std::unique_ptr<OutputFile> createBeside(const std::string&, std::string&) override {
    throw Error(ErrorKind::AccessDenied);
  }
  void rename(const std::string&, const std::string&) override {
    throw Error(ErrorKind::AccessDenied);
  }
  void syncFolder(const std::string&) override {}
  void remove(const std::string&) noexcept override {}
  std::vector<std::string> listFolder(const std::string&) override { return {}; }
  bool folderOfFileExists(const std::string&) noexcept override { return true; }

 private:
  class MemoryFile final : public InputFile {
   public:
    explicit MemoryFile(const std::string& text) : text_(text) {}
    std::size_t read(char* buffer, std::size_t size) override {
      const std::size_t n = std::min(size, text_.size() - at_);
      std::memcpy(buffer, text_.data() + at_, n);
      at_ += n;
      return n;
    }
    void rewind() override { at_ = 0; }
    void close() override {}

   private:
    const std::string& text_;
    std::size_t at_ = 0;
  };

  const std::string& text_;
};

void importOnce(benchmark::State& state, ObservationData& data, const std::string& folder,
                FileSystem& fs, int records) {
  const ImportResult result = importObservations(data, kStation, folder, fs);
  benchmark::DoNotOptimize(result);
  if (data.recordCount != records) state.SkipWithError("the import read a wrong record count");
}

// Throughput is counted on the file's size, although the import reads it twice.
void setImportCounters(benchmark::State& state, const Workspace::Station& station, int records) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(station.text.size()));
  state.SetItemsProcessed(state.iterations() * records);
  state.SetComplexityN(records);
}

void BM_Import(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const Workspace::Station& station = Workspace::instance().station(records);
  ObservationData data;
  for (auto _ : state) importOnce(state, data, station.folder, systemFileSystem(), records);
  setImportCounters(state, station, records);
}

void BM_ImportFromMemory(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const Workspace::Station& station = Workspace::instance().station(records);
  MemoryFileSystem fs(station.text);
  ObservationData data;
  for (auto _ : state) importOnce(state, data, station.folder, fs, records);
  setImportCounters(state, station, records);
}

ExportRequest allVariables(DataType type, const Workspace::Station& station, int records) {
  ExportRequest request;
  request.flags = {1, 1, 1, 1};
  request.dataType = type;
  // The daily table of a year in the middle of the period.
  request.yearText = std::to_string(kGeneratedFirstYear + records / 730);
  request.folder = station.folder;
  return request;
}

void runExport(benchmark::State& state, DataType type) {
  const int records = static_cast<int>(state.range(0));
  const Workspace::Station& station = Workspace::instance().station(records);
  ObservationData data;
  importObservations(data, kStation, station.folder);
  const ExportRequest request = allVariables(type, station, records);
  for (auto _ : state) exportTables(data, request);
  state.SetItemsProcessed(state.iterations() * records);
  state.SetComplexityN(records);
}

void BM_ExportDaily(benchmark::State& state) { runExport(state, kDaily); }
void BM_ExportMonthly(benchmark::State& state) { runExport(state, kMonthly); }
void BM_ExportYearly(benchmark::State& state) { runExport(state, kYearly); }

// What a user does with one station: the import, then the three exports.
void BM_Cycle(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const Workspace::Station& station = Workspace::instance().station(records);
  ObservationData data;
  for (auto _ : state) {
    importOnce(state, data, station.folder, systemFileSystem(), records);
    for (DataType type : {kDaily, kMonthly, kYearly})
      exportTables(data, allVariables(type, station, records));
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.SetComplexityN(records);
}

// The file system as it was before tables were flushed: every operation as
// the real one, but the flushes of files and folders do nothing.
class NoFlushFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    return systemFileSystem().openRead(name);
  }
  std::unique_ptr<OutputFile> createBeside(const std::string& target, std::string& tempName) override {
    return std::make_unique<NoFlushFile>(systemFileSystem().createBeside(target, tempName));
  }
  void rename(const std::string& from, const std::string& to) override {
    systemFileSystem().rename(from, to);
  }
  void syncFolder(const std::string&) override {}
  void remove(const std::string& name) noexcept override { systemFileSystem().remove(name); }
  std::vector<std::string> listFolder(const std::string& folder) override {
    return systemFileSystem().listFolder(folder);
  }
  bool folderOfFileExists(const std::string& name) noexcept override {
    return systemFileSystem().folderOfFileExists(name);
  }

 private:
  class NoFlushFile final : public OutputFile {
   public:
    explicit NoFlushFile(std::unique_ptr<OutputFile> real) : real_(std::move(real)) {}
    void write(const char* data, std::size_t size) override { real_->write(data, size); }
    void sync() override {}
    std::string link() override { return real_->link(); }
    void close() override { real_->close(); }

   private:
    std::unique_ptr<OutputFile> real_;
  };
};

// The monthly tables of all four variables for the 223 stations of the
// network, 892 files, written to a real disk (METEOTAB_BENCH_DISK, else the
// system's temporary folder), with the flushes (argument 1) and without them
// (0, as before they were made). One station's records stand for every
// station: the import is the same either way.
void BM_NetworkMonthlyOnDisk(benchmark::State& state) {
  const bool flush = state.range(0) == 1;
  const Workspace::Station& station = Workspace::instance().station(20000);
  ObservationData data;
  importObservations(data, kStation, station.folder);
  const char* disk = std::getenv("METEOTAB_BENCH_DISK");
  const std::filesystem::path base = disk ? disk : std::filesystem::temp_directory_path();
  std::string pattern = (base / "meteotab-bench-disk-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  ExportRequest request = allVariables(kMonthly, station, 20000);
  request.folder = pattern + "/";
  NoFlushFileSystem noFlush;
  FileSystem& fs = flush ? systemFileSystem() : noFlush;
  for (auto _ : state) {
    for (int n = 1; n <= 223; ++n) {
      char code[16];
      std::snprintf(code, sizeof code, "F%05dV4", 20000 + n);
      data.fileCode = code;
      exportTables(data, request, fs);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  state.SetItemsProcessed(state.iterations() * 223 * 4);  // files
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(50000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Import)->Apply(sizes);
BENCHMARK(BM_ImportFromMemory)->Apply(sizes);
BENCHMARK(BM_ExportDaily)->Apply(sizes);
BENCHMARK(BM_ExportMonthly)->Apply(sizes);
BENCHMARK(BM_ExportYearly)->Apply(sizes);
BENCHMARK(BM_Cycle)->Apply(sizes);
BENCHMARK(BM_NetworkMonthlyOnDisk)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meteotab::bench

BENCHMARK_MAIN();
