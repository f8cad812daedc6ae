// SPDX-License-Identifier: GPL-3.0-or-later
// The break tests share one pass: the cumulative deviations S_k give Buishand's
// range and U directly and SNHT's T_k as S_k^2 n / (s^2 k (n - k)), since the
// standardised means before and after k are S_k / (k s) and -S_k / ((n - k) s).
#include "analysis/homogeneity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

#include "analysis/csv.h"

namespace meteotab::analysis {
namespace {

// ---- The annual testing variables ------------------------------------------

struct YearDays {
  int first = 0;  // slot of 1 January in the series (may lie outside it)
  int days = 0;
};

// Slots before the series or past its end give kNa, so a caller can walk a calendar year that
// sticks out of the series, or look one day back from its first slot, without checking bounds.
double valueAt(const DailySeries& series, int variable, int slot) {
  if (slot < 0 || slot >= series.dayCount()) return kNa;
  return series.values[static_cast<std::size_t>(variable)][static_cast<std::size_t>(slot)];
}

// The day's diurnal temperature range. annualTestingSeries averages it over the year and also
// averages its absolute change from the day before.
double dtrAt(const DailySeries& series, int slot) {
  return valueAt(series, kTx, slot) - valueAt(series, kTn, slot);  // NaN unless both
}

// An empty span divides 0 by 0 and gives NaN. testVariable only passes parts holding at least one
// value.
double mean(std::span<const double> x) { return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size()); }

// ---- The statistics of one series --------------------------------------------

// The statistics that do not need ranks, from the deviations and s; the
// curves are filled when asked for.
struct MomentStatistics {
  // The kNa values and zero indices stay as they are when the series has no spread.
  double snht = kNa;
  // The k of the largest weighted S_k^2, so the break falls after the first k values.
  int snhtK = 0;
  double buishandR = kNa;
  double buishandU = kNa;
  // The k of the largest |S_k|, shared by Buishand's R and U. It can reach n only through
  // rounding.
  int buishandK = 0;
  // The sum of squared successive differences divided by the sum of squared deviations. Small
  // values count as extreme in NullDistributions::p.
  double vonNeumann = kNa;
};

// SNHT's weight of k = 1..n-1 (index k - 1): n / (k (n - k)), so that
// T_k = S_k^2 * weight / s^2.
std::vector<double> snhtWeights(std::size_t n) {
  // For n = 4 the weights are 4/(1*3) = 1.333, 4/(2*2) = 1 and 4/(3*1) = 1.333. The ends of the
  // series are weighted up.
  std::vector<double> w(n - 1);
  const double dn = static_cast<double>(n);
  for (std::size_t k = 1; k < n; ++k) w[k - 1] = dn / (static_cast<double>(k) * (dn - static_cast<double>(k)));
  return w;
}

// REQUIRES: weights == snhtWeights(x.size()).
MomentStatistics momentStatistics(std::span<const double> x, std::span<const double> weights,
                                  std::vector<double>* snhtCurve, std::vector<double>* buishandCurve) {
  // The first pass gathers the squared deviations and the successive differences. The second
  // gathers the cumulative sums S_k, and an optional third fills the curves.
  MomentStatistics m;
  const std::size_t n = x.size();
  const double dn = static_cast<double>(n);
  const double mu = mean(x);
  double squares = 0;
  double successive = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = x[i] - mu;
    squares += d * d;
    if (i + 1 < n) successive += (x[i] - x[i + 1]) * (x[i] - x[i + 1]);
  }
  // This test also catches NaN. A constant series therefore returns all statistics as kNa, and
  // runBreakTests recognises that case through isnan(m.snht).
  if (!(squares > 0)) return m;
  // The sample variance, with n - 1 in the denominator.
  const double variance = squares / (dn - 1);
  const double s = std::sqrt(variance);
  m.vonNeumann = successive / squares;
  double sk = 0;
  double skMax = -INFINITY;
  double skMin = INFINITY;
  // Both maxima start at -1. The first |S_k| and the first weighted value, neither of which is
  // negative, always win, so both break indices are at least 1.
  double skAbsMax = -1;
  double skSquares = 0;
  double weightedMax = -1;
  for (std::size_t k = 1; k < n; ++k) {
    sk += x[k - 1] - mu;
    skMax = std::max(skMax, sk);
    skMin = std::min(skMin, sk);
    const double sk2 = sk * sk;
    // The strict comparison keeps the earliest k when values tie. The same holds for the SNHT
    // maximum below.
    if (std::fabs(sk) > skAbsMax) {
      skAbsMax = std::fabs(sk);
      m.buishandK = static_cast<int>(k);
    }
    skSquares += sk2;
    const double weighted = sk2 * weights[k - 1];
    if (weighted > weightedMax) {
      weightedMax = weighted;
      m.snhtK = static_cast<int>(k);
    }
  }
  // S_n is 0 but for rounding; it takes part in the range and the maximum as
  // it does in the textbook sums.
  sk += x[n - 1] - mu;
  // S_n joins only the range and the argmax. skSquares and the SNHT maximum cover k = 1..n-1.
  skMax = std::max(skMax, sk);
  skMin = std::min(skMin, sk);
  // When rounding makes |S_n| the largest, buishandK becomes n, and testVariable then treats the
  // row as having no break.
  if (std::fabs(sk) > skAbsMax) m.buishandK = static_cast<int>(n);
  m.snht = weightedMax / variance;
  // R = (max S_k - min S_k) / (s sqrt n).
  m.buishandR = (skMax - skMin) / s / std::sqrt(dn);
  // U = sum of S_k^2 for k below n, divided by s^2 n (n + 1).
  m.buishandU = skSquares / variance / (dn * (dn + 1));
  // The null distributions pass two null pointers, so their replicates skip this pass. The
  // Buishand curve gets n values of S_k / s, and the SNHT curve gets n - 1 values of T_k.
  if (snhtCurve || buishandCurve) {
    double running = 0;
    for (std::size_t k = 1; k <= n; ++k) {
      running += x[k - 1] - mu;
      if (buishandCurve) buishandCurve->push_back(running / s);
      if (snhtCurve && k < n) snhtCurve->push_back(running * running * weights[k - 1] / variance);
    }
  }
  return m;
}

// ---- The Monte Carlo null distributions --------------------------------------

// splitmix64: a small generator whose stream depends on its seed only, the
// same with every compiler and standard library.
class Random {
 public:
  // The seed is the whole starting state, so equal seeds give equal streams.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state advances by a fixed odd step on each call, and the output is mixed by two
    // xor-shift-multiply rounds.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15U);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9U;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBU;
    return z ^ (z >> 31);
  }
  // Uniform on (0, 1].
  double uniform() { return static_cast<double>((next() >> 11) + 1) * 0x1p-53; }

 private:
  std::uint64_t state_;
};

// Standard normal values by Marsaglia and Tsang's ziggurat (128 layers): most
// draws cost one random number, a multiplication and a comparison, several
// times faster than the polar method, which the null distributions of a
// network's many lengths need.
class Ziggurat {
 public:
  // The constructor builds the 128 layers from the outermost one inward. k_ holds each layer's
  // fast-accept threshold scaled by 2^31, w_ holds the width per unit of the 31-bit integer, and
  // f_ holds the density at each layer's edge.
  Ziggurat() {
    constexpr double m1 = 2147483648.0;  // 2^31
    double dn = kR;
    double tn = dn;
    // Layer 0 is the base strip together with the tail. Its width q is chosen so that it has the
    // same area kV as every other layer.
    const double q = kV / std::exp(-0.5 * dn * dn);
    k_[0] = static_cast<std::uint32_t>((dn / q) * m1);
    k_[1] = 0;
    w_[0] = q / m1;
    w_[127] = dn / m1;
    f_[0] = 1.0;
    f_[127] = std::exp(-0.5 * dn * dn);
    // Each inner edge follows from the outer one, so that the layer between them has area kV.
    for (int i = 126; i >= 1; --i) {
      dn = std::sqrt(-2.0 * std::log(kV / dn + std::exp(-0.5 * dn * dn)));
      k_[static_cast<std::size_t>(i + 1)] = static_cast<std::uint32_t>((dn / tn) * m1);
      tn = dn;
      f_[static_cast<std::size_t>(i)] = std::exp(-0.5 * dn * dn);
      w_[static_cast<std::size_t>(i)] = dn / m1;
    }
  }

  // The top 32 bits give a signed integer hz that becomes x through the layer's width. The low 7
  // bits choose the layer iz.
  double operator()(Random& random) const {
    for (;;) {
      const std::uint64_t bits = random.next();
      const auto hz = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
      const std::size_t iz = bits & 127U;
      // The negation is done in 64 bits, so -2^31 becomes 2^31, which still fits in 32 unsigned
      // bits.
      const std::uint32_t magnitude = hz < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(hz))
                                             : static_cast<std::uint32_t>(hz);
      const double x = hz * w_[iz];
      // The fast path: x lies inside the part of the layer that is wholly under the curve.
      if (magnitude < k_[iz]) return x;
      // Marsaglia's tail method draws an exponential offset tx with rate kR and accepts it when 2
      // ty >= tx^2. The sign comes from hz.
      if (iz == 0) {  // the tail beyond kR
        double tx = 0;
        double ty = 0;
        do {
          tx = -std::log(random.uniform()) / kR;
          ty = -std::log(random.uniform());
        } while (ty + ty < tx * tx);
        return hz > 0 ? kR + tx : -kR - tx;
      }
      // The wedge test: a uniform height between the layer's two edge densities is compared with
      // exp(-x^2/2). A rejection draws again from scratch.
      if (f_[iz] + random.uniform() * (f_[iz - 1] - f_[iz]) < std::exp(-0.5 * x * x)) return x;
    }
  }

 private:
  // The point where the tail begins.
  static constexpr double kR = 3.442619855899;
  static constexpr double kV = 9.91256303526217e-3;
  std::array<std::uint32_t, 128> k_{};
  std::array<double, 128> w_{};
  std::array<double, 128> f_{};
};

// The base seed. makeNullDistribution mixes it with n, so each length has its own fixed stream,
// and its p-values repeat from run to run.
constexpr std::uint64_t kSeed = 0x6D6574656F746162U;

// The statistics of the replicates of one n, in the order drawn. A p-value
// counts through them (a few microseconds): cheaper over a network than
// sorting each length's four lists once.
struct NullDistribution {
  // Each list holds one entry per replicate, and the same index refers to the same replicate in
  // all four lists.
  std::vector<double> snht, buishandR, buishandU, vonNeumann;
};

NullDistribution makeNullDistribution(int n) {
  NullDistribution d;
  for (auto* v : {&d.snht, &d.buishandR, &d.buishandU, &d.vonNeumann}) v->reserve(static_cast<std::size_t>(kMonteCarloReplicates));
  constexpr std::uint64_t kMix = 0xD1B54A32D192ED03U;
  // Because the seed depends only on n, a length gets the same replicates whatever the order in
  // which lengths are requested.
  Random random(kSeed ^ (static_cast<std::uint64_t>(n) * kMix));
  // The tables are built once. A function-local static is initialised exactly once, even when
  // several lengths are built on different threads.
  static const Ziggurat normal;
  std::vector<double> x(static_cast<std::size_t>(n));
  // The weights and the buffer x are made once per length and reused by every replicate.
  const std::vector<double> weights = snhtWeights(x.size());
  for (int r = 0; r < kMonteCarloReplicates; ++r) {
    for (double& value : x) value = normal(random);
    const MomentStatistics m = momentStatistics(x, weights, nullptr, nullptr);
    d.snht.push_back(m.snht);
    d.buishandR.push_back(m.buishandR);
    d.buishandU.push_back(m.buishandU);
    d.vonNeumann.push_back(m.vonNeumann);
  }
  return d;
}

// ---- Pettitt -----------------------------------------------------------------

// Twice the mean ranks (whole numbers), so that the sums stay exact.
std::vector<double> doubledRanks(std::span<const double> x) {
  const std::size_t n = x.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort places equal values next to each other, so a tie forms one run of positions
  // i..j-1.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  std::vector<double> ranks(n);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j < n && x[order[j]] == x[order[i]]) ++j;
    // Positions i+1..j have the mean rank (i+1+j)/2. For 5, 3, 3 the tied 3s get 3 (rank 1.5
    // doubled) and the 5 gets 6.
    const double doubled = static_cast<double>(i + 1 + j);  // 2 * ((i + 1) + j) / 2
    for (std::size_t t = i; t < j; ++t) ranks[order[t]] = doubled;
    i = j;
  }
  return ranks;
}

// U_k = |2 W_k - k(n+1)|, where W_k is the rank sum of the first k values. U_n is always 0, so the
// break index stays below n.
BreakTestResult pettitt(std::span<const double> x) {
  const std::vector<double> ranks = doubledRanks(x);
  const double n = static_cast<double>(x.size());
  BreakTestResult result;
  double sum = 0;
  double best = -1;
  for (std::size_t k = 1; k <= x.size(); ++k) {
    sum += ranks[k - 1];
    const double u = std::fabs(sum - static_cast<double>(k) * (n + 1));
    if (u > best) {
      best = u;
      result.breakIndex = static_cast<int>(k);
    }
  }
  result.statistic = best;
  // This is the usual approximation 2 exp(-6 K^2 / (n^3 + n^2)), capped at 1. Pettitt therefore
  // needs no Monte Carlo distribution.
  result.p = std::min(1.0, 2.0 * std::exp(-6.0 * best * best / (n * n * n + n * n)));
  return result;
}

// ---- The report --------------------------------------------------------------

bool isTemperature(int variable) { return variable != kHomPr && variable != kHomWet; }

double yearsBetween(CivilDate a, CivilDate b) {
  // The absolute distance between the two dates, in years of 365.25 days.
  return std::fabs(static_cast<double>(dayNumber(a) - dayNumber(b))) / 365.25;
}

// The window runs from 1 January after the break year to 1 January of the next tested year. Events
// inside it get distance 0. Temperatures look only at MOVE events, while precipitation and wet
// days also look at RAIN events. Dates that are not real are skipped.
void findNearestEvent(HomogeneityTestRow& row, int nextYear, bool temperature,
                      std::span<const DocumentedEvent> history) {
  const CivilDate start{row.breakYear + 1, 1, 1};
  // nextYear is the first year after the split. It lies more than a year later when the years in
  // between had no value.
  const CivilDate end{nextYear, 1, 1};
  for (const DocumentedEvent& event : history) {
    const bool relevant = event.type == "MOVE" || (!temperature && event.type == "RAIN");
    CivilDate checked;
    if (!relevant || !realDate(event.date.year, event.date.month, event.date.day, checked)) continue;
    const std::int32_t day = dayNumber(event.date);
    double distance = 0;
    if (day < dayNumber(start)) {
      distance = yearsBetween(event.date, start);
    } else if (day > dayNumber(end)) {
      distance = yearsBetween(event.date, end);
    }
    const bool earlier = row.nearestEvent && dayNumber(event.date) < dayNumber(row.nearestEvent->date);
    // The first relevant event is always taken. After that, a nearer event replaces it, and an
    // equally near one replaces it only when it is earlier.
    if (!row.nearestEvent || distance < row.eventDistanceYears ||
        (distance == row.eventDistanceYears && earlier)) {
      row.nearestEvent = event;
      row.eventDistanceYears = distance;
    }
  }
}

VariableHomogeneity testVariable(int variable, int firstYear, const std::vector<double>& annual,
                                 std::optional<std::span<const DocumentedEvent>> history,
                                 NullDistributions& nulls) {
  VariableHomogeneity v;
  // Years without a value are dropped. years and values stay parallel, so a break index maps back
  // to a calendar year.
  for (std::size_t i = 0; i < annual.size(); ++i) {
    if (std::isnan(annual[i])) continue;
    v.years.push_back(firstYear + static_cast<int>(i));
    v.values.push_back(annual[i]);
  }
  // A short series returns the default rows, and the class and curves stay empty.
  if (v.n() < kMinHomogeneityYears) return v;
  BreakTests tests = runBreakTests(v.values, nulls);
  v.snhtCurve = std::move(tests.snhtCurve);
  v.buishandCurve = std::move(tests.buishandCurve);
  const std::span<const double> x = v.values;
  for (int t = 0; t < kBreakTestCount; ++t) {
    HomogeneityTestRow& row = v.rows[static_cast<std::size_t>(t)];
    row.result = tests.tests[static_cast<std::size_t>(t)];
    const int k = row.result.breakIndex;
    // A k outside 1..n-1 means there is no split: von Neumann always gives 0, and Buishand gives n
    // only through rounding.
    if (k <= 0 || k >= v.n()) continue;
    const auto split = static_cast<std::size_t>(k);
    // breakYear is the last year before the break. The means are taken over the values up to k and
    // the values after it.
    row.breakYear = v.years[split - 1];
    row.meanBefore = mean(x.first(split));
    row.meanAfter = mean(x.subspan(split));
    if (history) findNearestEvent(row, v.years[split], isTemperature(variable), *history);
  }
  // The class is computed from every test, including rows that were skipped above.
  v.homogeneityClass = classifyHomogeneity(tests.tests);
  return v;
}

}  // namespace

// There is one value per year of the completeness range. A variable gets a value only in years
// that pass its yearClimdex check, and is kNa otherwise.
AnnualTestingSeries annualTestingSeries(const DailySeries& series, const Completeness& completeness) {
  AnnualTestingSeries a;
  if (completeness.empty()) return a;
  a.firstYear = completeness.firstYear();
  a.lastYear = completeness.lastYear();
  const auto years = static_cast<std::size_t>(a.lastYear - a.firstYear + 1);
  for (auto& v : a.values) v.assign(years, kNa);
  for (int year = a.firstYear; year <= a.lastYear; ++year) {
    const auto y = static_cast<std::size_t>(year - a.firstYear);
    // For 2020, days is 366 and first is the slot of 1 January 2020 counted from series.firstDay.
    const YearDays days{static_cast<int>(dayNumber({year, 1, 1}) - series.firstDay), daysInYear(year)};
    for (int variable : {kTn, kTg, kTx}) {
      if (!completeness.yearClimdex(year, variable)) continue;
      double sum = 0;
      int count = 0;
      for (int d = days.first; d < days.first + days.days; ++d) {
        const double value = valueAt(series, variable, d);
        if (std::isnan(value)) continue;
        sum += value;
        ++count;
      }
      if (count > 0) a.values[static_cast<std::size_t>(variable)][y] = sum / count;
    }
    // DTR needs the tn and tx years to be complete. On 1 January the change reaches back to 31
    // December, which gives kNa if that day lies outside the series.
    if (completeness.yearClimdex(year, kTn) && completeness.yearClimdex(year, kTx)) {
      double dtrSum = 0;
      int dtrCount = 0;
      double changeSum = 0;
      int changeCount = 0;
      for (int d = days.first; d < days.first + days.days; ++d) {
        const double dtr = dtrAt(series, d);
        if (std::isnan(dtr)) continue;
        dtrSum += dtr;
        ++dtrCount;
        const double before = dtrAt(series, d - 1);
        if (std::isnan(before)) continue;
        changeSum += std::fabs(dtr - before);
        ++changeCount;
      }
      if (dtrCount > 0) a.values[kHomDtr][y] = dtrSum / dtrCount;
      if (changeCount > 0) a.values[kHomVdtr][y] = changeSum / changeCount;
    }
    if (completeness.yearClimdex(year, kPr)) {
      double total = 0;
      int wet = 0;
      for (int d = days.first; d < days.first + days.days; ++d) {
        const double value = valueAt(series, kPr, d);
        if (std::isnan(value)) continue;
        total += value;
        // A day counts as wet when its value is at least 1.
        if (value >= 1) ++wet;
      }
      a.values[kHomPr][y] = total;
      a.values[kHomWet][y] = wet;
    }
  }
  return a;
}

// The mutex only guards finding or inserting a slot. call_once then lets one thread build a length
// while other threads asking for it wait, and different lengths build in parallel. unique_ptr
// keeps each Slot in place, since a once_flag cannot move.
struct NullDistributions::Store {
  struct Slot {
    std::once_flag once;
    NullDistribution distribution;
  };
  std::mutex mutex;
  std::map<int, std::unique_ptr<Slot>> slots;

  const NullDistribution& get(int n) {
    Slot* slot = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      auto& entry = slots[n];
      if (!entry) entry = std::make_unique<Slot>();
      slot = entry.get();
    }
    std::call_once(slot->once, [&] { slot->distribution = makeNullDistribution(n); });
    // Slots are never erased, so the reference stays valid for the Store's lifetime.
    return slot->distribution;
  }
};

// The destructor is defaulted here, where Store is a complete type, as unique_ptr requires for
// deleting it.
NullDistributions::NullDistributions() : store_(std::make_unique<Store>()) {}
NullDistributions::~NullDistributions() = default;

NullDistributions& sharedNullDistributions() {
  // This is one cache for the whole process, so a network of stations shares each length's
  // replicates.
  static NullDistributions shared;
  return shared;
}

BreakTests runBreakTests(std::span<const double> x, NullDistributions& nulls) {
  BreakTests result;
  const int n = static_cast<int>(x.size());
  result.snhtCurve.reserve(x.size());
  result.buishandCurve.reserve(x.size());
  // Pettitt runs even without spread. The other four tests keep their default results when m.snht
  // is NaN.
  const MomentStatistics m = momentStatistics(x, snhtWeights(x.size()), &result.snhtCurve, &result.buishandCurve);
  result.tests[kPettitt] = pettitt(x);
  if (std::isnan(m.snht)) return result;
  result.tests[kSnht] = {m.snht, nulls.p(kSnht, n, m.snht), m.snhtK};
  result.tests[kBuishandR] = {m.buishandR, nulls.p(kBuishandR, n, m.buishandR), m.buishandK};
  result.tests[kBuishandU] = {m.buishandU, nulls.p(kBuishandU, n, m.buishandU), m.buishandK};
  result.tests[kVonNeumann] = {m.vonNeumann, nulls.p(kVonNeumann, n, m.vonNeumann), 0};
  return result;
}

// p is the share of replicates that are strictly more extreme: larger for SNHT, R and U, and
// smaller for von Neumann. With 1000 replicates, 25 of them above the statistic give 0.025.
double NullDistributions::p(BreakTestKind test, int n, double statistic) {
  if (std::isnan(statistic)) return kNa;
  const NullDistribution& d = store_->get(n);
  const auto m = static_cast<double>(kMonteCarloReplicates);
  switch (test) {
    case kSnht:
    case kBuishandR:
    case kBuishandU: {
      const std::vector<double>& v = test == kSnht ? d.snht : test == kBuishandR ? d.buishandR : d.buishandU;
      return static_cast<double>(std::count_if(v.begin(), v.end(), [=](double t) { return t > statistic; })) / m;
    }
    case kVonNeumann:
      return static_cast<double>(std::count_if(d.vonNeumann.begin(), d.vonNeumann.end(),
                                               [=](double t) { return t < statistic; })) / m;
    // Pettitt computes its own p, so it gets kNa here.
    case kPettitt:
      break;
  }
  return kNa;
}

std::string_view homogeneityClassName(HomogeneityClass c) {
  switch (c) {
    case HomogeneityClass::Useful:
      return "useful";
    case HomogeneityClass::Doubtful:
      return "doubtful";
    case HomogeneityClass::Suspect:
      return "suspect";
    case HomogeneityClass::None:
      break;
  }
  return "NA";
}

// The four tests counted leave out Buishand's U. A NaN p never counts as a rejection. At most one
// rejection gives Useful, two give Doubtful, and three or four give Suspect.
HomogeneityClass classifyHomogeneity(const std::array<BreakTestResult, kBreakTestCount>& tests) {
  int rejections = 0;
  for (int t : {kSnht, kBuishandR, kPettitt, kVonNeumann}) {
    if (tests[static_cast<std::size_t>(t)].p < kHomogeneityLevel) ++rejections;  // false for NaN
  }
  if (rejections <= 1) return HomogeneityClass::Useful;
  return rejections == 2 ? HomogeneityClass::Doubtful : HomogeneityClass::Suspect;
}

HomogeneityReport computeHomogeneity(const DailySeries& series, const Completeness& completeness,
                                     std::optional<std::span<const DocumentedEvent>> history,
                                     NullDistributions& nulls) {
  return testAnnualSeries(annualTestingSeries(series, completeness), history, nulls);
}

HomogeneityReport testAnnualSeries(const AnnualTestingSeries& annual,
                                   std::optional<std::span<const DocumentedEvent>> history,
                                   NullDistributions& nulls) {
  HomogeneityReport report;
  // The loop index serves both as the index into annual.values and as the variable passed to
  // testVariable.
  for (int v = 0; v < kHomogeneityVariableCount; ++v) {
    report.variables[static_cast<std::size_t>(v)] =
        testVariable(v, annual.firstYear, annual.values[static_cast<std::size_t>(v)], history, nulls);
  }
  return report;
}

// There is one row per variable and test. A breakYear of 0 marks a row without a break and is
// written as NA.
std::string homogeneityCsv(const HomogeneityReport& report) {
  CsvWriter csv(kHomogeneityHeader);
  for (int v = 0; v < kHomogeneityVariableCount; ++v) {
    const VariableHomogeneity& variable = report.variables[static_cast<std::size_t>(v)];
    const std::string_view cls = homogeneityClassName(variable.homogeneityClass);
    for (int t = 0; t < kBreakTestCount; ++t) {
      const HomogeneityTestRow& row = variable.rows[static_cast<std::size_t>(t)];
      csv.text(kHomogeneityVariableName[static_cast<std::size_t>(v)]).text(kBreakTestName[static_cast<std::size_t>(t)]);
      csv.integer(variable.n());
      if (variable.years.empty()) {
        csv.text("NA").text("NA");
      } else {
        csv.integer(variable.years.front()).integer(variable.years.back());
      }
      csv.number(row.result.statistic).number(row.result.p);
      if (row.breakYear == 0) {
        csv.text("NA");
      } else {
        csv.integer(row.breakYear);
      }
      csv.number(row.meanBefore).number(row.meanAfter).text(cls);
      if (row.nearestEvent) {
        char date[16];
        const CivilDate d = row.nearestEvent->date;
        // The date is written as a zero-padded year-month-day with the event's type before it.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year, d.month, d.day);
        csv.text(row.nearestEvent->type + " " + date);
      } else {
        csv.text("NA");
      }
      csv.number(row.eventDistanceYears);
      csv.endRow();
    }
  }
  return csv.take();
}

// Only tg and pr appear. A variable with class None adds its count of years, using the singular
// for one.
std::string homogeneitySummary(const HomogeneityReport& report) {
  std::string summary = "homogeneity";
  for (int v : {kHomTg, kHomPr}) {
    const VariableHomogeneity& variable = report.variables[static_cast<std::size_t>(v)];
    summary += v == kHomTg ? " " : ", ";
    summary += kHomogeneityVariableName[static_cast<std::size_t>(v)];
    summary += ' ';
    summary += homogeneityClassName(variable.homogeneityClass);
    if (variable.homogeneityClass == HomogeneityClass::None) {
      summary += " (" + std::to_string(variable.n()) + (variable.n() == 1 ? " year)" : " years)");
    }
  }
  return summary;
}

std::vector<DocumentedEvent> documentedEvents(const StationMetadata& metadata) {
  std::vector<DocumentedEvent> events;
  for (const StationEvent& e : metadata.events) {
    // An event known only by its year is placed on 1 July. An event with a month but no day is
    // placed on the 15th.
    const int month = e.month == 0 ? 7 : e.month;
    const int day = e.month == 0 ? 1 : e.day == 0 ? 15 : e.day;
    events.push_back({e.type == StationEventType::Move ? "MOVE" : "RAIN", CivilDate{e.year, month, day}});
  }
  return events;
}

}  // namespace meteotab::analysis
