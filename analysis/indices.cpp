// The indices computed on whole-year copies of the series. Sums and means
// accumulate in long double, as the reference's R does, so that the results
// are the same doubles and not merely close ones.
#include "analysis/indices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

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
  std::array<std::vector<double>, kSeriesVariableCount> values;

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
  for (int v = 0; v < kSeriesVariableCount; ++v) {
    std::vector<double>& out = w.values[at(v)];
    out.assign(at(total), kNa);
    const std::vector<double>& in = series.values[at(v)];
    std::copy(in.begin(), in.end(), out.begin() + offset);
  }
  return w;
}

// R's mean(): a long double sum divided by the count, then corrected by the
// mean of the residuals. kNa for no value.
double rMean(const std::vector<double>& x) {
  if (x.empty()) return kNa;
  const auto n = static_cast<long double>(x.size());
  long double s = 0;
  for (double v : x) s += v;
  s /= n;
  if (std::isfinite(static_cast<double>(s))) {
    long double t = 0;
    for (double v : x) t += static_cast<long double>(v) - s;
    s += t / n;
  }
  return static_cast<double>(s);
}

// Counts the days of [begin, end) with a value for which `pred` holds.
template <typename Pred>
double countDays(const std::vector<double>& x, int begin, int end, Pred pred) {
  int n = 0;
  for (int i = begin; i < end; ++i) {
    const double v = x[at(i)];
    if (!std::isnan(v) && pred(v)) ++n;
  }
  return n;
}

// The largest value of [begin, end), kNa when none.
double maxOf(const std::vector<double>& x, int begin, int end) {
  double best = -std::numeric_limits<double>::infinity();
  bool any = false;
  for (int i = begin; i < end; ++i) {
    const double v = x[at(i)];
    if (std::isnan(v)) continue;
    best = any ? std::max(best, v) : v;
    any = true;
  }
  return any ? best : kNa;
}

double minOf(const std::vector<double>& x, int begin, int end) {
  double best = std::numeric_limits<double>::infinity();
  bool any = false;
  for (int i = begin; i < end; ++i) {
    const double v = x[at(i)];
    if (std::isnan(v)) continue;
    best = any ? std::min(best, v) : v;
    any = true;
  }
  return any ? best : kNa;
}

// The mean of tx - tn over the days of [begin, end) that have both.
double meanRange(const WholeYears& w, int begin, int end, std::vector<double>& scratch) {
  scratch.clear();
  for (int i = begin; i < end; ++i) {
    const double d = w.values[kTx][at(i)] - w.values[kTn][at(i)];
    if (!std::isnan(d)) scratch.push_back(d);
  }
  return rMean(scratch);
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

// Total and count of the days of [begin, end) with pr >= 1, the total in
// long double as R's sum() takes it.
struct WetDays {
  double total = 0;
  int count = 0;
};

WetDays wetDays(const std::vector<double>& pr, int begin, int end) {
  long double total = 0;
  int count = 0;
  for (int i = begin; i < end; ++i) {
    const double v = pr[at(i)];
    if (v >= 1) {
      total += v;
      ++count;
    }
  }
  return {static_cast<double>(total), count};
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
  std::vector<double> scratch;

  for (int y = 0; y < w.years; ++y) {
    const int year = w.firstYear + y;
    const int begin = w.yearStart[at(y)];
    const int end = w.yearStart[at(y + 1)];
    auto set = [&](AnnualIndex index, int variable, double value) {
      if (completeness.yearClimdex(year, variable)) result.annual[at(index)][at(y)] = value;
    };
    set(kFd, kTn, countDays(tn, begin, end, [](double t) { return t < 0; }));
    set(kSu, kTx, countDays(tx, begin, end, [](double t) { return t > 25; }));
    set(kId, kTx, countDays(tx, begin, end, [](double t) { return t < 0; }));
    set(kTr, kTn, countDays(tn, begin, end, [](double t) { return t > 20; }));
    if (completeness.yearClimdex(year, kTg)) set(kGsl, kTg, growingSeason(w, y));
    set(kTxx, kTx, maxOf(tx, begin, end));
    set(kTnx, kTn, maxOf(tn, begin, end));
    set(kTxn, kTx, minOf(tx, begin, end));
    set(kTnn, kTn, minOf(tn, begin, end));
    if (completeness.yearClimdex(year, kTg)) set(kDtrIndex, kTg, meanRange(w, begin, end, scratch));
    set(kRx1day, kPr, maxOf(pr, begin, end));
    set(kRx5day, kPr, maxOf(fiveDay, begin, end) * 5);
    const WetDays wet = wetDays(pr, begin, end);
    set(kSdii, kPr, wet.count == 0 ? 0.0 : wet.total / wet.count);
    set(kPrcptot, kPr, wet.total);
    set(kR10mm, kPr, countDays(pr, begin, end, [](double p) { return p >= 10; }));
    set(kR20mm, kPr, countDays(pr, begin, end, [](double p) { return p >= 20; }));
    const double nn = options.rnnmm;
    set(kRnnmm, kPr, countDays(pr, begin, end, [nn](double p) { return p >= nn; }));
    set(kCdd, kPr, cdd[at(y)]);
    set(kCwd, kPr, cwd[at(y)]);

    for (int m = 1; m <= 12; ++m) {
      const size_t slot = at(y * 12 + m - 1);
      const int mBegin = w.monthStart[slot];
      const int mEnd = w.monthStart[slot + 1];
      auto setMonth = [&](MonthlyIndex index, int variable, double value) {
        if (completeness.month(year, m, variable).climdex) result.monthly[at(index)][slot] = value;
      };
      setMonth(kMonthTxx, kTx, maxOf(tx, mBegin, mEnd));
      setMonth(kMonthTnx, kTn, maxOf(tn, mBegin, mEnd));
      setMonth(kMonthTxn, kTx, minOf(tx, mBegin, mEnd));
      setMonth(kMonthTnn, kTn, minOf(tn, mBegin, mEnd));
      if (completeness.month(year, m, kTg).climdex) {
        setMonth(kMonthDtr, kTg, meanRange(w, mBegin, mEnd, scratch));
      }
      setMonth(kMonthRx1day, kPr, maxOf(pr, mBegin, mEnd));
      setMonth(kMonthRx5day, kPr, maxOf(fiveDay, mBegin, mEnd) * 5);
    }
  }
  return result;
}

}  // namespace meteotab::analysis
