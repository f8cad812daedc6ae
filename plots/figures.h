// SPDX-License-Identifier: GPL-3.0-or-later
// The plots of a station, each built from the data a report is made of: the
// daily series and the completeness so far. Every text is in `language`
// (Russian by default), every axis title carries its unit. Never throws but
// for std::bad_alloc.
#pragma once

#include <string>

#include "analysis/completeness.h"
#include "analysis/indices.h"
#include "analysis/normals.h"
#include "analysis/qc.h"
#include "analysis/sector.h"
#include "analysis/series.h"
#include "analysis/trends.h"
#include "plots/figure.h"
#include "plots/language.h"

namespace meteotab::plots {

// "Минимальная температура", ..., "Осадки"; variable 0..3.
std::string variableTitle(int variable, Language language = Language::Russian);
// "°C" for the temperatures, "мм" for precipitation.
std::string variableUnit(int variable, Language language = Language::Russian);

// The daily series from `from` to `to` (clipped to the series): one panel of
// tn, tg and tx as lines, one of pr as daily bars. One point a day of the
// period, NaN where the day has no value. A period of more than 3653 days
// (ten years) shows instead each month's mean at its middle day, NaN for a
// month whose days in the period miss 11 or more (pr as bars of the mean
// daily total), under a band of the month's daily extremes (Mark::Band:
// lowest tn to highest tx; 0 to the wettest day). A period outside the
// series gives empty panels with a note; a series without a valid date says
// so in the subtitle instead of the period. Name "daily".
Figure dailyFigure(const analysis::DailySeries& series, analysis::CivilDate from, analysis::CivilDate to,
                   Language language = Language::Russian);

// The missing days of each month of `variable`, years down, months across,
// one colour step per missing-day count (0 to 31), counted over the days of
// the record (the series' first to its last day) only: a month wholly
// outside it is a blank cell (-1). The subtitle gives the missing share of
// those days, which the station line averages over the four variables. Name
// "missing_" + the variable's name ("missing_tn").
Figure missingFigure(const analysis::Completeness& completeness, const analysis::DailySeries& series, int variable,
                     Language language = Language::Russian);

// The quality-control findings from `from` to `to` marked on the daily
// series: one ring per finding at its day and value, one colour per check.
// Findings of dtr stand on tx; date checks on the lower edge of the
// temperature panel; a record whose date is not real has no place. Name "qc".
Figure qcFigure(const analysis::DailySeries& series, const analysis::QcReport& report, analysis::CivilDate from,
                analysis::CivilDate to, Language language = Language::Russian);

// The monthly normals of every period of `normals` as bars, the monthly values
// of `year` as a line over them, and below, the year's anomalies against the
// base period (°C, or % of the normal for pr). `anomalies` may be null (no
// base period in the series); then only the normals are shown. Name
// "normals_" + the variable's name.
Figure normalsFigure(const analysis::NormalsReport& normals, const analysis::AnomaliesReport* anomalies,
                     int variable, int year, Language language = Language::Russian);

// Annual index `index` (0..26) of every year as points joined by a line, with
// its Sen's slope line from trend.firstYear to trend.lastYear through the
// intercept scipy.stats.theilslopes gives (median of y minus the slope times
// the median of the years, over the years with a value); the slope per
// decade, its interval and the Mann-Kendall p in the subtitle. A trend
// without a slope draws no line and says why. `rnnmm` names the threshold of
// rnnmm. With `smooth`, the 11-year running mean (runningMean) as a line
// named so in the legend. Name "indices_" + the index's name ("indices_fd").
// `naNote`, when given, is the panel's note where the index has no value (why
// the data leave it NA) in place of the general one.
Figure indexFigure(const analysis::Indices& indices, int index, const analysis::Trend& trend, double rnnmm = 25,
                   Language language = Language::Russian, bool smooth = false, const std::string& naNote = {});

// The centred 11-year running mean of one value a year: at year k the mean
// of the values of k - 5 to k + 5, when at least 8 of them have one; NaN
// otherwise and in the first and last 5 years.
std::vector<double> runningMean(const std::vector<double>& annual);

// The title and the unit of annual index `index`: "Морозные дни (tn < 0 °C)", "дни".
std::string indexTitle(int index, double rnnmm = 25, Language language = Language::Russian);
std::string indexUnit(int index, Language language = Language::Russian);

// Annual sector index `index` (0..20) with its trend, drawn as indexFigure
// draws a core index; `options` name the thresholds and lengths in the
// title. Name "sector_" + the index's name ("sector_tnlt2").
Figure sectorIndexFigure(const analysis::SectorIndices& indices, int index, const analysis::Trend& trend,
                         const analysis::SectorOptions& options = {}, Language language = Language::Russian,
                         bool smooth = false);
std::string sectorIndexTitle(int index, const analysis::SectorOptions& options = {},
                             Language language = Language::Russian);
std::string sectorIndexUnit(int index, Language language = Language::Russian);

// The five aspects of heatwave definition `definition` (0..3) by year, one
// panel each (hwm, hwa, hwn, hwd, hwf); each panel's legend gives the
// aspect's Sen's slope per decade with its unit. Name "heatwaves_" + the
// definition's name ("heatwaves_ehf").
Figure heatwaveFigure(const analysis::Heatwaves& heatwaves, int definition, Language language = Language::Russian);

// The name of a quality-control check: "скачок", "jump".
std::string qcCheckTitle(analysis::QcCheck check, Language language = Language::Russian);

// The colour of a month with `missing` missing days (0..31) in the heat map.
Colour missingColour(int missing);

}  // namespace meteotab::plots
