// SPDX-License-Identifier: GPL-3.0-or-later
// The sector indices and heatwaves. Each value follows the reference tools'
// arithmetic where it decides a double (running sums, means), so that equal
// input gives values equal to 1e-9.
#include "analysis/sector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <charconv>

#include "analysis/csv.h"
#include "analysis/statistics.h"
#include "platform/error.h"

namespace meteotab::analysis {
namespace {

constexpr int kYearDays = 365;
constexpr int kFebruary28 = 58;
constexpr int kAnnualMaxMissing = 15;
constexpr int kDualGapDays = 3;  // events at most this many days apart are one

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The series on its whole years, from 1 January of the first.
struct YearGrid {
  int firstYear = 0;
  int lastYear = -1;
  std::int32_t firstDay = 0;
  int days = 0;
  std::array<std::vector<double>, kVariableCount> values;

  int start(int year) const { return static_cast<int>(dayNumber({year, 1, 1}) - firstDay); }
};

YearGrid yearGrid(const DailySeries& series, const Completeness& c) {
  YearGrid g;
  g.firstYear = c.firstYear();
  g.lastYear = c.lastYear();
  g.firstDay = dayNumber({g.firstYear, 1, 1});
  g.days = static_cast<int>(dayNumber({g.lastYear, 12, 31}) - g.firstDay + 1);
  const int offset = static_cast<int>(series.firstDay - g.firstDay);
  for (std::size_t v = 0; v < g.values.size(); ++v) {
    g.values[v].assign(at(g.days), kNa);
    std::copy(series.values[v].begin(), series.values[v].end(), g.values[v].begin() + offset);
  }
  return g;
}

// Applies `f(year, start, length)` to every year and `m(year, month, start,
// length)` to every month of the grid. Templates, so that the handlers
// inline into the loops.
template <class F>
void eachYear(const YearGrid& g, F&& f) {
  for (int year = g.firstYear; year <= g.lastYear; ++year) f(year, g.start(year), daysInYear(year));
}

template <class F>
void eachMonth(const YearGrid& g, F&& f) {
  for (int year = g.firstYear; year <= g.lastYear; ++year) {
    int start = g.start(year);
    for (int m = 1; m <= 12; ++m) {
      f(year, m, start, daysInMonth(year, m));
      start += daysInMonth(year, m);
    }
  }
}

// The mean of the values that are not NaN as the statistics library takes it
// (extended-precision sum, then the mean residual added); kNa when none.
double libraryMean(const double* x, int n) {
  long double s = 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::isnan(x[i])) {
      s += x[i];
      ++count;
    }
  }
  if (count == 0) return kNa;
  s /= count;
  long double t = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::isnan(x[i])) t += (x[i] - s);
  }
  s += t / count;
  return static_cast<double>(s);
}

struct Masks {
  const Completeness& c;
  bool year(int year, std::initializer_list<int> vars) const {
    return std::all_of(vars.begin(), vars.end(), [&](int v) { return c.yearClimdex(year, v); });
  }
  bool month(int year, int month, std::initializer_list<int> vars) const {
    return std::all_of(vars.begin(), vars.end(), [&](int v) { return c.month(year, month, v).climdex; });
  }
};

// The days with v < limit, or v >= limit when atLeast.
struct CountIndex {
  int index;
  int variable;
  double limit;
  bool atLeast;
};

constexpr CountIndex kCounts[] = {
    {kTnlt2, kTn, 2, false},    {kTnltm2, kTn, -2, false}, {kTnltm20, kTn, -20, false},
    {kTmge5, kTg, 5, true},     {kTmlt5, kTg, 5, false},   {kTmge10, kTg, 10, true},
    {kTmlt10, kTg, 10, false},  {kTxge30, kTx, 30, true},  {kTxge35, kTx, 35, true},
};

// A missing day (NaN) is neither below nor at least the limit.
int count(const std::vector<double>& v, int start, int length, const CountIndex& ci) {
  int n = 0;
  if (ci.atLeast) {
    for (int i = start; i < start + length; ++i) n += v[at(i)] >= ci.limit ? 1 : 0;
  } else {
    for (int i = start; i < start + length; ++i) n += v[at(i)] < ci.limit ? 1 : 0;
  }
  return n;
}

// The d-day totals centred on each day (days i - d/2 to i + d - 1 - d/2),
// missing days as 0, and 0 where the window leaves the grid.
std::vector<double> runningTotals(const std::vector<double>& pr, int d) {
  const int n = static_cast<int>(pr.size());
  std::vector<double> out(pr.size(), 0.0);
  if (d > n) d = n;
  const int left = d / 2;
  long double sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += std::isnan(pr[at(i)]) ? 0.0 : pr[at(i)];
    if (i >= d) sum -= std::isnan(pr[at(i - d)]) ? 0.0 : pr[at(i - d)];
    if (i >= d - 1) out[at(i - d + 1 + left)] = static_cast<double>(sum);
  }
  return out;
}

double maximum(const std::vector<double>& v, int start, int length) {
  double best = -INFINITY;
  for (int i = start; i < start + length; ++i) best = std::max(best, v[at(i)]);
  return best;
}

// Applies `f(first, length)` to each run of at least `length` true days (a
// missing day being false) of day[start, start + count), in order, `first`
// counted from start.
template <class F>
void eachLongRun(const std::vector<char>& day, int start, int count, int length, F&& f) {
  int run = 0;
  for (int i = 0; i <= count; ++i) {
    if (i < count && day[at(start + i)]) {
      ++run;
      continue;
    }
    if (run >= length) f(i - run, run);
    run = 0;
  }
}

// Marks in out[0, count) the days of those runs.
void longRuns(const std::vector<char>& day, int start, int count, int length, std::vector<char>& out) {
  out.assign(at(count), 0);
  eachLongRun(day, start, count, length,
              [&](int first, int run) { std::fill(out.begin() + first, out.begin() + first + run, 1); });
}

// Days of each year in spells of at least `length` days beyond the calendar
// thresholds (each year on its own), kNa when more than 15 days have no value
// or no threshold or the year is not usable.
void spellIndex(const YearGrid& g, const Masks& masks, int variable, const std::vector<double>& threshold,
                bool above, int length, std::vector<double>& annual) {
  if (threshold.empty()) return;
  const std::vector<double>& v = g.values[at(variable)];
  std::vector<char> beyond(at(g.days), 0);
  std::vector<char> unknown(at(g.days), 0);
  eachYear(g, [&](int year, int start, int days) {
    for (int d = 0; d < days; ++d) {
      const double x = v[at(start + d)];
      const double limit = threshold[at(thresholdDay(year, d))];
      unknown[at(start + d)] = std::isnan(x) || std::isnan(limit);
      beyond[at(start + d)] = !unknown[at(start + d)] && (above ? x > limit : x < limit);
    }
  });
  eachYear(g, [&](int year, int start, int days) {
    const auto missing = std::count(unknown.begin() + start, unknown.begin() + start + days, 1);
    if (missing > kAnnualMaxMissing || !masks.year(year, {variable})) return;
    int inSpells = 0;
    eachLongRun(beyond, start, days, length, [&](int, int run) { inSpells += run; });
    annual[at(year - g.firstYear)] = inSpells;
  });
}

// Events of at least `length` days with both tx and tn beyond their
// thresholds, events separated by at most kDualGapDays days being one.
void dualIndex(const YearGrid& g, const Masks& masks, const std::vector<double>& txThreshold,
               const std::vector<double>& tnThreshold, bool above, int length, std::vector<double>& annual) {
  if (txThreshold.empty() || tnThreshold.empty()) return;
  const std::vector<double>& tx = g.values[kTx];
  const std::vector<double>& tn = g.values[kTn];
  std::vector<char> both(at(g.days), 0);
  eachYear(g, [&](int year, int start, int days) {
    int unknownTx = 0, unknownTn = 0;
    for (int d = 0; d < days; ++d) {
      const int i = start + d;
      const int td = thresholdDay(year, d);
      const double lx = txThreshold[at(td)];
      const double ln = tnThreshold[at(td)];
      const bool kx = !std::isnan(tx[at(i)]) && !std::isnan(lx);
      const bool kn = !std::isnan(tn[at(i)]) && !std::isnan(ln);
      unknownTx += kx ? 0 : 1;
      unknownTn += kn ? 0 : 1;
      both[at(i)] = kx && kn && (above ? tx[at(i)] > lx && tn[at(i)] > ln : tx[at(i)] < lx && tn[at(i)] < ln);
    }
    if (unknownTx > kAnnualMaxMissing || unknownTn > kAnnualMaxMissing || !masks.year(year, {kTx})) return;
    // Runs less than kDualGapDays + 1 days apart are one event.
    int events = 0;
    int end = -(kDualGapDays + 1);  // of the last run, as if one ended long before the year
    eachLongRun(both, start, days, length, [&](int first, int run) {
      if (first - end > kDualGapDays) ++events;
      end = first + run;
    });
    annual[at(year - g.firstYear)] = events;
  });
}

}  // namespace

SectorIndices computeSectorIndices(const DailySeries& series, const Completeness& completeness,
                                   const SectorOptions& options, YearPeriod base) {
  return computeSectorIndices(series, completeness, options, computeCalendarThresholdTable(series, completeness, base),
                              &base);
}

SectorIndices computeSectorIndices(const DailySeries& series, const Completeness& completeness,
                                   const SectorOptions& options, const CalendarThresholdTable& table,
                                   const YearPeriod* bootstrap) {
  SectorIndices r;
  if (series.empty() || completeness.empty()) return r;
  r.firstYear = completeness.firstYear();
  r.lastYear = completeness.lastYear();
  for (auto& v : r.annual) v.assign(at(r.years()), kNa);
  for (auto& v : r.monthly) v.assign(at(r.years() * 12), kNa);
  const YearGrid g = yearGrid(series, completeness);
  const Masks masks{completeness};
  const auto y = [&](int year) { return at(year - r.firstYear); };
  const auto ym = [&](int year, int month) { return at((year - r.firstYear) * 12 + month - 1); };

  for (const CountIndex& ci : kCounts) {
    const std::vector<double>& v = g.values[at(ci.variable)];
    // A year's count is the sum of its months'.
    eachYear(g, [&](int year, int start, int) {
      int total = 0;
      for (int month = 1; month <= 12; ++month) {
        const int days = daysInMonth(year, month);
        const int n = count(v, start, days, ci);
        total += n;
        if (masks.month(year, month, {ci.variable})) r.monthly[at(ci.index)][ym(year, month)] = n;
        start += days;
      }
      if (masks.year(year, {ci.variable})) r.annual[at(ci.index)][y(year)] = total;
    });
  }

  // tmm, txm and tnm of each year and month, their means made together.
  // (Which of tn and tx each needs complete, as flags: an initializer_list
  // kept in a struct would outlive the array behind it.)
  struct MeanIndex {
    int index;
    bool needsTn;
    bool needsTx;
  };
  constexpr std::size_t kMeanLanes = 3;
  constexpr std::array<int, kMeanLanes> kMeanVariables = {kTg, kTx, kTn};
  constexpr std::array<MeanIndex, kMeanLanes> means = {MeanIndex{kTmm, true, true}, MeanIndex{kTxm, false, true},
                                                       MeanIndex{kTnm, true, false}};
  const auto from = [&](int start) {
    std::array<const double*, kMeanLanes> x;
    for (std::size_t k = 0; k < kMeanLanes; ++k) x[k] = g.values[at(kMeanVariables[k])].data() + start;
    return x;
  };
  eachYear(g, [&](int year, int start, int days) {
    const std::array<double, kMeanLanes> m = referenceMeansOfValid(from(start), at(days));
    for (std::size_t k = 0; k < kMeanLanes; ++k) {
      const bool complete = (!means[k].needsTn || masks.year(year, {kTn})) && (!means[k].needsTx || masks.year(year, {kTx}));
      if (complete) r.annual[at(means[k].index)][y(year)] = m[k];
    }
  });
  eachMonth(g, [&](int year, int month, int start, int days) {
    const std::array<double, kMeanLanes> m = referenceMeansOfValid(from(start), at(days));
    for (std::size_t k = 0; k < kMeanLanes; ++k) {
      const bool complete =
          (!means[k].needsTn || masks.month(year, month, {kTn})) && (!means[k].needsTx || masks.month(year, month, {kTx}));
      if (complete) r.monthly[at(means[k].index)][ym(year, month)] = m[k];
    }
  });

  const std::vector<double>& tg = g.values[kTg];
  eachYear(g, [&](int year, int start, int days) {
    if (!masks.year(year, {kTg})) return;
    long double heat = 0, cool = 0, grow = 0;
    for (int i = start; i < start + days; ++i) {
      const double t = tg[at(i)];
      if (std::isnan(t)) continue;
      if (t < options.hddBase) heat += options.hddBase - t;
      if (t > options.cddBase) cool += t - options.cddBase;
      if (t > options.gddBase) grow += t - options.gddBase;
    }
    r.annual[kHddheatn][y(year)] = static_cast<double>(heat);
    r.annual[kCddcoldn][y(year)] = static_cast<double>(cool);
    r.annual[kGddgrown][y(year)] = static_cast<double>(grow);
  });

  const std::vector<double> totals = runningTotals(g.values[kPr], options.rxddayDays);
  eachYear(g, [&](int year, int start, int days) {
    if (masks.year(year, {kPr})) r.annual[kRxdday][y(year)] = maximum(totals, start, days);
  });
  eachMonth(g, [&](int year, int month, int start, int days) {
    if (masks.month(year, month, {kPr})) r.monthly[kSectorMonthlyCount - 1][ym(year, month)] = maximum(totals, start, days);
  });

  const bool have = !table.daily[0].empty();
  // txgt50p: in the base (with the bootstrap) a day without a value, or one
  // none of whose replicates has a threshold, is unknown.
  std::vector<double> above;
  if (have && bootstrap != nullptr) {
    PercentileDays tx50 = computePercentileDays(series, completeness, *bootstrap, kTx, 0.5, 0.5, InBaseUnknown::Na);
    if (tx50.available) above = std::move(tx50.above);
  } else if (have) {
    const std::vector<double>& tx = g.values[kTx];
    const std::vector<double>& limit = table.daily[kThTx50];
    above.assign(at(g.days), kNa);
    eachYear(g, [&](int year, int start, int days) {
      for (int d = 0; d < days; ++d) {
        const double x = tx[at(start + d)];
        const double l = limit[at(thresholdDay(year, d))];
        if (!std::isnan(x) && !std::isnan(l)) above[at(start + d)] = x > l ? 1.0 : 0.0;
      }
    });
  }
  percentOfDays(completeness, kTx, above, r.annual[kTxgt50p], r.monthly[kTxgt50p]);

  if (have) {
    spellIndex(g, masks, kTx, table.daily[kThTx90], true, options.spellDays, r.annual[kWsdid]);
    spellIndex(g, masks, kTn, table.daily[kThTn10], false, options.spellDays, r.annual[kCsdid]);
    dualIndex(g, masks, table.daily[kThTx95], table.daily[kThTn95], true, options.dualDays, r.annual[kTxdtnd]);
    dualIndex(g, masks, table.daily[kThTx5], table.daily[kThTn5], false, options.dualDays, r.annual[kTxbdtnbd]);
  }
  return r;
}

std::string sectorAnnualCsv(const SectorIndices& indices) {
  CsvWriter csv(kSectorAnnualHeader);
  for (int y = 0; y < indices.years(); ++y) {
    csv.integer(indices.firstYear + y);
    for (const auto& column : indices.annual) csv.number(column[at(y)]);
    csv.endRow();
  }
  return csv.take();
}

std::string sectorMonthlyCsv(const SectorIndices& indices) {
  CsvWriter csv(kSectorMonthlyHeader);
  for (int y = 0; y < indices.years(); ++y) {
    for (int m = 1; m <= 12; ++m) {
      csv.integer(indices.firstYear + y).integer(m);
      for (const auto& column : indices.monthly) csv.number(column[at(y * 12 + m - 1)]);
      csv.endRow();
    }
  }
  return csv.take();
}

}  // namespace meteotab::analysis

namespace meteotab::analysis {
namespace {

constexpr int kHeatwaveMinDays = 3;
constexpr int kSeasonOverrun = 90;  // days after the season searched for a wave begun in it
constexpr int kWaveOverrun = 14;    // days after the season a wave begun in it still counts
constexpr int kPrecedingDays = 30;  // EHF's and ECF's acclimatisation period
constexpr int kMay1 = 120;          // days from 1 January in a 365-day year
constexpr int kSeptember30 = 272;
constexpr int kNovember1 = 304;
constexpr int kMarch31 = 89;

// Where R's quantile type 7 at probability p of n values reads: its order
// statistics lo and hi (from 1) and the weight of hi.
struct Type7Place {
  std::size_t lo, hi;
  double index;  // 1 + (n - 1) p
};

Type7Place type7Place(std::size_t n, double p) {
  const double index = 1 + static_cast<double>(n - 1) * p;
  return {static_cast<std::size_t>(std::floor(index)), static_cast<std::size_t>(std::ceil(index)), index};
}

// The quantile from its two order statistics.
double type7Value(const Type7Place& place, double low, double high) {
  const double h = place.index - static_cast<double>(place.lo);
  if (place.index > static_cast<double>(place.lo) && high != low) return (1 - h) * low + h * high;
  return low;
}

// R's quantile type 7 at probability p of x (none NaN), by selecting its two
// order statistics within x[0, within), which must hold them and be the
// least values of x (x is reordered); kNa for none. With no -0 among the
// values, equal values are equal in every bit, and any selection gives the
// doubles a sort would.
double quantileType7(std::vector<double>& x, double p, std::size_t within) {
  if (x.empty()) return kNa;
  const Type7Place place = type7Place(x.size(), p);
  const auto first = x.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(within);
  std::nth_element(first, first + static_cast<std::ptrdiff_t>(place.lo - 1), last);
  const double low = x[place.lo - 1];
  // The values after lo - 1 are no smaller: the next order statistic is their least.
  const double high = place.hi == place.lo ? low : *std::min_element(first + static_cast<std::ptrdiff_t>(place.lo), last);
  return type7Value(place, low, high);
}

// The 95th and 5th percentiles (type 7) of the base years' daily means of tx
// and tn, 29 February included.
void setMeanPercentiles(const DailySeries& series, const Completeness& c, YearPeriod base, double& p95,
                        double& p05) {
  const int firstYear = std::max(base.first, c.firstYear());
  const int lastYear = std::min(base.last, c.lastYear());
  std::vector<double> means;
  if (firstYear <= lastYear) {
    // The days of those years the series holds; the others have no value.
    const auto from = std::max<std::int64_t>(dayNumber({firstYear, 1, 1}) - series.firstDay, 0);
    const auto to = std::min<std::int64_t>(dayNumber({lastYear, 12, 31}) - series.firstDay + 1, series.dayCount());
    for (auto i = static_cast<std::size_t>(from); static_cast<std::int64_t>(i) < to; ++i) {
      const double mean = (series.values[kTx][i] + series.values[kTn][i]) / 2;
      if (!std::isnan(mean)) means.push_back(mean);
    }
  }
  if (means.empty()) {
    p95 = p05 = kNa;
    return;
  }
  if (std::any_of(means.begin(), means.end(), [](double v) { return v == 0 && std::signbit(v); })) {
    // -0 beside +0: the order a sort leaves them in decides.
    std::sort(means.begin(), means.end());
    const auto sorted = [&](double p) {
      const Type7Place place = type7Place(means.size(), p);
      return type7Value(place, means[place.lo - 1], means[place.hi - 1]);
    };
    p95 = sorted(0.95);
    p05 = sorted(0.05);
    return;
  }
  p95 = quantileType7(means, 0.95, means.size());
  // The selection left the least values before the 95th percentile's lower
  // order statistic: the 5th percentile's lie among them, given room.
  const std::size_t below = type7Place(means.size(), 0.95).lo - 1;
  const std::size_t needed = type7Place(means.size(), 0.05).hi;
  p05 = quantileType7(means, 0.05, needed <= below ? below : means.size());
}

struct Run {
  int value;  // 1 true, 0 false, -1 missing (each missing day is a run of its own)
  int length;
};

void runsOf(const std::vector<int>& x, std::vector<Run>& runs) {
  runs.clear();
  for (int v : x) {
    if (!runs.empty() && v >= 0 && runs.back().value == v) {
      ++runs.back().length;
    } else {
      runs.push_back({v, 1});
    }
  }
}

// The aspects of one definition. `wave` marks the days in runs of at least 3
// (no missing value), `data` is the magnitude of a day; both without 29 February.
void waveAspects(const std::vector<char>& wave, const std::vector<double>& data, int years, bool wholeYear,
                 bool northern, bool cold, std::array<std::vector<double>, kHeatwaveAspectCount>& out) {
  for (auto& v : out) v.assign(at(years), kNa);
  if (std::all_of(data.begin(), data.end(), [](double v) { return std::isnan(v); })) return;
  const int total = static_cast<int>(wave.size());
  // Made once and refilled for each year.
  std::vector<int> extended;
  std::vector<Run> runs;
  std::vector<int> ends;
  std::vector<std::size_t> waves;
  std::vector<double> magnitude, amplitude, values;
  for (int y = 0; y < years; ++y) {
    int first = y * kYearDays;
    int last = first + kYearDays - 1;
    if (!wholeYear) {
      first = y * kYearDays + (northern ? kMay1 : kNovember1);
      last = northern ? y * kYearDays + kSeptember30 : std::min(total - 1, (y + 1) * kYearDays + kMarch31);
    }
    const int season = last - first + 1;
    extended.clear();
    for (int i = first; i <= last + kSeasonOverrun; ++i) extended.push_back(i < total ? wave[at(i)] : -1);
    runsOf(extended, runs);
    ends.resize(runs.size());
    for (std::size_t k = 0, sum = 0; k < runs.size(); ++k) ends[k] = static_cast<int>(sum += at(runs[k].length));
    waves.clear();
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (runs[k].value == 1 && runs[k].length >= kHeatwaveMinDays && ends[k] <= season) waves.push_back(k);
    }
    // A wave begun before the season counts its first days inside it.
    const auto before = [&](int back) { return first - back < 0 || wave[at(first - back)]; };
    const bool tail2 = extended[0] == 1 && extended[1] == 1 && extended[2] == 0 && before(1);
    const bool tail1 = extended[0] == 1 && extended[1] == 0 && before(2) && before(1);
    if ((tail2 || tail1) && (waves.empty() || waves[0] != 0)) waves.insert(waves.begin(), 0);
    // The first wave that ends after the season counts if it begins in it,
    // up to kWaveOverrun days after the season.
    for (std::size_t k = 1; k < runs.size(); ++k) {
      if (runs[k].value != 1 || runs[k].length < kHeatwaveMinDays || ends[k] <= season) continue;
      if (ends[k - 1] < season) {
        waves.push_back(k);
        if (ends[k] > season + kWaveOverrun) {
          runs[k].length -= ends[k] - (season + kWaveOverrun);
          ends[k] = season + kWaveOverrun;
        }
      }
      break;
    }
    const auto n = static_cast<double>(waves.size());
    out[kHwn][at(y)] = n;
    out[kHwf][at(y)] = 0;
    if (waves.empty()) continue;
    magnitude.clear();
    amplitude.clear();
    double longest = 0, days = 0;
    for (std::size_t k : waves) {
      const int from = k == 0 ? 0 : ends[k - 1];
      const int to = ends[k];
      values.clear();
      for (int i = from; i < to; ++i) {
        const int day = first + i;
        values.push_back(day < total ? data[at(day)] : kNa);
      }
      magnitude.push_back(libraryMean(values.data(), static_cast<int>(values.size())));
      double extreme = cold ? INFINITY : -INFINITY;
      for (double v : values) {
        if (!std::isnan(v)) extreme = cold ? std::min(extreme, v) : std::max(extreme, v);
      }
      amplitude.push_back(extreme);
      longest = std::max(longest, static_cast<double>(runs[k].length));
      days += runs[k].length;
    }
    out[kHwm][at(y)] = libraryMean(magnitude.data(), static_cast<int>(magnitude.size()));
    const auto pick = cold ? std::min_element(magnitude.begin(), magnitude.end())
                           : std::max_element(magnitude.begin(), magnitude.end());
    out[kHwa][at(y)] = amplitude[at(static_cast<int>(pick - magnitude.begin()))];
    if (std::isinf(out[kHwa][at(y)])) out[kHwa][at(y)] = kNa;
    out[kHwd][at(y)] = longest;
    out[kHwf][at(y)] = days;
  }
  if (std::all_of(out[kHwm].begin(), out[kHwm].end(), [](double v) { return std::isnan(v); })) {
    std::fill(out[kHwn].begin(), out[kHwn].end(), kNa);
    std::fill(out[kHwf].begin(), out[kHwf].end(), kNa);
  }
  if (!northern && !wholeYear) {
    for (auto& v : out) v.back() = kNa;
  }
}

// The mean of the kPrecedingDays days before the three ending on each day
// (days a - 32 to a - 3), missing days left out of the sum and, with
// PresentDays, of the divisor; kNa before day kPrecedingDays + 2 and where no
// day is present. The sum adds the days in order in long double from 0; a
// missing day adds +0, which leaves such a sum as it was.
std::vector<double> precedingMeans(const std::vector<double>& tavg, PrecedingMean mean) {
  const int days = static_cast<int>(tavg.size());
  std::vector<double> out(tavg.size(), kNa);
  std::vector<double> value(tavg.size());
  std::vector<int> present(tavg.size() + 1, 0);  // present days before each day
  for (int i = 0; i < days; ++i) {
    const bool missing = std::isnan(tavg[at(i)]);
    value[at(i)] = missing ? 0.0 : tavg[at(i)];
    present[at(i + 1)] = present[at(i)] + (missing ? 0 : 1);
  }
  const std::vector<double> sums = windowSums(value, kPrecedingDays);
  for (int a = kPrecedingDays + 2; a < days; ++a) {
    const int first = a - kPrecedingDays - 2;
    const int count = present[at(first + kPrecedingDays)] - present[at(first)];
    const int divisor = mean == PrecedingMean::ThirtyDays ? kPrecedingDays : count;
    if (divisor != 0) out[at(a)] = sums[at(first)] / divisor;
  }
  return out;
}

// Days in runs of at least 3 true days over the whole series.
std::vector<char> waveDays(const std::vector<char>& day) {
  std::vector<char> out;
  longRuns(day, 0, static_cast<int>(day.size()), kHeatwaveMinDays, out);
  return out;
}

}  // namespace

Heatwaves computeHeatwaves(const DailySeries& series, const Completeness& completeness, YearPeriod base,
                           double latitude, PrecedingMean mean) {
  return computeHeatwaves(series, completeness, computeCalendarThresholdTable(series, completeness, base), latitude,
                          mean);
}

Heatwaves computeHeatwaves(const DailySeries& series, const Completeness& completeness,
                           const CalendarThresholdTable& table, double latitude, PrecedingMean mean) {
  Heatwaves r;
  if (series.empty() || completeness.empty()) return r;
  r.firstYear = completeness.firstYear();
  r.lastYear = completeness.lastYear();
  const int years = r.years();
  for (auto& definition : r.values) {
    for (auto& v : definition) v.assign(at(years), kNa);
  }
  if (table.daily[kThHwTx90].empty() || table.daily[kThHwTn90].empty()) return r;
  const std::vector<double>& tx90 = table.daily[kThHwTx90];
  const std::vector<double>& tn90 = table.daily[kThHwTn90];
  r.tavg95 = table.tavg95;
  r.tavg05 = table.tavg05;

  // The series without 29 February, from 1 January of the first year, kNa
  // outside the records.
  const int days = years * kYearDays;
  std::vector<double> tx(at(days), kNa), tn(at(days), kNa), tavg(at(days), kNa);
  std::vector<int> calendar(at(days));
  const int offset = static_cast<int>(series.firstDay - dayNumber({r.firstYear, 1, 1}));  // of the first record
  for (int year = r.firstYear, k = 0, start = 0; year <= r.lastYear; start += daysInYear(year), ++year) {
    for (int d = 0; d < daysInYear(year); ++d) {
      if (isLeapYear(year) && d == kFebruary28 + 1) continue;  // 29 February
      const int i = start + d - offset;
      if (i >= 0 && i < series.dayCount()) {
        tx[at(k)] = series.values[kTx][at(i)];
        tn[at(k)] = series.values[kTn][at(i)];
        tavg[at(k)] = (tx[at(k)] + tn[at(k)]) / 2;
      }
      calendar[at(k)] = thresholdDay(year, d);
      ++k;
    }
  }

  std::vector<double> ehf(at(days), kNa), ecf(at(days), kNa);
  const std::vector<double> mean30 = precedingMeans(tavg, mean);
  for (int a = kPrecedingDays + 2; a < days; ++a) {
    const long double three = static_cast<long double>(tavg[at(a)]) + tavg[at(a - 1)] + tavg[at(a - 2)];
    const double mean3 = static_cast<double>(three) / 3;
    const double accl = mean3 - mean30[at(a)];
    if (std::isnan(accl)) continue;
    ehf[at(a)] = std::max(1.0, accl) * (mean3 - r.tavg95);
    ecf[at(a)] = std::min(-1.0, accl) * -(mean3 - r.tavg05);
  }

  std::vector<char> hotDay(at(days)), warmNight(at(days)), ehfDay(at(days)), ecfDay(at(days));
  for (int k = 0; k < days; ++k) {
    const double xl = tx90[at(calendar[at(k)])];
    const double nl = tn90[at(calendar[at(k)])];
    hotDay[at(k)] = !std::isnan(tx[at(k)]) && !std::isnan(xl) && tx[at(k)] > xl;
    warmNight[at(k)] = !std::isnan(tn[at(k)]) && !std::isnan(nl) && tn[at(k)] > nl;
    ehfDay[at(k)] = !std::isnan(ehf[at(k)]) && ehf[at(k)] > 0;
    ecfDay[at(k)] = !std::isnan(ecf[at(k)]) && ecf[at(k)] < 0;
  }
  const bool northern = std::isnan(latitude) || latitude >= 0;
  waveAspects(waveDays(hotDay), tx, years, false, northern, false, r.values[kHwTx90]);
  waveAspects(waveDays(warmNight), tn, years, false, northern, false, r.values[kHwTn90]);
  waveAspects(waveDays(ehfDay), ehf, years, true, northern, false, r.values[kHwEhf]);
  waveAspects(waveDays(ecfDay), ecf, years, true, northern, true, r.values[kHwEcf]);

  const Masks masks{completeness};
  for (int year = r.firstYear; year <= r.lastYear; ++year) {
    const auto y = at(year - r.firstYear);
    const bool txOk = masks.year(year, {kTx});
    const bool tnOk = masks.year(year, {kTn});
    const bool ok[kHeatwaveDefinitionCount] = {txOk, tnOk, txOk && tnOk, txOk && tnOk};
    for (int d = 0; d < kHeatwaveDefinitionCount; ++d) {
      if (ok[d]) continue;
      for (auto& v : r.values[at(d)]) v[y] = kNa;
    }
  }
  return r;
}

std::string heatwavesCsv(const Heatwaves& heatwaves) {
  CsvWriter csv(kHeatwavesHeader);
  for (int y = 0; y < heatwaves.years(); ++y) {
    for (int d = 0; d < kHeatwaveDefinitionCount; ++d) {
      csv.integer(heatwaves.firstYear + y).text(kHeatwaveDefinitionName[at(d)]);
      for (const auto& aspect : heatwaves.values[at(d)]) csv.number(aspect[at(y)]);
      csv.endRow();
    }
  }
  return csv.take();
}

CalendarThresholdTable computeCalendarThresholdTable(const DailySeries& series, const Completeness& completeness,
                                                     YearPeriod base) {
  CalendarThresholdTable t;
  static constexpr double kQuantiles[] = {0.05, 0.1, 0.5, 0.9, 0.95};
  static constexpr double kQ90[] = {0.9};
  auto tn = calendarThresholds(series, completeness, series.values[kTn], base, 5, kQuantiles);
  auto tx = calendarThresholds(series, completeness, series.values[kTx], base, 5, kQuantiles);
  if (tn.empty() || tx.empty()) return t;
  t.daily[kThTn5] = std::move(tn[0]);
  t.daily[kThTn10] = std::move(tn[1]);
  t.daily[kThTn90] = std::move(tn[3]);
  t.daily[kThTn95] = std::move(tn[4]);
  t.daily[kThTx5] = std::move(tx[0]);
  t.daily[kThTx10] = std::move(tx[1]);
  t.daily[kThTx50] = std::move(tx[2]);
  t.daily[kThTx90] = std::move(tx[3]);
  t.daily[kThTx95] = std::move(tx[4]);
  std::vector<double> tavg(at(series.dayCount()));
  for (int i = 0; i < series.dayCount(); ++i) {
    tavg[at(i)] = (series.values[kTx][at(i)] + series.values[kTn][at(i)]) / 2;
  }
  t.daily[kThHwTx90] = std::move(calendarThresholds(series, completeness, series.values[kTx], base, 15, kQ90)[0]);
  t.daily[kThHwTn90] = std::move(calendarThresholds(series, completeness, series.values[kTn], base, 15, kQ90)[0]);
  t.daily[kThHwTavg90] = std::move(calendarThresholds(series, completeness, tavg, base, 15, kQ90)[0]);
  setMeanPercentiles(series, completeness, base, t.tavg95, t.tavg05);
  const WetDayThresholds wet = computeWetDayThresholds(series, completeness, base);
  t.r95 = wet.r95;
  t.r99 = wet.r99;
  return t;
}

std::string thresholdsCsv(const CalendarThresholdTable& table) {
  CsvWriter csv(kThresholdsHeader);
  if (table.daily[0].empty()) return csv.take();
  for (int d = 0; d < kYearDays; ++d) {
    const CivilDate date = civilDate(dayNumber({2001, 1, 1}) + d);
    csv.integer(date.month).integer(date.day);
    // Every bit: the file is read back by --thresholds, and a threshold off
    // by its noise would move an observation equal to it across (a count of
    // tx10p is one day apart).
    for (const auto& column : table.daily) csv.exactNumber(column[at(d)]);
    csv.exactNumber(table.tavg95).exactNumber(table.tavg05).exactNumber(table.r95).exactNumber(table.r99);
    csv.endRow();
  }
  return csv.take();
}

namespace {

// The fields of a line split at commas.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

bool readField(std::string_view text, double& value) {
  if (text == "NA") {
    value = kNa;
    return true;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

CalendarThresholdTable parseThresholdsCsv(std::string_view text) {
  CalendarThresholdTable t;
  for (auto& column : t.daily) column.assign(kYearDays, kNa);
  int line = 0;
  int row = 0;
  const auto fail = [&](std::string_view why) {
    return badRecord("thresholds file, line " + std::to_string(line) + ": " + std::string(why));
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (line == 1) {
      if (l != kThresholdsHeader) throw fail("expected the header " + std::string(kThresholdsHeader));
      continue;
    }
    if (l.empty() && start >= text.size()) break;
    if (row == kYearDays) throw fail("more than 365 days");
    const std::vector<std::string_view> f = fields(l);
    if (f.size() != 2 + kThresholdColumnCount + 4) throw fail("expected 18 fields");
    const CivilDate date = civilDate(dayNumber({2001, 1, 1}) + row);
    if (f[0] != std::to_string(date.month) || f[1] != std::to_string(date.day)) {
      throw fail("expected the day " + std::to_string(date.month) + "," + std::to_string(date.day));
    }
    double values[kThresholdColumnCount + 4];
    for (std::size_t k = 0; k < std::size(values); ++k) {
      if (!readField(f[k + 2], values[k])) throw fail("not a number: " + std::string(f[k + 2]));
    }
    for (std::size_t k = 0; k < kThresholdColumnCount; ++k) t.daily[k][at(row)] = values[k];
    if (row == 0) {
      t.tavg95 = values[kThresholdColumnCount];
      t.tavg05 = values[kThresholdColumnCount + 1];
      t.r95 = values[kThresholdColumnCount + 2];
      t.r99 = values[kThresholdColumnCount + 3];
    }
    ++row;
  }
  if (line == 0) throw fail("empty");
  if (row != kYearDays) throw fail("expected 365 days, found " + std::to_string(row));
  return t;
}

GivenThresholds givenThresholds(const CalendarThresholdTable& table) {
  GivenThresholds g;
  g.tn10 = table.daily[kThTn10];
  g.tn90 = table.daily[kThTn90];
  g.tx10 = table.daily[kThTx10];
  g.tx90 = table.daily[kThTx90];
  g.r95 = table.r95;
  g.r99 = table.r99;
  return g;
}

}  // namespace meteotab::analysis
