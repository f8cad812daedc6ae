// SPDX-License-Identifier: GPL-3.0-or-later
// Quality control in two passes over the days: the first makes the day checks
// and gathers every calendar month's values for its box, the second finds the
// values outside the boxes.
#include "analysis/qc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "analysis/csv.h"

namespace meteotab::analysis {
namespace {

constexpr std::array<std::string_view, 13> kCheckNames = {
    "invalid_date", "feb29_not_gregorian", "date_out_of_range", "duplicate_date", "out_of_order",
    "tx_below_tn",  "tg_outside",          "pr_negative",       "pr_large",       "t_bounds",
    "jump",         "flatline",            "outlier",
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
bool countedRanks(std::span<const double> x, double min, double max, const std::array<std::size_t, 4>& ranks,
                  std::array<double, 4>& out, std::vector<std::uint32_t>& counts, std::vector<double>& firstValues,
                  std::vector<double>& bucketValues) {
  constexpr double kLimit = 1e8;
  constexpr std::int64_t kMaxRange = 1 << 20;
  auto bucketOf = [](double v) {
    const double t = v * 10;
    return static_cast<std::int64_t>(t + std::copysign(0.5, t));
  };
  if (!(min > -kLimit && max < kLimit)) return false;
  const std::int64_t lo = bucketOf(min);
  const std::int64_t hi = bucketOf(max);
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

namespace {

// The hinges of values no smaller than `min` and no larger than `max`, both
// among them.
std::pair<double, double> hinges(std::span<double> x, double min, double max) {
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
  if (countedRanks(x, min, max, {a, b, c, e}, ranked, counts, firstValues, bucketValues)) {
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

// The values of one box, gathered in the pass over the days, with their
// smallest and largest.
struct BoxValues {
  std::unique_ptr<double[]> data;  // room for every day of the month in the series
  std::size_t size = 0;
  double min = HUGE_VAL;
  double max = -HUGE_VAL;
  std::span<double> values() { return {data.get(), size}; }
};

// A month's values of one box written into room made for them beforehand, the
// smallest and largest kept in registers until the month ends.
class BoxWriter {
 public:
  explicit BoxWriter(BoxValues& box) : box_(box), at_(box.data.get() + box.size), begin_(at_) {}
  ~BoxWriter() {
    box_.size += static_cast<std::size_t>(at_ - begin_);
    box_.min = std::min(box_.min, min_);
    box_.max = std::max(box_.max, max_);
  }
  BoxWriter(const BoxWriter&) = delete;
  BoxWriter& operator=(const BoxWriter&) = delete;
  void add(double v) {
    *at_++ = v;
    min_ = std::min(min_, v);
    max_ = std::max(max_, v);
  }

 private:
  BoxValues& box_;
  double* at_;
  double* begin_;
  double min_ = HUGE_VAL;
  double max_ = -HUGE_VAL;
};

// The jumps and flatlines of one variable, told its days in order.
class StepChecks {
 public:
  StepChecks(int variable, const DailySeries& series, const QcThresholds& t, std::vector<QcFinding>& out)
      : variable_(variable), series_(series), t_(t), out_(out) {}
  // `today` is valid; `yesterday` is the day before's value (kNa for none).
  void valid(double today, double yesterday, int i, CivilDate date) {
    if (std::isnan(yesterday)) {
      close();
      run_ = {i, 1, today};
      return;
    }
    // The exact rounded change only where it can reach the threshold.
    if (std::abs(today - yesterday) >= t_.jump - 0.1 && change(today, yesterday) >= t_.jump) {
      QcFinding f = dayFinding(date, variable_, QcCheck::Jump, today);
      f.previous = yesterday;
      out_.push_back(f);
    }
    if (flat(today, yesterday)) {
      ++run_.length;
    } else {
      close();
      run_ = {i, 1, today};
    }
  }
  // Ends the run in progress, if any.
  void close() {
    if (run_.length >= t_.flatline) {
      QcFinding f = dayFinding(civilDate(series_.firstDay + run_.start), variable_, QcCheck::Flatline, run_.value);
      f.run = run_.length;
      out_.push_back(f);
    }
    run_ = {};
  }

 private:
  int variable_;
  const DailySeries& series_;
  const QcThresholds& t_;
  std::vector<QcFinding>& out_;
  Run run_;
};

}  // namespace

std::pair<double, double> fivenumHinges(std::vector<double>& x) {
  const auto [min, max] = std::minmax_element(x.begin(), x.end());
  return hinges(x, *min, *max);
}

namespace {

// The series' date findings as QC findings.
void addDateFindings(const DailySeries& series, std::vector<QcFinding>& out) {
  for (const DateFinding& d : series.dateFindings) {
    QcFinding f;
    f.year = d.year;
    f.month = d.month;
    f.day = d.day;
    switch (d.check) {
      case DateCheck::InvalidDate: f.check = QcCheck::InvalidDate; break;
      case DateCheck::Feb29NotGregorian: f.check = QcCheck::Feb29NotGregorian; break;
      case DateCheck::DateOutOfRange: f.check = QcCheck::DateOutOfRange; break;
      case DateCheck::DuplicateDate: f.check = QcCheck::DuplicateDate; break;
      case DateCheck::OutOfOrder: f.check = QcCheck::OutOfOrder; break;
    }
    f.record = d.record;
    out.push_back(f);
  }
}

// The values of each calendar month for the boxes: [box][month - 1] for tn,
// tx, dtr and non-zero pr.
using MonthValues = std::array<std::array<BoxValues, 12>, 4>;

// Room for every day of each calendar month in the series.
MonthValues monthValuesRoom(const std::vector<MonthBlock>& blocks) {
  std::array<std::size_t, 12> monthDays{};
  for (const MonthBlock& block : blocks)
    monthDays[static_cast<std::size_t>(block.first.month - 1)] += static_cast<std::size_t>(block.end - block.begin);
  MonthValues monthValues;
  for (auto& months : monthValues) {
    for (std::size_t m = 0; m < 12; ++m) months[m].data = std::make_unique_for_overwrite<double[]>(monthDays[m]);
  }
  return monthValues;
}

CivilDate dateOf(const MonthBlock& block, int i) {
  return CivilDate{block.first.year, block.first.month, block.first.day + i - block.begin};
}

// One pass over the days for every check of a day and of a day and the day
// before, gathering the boxes' values on the way. The findings are sorted at
// the end, so the order they are found in does not matter.
void dayChecks(const DailySeries& series, const QcThresholds& t, const std::vector<MonthBlock>& blocks,
               MonthValues& monthValues, std::vector<QcFinding>& out) {
  const auto& tn = series.values[kTn];
  const auto& tg = series.values[kTg];
  const auto& tx = series.values[kTx];
  const auto& pr = series.values[kPr];
  StepChecks tnSteps(kTn, series, t, out);
  StepChecks txSteps(kTx, series, t, out);
  double tnBefore = kNa;
  double txBefore = kNa;
  for (const MonthBlock& block : blocks) {
    const std::size_t m = static_cast<std::size_t>(block.first.month - 1);
    BoxWriter tnMonth(monthValues[0][m]);
    BoxWriter txMonth(monthValues[1][m]);
    BoxWriter dtrMonth(monthValues[2][m]);
    BoxWriter prMonth(monthValues[3][m]);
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
      if (std::isnan(n)) {
        tnSteps.close();
      } else {
        tnMonth.add(n);
        tnSteps.valid(n, tnBefore, i, dateOf(block, i));
      }
      if (std::isnan(x)) {
        txSteps.close();
      } else {
        txMonth.add(x);
        txSteps.valid(x, txBefore, i, dateOf(block, i));
        if (!std::isnan(n)) dtrMonth.add(x - n);
      }
      if (p > 0) prMonth.add(p);
      tnBefore = n;
      txBefore = x;
    }
  }
  tnSteps.close();
  txSteps.close();
}

// The boxes of the gathered values, stored by variable number (tn, tx, dtr, pr).
void makeBoxes(MonthValues& monthValues, const QcThresholds& t, QcReport& report) {
  constexpr std::array<int, 4> kBoxVariable = {kTn, kTx, kDtr, kPr};
  for (std::size_t b = 0; b < 4; ++b) {
    const double k = kBoxVariable[b] == kPr ? t.outlierPr : t.outlierT;
    for (std::size_t m = 0; m < 12; ++m) {
      BoxValues& values = monthValues[b][m];
      if (values.size == 0) continue;
      OutlierBox& box = report.boxes[static_cast<std::size_t>(kBoxVariable[b])][m];
      box.count = static_cast<int>(values.size);
      std::tie(box.lowerHinge, box.upperHinge) = hinges(values.values(), values.min, values.max);
      // As R's boxplot.stats: coef * diff(stats[c(2, 4)]).
      const double iqr = box.upperHinge - box.lowerHinge;
      box.low = box.lowerHinge - k * iqr;
      box.high = box.upperHinge + k * iqr;
    }
  }
}

// The values outside the boxes of their calendar month.
void outlierChecks(const DailySeries& series, const std::vector<MonthBlock>& blocks, QcReport& report) {
  const auto& tn = series.values[kTn];
  const auto& tx = series.values[kTx];
  const auto& pr = series.values[kPr];
  std::vector<QcFinding>& out = report.findings;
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
    // The bounds held in registers: a finding's push_back could change the
    // boxes for all the compiler knows.
    const double tnLow = report.boxes[kTn][m].low, tnHigh = report.boxes[kTn][m].high;
    const double txLow = report.boxes[kTx][m].low, txHigh = report.boxes[kTx][m].high;
    const double dtrLow = report.boxes[kDtr][m].low, dtrHigh = report.boxes[kDtr][m].high;
    const double prHigh = report.boxes[kPr][m].high;
    for (int i = block.begin; i < block.end; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      const double n = tn[s], x = tx[s], p = pr[s], d = x - n;
      // One test for the common day inside every box; NaN fails none of these.
      if (!(n < tnLow) && !(n > tnHigh) && !(x < txLow) && !(x > txHigh) && !(p > prHigh) && !(d < dtrLow) &&
          !(d > dtrHigh))
        continue;
      if (n < tnLow || n > tnHigh) check(kTn, i, n);
      if (x < txLow || x > txHigh) check(kTx, i, x);
      if (p > 0 && p > prHigh) check(kPr, i, p);
      if (d < dtrLow || d > dtrHigh) check(kDtr, i, d);
    }
  }
}

// By day, then date checks in record order, then variable, then check.
void sortFindings(std::vector<QcFinding>& out) {
  std::stable_sort(out.begin(), out.end(), [](const QcFinding& l, const QcFinding& r) {
    if (dateKey(l.year) != dateKey(r.year)) return dateKey(l.year) < dateKey(r.year);
    if (dateKey(l.month) != dateKey(r.month)) return dateKey(l.month) < dateKey(r.month);
    if (dateKey(l.day) != dateKey(r.day)) return dateKey(l.day) < dateKey(r.day);
    if (l.variable != r.variable) return l.variable < r.variable;
    if (l.variable == kNoVariable) return l.record < r.record;
    return l.check < r.check;
  });
}

}  // namespace

QcReport runQualityControl(const DailySeries& series, const QcThresholds& t) {
  QcReport report;
  addDateFindings(series, report.findings);
  if (series.empty()) return report;
  const std::vector<MonthBlock> blocks = monthBlocks(series);
  MonthValues monthValues = monthValuesRoom(blocks);
  dayChecks(series, t, blocks, monthValues, report.findings);
  makeBoxes(monthValues, t, report);
  outlierChecks(series, blocks, report);
  sortFindings(report.findings);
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
