// SPDX-License-Identifier: GPL-3.0-or-later
// Drought indices of a station: the standardised precipitation index (SPI)
// and the standardised precipitation-evapotranspiration index (SPEI) over
// running windows of months, with the potential evapotranspiration (PET)
// estimated from temperature and the station's latitude.
//
// Every monthly series here starts in January of a year and holds whole
// years: element i is month i % 12 + 1 of year firstYear + i / 12. kNa marks a
// month without a value.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/drought_data.h"
#include "analysis/options.h"
#include "analysis/station.h"
#include "analysis/series.h"

namespace meteotab::analysis {

// The monthly inputs: the precipitation total and the mean tn and tx of every
// month that is complete by the indices' rule (at most 3 days missing; the
// total and the means are over the valid days), kNa for the others.
struct DroughtInputs {
  int firstYear = 0;
  std::vector<double> pr;  // mm
  std::vector<double> tn;  // °C
  std::vector<double> tx;  // °C
  int monthCount() const { return static_cast<int>(pr.size()); }
};

// Nothing for an empty series; else one value a month of the completeness'
// whole years.
DroughtInputs droughtInputs(const DailySeries& series, const Completeness& completeness);

// "thornthwaite" or "hargreaves".
std::string_view petMethodName(PetMethod method);
// The method of this name; false when there is none.
bool parsePetMethod(std::string_view name, PetMethod& out);

// Thornthwaite's PET in mm a month from monthly mean temperatures (°C). The
// heat index comes from the mean of each calendar month over the whole
// series; day lengths from the latitude, with February taken as 28 days.
// Months below 0 °C count as 0 °C. kNa where the temperature is kNa.
// REQUIRES: whole years (a multiple of 12 values), latitude in -90..90.
std::vector<double> thornthwaitePet(std::span<const double> meanTemperature, double latitude);

// Hargreaves' PET in mm a month, in its form corrected by precipitation
// (0.0013 * 0.408 Ra (T + 17) (tx - tn - 0.0123 P)^0.76, 0 where the
// difference is negative), Ra the extraterrestrial radiation at the middle of
// the month from the latitude. Where the sun does not set in a month the
// sunset hour angle is the largest one of the other months, as the reference
// tools take it. kNa where tn, tx or pr is kNa.
// REQUIRES: the three spans of the same whole years, latitude in -90..90.
std::vector<double> hargreavesPet(std::span<const double> tn, std::span<const double> tx,
                                  std::span<const double> pr, double latitude);

enum class IndexDistribution {
  Gamma,        // SPI: two-parameter gamma, with the probability of zero
  LogLogistic,  // SPEI: three-parameter log-logistic
};

// The standardised index of `monthly` over windows of `scale` months: each
// window's mean, transformed to a standard normal value by the distribution
// fitted, calendar month by calendar month, to the windows that end within
// months [fitFirst, fitEnd) and lie wholly inside it; the fit uses unbiased
// probability-weighted moments (L-moments). kNa for a window holding a month
// without a value, and for every window of a calendar month whose fit has
// fewer than 5 values (5 non-zero ones for the gamma), no spread or invalid
// L-moments. Values beyond the fitted range may be -Inf or Inf.
// REQUIRES: scale >= 1, fitFirst <= fitEnd <= monthly.size(), fitFirst a
// multiple of 12.
std::vector<double> standardisedIndex(std::span<const double> monthly, int scale,
                                      IndexDistribution distribution, std::size_t fitFirst,
                                      std::size_t fitEnd);

// SPI of pr and SPEI of pr - PET at every scale, fitted over the base period
// (its overlap with the series). Throws ReportError when the latitude is not
// known or not in -90..90 or the series is empty. When the base period shares
// no year with the series every SPI and SPEI is NA and `note` says why (the
// PET is still given).
// REQUIRES: options.userScale >= 0.
DroughtReport computeDrought(const DroughtInputs& inputs, YearPeriod base, const DroughtOptions& options);

inline constexpr std::string_view kDroughtHeader = "year,month,scale,pet,spi,spei";

// Columns as kDroughtHeader; rows by year, month, then scale.
std::string droughtCsv(const DroughtReport& report);

}  // namespace meteotab::analysis
