// SPDX-License-Identifier: GPL-3.0-or-later
// How often the breaks the homogeneity tests find are documented: on a
// generated network whose stations were moved (temperatures shifted) and got
// new rain gauges (precipitation scaled) at known dates, the share of the
// breaks found at 1 % in tg and pr that lie within two years of a documented
// MOVE or RAIN event.
//
// meteotab-homogeneity-breaks [stations [unshifted]]: 223 stations by
// default; with "unshifted" the events are documented but nothing is shifted,
// which gives the breaks the tests find in the generated weather itself.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/homogeneity.h"
#include "analysis/series.h"
#include "bench/generator.h"
#include "observations/import.h"

namespace meteotab::bench {
namespace {

analysis::DailySeries generatedSeries(int records, std::uint64_t seed) {
  std::string pattern = (std::filesystem::temp_directory_path() / "meteotab-homogeneity-breaks-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path root = pattern;
  std::ofstream(root / "F20674V4.m02", std::ios::binary) << generateObservations(records, seed);
  ObservationData data;
  importObservations(data, 1, root.string() + "/");
  std::filesystem::remove_all(root);
  return analysis::buildDailySeries(data);
}

// A small deterministic generator for the planted events.
struct Draw {
  std::uint64_t state;
  double uniform() {
    state = state * 6364136223846793005U + 1442695040888963407U;
    return static_cast<double>(state >> 11) * 0x1p-53;
  }
};

struct Counts {
  int breaks = 0;
  int documented = 0;
};

}  // namespace
}  // namespace meteotab::bench

int main(int argc, char** argv) {
  using namespace meteotab;
  const int stations = argc > 1 ? std::atoi(argv[1]) : 223;
  const bool shifted = !(argc > 2 && std::string(argv[2]) == "unshifted");
  bench::Counts tg, pr;
  int moves = 0, gauges = 0;
  for (int s = 0; s < stations; ++s) {
    const int records = 20000 + (s * 7919) % 30001;
    analysis::DailySeries series = bench::generatedSeries(records, static_cast<std::uint64_t>(s + 1));
    bench::Draw draw{static_cast<std::uint64_t>(s) * 7 + 3};
    const int days = series.dayCount();
    std::vector<analysis::DocumentedEvent> history;
    // A move somewhere in the middle 80 % of the record, shifting every
    // temperature by 0.4 to 1.2 degrees either way.
    const int moveDay = static_cast<int>(days * (0.1 + 0.8 * draw.uniform()));
    const double shift = (draw.uniform() < 0.5 ? -1 : 1) * (0.4 + 0.8 * draw.uniform());
    history.push_back({"MOVE", analysis::civilDate(series.firstDay + moveDay)});
    ++moves;
    for (int d = shifted ? moveDay : days; d < days; ++d) {
      for (int v : {kTn, kTg, kTx}) series.values[static_cast<std::size_t>(v)][static_cast<std::size_t>(d)] += shift;
    }
    // Half of the stations also get a new gauge catching 10 to 25 % more or less.
    if (draw.uniform() < 0.5) {
      const int gaugeDay = static_cast<int>(days * (0.1 + 0.8 * draw.uniform()));
      const double factor = 1 + (draw.uniform() < 0.5 ? -1 : 1) * (0.10 + 0.15 * draw.uniform());
      history.push_back({"RAIN", analysis::civilDate(series.firstDay + gaugeDay)});
      ++gauges;
      for (int d = shifted ? gaugeDay : days; d < days; ++d) series.values[kPr][static_cast<std::size_t>(d)] *= factor;
    }
    const analysis::Completeness completeness(series);
    const analysis::HomogeneityReport report =
        analysis::computeHomogeneity(series, completeness, std::span<const analysis::DocumentedEvent>(history));
    for (auto [variable, counts] : {std::pair{analysis::kHomTg, &tg}, std::pair{analysis::kHomPr, &pr}}) {
      for (int t : {analysis::kSnht, analysis::kPettitt, analysis::kBuishandR, analysis::kBuishandU}) {
        const analysis::HomogeneityTestRow& row =
            report.variables[static_cast<std::size_t>(variable)].rows[static_cast<std::size_t>(t)];
        if (!(row.result.p < analysis::kHomogeneityLevel) || row.breakYear == 0) continue;
        ++counts->breaks;
        if (row.eventDistanceYears <= 2) ++counts->documented;
      }
    }
  }
  std::printf("%d stations, %d moves, %d new gauges\n", stations, moves, gauges);
  for (auto [name, counts] : {std::pair{"tg", &tg}, std::pair{"pr", &pr}}) {
    std::printf("%s: %d breaks at 1 %% (SNHT, Pettitt, Buishand R and U), %d within 2 years of an event (%.1f %%)\n",
                name, counts->breaks, counts->documented,
                counts->breaks ? 100.0 * counts->documented / counts->breaks : 0.0);
  }
  const int all = tg.breaks + pr.breaks;
  std::printf("tg and pr: %.1f %% of %d breaks documented\n",
              all ? 100.0 * (tg.documented + pr.documented) / all : 0.0, all);
  return 0;
}
