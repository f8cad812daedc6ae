// SPDX-License-Identifier: GPL-3.0-or-later
// The options and the result of the drought indices, apart from their
// computation (analysis/drought.h), so that the reports' options and the
// station's analysis can hold them.
#pragma once

#include <string>
#include <vector>

#include "analysis/series.h"

namespace meteotab::analysis {

// How the potential evapotranspiration is estimated.
enum class PetMethod { Thornthwaite, Hargreaves };

// The longest window of the drought indices, in months.
inline constexpr int kMaxDroughtScale = 120;

// What the drought report computes, with the station's latitude.
struct DroughtOptions {
  PetMethod pet = PetMethod::Hargreaves;
  int userScale = 0;      // months (1 to kMaxDroughtScale): a window added to 3, 6 and 12; 0 for none
  double latitude = kNa;  // degrees north; kNa when unknown
};

// Every monthly series starts in January of firstYear and holds whole years.
struct DroughtReport {
  int firstYear = 0;
  PetMethod petMethod = PetMethod::Hargreaves;
  std::vector<int> scales;  // 3, 6, 12, then the user's scale if any
  std::vector<double> pet;  // mm, one a month
  // One series a scale, parallel to `scales`, one value a month.
  std::vector<std::vector<double>> spi;
  std::vector<std::vector<double>> spei;
  // Why every SPI and SPEI value is NA (the base period shares no year with
  // the series); empty when they were fitted.
  std::string note;
};

}  // namespace meteotab::analysis
