// SPDX-License-Identifier: GPL-3.0-or-later
// The plot of one variable of the homogeneity report. Never throws but for
// std::bad_alloc.
#pragma once

#include <span>
#include <string>

#include "analysis/homogeneity.h"
#include "plots/figure.h"
#include "plots/language.h"

namespace meteotab::plots {

// "Средняя температура", ..., "Дни с осадками ≥ 1 мм"; variable 0..6 of
// analysis::HomogeneityVariable.
std::string homogeneityVariableTitle(int variable, Language language = Language::Russian);

// The test whose break the plot shows: of SNHT and Buishand range (the two
// whose curve it draws), the one with the smaller p, SNHT on a tie; -1 when
// neither has a break (too short or constant).
int plottedBreakTest(const analysis::VariableHomogeneity& result);

// The complete years of `variable` as points joined by a line (broken over
// the years left out), with the means before and after the plotted test's
// break as steps; below, that test's curve, T_k of SNHT or S_k / s of
// Buishand, at the year of the k-th value. The events of `history` of the
// types that can explain the variable's breaks (MOVE; also RAIN for pr and
// wet) are dashed vertical lines in both panels, at their day in the year.
// The subtitle gives the test, its statistic, p, the break year, the
// variable's class and the Sen's slope per decade of the complete years.
// Name "homogeneity_" + the variable's name.
Figure homogeneityFigure(const analysis::VariableHomogeneity& result, int variable,
                         std::span<const analysis::DocumentedEvent> history = {},
                         Language language = Language::Russian);

}  // namespace meteotab::plots
