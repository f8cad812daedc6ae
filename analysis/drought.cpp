// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/drought.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "analysis/csv.h"

namespace meteotab::analysis {
namespace {

constexpr double kPi = std::numbers::pi;
// Degrees in a radian as the reference tools write it; the PET formulas are
// fitted with this constant.
constexpr double kDegreesPerRadian = 57.2957795;

bool isNa(double v) { return std::isnan(v); }

// The standard normal distribution function.
double normalCdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// The standard normal quantile: a rational first guess (Abramowitz and Stegun
// 26.2.23, error below 4.5e-4) refined by Halley steps on the distribution
// function. They converge cubically: once a step is below 1e-6 the error left
// is of the order of its cube, beyond double precision, so that step is the
// last. The lower tail is solved directly so that small probabilities keep
// their relative accuracy.
double normalQuantile(double p) {
  if (isNa(p)) return kNa;
  if (p <= 0) return -std::numeric_limits<double>::infinity();
  if (p >= 1) return std::numeric_limits<double>::infinity();
  if (p > 0.5) return -normalQuantile(1 - p);
  if (p == 0.5) return 0;
  const double t = std::sqrt(-2 * std::log(p));
  double z = -(t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                       (1 + t * (1.432788 + t * (0.189269 + t * 0.001308))));
  const double sqrt2Pi = std::sqrt(2 * kPi);
  for (int i = 0; i < 6; ++i) {
    const double e = normalCdf(z) - p;
    const double u = e * sqrt2Pi * std::exp(z * z / 2);
    const double step = u / (1 + z * u / 2);
    z -= step;
    if (std::abs(step) <= 1e-6 * (1 + std::abs(z))) break;
  }
  return z;
}

// The regularised lower incomplete gamma function P(a, x): its power series
// below x = a + 1, else one minus the continued fraction of the upper one
// (modified Lentz).
double gammaP(double a, double x) {
  if (x <= 0) return 0;
  if (std::isinf(x)) return 1;
  const double logPrefix = -x + a * std::log(x) - std::lgamma(a);
  if (x < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n < 100000; ++n) {
      term *= x / (a + n);
      sum += term;
      if (term < sum * 1e-17) break;
    }
    return std::min(1.0, sum * std::exp(logPrefix));
  }
  constexpr double kTiny = 1e-300;
  double b = x + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < 100000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::abs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::abs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::abs(delta - 1) < 1e-16) break;
  }
  return std::max(0.0, 1 - std::exp(logPrefix) * h);
}

// The first five L-moments of a sample from its unbiased probability-weighted
// moments (Hosking 1990); the sums run in the reference's order.
struct LMoments {
  std::array<double, 5> l{};
  double tau3() const { return l[2] / l[1]; }
  double tau4() const { return l[3] / l[1]; }
  double tau5() const { return l[4] / l[1]; }
};

// REQUIRES: `sorted` ascending. NaN moments when it has fewer than 5 values.
LMoments sampleLMoments(std::span<const double> sorted) {
  const auto n = static_cast<double>(sorted.size());
  auto choose = [](double m, int r) {
    double c = 1;
    for (int k = 1; k <= r; ++k) c = c * (m - r + k) / k;
    return m < r ? 0.0 : c;
  };
  std::array<double, 5> beta{};
  for (int r = 0; r < 5; ++r) {
    double sum = 0;
    for (std::size_t j = 0; j < sorted.size(); ++j) sum += choose(static_cast<double>(j), r) * sorted[j];
    beta[static_cast<std::size_t>(r)] = sum / (n * choose(n - 1, r));
  }
  LMoments m;
  m.l[0] = beta[0];
  m.l[1] = -beta[0] + 2 * beta[1];
  m.l[2] = beta[0] - 6 * beta[1] + 6 * beta[2];
  m.l[3] = -beta[0] + 12 * beta[1] - 30 * beta[2] + 20 * beta[3];
  m.l[4] = beta[0] - 20 * beta[1] + 90 * beta[2] - 140 * beta[3] + 70 * beta[4];
  return m;
}

// Whether the L-moments can be those of a distribution (Hosking's bounds on
// the ratios), all five being finite.
bool validLMoments(const LMoments& m) {
  for (double v : m.l)
    if (!std::isfinite(v)) return false;
  if (m.l[1] <= 0) return false;
  const double t3 = m.tau3();
  const double t4 = m.tau4();
  if (std::abs(t3) >= 1 || t4 >= 1) return false;
  if (t4 < (5 * t3 * t3 - 1) / 4) return false;
  return std::abs(m.tau5()) < 1;
}

double sampleSd(std::span<const double> v) {
  if (v.size() < 2) return kNa;
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

// Fits the distribution to one calendar month's sorted sample and writes the
// standard normal values of that month's windows; false when no fit exists.
class MonthFit {
 public:
  MonthFit(std::span<const double> sorted, IndexDistribution distribution) : distribution_(distribution) {
    const double sd = sampleSd(sorted);
    if (isNa(sd) || sd == 0) return;
    if (distribution == IndexDistribution::LogLogistic) {
      fitLogLogistic(sorted);
    } else {
      fitGamma(sorted);
    }
  }
  bool ok() const { return ok_; }
  double standardise(double x) const {
    if (distribution_ == IndexDistribution::LogLogistic) return normalQuantile(logLogisticCdf(x));
    const double p = x <= 0 ? 0 : gammaP(alpha_, x / beta_);
    return normalQuantile(zeroProbability_ + (1 - zeroProbability_) * p);
  }

 private:
  // Hosking's generalized logistic, the log-logistic of three parameters.
  void fitLogLogistic(std::span<const double> sorted) {
    const LMoments m = sampleLMoments(sorted);
    if (!validLMoments(m)) return;
    const double k = -m.tau3();
    if (std::abs(k) <= 1e-6) {
      k_ = 0;
      a_ = m.l[1];
      xi_ = m.l[0];
    } else {
      const double kk = k * kPi / std::sin(k * kPi);
      a_ = m.l[1] / kk;
      xi_ = m.l[0] - a_ * (1 - kk) / k;
      k_ = k;
    }
    ok_ = true;
  }
  double logLogisticCdf(double x) const {
    double y = (x - xi_) / a_;
    if (k_ == 0) return 1 / (1 + std::exp(-y));
    const double arg = 1 - k_ * y;
    if (arg > 1e-15) {
      y = -std::log(arg) / k_;
      return 1 / (1 + std::exp(-y));
    }
    return k_ < 0 ? 0 : 1;
  }

  // Gamma on the non-zero values, shape from the L-moment ratio by Hosking's
  // rational approximation; zeros enter as a probability mass at 0.
  void fitGamma(std::span<const double> sorted) {
    const auto zeros = std::count(sorted.begin(), sorted.end(), 0.0);
    zeroProbability_ = static_cast<double>(zeros) / static_cast<double>(sorted.size());
    std::vector<double> positive;
    positive.reserve(sorted.size());
    for (double v : sorted)
      if (v > 0) positive.push_back(v);
    const LMoments m = sampleLMoments(positive);
    if (!validLMoments(m)) return;
    const double lcv = m.l[1] / m.l[0];
    double alpha = 0;
    if (lcv >= 0.5) {
      const double t = 1 - lcv;
      alpha = t * (0.7213 + t * -0.5947) / (1 + t * (-2.1817 + t * 1.2113));
    } else {
      const double t = kPi * lcv * lcv;
      alpha = (1 + -0.3080 * t) / (t * (1 + t * (-0.05812 + t * 0.01765)));
    }
    const double beta = m.l[0] / alpha;
    if (!(alpha > 0) || !(beta > 0)) return;
    alpha_ = alpha;
    beta_ = beta;
    ok_ = true;
  }

  IndexDistribution distribution_;
  bool ok_ = false;
  double xi_ = 0, a_ = 0, k_ = 0;
  double alpha_ = 0, beta_ = 0, zeroProbability_ = 0;
};

// The running means of `scale` months ending at each month of [first, end),
// the first scale - 1 of them kNa, kNa where a month of the window is kNa.
std::vector<double> windowMeans(std::span<const double> monthly, int scale, std::size_t first,
                                std::size_t end) {
  std::vector<double> out(end - first, kNa);
  const auto s = static_cast<std::size_t>(scale);
  const double weight = 1.0 / scale;
  for (std::size_t t = first + s - 1; t < end; ++t) {
    double sum = 0;
    for (std::size_t k = 0; k < s; ++k) sum += monthly[t - k] * weight;
    out[t - first] = sum;  // NaN when any month is kNa
  }
  return out;
}

}  // namespace

DroughtInputs droughtInputs(const DailySeries& series, const Completeness& completeness) {
  DroughtInputs in;
  if (series.empty() || completeness.empty()) return in;
  in.firstYear = completeness.firstYear();
  const auto months = static_cast<std::size_t>(completeness.lastYear() - completeness.firstYear() + 1) * 12;
  in.pr.assign(months, kNa);
  in.tn.assign(months, kNa);
  in.tx.assign(months, kNa);
  std::size_t i = 0;
  for (int year = completeness.firstYear(); year <= completeness.lastYear(); ++year) {
    for (int month = 1; month <= 12; ++month, ++i) {
      const int first = series.indexOf({year, month, 1});
      const int last = series.indexOf({year, month, daysInMonth(year, month)});
      auto value = [&](int variable, bool mean) {
        if (!completeness.month(year, month, variable).climdex) return kNa;
        // A usable month has valid days, so it overlaps the series.
        const int from = first < 0 ? 0 : first;
        const int to = last < 0 ? series.dayCount() - 1 : last;
        const auto& v = series.values[static_cast<std::size_t>(variable)];
        double sum = 0;
        int n = 0;
        for (int d = from; d <= to; ++d) {
          const double x = v[static_cast<std::size_t>(d)];
          if (isNa(x)) continue;
          sum += x;
          ++n;
        }
        return mean ? sum / n : sum;
      };
      in.pr[i] = value(kPr, false);
      in.tn[i] = value(kTn, true);
      in.tx[i] = value(kTx, true);
    }
  }
  return in;
}

std::string_view petMethodName(PetMethod method) {
  return method == PetMethod::Thornthwaite ? "thornthwaite" : "hargreaves";
}

bool parsePetMethod(std::string_view name, PetMethod& out) {
  if (name == "thornthwaite") {
    out = PetMethod::Thornthwaite;
  } else if (name == "hargreaves") {
    out = PetMethod::Hargreaves;
  } else {
    return false;
  }
  return true;
}

std::vector<double> thornthwaitePet(std::span<const double> meanTemperature, double latitude) {
  // Tangent of the sun's declination at the middle of each month.
  static constexpr std::array<double, 12> kTanDeclination = {
      -0.37012566, -0.23853358, -0.04679872, 0.16321764, 0.32930908,  0.40677729,
      0.3747741,   0.239063,    0.04044485,  -0.16905776, -0.33306377, -0.40743608};
  static constexpr std::array<double, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const double tanLat = std::tan(latitude / kDegreesPerRadian);
  std::array<double, 12> daylight{};  // day length / 12 h * days / 30
  std::array<double, 12> climatology{};
  std::array<int, 12> count{};
  for (std::size_t m = 0; m < 12; ++m) {
    const double x = std::clamp(tanLat * kTanDeclination[m], -1.0, 1.0);
    const double hours = 24 * std::acos(-x) / kPi;
    daylight[m] = hours / 12 * kDays[m] / 30;
  }
  for (std::size_t i = 0; i < meanTemperature.size(); ++i) {
    if (isNa(meanTemperature[i])) continue;
    climatology[i % 12] += meanTemperature[i];
    ++count[i % 12];
  }
  double heat = 0;
  for (std::size_t m = 0; m < 12; ++m) {
    if (count[m] == 0) continue;
    const double t = std::max(0.0, climatology[m] / count[m]);
    heat += std::pow(t / 5, 1.514);
  }
  const double heat2 = heat * heat;
  const double exponent = 0.000000675 * heat2 * heat - 0.0000771 * heat2 + 0.01792 * heat + 0.49239;
  std::vector<double> pet(meanTemperature.size(), kNa);
  for (std::size_t i = 0; i < meanTemperature.size(); ++i) {
    const double t = meanTemperature[i];
    if (isNa(t)) continue;
    pet[i] = daylight[i % 12] * 16 * std::pow(10 * std::max(0.0, t) / heat, exponent);
  }
  return pet;
}

std::vector<double> hargreavesPet(std::span<const double> tn, std::span<const double> tx,
                                  std::span<const double> pr, double latitude) {
  const double lat = latitude / kDegreesPerRadian;
  std::array<double, 12> declination{};
  std::array<double, 12> distance{};  // inverse relative Earth-Sun distance
  std::array<double, 12> sunset{};    // sunset hour angle; NaN for no sunset
  double widest = 0;
  for (int m = 0; m < 12; ++m) {
    const auto um = static_cast<std::size_t>(m);
    const double day = std::trunc(30.5 * (m + 1) - 14.6);  // day of the year at mid-month
    declination[um] = 0.409 * std::sin(0.0172 * day - 1.39);
    distance[um] = 1 + 0.033 * std::cos(0.0172 * day);
    const double x = -std::tan(lat) * std::tan(declination[um]);
    if (x < -1) {
      sunset[um] = kNa;
    } else {
      sunset[um] = x > 1 ? 0 : std::acos(x);
      widest = std::max(widest, sunset[um]);
    }
  }
  std::array<double, 12> radiation{};  // MJ m-2 day-1
  for (std::size_t m = 0; m < 12; ++m) {
    const double w = isNa(sunset[m]) ? widest : sunset[m];
    const double ra = 37.6 * distance[m] *
                      (w * std::sin(lat) * std::sin(declination[m]) +
                       std::cos(lat) * std::cos(declination[m]) * std::sin(w));
    radiation[m] = std::max(0.0, ra);
  }
  static constexpr std::array<double, 12> kDays = {31, 28.25, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<double> pet(tn.size(), kNa);
  for (std::size_t i = 0; i < tn.size(); ++i) {
    if (isNa(tn[i]) || isNa(tx[i]) || isNa(pr[i])) continue;
    const double mean = (tn[i] + tx[i]) / 2;
    const double range = std::max(0.0, tx[i] - tn[i]);
    const double dry = range - 0.0123 * pr[i];
    double daily = dry < 0 ? 0 : 0.0013 * 0.408 * radiation[i % 12] * (mean + 17.0) * std::pow(dry, 0.76);
    daily = std::max(0.0, daily);
    pet[i] = kDays[i % 12] * daily;
  }
  return pet;
}

std::vector<double> standardisedIndex(std::span<const double> monthly, int scale,
                                      IndexDistribution distribution, std::size_t fitFirst,
                                      std::size_t fitEnd) {
  const std::size_t n = monthly.size();
  std::vector<double> out(n, kNa);
  if (n < static_cast<std::size_t>(scale)) return out;
  const std::vector<double> predicted = windowMeans(monthly, scale, 0, n);
  const std::vector<double> fitted =
      fitEnd - fitFirst >= static_cast<std::size_t>(scale) ? windowMeans(monthly, scale, fitFirst, fitEnd)
                                                           : std::vector<double>{};
  std::vector<double> sample;
  for (std::size_t c = 0; c < 12; ++c) {
    sample.clear();
    for (std::size_t t = c; t < fitted.size(); t += 12)
      if (!isNa(fitted[t])) sample.push_back(fitted[t]);
    if (sample.empty()) continue;
    std::sort(sample.begin(), sample.end());
    const MonthFit fit(sample, distribution);
    if (!fit.ok()) continue;
    for (std::size_t t = c; t < n; t += 12)
      if (!isNa(predicted[t])) out[t] = fit.standardise(predicted[t]);
  }
  return out;
}

DroughtReport computeDrought(const DroughtInputs& inputs, YearPeriod base, const DroughtOptions& options) {
  if (inputs.pr.empty()) throw ReportError("no valid date in the records");
  if (isNa(options.latitude)) throw ReportError("the station's latitude is not known (give --latitude)");
  if (!(options.latitude >= -90 && options.latitude <= 90))
    throw ReportError("the latitude is not within -90 to 90 degrees");
  DroughtReport report;
  report.firstYear = inputs.firstYear;
  report.petMethod = options.pet;
  report.scales = {3, 6, 12};
  if (options.userScale > 0) report.scales.push_back(options.userScale);

  const std::size_t n = inputs.pr.size();
  if (options.pet == PetMethod::Thornthwaite) {
    std::vector<double> mean(n);
    for (std::size_t i = 0; i < n; ++i) mean[i] = (inputs.tn[i] + inputs.tx[i]) / 2;
    report.pet = thornthwaitePet(mean, options.latitude);
  } else {
    report.pet = hargreavesPet(inputs.tn, inputs.tx, inputs.pr, options.latitude);
  }
  std::vector<double> balance(n);
  for (std::size_t i = 0; i < n; ++i) balance[i] = inputs.pr[i] - report.pet[i];

  // The base period's overlap with the series, in months.
  const int lastYear = inputs.firstYear + static_cast<int>(n / 12) - 1;
  const int from = std::max(base.first, inputs.firstYear);
  const int to = std::min(base.last, lastYear);
  if (from > to) {
    report.note = "the base period " + std::to_string(base.first) + "-" + std::to_string(base.last) +
                  " lies outside the series (" + std::to_string(inputs.firstYear) + "-" + std::to_string(lastYear) +
                  ")";
    report.spi.assign(report.scales.size(), std::vector<double>(n, kNa));
    report.spei = report.spi;
    return report;
  }
  const auto fitFirst = static_cast<std::size_t>(from - inputs.firstYear) * 12;
  const auto fitEnd = static_cast<std::size_t>(to - inputs.firstYear + 1) * 12;
  for (int scale : report.scales) {
    report.spi.push_back(standardisedIndex(inputs.pr, scale, IndexDistribution::Gamma, fitFirst, fitEnd));
    report.spei.push_back(
        standardisedIndex(balance, scale, IndexDistribution::LogLogistic, fitFirst, fitEnd));
  }
  return report;
}

std::string droughtCsv(const DroughtReport& report) {
  CsvWriter csv(kDroughtHeader);
  std::string pet;  // the month's PET, written once for all its rows
  for (std::size_t i = 0; i < report.pet.size(); ++i) {
    pet.clear();
    appendNumber(pet, report.pet[i]);
    for (std::size_t s = 0; s < report.scales.size(); ++s) {
      csv.integer(report.firstYear + static_cast<int>(i / 12))
          .integer(static_cast<int>(i % 12) + 1)
          .integer(report.scales[s])
          .text(pet)
          .number(report.spi[s][i])
          .number(report.spei[s][i]);
      csv.endRow();
    }
  }
  return csv.take();
}

}  // namespace meteotab::analysis
