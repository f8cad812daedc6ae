// Quality control in two passes over the days: the first makes the day checks
// and gathers every calendar month's values for its box, the second finds the
// values outside the boxes.
#include "analysis/qc.h"

#include <algorithm>
#include <cmath>

#include "analysis/csv.h"

namespace meteotab::analysis {
namespace {

constexpr std::array<std::string_view, 11> kCheckNames = {
    "invalid_date", "duplicate_date", "out_of_order", "tx_below_tn", "tg_outside", "pr_negative",
    "pr_large",     "t_bounds",       "jump",         "flatline",    "outlier",
};

constexpr std::array<std::string_view, 5> kVariableNames = {"tn", "tg", "tx", "pr", "dtr"};

// Walks the calendar a day at a time.
struct DayCursor {
  explicit DayCursor(CivilDate start) : date(start), length(daysInMonth(start.year, start.month)) {}
  void next() {
    if (++date.day <= length) return;
    date.day = 1;
    if (++date.month > 12) {
      date.month = 1;
      ++date.year;
    }
    length = daysInMonth(date.year, date.month);
  }
  CivilDate date;
  int length;
};

// The change between two days as the reference compares it: rounded to a
// tenth, so that a change of the data's tenths is exact (20.0, not 19.999...).
double change(double today, double yesterday) { return std::round(std::abs(today - yesterday) * 10) / 10; }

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

std::pair<double, double> fivenumHinges(std::vector<double>& x) {
  // fivenum: n4 = floor((n + 3) / 2) / 2; a hinge at position d (1-based) is
  // the mean of the values at floor(d) and ceiling(d).
  const std::size_t n = x.size();
  const std::size_t twiceN4 = (n + 3) / 2;  // n4 = twiceN4 / 2
  const std::size_t a = twiceN4 / 2 - 1;          // floor(n4) - 1
  const std::size_t b = (twiceN4 + 1) / 2 - 1;    // ceiling(n4) - 1
  const std::size_t c = n - b - 1;                // floor(n + 1 - n4) - 1
  const std::size_t e = n - a - 1;                // ceiling(n + 1 - n4) - 1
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
  constexpr std::array<int, 2> kRunVariables = {kTn, kTx};
  std::array<Run, 2> runs;
  auto closeRun = [&](Run& run, int variable) {
    if (run.length >= t.flatline) {
      QcFinding f = dayFinding(civilDate(series.firstDay + run.start), variable, QcCheck::Flatline, run.value);
      f.run = run.length;
      out.push_back(f);
    }
    run = {};
  };

  DayCursor cursor(series.firstDate());
  for (int i = 0; i < days; ++i, cursor.next()) {
    const std::size_t s = static_cast<std::size_t>(i);
    const CivilDate date = cursor.date;
    const std::size_t m = static_cast<std::size_t>(date.month - 1);
    const double n = tn[s], g = tg[s], x = tx[s], p = pr[s];
    if (x < n) out.push_back(dayFinding(date, kTx, QcCheck::TxBelowTn, x));
    if (g < n || g > x) out.push_back(dayFinding(date, kTg, QcCheck::TgOutside, g));
    if (p < 0) out.push_back(dayFinding(date, kPr, QcCheck::PrNegative, p));
    if (p > t.prLarge) out.push_back(dayFinding(date, kPr, QcCheck::PrLarge, p));
    for (int v : {kTn, kTg, kTx}) {
      const double value = series.values[static_cast<std::size_t>(v)][s];
      if (std::abs(value) > t.tBound) out.push_back(dayFinding(date, v, QcCheck::TBounds, value));
    }
    for (std::size_t r = 0; r < kRunVariables.size(); ++r) {
      const int v = kRunVariables[r];
      const auto& values = series.values[static_cast<std::size_t>(v)];
      const double today = values[s];
      if (std::isnan(today)) {
        closeRun(runs[r], v);
        continue;
      }
      monthValues[static_cast<std::size_t>(v == kTn ? 0 : 1)][m].push_back(today);
      const double yesterday = i > 0 ? values[s - 1] : kNa;
      if (!std::isnan(yesterday) && change(today, yesterday) >= t.jump) {
        QcFinding f = dayFinding(date, v, QcCheck::Jump, today);
        f.previous = yesterday;
        out.push_back(f);
      }
      if (!std::isnan(yesterday) && change(today, yesterday) == 0) {
        ++runs[r].length;
      } else {
        closeRun(runs[r], v);
        runs[r] = {i, 1, today};
      }
    }
    if (!std::isnan(n) && !std::isnan(x)) monthValues[2][m].push_back(x - n);
    if (p > 0) monthValues[3][m].push_back(p);
  }
  closeRun(runs[0], kTn);
  closeRun(runs[1], kTx);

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

  cursor = DayCursor(series.firstDate());
  for (int i = 0; i < days; ++i, cursor.next()) {
    const std::size_t s = static_cast<std::size_t>(i);
    const std::size_t m = static_cast<std::size_t>(cursor.date.month - 1);
    auto check = [&](int v, double value) {
      const OutlierBox& box = report.boxes[static_cast<std::size_t>(v)][m];
      const bool outside = v == kPr ? value > 0 && value > box.high : value < box.low || value > box.high;
      if (box.count == 0 || !outside) return;
      QcFinding f = dayFinding(cursor.date, v, QcCheck::Outlier, value);
      f.low = box.low;
      f.high = box.high;
      out.push_back(f);
    };
    check(kTn, tn[s]);
    check(kTx, tx[s]);
    check(kPr, pr[s]);
    check(kDtr, tx[s] - tn[s]);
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
