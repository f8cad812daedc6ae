// The options of the drought report, apart from its computation so that the
// reports' common options can hold them.
#pragma once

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

}  // namespace meteotab::analysis
