// SPDX-License-Identifier: GPL-3.0-or-later
// A plot as numbers and texts: its panels, axes, series and heat map. The
// builders (figures.h) make one from a report's data; the painter (draw.h)
// draws it in the window, to PNG and to SVG. Nothing here draws, so a test
// checks what a plot shows without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace meteotab::plots {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Tick {
  double at = 0;
  std::string label;  // UTF-8
};

struct Axis {
  std::string title;  // with the unit: "Температура, °C"
  double min = 0;     // the range shown; min < max
  double max = 1;
  bool reversed = false;  // values grow downwards (the years of a heat map)
  std::vector<Tick> ticks;  // inside [min, max], ascending
};

enum class Mark {
  Line,           // a polyline through the points, broken where y is NaN
  Points,         // a dot at each point
  LineAndPoints,  // both
  Bars,           // a bar from 0 to y, `barWidth` wide, centred on x
  Markers,        // a hollow ring at each point, drawn over the rest (findings)
  Band,           // a light area from `low` to y, broken where either is NaN
};

struct Series {
  std::string name;  // the legend's text; empty: not in the legend. Bars or
                     // a band without a value get a hollow swatch there.
  Mark mark = Mark::Line;
  Colour colour;
  bool dashed = false;
  double barWidth = 1;  // Bars only, in x units
  double pointRadius = 0;  // Points and Markers only, in pixels; 0: the painter's own
  std::vector<double> x;
  std::vector<double> y;  // NaN: no value on that x
  std::vector<double> low;  // Band only: the lower edge, one a point
  // The number of points with a value.
  int validCount() const;
};

// A grid of coloured cells: column c and row r is centred on (x0 + c, y0 + r)
// and one unit wide and high.
struct HeatMap {
  double x0 = 0;
  double y0 = 0;
  int columns = 0;
  int rows = 0;
  std::vector<int> cells;  // columns * rows, row by row: an index into palette
  std::vector<Colour> palette;
  std::string legendTitle;          // shown beside the colour steps
  std::vector<Tick> legendTicks;    // `at` is a palette index
  int cell(int column, int row) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

// What the x axis of a panel counts, where it is time: events of a
// station's history are marked on such panels only.
enum class TimeAxis {
  None,
  Days,   // day numbers: days from 1 January 1970, each day at its whole number
  Years,  // years, each year at its whole number
};

// A thin vertical line across a panel with a short label beside its top: an
// event of the station's history (a relocation, a new rain gauge).
struct EventLine {
  double x = 0;  // in the panel's x units
  std::string label;  // UTF-8
  Colour colour;
};

struct Panel {
  Axis x;
  Axis y;
  std::vector<Series> series;  // drawn in this order
  std::optional<HeatMap> heatMap;  // drawn under the series
  std::optional<double> zeroLine;  // a thin horizontal line at this y
  std::string note;   // shown in the middle when there is nothing to draw
  double weight = 1;  // the panel's share of the figure's height
  TimeAxis time = TimeAxis::None;
  std::vector<EventLine> events;  // drawn over the series, each inside x.min..x.max
};

struct Figure {
  std::string name;  // the plot's name in file names: "daily", "missing_tn"
  std::string title;
  std::string subtitle;
  std::vector<Panel> panels;  // one under the other, sharing the width
  int width = 1000;  // the natural size in pixels at 100 %
  int height = 600;
};

}  // namespace meteotab::plots
