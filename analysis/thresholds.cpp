// The percentile indices. Every arithmetic step that decides a value is done
// in the order the reference package does it (its quantile formulas, its mean
// and sum with an extended-precision accumulator), so that the same input gives
// the same doubles.
//
// The in-base bootstrap sorts each calendar day's window once. A replicate base
// (year r removed, year u counted twice) is the sorted window without year r
// merged with year u's at most five sorted values, so a percentile of it reads
// at most six values around its rank instead of sorting the replicate again.
#include "analysis/thresholds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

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

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The package's type-8 quantile of its running thresholds: `value(k)` gives
// the k-th smallest (from 0) of n values.
template <class Value>
double windowQuantile(int n, double q, const Value& value) {
  if (n == 0) return kNa;
  if (n == 1) return value(0);
  const double a = 1.0 / 3.0;
  const double b = 1.0 / 3.0;
  const double fuzz = 4 * std::numeric_limits<double>::epsilon();
  const double nppm = a + q * (n + 1 - a - b) - 1;
  const double j = std::floor(nppm + fuzz);
  const double h = (std::fabs(nppm - j) <= fuzz) ? 0 : nppm - j;
  const int rightIndex = std::max(0, std::min(static_cast<int>(j) + 1, n - 1));
  const int leftIndex = std::max(0, std::min(static_cast<int>(j), n - 1));
  if (h == 1) return value(rightIndex);
  const double left = value(leftIndex);
  if (h == 0) return left;
  const double right = value(rightIndex);
  return (1 - h) * left + h * right;
}

// The statistics library's quantile type 8 of n sorted values.
double sampleQuantile(const std::vector<double>& sorted, double q) {
  const int n = static_cast<int>(sorted.size());
  if (n == 0) return kNa;
  const double a = 1.0 / 3.0;
  const double b = 1.0 / 3.0;
  const double fuzz = 4 * std::numeric_limits<double>::epsilon();
  const double nppm = a + q * (n + 1 - a - b);
  const double j = std::floor(nppm + fuzz);
  double h = nppm - j;
  if (std::fabs(h) < fuzz) h = 0;
  // Ranks from 1, the lowest and highest values repeated twice beyond the ends.
  const auto padded = [&](double k) { return sorted[at(std::clamp(static_cast<int>(k) - 3, 0, n - 1))]; };
  const double low = padded(j + 2);
  const double high = padded(j + 3);
  if (h == 1) return high;
  if (h > 0 && h < 1 && low != high) return (1 - h) * low + h * high;
  return low;
}

// The k-th smallest (from 0) of the sorted values a and b together; b is short.
double mergedAt(const double* a, int na, const double* b, int nb, int k) {
  // At least k + 1 - nb of the k + 1 smallest come from a, so a's first
  // k - nb values lie below the answer and can be passed over.
  int i = std::max(0, k - nb);
  int ib = 0;
  for (int position = i;; ++position) {
    double next;
    if (ib < nb && (i >= na || b[ib] < a[i])) {
      next = b[ib++];
    } else {
      next = a[i++];
    }
    if (position == k) return next;
  }
}

// The mean of the values that are not NaN, as the statistics library takes it:
// an extended-precision sum, divided, then corrected by the mean residual.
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
  if (std::isfinite(static_cast<double>(s))) {
    long double t = 0;
    for (int i = 0; i < n; ++i) {
      if (!std::isnan(x[i])) t += (x[i] - s);
    }
    s += t / count;
  }
  return static_cast<double>(s);
}

// The whole years of the series, day by day.
struct Grid {
  int firstYear = 0;
  int lastYear = -1;
  std::int32_t firstDay = 0;  // 1 January of firstYear
  int days = 0;
  std::vector<int> thresholdDay;  // the threshold's day (0 to 364) of every day
  std::array<std::vector<double>, kSeriesVariableCount> values;  // NaN outside the series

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
};

TemperatureDays temperatureDays(const Grid& g, const Base& base, const std::vector<double>& t, int daysInBase) {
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
  const double slab = static_cast<double>(kWindow) * base.years;
  if (inBase) {
    out.below.assign(at(g.days), kNa);
    out.above.assign(at(g.days), kNa);
  }

  std::vector<WindowValue> window;
  std::vector<double> sorted, others, yearSorted;
  std::vector<int> yearStart(at(dataYears + 1));
  for (int d = 0; d < kYearDays; ++d) {
    window.clear();
    for (int y = 0; y < dataYears; ++y) {
      for (int w = d - kHalfWindow; w <= d + kHalfWindow; ++w) {
        // The window wraps round within the same year.
        const double v = baseValues[at(y * kYearDays + (w + kYearDays) % kYearDays)];
        if (!std::isnan(v)) window.push_back({v, y});
      }
    }
    std::sort(window.begin(), window.end(),
              [](const WindowValue& x, const WindowValue& y) { return x.value < y.value; });
    const int n = static_cast<int>(window.size());
    sorted.resize(at(n));
    for (int i = 0; i < n; ++i) sorted[at(i)] = window[at(i)].value;
    if (static_cast<double>(n) / slab >= kMinWindowFraction) {
      const auto value = [&](int k) { return sorted[at(k)]; };
      out.q10[at(d)] = windowQuantile(n, 0.1, value);
      out.q90[at(d)] = windowQuantile(n, 0.9, value);
    }
    if (!inBase) continue;

    // Each data year's values in the window, sorted.
    std::fill(yearStart.begin(), yearStart.end(), 0);
    for (const WindowValue& w : window) ++yearStart[at(w.year + 1)];
    for (int y = 0; y < dataYears; ++y) yearStart[at(y + 1)] += yearStart[at(y)];
    yearSorted.resize(at(n));
    {
      std::vector<int> next(yearStart.begin(), yearStart.end() - 1);
      for (const WindowValue& w : window) yearSorted[at(next[at(w.year)]++)] = w.value;
    }

    for (int r = 0; r < dataYears; ++r) {
      int days[2];
      const int count = daysWithThresholdDay(base.dataFirst + r, d, days);
      double temps[2];
      int gridDays[2];
      int valid = 0;
      for (int i = 0; i < count; ++i) {
        const int gd = g.index(base.dataFirst + r, days[i]);
        if (!std::isnan(t[at(gd)])) {
          temps[valid] = t[at(gd)];
          gridDays[valid++] = gd;
        }
      }
      if (valid == 0) continue;

      // The window without year r.
      others.clear();
      for (const WindowValue& w : window) {
        if (w.year != r) others.push_back(w.value);
      }
      const int no = static_cast<int>(others.size());
      long below[2] = {0, 0}, above[2] = {0, 0}, replicates = 0;
      const auto replicate = [&](const double* dup, int nd, long weight) {
        const int m = no + nd;
        if (static_cast<double>(m) / slab < kMinWindowFraction) return;
        const auto value = [&](int k) { return mergedAt(others.data(), no, dup, nd, k); };
        const double low = windowQuantile(m, 0.1, value);
        const double high = windowQuantile(m, 0.9, value);
        for (int i = 0; i < valid; ++i) {
          if (temps[i] < low) below[i] += weight;
          if (temps[i] > high) above[i] += weight;
        }
        replicates += weight;
      };
      // Every year of the base but r counted twice in turn; the years with no
      // value in the window all give the same replicate.
      long empty = base.years - dataYears;
      for (int u = 0; u < dataYears; ++u) {
        if (u == r) continue;
        const int nd = yearStart[at(u + 1)] - yearStart[at(u)];
        if (nd == 0) {
          ++empty;
        } else {
          replicate(yearSorted.data() + yearStart[at(u)], nd, 1);
        }
      }
      if (empty > 0) replicate(nullptr, 0, empty);
      if (replicates == 0) continue;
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

void percentIndex(const Grid& g, const Completeness& c, int variable, const TemperatureDays& t,
                  const std::vector<double>& days, std::vector<double>& annual, std::vector<double>& monthly) {
  if (!t.available) return;
  for (int year = g.firstYear; year <= g.lastYear; ++year) {
    const int y = year - g.firstYear;
    const int start = g.index(year, 0);
    if (c.yearClimdex(year, variable)) {
      annual[at(y)] = percentOf(days, start, daysInYear(year), kAnnualMaxMissing);
    }
    int monthStart = start;
    for (int m = 1; m <= 12; ++m) {
      const int length = daysInMonth(year, m);
      if (c.month(year, m, variable).climdex) {
        monthly[at(y * 12 + m - 1)] = percentOf(days, monthStart, length, kMonthlyMaxMissing);
      }
      monthStart += length;
    }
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
                                         BasePeriod base) {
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
  percentIndex(g, completeness, kTn, tn, tn.below, r.tn10p, r.tn10pMonthly);
  percentIndex(g, completeness, kTn, tn, tn.above, r.tn90p, r.tn90pMonthly);
  percentIndex(g, completeness, kTx, tx, tx.below, r.tx10p, r.tx10pMonthly);
  percentIndex(g, completeness, kTx, tx, tx.above, r.tx90p, r.tx90pMonthly);
  spellIndex(g, completeness, kTx, tx, true, r.wsdi);
  spellIndex(g, completeness, kTn, tn, false, r.csdi);

  if (daysInBase >= kMinBaseDays) {
    std::vector<double> wet;
    const std::vector<double>& pr = g.values[kPr];
    for (int i = g.index(b.dataFirst, 0); i < g.index(b.dataLast, daysInYear(b.dataLast)); ++i) {
      if (pr[at(i)] >= kWetDay) wet.push_back(pr[at(i)]);
    }
    std::sort(wet.begin(), wet.end());
    wetTotalIndex(g, completeness, sampleQuantile(wet, 0.95), r.r95ptot);
    wetTotalIndex(g, completeness, sampleQuantile(wet, 0.99), r.r99ptot);
  }
  return r;
}

}  // namespace meteotab::analysis
