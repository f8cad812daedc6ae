// SPDX-License-Identifier: GPL-3.0-or-later
// Homogeneity of a station's annual series: the four classic break tests
// (SNHT, Pettitt, Buishand range and U, von Neumann ratio) on seven annual
// testing variables, the class of each variable, and the documented station
// event nearest to each break.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/series.h"

#include "stations/metadata.h"

namespace meteotab::analysis {

// The annual testing variables, in this order in the report.
enum HomogeneityVariable : int { kHomTn, kHomTg, kHomTx, kHomDtr, kHomVdtr, kHomPr, kHomWet };
inline constexpr int kHomogeneityVariableCount = 7;
inline constexpr std::array<std::string_view, kHomogeneityVariableCount> kHomogeneityVariableName = {
    "tn", "tg", "tx", "dtr", "vdtr", "pr", "wet"};

// The tests, in this order in the report.
enum BreakTestKind : int { kSnht, kPettitt, kBuishandR, kBuishandU, kVonNeumann };
inline constexpr int kBreakTestCount = 5;
inline constexpr std::array<std::string_view, kBreakTestCount> kBreakTestName = {
    "snht", "pettitt", "buishand_r", "buishand_u", "von_neumann"};

// A series shorter than this is not tested.
inline constexpr int kMinHomogeneityYears = 20;
// The level at which a test rejects homogeneity for the classification.
inline constexpr double kHomogeneityLevel = 0.01;
// Replicates of the Monte Carlo p-values.
inline constexpr int kMonteCarloReplicates = 20000;

// The annual testing variables, one value a year from firstYear to lastYear
// (the completeness' whole years); kNa where the year is not complete by the
// climdex rule (Completeness::yearClimdex) of the variables it is made from.
// - tn, tg, tx: the mean of the year's days with a value;
// - dtr: the mean of tx - tn over the days with both (tn and tx complete);
// - vdtr: the mean of |dtr(d) - dtr(d - 1)| over the days d of the year whose
//   pair has both values on both days (d - 1 may be 31 December before);
// - pr: the total of the days with a value; wet: the count of days with
//   pr >= 1 mm.
struct AnnualTestingSeries {
  int firstYear = 0;
  int lastYear = -1;
  std::array<std::vector<double>, kHomogeneityVariableCount> values;  // [v][year - firstYear]
};
AnnualTestingSeries annualTestingSeries(const DailySeries& series, const Completeness& completeness);

// One test on one series. breakIndex k: the break lies after the k-th value
// (1 <= k < n), the first of the maxima of the test's curve; 0 for von Neumann
// and where the statistic is kNa.
struct BreakTestResult {
  double statistic = kNa;
  double p = kNa;
  int breakIndex = 0;
};

struct BreakTests {
  std::array<BreakTestResult, kBreakTestCount> tests;
  // T_k of SNHT for k = 1..n-1 and S_k / s of Buishand for k = 1..n (index
  // k - 1); empty where s = 0 (a constant series).
  std::vector<double> snhtCurve;
  std::vector<double> buishandCurve;
};

// The Monte Carlo null distributions of SNHT, Buishand range and U and von
// Neumann: for each series length n, the statistics of kMonteCarloReplicates
// series of n independent standard normal values, drawn from a fixed seed
// that depends on n only. Each n is drawn on its first use and kept; threads
// may share the object (other lengths are drawn meanwhile, the same one waits).
class NullDistributions {
 public:
  NullDistributions();
  ~NullDistributions();
  NullDistributions(const NullDistributions&) = delete;
  NullDistributions& operator=(const NullDistributions&) = delete;

  // The share of the replicates of length n whose statistic is more extreme
  // than `statistic`: larger for SNHT and Buishand, smaller for von Neumann;
  // kNa for a NaN statistic. REQUIRES: test is not kPettitt, n >= 3.
  double p(BreakTestKind test, int n, double statistic);

 private:
  struct Store;
  std::unique_ptr<Store> store_;
};

// The distributions the reports share, kept for the life of the process.
NullDistributions& sharedNullDistributions();
inline double monteCarloP(BreakTestKind test, int n, double statistic) {
  return sharedNullDistributions().p(test, n, statistic);
}

// All five tests on `x` (no NaN, in time order). SNHT, Buishand and von Neumann
// standardise by the sample standard deviation s (divisor n - 1) and are kNa
// when s = 0; Pettitt ranks with ties given their mean rank and takes its p
// from its approximation; the others take theirs from `nulls`.
// REQUIRES: x.size() >= 3.
BreakTests runBreakTests(std::span<const double> x, NullDistributions& nulls = sharedNullDistributions());

// A documented event of the station's history: its type ("MOVE", "RAIN",
// ...) and date.
struct DocumentedEvent {
  std::string type;
  CivilDate date;
};

// The documented events of a station's history, dated for the tests: an
// event whose file leaves the day blank is put on the 15th of its month, one
// without a month on 1 July of its year.
std::vector<DocumentedEvent> documentedEvents(const StationMetadata& metadata);

enum class HomogeneityClass { None, Useful, Doubtful, Suspect };
std::string_view homogeneityClassName(HomogeneityClass c);  // "NA" for None

// A test's row of a variable, with the documented event nearest to its break.
struct HomogeneityTestRow {
  BreakTestResult result;
  int breakYear = 0;  // the year of the breakIndex-th complete year; 0 without a break
  double meanBefore = kNa;
  double meanAfter = kNa;
  std::optional<DocumentedEvent> nearestEvent;
  double eventDistanceYears = kNa;
};

struct VariableHomogeneity {
  // The complete years in order and their values; n = years.size().
  std::vector<int> years;
  std::vector<double> values;
  std::array<HomogeneityTestRow, kBreakTestCount> rows;
  std::vector<double> snhtCurve;      // see BreakTests; empty when not tested
  std::vector<double> buishandCurve;
  // None when fewer than kMinHomogeneityYears years; otherwise by the count of
  // SNHT, Buishand range, Pettitt and von Neumann with p < kHomogeneityLevel:
  // at most one useful, two doubtful, three or four suspect.
  HomogeneityClass homogeneityClass = HomogeneityClass::None;
  int n() const { return static_cast<int>(years.size()); }
};

struct HomogeneityReport {
  std::array<VariableHomogeneity, kHomogeneityVariableCount> variables;
};

// The class from the four classifying tests' p-values (kNa counts as not
// rejecting).
HomogeneityClass classifyHomogeneity(const std::array<BreakTestResult, kBreakTestCount>& tests);

// The tests of every variable of the series. `history`: the station's
// documented events, or nullopt when its history is not known. The event
// nearest to a break is taken among the MOVE events for the temperature
// variables and among the MOVE and RAIN events for pr and wet; its distance
// is the number of days (divided by 365.25) from the event to the break
// interval, from 1 January after the break year to 1 January of the next
// complete year (0 inside it); the earlier event wins a tie. An event whose
// date is not a real one is left out.
HomogeneityReport computeHomogeneity(const DailySeries& series, const Completeness& completeness,
                                     std::optional<std::span<const DocumentedEvent>> history = std::nullopt,
                                     NullDistributions& nulls = sharedNullDistributions());

// The same from annual series made before (annualTestingSeries).
HomogeneityReport testAnnualSeries(const AnnualTestingSeries& annual,
                                   std::optional<std::span<const DocumentedEvent>> history = std::nullopt,
                                   NullDistributions& nulls = sharedNullDistributions());

inline constexpr std::string_view kHomogeneityHeader =
    "variable,test,n,first_year,last_year,statistic,p,break_year,mean_before,mean_after,class,nearest_event,"
    "event_distance_years";

// One row per variable and test, variables and tests in the orders above; a
// variable with fewer than kMinHomogeneityYears years keeps its n and years
// with NA in every other column.
std::string homogeneityCsv(const HomogeneityReport& report);

// The short line "homogeneity tg useful, pr doubtful" (the class of tg and pr;
// "NA (12 years)", the count of complete years, for a series too short).
std::string homogeneitySummary(const HomogeneityReport& report);

}  // namespace meteotab::analysis
