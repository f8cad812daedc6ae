// SPDX-License-Identifier: GPL-3.0-or-later
// Axis ranges and tick marks: round numbers for values, calendar steps for
// dates, and the number text of the plots (a decimal comma in Russian, a
// point in English, "−" in both).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plots/figure.h"
#include "plots/language.h"

namespace meteotab::plots {

// Fills axis.min, axis.max and axis.ticks for values from `low` to `high`:
// the range widened to whole steps of 1, 2 or 5 times a power of ten, with
// at most about `maxTicks` ticks. A single value or no value (NaN) gets a
// range around it (around 0). Labels carry as many decimals as the step.
void fitNumberAxis(Axis& axis, double low, double high, int maxTicks = 8,
                   Language language = Language::Russian);

// Ticks for day numbers (days from 1 January 1970) from `firstDay` to
// `lastDay`: whole years, then months, then days, whichever gives at most
// about `maxTicks`. Sets axis.min and axis.max to the two days themselves.
void fitDateAxis(Axis& axis, std::int32_t firstDay, std::int32_t lastDay, int maxTicks = 10,
                 Language language = Language::Russian);

// Ticks on whole numbers only (years, months), every 1, 2, 5, 10, ... of them.
std::vector<Tick> wholeTicks(int first, int last, int maxTicks);

// `value` with `decimals` decimals, the language's decimal sign and a "−"
// for negatives.
std::string numberText(double value, int decimals, Language language = Language::Russian);

// The short name of month 1..12: "янв", "Jan".
const char* monthAbbreviation(int month, Language language = Language::Russian);

}  // namespace meteotab::plots
