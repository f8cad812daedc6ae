// SPDX-License-Identifier: GPL-3.0-or-later
// The drought plot: bars coloured by the sign of the index and the dry
// classes marked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plots/drought_figure.h"

namespace meteotab::plots {
namespace {

TEST(DroughtFigureTest, BarsBySignAndTheDryClasses) {
  analysis::DroughtReport report;
  report.firstYear = 2000;
  report.scales = {3, 6};
  report.pet.assign(24, 0);
  std::vector<double> spi(24, 0.5);
  spi[0] = analysis::kNa;
  spi[1] = -1.7;
  spi[2] = -std::numeric_limits<double>::infinity();
  spi[3] = 0;
  report.spi = {std::vector<double>(24, analysis::kNa), spi};
  report.spei = {std::vector<double>(24, analysis::kNa), std::vector<double>(24, -0.25)};

  const Figure f = droughtFigure(report, 1);
  EXPECT_EQ(f.name, "drought_6");
  ASSERT_EQ(f.panels.size(), 2u);
  const Panel& p = f.panels[0];
  const Series& wet = p.series[0];
  const Series& dry = p.series[1];
  ASSERT_EQ(wet.x.size(), 24u);
  EXPECT_DOUBLE_EQ(wet.x[1], 2000 + 1.5 / 12);  // February in the middle of its month
  EXPECT_TRUE(std::isnan(wet.y[0]) && std::isnan(dry.y[0]));
  EXPECT_TRUE(std::isnan(wet.y[1]));
  EXPECT_EQ(dry.y[1], -1.7);
  EXPECT_TRUE(std::isfinite(dry.y[2]));  // beyond the fit: at the axis' edge
  EXPECT_GE(dry.y[2], p.y.min);
  EXPECT_EQ(wet.y[3], 0);
  EXPECT_NE(wet.colour, dry.colour);
  std::vector<double> levels;
  for (const Series& s : p.series)
    if (s.dashed) levels.push_back(s.y.front());
  EXPECT_EQ(levels, (std::vector<double>{-1, -1.5, -2}));
  EXPECT_LE(p.y.min, -2);
  EXPECT_EQ(f.panels[1].series[1].validCount(), 24);  // SPEI: every month dry
  EXPECT_EQ(f.panels[1].series[0].validCount(), 0);
  // A window length without any value says so.
  EXPECT_FALSE(droughtFigure(report, 0).panels[0].note.empty());
  EXPECT_TRUE(f.panels[0].note.empty());
}

}  // namespace
}  // namespace meteotab::plots
