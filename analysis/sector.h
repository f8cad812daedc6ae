// SPDX-License-Identifier: GPL-3.0-or-later
// The sector indices: counts of days beyond fixed temperatures, mean
// temperatures, degree-days, the largest d-day precipitation, user-length
// warm and cold spells, and events of hot (cold) days and nights together;
// then the heatwave and cold-wave aspects. Their names, units and defaults are
// those of the sector-index tools climatologists use, and so are their
// missing-value masks (see each function).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/series.h"
#include "analysis/thresholds.h"

namespace meteotab::analysis {

enum SectorAnnualIndex : int {
  kTnlt2, kTnltm2, kTnltm20, kTmge5, kTmlt5, kTmge10, kTmlt10, kTxge30, kTxge35, kTxgt50p, kTmm, kTxm, kTnm,
  kHddheatn, kCddcoldn, kGddgrown, kRxdday, kWsdid, kCsdid, kTxdtnd, kTxbdtnbd,
};
inline constexpr int kSectorAnnualCount = 21;
inline constexpr std::array<std::string_view, kSectorAnnualCount> kSectorAnnualName = {
    "tnlt2", "tnltm2", "tnltm20", "tmge5",    "tmlt5",    "tmge10",   "tmlt10", "txge30", "txge35", "txgt50p", "tmm",
    "txm",   "tnm",    "hddheatn", "cddcoldn", "gddgrown", "rxdday", "wsdid",  "csdid",  "txdtnd", "txbdtnbd"};
// The monthly indices are the first 13 annual ones, then rxdday.
inline constexpr int kSectorMonthlyCount = 14;
inline constexpr std::array<std::string_view, kSectorMonthlyCount> kSectorMonthlyName = {
    "tnlt2", "tnltm2", "tnltm20", "tmge5", "tmlt5", "tmge10", "tmlt10",
    "txge30", "txge35", "txgt50p", "tmm",  "txm",   "tnm",    "rxdday"};

struct SectorOptions {
  double hddBase = 18;  // °C: hddheatn sums hddBase - tm over the days with tm < hddBase
  double cddBase = 18;  // °C: cddcoldn sums tm - cddBase over the days with tm > cddBase
  double gddBase = 10;  // °C: gddgrown sums tm - gddBase over the days with tm > gddBase
  int rxddayDays = 7;   // rxdday: the length of the precipitation total, days (1 to 366)
  int spellDays = 5;    // wsdid, csdid: the shortest spell, days (1 to 366)
  int dualDays = 5;     // txdtnd, txbdtnbd: the length of an event, days (2 to 10)
  // Degrees north of the station; the heatwave season is that of the
  // northern hemisphere when unknown (NaN) or >= 0.
  double latitude = kNa;
};

// The base period's thresholds behind every percentile index, to audit them:
// by calendar day (365, 29 February sharing 28 February's) the 5-day-window
// percentiles of the core and sector indices and the 15-day-window ones of
// the heatwaves, then the scalars of EHF, ECF and the wet-day indices.
enum ThresholdColumn : int {
  kThTn10, kThTn90, kThTx10, kThTx50, kThTx90, kThTn95, kThTx95, kThTn5, kThTx5, kThHwTx90, kThHwTn90,
  kThHwTavg90,
};
inline constexpr int kThresholdColumnCount = 12;
inline constexpr std::array<std::string_view, kThresholdColumnCount> kThresholdColumnName = {
    "tn10", "tn90", "tx10", "tx50", "tx90", "tn95", "tx95", "tn5", "tx5", "hw_tx90", "hw_tn90", "hw_tavg90"};

struct CalendarThresholdTable {
  // daily[column][calendar day 0..364]; every vector empty when the base has
  // fewer than 360 days of the series.
  std::array<std::vector<double>, kThresholdColumnCount> daily;
  double tavg95 = kNa;  // °C, EHF's
  double tavg05 = kNa;  // °C, ECF's
  double r95 = kNa;     // mm
  double r99 = kNa;     // mm
};

CalendarThresholdTable computeCalendarThresholdTable(const DailySeries& series, const Completeness& completeness,
                                                     YearPeriod base);

struct SectorIndices {
  int firstYear = 0;  // Completeness::firstYear()
  int lastYear = -1;  // below firstYear for an empty series
  std::array<std::vector<double>, kSectorAnnualCount> annual;    // [i][year - firstYear]
  std::array<std::vector<double>, kSectorMonthlyCount> monthly;  // [i][(year - firstYear) * 12 + month - 1]

  int years() const { return lastYear - firstYear + 1; }
};

// The sector indices of the series; tm is the daily mean temperature (tg).
// - Counts (tnlt2 ... txge35): days with tn < 2, < -2, < -20; tg >= 5, < 5,
//   >= 10, < 10; tx >= 30, >= 35; kNa for an unusable year or month of the
//   variable (Completeness::yearClimdex, MonthCompleteness::climdex).
// - txgt50p: as tx90p, above the 50th percentile; an in-base day without a
//   value or without a threshold is unknown (not a day below).
// - tmm, txm, tnm: mean of tg, tx, tn over the days with a value; tmm takes
//   the masks of tn and tx, the others their own.
// - hddheatn, cddcoldn, gddgrown: annual sums (0 without such a day), mask of tg.
// - rxdday: the largest total of d consecutive days centred on a day (the
//   later of the two middle days for an even d), missing days as 0, and 0 for
//   the days whose window leaves the whole-year series; mask of pr.
// - wsdid, csdid: as wsdi and csdi with spells of at least spellDays days.
// - txdtnd (txbdtnbd): the events of the year in which both tx and tn lie
//   above their 95th (below their 5th) percentile for at least dualDays days
//   running, events less than 4 days apart being one; kNa when more than 15
//   days of tx or tn have no value or no threshold, or the year of tx is not
//   usable.
// Every value is kNa when the base has fewer than 360 days of the series
// for the indices that need thresholds. Never throws but for std::bad_alloc.
// REQUIRES: options within the ranges above.
SectorIndices computeSectorIndices(const DailySeries& series, const Completeness& completeness,
                                   const SectorOptions& options, YearPeriod base);
// The same against the thresholds of `table` (made by
// computeCalendarThresholdTable, or read from a file): txgt50p takes the
// in-base bootstrap over `*bootstrap` when given, and compares every day with
// tx50 when it is nullptr.
SectorIndices computeSectorIndices(const DailySeries& series, const Completeness& completeness,
                                   const SectorOptions& options, const CalendarThresholdTable& table,
                                   const YearPeriod* bootstrap);

// The heatwave definitions, in the order of the report.
enum HeatwaveDefinition : int { kHwTx90, kHwTn90, kHwEhf, kHwEcf };
inline constexpr int kHeatwaveDefinitionCount = 4;
inline constexpr std::array<std::string_view, kHeatwaveDefinitionCount> kHeatwaveDefinitionName = {"tx90", "tn90",
                                                                                                  "ehf", "ecf"};
// The aspects: mean magnitude, amplitude (of the hottest wave), number,
// longest duration and total days.
enum HeatwaveAspect : int { kHwm, kHwa, kHwn, kHwd, kHwf };
inline constexpr int kHeatwaveAspectCount = 5;
inline constexpr std::array<std::string_view, kHeatwaveAspectCount> kHeatwaveAspectName = {"hwm", "hwa", "hwn",
                                                                                          "hwd", "hwf"};

struct Heatwaves {
  int firstYear = 0;
  int lastYear = -1;
  // values[definition][aspect][year - firstYear]
  std::array<std::array<std::vector<double>, kHeatwaveAspectCount>, kHeatwaveDefinitionCount> values;
  // The base period's scalar thresholds of the daily mean (tx + tn) / 2 that
  // EHF and ECF compare with: its 95th and 5th percentiles (quantile type 7).
  double tavg95 = kNa;
  double tavg05 = kNa;

  int years() const { return lastYear - firstYear + 1; }
};

// The heatwave aspects of every year, 29 February left out throughout:
// - tx90 (tn90): runs of at least 3 days with tx (tn) above the calendar day's
//   90th percentile of a 15-day window over the base period, in the extended
//   summer (May to September, November to March of the next year south of the
//   equator, whose last year is then kNa); a wave that starts in the season
//   counts up to 14 days past it, one that began just before counts its days
//   inside it. Magnitude: the mean tx (tn) of a wave.
// - ehf: runs of at least 3 days with EHF > 0 over the whole year, EHF being
//   max(1, EHI accl) * EHI sig, with the 3-day mean tm of the day and the two
//   before it, less the mean of the 30 days before those (accl) or less
//   tavg95 (sig); magnitude: the mean EHF of a wave, amplitude its largest.
// - ecf: the same with ECF = min(-1, ECI accl) * -(3-day mean - tavg05) < 0;
//   amplitude: its smallest ECF.
// A year without a wave has hwn and hwf 0 and the other aspects kNa. The
// masks: tx90 that of tx, tn90 that of tn, ehf and ecf both. Everything is
// kNa when the base has fewer than 360 days of the series. The mean of the 30
// days is that of the days with a value (kNa when none), where the reference
// divides their sum by 30 whatever is missing (mean = ThirtyDays gives that,
// to compare with it).
// Never throws but for std::bad_alloc.
enum class PrecedingMean { PresentDays, ThirtyDays };
Heatwaves computeHeatwaves(const DailySeries& series, const Completeness& completeness, YearPeriod base,
                           double latitude = kNa, PrecedingMean mean = PrecedingMean::PresentDays);
// The same against the thresholds of `table` (hw_tx90, hw_tn90, tavg95, tavg05).
Heatwaves computeHeatwaves(const DailySeries& series, const Completeness& completeness,
                           const CalendarThresholdTable& table, double latitude = kNa,
                           PrecedingMean mean = PrecedingMean::PresentDays);

inline constexpr std::string_view kSectorAnnualHeader =
    "year,tnlt2,tnltm2,tnltm20,tmge5,tmlt5,tmge10,tmlt10,txge30,txge35,txgt50p,tmm,txm,tnm,hddheatn,cddcoldn,"
    "gddgrown,rxdday,wsdid,csdid,txdtnd,txbdtnbd";
inline constexpr std::string_view kSectorMonthlyHeader =
    "year,month,tnlt2,tnltm2,tnltm20,tmge5,tmlt5,tmge10,tmlt10,txge30,txge35,txgt50p,tmm,txm,tnm,rxdday";
inline constexpr std::string_view kHeatwavesHeader = "year,definition,hwm,hwa,hwn,hwd,hwf";

std::string sectorAnnualCsv(const SectorIndices& indices);
std::string sectorMonthlyCsv(const SectorIndices& indices);
// One row per year and definition, in the order of kHeatwaveDefinitionName.
std::string heatwavesCsv(const Heatwaves& heatwaves);

inline constexpr std::string_view kThresholdsHeader =
    "month,day,tn10,tn90,tx10,tx50,tx90,tn95,tx95,tn5,tx5,hw_tx90,hw_tn90,hw_tavg90,tavg95,tavg05,r95,r99";
// One row a calendar day of a year without 29 February (whose thresholds are
// 28 February's); the scalars repeated on every row. No rows when the table
// has no daily thresholds.
std::string thresholdsCsv(const CalendarThresholdTable& table);
// Reads the text thresholdsCsv writes (LF or CR LF line ends, "NA" for a
// missing value), to compute the percentile indices of another series
// against it. Throws Error (a bad record naming the line) when the header is
// not kThresholdsHeader, a row is not the next calendar day, a field is not a
// number or NA, or there are not 365 rows.
CalendarThresholdTable parseThresholdsCsv(std::string_view text);
// The thresholds of the core percentile indices in a table.
GivenThresholds givenThresholds(const CalendarThresholdTable& table);

}  // namespace meteotab::analysis
