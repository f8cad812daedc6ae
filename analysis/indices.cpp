// SPDX-License-Identifier: GPL-3.0-or-later
// The indices computed on whole-year copies of the series. Sums and means
// accumulate in long double, as the reference's R does, so that the results
// are the same doubles and not merely close ones.
#include "analysis/indices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "analysis/statistics.h"

namespace meteotab::analysis {
namespace {

using std::size_t;

inline size_t at(int i) { return static_cast<size_t>(i); }

// The series of one station on whole years: every variable from 1 January of
// the first year to 31 December of the last, kNa outside the records.
struct WholeYears {
  int firstYear = 0;
  int years = 0;
  std::vector<int> yearStart;   // day index of 1 January of each year, plus one past the end
  std::vector<int> monthStart;  // day index of the 1st of each month, plus one past the end
  std::array<std::vector<double>, kVariableCount> values;

  int days() const { return yearStart.back(); }
};

WholeYears wholeYears(const DailySeries& series, const Completeness& completeness) {
  WholeYears w;
  w.firstYear = completeness.firstYear();
  w.years = completeness.lastYear() - w.firstYear + 1;
  const std::int32_t origin = dayNumber({w.firstYear, 1, 1});
  for (int y = 0; y < w.years; ++y) {
    w.yearStart.push_back(static_cast<int>(dayNumber({w.firstYear + y, 1, 1}) - origin));
    for (int m = 1; m <= 12; ++m) {
      w.monthStart.push_back(static_cast<int>(dayNumber({w.firstYear + y, m, 1}) - origin));
    }
  }
  const int total = static_cast<int>(dayNumber({w.firstYear + w.years - 1, 12, 31}) - origin) + 1;
  w.yearStart.push_back(total);
  w.monthStart.push_back(total);
  const int offset = static_cast<int>(series.firstDay - origin);
  for (int v = 0; v < kVariableCount; ++v) {
    std::vector<double>& out = w.values[at(v)];
    out.assign(at(total), kNa);
    const std::vector<double>& in = series.values[at(v)];
    std::copy(in.begin(), in.end(), out.begin() + offset);
  }
  return w;
}

// The 5-day mean centred on each day, as a running sum: the first window
// summed, then each later one by adding the difference of the day entering
// and the day leaving, accumulated in long double; missing days count as 0
// and the two days at either end of the series are 0.
std::vector<double> centredFiveDayMeans(const std::vector<double>& pr) {
  constexpr int window = 5;
  const int n = static_cast<int>(pr.size());
  std::vector<double> means(at(n), 0.0);
  if (n < window) return means;
  auto value = [&](int i) { return std::isnan(pr[at(i)]) ? 0.0 : pr[at(i)]; };
  long double first = 0;
  for (int i = 0; i < window; ++i) first += value(i);
  long double running = static_cast<double>(first);
  means[at(window / 2)] = static_cast<double>(running) / window;
  for (int k = 1; k + window <= n; ++k) {
    running += value(k + window - 1) - value(k - 1);
    means[at(k + window / 2)] = static_cast<double>(running) / window;
  }
  return means;
}

// The first day of the first run of at least `length` days of [begin, end)
// for which `pred` holds (a missing day holds nothing), or -1.
template <typename Pred>
int firstRun(const std::vector<double>& x, int begin, int end, int length, Pred pred) {
  int run = 0;
  for (int i = begin; i < end; ++i) {
    const double v = x[at(i)];
    run = !std::isnan(v) && pred(v) ? run + 1 : 0;
    if (run == length) return i - length + 1;
  }
  return -1;
}

double growingSeason(const WholeYears& w, int year) {
  constexpr int kRun = 6;
  constexpr double kThreshold = 5;
  const std::vector<double>& tg = w.values[kTg];
  const int begin = w.yearStart[at(year)];
  const int july = w.monthStart[at(year * 12 + 6)];
  const int end = w.yearStart[at(year + 1)];
  const int start = firstRun(tg, begin, july, kRun, [](double t) { return t > kThreshold; });
  if (start < 0) return 0;
  const int cold = firstRun(tg, july, end, kRun, [](double t) { return t < kThreshold; });
  return cold < 0 ? end - start : cold - start;
}

// cdd (wet = false) or cwd (wet = true) of every year: the longest run
// ending in the year, counted from its first day, whatever year that lies in;
// a missing day ends a run. kNa for a year with no run ending in it and no day
// outside the runs' class (a year wholly inside one run, or only missing days).
std::vector<double> longestSpells(const WholeYears& w, bool wet) {
  const std::vector<double>& pr = w.values[kPr];
  auto in = [&](int i) {
    const double v = pr[at(i)];
    return !std::isnan(v) && (wet ? v >= 1 : v < 1);
  };
  std::vector<double> out(at(w.years), kNa);
  const int days = w.days();
  int run = 0;
  for (int y = 0; y < w.years; ++y) {
    int longest = 0;
    bool anyOther = false;  // a day with a value outside the class
    for (int i = w.yearStart[at(y)]; i < w.yearStart[at(y + 1)]; ++i) {
      if (!in(i)) {
        anyOther = anyOther || !std::isnan(pr[at(i)]);
        run = 0;
        continue;
      }
      ++run;
      if (i + 1 == days || !in(i + 1)) longest = std::max(longest, run);
    }
    if (longest > 0 || anyOther) out[at(y)] = longest;
  }
  return out;
}


// The extremes of the days with a value; kNa (NaN) while there is none.
struct Extremes {
  double max = kNa;
  double min = kNa;
  void add(double v) {
    if (!(v <= max)) max = v;  // also when max is still NaN
    if (!(v >= min)) min = v;
  }
  void add(const Extremes& e) {
    if (!std::isnan(e.max)) add(e.max);
    if (!std::isnan(e.min)) add(e.min);
  }
};

// What one pass over a month's days gathers.
struct MonthTally {
  Extremes tn, tx, pr, fiveDay;
  int tnBelow0 = 0, tnAbove20 = 0, txAbove25 = 0, txBelow0 = 0;
  int pr10 = 0, pr20 = 0, prNn = 0;
};

}  // namespace

Indices computeIndices(const DailySeries& series, const Completeness& completeness,
                       const IndexOptions& options) {
  Indices result;
  if (series.empty() || completeness.empty()) return result;
  const WholeYears w = wholeYears(series, completeness);
  result.firstYear = w.firstYear;
  result.lastYear = completeness.lastYear();
  for (auto& column : result.annual) column.assign(at(w.years), kNa);
  for (auto& column : result.monthly) column.assign(at(w.years * 12), kNa);

  const std::vector<double>& tn = w.values[kTn];
  const std::vector<double>& tx = w.values[kTx];
  const std::vector<double>& pr = w.values[kPr];
  const std::vector<double> fiveDay = centredFiveDayMeans(pr);
  const std::vector<double> cdd = longestSpells(w, false);
  const std::vector<double> cwd = longestSpells(w, true);
  const double nn = options.rnnmm;
  std::vector<double> ranges;  // tx - tn of the year's days that have both

  for (int y = 0; y < w.years; ++y) {
    const int year = w.firstYear + y;
    MonthTally total;
    long double wetTotal = 0;  // in day order, as R's sum() adds
    int wetCount = 0;
    ranges.clear();
    for (int m = 1; m <= 12; ++m) {
      const size_t slot = at(y * 12 + m - 1);
      const std::size_t rangesBegin = ranges.size();
      MonthTally t;
      for (int i = w.monthStart[slot]; i < w.monthStart[slot + 1]; ++i) {
        const double n = tn[at(i)];
        const double x = tx[at(i)];
        const double p = pr[at(i)];
        if (!std::isnan(n)) {
          t.tn.add(n);
          t.tnBelow0 += n < 0;
          t.tnAbove20 += n > 20;
        }
        if (!std::isnan(x)) {
          t.tx.add(x);
          t.txAbove25 += x > 25;
          t.txBelow0 += x < 0;
        }
        if (!std::isnan(n) && !std::isnan(x)) ranges.push_back(x - n);
        if (!std::isnan(p)) {
          t.pr.add(p);
          t.pr10 += p >= 10;
          t.pr20 += p >= 20;
          t.prNn += p >= nn;
          if (p >= 1) {
            wetTotal += p;
            ++wetCount;
          }
        }
        t.fiveDay.add(fiveDay[at(i)]);
      }
      auto setMonth = [&](MonthlyIndex index, int variable, double value) {
        if (completeness.month(year, m, variable).climdex) result.monthly[at(index)][slot] = value;
      };
      setMonth(kMonthTxx, kTx, t.tx.max);
      setMonth(kMonthTnx, kTn, t.tn.max);
      setMonth(kMonthTxn, kTx, t.tx.min);
      setMonth(kMonthTnn, kTn, t.tn.min);
      if (completeness.month(year, m, kTg).climdex) {
        setMonth(kMonthDtr, kTg, referenceMean({ranges.data() + rangesBegin, ranges.size() - rangesBegin}));
      }
      setMonth(kMonthRx1day, kPr, t.pr.max);
      setMonth(kMonthRx5day, kPr, t.fiveDay.max * 5);

      total.tn.add(t.tn);
      total.tx.add(t.tx);
      total.pr.add(t.pr);
      total.fiveDay.add(t.fiveDay);
      total.tnBelow0 += t.tnBelow0;
      total.tnAbove20 += t.tnAbove20;
      total.txAbove25 += t.txAbove25;
      total.txBelow0 += t.txBelow0;
      total.pr10 += t.pr10;
      total.pr20 += t.pr20;
      total.prNn += t.prNn;
    }

    auto set = [&](AnnualIndex index, int variable, double value) {
      if (completeness.yearClimdex(year, variable)) result.annual[at(index)][at(y)] = value;
    };
    set(kFd, kTn, total.tnBelow0);
    set(kSu, kTx, total.txAbove25);
    set(kId, kTx, total.txBelow0);
    set(kTr, kTn, total.tnAbove20);
    if (completeness.yearClimdex(year, kTg)) {
      set(kGsl, kTg, growingSeason(w, y));
      set(kDtrIndex, kTg, referenceMean(ranges));
    }
    set(kTxx, kTx, total.tx.max);
    set(kTnx, kTn, total.tn.max);
    set(kTxn, kTx, total.tx.min);
    set(kTnn, kTn, total.tn.min);
    set(kRx1day, kPr, total.pr.max);
    set(kRx5day, kPr, total.fiveDay.max * 5);
    const double wet = static_cast<double>(wetTotal);
    set(kSdii, kPr, wetCount == 0 ? 0.0 : wet / wetCount);
    set(kPrcptot, kPr, wet);
    set(kR10mm, kPr, total.pr10);
    set(kR20mm, kPr, total.pr20);
    set(kRnnmm, kPr, total.prNn);
    set(kCdd, kPr, cdd[at(y)]);
    set(kCwd, kPr, cwd[at(y)]);
  }
  return result;
}

}  // namespace meteotab::analysis
