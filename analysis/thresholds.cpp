// SPDX-License-Identifier: GPL-3.0-or-later
// The percentile indices. Every arithmetic step that decides a value is done
// in the order the reference package does it (its quantile formulas, its mean
// and sum with an extended-precision accumulator), so that the same input gives
// the same doubles.
//
// The in-base bootstrap sorts each calendar day's window once. A replicate base
// (year r removed, year u counted twice) is the sorted window without year r
// merged with year u's at most five sorted values, so a percentile of it reads
// at most six values around its rank instead of sorting the replicate again.
// Most days need not even that: a day's value beyond the range all replicates'
// percentiles lie in is beyond every one of them (or none).
#include "analysis/thresholds.h"

#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace meteotab::analysis {
namespace {

constexpr int kYearDays = 365;  // the thresholds' year, without 29 February
constexpr int kFebruary28 = 58;  // its day of 28 February, counted from 0
constexpr int kHalfWindow = 2;   // the 5-day window: 2 days either side
constexpr int kWindow = 2 * kHalfWindow + 1;
constexpr double kMinWindowFraction = 0.1;
constexpr int kMinBaseDays = 360;
constexpr int kMinInBaseGridDays = 720;  // shorter series use the plain thresholds in the base too
constexpr int kAnnualMaxMissing = 15;
constexpr int kMonthlyMaxMissing = 3;
constexpr int kSpellMinLength = 6;
constexpr double kWetDay = 1.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Where the package's type-8 quantile of its running thresholds reads n
// sorted values, and how it weighs them.
struct QuantileRank {
  enum Mode { Missing, Left, Right, Between } mode = Missing;
  int left = 0;
  int right = 0;
  double h = 0;
};

QuantileRank quantileRank(int n, double q) {
  QuantileRank r;
  if (n == 0) return r;
  r.mode = QuantileRank::Left;
  if (n == 1) return r;
  const double a = 1.0 / 3.0;
  const double b = 1.0 / 3.0;
  const double fuzz = 4 * std::numeric_limits<double>::epsilon();
  const double nppm = a + q * (n + 1 - a - b) - 1;
  const double j = std::floor(nppm + fuzz);
  r.h = (std::fabs(nppm - j) <= fuzz) ? 0 : nppm - j;
  r.right = std::max(0, std::min(static_cast<int>(j) + 1, n - 1));
  r.left = std::max(0, std::min(static_cast<int>(j), n - 1));
  r.mode = r.h == 1 ? QuantileRank::Right : r.h == 0 ? QuantileRank::Left : QuantileRank::Between;
  return r;
}

// The quantile itself: `value(k)` gives the k-th smallest (from 0).
template <class Value>
double readQuantile(const QuantileRank& r, const Value& value) {
  switch (r.mode) {
    case QuantileRank::Missing:
      return kNa;
    case QuantileRank::Left:
      return value(r.left);
    case QuantileRank::Right:
      return value(r.right);
    case QuantileRank::Between:
      break;
  }
  const double left = value(r.left);
  const double right = value(r.right);
  return (1 - r.h) * left + r.h * right;
}

// The ranks of the low (10th) and high (90th) percentiles for every sample
// size up to a window's, missing where the sample is under a tenth of the
// window's days.
struct RankTable {
  std::vector<QuantileRank> q10, q90;
};

RankTable rankTable(int baseYears, int dataYears, double low = 0.1, double high = 0.9) {
  RankTable t;
  const double slab = static_cast<double>(kWindow) * baseYears;
  const int most = kWindow * (dataYears + 1);
  for (int n = 0; n <= most; ++n) {
    const bool enough = static_cast<double>(n) / slab >= kMinWindowFraction;
    t.q10.push_back(enough ? quantileRank(n, low) : QuantileRank{});
    t.q90.push_back(enough ? quantileRank(n, high) : QuantileRank{});
  }
  return t;
}

// The statistics library's quantile type 8 of n sorted values.
double sampleQuantile(const std::vector<double>& sorted, double q) { return quantileType8(sorted, q); }

// The k-th smallest (from 0) of the window without year r and year u's at
// most kWindow values b (sorted, padded with +inf) together, given a pointing
// at the k-th value of the window without year r (a[-t] its (k - t)-th, -inf
// before its first). If t of the k + 1 smallest come from b, it is the larger
// of a[-t] and b[t - 1]; any other t gives a value no smaller, so it is the
// least of these over t.
double unionRank(const double* a, const double* b) {
  double best = a[0];
  for (int t = 1; t <= kWindow; ++t) best = std::min(best, std::max(a[-t], b[t - 1]));
  return best;
}

// A quantile of a replicate; `without` holds the window's values without
// year r from its (first)-th.
double replicateQuantile(const QuantileRank& r, const double* without, int first, const double* b) {
  switch (r.mode) {
    case QuantileRank::Missing:
      return kNa;
    case QuantileRank::Left:
      return unionRank(without + (r.left - first), b);
    case QuantileRank::Right:
      return unionRank(without + (r.right - first), b);
    case QuantileRank::Between:
      break;
  }
  const double left = unionRank(without + (r.left - first), b);
  const double right = unionRank(without + (r.right - first), b);
  return (1 - r.h) * left + r.h * right;
}

// The k-th value of the window without year r's (at `places`, ascending),
// -inf before its first value and +inf after its last.
// REQUIRES: places has room for kWindow values, `removed` of them in use.
double rankWithout(const std::vector<double>& sorted, const int* places, int removed, int k) {
  if (k < 0) return -kInf;
  if (k >= static_cast<int>(sorted.size()) - removed) return kInf;
  // Once a place lies beyond w, so do the places after it: the loop runs
  // its whole length without a branch on them.
  int w = k;
  for (int j = 0; j < kWindow; ++j) w += (j < removed && places[j] <= w) ? 1 : 0;
  return sorted[at(w)];
}

// The window's sorted values without year r's, from the first-th to the
// last-th, as rankWithout gives each.
void fillWithout(const std::vector<double>& sorted, const int* places, int removed, int first, int last,
                 std::vector<double>& out) {
  out.clear();
  for (int k = first; k <= last; ++k) out.push_back(rankWithout(sorted, places, removed, k));
}

// The mean of the values that are not NaN, as the statistics library takes it:
// an extended-precision sum, divided, then corrected by the mean residual.
double libraryMean(const double* x, int n) {
  return referenceMeanOfValid({x, static_cast<std::size_t>(n)});
}

// The whole years of the series, day by day.
struct Grid {
  int firstYear = 0;
  int lastYear = -1;
  std::int32_t firstDay = 0;  // 1 January of firstYear
  int days = 0;
  std::vector<int> thresholdDay;  // the threshold's day (0 to 364) of every day
  std::array<std::vector<double>, kVariableCount> values;  // NaN outside the series

  int index(int year, int dayOfYear) const {
    return static_cast<int>(dayNumber({year, 1, 1}) - firstDay) + dayOfYear;
  }
};

Grid makeGrid(const DailySeries& series, const Completeness& completeness) {
  Grid g;
  g.firstYear = completeness.firstYear();
  g.lastYear = completeness.lastYear();
  g.firstDay = dayNumber({g.firstYear, 1, 1});
  g.days = static_cast<int>(dayNumber({g.lastYear, 12, 31}) - g.firstDay + 1);
  g.thresholdDay.reserve(at(g.days));
  for (int year = g.firstYear; year <= g.lastYear; ++year) {
    const bool leap = isLeapYear(year);
    for (int d = 0; d < daysInYear(year); ++d) g.thresholdDay.push_back(leap && d > kFebruary28 ? d - 1 : d);
  }
  const int offset = static_cast<int>(series.firstDay - g.firstDay);
  for (std::size_t v = 0; v < g.values.size(); ++v) {
    g.values[v].assign(at(g.days), kNa);
    std::copy(series.values[v].begin(), series.values[v].end(), g.values[v].begin() + offset);
  }
  return g;
}

// The days of `year` whose threshold day is d: one, or 28 and 29 February.
int daysWithThresholdDay(int year, int d, int out[2]) {
  if (!isLeapYear(year) || d < kFebruary28) {
    out[0] = d;
    return 1;
  }
  if (d > kFebruary28) {
    out[0] = d + 1;
    return 1;
  }
  out[0] = kFebruary28;
  out[1] = kFebruary28 + 1;
  return 2;
}

// The least and greatest values a replicate's quantile can read, and the
// most the interpolation between two of them can stray beyond them by
// rounding: (1 - h) a + h b is within a few units in the last place of the
// larger of |a| and |b|.
struct Range {
  double low, high;
};

Range replicateRange(double low, double high) {
  const double slack = 8 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(low), std::fabs(high));
  return {low - slack, high + slack};
}

// A value against every replicate's low and high quantile: beyond all of
// them, beyond none, or open (it must be compared replicate by replicate).
// Comparisons with an infinite or NaN bound come out open.
struct Decided {
  enum Count { None, All, Open };
  Count below = Open;
  Count above = Open;
};

Decided decide(double v, const Range& low, const Range& high) {
  Decided d;
  if (v < low.low) {
    d.below = Decided::All;
  } else if (v >= low.high) {
    d.below = Decided::None;
  }
  if (v > high.high) {
    d.above = Decided::All;
  } else if (v <= high.low) {
    d.above = Decided::None;
  }
  return d;
}

struct Base {
  int first = 0;
  int last = 0;
  int years = 0;      // the base period's years
  int dataFirst = 0;  // its years that are also years of the series
  int dataLast = -1;
};

// A temperature's thresholds and its daily exceedances (1, 0, a fraction in
// the base period, NaN where unknown) below the 10th and above the 90th
// percentile.
struct TemperatureDays {
  bool available = false;
  std::vector<double> q10, q90;        // by threshold day
  std::vector<double> below, above;    // by grid day
};

struct WindowValue {
  double value;
  int year;  // from base.dataFirst
  int day;   // the threshold day it is of
};

bool byValue(const WindowValue& x, const WindowValue& y) { return x.value < y.value; }

// Makes `window` the values of calendar day d's window (days d - half to
// d + half, wrapping round within the year) sorted by value, given that it
// holds day d - 1's: the values of the day that leaves are taken out and the
// new last day's, sorted, are merged in. From scratch on day 0, and every day
// when `slides` is false (a window of a year or more, where a day can come
// twice). dayValues(day, out) appends one day's values; `entering` and
// `merged` are scratch space kept between days.
template <class DayValues>
void slideWindow(int d, int half, bool slides, const DayValues& dayValues, std::vector<WindowValue>& window,
                 std::vector<WindowValue>& entering, std::vector<WindowValue>& merged) {
  if (d == 0 || !slides) {
    window.clear();
    for (int w = d - half; w <= d + half; ++w) dayValues(((w % kYearDays) + kYearDays) % kYearDays, window);
    std::sort(window.begin(), window.end(), byValue);
    return;
  }
  const int leaving = (d - half - 1 + kYearDays) % kYearDays;
  entering.clear();
  dayValues((d + half) % kYearDays, entering);
  std::sort(entering.begin(), entering.end(), byValue);
  // One pass: the window without the leaving day's values, merged with the
  // entering ones (the window's first among equals, as std::merge puts them).
  merged.resize(window.size() + entering.size());
  WindowValue* out = merged.data();
  const WindowValue* in = entering.data();
  const WindowValue* const inEnd = in + entering.size();
  for (const WindowValue& x : window) {
    if (x.day == leaving) continue;
    while (in != inEnd && in->value < x.value) *out++ = *in++;
    *out++ = x;
  }
  while (in != inEnd) *out++ = *in++;
  merged.resize(static_cast<std::size_t>(out - merged.data()));
  window.swap(merged);
}

TemperatureDays temperatureDays(const Grid& g, const Base& base, const std::vector<double>& t, int daysInBase,
                                double low = 0.1, double high = 0.9, InBaseUnknown unknown = InBaseUnknown::Zero) {
  TemperatureDays out;
  if (daysInBase < kMinBaseDays) return out;
  out.available = true;
  out.q10.assign(kYearDays, kNa);
  out.q90.assign(kYearDays, kNa);

  // The base years' values without 29 February, by data year and threshold day.
  const int dataYears = base.dataLast - base.dataFirst + 1;
  std::vector<double> baseValues(at(dataYears * kYearDays), kNa);
  for (int y = 0; y < dataYears; ++y) {
    const int year = base.dataFirst + y;
    const int start = g.index(year, 0);
    const bool leap = isLeapYear(year);
    for (int d = 0; d < daysInYear(year); ++d) {
      if (leap && d == kFebruary28 + 1) continue;
      baseValues[at(y * kYearDays + g.thresholdDay[at(start + d)])] = t[at(start + d)];
    }
  }

  const bool inBase = g.days >= kMinInBaseGridDays;
  const RankTable ranks = rankTable(base.years, dataYears, low, high);
  // An in-base day counts the replicates it lies beyond, over all of them; a
  // replicate without a threshold, or a day without a value, counts as not
  // beyond (so a missing day counts 0, unless `unknown` makes it kNa, as it
  // does a day none of whose replicates has a threshold). A one-year base has
  // no replicate.
  const long replicates = base.years - 1;
  if (inBase) {
    out.below.assign(at(g.days), kNa);
    out.above.assign(at(g.days), kNa);
    if (replicates > 0 && unknown == InBaseUnknown::Zero) {
      std::fill(out.below.begin() + g.index(base.dataFirst, 0),
                out.below.begin() + g.index(base.dataLast, daysInYear(base.dataLast)), 0.0);
      std::fill(out.above.begin() + g.index(base.dataFirst, 0),
                out.above.begin() + g.index(base.dataLast, daysInYear(base.dataLast)), 0.0);
    }
  }

  // One quantile asked for twice (the median's below and above) is read once.
  const bool sameQuantile = low == high;
  std::vector<WindowValue> window;
  std::vector<double> sorted, yearValues, without10, without90;
  std::vector<int> yearCount, yearPlaces;
  // The window slides a day at a time: the values of its first day leave it,
  // and the sorted values of its new last day are merged in. Equal values may
  // come in another order than a sort from scratch gives, which changes no
  // value read from the window or from any year's part of it.
  const auto dayValues = [&](int day, std::vector<WindowValue>& out) {
    for (int y = 0; y < dataYears; ++y) {
      const double v = baseValues[at(y * kYearDays + day)];
      if (!std::isnan(v)) out.push_back({v, y, day});
    }
  };
  std::vector<WindowValue> entering, merged;
  std::vector<int> yearStart(at(dataYears));
  for (int y = 0; y < dataYears; ++y) yearStart[at(y)] = g.index(base.dataFirst + y, 0);
  for (int d = 0; d < kYearDays; ++d) {
    slideWindow(d, kHalfWindow, true, dayValues, window, entering, merged);
    const int n = static_cast<int>(window.size());
    sorted.resize(at(n));
    for (int i = 0; i < n; ++i) sorted[at(i)] = window[at(i)].value;
    {
      const auto value = [&](int k) { return sorted[at(k)]; };
      out.q10[at(d)] = readQuantile(ranks.q10[at(n)], value);
      out.q90[at(d)] = readQuantile(ranks.q90[at(n)], value);
    }
    if (!inBase) continue;

    // Each data year's values in the window, sorted and padded with +inf, and
    // their places in the whole window.
    yearCount.assign(at(dataYears), 0);
    yearValues.assign(at(dataYears * kWindow), kInf);
    yearPlaces.resize(at(dataYears * kWindow));
    for (int i = 0; i < n; ++i) {
      const int y = window[at(i)].year;
      const int slot = y * kWindow + yearCount[at(y)]++;
      yearValues[at(slot)] = window[at(i)].value;
      yearPlaces[at(slot)] = i;
    }
    int countHistogram[kWindow + 1] = {};
    for (int y = 0; y < dataYears; ++y) ++countHistogram[yearCount[at(y)]];

    for (int r = 0; r < dataYears; ++r) {
      int days[2];
      const int count = daysWithThresholdDay(base.dataFirst + r, d, days);
      double temps[2];
      int gridDays[2];
      int valid = 0;
      for (int i = 0; i < count; ++i) {
        const int gd = yearStart[at(r)] + days[i];
        if (!std::isnan(t[at(gd)])) {
          temps[valid] = t[at(gd)];
          gridDays[valid++] = gd;
        }
      }
      if (valid == 0 || replicates == 0) continue;

      // The values of the window without year r that the replicates' ranks
      // can read: the ranks grow with the replicate's size, from the window
      // without year r alone to it with kWindow values more.
      const int* places = yearPlaces.data() + r * kWindow;
      const int removed = yearCount[at(r)];
      const int others = n - removed;
      const int most = std::min(others + kWindow, static_cast<int>(ranks.q10.size()) - 1);
      const int first10 = ranks.q10[at(others)].left - kWindow;
      const int first90 = ranks.q90[at(others)].left - kWindow;
      const int last10 = ranks.q10[at(most)].right;
      const int last90 = ranks.q90[at(most)].right;

      // Every replicate's quantile lies between the first and last of these
      // values (an interpolation within a few units of rounding of them), so
      // a day's value outside both ranges decides all replicates at once:
      // then only the number of replicates with a threshold is counted.
      const auto rank = [&](int k) { return rankWithout(sorted, places, removed, k); };
      const Range range10 = replicateRange(rank(first10), rank(last10));
      const Range range90 = sameQuantile ? range10 : replicateRange(rank(first90), rank(last90));
      Decided decided[2];
      bool openBelow = false, openAbove = false;
      for (int i = 0; i < valid; ++i) {
        decided[i] = decide(temps[i], range10, range90);
        openBelow = openBelow || decided[i].below == Decided::Open;
        openAbove = openAbove || decided[i].above == Decided::Open;
      }

      // The replicates with a threshold: the years but r by their number of
      // values in the window, the years with none giving one replicate.
      int withCount[kWindow + 1];
      std::copy(std::begin(countHistogram), std::end(countHistogram), withCount);
      --withCount[yearCount[at(r)]];
      long withThreshold = 0;
      const long noValue = base.years - dataYears + withCount[0];
      if (noValue > 0 && ranks.q10[at(others)].mode != QuantileRank::Missing) withThreshold += noValue;
      for (int c = 1; c <= kWindow; ++c) {
        if (withCount[c] > 0 && ranks.q10[at(others + c)].mode != QuantileRank::Missing) withThreshold += withCount[c];
      }
      if (withThreshold == 0 && unknown == InBaseUnknown::Na) continue;

      long below[2] = {0, 0}, above[2] = {0, 0};
      for (int i = 0; i < valid; ++i) {
        if (decided[i].below == Decided::All) below[i] = withThreshold;
        if (decided[i].above == Decided::All) above[i] = withThreshold;
      }
      // The open ones replicate by replicate, only the quantiles they need.
      if (openBelow || openAbove) {
        const bool needLow = openBelow || (sameQuantile && openAbove);
        const bool needHigh = openAbove && !sameQuantile;
        if (needLow) fillWithout(sorted, places, removed, first10, last10, without10);
        if (needHigh) fillWithout(sorted, places, removed, first90, last90, without90);
        const auto replicate = [&](const double* dup, int nd, long weight) {
          const QuantileRank& rank10 = ranks.q10[at(others + nd)];
          if (rank10.mode == QuantileRank::Missing) return;
          const double low = needLow ? replicateQuantile(rank10, without10.data(), first10, dup) : kNa;
          const double high = !needHigh ? low
                                        : replicateQuantile(ranks.q90[at(others + nd)], without90.data(), first90, dup);
          for (int i = 0; i < valid; ++i) {
            if (decided[i].below == Decided::Open && temps[i] < low) below[i] += weight;
            if (decided[i].above == Decided::Open && temps[i] > high) above[i] += weight;
          }
        };
        // Every year of the base but r counted twice in turn; the years with
        // no value in the window all give the same replicate.
        for (int u = 0; u < dataYears; ++u) {
          const int nd = yearCount[at(u)];
          if (u != r && nd > 0) replicate(yearValues.data() + u * kWindow, nd, 1);
        }
        static constexpr double kNone[kWindow] = {kInf, kInf, kInf, kInf, kInf};
        if (noValue > 0) replicate(kNone, 0, noValue);
      }
      for (int i = 0; i < valid; ++i) {
        out.below[at(gridDays[i])] = static_cast<double>(below[i]) / static_cast<double>(replicates);
        out.above[at(gridDays[i])] = static_cast<double>(above[i]) / static_cast<double>(replicates);
      }
    }
  }

  // Outside the base period (or throughout, for a short series): 1 or 0.
  const int baseStart = inBase ? g.index(base.dataFirst, 0) : 0;
  const int baseEnd = inBase ? g.index(base.dataLast, daysInYear(base.dataLast)) : 0;
  if (!inBase) {
    out.below.assign(at(g.days), kNa);
    out.above.assign(at(g.days), kNa);
  }
  for (int i = 0; i < g.days; ++i) {
    if (i >= baseStart && i < baseEnd) continue;
    const double v = t[at(i)];
    const int d = g.thresholdDay[at(i)];
    const double low = out.q10[at(d)];
    const double high = out.q90[at(d)];
    if (!std::isnan(v) && !std::isnan(low)) out.below[at(i)] = v < low ? 1.0 : 0.0;
    if (!std::isnan(v) && !std::isnan(high)) out.above[at(i)] = v > high ? 1.0 : 0.0;
  }
  return out;
}

// The percentage of a period's days: NA when more than maxMissing are unknown.
double percentOf(const std::vector<double>& days, int start, int count, int maxMissing) {
  int missing = 0;
  for (int i = start; i < start + count; ++i) missing += std::isnan(days[at(i)]) ? 1 : 0;
  if (missing > maxMissing) return kNa;
  const double mean = libraryMean(days.data() + start, count);
  return std::isnan(mean) ? kNa : mean * 100;
}

// One percent index: the days it counts (1, 0, a fraction, NaN unknown) and
// where its annual and monthly values go.
struct PercentSeries {
  int variable;
  const std::vector<double>* days;
  std::vector<double>* annual;
  std::vector<double>* monthly;
};

// N percent indices of the whole years, each value as percentOf makes it:
// their means side by side, each the same double as alone.
template <std::size_t N>
void percentIndices(const Grid& g, const Completeness& c, const std::array<PercentSeries, N>& s) {
  const auto percents = [&](int start, int count, int maxMissing) {
    std::array<const double*, N> x;
    for (std::size_t k = 0; k < N; ++k) x[k] = s[k].days->data() + start;
    std::array<double, N> p = referenceMeansOfValid(x, at(count));
    for (std::size_t k = 0; k < N; ++k) {
      const auto missing = std::count_if(x[k], x[k] + count, [](double v) { return std::isnan(v); });
      p[k] = missing > maxMissing || std::isnan(p[k]) ? kNa : p[k] * 100;
    }
    return p;
  };
  for (int year = g.firstYear; year <= g.lastYear; ++year) {
    const int y = year - g.firstYear;
    const int start = g.index(year, 0);
    const std::array<double, N> annual = percents(start, daysInYear(year), kAnnualMaxMissing);
    for (std::size_t k = 0; k < N; ++k) {
      if (c.yearClimdex(year, s[k].variable)) (*s[k].annual)[at(y)] = annual[k];
    }
    int monthStart = start;
    for (int m = 1; m <= 12; ++m) {
      const int length = daysInMonth(year, m);
      const std::array<double, N> monthly = percents(monthStart, length, kMonthlyMaxMissing);
      for (std::size_t k = 0; k < N; ++k) {
        if (c.month(year, m, s[k].variable).climdex) (*s[k].monthly)[at(y * 12 + m - 1)] = monthly[k];
      }
      monthStart += length;
    }
  }
}

// tn10p, tn90p, tx10p and tx90p, those of a temperature with thresholds.
void percentIndices(const Grid& g, const Completeness& c, const TemperatureDays& tn, const TemperatureDays& tx,
                    ThresholdIndices& r) {
  const std::array<PercentSeries, 2> ofTn = {PercentSeries{kTn, &tn.below, &r.tn10p, &r.tn10pMonthly},
                                             PercentSeries{kTn, &tn.above, &r.tn90p, &r.tn90pMonthly}};
  const std::array<PercentSeries, 2> ofTx = {PercentSeries{kTx, &tx.below, &r.tx10p, &r.tx10pMonthly},
                                             PercentSeries{kTx, &tx.above, &r.tx90p, &r.tx90pMonthly}};
  if (tn.available && tx.available) {
    percentIndices<4>(g, c, {ofTn[0], ofTn[1], ofTx[0], ofTx[1]});
  } else if (tn.available) {
    percentIndices(g, c, ofTn);
  } else if (tx.available) {
    percentIndices(g, c, ofTx);
  }
}

// The days of each year in spells of at least six days beyond the threshold,
// a spell ending with the year.
void spellIndex(const Grid& g, const Completeness& c, int variable, const TemperatureDays& t, bool above,
                std::vector<double>& annual) {
  if (!t.available) return;
  const std::vector<double>& values = g.values[at(variable)];
  const std::vector<double>& threshold = above ? t.q90 : t.q10;
  for (int year = g.firstYear; year <= g.lastYear; ++year) {
    const int start = g.index(year, 0);
    int missing = 0, run = 0, total = 0;
    for (int i = start; i < start + daysInYear(year); ++i) {
      const double v = values[at(i)];
      const double limit = threshold[at(g.thresholdDay[at(i)])];
      const bool unknown = std::isnan(v) || std::isnan(limit);
      missing += unknown ? 1 : 0;
      if (!unknown && (above ? v > limit : v < limit)) {
        ++run;
      } else {
        if (run >= kSpellMinLength) total += run;
        run = 0;
      }
    }
    if (run >= kSpellMinLength) total += run;
    if (missing <= kAnnualMaxMissing && c.yearClimdex(year, variable)) {
      annual[at(year - g.firstYear)] = total;
    }
  }
}

// The precipitation of each year's days above the threshold.
void wetTotalIndex(const Grid& g, const Completeness& c, double threshold, std::vector<double>& annual) {
  if (std::isnan(threshold)) return;
  const std::vector<double>& pr = g.values[kPr];
  for (int year = g.firstYear; year <= g.lastYear; ++year) {
    if (!c.yearClimdex(year, kPr)) continue;
    const int start = g.index(year, 0);
    long double sum = 0;
    for (int i = start; i < start + daysInYear(year); ++i) {
      if (pr[at(i)] > threshold) sum += pr[at(i)];
    }
    annual[at(year - g.firstYear)] = static_cast<double>(sum);
  }
}

}  // namespace

ThresholdIndices computeThresholdIndices(const DailySeries& series, const Completeness& completeness,
                                         YearPeriod base) {
  ThresholdIndices r;
  if (series.empty() || completeness.empty()) return r;
  r.firstYear = completeness.firstYear();
  r.lastYear = completeness.lastYear();
  const std::size_t years = at(r.lastYear - r.firstYear + 1);
  for (auto* v : {&r.tn10p, &r.tx10p, &r.tn90p, &r.tx90p, &r.wsdi, &r.csdi, &r.r95ptot, &r.r99ptot}) {
    v->assign(years, kNa);
  }
  for (auto* v : {&r.tn10pMonthly, &r.tx10pMonthly, &r.tn90pMonthly, &r.tx90pMonthly}) v->assign(years * 12, kNa);
  if (base.first > base.last || base.first < kFirstCalendarYear || base.last > kLastCalendarYear) return r;

  const Grid g = makeGrid(series, completeness);
  Base b;
  b.first = base.first;
  b.last = base.last;
  b.years = base.last - base.first + 1;
  b.dataFirst = std::max(base.first, g.firstYear);
  b.dataLast = std::min(base.last, g.lastYear);
  // The series' own days in the base period (not the whole years around it).
  const std::int32_t baseFirstDay = std::max(dayNumber({base.first, 1, 1}), series.firstDay);
  const std::int32_t baseLastDay =
      std::min(dayNumber({base.last, 12, 31}), series.firstDay + series.dayCount() - 1);
  const int daysInBase = std::max(0, static_cast<int>(baseLastDay - baseFirstDay + 1));

  const TemperatureDays tn = temperatureDays(g, b, g.values[kTn], daysInBase);
  const TemperatureDays tx = temperatureDays(g, b, g.values[kTx], daysInBase);
  percentIndices(g, completeness, tn, tx, r);
  spellIndex(g, completeness, kTx, tx, true, r.wsdi);
  spellIndex(g, completeness, kTn, tn, false, r.csdi);

  if (daysInBase >= kMinBaseDays) {
    std::vector<double> wet;
    const std::vector<double>& pr = g.values[kPr];
    for (int i = g.index(b.dataFirst, 0), end = g.index(b.dataLast, daysInYear(b.dataLast)); i < end; ++i) {
      if (pr[at(i)] >= kWetDay) wet.push_back(pr[at(i)]);
    }
    std::sort(wet.begin(), wet.end());
    wetTotalIndex(g, completeness, sampleQuantile(wet, 0.95), r.r95ptot);
    wetTotalIndex(g, completeness, sampleQuantile(wet, 0.99), r.r99ptot);
  }
  return r;
}

namespace {

// The base period as the series covers it, and the number of its days the
// series has (not the whole years around them).
Base seriesBase(const Grid& g, const DailySeries& series, YearPeriod base, int& daysInBase) {
  Base b;
  b.first = base.first;
  b.last = base.last;
  b.years = base.last - base.first + 1;
  b.dataFirst = std::max(base.first, g.firstYear);
  b.dataLast = std::min(base.last, g.lastYear);
  const std::int32_t first = std::max(dayNumber({base.first, 1, 1}), series.firstDay);
  const std::int32_t last = std::min(dayNumber({base.last, 12, 31}), series.firstDay + series.dayCount() - 1);
  daysInBase = std::max(0, static_cast<int>(last - first + 1));
  return b;
}

bool usableBase(YearPeriod base) {
  return base.first <= base.last && base.first >= kFirstCalendarYear && base.last <= kLastCalendarYear;
}

}  // namespace

static_assert(kMinBaseDays == kMinBaseSeriesDays);

int seriesDaysInBase(const DailySeries& series, YearPeriod base) {
  if (series.empty() || !usableBase(base)) return 0;
  const std::int32_t first = std::max(dayNumber({base.first, 1, 1}), series.firstDay);
  const std::int32_t last = std::min(dayNumber({base.last, 12, 31}), series.firstDay + series.dayCount() - 1);
  return std::max(0, static_cast<int>(last - first + 1));
}

// The least and greatest of `values` in tenths, when there are values that
// are not NaN and every one is a whole number of tenths, k / 10 for an
// integer k (not -0) under 1e8, all within a span of a million tenths.
struct TenthsSpan {
  int least, most;
};

std::optional<TenthsSpan> wholeTenths(const std::vector<double>& values) {
  double least = kInf, most = -kInf;
  for (const double v : values) {
    if (std::isnan(v)) continue;
    const double k = std::nearbyint(v * 10);
    if (!(std::fabs(k) < 1e8) || k / 10 != v || (v == 0 && std::signbit(v))) return std::nullopt;
    least = std::min(least, k);
    most = std::max(most, k);
  }
  if (!(least <= most && most - least < 1e6)) return std::nullopt;  // no value, or too wide
  return TenthsSpan{static_cast<int>(least), static_cast<int>(most)};
}

// A rank's place in a count of values by bin: `below` values lie in the
// bins before `bin`. find() moves it to the bin that holds the k-th smallest
// value (from 0), from wherever it stands.
struct TenthsCursor {
  int bin = 0;
  int below = 0;

  // REQUIRES: 0 <= k < the number of values counted.
  int find(const std::vector<int>& count, int k) {
    while (below > k) below -= count[at(--bin)];
    while (below + count[at(bin)] <= k) below += count[at(bin++)];
    return bin;
  }
};

std::vector<std::vector<double>> calendarThresholds(const DailySeries& series, const Completeness& completeness,
                                                    const std::vector<double>& values, YearPeriod base, int window,
                                                    std::span<const double> quantiles) {
  std::vector<std::vector<double>> out;
  if (series.empty() || completeness.empty() || !usableBase(base)) return out;
  Grid g;
  g.firstYear = completeness.firstYear();
  g.lastYear = completeness.lastYear();
  g.firstDay = dayNumber({g.firstYear, 1, 1});
  int daysInBase = 0;
  const Base b = seriesBase(g, series, base, daysInBase);
  if (daysInBase < kMinBaseDays) return out;
  out.assign(quantiles.size(), std::vector<double>(kYearDays, kNa));
  if (b.dataFirst > b.dataLast) return out;

  // The base years' values without 29 February, by data year and threshold day.
  const int dataYears = b.dataLast - b.dataFirst + 1;
  std::vector<double> baseValues(at(dataYears * kYearDays), kNa);
  for (int y = 0; y < dataYears; ++y) {
    const int year = b.dataFirst + y;
    const std::int32_t start = dayNumber({year, 1, 1});
    for (int d = 0; d < daysInYear(year); ++d) {
      if (isLeapYear(year) && d == kFebruary28 + 1) continue;
      const std::int32_t i = start + d - series.firstDay;
      if (i < 0 || i >= series.dayCount()) continue;
      baseValues[at(y * kYearDays + thresholdDay(year, d))] = values[at(i)];
    }
  }
  const int half = window / 2;
  const double slab = static_cast<double>(2 * half + 1) * b.years;
  const bool slides = 2 * half + 1 < kYearDays;
  const auto read = [&](const auto& value, int n, int d) {
    if (static_cast<double>(n) / slab < kMinWindowFraction) return;
    for (std::size_t q = 0; q < quantiles.size(); ++q) out[q][at(d)] = readQuantile(quantileRank(n, quantiles[q]), value);
  };
  const std::optional<TenthsSpan> tenths = slides ? wholeTenths(baseValues) : std::nullopt;
  if (tenths) {
    // Whole tenths (as values read from the station files are): the window
    // is a count of its values by tenth, and each quantile's rank is found by
    // a cursor that moves from where the day before left it.
    const int lowest = tenths->least;
    const auto bin = [&](double v) { return static_cast<int>(std::nearbyint(v * 10)) - lowest; };
    std::vector<int> count(at(tenths->most - lowest + 1), 0);
    int n = 0;
    const auto change = [&](int day, int by, std::vector<TenthsCursor>& cursors) {
      for (int y = 0; y < dataYears; ++y) {
        const double v = baseValues[at(y * kYearDays + day)];
        if (std::isnan(v)) continue;
        const int k = bin(v);
        count[at(k)] += by;
        n += by;
        for (TenthsCursor& c : cursors) c.below += k < c.bin ? by : 0;
      }
    };
    std::vector<TenthsCursor> cursors(quantiles.size());
    for (int w = -half; w <= half; ++w) change((w + kYearDays) % kYearDays, 1, cursors);
    for (int d = 0; d < kYearDays; ++d) {
      if (d > 0) {
        change((d - half - 1 + kYearDays) % kYearDays, -1, cursors);
        change((d + half) % kYearDays, 1, cursors);
      }
      if (static_cast<double>(n) / slab < kMinWindowFraction) continue;
      for (std::size_t q = 0; q < quantiles.size(); ++q) {
        const auto value = [&](int k) {
          return static_cast<double>(lowest + cursors[q].find(count, k)) / 10;
        };
        out[q][at(d)] = readQuantile(quantileRank(n, quantiles[q]), value);
      }
    }
    return out;
  }
  if (slides) {
    // Each day's values sorted once; the window, plain values sorted, slides
    // a day at a time in one pass that drops the leaving day's values (any
    // equal value will do) and merges the entering day's.
    std::vector<double> byDay(baseValues.size());
    std::vector<int> dayCount(kYearDays, 0);
    for (int day = 0; day < kYearDays; ++day) {
      double* first = byDay.data() + day * dataYears;
      for (int y = 0; y < dataYears; ++y) {
        const double v = baseValues[at(y * kYearDays + day)];
        if (!std::isnan(v)) first[dayCount[at(day)]++] = v;
      }
      std::sort(first, first + dayCount[at(day)]);
    }
    const auto dayAt = [&](int day) {
      const double* first = byDay.data() + day * dataYears;
      return std::span<const double>(first, at(dayCount[at(day)]));
    };
    std::vector<double> sorted, next;
    for (int w = -half; w <= half; ++w) {
      const auto values = dayAt((w + kYearDays) % kYearDays);
      sorted.insert(sorted.end(), values.begin(), values.end());
    }
    std::sort(sorted.begin(), sorted.end());
    for (int d = 0; d < kYearDays; ++d) {
      if (d > 0) {
        const auto leaving = dayAt((d - half - 1 + kYearDays) % kYearDays);
        const auto entering = dayAt((d + half) % kYearDays);
        next.resize(sorted.size() - leaving.size() + entering.size());
        double* o = next.data();
        const double* l = leaving.data();
        const double* const lEnd = l + leaving.size();
        const double* e = entering.data();
        const double* const eEnd = e + entering.size();
        for (const double x : sorted) {
          if (l != lEnd && *l == x) {
            ++l;
            continue;
          }
          while (e != eEnd && *e < x) *o++ = *e++;
          *o++ = x;
        }
        while (e != eEnd) *o++ = *e++;
        sorted.swap(next);
      }
      read([&](int k) { return sorted[at(k)]; }, static_cast<int>(sorted.size()), d);
    }
    return out;
  }

  // The window's values sorted, sliding a day at a time as the bootstrap's
  // does (from scratch each day for a window of a year or more, where a day
  // can come twice).
  const auto dayValues = [&](int day, std::vector<WindowValue>& into) {
    for (int y = 0; y < dataYears; ++y) {
      const double v = baseValues[at(y * kYearDays + day)];
      if (!std::isnan(v)) into.push_back({v, y, day});
    }
  };
  std::vector<WindowValue> sorted, entering, merged;
  for (int d = 0; d < kYearDays; ++d) {
    slideWindow(d, half, slides, dayValues, sorted, entering, merged);
    read([&](int k) { return sorted[at(k)].value; }, static_cast<int>(sorted.size()), d);
  }
  return out;
}

PercentileDays computePercentileDays(const DailySeries& series, const Completeness& completeness, YearPeriod base,
                                     int variable, double low, double high, InBaseUnknown unknown) {
  PercentileDays r;
  if (series.empty() || completeness.empty() || !usableBase(base)) return r;
  const Grid g = makeGrid(series, completeness);
  int daysInBase = 0;
  const Base b = seriesBase(g, series, base, daysInBase);
  TemperatureDays t = temperatureDays(g, b, g.values[at(variable)], daysInBase, low, high, unknown);
  r.available = t.available;
  r.low = std::move(t.q10);
  r.high = std::move(t.q90);
  r.below = std::move(t.below);
  r.above = std::move(t.above);
  return r;
}

void percentOfDays(const Completeness& completeness, int variable, const std::vector<double>& days,
                   std::vector<double>& annual, std::vector<double>& monthly) {
  if (completeness.empty()) return;
  const int firstYear = completeness.firstYear();
  const std::int32_t firstDay = dayNumber({firstYear, 1, 1});
  annual.assign(at(completeness.lastYear() - firstYear + 1), kNa);
  monthly.assign(annual.size() * 12, kNa);
  if (days.empty()) return;
  for (int year = firstYear; year <= completeness.lastYear(); ++year) {
    const int y = year - firstYear;
    const int start = static_cast<int>(dayNumber({year, 1, 1}) - firstDay);
    if (completeness.yearClimdex(year, variable)) {
      annual[at(y)] = percentOf(days, start, daysInYear(year), kAnnualMaxMissing);
    }
    int monthStart = start;
    for (int m = 1; m <= 12; ++m) {
      const int length = daysInMonth(year, m);
      if (completeness.month(year, m, variable).climdex) {
        monthly[at(y * 12 + m - 1)] = percentOf(days, monthStart, length, kMonthlyMaxMissing);
      }
      monthStart += length;
    }
  }
}

WetDayThresholds computeWetDayThresholds(const DailySeries& series, const Completeness& completeness,
                                         YearPeriod base) {
  WetDayThresholds r;
  if (series.empty() || completeness.empty() || !usableBase(base)) return r;
  const Grid g = makeGrid(series, completeness);
  int daysInBase = 0;
  const Base b = seriesBase(g, series, base, daysInBase);
  if (daysInBase < kMinBaseDays) return r;
  std::vector<double> wet;
  const std::vector<double>& pr = g.values[kPr];
  for (int i = g.index(b.dataFirst, 0), end = g.index(b.dataLast, daysInYear(b.dataLast)); i < end; ++i) {
    if (pr[at(i)] >= kWetDay) wet.push_back(pr[at(i)]);
  }
  std::sort(wet.begin(), wet.end());
  r.r95 = sampleQuantile(wet, 0.95);
  r.r99 = sampleQuantile(wet, 0.99);
  return r;
}

namespace {

// A temperature's daily exceedances of given thresholds, 1 or 0 (NaN where
// the value or the threshold is missing).
TemperatureDays givenDays(const Grid& g, const std::vector<double>& t, const std::vector<double>& q10,
                          const std::vector<double>& q90) {
  TemperatureDays out;
  if (q10.size() != kYearDays || q90.size() != kYearDays) return out;
  out.available = true;
  out.q10 = q10;
  out.q90 = q90;
  out.below.assign(at(g.days), kNa);
  out.above.assign(at(g.days), kNa);
  for (int i = 0; i < g.days; ++i) {
    const double v = t[at(i)];
    const double low = q10[at(g.thresholdDay[at(i)])];
    const double high = q90[at(g.thresholdDay[at(i)])];
    if (!std::isnan(v) && !std::isnan(low)) out.below[at(i)] = v < low ? 1.0 : 0.0;
    if (!std::isnan(v) && !std::isnan(high)) out.above[at(i)] = v > high ? 1.0 : 0.0;
  }
  return out;
}

}  // namespace

ThresholdIndices computeThresholdIndicesAgainst(const DailySeries& series, const Completeness& completeness,
                                                const GivenThresholds& given) {
  ThresholdIndices r;
  if (series.empty() || completeness.empty()) return r;
  r.firstYear = completeness.firstYear();
  r.lastYear = completeness.lastYear();
  const std::size_t years = at(r.lastYear - r.firstYear + 1);
  for (auto* v : {&r.tn10p, &r.tx10p, &r.tn90p, &r.tx90p, &r.wsdi, &r.csdi, &r.r95ptot, &r.r99ptot}) {
    v->assign(years, kNa);
  }
  for (auto* v : {&r.tn10pMonthly, &r.tx10pMonthly, &r.tn90pMonthly, &r.tx90pMonthly}) v->assign(years * 12, kNa);
  const Grid g = makeGrid(series, completeness);
  const TemperatureDays tn = givenDays(g, g.values[kTn], given.tn10, given.tn90);
  const TemperatureDays tx = givenDays(g, g.values[kTx], given.tx10, given.tx90);
  percentIndices(g, completeness, tn, tx, r);
  spellIndex(g, completeness, kTx, tx, true, r.wsdi);
  spellIndex(g, completeness, kTn, tn, false, r.csdi);
  wetTotalIndex(g, completeness, given.r95, r.r95ptot);
  wetTotalIndex(g, completeness, given.r99, r.r99ptot);
  return r;
}

}  // namespace meteotab::analysis
