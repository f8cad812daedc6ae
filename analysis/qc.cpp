// Quality control in two passes over the days: the first makes the day checks
// and gathers every calendar month's values for its box, the second finds the
// values outside the boxes.
#include "analysis/qc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "analysis/csv.h"

namespace meteotab::analysis {
namespace {

constexpr std::array<std::string_view, 11> kCheckNames = {
    "invalid_date", "duplicate_date", "out_of_order", "tx_below_tn", "tg_outside", "pr_negative",
    "pr_large",     "t_bounds",       "jump",         "flatline",    "outlier",
};

constexpr std::array<std::string_view, 5> kVariableNames = {"tn", "tg", "tx", "pr", "dtr"};

// The days of one calendar month that lie in the series: slots [begin, end).
struct MonthBlock {
  CivilDate first;  // the date of slot `begin`
  int begin = 0;
  int end = 0;
};

// Every month of the series in order, each cut to the series.
std::vector<MonthBlock> monthBlocks(const DailySeries& series) {
  std::vector<MonthBlock> blocks;
  CivilDate date = series.firstDate();
  int at = 0;
  while (at < series.dayCount()) {
    const int length = daysInMonth(date.year, date.month) - date.day + 1;
    const int end = std::min(at + length, series.dayCount());
    blocks.push_back({date, at, end});
    at = end;
    date = date.month == 12 ? CivilDate{date.year + 1, 1, 1} : CivilDate{date.year, date.month + 1, 1};
  }
  return blocks;
}

// The change between two days as the reference compares it: rounded to a
// tenth, so that a change of the data's tenths is exact (20.0, not 19.999...).
double change(double today, double yesterday) { return std::round(std::abs(today - yesterday) * 10) / 10; }

// Whether two days count as equal for a flatline: their change rounds to 0.
bool flat(double today, double yesterday) { return std::abs(today - yesterday) * 10 < 0.5; }

QcFinding dayFinding(CivilDate date, int variable, QcCheck check, double value) {
  QcFinding f;
  f.year = date.year;
  f.month = date.month;
  f.day = date.day;
  f.variable = variable;
  f.check = check;
  f.value = value;
  return f;
}

// A run of equal values of one variable.
struct Run {
  int start = 0;
  int length = 0;
  double value = kNa;
};

// Sort key of a date column: NaN (never from a real import) goes last, so the
// order stays strict.
double dateKey(double v) { return std::isnan(v) ? HUGE_VAL : v; }

}  // namespace

std::string_view qcCheckName(QcCheck check) { return kCheckNames[static_cast<std::size_t>(check)]; }

namespace {

// The ranked values from counts: every value goes to the bucket of its
// nearest tenth (a monotone map, so the buckets are in value order), the ranks
// are found among the bucket counts, and only the few buckets that hold them
// are sorted. Exact for any values; fast for what an observation file holds
// (whole tenths within a modest range). Returns false, touching nothing, when
// the range is too wide for counting.
bool countedRanks(const std::vector<double>& x, const std::array<std::size_t, 4>& ranks, std::array<double, 4>& out,
                  std::vector<std::uint32_t>& counts, std::vector<double>& firstValues,
                  std::vector<double>& bucketValues) {
  constexpr double kLimit = 1e8;
  constexpr std::int64_t kMaxRange = 1 << 20;
  auto bucketOf = [](double v) {
    const double t = v * 10;
    return static_cast<std::int64_t>(t + (t >= 0 ? 0.5 : -0.5));
  };
  std::int64_t lo = INT64_MAX;
  std::int64_t hi = INT64_MIN;
  for (double v : x) {
    if (!(std::abs(v) < kLimit)) return false;
    const std::int64_t k = bucketOf(v);
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  }
  if (hi - lo >= kMaxRange) return false;
  counts.assign(static_cast<std::size_t>(hi - lo + 1), 0);
  // The value each bucket was first given: where every bucket holds one value
  // alone (whole tenths, as the import makes them), a rank's value is its
  // bucket's, and no bucket needs its values gathered and sorted.
  firstValues.resize(counts.size());
  bool uniform = true;
  for (double v : x) {
    const std::size_t k = static_cast<std::size_t>(bucketOf(v) - lo);
    if (counts[k]++ == 0) {
      firstValues[k] = v;
    } else if (std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(firstValues[k])) {
      uniform = false;
    }
  }
  // The bucket of each rank and the values ranked before that bucket.
  std::array<std::int64_t, 4> bucket{};
  std::array<std::size_t, 4> before{};
  std::size_t seen = 0;
  std::size_t r = 0;
  for (std::size_t b = 0; b < counts.size() && r < ranks.size(); ++b) {
    const std::size_t below = seen;
    seen += counts[b];
    for (; r < ranks.size() && ranks[r] < seen; ++r) {
      bucket[r] = static_cast<std::int64_t>(b) + lo;
      before[r] = below;
    }
  }
  for (r = 0; r < ranks.size(); ++r) {
    if (uniform) {
      out[r] = firstValues[static_cast<std::size_t>(bucket[r] - lo)];
      continue;
    }
    if (r > 0 && bucket[r] == bucket[r - 1]) {
      out[r] = bucketValues[ranks[r] - before[r]];
      continue;
    }
    bucketValues.clear();
    for (double v : x) {
      if (bucketOf(v) == bucket[r]) bucketValues.push_back(v);
    }
    std::sort(bucketValues.begin(), bucketValues.end());
    out[r] = bucketValues[ranks[r] - before[r]];
  }
  return true;
}

}  // namespace

std::pair<double, double> fivenumHinges(std::vector<double>& x) {
  // fivenum: n4 = floor((n + 3) / 2) / 2; a hinge at position d (1-based) is
  // the mean of the values at floor(d) and ceiling(d).
  const std::size_t n = x.size();
  const std::size_t twiceN4 = (n + 3) / 2;  // n4 = twiceN4 / 2
  const std::size_t a = twiceN4 / 2 - 1;          // floor(n4) - 1
  const std::size_t b = (twiceN4 + 1) / 2 - 1;    // ceiling(n4) - 1
  const std::size_t c = n - b - 1;                // floor(n + 1 - n4) - 1
  const std::size_t e = n - a - 1;                // ceiling(n + 1 - n4) - 1
  std::array<double, 4> ranked{};
  thread_local std::vector<std::uint32_t> counts;
  thread_local std::vector<double> firstValues;
  thread_local std::vector<double> bucketValues;
  if (countedRanks(x, {a, b, c, e}, ranked, counts, firstValues, bucketValues)) {
    return {0.5 * (ranked[0] + ranked[1]), 0.5 * (ranked[2] + ranked[3])};
  }
  auto begin = x.begin();
  std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(a), x.end());
  const double xa = x[a];
  const double xb = b == a ? xa : *std::min_element(begin + static_cast<std::ptrdiff_t>(a) + 1, x.end());
  std::nth_element(begin + static_cast<std::ptrdiff_t>(a), begin + static_cast<std::ptrdiff_t>(e), x.end());
  const double xe = x[e];
  const double xc = c == e ? xe : *std::max_element(begin + static_cast<std::ptrdiff_t>(a), begin + static_cast<std::ptrdiff_t>(e));
  return {0.5 * (xa + xb), 0.5 * (xc + xe)};
}

QcReport runQualityControl(const DailySeries& series, const QcThresholds& t) {
  QcReport report;
  std::vector<QcFinding>& out = report.findings;
  for (const DateFinding& d : series.dateFindings) {
    QcFinding f;
    f.year = d.year;
    f.month = d.month;
    f.day = d.day;
    f.check = d.check == DateCheck::InvalidDate     ? QcCheck::InvalidDate
              : d.check == DateCheck::DuplicateDate ? QcCheck::DuplicateDate
                                                    : QcCheck::OutOfOrder;
    f.record = d.record;
    out.push_back(f);
  }
  if (series.empty()) return report;

  const auto& tn = series.values[kTn];
  const auto& tg = series.values[kTg];
  const auto& tx = series.values[kTx];
  const auto& pr = series.values[kPr];
  const int days = series.dayCount();

  // The values of each calendar month for the boxes: tn, tx, dtr, non-zero pr.
  std::array<std::array<std::vector<double>, 12>, 5> monthValues;
  for (auto& months : monthValues) {
    for (auto& v : months) v.reserve(static_cast<std::size_t>(days / 12 + 31));
  }
  const std::vector<MonthBlock> blocks = monthBlocks(series);
  auto dateOf = [&](const MonthBlock& block, int i) {
    return CivilDate{block.first.year, block.first.month, block.first.day + i - block.begin};
  };
  for (const MonthBlock& block : blocks) {
    const std::size_t m = static_cast<std::size_t>(block.first.month - 1);
    std::vector<double>& dtrMonth = monthValues[2][m];
    std::vector<double>& prMonth = monthValues[3][m];
    for (int i = block.begin; i < block.end; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      const double n = tn[s], g = tg[s], x = tx[s], p = pr[s];
      // One test for the common day that breaks no rule; NaN fails none of these.
      const bool plain = !(x < n) && !(g < n) && !(g > x) && !(p < 0) && !(p > t.prLarge) &&
                         !(std::abs(n) > t.tBound) && !(std::abs(g) > t.tBound) && !(std::abs(x) > t.tBound);
      if (!plain) {
        const CivilDate date = dateOf(block, i);
        if (x < n) out.push_back(dayFinding(date, kTx, QcCheck::TxBelowTn, x));
        if (g < n || g > x) out.push_back(dayFinding(date, kTg, QcCheck::TgOutside, g));
        if (p < 0) out.push_back(dayFinding(date, kPr, QcCheck::PrNegative, p));
        if (p > t.prLarge) out.push_back(dayFinding(date, kPr, QcCheck::PrLarge, p));
        for (int v : {kTn, kTg, kTx}) {
          const double value = series.values[static_cast<std::size_t>(v)][s];
          if (std::abs(value) > t.tBound) out.push_back(dayFinding(date, v, QcCheck::TBounds, value));
        }
      }
      if (!std::isnan(n) && !std::isnan(x)) dtrMonth.push_back(x - n);
      if (p > 0) prMonth.push_back(p);
    }
  }

  // Jumps and flatlines of tn and tx, one variable at a time, each gathering
  // its values by calendar month. The findings are sorted at the end, so the
  // order they are found in does not matter.
  for (const auto& variable : {std::pair{kTn, 0}, std::pair{kTx, 1}}) {
    const int v = variable.first;  // a plain name: lambdas may not capture bindings in C++20
    const int box = variable.second;
    const std::vector<double>& values = series.values[static_cast<std::size_t>(v)];
    Run run;
    auto closeRun = [&] {
      if (run.length >= t.flatline) {
        QcFinding f = dayFinding(civilDate(series.firstDay + run.start), v, QcCheck::Flatline, run.value);
        f.run = run.length;
        out.push_back(f);
      }
      run = {};
    };
    for (const MonthBlock& block : blocks) {
      std::vector<double>& month = monthValues[static_cast<std::size_t>(box)][static_cast<std::size_t>(block.first.month - 1)];
      for (int i = block.begin; i < block.end; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        const double today = values[s];
        if (std::isnan(today)) {
          closeRun();
          continue;
        }
        month.push_back(today);
        const double yesterday = i > 0 ? values[s - 1] : kNa;
        if (std::isnan(yesterday)) {
          closeRun();
          run = {i, 1, today};
          continue;
        }
        // The exact rounded change only where it can reach the threshold.
        if (std::abs(today - yesterday) >= t.jump - 0.1 && change(today, yesterday) >= t.jump) {
          QcFinding f = dayFinding(dateOf(block, i), v, QcCheck::Jump, today);
          f.previous = yesterday;
          out.push_back(f);
        }
        if (flat(today, yesterday)) {
          ++run.length;
        } else {
          closeRun();
          run = {i, 1, today};
        }
      }
    }
    closeRun();
  }

  // The boxes, stored by variable number (tn, tx, dtr, pr).
  constexpr std::array<int, 4> kBoxVariable = {kTn, kTx, kDtr, kPr};
  for (std::size_t b = 0; b < 4; ++b) {
    const double k = kBoxVariable[b] == kPr ? t.outlierPr : t.outlierT;
    for (std::size_t m = 0; m < 12; ++m) {
      std::vector<double>& values = monthValues[b][m];
      if (values.empty()) continue;
      OutlierBox& box = report.boxes[static_cast<std::size_t>(kBoxVariable[b])][m];
      box.count = static_cast<int>(values.size());
      std::tie(box.lowerHinge, box.upperHinge) = fivenumHinges(values);
      // As R's boxplot.stats: coef * diff(stats[c(2, 4)]).
      const double iqr = box.upperHinge - box.lowerHinge;
      box.low = box.lowerHinge - k * iqr;
      box.high = box.upperHinge + k * iqr;
    }
  }

  for (const MonthBlock& block : blocks) {
    const std::size_t m = static_cast<std::size_t>(block.first.month - 1);
    auto check = [&](int v, int i, double value) {
      const OutlierBox& box = report.boxes[static_cast<std::size_t>(v)][m];
      QcFinding f = dayFinding(dateOf(block, i), v, QcCheck::Outlier, value);
      f.low = box.low;
      f.high = box.high;
      out.push_back(f);
    };
    // A month without a box has no value to compare: NaN bounds let none out.
    const OutlierBox& tnBox = report.boxes[kTn][m];
    const OutlierBox& txBox = report.boxes[kTx][m];
    const OutlierBox& dtrBox = report.boxes[kDtr][m];
    const OutlierBox& prBox = report.boxes[kPr][m];
    for (int i = block.begin; i < block.end; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      const double n = tn[s], x = tx[s], p = pr[s], d = x - n;
      if (n < tnBox.low || n > tnBox.high) check(kTn, i, n);
      if (x < txBox.low || x > txBox.high) check(kTx, i, x);
      if (p > 0 && p > prBox.high) check(kPr, i, p);
      if (d < dtrBox.low || d > dtrBox.high) check(kDtr, i, d);
    }
  }

  std::stable_sort(out.begin(), out.end(), [](const QcFinding& l, const QcFinding& r) {
    if (dateKey(l.year) != dateKey(r.year)) return dateKey(l.year) < dateKey(r.year);
    if (dateKey(l.month) != dateKey(r.month)) return dateKey(l.month) < dateKey(r.month);
    if (dateKey(l.day) != dateKey(r.day)) return dateKey(l.day) < dateKey(r.day);
    if (l.variable != r.variable) return l.variable < r.variable;
    return l.check < r.check;
  });
  return report;
}

std::string qcCsv(const QcReport& report) {
  CsvWriter csv(kQcHeader);
  std::string detail;
  for (const QcFinding& f : report.findings) {
    csv.number(f.year).number(f.month).number(f.day);
    csv.text(f.variable == kNoVariable ? std::string_view() : kVariableNames[static_cast<std::size_t>(f.variable)]);
    csv.text(qcCheckName(f.check)).number(f.value);
    detail.clear();
    if (f.check == QcCheck::Jump) {
      appendNumber(detail, f.previous);
    } else if (f.check == QcCheck::Flatline) {
      detail = std::to_string(f.run);
    } else if (f.check == QcCheck::Outlier) {
      appendNumber(detail, f.low);
      detail += "..";
      appendNumber(detail, f.high);
    }
    csv.text(detail);
    csv.endRow();
  }
  return csv.take();
}

}  // namespace meteotab::analysis
